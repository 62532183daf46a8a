// The interface font: League Spartan from the resources when present, else a platform family.
#pragma once

#include <QString>

class ConfigManager;

// `appearance.font_size` when it is a positive whole number, else 12.
int interface_font_size(const ConfigManager& config);

// How much the interface's fixed pixel sizes (buttons, fields, bars, dialogs) grow for a font of
// `font_size` points: not at all up to the size they were drawn for, in proportion above it, so
// larger text always has room.
double interface_scale(int font_size);
// The same for the running application's font.
double interface_scale();
// `pixels` at `scale`, rounded.
int scaled(int pixels, double scale);

// Path of the bundled League Spartan face, or empty when the resources lack it.
QString bundled_font_path();

// Registers the bundled face (when present) and returns the family to use.
QString interface_font_family();

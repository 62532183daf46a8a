// The interface font: League Spartan from the resources when present, else a platform family.
#pragma once

#include <QString>

class ConfigManager;

// `appearance.font_size` when it is a positive whole number, else 12.
int interface_font_size(const ConfigManager& config);

// Path of the bundled League Spartan face, or empty when the resources lack it.
QString bundled_font_path();

// Registers the bundled face (when present) and returns the family to use.
QString interface_font_family();

// The dark and light Qt style sheets of the main window, and the small rules that pick one.
#pragma once

#include <QString>

inline const QString DEFAULT_PRIMARY_COLOR = QStringLiteral("#39a751");
inline const QString DEFAULT_DARK_BG_COLOR = QStringLiteral("#0a0a0a");
// The interface font size, in points, that the sheets' pixel font sizes are written for.
constexpr int DEFAULT_FONT_SIZE = 14;

// The dark sheet. Colour texts go into the rules exactly as given; nothing is checked.
// An empty `icons_path` means the icons folder of the installed resources. `font_size` (points,
// the interface font's) scales every font size of the sheet, so buttons, lists and fields grow
// and shrink with the labels.
QString get_dark_stylesheet(const QString& primary_color = DEFAULT_PRIMARY_COLOR,
                            const QString& bg_color = DEFAULT_DARK_BG_COLOR,
                            const QString& icons_path = QString(), int font_size = DEFAULT_FONT_SIZE);

// The light sheet; its background is fixed.
QString get_light_stylesheet(const QString& primary_color = DEFAULT_PRIMARY_COLOR,
                             const QString& icons_path = QString(), int font_size = DEFAULT_FONT_SIZE);

// The icons folder as style-sheet url() paths need it: absolute (a relative path is taken against
// the working directory), normalised and with "/" as the only separator. Empty gives the
// resources' "resources/icons" folder.
QString _get_absolute_icons_path(const QString& icons_path);

// Only the exact text "dark" selects the dark theme; anything else is light.
bool is_dark_theme(const QString& theme);

// `text` when it names a colour (QColor::isValidColorName), otherwise DEFAULT_PRIMARY_COLOR, so a
// hand-typed colour cannot make the whole sheet unparsable.
QString usable_primary_color(const QString& text);

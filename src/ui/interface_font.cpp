/*
 * Picks the interface font's family and size and turns the size into a scale factor for pixel
 * measures. The scale is the point size over DEFAULT_FONT_SIZE, held at 1 or more, so a small font
 * never shrinks the controls.
 */
#include "ui/interface_font.h"

#include "core/config/config_manager.h"
#include "core/utils/helpers.h"
#include "ui/styles/qss_styles.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>

#include <algorithm>

int interface_font_size(const ConfigManager& config)
{
    const int size = config.get_int(QStringLiteral("appearance.font_size"), 12);
    return size > 0 ? size : 12;
}

double interface_scale(int font_size)
{
    return std::max(1.0, double(font_size) / DEFAULT_FONT_SIZE);
}

double interface_scale()
{
    const QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1 and counts as scale 1.
    return font.pointSizeF() > 0 ? std::max(1.0, font.pointSizeF() / DEFAULT_FONT_SIZE) : 1.0;
}

int scaled(int pixels, double scale)
{
    // Halves go up for positive sizes: 34 at 1.25 is 42.5 and gives 43.
    return qRound(pixels * scale);
}

QString bundled_font_path()
{
    // Debian ships the OpenType face; a TrueType one is taken as well.
    for (const char* name : {"resources/fonts/LeagueSpartan-Regular.ttf", "resources/fonts/LeagueSpartan-Regular.otf"}) {
        const QString path = get_resource_path(QLatin1String(name));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString interface_font_family()
{
    const QString font_file = bundled_font_path();
    if (!font_file.isEmpty()) {
        // Qt finds the family by name only after this registration, which needs the application
        // object to exist.
        QFontDatabase::addApplicationFont(font_file);
        return QStringLiteral("League Spartan");
    }
    switch (current_platform()) {
    case DesktopPlatform::Windows:
        return QStringLiteral("Segoe UI");
    case DesktopPlatform::MacOS:
        return QStringLiteral("SF Pro Display");
    case DesktopPlatform::Other:
        break;
    }
    return QStringLiteral("Ubuntu");
}

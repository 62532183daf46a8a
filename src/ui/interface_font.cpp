#include "ui/interface_font.h"

#include "core/config/config_manager.h"
#include "core/utils/helpers.h"

#include <QFileInfo>
#include <QFontDatabase>

int interface_font_size(const ConfigManager& config)
{
    const int size = config.get_int(QStringLiteral("appearance.font_size"), 12);
    return size > 0 ? size : 12;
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

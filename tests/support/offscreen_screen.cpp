/*
 * Describes one screen as JSON in a temporary directory and points QT_QPA_PLATFORM at it, for Qt
 * to read at application start.
 */
#include "support/offscreen_screen.h"

#include <QFile>

namespace testing_support {

QByteArray offscreen_platform_with_screen(const QString& config_file, QSize size)
{
    QFile file(config_file);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(size.width())
                       .arg(size.height())
                       .toUtf8());
    return "offscreen:configfile=" + QFile::encodeName(config_file);
}

OffscreenScreen::OffscreenScreen(QSize size)
{
    // A value that already names a configuration file differs from "offscreen" and stays as set;
    // dir_ keeps the JSON until this object goes.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir_.isValid())
        qputenv("QT_QPA_PLATFORM", offscreen_platform_with_screen(dir_.filePath(QStringLiteral("screen.json")), size));
}

} // namespace testing_support

/*
 * Works out the folder of the daily logs and equips a named channel with its outputs on the first
 * request. Having outputs is what marks a channel as set up.
 */
#include "core/logging/daily_log.h"

#include "core/app/app_info.h"
#include "core/utils/helpers.h"

#include <QDate>
#include <QDir>

QString daily_log_dir()
{
    QString base;
    if (current_platform() == DesktopPlatform::Windows)
        base = qEnvironmentVariable("APPDATA", home_folder());
    else
        base = home_folder() + QStringLiteral("/.local/share");
    return QDir(base).filePath(APP_DIR_NAME + QStringLiteral("/logs"));
}

LogChannel& setup_logger(const QString& name, const QString& level)
{
    LogChannel& channel = log_channel(name);
    if (channel.has_outputs())
        return channel;
    const LogLevel threshold = parse_log_level(level).value_or(LogLevel::Info);
    channel.set_level(threshold);
    const QString dir = daily_log_dir();
    make_folder(dir);
    // The date is read once, at setup, so the channel keeps this file name for the rest of the
    // process.
    const QString file = QDir(dir).filePath(
        QStringLiteral("converter_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    channel.add_output(LogOutput::to_stderr(threshold, false));
    // The channel's own level filters first: with INFO, debug records do not get as far as this
    // file.
    channel.add_output(LogOutput::to_file(file, LogLevel::Debug, false));
    return channel;
}

// A named log channel with its own console output and a daily log file.
#pragma once

#include "core/logging/app_log.h"

#include <QString>

// Folder of the daily log files: APPDATA (or home)/VelmorMDConverter/logs on Windows,
// ~/.local/share/VelmorMDConverter/logs elsewhere.
QString daily_log_dir();

// Sets up the channel `name` once (later calls return it unchanged): level from `level` (INFO when
// the name is unknown), a console output on standard error and "converter_YYYYMMDD.log" in
// daily_log_dir(), both without milliseconds. Throws std::runtime_error when the folder cannot be
// created.
LogChannel& setup_logger(const QString& name = QStringLiteral("VelmorMDConverter"),
                         const QString& level = QStringLiteral("INFO"));

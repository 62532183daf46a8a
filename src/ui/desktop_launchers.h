// The desktop's launchers: revealing a file in the file manager, opening a file or a web address
// with the desktop's program for it. Programs start with an argument list, never through a shell.
#pragma once

#include "core/utils/helpers.h"

#include <QString>
#include <QStringList>

#include <functional>

// Whether `address` is an http or https URL with a host: the only kind handed to the browser.
bool is_web_address(const QString& address);

struct LaunchCommand {
    QString program;
    QStringList arguments;
};

// What open_file_location and open_file start on a given platform.
LaunchCommand location_command(const QString& file_path, DesktopPlatform platform);
LaunchCommand open_command(const QString& file_path, DesktopPlatform platform);

// Starts a program with an argument list (never through a shell) and waits for it to end; its
// exit status is ignored. Throws std::runtime_error when it cannot be started.
using LauncherFn = std::function<void(const LaunchCommand&)>;
void run_launcher(const LaunchCommand& command);

// Tests replace the launcher to see what would be started; returns the previous one.
LauncherFn set_launcher_for_testing(LauncherFn launcher);

// Starts a program with an argument list (never through a shell) and does not wait for it.
// Throws std::runtime_error when it cannot be started.
void run_launcher_detached(const LaunchCommand& command);

// Tests replace the detached launcher the same way; returns the previous one.
LauncherFn set_detached_launcher_for_testing(LauncherFn launcher);

// Reveals a file or folder in the platform's file manager.
void open_file_location(const QString& file_path);

// Opens a file with its default application.
void open_file(const QString& file_path);

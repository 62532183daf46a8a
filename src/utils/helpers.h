// Resource lookup, file-name rules and the desktop helpers (revealing and opening files).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// ---- resources ----

// The folder of the running program (before the application object exists too); empty when it
// cannot be told.
QString executable_dir();

// The folder that holds the "resources" folder: VELMOR_RESOURCE_ROOT when set (tests), else
// resource_root_for the program's own folder.
QString resource_root();

// For a program in `exe_dir`: that folder when it holds "resources" (a build tree), else the
// installed data folder beside it ("../share/velmor-md-converter"). Never anywhere else, so an
// installed program cannot pick up files from the tree it was built in.
QString resource_root_for(const QString& exe_dir);

// The resource root joined with `relative_path`; does not check that the result exists.
QString get_resource_path(const QString& relative_path);

// ---- file names ----

// Splits a file name (or path) into the part before its last extension and the extension with its
// leading "." ("notes.tar.gz" -> "notes.tar", ".gz"). Dots that begin the last component do not
// start an extension, so ".md" and "..md" have none.
std::pair<QString, QString> split_extension(const QString& path);

// The last path component without its last extension ("a/b/my.notes.md" -> "my.notes").
QString file_stem(const QString& path);

// The suffixes of Markdown files, lower case with their ".": ".md", ".mkd", ... ".markdown".
const QStringList& markdown_suffixes();
bool is_markdown_file(const QString& file_path);
QString ensure_extension(const QString& file_path, const QString& extension);

// ---- per-user folders ----

// HOME, or when it is not set the user's home folder from the password database (when that
// folder exists); throws std::runtime_error naming HOME when neither gives one. Windows: Qt's.
QString home_folder();

// The application data folder of this platform (APPDATA, ~/Library/Application Support,
// XDG_CONFIG_HOME or ~/.config) followed by "VelmorMDConverter"; not created.
QString app_data_path();

// app_data_path(), created with any missing parents; throws std::runtime_error when that fails.
QString get_app_dir();

// Creates `path` with its parents; throws std::runtime_error naming the folder when that fails.
void make_folder(const QString& path);

// ---- desktop ----

// Whether `address` is an http or https URL with a host: the only kind handed to the browser.
bool is_web_address(const QString& address);

enum class DesktopPlatform { Windows, MacOS, Other };
DesktopPlatform current_platform();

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

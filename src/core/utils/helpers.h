// Resource lookup, file-name rules, per-user folders and which desktop platform this is.
#pragma once

#include <QString>
#include <QStringList>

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

// ---- platform ----

enum class DesktopPlatform { Windows, MacOS, Other };
DesktopPlatform current_platform();

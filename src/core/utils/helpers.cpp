/*
 * Finds the folders the program reads from and writes to, and splits file names into stem and
 * extension. Resource lookup tries an environment override, then the program's own folder, then
 * the installed data folder beside it. The per-user data folder comes from the platform's variable
 * or the home folder, and get_app_dir is the call that also creates it. Folder results are not
 * cached, so a changed environment shows at the next call.
 */
#include "core/utils/helpers.h"

#include "core/app/app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>
#include <vector>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>
#endif

QString executable_dir()
{
#ifdef Q_OS_LINUX
    // Works before the application object exists (the error reporter starts first).
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // The canonical path is empty when the link's target is gone, for instance after the running
    // program's file was deleted; the folder then counts as unknown.
    if (self.exists())
        return self.canonicalFilePath().isEmpty() ? QString() : QFileInfo(self.canonicalFilePath()).path();
#endif
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

namespace {

bool has_resources(const QString& dir)
{
    // The empty check has to come first: QDir takes an empty path for the current directory, so a
    // "resources" folder there would pass.
    return !dir.isEmpty() && QFileInfo(QDir(dir).filePath(QStringLiteral("resources"))).isDir();
}

} // namespace

QString resource_root_for(const QString& exe_dir)
{
    if (has_resources(exe_dir))
        return exe_dir;
    // cleanPath folds the ".." as text: from "/usr/bin", a subfolder "share/x" gives
    // "/usr/share/x".
    const QString installed =
        QDir::cleanPath(exe_dir + QStringLiteral("/../") + QStringLiteral(VELMOR_INSTALL_DATA_SUBDIR));
    if (has_resources(installed))
        return installed;
    // Nothing anywhere else: a folder the program does not own (such as the build tree it was
    // made in, perhaps under /tmp) could hold files someone else put there.
    return exe_dir;
}

QString resource_root()
{
    // An override wins outright: it is tidied but not checked for "resources". An empty value
    // counts as unset.
    const QString forced = qEnvironmentVariable("VELMOR_RESOURCE_ROOT");
    if (!forced.isEmpty())
        return QDir::cleanPath(forced);
    return resource_root_for(executable_dir());
}

QString get_resource_path(const QString& relative_path)
{
    // filePath returns an absolute argument unchanged, so the root applies to relative names only.
    return QDir(resource_root()).filePath(relative_path);
}

std::pair<QString, QString> split_extension(const QString& path)
{
    // Without a slash this is -1, which makes the name start at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype name_start = slash + 1;
    qsizetype first_non_dot = name_start;
    while (first_non_dot < path.size() && path.at(first_non_dot) == QLatin1Char('.'))
        ++first_non_dot;
    // In "a.b/.notes" the name starts at 4, the first non-dot is 5 and the last dot is 4, so there
    // is no extension. In "a.b/c" the last dot, 1, belongs to the folder and is turned down too.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= first_non_dot || dot < name_start)
        return {path, QString()};
    return {path.left(dot), path.mid(dot)};
}

QString file_stem(const QString& path)
{
    const QString root = split_extension(path).first;
    return root.mid(root.lastIndexOf(QLatin1Char('/')) + 1);
}

const QStringList& markdown_suffixes()
{
    static const QStringList suffixes = {".md", ".mkd", ".mkdn", ".mdown", ".markdown"};
    return suffixes;
}

bool is_markdown_file(const QString& file_path)
{
    // "README.MD" matches through its lowered ".md"; a name without an extension gives an empty
    // string, which is not in the list.
    return markdown_suffixes().contains(split_extension(file_path).second.toLower());
}

QString ensure_extension(const QString& file_path, const QString& extension)
{
    const QString wanted = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    const auto [root, current] = split_extension(file_path);
    // A match in another case keeps the path as it is: "Notes.PDF" stays when "pdf" is wanted.
    if (current.compare(wanted, Qt::CaseInsensitive) == 0)
        return file_path;
    // Replaces the last extension instead of adding to it: "notes.txt" with "pdf" becomes
    // "notes.pdf".
    return root + wanted;
}

namespace {

// The current user's home folder in the password database, when that folder exists.
QString home_from_password_database()
{
#if defined(Q_OS_UNIX)
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then leaves `found` null. The
    // strings of the entry lie in `buffer`, so the path is converted while that is alive.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        const QString home = QFile::decodeName(found->pw_dir);
        if (!home.isEmpty() && QFileInfo(home).isDir())
            return home;
    }
#endif
    return QString();
}

} // namespace

QString home_folder()
{
#if defined(Q_OS_UNIX)
    // HOME is taken as given, even if no such folder exists; only the database's answer is
    // checked.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    const QString from_database = home_from_password_database();
    if (!from_database.isEmpty())
        return from_database;
    throw std::runtime_error("Cannot find the home folder: HOME is not set and the password database names no "
                             "existing home folder for this user");
#else
    return QDir::homePath();
#endif
}

QString app_data_path()
{
    QString base;
    switch (current_platform()) {
    case DesktopPlatform::Windows:
        base = qEnvironmentVariable("APPDATA");
        if (base.isEmpty())
            base = home_folder();
        break;
    case DesktopPlatform::MacOS:
        base = home_folder() + QStringLiteral("/Library/Application Support");
        break;
    case DesktopPlatform::Other:
        base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = home_folder() + QStringLiteral("/.config");
        break;
    }
    return QDir(base).filePath(APP_DIR_NAME);
}

namespace {

// Why a folder could not be made: the nearest existing part of its path tells.
QString folder_failure_reason(const QString& path)
{
    QFileInfo existing(QDir::cleanPath(QDir(path).absolutePath()));
    // Climbs to the nearest part that exists: for "/home/a/x/y" with only "/home/a" present it
    // stops there. The last test ends the loop when a path is its own parent.
    while (!existing.exists() && !existing.isRoot() && existing.absoluteFilePath() != existing.absolutePath())
        existing = QFileInfo(existing.absolutePath());
    if (existing.exists() && !existing.isDir())
        return QStringLiteral("'%1' is a file, not a folder").arg(existing.filePath());
    if (existing.exists() && !existing.isWritable())
        return QStringLiteral("no permission to write in '%1'").arg(existing.filePath());
    return QStringLiteral("the system refused it");
}

} // namespace

void make_folder(const QString& path)
{
    // A folder that is already there is a success, whether or not it can be written to.
    if (QFileInfo(path).isDir())
        return;
    // Both values go in with one arg call, so a "%2" within the folder's name is not taken for a
    // placeholder.
    if (path.isEmpty() || !QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("Cannot create folder '%1': %2")
                                     .arg(path, path.isEmpty() ? QStringLiteral("no folder given")
                                                               : folder_failure_reason(path))
                                     .toStdString());
}

QString get_app_dir()
{
    const QString dir = app_data_path();
    make_folder(dir);
    return dir;
}

DesktopPlatform current_platform()
{
#if defined(Q_OS_WIN)
    return DesktopPlatform::Windows;
#elif defined(Q_OS_MACOS)
    return DesktopPlatform::MacOS;
#else
    return DesktopPlatform::Other;
#endif
}

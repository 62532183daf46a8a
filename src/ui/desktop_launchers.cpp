/*
 * Builds the command that reveals or opens a file on a platform and starts it, either waiting for
 * its end or detached. The command builders depend on nothing but path and platform. The two run
 * functions first look for a replacement launcher in a slot guarded by a shared mutex, and start a
 * real process only when that slot is empty. On Windows open_file goes through QDesktopServices
 * instead.
 */
#include "ui/desktop_launchers.h"

#if defined(Q_OS_WIN)
#include <QDesktopServices>
#endif
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <mutex>
#include <stdexcept>

namespace {

std::mutex launcher_mutex;
// An empty function means that no replacement is set. Callers hold launcher_mutex while they use
// the reference.
LauncherFn& launcher_slot()
{
    static LauncherFn launcher;
    return launcher;
}

LauncherFn& detached_launcher_slot()
{
    static LauncherFn launcher;
    return launcher;
}

} // namespace

bool is_web_address(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

LaunchCommand location_command(const QString& file_path, DesktopPlatform platform)
{
    switch (platform) {
    case DesktopPlatform::Windows: {
        QString native = QDir::cleanPath(file_path);
        // Explorer expects backslashes: C:/docs/../out/a.docx is cleaned to C:/out/a.docx and
        // becomes C:\out\a.docx.
        native.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return {QStringLiteral("explorer"), {QStringLiteral("/select,"), native}};
    }
    case DesktopPlatform::MacOS:
        return {QStringLiteral("open"), {QStringLiteral("-R"), file_path}};
    case DesktopPlatform::Other:
        break;
    }
    // xdg-open cannot select a file, so its folder is opened: /home/u/a.pdf gives /home/u.
    return {QStringLiteral("xdg-open"), {QFileInfo(file_path).path()}};
}

LaunchCommand open_command(const QString& file_path, DesktopPlatform platform)
{
    return {platform == DesktopPlatform::MacOS ? QStringLiteral("open") : QStringLiteral("xdg-open"),
            {file_path}};
}

void run_launcher(const LaunchCommand& command)
{
    // Copied under the lock and called after its release, so a replacement may itself set another
    // launcher without a deadlock.
    LauncherFn replacement;
    {
        std::lock_guard<std::mutex> lock(launcher_mutex);
        replacement = launcher_slot();
    }
    if (replacement) {
        replacement(command);
        return;
    }
    QProcess process;
    process.start(command.program, command.arguments);
    if (!process.waitForStarted())
        throw std::runtime_error(QStringLiteral("Could not start %1: %2")
                                     .arg(command.program, process.errorString())
                                     .toStdString());
    // -1 means no time limit: the calling thread blocks until the program ends.
    process.waitForFinished(-1);
}

LauncherFn set_launcher_for_testing(LauncherFn launcher)
{
    std::lock_guard<std::mutex> lock(launcher_mutex);
    // After the swap the parameter holds the previous launcher, which the caller can put back
    // later.
    std::swap(launcher_slot(), launcher);
    return launcher;
}

void run_launcher_detached(const LaunchCommand& command)
{
    LauncherFn replacement;
    {
        std::lock_guard<std::mutex> lock(launcher_mutex);
        replacement = detached_launcher_slot();
    }
    if (replacement) {
        replacement(command);
        return;
    }
    if (!QProcess::startDetached(command.program, command.arguments))
        throw std::runtime_error(QStringLiteral("Could not start %1").arg(command.program).toStdString());
}

LauncherFn set_detached_launcher_for_testing(LauncherFn launcher)
{
    std::lock_guard<std::mutex> lock(launcher_mutex);
    std::swap(detached_launcher_slot(), launcher);
    return launcher;
}

void open_file_location(const QString& file_path)
{
    run_launcher(location_command(file_path, current_platform()));
}

void open_file(const QString& file_path)
{
#if defined(Q_OS_WIN)
    QDesktopServices::openUrl(QUrl::fromLocalFile(file_path));
#else
    // Elsewhere a launcher command, as for revealing a file.
    run_launcher(open_command(file_path, current_platform()));
#endif
}

#include "core/watch/file_system_observer.h"

#include "core/watch/qt_file_system_observer.h"
#if defined(__linux__)
#include "core/watch/inotify_observer.h"
#endif

#include <QtGlobal>

#include <exception>
#include <stdexcept>

std::unique_ptr<FileSystemObserver>
make_file_system_observer(std::shared_ptr<FileSystemEventHandler> handler, const QString& folder)
{
#if defined(__linux__)
    return std::make_unique<InotifyObserver>(std::move(handler), folder);
#else
    return std::make_unique<QtFileSystemObserver>(std::move(handler), folder);
#endif
}

namespace file_system_observer_detail {

QString child_path(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

void deliver(FileSystemEventHandler& handler, const FileSystemEvent& event)
{
    try {
        handler.dispatch(event);
    } catch (const std::exception& e) {
        qWarning("File watcher: the handler of an event for \"%s\" failed: %s",
                 qUtf8Printable(event.src_path), e.what());
    } catch (...) {
        qWarning("File watcher: the handler of an event for \"%s\" failed",
                 qUtf8Printable(event.src_path));
    }
}

QString cannot_watch_message(const QString& folder, const QString& reason)
{
    return QStringLiteral("Cannot watch folder \"%1\": %2").arg(folder, reason);
}

} // namespace file_system_observer_detail

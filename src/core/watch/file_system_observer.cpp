/*
 * Picks the platform's notifier at compile time and holds helpers for notifiers: child paths,
 * guarded handler calls, wake-up timing and the error text. Events and wake-ups run through the
 * same guard, so an exception from either becomes a warning.
 */
#include "core/watch/file_system_observer.h"

#include "core/watch/qt_file_system_observer.h"
#if defined(__linux__)
#include "core/watch/inotify_observer.h"
#endif

#include <QtGlobal>

#include <chrono>
#include <exception>
#include <limits>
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
    // A folder such as "/" already ends in a slash; a second one would give "//name".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

namespace {

template <typename Action>
void guarded(const Action& action, const QString& what)
{
    try {
        action();
    } catch (const std::exception& e) {
        qWarning("File watcher: the handler of %s failed: %s", qUtf8Printable(what), e.what());
    } catch (...) {
        qWarning("File watcher: the handler of %s failed", qUtf8Printable(what));
    }
}

} // namespace

void deliver(FileSystemEventHandler& handler, const FileSystemEvent& event)
{
    guarded([&] { handler.dispatch(event); },
            QStringLiteral("an event for \"%1\"").arg(event.src_path));
}

bool wake_if_due(FileSystemEventHandler& handler, SteadyTime now)
{
    const std::optional<SteadyTime> due = handler.next_wake();
    // A moment equal to `now` is due, in step with milliseconds_to_wake, which returns 0 for it.
    if (!due || *due > now)
        return false;
    guarded([&] { handler.on_wake(); }, QStringLiteral("a wake-up"));
    return true;
}

int milliseconds_to_wake(const FileSystemEventHandler& handler, SteadyTime now)
{
    const std::optional<SteadyTime> due = handler.next_wake();
    if (!due)
        return -1;
    if (*due <= now)
        return 0;
    // Rounds up: with 0.4 ms left, rounding down would give 0 and the caller would spin until the
    // moment came.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
    // A wait too long for an int is cut to the largest one.
    return left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(left);
}

QString cannot_watch_message(const QString& folder, const QString& reason)
{
    return QStringLiteral("Cannot watch folder \"%1\": %2").arg(folder, reason);
}

} // namespace file_system_observer_detail

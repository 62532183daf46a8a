// The file-system change notifier: watches one folder (not its subfolders) and hands its events to
// one handler on a thread of its own.
#pragma once

#include "core/watch/file_system_events.h"

#include <QString>

#include <memory>

class FileSystemObserver {
public:
    virtual ~FileSystemObserver() = default;
    FileSystemObserver(const FileSystemObserver&) = delete;
    FileSystemObserver& operator=(const FileSystemObserver&) = delete;

    // Starts watching and the thread that delivers the events. Throws std::runtime_error naming
    // the folder and the reason when the folder cannot be watched.
    virtual void start() = 0;

    // Asks the thread to end and returns at once; no event is delivered after this returns,
    // except the one whose handler may be running at that moment.
    virtual void stop() = 0;

    // Waits at most `timeout_seconds` for the thread to end; true when it has ended (or never ran).
    virtual bool join(double timeout_seconds) = 0;

    virtual bool is_alive() const = 0;

protected:
    FileSystemObserver() = default;
};

// The notifier of this platform: inotify on Linux, QFileSystemWatcher elsewhere.
std::unique_ptr<FileSystemObserver>
make_file_system_observer(std::shared_ptr<FileSystemEventHandler> handler, const QString& folder);

namespace file_system_observer_detail {

// `folder` + "/" + `name`, keeping the folder's text as given so that event paths normalise the
// same way as the path the caller asked about.
QString child_path(const QString& folder, const QString& name);

// Hands one event to the handler. An error escaping the handler would end the process from a
// thread nobody joins, so it is reported as a warning and the watch goes on.
void deliver(FileSystemEventHandler& handler, const FileSystemEvent& event);

// Calls the handler's on_wake when the moment it asked for has come, with the same guard as
// deliver. Returns whether it was called.
bool wake_if_due(FileSystemEventHandler& handler, SteadyTime now);

// Milliseconds from `now` until the handler wants to be woken (0 when that moment has passed), or
// -1 when it does not.
int milliseconds_to_wake(const FileSystemEventHandler& handler, SteadyTime now);

// "Cannot watch folder "{folder}": {reason}"
QString cannot_watch_message(const QString& folder, const QString& reason);

} // namespace file_system_observer_detail

// One file under watch with its quiet period: the piece to reuse wherever something must follow
// a file's saves (watch mode, a live preview).
#pragma once

#include "core/watch/watcher.h"

using ObserverFactory = std::function<std::unique_ptr<FileSystemObserver>(
    std::shared_ptr<FileSystemEventHandler>, const QString& folder)>;

// A notifier on the file's folder with a MarkdownFileHandler: `settled` gets each save once the
// file has been quiet for the delay, `presence` hears when it is gone and back. Callbacks run on
// the notifier's thread; they must return quickly and hand their work to the owner's thread
// (a queued signal).
class SettledFileWatch {
public:
    // Starts watching at once. Throws std::runtime_error naming the folder when it cannot be
    // watched. `make_observer` chooses the notifier (tests run each back end).
    SettledFileWatch(const QString& file_path, double delay_seconds, WatchCallback settled,
                     FilePresenceCallbacks presence = {},
                     const ObserverFactory& make_observer = make_file_system_observer);
    // stop() with its default wait.
    ~SettledFileWatch();
    SettledFileWatch(const SettledFileWatch&) = delete;
    SettledFileWatch& operator=(const SettledFileWatch&) = delete;

    // Ends the watch: no report starts after this returns. Waits at most `timeout_seconds` for a
    // callback that is running; a notifier that takes longer is left to end on its own.
    void stop(double timeout_seconds = 2.0);

    const QString& file_path() const { return file_path_; }

private:
    QString file_path_;
    std::unique_ptr<FileSystemObserver> observer_;
};

// Portable notifier: a QFileSystemWatcher living on its own QThread. It watches the folder and
// each file in it, and works out created, deleted and changed entries by comparing listings of
// the folder; moves cannot be paired, so a rename shows as a deletion and a creation (or a
// modification of an entry that was replaced). A file's creation and changes are reported once
// it has been quiet for 0.2 s (at most 1 s after its first change, then again for later
// changes), since no event tells when its writer has finished. The folder itself deleted or
// renamed (looked for after every change and twice a second, since a rename raises no signal)
// gives one Deleted event for it, and nothing after that. The handler's wake-ups run
// on a timer of the same thread.
#pragma once

#include "core/watch/file_system_observer.h"

#include <memory>

class QtFileSystemObserver final : public FileSystemObserver {
public:
    QtFileSystemObserver(std::shared_ptr<FileSystemEventHandler> handler, const QString& folder);
    // Stops; a thread still busy in the handler is left to end on its own and is then deleted
    // by the event loop of the thread that made this object.
    ~QtFileSystemObserver() override;

    void start() override;
    void stop() override;
    bool join(double timeout_seconds) override;
    bool is_alive() const override;

    class WatchThread;

private:
    std::shared_ptr<FileSystemEventHandler> handler_;
    QString folder_;
    WatchThread* thread_ = nullptr;
};

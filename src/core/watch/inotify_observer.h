// Linux notifier: inotify on one folder, read by a dedicated thread that poll()s the inotify
// descriptor and an eventfd that wakes it to stop.
#pragma once

#if defined(__linux__)

#include "core/watch/file_system_observer.h"

#include <memory>
#include <thread>

// Events: a write is reported as Modified once the writer has closed the file (IN_CLOSE_WRITE);
// writes without a close are reported half a second after the first of them, and again for the
// writes after that, so a writer that keeps the file open still shows as busy. A new file's
// Created waits the same way. IN_MOVED_FROM/IN_MOVED_TO with one cookie become Moved; a file
// moved in from elsewhere is Created, a file moved out is Deleted. Every change of the folder's
// entries also gives a Modified event for the folder itself; the folder itself deleted or moved
// gives one Deleted event for it, and nothing after that. The handler's wake-ups share the
// poll() that waits for events.
class InotifyObserver final : public FileSystemObserver {
public:
    InotifyObserver(std::shared_ptr<FileSystemEventHandler> handler, const QString& folder);
    // Stops; a thread still busy in the handler is left to end on its own (it owns its state).
    ~InotifyObserver() override;

    void start() override;
    void stop() override;
    bool join(double timeout_seconds) override;
    bool is_alive() const override;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

#endif

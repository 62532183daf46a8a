// Linux notifier: inotify on one folder, read by a dedicated thread that poll()s the inotify
// descriptor and an eventfd that wakes it to stop.
#pragma once

#if defined(__linux__)

#include "core/watch/file_system_observer.h"

#include <memory>
#include <thread>

// Events: a write is reported as Modified once the writer has closed the file (IN_CLOSE_WRITE);
// writes without a close are reported half a second after the first of them, so a conversion
// never starts on a file that is still being written. A new file's Created waits the same way.
// IN_MOVED_FROM/IN_MOVED_TO with one cookie become Moved; a file moved in from elsewhere is
// Created, a file moved out is Deleted. Every change of the folder's entries also gives a
// Modified event for the folder itself.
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

// Events of the file-system change notifier and the handler base class that receives them.
#pragma once

#include <QString>

#include <chrono>
#include <optional>

enum class FileSystemEventKind { Modified, Created, Deleted, Moved };

struct FileSystemEvent {
    FileSystemEventKind kind = FileSystemEventKind::Modified;
    QString src_path;   // the entry the event concerns (for a move: where it was)
    QString dest_path;  // moves only: where it went
    bool is_directory = false;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// Receives the notifier's events on the notifier's thread. Every kind is ignored unless a derived
// class says otherwise.
class FileSystemEventHandler {
public:
    virtual ~FileSystemEventHandler() = default;

    // Calls the on_* member that matches the event's kind.
    void dispatch(const FileSystemEvent& event);

    virtual void on_modified(const FileSystemEvent& event);
    virtual void on_created(const FileSystemEvent& event);
    virtual void on_deleted(const FileSystemEvent& event);
    virtual void on_moved(const FileSystemEvent& event);

    // A handler that waits for time to pass without events names the moment it wants to be woken;
    // the notifier then calls on_wake on its own thread, after the events that came before it.
    // The notifier asks again after every event and every wake.
    virtual std::optional<SteadyTime> next_wake() const;
    virtual void on_wake();
};

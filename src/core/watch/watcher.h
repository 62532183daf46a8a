// Watch mode's core: a handler that reports a save of one Markdown file once the file has been
// quiet for the watch delay, and the manager that keeps at most one watch of it running.
#pragma once

#include "core/watch/file_system_events.h"
#include "core/watch/file_system_observer.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

using WatchCallback = std::function<void(const QString&)>;
// The watched path and why it is gone.
using WatchGoneCallback = std::function<void(const QString& path, const QString& reason)>;

// Reports about the watched file's presence, on the notifier's thread.
struct FilePresenceCallbacks {
    // The file has been missing for the delay, or its folder was deleted or renamed (the watch
    // then sees nothing more). Reported once until the file is back.
    WatchGoneCallback gone;
    // A file reported gone is there again; its save is reported once it has settled.
    WatchCallback back;
};

// Collapses redundant separators and "." and ".." segments by text alone (on Windows with
// backslashes); letter case, links and the file system are left alone.
QString normalize_watch_path(const QString& path);

// What the quiet period compares: whether the file is there, its size and modification time.
struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 modified_ns = 0;

    bool operator==(const FileStamp& other) const
    {
        return exists == other.exists && size == other.size && modified_ns == other.modified_ns;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of `path` now (links followed); a missing file gives exists false.
FileStamp file_stamp(const QString& path);

// Reports saves of one file on the trailing edge: a change (a write, or a new file put in its
// place by a rename or a re-creation) starts a quiet period of `debounce` seconds; every further
// change starts it again. When it ends, the file's size and modification time are read once more:
// if they changed without an event, the wait starts again; otherwise `callback` is called once.
// So the last save of a burst is always reported, never one still being written, and a save that
// lasts longer than the delay is reported after it ends. A file missing when the period ends (and
// not back by then) is reported gone.
class MarkdownFileHandler : public FileSystemEventHandler {
public:
    MarkdownFileHandler(const QString& file_path, WatchCallback callback, double debounce = 1.0,
                        FilePresenceCallbacks presence = {});

    void on_modified(const FileSystemEvent& event) override;
    // Editors that save by writing a new file and renaming it over the old one (or by deleting
    // and re-creating it) produce no modification of the watched path; these count as saves.
    void on_created(const FileSystemEvent& event) override;
    void on_moved(const FileSystemEvent& event) override;
    // The file leaving (deleted, or moved away) starts the wait for its return; its folder
    // leaving is reported gone at once, since the notifier sees nothing after that.
    void on_deleted(const FileSystemEvent& event) override;

    std::optional<SteadyTime> next_wake() const override;
    void on_wake() override;

    QString file_path;       // normalised
    WatchCallback callback;  // called with file_path on the notifier's thread
    double debounce;         // seconds of quiet before a change is reported
    FilePresenceCallbacks presence;

protected:
    virtual SteadyTime current_time() const;
    virtual FileStamp current_stamp() const;

private:
    void _note_change();
    void _note_missing();
    void _folder_gone();
    void _report_gone(const QString& reason);
    bool _is_watched(const QString& path, bool is_directory) const;

    QString folder_;  // normalised folder of file_path
    bool change_pending_ = false;
    bool missing_ = false;
    bool reported_gone_ = false;
    bool folder_gone_ = false;
    FileStamp stamp_;  // as seen at the last change
    std::optional<SteadyTime> due_;
};

class SettledFileWatch;

class WatchModeManager {
public:
    WatchModeManager();
    ~WatchModeManager();
    WatchModeManager(const WatchModeManager&) = delete;
    WatchModeManager& operator=(const WatchModeManager&) = delete;

    // Watches `file_path` (its folder, without subfolders), replacing any watch already running;
    // `callback` gets each save once the file has been quiet for `debounce` seconds. Throws
    // std::runtime_error when the folder cannot be watched; the manager is then left not watching.
    void start_watching(const QString& file_path, WatchCallback callback, double debounce = 1.0,
                        FilePresenceCallbacks presence = {});

    // Ends the watch, if any, waiting at most 2 seconds for the notifier's thread; a thread
    // that takes longer is left to end on its own.
    void stop_watching();

    // {"is_watching": bool, "watched_file": the watched path or a null QVariant}
    QVariantMap get_status() const;

    std::unique_ptr<SettledFileWatch> observer;
    bool is_watching = false;
    std::optional<QString> watched_file;
    WatchCallback _callback;
};

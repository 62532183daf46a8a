// Watch mode's core: a handler that reports saves of one Markdown file with a debounce, and the
// manager that runs at most one notifier for it.
#pragma once

#include "core/watch/file_system_events.h"
#include "core/watch/file_system_observer.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

using WatchCallback = std::function<void(const QString&)>;

// Collapses redundant separators and "." and ".." segments by text alone (on Windows with
// backslashes); letter case, links and the file system are left alone.
QString normalize_watch_path(const QString& path);

class MarkdownFileHandler : public FileSystemEventHandler {
public:
    MarkdownFileHandler(const QString& file_path, WatchCallback callback, double debounce = 1.0);

    void on_modified(const FileSystemEvent& event) override;
    // Editors that save by writing a new file and renaming it over the old one (or by deleting
    // and re-creating it) produce no modification of the watched path; these count as saves.
    void on_created(const FileSystemEvent& event) override;
    void on_moved(const FileSystemEvent& event) override;

    QString file_path;       // normalised
    WatchCallback callback;  // called with file_path on the notifier's thread
    double debounce;         // seconds of quiet after a reported change
    double last_modified = 0.0; // wall-clock seconds of the last reported change

protected:
    // Wall-clock seconds since the epoch.
    virtual double current_time() const;

private:
    void _report_change(const QString& path, bool is_directory);
};

class WatchModeManager {
public:
    WatchModeManager();
    ~WatchModeManager();
    WatchModeManager(const WatchModeManager&) = delete;
    WatchModeManager& operator=(const WatchModeManager&) = delete;

    // Watches `file_path` (its folder, without subfolders), replacing any watch already running.
    // Throws std::runtime_error when the folder cannot be watched; the manager is then left
    // not watching.
    void start_watching(const QString& file_path, WatchCallback callback, double debounce = 1.0);

    // Ends the watch, if any, waiting at most 2 seconds for the notifier's thread; a thread
    // that takes longer is left to end on its own.
    void stop_watching();

    // {"is_watching": bool, "watched_file": the watched path or a null QVariant}
    QVariantMap get_status() const;

    std::unique_ptr<FileSystemObserver> observer;
    bool is_watching = false;
    std::optional<QString> watched_file;
    WatchCallback _callback;
};

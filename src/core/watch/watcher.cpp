#include "core/watch/watcher.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {

constexpr double kStopTimeoutSeconds = 2.0;

} // namespace

QString normalize_watch_path(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
#if defined(Q_OS_WIN)
    return QDir::toNativeSeparators(clean);
#else
    return clean;
#endif
}

MarkdownFileHandler::MarkdownFileHandler(const QString& file_path, WatchCallback callback,
                                         double debounce)
    : file_path(normalize_watch_path(file_path)), callback(std::move(callback)), debounce(debounce)
{
}

void MarkdownFileHandler::on_modified(const FileSystemEvent& event)
{
    _report_change(event.src_path, event.is_directory);
}

void MarkdownFileHandler::on_created(const FileSystemEvent& event)
{
    _report_change(event.src_path, event.is_directory);
}

void MarkdownFileHandler::on_moved(const FileSystemEvent& event)
{
    _report_change(event.dest_path, event.is_directory);
}

double MarkdownFileHandler::current_time() const
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

void MarkdownFileHandler::_report_change(const QString& path, bool is_directory)
{
    if (is_directory)
        return;
    if (normalize_watch_path(path) != file_path)
        return;
    const double now = current_time();
    if (now - last_modified > debounce) {
        last_modified = now;
        callback(file_path);
    }
}

WatchModeManager::WatchModeManager() = default;

WatchModeManager::~WatchModeManager()
{
    stop_watching();
}

void WatchModeManager::start_watching(const QString& file_path, WatchCallback callback,
                                      double debounce)
{
    if (is_watching)
        stop_watching();

    // Nothing is recorded until the notifier runs, so a folder that cannot be watched leaves
    // the manager not watching.
    auto handler = std::make_shared<MarkdownFileHandler>(file_path, callback, debounce);
    const QString folder = QFileInfo(file_path).path();
    std::unique_ptr<FileSystemObserver> started = make_file_system_observer(handler, folder);
    started->start();

    observer = std::move(started);
    watched_file = file_path;
    _callback = std::move(callback);
    is_watching = true;
}

void WatchModeManager::stop_watching()
{
    if (observer) {
        observer->stop();
        observer->join(kStopTimeoutSeconds);
        observer.reset();
    }
    is_watching = false;
    watched_file.reset();
    _callback = nullptr;
}

QVariantMap WatchModeManager::get_status() const
{
    return QVariantMap{
        {QStringLiteral("is_watching"), is_watching},
        {QStringLiteral("watched_file"), watched_file ? QVariant(*watched_file) : QVariant()},
    };
}

/*
 * Decides when a save is complete. Events about the watched file record its stamp and set a
 * deadline; when the notifier finds that deadline due, on_wake() reads the file again and either
 * reports the save, reports the file gone, or waits another period. The handler's flags have no
 * lock, so events and wake-ups must come from one thread. The manager wraps this in a single
 * replaceable watch and records its state only once the watch runs.
 */
#include "core/watch/watcher.h"

#include "core/watch/settled_file_watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr double kStopTimeoutSeconds = 2.0;
// A hand-edited delay of days (or NaN) must not overflow the clock.
constexpr double kLongestDelaySeconds = 3600.0;

std::chrono::steady_clock::duration delay_duration(double seconds)
{
    // Written as a negation so that NaN, for which every comparison is false, also gives zero.
    if (!(seconds > 0.0))
        return std::chrono::steady_clock::duration::zero();
    const double bounded = std::min(seconds, kLongestDelaySeconds);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(bounded));
}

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

FileStamp file_stamp(const QString& path)
{
#if defined(Q_OS_UNIX)
    // stat() gives nanoseconds, so two writes within one second still differ.
    struct stat st {};
    // Any failure counts as missing, not only an absent file. The default size of -1 keeps that
    // stamp distinct from an empty file's.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
#if defined(Q_OS_DARWIN)
    const auto& time = st.st_mtimespec;
#else
    const auto& time = st.st_mtim;
#endif
    return {true, static_cast<qint64>(st.st_size),
            static_cast<qint64>(time.tv_sec) * 1000000000 + static_cast<qint64>(time.tv_nsec)};
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch() * 1000000};
#endif
}

// folder_ is derived from the normalised member, not the parameter of the same name, so file_path
// must stay declared before folder_ in the class.
MarkdownFileHandler::MarkdownFileHandler(const QString& file_path, WatchCallback callback, double debounce,
                                         FilePresenceCallbacks presence)
    : file_path(normalize_watch_path(file_path)),
      callback(std::move(callback)),
      debounce(debounce),
      presence(std::move(presence)),
      folder_(normalize_watch_path(QFileInfo(this->file_path).path()))
{
}

bool MarkdownFileHandler::_is_watched(const QString& path, bool is_directory) const
{
    return !is_directory && normalize_watch_path(path) == file_path;
}

void MarkdownFileHandler::on_modified(const FileSystemEvent& event)
{
    if (_is_watched(event.src_path, event.is_directory))
        _note_change();
}

void MarkdownFileHandler::on_created(const FileSystemEvent& event)
{
    if (_is_watched(event.src_path, event.is_directory))
        _note_change();
}

void MarkdownFileHandler::on_moved(const FileSystemEvent& event)
{
    // The destination is tested first: a file renamed onto the watched path is a save, while the
    // watched file renamed elsewhere is a loss.
    if (_is_watched(event.dest_path, event.is_directory))
        _note_change();
    else if (_is_watched(event.src_path, event.is_directory))
        _note_missing();
}

void MarkdownFileHandler::on_deleted(const FileSystemEvent& event)
{
    if (event.is_directory && normalize_watch_path(event.src_path) == folder_)
        _folder_gone();
    else if (_is_watched(event.src_path, event.is_directory))
        _note_missing();
}

std::optional<SteadyTime> MarkdownFileHandler::next_wake() const
{
    return due_;
}

SteadyTime MarkdownFileHandler::current_time() const
{
    return std::chrono::steady_clock::now();
}

FileStamp MarkdownFileHandler::current_stamp() const
{
    return file_stamp(file_path);
}

void MarkdownFileHandler::_note_change()
{
    if (folder_gone_)
        return;
    if (reported_gone_) {
        // The return is announced at once, ahead of the save, which still has to settle.
        reported_gone_ = false;
        if (presence.back)
            presence.back(file_path);
    }
    change_pending_ = true;
    missing_ = false;
    stamp_ = current_stamp();
    // Each change moves the deadline: with a delay of 1 s, events at 0 and 0.4 s make it due at
    // 1.4 s.
    due_ = current_time() + delay_duration(debounce);
}

void MarkdownFileHandler::_note_missing()
{
    if (folder_gone_)
        return;
    // A pending change is kept, since the file may be back before the deadline; on_wake() decides
    // by looking at the disk.
    missing_ = true;
    due_ = current_time() + delay_duration(debounce);
}

void MarkdownFileHandler::_folder_gone()
{
    if (folder_gone_)
        return;
    folder_gone_ = true;
    change_pending_ = false;
    // With no deadline left, next_wake() asks for nothing more.
    due_.reset();
    _report_gone(QStringLiteral("its folder was deleted or renamed"));
}

void MarkdownFileHandler::_report_gone(const QString& reason)
{
    if (reported_gone_)
        return;
    reported_gone_ = true;
    if (presence.gone)
        presence.gone(file_path, reason);
}

void MarkdownFileHandler::on_wake()
{
    if (!due_ || folder_gone_)
        return;
    // Cleared first so that the same deadline is not served twice; _note_change() sets a new one
    // if more waiting is needed.
    due_.reset();
    const FileStamp now = current_stamp();
    if (!now.exists) {
        change_pending_ = false;
        missing_ = true;
        _report_gone(QStringLiteral("it was deleted or moved away"));
        return;
    }
    // With a delay of 1 s, a file of 100 bytes at its last event and 300 bytes at the wake-up gets
    // a new stamp and another second. A missing mark with the file present means it came back
    // without an event.
    if (reported_gone_ || missing_ || (change_pending_ && now != stamp_)) {
        // Back, or still being written without an event saying so: wait for quiet again.
        _note_change();
        return;
    }
    if (!change_pending_)
        return;
    change_pending_ = false;
    callback(file_path);
}

WatchModeManager::WatchModeManager() = default;

WatchModeManager::~WatchModeManager()
{
    stop_watching();
}

void WatchModeManager::start_watching(const QString& file_path, WatchCallback callback, double debounce,
                                      FilePresenceCallbacks presence)
{
    // The old watch ends before the new one is tried, so a failed start leaves none running.
    if (is_watching)
        stop_watching();

    // Nothing is recorded until the notifier runs, so a folder that cannot be watched leaves
    // the manager not watching.
    auto started = std::make_unique<SettledFileWatch>(file_path, debounce, callback, std::move(presence));

    observer = std::move(started);
    watched_file = file_path;
    // The watch received its own copy, so moving the callback here does not empty the one in use.
    _callback = std::move(callback);
    is_watching = true;
}

void WatchModeManager::stop_watching()
{
    if (observer) {
        observer->stop(kStopTimeoutSeconds);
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

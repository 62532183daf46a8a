/*
 * Turns QFileSystemWatcher signals into handler events on a worker thread that owns the watcher,
 * its timers and, once started, the handler. A folder signal leads to a fresh listing compared
 * with the last one; file signals and listing differences both feed one table of pending writes,
 * which a 50 ms tick empties into reports. Every report passes through one function that also
 * re-arms the handler's wake timer. The outer object starts the thread, blocks until it says
 * whether the watch took hold, and later asks it to stop.
 */
#include "core/watch/qt_file_system_observer.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <stdexcept>

using namespace file_system_observer_detail;

namespace {

// What two listings compare for each entry. The metadata time reveals a change that keeps both
// size and modification time, such as a write followed by restoring the old time, where the file
// system records it.
struct EntryState {
    bool is_directory = false;
    qint64 size = 0;
    qint64 modified_ms = 0;
    qint64 metadata_changed_ms = 0;

    bool operator==(const EntryState& other) const
    {
        return is_directory == other.is_directory && size == other.size
            && modified_ms == other.modified_ms && metadata_changed_ms == other.metadata_changed_ms;
    }
    bool operator!=(const EntryState& other) const { return !(*this == other); }
};

EntryState entry_state(const QFileInfo& info)
{
    return EntryState{info.isDir(), info.size(), info.lastModified().toMSecsSinceEpoch(),
                      info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
}

using Listing = QHash<QString, EntryState>;

// Keyed by bare file name. Hidden and system entries are included so that a dot file can be
// followed too. A folder that is gone gives an empty listing, which the comparison then reads as
// every entry deleted.
Listing list_folder(const QString& folder)
{
    Listing listing;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                           | QDir::System);
    for (const QFileInfo& info : entries)
        listing.insert(info.fileName(), entry_state(info));
    return listing;
}

// An empty result means the folder can be watched. Existence is tested first because isDir() is
// also false for a missing path and would give the wrong reason.
QString unwatchable_reason(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        return QStringLiteral("No such file or directory");
    if (!info.isDir())
        return QStringLiteral("Not a directory");
    if (!info.isReadable())
        return QStringLiteral("Permission denied");
    return QString();
}

} // namespace

class QtFileSystemObserver::WatchThread final : public QThread {
public:
    WatchThread(std::shared_ptr<FileSystemEventHandler> handler, const QString& folder)
        : handler_(std::move(handler)), folder_(folder)
    {
    }

    // A promise hands out its future once, so call this a single time, before the thread starts.
    std::future<bool> started() { return started_.get_future(); }

    // The flag silences reports at once, even halfway through a folder comparison; quit() alone
    // takes effect only when control returns to the event loop.
    void request_stop()
    {
        stop_requested_.store(true);
        quit();
    }

protected:
    void run() override
    {
        // These objects are created inside run() so that they belong to this thread and its event
        // loop serves them. The connected lambdas therefore run here too, and the listing and
        // pending table need no lock.
        QFileSystemWatcher watcher;
        QTimer settle_timer;
        QTimer wake_timer;
        QTimer folder_timer;
        folder_timer_ = &folder_timer;
        watcher_ = &watcher;
        settle_timer_ = &settle_timer;
        wake_timer_ = &wake_timer;
        clock_.start();
        // The baseline: entries already present are not reported as created.
        listing_ = list_folder(folder_);
        const bool watching = watcher.addPath(folder_);
        if (watching) {
            QStringList files;
            for (auto it = listing_.cbegin(); it != listing_.cend(); ++it) {
                if (!it->is_directory)
                    files << child_path(folder_, it.key());
            }
            // Qt prints a warning when given an empty list.
            if (!files.isEmpty())
                watcher.addPaths(files);
            QObject::connect(&watcher, &QFileSystemWatcher::fileChanged,
                             [this](const QString& path) { file_changed(path); });
            QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged,
                             [this](const QString&) { folder_changed(); });
            settle_timer.setInterval(kSettleTick);
            QObject::connect(&settle_timer, &QTimer::timeout, [this] { deliver_settled(); });
            wake_timer.setSingleShot(true);
            // Qt's default coarse timer may be off by 5 percent, which is 50 ms on a one-second
            // delay.
            wake_timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&wake_timer, &QTimer::timeout, [this] { wake_handler(); });
            folder_timer.setInterval(kFolderCheckMs);
            QObject::connect(&folder_timer, &QTimer::timeout, [this] { check_folder(); });
            folder_timer.start();
        }
        // Releases start(), which is blocked on this value. It is set after all connections are
        // made and before exec(), which does not return until the thread is told to quit.
        started_.set_value(watching);
        if (watching)
            exec();
        // The pointers lead to locals of this function, which are destroyed when it returns.
        watcher_ = nullptr;
        settle_timer_ = nullptr;
        wake_timer_ = nullptr;
        folder_timer_ = nullptr;
        // The handler may hold the last reference to its callback's state; let it go here.
        handler_.reset();
    }

private:
    // Nothing tells when a writer has finished, so a file's changes are reported once it has
    // been quiet for a moment (or has kept changing for a while): a conversion started by the
    // report then reads the whole file, not the empty one left by the first truncating write.
    static constexpr int kSettleTick = 50;
    static constexpr qint64 kQuietMs = 200;
    static constexpr qint64 kLongestDelayMs = 1000;
    static constexpr int kFolderCheckMs = 500;

    // Both flags can be set: a new file written to again is reported as Created, then Modified.
    // first_ms stays fixed while the entry lives; last_ms moves with each change.
    struct PendingWrite {
        bool created = false;
        bool modified = false;
        qint64 first_ms = 0;
        qint64 last_ms = 0;
    };

    void file_changed(const QString& path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return; // the folder's listing reports the removal
        // Updating the stored listing here keeps the next folder comparison from finding the same
        // change and noting it again.
        listing_.insert(info.fileName(), entry_state(info));
        keep_watching(path);
        note_write(info.fileName(), false);
    }

    void folder_changed()
    {
        if (folder_gone_)
            return;
        report(FileSystemEventKind::Modified, folder_, true);
        const Listing now = list_folder(folder_);
        for (auto it = listing_.cbegin(); it != listing_.cend(); ++it) {
            if (!now.contains(it.key())) {
                // A creation still waiting goes out first, so the handler never hears of a
                // deletion before the creation it belongs to.
                settle_before_leaving(it.key());
                report(FileSystemEventKind::Deleted, child_path(folder_, it.key()), it->is_directory);
            }
        }
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const auto before = listing_.constFind(it.key());
            // Subfolders skip the settling delay and are reported only when new; changes to a
            // known one are ignored.
            if (it->is_directory) {
                if (before == listing_.cend())
                    report(FileSystemEventKind::Created, child_path(folder_, it.key()), true);
                continue;
            }
            // Covers files that are new as well as known ones the watcher has dropped.
            keep_watching(child_path(folder_, it.key()));
            if (before == listing_.cend())
                note_write(it.key(), true);
            else if (*before != *it)
                note_write(it.key(), false);
        }
        // Replaced only after both loops, since each of them compares against the old listing.
        listing_ = now;
        // Checked last, so a vanished folder gives the deletions of its entries before its own.
        check_folder();
    }

    // Deleted or renamed: the path no longer leads to the folder we watched. A rename gives
    // QFileSystemWatcher no event, so a timer asks as well.
    void check_folder()
    {
        if (folder_gone_ || QFileInfo(folder_).isDir())
            return;
        // Never cleared: a new folder at the same path is not picked up again.
        folder_gone_ = true;
        folder_timer_->stop();
        const QStringList watched = watcher_->files() + watcher_->directories();
        if (!watched.isEmpty())
            watcher_->removePaths(watched);
        report(FileSystemEventKind::Deleted, folder_, true);
    }

    void note_write(const QString& name, bool created)
    {
        const qint64 now = clock_.elapsed();
        auto it = pending_.find(name);
        if (it == pending_.end())
            it = pending_.insert(name, PendingWrite{false, false, now, now});
        // Only the last time moves, so the longest delay keeps counting from the first change.
        it->last_ms = now;
        (created ? it->created : it->modified) = true;
        // A running timer is left alone: restarting it on writes less than 50 ms apart would keep
        // pushing the tick away, and nothing would be delivered.
        if (!settle_timer_->isActive())
            settle_timer_->start();
    }

    void deliver_settled()
    {
        const qint64 now = clock_.elapsed();
        for (auto it = pending_.begin(); it != pending_.end();) {
            // An entry waits while both limits hold. Writes at 0 and 150 ms go out on the first
            // tick at or after 350 ms; writes every 100 ms never go quiet, so they go out at about
            // 1000 ms and the next write opens a new entry.
            if (now - it->last_ms < kQuietMs && now - it->first_ms < kLongestDelayMs) {
                ++it;
                continue;
            }
            const QString path = child_path(folder_, it.key());
            // Copied because erasing destroys the entry whose flags are still needed below.
            const PendingWrite pending = *it;
            it = pending_.erase(it);
            if (pending.created)
                report(FileSystemEventKind::Created, path, false);
            if (pending.modified)
                report(FileSystemEventKind::Modified, path, false);
        }
        if (pending_.isEmpty())
            settle_timer_->stop();
    }

    // A file that disappears still reports its creation; its unfinished write is moot.
    void settle_before_leaving(const QString& name)
    {
        const auto found = pending_.find(name);
        if (found == pending_.end())
            return;
        const bool created = found->created;
        pending_.erase(found);
        if (created)
            report(FileSystemEventKind::Created, child_path(folder_, name), false);
    }

    // A file replaced by a rename drops out of the watcher on some systems.
    void keep_watching(const QString& path)
    {
        // A failure is ignored: the file may have vanished since it was listed, and the next
        // folder comparison tries again if it is there.
        if (!watcher_->files().contains(path))
            watcher_->addPath(path);
    }

    // The single way out to the handler for events. The wake timer is set again afterwards because
    // handling an event may move the handler's deadline. The empty second path is right for every
    // kind sent here, as none is a move.
    void report(FileSystemEventKind kind, const QString& path, bool is_directory)
    {
        if (stop_requested_.load() || !handler_)
            return;
        deliver(*handler_, FileSystemEvent{kind, path, QString(), is_directory});
        arm_wake();
    }

    // One single-shot timer serves the handler's wake-ups; it is set again after every event.
    void arm_wake()
    {
        if (stop_requested_.load() || !handler_ || !wake_timer_)
            return;
        const int ms = milliseconds_to_wake(*handler_, std::chrono::steady_clock::now());
        // A negative value means no wake is wanted. Starting a timer that is already running
        // replaces its earlier deadline, so one timer is enough.
        if (ms < 0)
            wake_timer_->stop();
        else
            wake_timer_->start(ms);
    }

    void wake_handler()
    {
        if (stop_requested_.load() || !handler_)
            return;
        wake_if_due(*handler_, std::chrono::steady_clock::now());
        // The handler may have set a new deadline while waking, and a single-shot timer does not
        // repeat by itself.
        arm_wake();
    }

    std::shared_ptr<FileSystemEventHandler> handler_;
    const QString folder_;
    std::promise<bool> started_;
    // Atomic because the owner's thread sets it while this thread reads it.
    std::atomic<bool> stop_requested_{false};
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* settle_timer_ = nullptr;
    QTimer* wake_timer_ = nullptr;
    QTimer* folder_timer_ = nullptr;
    bool folder_gone_ = false;
    QElapsedTimer clock_;
    Listing listing_;
    QHash<QString, PendingWrite> pending_;
};

QtFileSystemObserver::QtFileSystemObserver(std::shared_ptr<FileSystemEventHandler> handler,
                                           const QString& folder)
    : handler_(std::move(handler)), folder_(folder)
{
}

QtFileSystemObserver::~QtFileSystemObserver()
{
    if (!thread_)
        return;
    thread_->request_stop();
    // Even a finished thread is waited for before deletion, as the underlying system thread may
    // still be winding down.
    if (thread_->isFinished()) {
        thread_->wait();
        delete thread_;
        return;
    }
    // Deleting a running QThread aborts the program, so the thread deletes itself once it ends.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    // The thread may have ended between the first test and the connection; its finished signal
    // would then have been missed and nothing would delete it.
    if (thread_->isFinished()) {
        thread_->wait();
        delete thread_; // also drops a deleteLater that may have been queued meanwhile
    }
}

void QtFileSystemObserver::start()
{
    // One start per object: the pointer stays set after stop(), so a stopped observer cannot be
    // started again.
    if (thread_)
        throw std::runtime_error("The file watcher has already been started");
    const QString reason = unwatchable_reason(folder_);
    if (!reason.isEmpty())
        throw std::runtime_error(cannot_watch_message(folder_, reason).toStdString());

    auto* thread = new WatchThread(handler_, folder_);
    std::future<bool> started = thread->started();
    thread->start();
    // Blocks until run() has tried to add the folder. On refusal run() skips its event loop, so
    // the wait that follows is short.
    if (!started.get()) {
        thread->wait();
        delete thread;
        throw std::runtime_error(
            cannot_watch_message(folder_, QStringLiteral("the system refused to watch it"))
                .toStdString());
    }
    // Recorded only on success; after a failure the handler is still held here and start() may be
    // tried again.
    thread_ = thread;
    handler_.reset(); // the thread holds it from now on
}

void QtFileSystemObserver::stop()
{
    // Only asks, without waiting; join() does the waiting. Before start() it does nothing.
    if (thread_)
        thread_->request_stop();
}

bool QtFileSystemObserver::join(double timeout_seconds)
{
    if (!thread_)
        return true;
    // Rounded up so that a tiny wait does not become none: 0.0004 s gives 1 ms. Negative values
    // become 0, which tests without waiting.
    const auto ms = static_cast<qint64>(std::ceil(std::max(0.0, timeout_seconds) * 1000.0));
    return thread_->wait(QDeadlineTimer(ms));
}

bool QtFileSystemObserver::is_alive() const
{
    return thread_ && thread_->isRunning();
}

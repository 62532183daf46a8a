/*
 * Watches one folder through inotify and turns the kernel's records into handler events on a
 * thread of its own. start opens the descriptors and launches run_thread, where InotifyReader
 * polls for changes, a stop request or the next due moment. File creations and writes are held
 * until the file is closed or the settle time is over, and the first half of a rename waits for
 * its second. Observer and thread share one State, which lives on when the observer goes first.
 */
#if defined(__linux__)

#include "core/watch/inotify_observer.h"

#include <QFile>
#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace file_system_observer_detail;
using Clock = std::chrono::steady_clock;

namespace {

// How long a write (or a new file) may stay open before it is reported anyway.
constexpr auto kUnclosedWriteSettle = std::chrono::milliseconds(500);
// The two halves of a rename are queued together; this only covers a read that split them.
constexpr auto kMovePairGrace = std::chrono::milliseconds(50);

// The two SELF bits tell when the watched folder itself is deleted or moved; IN_ONLYDIR makes the
// watch fail on anything but a folder.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

QString errno_text(int error)
{
    switch (error) {
    // The system's own text for this code speaks of a full device, which would mislead here.
    case ENOSPC:
        return QStringLiteral("the system's limit of watched folders has been reached");
    case EMFILE:
        return QStringLiteral("the system's limit of file-system notifiers has been reached");
    default:
        return QString::fromStdString(std::generic_category().message(error));
    }
}

} // namespace

// Owned jointly by the observer and its thread, so a detached thread still has its handler and
// descriptors. `mutex` guards `started` and `ended`; `stop_requested` is atomic because the reader
// checks it without the lock.
struct InotifyObserver::State {
    std::shared_ptr<FileSystemEventHandler> handler;
    QString folder;
    int inotify_fd = -1;
    int wake_fd = -1;
    std::atomic<bool> stop_requested{false};

    std::mutex mutex;
    std::condition_variable ended_cv;
    bool started = false;
    bool ended = false;

    // Runs when the last owner lets go, so the thread cannot be left polling a number that was
    // closed and given to another file.
    ~State()
    {
        if (inotify_fd >= 0)
            ::close(inotify_fd);
        if (wake_fd >= 0)
            ::close(wake_fd);
    }
};

namespace {

// Turns the raw inotify stream of one folder into events and delivers them.
class InotifyReader {
public:
    explicit InotifyReader(InotifyObserver::State& state) : state_(state) {}

    // Each turn reads what has arrived, then reports what is overdue, then wakes the handler.
    // Reading first lets a queued close or second rename half settle its entry before the deadline
    // is applied.
    void run()
    {
        while (!state_.stop_requested.load()) {
            pollfd fds[2] = {{state_.inotify_fd, POLLIN, 0}, {state_.wake_fd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, poll_timeout_ms());
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                qWarning("File watcher: waiting for changes of \"%s\" failed: %s",
                         qUtf8Printable(state_.folder), std::strerror(errno));
                return;
            }
            // The wake descriptor is never drained, as the thread ends once it is signalled.
            if ((fds[1].revents & POLLIN) || state_.stop_requested.load())
                return;
            if (fds[0].revents & POLLIN) {
                if (!read_available())
                    return;
            }
            deliver_due(Clock::now());
            // A handler may have asked for a stop during the deliveries above, so the flag is
            // checked again.
            if (!state_.stop_requested.load())
                wake_if_due(*state_.handler, Clock::now());
        }
    }

private:
    // A `due` left at its zero value means the settle time has not been started yet.
    struct PendingWrite {
        bool created = false;
        bool modified = false;
        Clock::time_point due;
    };
    struct PendingMove {
        uint32_t cookie = 0;
        QString path;
        bool is_directory = false;
        Clock::time_point due;
    };

    bool read_available()
    {
        // Records are read in place through an inotify_event pointer, hence the alignment.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t size = ::read(state_.inotify_fd, buffer, sizeof buffer);
            if (size < 0) {
                if (errno == EINTR)
                    continue;
                // The descriptor does not block, so this means the queue is empty.
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                qWarning("File watcher: reading changes of \"%s\" failed: %s",
                         qUtf8Printable(state_.folder), std::strerror(errno));
                return false;
            }
            for (ssize_t offset = 0; offset < size;) {
                const auto* raw = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*raw);
                // `len` counts the name with its padding, not just its letters: a record with a
                // `len` of 16 takes 32 bytes, header included.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + raw->len);
            }
        }
    }

    void handle(const inotify_event& raw)
    {
        const Clock::time_point now = Clock::now();
        // This record carries no name, so it has to be caught before the test for a zero `len`.
        if (raw.mask & IN_Q_OVERFLOW) {
            qWarning("File watcher: changes of \"%s\" came too fast and some were lost",
                     qUtf8Printable(state_.folder));
            return;
        }
        if (raw.mask & IN_IGNORED)
            return;
        if (folder_gone_)
            return;
        // A record without a name concerns the watched folder itself, not an entry in it.
        if (raw.len == 0) {
            if (raw.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // The path no longer leads to the folder we read, so later events would name
                // files that are not there.
                folder_gone_ = true;
                report(FileSystemEventKind::Deleted, state_.folder, {}, true);
            }
            return;
        }

        const QString name = QFile::decodeName(raw.name);
        const QString path = child_path(state_.folder, name);
        const bool is_directory = raw.mask & IN_ISDIR;

        if (raw.mask & IN_MOVED_FROM) {
            // An older half still waiting is reported as deleted first, as the slot holds one
            // move. A held creation of this name goes out next, so the handler hears of the file
            // before its move.
            flush_move();
            settle_before_leaving(name);
            pending_move_ = PendingMove{raw.cookie, path, is_directory, now + kMovePairGrace};
            return;
        }
        if (raw.mask & IN_MOVED_TO) {
            // Both halves of a rename carry the same cookie. A second half without its partner
            // came from outside the folder and counts as a creation.
            if (pending_move_ && pending_move_->cookie == raw.cookie) {
                const PendingMove from = *std::exchange(pending_move_, std::nullopt);
                report(FileSystemEventKind::Moved, from.path, path, is_directory);
            } else {
                report(FileSystemEventKind::Created, path, {}, is_directory);
            }
            folder_modified();
            return;
        }
        if (raw.mask & IN_CREATE) {
            if (is_directory) {
                report(FileSystemEventKind::Created, path, {}, true);
            } else {
                // Held back so that the handler is not told of a file whose writer has only just
                // opened it.
                pending_writes_[name].created = true;
                start_settle(name, now);
            }
            folder_modified();
            return;
        }
        if (raw.mask & IN_DELETE) {
            // A file deleted before it was closed still gives Created, then Deleted.
            settle_before_leaving(name);
            report(FileSystemEventKind::Deleted, path, {}, is_directory);
            folder_modified();
            return;
        }
        if (raw.mask & IN_MODIFY) {
            pending_writes_[name].modified = true;
            start_settle(name, now);
            return;
        }
        if (raw.mask & IN_CLOSE_WRITE) {
            // A new file gives Created, then Modified. Modified follows even without a held entry,
            // as when the settle time has already reported the writes.
            const auto found = pending_writes_.find(name);
            if (found != pending_writes_.end() && found->created)
                report(FileSystemEventKind::Created, path, {}, false);
            if (found != pending_writes_.end())
                pending_writes_.erase(found);
            report(FileSystemEventKind::Modified, path, {}, false);
        }
    }

    // The settle time runs from the first unclosed write, so a writer that never pauses is still
    // reported.
    void start_settle(const QString& name, Clock::time_point now)
    {
        PendingWrite& pending = pending_writes_[name];
        // With writes at 0, 300 and 600 ms, the first two are reported at about 500. deliver_due
        // removes the entry then, so the third starts a new period that ends at 1100.
        if (pending.due == Clock::time_point{})
            pending.due = now + kUnclosedWriteSettle;
    }

    // A file that disappears still reports its creation; its unfinished write is moot.
    void settle_before_leaving(const QString& name)
    {
        const auto found = pending_writes_.find(name);
        if (found == pending_writes_.end())
            return;
        // Copied first, because erasing makes `found` invalid.
        const bool created = found->created;
        pending_writes_.erase(found);
        if (created)
            report(FileSystemEventKind::Created, child_path(state_.folder, name), {}, false);
    }

    void flush_move()
    {
        if (!pending_move_)
            return;
        // No second half came in time, so the entry left the folder and is reported as deleted.
        const PendingMove from = *std::exchange(pending_move_, std::nullopt);
        report(FileSystemEventKind::Deleted, from.path, {}, from.is_directory);
        folder_modified();
    }

    void deliver_due(Clock::time_point now)
    {
        if (pending_move_ && pending_move_->due <= now)
            flush_move();
        for (auto it = pending_writes_.begin(); it != pending_writes_.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            // Path and flags are copied before the erase that ends the entry; erase returns the
            // next position, so the loop goes on from there.
            const QString path = child_path(state_.folder, it.key());
            const PendingWrite pending = *it;
            it = pending_writes_.erase(it);
            if (pending.created)
                report(FileSystemEventKind::Created, path, {}, false);
            if (pending.modified)
                report(FileSystemEventKind::Modified, path, {}, false);
        }
    }

    // Until the next pending event is due or the handler wants to be woken; -1 for neither.
    int poll_timeout_ms() const
    {
        // Takes the earliest deadline among the waiting move and the held writes.
        std::optional<Clock::time_point> next;
        if (pending_move_)
            next = pending_move_->due;
        for (const PendingWrite& pending : pending_writes_) {
            if (!next || pending.due < *next)
                next = pending.due;
        }
        const Clock::time_point now = Clock::now();
        const int handler_ms = milliseconds_to_wake(*state_.handler, now);
        if (!next)
            return handler_ms;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
        const int own_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
        // The handler's -1 means no wish and would wrongly win the minimum. With 120 ms of its
        // own, the result is 120 for -1 and 30 for 30.
        return handler_ms < 0 ? own_ms : std::min(own_ms, handler_ms);
    }

    void folder_modified() { report(FileSystemEventKind::Modified, state_.folder, {}, true); }

    void report(FileSystemEventKind kind, const QString& src, const QString& dest, bool is_directory)
    {
        // Checked for each event, so the rest of a buffer already read is dropped once a stop is
        // asked for.
        if (state_.stop_requested.load())
            return;
        deliver(*state_.handler, FileSystemEvent{kind, src, dest, is_directory});
    }

    InotifyObserver::State& state_;
    QHash<QString, PendingWrite> pending_writes_;
    std::optional<PendingMove> pending_move_;
    // Never reset. The thread keeps running and still wakes the handler, but further records about
    // entries are ignored.
    bool folder_gone_ = false;
};

// The pointer is taken by value, which keeps State alive until the thread is done. `ended` is set
// under the lock so that a join about to wait cannot miss the notification.
void run_thread(std::shared_ptr<InotifyObserver::State> state)
{
    InotifyReader(*state).run();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ended = true;
    }
    state->ended_cv.notify_all();
}

} // namespace

InotifyObserver::InotifyObserver(std::shared_ptr<FileSystemEventHandler> handler,
                                 const QString& folder)
    : state_(std::make_shared<State>())
{
    state_->handler = std::move(handler);
    state_->folder = folder;
}

// Does not wait for a handler that is still running: the thread is joined if it has ended and
// detached otherwise. One of the two must happen, as destroying a joinable std::thread ends the
// process.
InotifyObserver::~InotifyObserver()
{
    stop();
    if (!thread_.joinable())
        return;
    bool ended;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        ended = state_->ended;
    }
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void InotifyObserver::start()
{
    State& state = *state_;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.started)
            throw std::runtime_error("The file watcher has already been started");
    }
    // Gets errno as an argument, before close can change it. Resetting both numbers to -1 keeps
    // ~State from closing them twice, and `started` is still false, so start may be tried again.
    const auto fail = [&](int error) {
        for (int* fd : {&state.inotify_fd, &state.wake_fd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        throw std::runtime_error(cannot_watch_message(state.folder, errno_text(error)).toStdString());
    };

    state.inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state.inotify_fd < 0)
        fail(errno);
    if (state.folder.isEmpty())
        fail(ENOENT);
    if (::inotify_add_watch(state.inotify_fd, QFile::encodeName(state.folder).constData(), kWatchMask) < 0)
        fail(errno);
    state.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (state.wake_fd < 0)
        fail(errno);

    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // Set only when everything is open, and never cleared, so an observer runs once.
        state.started = true;
    }
    thread_ = std::thread(run_thread, state_);
}

void InotifyObserver::stop()
{
    // The flag goes first, so the woken thread finds it set. After a stop that came before start,
    // the thread ends without delivering anything.
    state_->stop_requested.store(true);
    if (state_->wake_fd >= 0) {
        const uint64_t one = 1;
        // A full counter still wakes the thread, so the result does not matter.
        [[maybe_unused]] const ssize_t written = ::write(state_->wake_fd, &one, sizeof one);
    }
}

bool InotifyObserver::join(double timeout_seconds)
{
    if (!thread_.joinable())
        return true;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        // A negative timeout counts as 0 and just asks whether the thread has ended.
        const auto timeout = std::chrono::duration<double>(timeout_seconds < 0 ? 0 : timeout_seconds);
        if (!state_->ended_cv.wait_for(lock, timeout, [this] { return state_->ended; }))
            return false;
    }
    // std::thread's join has no time limit, so it is called only after `ended` is seen, when the
    // thread has next to nothing left to do.
    thread_.join();
    return true;
}

bool InotifyObserver::is_alive() const
{
    // Not joinable means never started or already joined.
    if (!thread_.joinable())
        return false;
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->ended;
}

#endif

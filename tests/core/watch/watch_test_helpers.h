// Shared by the watcher tests: real files in a private folder, the ways editors save, and a
// thread-safe record of what a notifier reported.
#pragma once

#include "core/watch/file_system_events.h"
#include "core/watch/file_system_observer.h"
#include "core/watch/qt_file_system_observer.h"
#if defined(__linux__)
#include "core/watch/inotify_observer.h"
#endif

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace watch_test {

using SteadyClock = std::chrono::steady_clock;

// Polls `done` until it holds or `timeout_s` passes; true when it held.
inline bool wait_until(const std::function<bool()>& done, double timeout_s = 5.0)
{
    // Uses the steady clock, so a change of the system time cannot stretch or cut the wait.
    const auto deadline = SteadyClock::now() + std::chrono::duration<double>(timeout_s);
    // The condition is checked before the deadline, so one that already holds gives true even with
    // a timeout of 0, and one that came true during the last 10 ms sleep still counts.
    while (!done()) {
        if (SteadyClock::now() > deadline)
            return false;
        // Lets Qt deliver pending events on this thread; a notifier that depends on this thread's
        // event loop would stay silent during the wait without it.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

// Sleeps without handling Qt events, unlike wait_until(). Seconds become whole microseconds, so
// 0.25 sleeps for 250000; the value must not be negative, as it is cast to an unsigned type.
inline void pause_s(double seconds)
{
    QThread::usleep(static_cast<unsigned long>(seconds * 1e6));
}

// Truncates an existing file and fills it again, so the path keeps naming the same file, and a
// reader may find it empty or half written in between.
inline void write_in_place(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// gedit, Kate and many IDEs: write a new file beside the old one, then rename it over.
inline void write_then_rename(const QString& path, const QByteArray& bytes)
{
    // The temporary file sits in the same folder, "a.md.tmp~" for "a.md", because a rename cannot
    // cross file systems.
    const QString temporary = path + QStringLiteral(".tmp~");
    write_in_place(temporary, bytes);
    // On POSIX std::rename replaces an existing target, where QFile::rename would refuse.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("cannot rename over " + path.toStdString());
}

// The path does not exist between the two steps. The result of remove() is ignored, so a path that
// was not there before is simply created.
inline void delete_then_create(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    write_in_place(path, bytes);
}

inline void write_with_save_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file until commit() puts it in place. The conditions run
    // left to right, so after a failed open or a short write commit() is not reached and the old
    // file stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot save " + path.toStdString());
}

struct SaveStyle {
    const char* name;
    void (*save)(const QString&, const QByteArray&);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaveStyle.
inline void PrintTo(const SaveStyle& style, std::ostream* os)
{
    *os << style.name;
}

inline const std::vector<SaveStyle>& save_styles()
{
    static const std::vector<SaveStyle> styles = {
        {"InPlace", write_in_place},
        {"WriteThenRename", write_then_rename},
        {"DeleteThenCreate", delete_then_create},
        {"QSaveFile", write_with_save_file},
    };
    return styles;
}

// The notifiers a test runs against: inotify (Linux) and the portable QFileSystemWatcher one.
struct Backend {
    const char* name;
    // A plain function pointer, so the lambdas in backends() must capture nothing. The caller owns
    // the observer it returns.
    std::unique_ptr<FileSystemObserver> (*make)(std::shared_ptr<FileSystemEventHandler>, const QString&);
};

inline void PrintTo(const Backend& backend, std::ostream* os)
{
    *os << backend.name;
}

inline std::vector<Backend> backends()
{
    std::vector<Backend> list;
#if defined(__linux__)
    list.push_back({"Inotify", [](std::shared_ptr<FileSystemEventHandler> h, const QString& f) {
                        return std::unique_ptr<FileSystemObserver>(new InotifyObserver(std::move(h), f));
                    }});
#endif
    list.push_back({"QFileSystemWatcher", [](std::shared_ptr<FileSystemEventHandler> h, const QString& f) {
                        return std::unique_ptr<FileSystemObserver>(new QtFileSystemObserver(std::move(h), f));
                    }});
    return list;
}

// Becomes part of the test's name, where GoogleTest accepts letters, digits and underscores and
// wants no duplicates; a new backend's name has to fit that.
inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param.name;
}

// What a watch callback saw: the path it was given and the watched file's bytes at that moment.
struct Call {
    QString path;
    QByteArray content;
    // Tells a file that could not be opened from an empty one, as `content` is empty in both
    // cases.
    bool file_existed = false;
};

class CallLog {
public:
    // A callback that records its calls; it shares ownership of the log, so a notifier thread
    // that outlives the test cannot write into freed memory.
    static std::function<void(const QString&)> recorder(const std::shared_ptr<CallLog>& log)
    {
        return [log](const QString& path) { log->record(path); };
    }

    void record(const QString& path)
    {
        Call call{path, {}, false};
        QFile file(path);
        // The file is read before the lock is taken, so a slow read does not hold up a test that
        // is polling count().
        if (file.open(QIODevice::ReadOnly)) {
            call.file_existed = true;
            call.content = file.readAll();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }

    bool wait_for_count(size_t n, double timeout_s = 5.0) const
    {
        // count() locks anew for each poll, so record() can add calls in between. More than `n`
        // calls also satisfy the wait.
        return wait_until([&] { return count() >= n; }, timeout_s);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// A gate that a callback can block on until the test opens it.
class Gate {
public:
    // Announces the arrival first, then blocks, so a test can use wait_entered() to know that the
    // callback is inside before it goes on. Neither flag is reset: once opened, the gate lets
    // later callers straight through.
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        entered_cv_.notify_all();
        // The predicate covers an open() that came before this wait, whose notification would
        // otherwise be missed, and spurious wake-ups.
        open_cv_.wait(lock, [this] { return open_; });
    }
    bool wait_entered(double timeout_s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return entered_cv_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                                    [this] { return entered_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        open_cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable entered_cv_;
    std::condition_variable open_cv_;
    bool entered_ = false;
    bool open_ = false;
};

// Records every event a notifier delivers.
class EventLog : public FileSystemEventHandler {
public:
    // The four callbacks share add(); has() later tells the events apart by their `kind`.
    void on_modified(const FileSystemEvent& event) override { add(event); }
    void on_created(const FileSystemEvent& event) override { add(event); }
    void on_deleted(const FileSystemEvent& event) override { add(event); }
    void on_moved(const FileSystemEvent& event) override { add(event); }

    std::vector<FileSystemEvent> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

    // All three values must match exactly. A null QString equals an empty one, so leaving out
    // `dest` matches events without a destination, and a move that has one is found only when it
    // is named.
    bool has(FileSystemEventKind kind, const QString& src, const QString& dest = QString()) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const FileSystemEvent& e : events_) {
            if (e.kind == kind && e.src_path == src && e.dest_path == dest)
                return true;
        }
        return false;
    }

    bool mentions(const QString& path) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const FileSystemEvent& e : events_) {
            if (e.src_path == path || e.dest_path == path)
                return true;
        }
        return false;
    }

    bool wait_for(FileSystemEventKind kind, const QString& src, const QString& dest = QString(),
                  double timeout_s = 5.0) const
    {
        return wait_until([&] { return has(kind, src, dest); }, timeout_s);
    }

private:
    void add(const FileSystemEvent& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }

    mutable std::mutex mutex_;
    std::vector<FileSystemEvent> events_;
};

} // namespace watch_test

// Small helpers shared by the tests: fixture paths, files, console capture, child processes.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A file under tests/data.
QString data_path(const QString& name);

// Folder of the build tree (programs, resources).
QString build_path(const QString& name = QString());

QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& bytes);

// Captures everything written to a standard stream (by std::cout, printf or a raw write)
// between construction and text(). One capture per stream at a time.
class StreamCapture {
public:
    explicit StreamCapture(int fd = 1);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    // Stops capturing (once) and returns what was written.
    std::string text();

private:
    void stop();
    int fd_;
    int saved_fd_ = -1;
    std::string path_;
    std::string captured_;
    bool stopped_ = false;
};

// Runs the event loop until `condition` holds or `timeout_ms` passes; returns the condition.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 5000);

struct ProcessResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Reads each descriptor into its byte array until it is closed (an error, such as a terminal's
// EIO once nothing holds its other side, counts as closed) or `deadline` passes, and closes them
// all. False when the deadline ended it.
bool read_until_closed(const std::vector<std::pair<int, QByteArray*>>& sources, QDeadlineTimer deadline);

// Runs a program to its end (or `timeout_ms`), with extra environment entries "NAME=value". The
// default is generous: outside readers of large documents take many times longer on busy cores
// (ctest's own limit per test still ends a program that hangs).
ProcessResult run_process(const QString& program, const QStringList& args,
                          const QStringList& extra_env = {}, int timeout_ms = 240000);

} // namespace testing_support

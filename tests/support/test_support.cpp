/*
 * Gives the tests their shared tools: fixture and build paths, whole-file reads and writes,
 * capture of a standard stream, waiting on the event loop and running child programs. The file
 * helpers throw std::runtime_error, while run_process reports through the exit code and leaves the
 * judgement to the caller. In a ThreadSanitizer build run_process goes through fork and exec and
 * collects the output with read_until_closed; otherwise QProcess does both.
 */
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>
#include <vector>

namespace testing_support {

QString data_path(const QString& name)
{
    return QDir(QStringLiteral(VELMOR_TEST_DATA_DIR)).filePath(name);
}

QString build_path(const QString& name)
{
    const QDir dir(QStringLiteral(VELMOR_BUILD_DIR));
    return name.isEmpty() ? dir.path() : dir.filePath(name);
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are made first, so a test can name a nested path such as
    // "in/alpha.md" straight away.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

StreamCapture::StreamCapture(int fd) : fd_(fd)
{
    char tmpl[] = "/tmp/velmor-capture-XXXXXX";
    const int tmp = mkstemp(tmpl);
    if (tmp < 0)
        throw std::runtime_error("cannot create capture file");
    path_ = tmpl;
    // Flushes what stdio already holds, so that text printed before the capture goes to the real
    // stream and not into the file.
    std::fflush(nullptr);
    saved_fd_ = dup(fd_);
    // From here the descriptor itself leads to the temporary file, which is why raw writes are
    // caught as well as printf. saved_fd_ keeps the old target for stop().
    dup2(tmp, fd_);
    close(tmp);
}

StreamCapture::~StreamCapture()
{
    stop();
}

void StreamCapture::stop()
{
    // Both text() and the destructor come here; a second pass would close saved_fd_ again, by then
    // perhaps another file's number.
    if (stopped_)
        return;
    stopped_ = true;
    // Buffered text must go out while fd_ still leads to the file; after the dup2 below it would
    // land on the real stream.
    std::fflush(nullptr);
    dup2(saved_fd_, fd_);
    close(saved_fd_);
    if (FILE* f = std::fopen(path_.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            captured_.append(buf, n);
        std::fclose(f);
    }
    std::remove(path_.c_str());
}

std::string StreamCapture::text()
{
    stop();
    return captured_;
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        // One last look, as the condition may have come true since the loop tested it.
        if (deadline.hasExpired())
            return condition();
        // Queued signals and timers are delivered here, on the calling thread, so a condition that
        // depends on them can change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Polls all descriptors together, so a child that fills one pipe while the other is silent does
// not get stuck.
bool read_until_closed(const std::vector<std::pair<int, QByteArray*>>& sources, QDeadlineTimer deadline)
{
    std::vector<pollfd> fds;
    for (const auto& [fd, sink] : sources)
        fds.push_back({fd, POLLIN, 0});
    std::size_t open = fds.size();
    bool finished = true;
    while (open > 0) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            finished = false;
            break;
        }
        // A deadline that never expires has -1 left, which poll also takes as no limit. Other
        // waits are capped at 1000 ms before the deadline is looked at again: 2500 ms left gives
        // waits of at most 1000, 1000 and 500.
        const int timeout = left < 0 ? -1 : static_cast<int>(std::min<qint64>(left, 1000));
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sources[i].second->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                // Zero bytes means that the last writer is gone. The entry becomes -1, which poll
                // skips, instead of being erased, so that the indexes of fds and sources stay in
                // step.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // After a timeout some are still open. This function owns the descriptors it is given, so
    // callers must not close them again.
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    return finished;
}

#if defined(__SANITIZE_THREAD__)
namespace {

// QProcess starts its children with a clone that shares our memory until the program starts,
// which ThreadSanitizer cannot follow: afterwards it reports races between our threads that
// cannot happen. Under it, a plain fork and exec.
ProcessResult run_forked(const QString& program, const QStringList& args, const QStringList& extra_env,
                         int timeout_ms)
{
    // Everything the child needs is built before fork: another thread may hold the allocator's
    // lock at that moment, and the child could then wait for it forever.
    std::vector<std::string> words{program.toStdString()};
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // The name keeps its "=", so an extra "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=/y"
        // alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced = std::any_of(extra_env.cbegin(), extra_env.cend(), [&](const QString& extra) {
            return extra.toStdString().rfind(name, 0) == 0;
        });
        if (!replaced)
            env.push_back(text);
    }
    for (const QString& extra : extra_env)
        env.push_back(extra.toStdString());
    // These point into the strings of words and env, which must not change or move until exec.
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    ProcessResult result;
    int out[2], err[2];
    // The originals close themselves at exec, while the copies made by dup2 stay open, so the
    // child keeps no spare write end.
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        // A program that cannot be started gives 127 here, where the QProcess way leaves -1. _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // The parent must drop its own write ends, or the reads would never see the end of the output.
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }
    const bool finished = read_until_closed({{out[0], &result.out}, {err[0], &result.err}}, QDeadlineTimer(timeout_ms));
    // Without the kill, waitpid below would block for as long as the child goes on.
    if (!finished)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace
#endif

ProcessResult run_process(const QString& program, const QStringList& args,
                          const QStringList& extra_env, int timeout_ms)
{
#if defined(__SANITIZE_THREAD__)
    return run_forked(program, args, extra_env, timeout_ms);
#else
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extra_env) {
        // Splits at the first "=" only: "A=b=c" sets A to "b=c".
        const int eq = entry.indexOf('=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    proc.setProcessEnvironment(env);
    proc.start(program, args);
    ProcessResult result;
    if (!proc.waitForStarted(timeout_ms))
        return result;
    if (!proc.waitForFinished(timeout_ms)) {
        proc.kill();
        proc.waitForFinished();
    }
    // A killed or crashed program counts as -1, as in run_forked; what it wrote before that is
    // still returned.
    result.exit_code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    result.out = proc.readAllStandardOutput();
    result.err = proc.readAllStandardError();
    return result;
#endif
}

} // namespace testing_support

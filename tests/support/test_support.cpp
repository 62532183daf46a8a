#include "support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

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
    std::fflush(nullptr);
    saved_fd_ = dup(fd_);
    dup2(tmp, fd_);
    close(tmp);
}

StreamCapture::~StreamCapture()
{
    stop();
}

void StreamCapture::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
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
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

ProcessResult run_process(const QString& program, const QStringList& args,
                          const QStringList& extra_env, int timeout_ms)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extra_env) {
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
    result.exit_code = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    result.out = proc.readAllStandardOutput();
    result.err = proc.readAllStandardError();
    return result;
}

} // namespace testing_support

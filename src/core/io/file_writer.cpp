#include "core/io/file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
int open_file(const QString& path, int flags, int mode)
{
    return ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), flags | _O_BINARY, mode & (_S_IREAD | _S_IWRITE));
}
int sync_file(int fd) { return ::_commit(fd); }
int cut_file(int fd, qint64 size) { return ::_chsize_s(fd, size) == 0 ? 0 : -1; }
int replace_file(const QString& from, const QString& to)
{
    if (::MoveFileExW(reinterpret_cast<const wchar_t*>(from.utf16()), reinterpret_cast<const wchar_t*>(to.utf16()),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return -1;
}
void sync_folder(const QString&) {}
#else
int open_file(const QString& path, int flags, int mode)
{
    return ::open(QFile::encodeName(path).constData(), flags, mode);
}
int sync_file(int fd) { return ::fsync(fd); }
int cut_file(int fd, qint64 size) { return ::ftruncate(fd, static_cast<off_t>(size)); }
int replace_file(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}
// The folder's entry for the renamed file reaches the disk too. The file is already in place
// when this runs, so a failure here changes nothing the caller could act on.
void sync_folder(const QString& file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
#endif

std::mutex fault_mutex;

WriteFault& fault_slot()
{
    static WriteFault fault;
    return fault;
}

// The errno value a test wants this step to fail with, or 0.
int injected_fault(WriteStep step, const QString& path)
{
    WriteFault fault;
    {
        std::lock_guard<std::mutex> lock(fault_mutex);
        fault = fault_slot();
    }
    return fault ? fault(step, path) : 0;
}

// Where a write to `path` lands: the end of its chain of links, like QSaveFile.
QString final_target(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// An open file descriptor that is closed (unchecked) unless release()d first.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Runs one system call of a write: the test fault first, then `call`, which returns -1 and sets
// errno on failure. Throws FileWriteError naming `path`.
template <typename Call>
void checked(WriteStep step, const QString& path, Call call)
{
    if (const int fault = injected_fault(step, path))
        throw FileWriteError(path, step, fault);
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        throw FileWriteError(path, step, errno);
}

// close() is never repeated: the descriptor is gone even when it reports EINTR.
int close_once(int fd)
{
    const int result = ::close(fd);
    return result < 0 && errno == EINTR ? 0 : result;
}

void write_all(int fd, const QByteArray& bytes, const QString& path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        long long written = 0;
        checked(WriteStep::Write, path, [&] {
            written = ::write(fd, bytes.constData() + done, static_cast<unsigned>(bytes.size() - done));
            if (written == 0) { // no progress and no error: count it as a full disk
                errno = ENOSPC;
                return -1;
            }
            return written < 0 ? -1 : 0;
        });
        done += static_cast<qsizetype>(written);
    }
}

// Creates a new temporary file in the folder of `target`; errors name `path`, the file the caller
// asked for (which may be a link to `target`).
int create_temporary(const QString& target, const QString& path, QString& temp_path)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = QDir(info.absolutePath())
                        .filePath(QStringLiteral(".%1.%2.tmp")
                                      .arg(info.fileName())
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        int fd = -1;
        try {
            checked(WriteStep::CreateTemporary, path, [&] {
                fd = open_file(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                return fd;
            });
        } catch (const FileWriteError& e) {
            if (e.error_code() == EEXIST)
                continue;
            throw;
        }
        return fd;
    }
    throw FileWriteError(path, WriteStep::CreateTemporary, EEXIST);
}

QByteArray read_all(int fd)
{
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const long long n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return content;
        content.append(buffer, static_cast<qsizetype>(n));
    }
}

void overwrite(int fd, const QByteArray& bytes, const QString& path)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        throw FileWriteError(path, WriteStep::Write, errno);
    write_all(fd, bytes, path);
    checked(WriteStep::Truncate, path, [&] { return cut_file(fd, bytes.size()); });
    checked(WriteStep::Sync, path, [&] { return sync_file(fd); });
}

} // namespace

FileWriteError::FileWriteError(const QString& path, WriteStep step, int error_code)
    : std::runtime_error(QStringLiteral("Cannot write '%1': %2").arg(path, qt_error_string(error_code)).toStdString()),
      step_(step),
      error_code_(error_code)
{
}

FileWriteError::FileWriteError(const QString& path, WriteStep step, int error_code, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot write '%1': %2").arg(path, reason).toStdString()),
      step_(step),
      error_code_(error_code)
{
}

AtomicFile::AtomicFile(const QString& path) : path_(path), target_(final_target(path))
{
    const QFileInfo existing(target_);
    if (existing.isDir())
        throw FileWriteError(path, WriteStep::Rename, EISDIR);
    // A file without any write permission was made read-only on purpose: keep it, also when the
    // system would let this process replace it (as it lets root).
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (existing.isFile() && !(existing.permissions() & writable))
        throw FileWriteError(path, WriteStep::OpenExisting, EACCES, QStringLiteral("the file is read-only"));

    // Beside the file itself, so that the rename never crosses file systems.
    fd_ = create_temporary(target_, path, temp_path_);
    // A replaced file keeps its permissions; a new one gets the usual ones (umask applied).
    if (existing.exists())
        QFile::setPermissions(temp_path_, existing.permissions());
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temp_path_.isEmpty())
        QFile::remove(temp_path_);
}

void AtomicFile::write(const char* data, qsizetype size)
{
    constexpr qsizetype gather = 256 * 1024;
    if (failed_ || fd_ < 0)
        throw FileWriteError(path_, WriteStep::Write, EBADF);
    size_ += size;
    if (pending_.size() + size < gather) {
        pending_.append(data, size);
        return;
    }
    flush();
    try {
        write_all(fd_, QByteArray::fromRawData(data, size), path_);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void AtomicFile::flush()
{
    try {
        write_all(fd_, pending_, path_);
    } catch (...) {
        failed_ = true;
        throw;
    }
    pending_.clear();
}

void AtomicFile::commit()
{
    if (failed_ || fd_ < 0)
        throw FileWriteError(path_, WriteStep::Write, EBADF);
    try {
        flush();
        checked(WriteStep::Sync, path_, [&] { return sync_file(fd_); });
        const int fd = fd_;
        fd_ = -1;
        checked(WriteStep::Close, path_, [&] { return close_once(fd); });
        checked(WriteStep::Rename, path_, [&] { return replace_file(temp_path_, target_); });
    } catch (...) {
        failed_ = true;
        throw;
    }
    temp_path_.clear();
    sync_folder(target_);
}

void write_file_atomically(const QString& path, const QByteArray& bytes)
{
    AtomicFile file(path);
    file.write(bytes);
    file.commit();
}

void write_file_in_place(const QString& path, const QByteArray& bytes)
{
    int raw = -1;
    checked(WriteStep::OpenExisting, path, [&] {
        raw = open_file(path, O_RDWR | O_CLOEXEC, 0);
        return raw;
    });
    Descriptor fd(raw);
    const QByteArray previous = read_all(fd.get());
    try {
        overwrite(fd.get(), bytes, path);
    } catch (const FileWriteError&) {
        // The previous content fits where it was, so writing it back does not need more room.
        try {
            overwrite(fd.get(), previous, path);
        } catch (const FileWriteError&) {
            // The first failure is the one to report.
        }
        throw;
    }
    checked(WriteStep::Close, path, [&] { return close_once(fd.release()); });
}

bool folder_refused_new_file(const FileWriteError& error)
{
    return error.step() == WriteStep::CreateTemporary &&
           (error.error_code() == EACCES || error.error_code() == EPERM);
}

WriteFault set_write_fault_for_testing(WriteFault fault)
{
    std::lock_guard<std::mutex> lock(fault_mutex);
    std::swap(fault_slot(), fault);
    return fault;
}

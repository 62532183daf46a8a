#include "core/io/file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "core/io/text_io.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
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
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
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

#ifndef _WIN32
// Whether the kernel's protected-symlink rule would follow the link described by `link` in the
// folder described by `folder`: anywhere but in a sticky folder that everyone may write to (such
// as /tmp), where only a link of the user's own or of the folder's owner is followed. The rule
// is applied here also where the system leaves it off, as the write replaces the link's target.
bool may_follow_link(const struct stat& link, const struct stat& folder)
{
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}
#endif

// Where a write to `path` lands: the end of its chain of links, like QSaveFile, each link
// followed only where the protected-symlink rule allows it. Refuses a link it may not follow and
// anything at the end that is neither a regular file nor a folder (a pipe, a device, a socket),
// as those are never replaced.
QString final_target(const QString& path)
{
    QString current = path;
#ifndef _WIN32
    for (int depth = 0; depth < 40; ++depth) {
        struct stat entry {};
        if (::lstat(QFile::encodeName(current).constData(), &entry) != 0)
            return current;  // nothing there yet, or the write fails on the way with the system's reason
        if (!S_ISLNK(entry.st_mode)) {
            const QString kind = non_regular_kind(current);
            if (!kind.isEmpty() && !S_ISDIR(entry.st_mode))
                throw FileWriteError(path, WriteStep::OpenExisting, EINVAL,
                                     QStringLiteral("it is %1, not a file, and is never replaced").arg(kind));
            return current;
        }
        struct stat folder {};
        const QString folder_path = QFileInfo(current).absolutePath();
        if (::stat(QFile::encodeName(folder_path).constData(), &folder) == 0 && !may_follow_link(entry, folder))
            throw FileWriteError(path, WriteStep::OpenExisting, EACCES,
                                 QStringLiteral("'%1' is a symbolic link of another user in the shared folder '%2'; "
                                                "it is not followed")
                                     .arg(current, folder_path));
        const QString target = QFileInfo(current).symLinkTarget();
        if (target.isEmpty())
            return current;
        current = target;
    }
    throw FileWriteError(path, WriteStep::OpenExisting, ELOOP);
#else
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
#endif
}

// Temporary files of writes under way, for removal when a signal ends the process. Fixed slots
// of plain characters, as a signal handler may neither allocate nor lock.
struct TemporarySlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a path
    char path[4096];
};
TemporarySlot temporary_slots[64];

#ifndef _WIN32
void remove_temporaries_and_end(int signal_number)
{
    for (TemporarySlot& slot : temporary_slots) {
        if (slot.state.load() == 2)
            ::unlink(slot.path);
    }
    // The handler was reset on entry: the signal, delivered again once this returns, ends the
    // process as it would have.
    ::raise(signal_number);
}

// Installed once, for the signals that end a program from its terminal or session, and only
// where nothing else took them (an ignored SIGINT, as in a background job, stays ignored).
void remove_temporaries_on_termination()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction previous {};
            if (::sigaction(signal_number, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO)
                || previous.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = remove_temporaries_and_end;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal_number, &action, nullptr);
        }
    });
}
#else
void remove_temporaries_on_termination() {}
#endif

// The slot now naming `path`, or -1 when none is free (the file is then only removed as usual).
int remember_temporary(const QString& path)
{
    remove_temporaries_on_termination();
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= static_cast<qsizetype>(sizeof(TemporarySlot::path)))
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(temporary_slots)); ++i) {
        int expected = 0;
        if (!temporary_slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        std::memcpy(temporary_slots[i].path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
        temporary_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void forget_temporary(int slot)
{
    if (slot >= 0)
        temporary_slots[slot].state.store(0);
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
    temporary_slot_ = remember_temporary(temp_path_);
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
    forget_temporary(temporary_slot_);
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
    forget_temporary(temporary_slot_);
    temporary_slot_ = -1;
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
    const QString target = final_target(path);
    int raw = -1;
    checked(WriteStep::OpenExisting, path, [&] {
        raw = open_file(target, O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
        return raw;
    });
    Descriptor fd(raw);
#ifndef _WIN32
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        throw FileWriteError(path, WriteStep::OpenExisting, EINVAL, QStringLiteral("it is not a regular file"));
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
#endif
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

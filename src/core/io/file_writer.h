// The one way the program writes a file: every write, flush and sync is checked, and a write that
// fails leaves the file that was there byte for byte, with an error that names the system's reason.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// The system calls of a write, named so that errors and tests can tell them apart.
enum class WriteStep { CreateTemporary, Write, Sync, Close, Rename, OpenExisting, Truncate };

// A write that did not happen. what() is "Cannot write '<path>': <reason>", the reason being the
// system's text for error_code() ("No space left on device").
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const QString& path, WriteStep step, int error_code);
    // A refusal of our own, with its reason in words instead of the system's text.
    FileWriteError(const QString& path, WriteStep step, int error_code, const QString& reason);
    WriteStep step() const { return step_; }
    int error_code() const { return error_code_; }

private:
    WriteStep step_;
    int error_code_;
};

// Writes `bytes` to a new temporary file beside `path`, syncs it to the disk and renames it over
// `path` (an existing file's permissions kept). A link is followed as the kernel's protected-
// symlink rule allows (not one of another user in a shared sticky folder such as /tmp); such a
// link, and anything that is not a regular file (a pipe, a device), is refused. A file without
// any write permission is refused, even where the system would let this process replace it. On
// any failure the temporary file is removed and FileWriteError thrown; `path` is then exactly as
// it was. A temporary file is also removed when SIGINT, SIGTERM or SIGHUP ends the process.
void write_file_atomically(const QString& path, const QByteArray& bytes);

// A file written piece by piece, with the guarantees of write_file_atomically: the pieces go to a
// new temporary file beside `path`, and commit() syncs it and renames it over `path`. Until then,
// and whenever a step fails, `path` stays as it was; an AtomicFile destroyed without a commit
// removes its temporary file. Small writes are gathered into larger ones.
class AtomicFile {
public:
    // Creates the temporary file; refuses a read-only `path` or a folder. Throws FileWriteError.
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Throws FileWriteError; after a failure nothing more can be written or committed.
    void write(const char* data, qsizetype size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Bytes written so far.
    qint64 size() const { return size_; }
    // Writes what is gathered, syncs, closes and renames the file into place. Throws FileWriteError.
    void commit();

private:
    void flush();

    QString path_;
    QString target_;
    QString temp_path_;
    int fd_ = -1;
    int temporary_slot_ = -1;
    bool failed_ = false;
    qint64 size_ = 0;
    QByteArray pending_;
};

// For an existing file in a folder that refuses new files: overwrites the file itself, cuts it to
// length and syncs it. When a step fails the previous content is written back before
// FileWriteError is thrown.
void write_file_in_place(const QString& path, const QByteArray& bytes);

// Whether a failure to create the temporary file came from the folder's permissions, so that
// writing in place may still work.
bool folder_refused_new_file(const FileWriteError& error);

// Tests: `fault` is asked before every step of every write with the step and the file's path; a
// non-zero errno value makes that step fail with it, as if the system had refused. Returns the
// previous fault (empty: none).
using WriteFault = std::function<int(WriteStep step, const QString& path)>;
WriteFault set_write_fault_for_testing(WriteFault fault);

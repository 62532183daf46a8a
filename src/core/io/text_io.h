// Reading and writing whole text files as UTF-8, with errors that name the file and the cause.
#pragma once

#include "core/io/file_writer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The largest file read whole: anything bigger is refused before reading.
constexpr qint64 MAX_READ_BYTES = qint64(256) * 1024 * 1024;

// Byte offset of the first invalid UTF-8 sequence in `bytes`, or -1 when all of it is valid.
qsizetype utf8_error_offset(const QByteArray& bytes);

// Decodes strict UTF-8; throws std::runtime_error naming `what` and the offending byte.
// A byte-order mark stays in the text as U+FEFF.
QString decode_utf8_strict(const QByteArray& bytes, const QString& what);

// Reads a whole file; throws std::runtime_error when it is missing, unreadable, larger than
// `max_bytes`, or not a regular file once links are followed (a folder, a device such as /dev/zero,
// a pipe), so that nothing is read from a source without end. The file is opened without waiting
// (a pipe put there after the check cannot hold the program) and checked again once open.
QByteArray read_file_bytes(const QString& path, qint64 max_bytes = MAX_READ_BYTES);

// Opens `file` for reading on what read_file_bytes would read, with the same checks and errors;
// returns the file's size.
qint64 open_regular_file(const QString& path, QFile& file, qint64 max_bytes = MAX_READ_BYTES);

// What stands at `path`, links followed, when it is there but is not a regular file: "a folder",
// "a named pipe (FIFO)", "a device", "a socket"; empty for a regular file or nothing at all.
QString non_regular_kind(const QString& path);

// A text file as UTF-8 bytes: UTF-8 (checked strictly), or UTF-16 of either byte order when it
// begins with that byte-order mark (as some Windows editors save), whose mark becomes UTF-8's.
// Throws std::runtime_error naming the file and the offending offset.
QByteArray read_text_file_utf8(const QString& path);

// read_text_file_utf8, decoded; a byte-order mark stays as U+FEFF.
QString read_utf8_file(const QString& path);

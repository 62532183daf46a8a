// Reading and writing whole text files as UTF-8, with errors that name the file and the cause.
#pragma once

#include "core/io/file_writer.h"

#include <QByteArray>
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
// a pipe), so that nothing is read from a source without end.
QByteArray read_file_bytes(const QString& path, qint64 max_bytes = MAX_READ_BYTES);

// read_file_bytes + decode_utf8_strict.
QString read_utf8_file(const QString& path);

// Reading and writing whole text files as UTF-8, with errors that name the file and the cause.
#pragma once

#include <QByteArray>
#include <QString>

// Byte offset of the first invalid UTF-8 sequence in `bytes`, or -1 when all of it is valid.
qsizetype utf8_error_offset(const QByteArray& bytes);

// Decodes strict UTF-8; throws std::runtime_error naming `what` and the offending byte.
// A byte-order mark stays in the text as U+FEFF.
QString decode_utf8_strict(const QByteArray& bytes, const QString& what);

// Reads a whole file; throws std::runtime_error when it is missing, a folder or unreadable.
QByteArray read_file_bytes(const QString& path);

// read_file_bytes + decode_utf8_strict.
QString read_utf8_file(const QString& path);

// Writes `bytes` to `path` through a temporary file in the same folder and an atomic rename, so
// a failure leaves an existing file untouched. Throws std::runtime_error on any failure.
void write_file_atomically(const QString& path, const QByteArray& bytes);

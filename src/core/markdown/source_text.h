// A Markdown file as the readings take it: strict UTF-8, one kind of line end, lines as views.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// Reads a Markdown file as strict UTF-8, prepared by markdown_text. Throws std::runtime_error when
// the file is missing, unreadable or not valid UTF-8.
QString read_markdown_file(const QString& path);

// The same file's bytes, checked to be valid UTF-8 (the errors of read_markdown_file), for a
// reader that takes UTF-8 as it is.
QByteArray read_markdown_bytes(const QString& path);

// The text as the readings take it: line ends unified to LF and a leading byte-order mark
// (U+FEFF, as some Windows editors write) removed, so it never hides a first-line heading.
QString markdown_text(const QString& text);

// CRLF and lone CR become LF.
QString normalize_line_ends(const QString& text);

// The lines of `text`, whose line ends must be LF already (as read_markdown_file and
// normalize_line_ends leave them), as views into it; `text` must outlive them. Lines are not
// trimmed; a final LF gives a last empty line.
std::vector<QStringView> split_line_views(QStringView text);

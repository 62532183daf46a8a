// Markdown reading rules shared by the DOCX and PDF builders, so both read a file the same way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// ---- line model ----

// Reads a Markdown file as strict UTF-8 with its line ends unified to LF. A byte-order mark stays
// as the first character. Throws std::runtime_error when the file is missing, unreadable or not
// valid UTF-8.
QString read_markdown_file(const QString& path);

// The same file's bytes, checked to be valid UTF-8 (the errors of read_markdown_file), for a
// reader that takes UTF-8 as it is.
QByteArray read_markdown_bytes(const QString& path);

// CRLF and lone CR become LF.
QString normalize_line_ends(const QString& text);

// The lines of `text` (any line ends). Lines are not trimmed; a final LF gives a last empty line.
QStringList split_lines(const QString& text);

// The same lines as views into `text`, whose line ends must be LF already (as read_markdown_file
// and normalize_line_ends leave them). `text` must outlive the views.
std::vector<QStringView> split_line_views(QStringView text);

// ---- cover title ----

// "release_2b-notes.md" -> "Release 2B Notes": the stem, "_" and "-" as spaces, title-cased.
QString title_from_file_name(const QString& path);

// ---- headings ----

struct TocHeading {
    int level = 0;
    QString text;
    bool operator==(const TocHeading& other) const { return level == other.level && text == other.text; }
};

// A line matching "^(#{1,6})\s+(.+)$": the level and the text after the white space (the text
// keeps at least one character, so "#" and two spaces gives the text " ").
std::optional<TocHeading> match_heading(QStringView line);

// Every heading of level <= toc_depth, in document order. Knows nothing of code fences.
std::vector<TocHeading> scan_toc_headings(const QStringList& lines, int toc_depth);
std::vector<TocHeading> scan_toc_headings(const std::vector<QStringView>& lines, int toc_depth);

// ---- tables ----

// "^[\|\s\-:]+$": one or more characters, each "|", "-", ":" or white space.
bool is_table_separator(QStringView line);

// Splits a table line at every "|", trims the pieces and drops the empty ones.
QStringList parse_row(QStringView line);

// The table block rule, driven by a builder with every line outside code blocks (after its own
// fence tests, before its other block tests). At the end of the input the builder outputs
// take_rows() when is_open().
class TableBlockRule {
public:
    enum class Step {
        NotTable,  // no table involved: the builder's other tests handle the line
        Consumed,  // the line opened a table, joined it or was a skipped separator
        Closed,    // the line closed the open table: output take_rows(), then handle the line
    };

    // `next_line` is the following line; none for the last line.
    Step feed(QStringView line, std::optional<QStringView> next_line);

    bool is_open() const { return open_; }

    // The raw lines of the table (header row first); leaves the rule without a table.
    QStringList take_rows();

private:
    bool open_ = false;
    QStringList rows_;
};

// Markdown reading rules shared by the DOCX and PDF builders, so both read a file the same way.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <optional>
#include <vector>

// ---- line model ----

// Reads a Markdown file as strict UTF-8, prepared by markdown_text. Throws std::runtime_error when
// the file is missing, unreadable or not valid UTF-8.
QString read_markdown_file(const QString& path);

// The same file's bytes, checked to be valid UTF-8 (the errors of read_markdown_file), for a
// reader that takes UTF-8 as it is.
QByteArray read_markdown_bytes(const QString& path);

// The text as the builders read it: line ends unified to LF and a leading byte-order mark
// (U+FEFF, as some Windows editors write) removed, so it never hides a first-line heading.
QString markdown_text(const QString& text);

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

// ---- rules ----

// A line that begins with "---" or "***" and holds nothing but that marker character and white
// space. "***Important:*** text" is text.
bool is_rule_line(QStringView line);

// ---- code fences ----

// Where a fence may stand: the DOCX body takes "```" only at the very first character of a line,
// the PDF body also after leading white space.
enum class FenceRule { AtLineStart, AfterIndent };

bool is_fence(QStringView line, FenceRule rule);

// The language a fence line names: the first word of its info string ("```python" ->
// "python"), or the first class of an attribute list ("```{.cpp .numberLines}" -> "cpp");
// empty when it names none.
QString fence_language(QStringView fence_line);

// ---- tables ----

// "^[\|\s\-:]+$": one or more characters, each "|", "-", ":" or white space.
bool is_table_separator(QStringView line);

// The cells of a table line. It is split at every "|" that is neither escaped ("\|", which shows
// as "|") nor inside a backtick code span; the pieces are trimmed. Only the empty piece before a
// leading "|" and the one after a trailing "|" are dropped, so empty cells keep their columns.
QStringList parse_row(QStringView line);

// The table block rule, driven with every line outside code blocks (after the fence tests, before
// the builders' other block tests). A fence line closes an open table first: take_rows(). At the
// end of the input the open table is output too.
class TableBlockRule {
public:
    enum class Step {
        NotTable,  // no table involved: the builder's other tests handle the line
        Consumed,  // the line opened a table, joined it or was the separator below the header
        Closed,    // the line closed the open table: output take_rows(), then handle the line
    };

    // `next_line` is the following line; none for the last line.
    Step feed(QStringView line, std::optional<QStringView> next_line);

    bool is_open() const { return open_; }

    // The raw lines of the table (header row first); leaves the rule without a table.
    QStringList take_rows();

private:
    bool open_ = false;
    bool separator_next_ = false;  // the line below the header is the separator, not a row
    QStringList rows_;
};

// ---- blocks ----

// One block of the body in source order, as both builders split it.
struct MarkdownBlock {
    enum class Kind {
        Line,   // a line for the builder's own tests: lines[first]
        Code,   // the lines of a code block, lines[first] to lines[first + count - 1]
        Table,  // a table: its raw rows in `rows`, header first, separator left out
    };
    Kind kind = Kind::Line;
    std::size_t first = 0;
    std::size_t count = 0;
    QStringList rows;
};

// Code blocks between fences (a fence never closed runs to the end of the input), tables by the
// table block rule (a fence line closes an open table), and every other line on its own. The
// blocks are split as they are asked for: a long document's blocks are never all in memory.
class BlockSplitter {
public:
    BlockSplitter(const std::vector<QStringView>& lines, FenceRule fence);

    // Takes the next block; false past the last one.
    bool next(MarkdownBlock& block);
    // The block `ahead` places after the next one (0: the next one) without taking it; null
    // past the last one.
    const MarkdownBlock* peek(std::size_t ahead = 0);

private:
    // Splits off at least one more block into pending_; false at the end of the lines.
    bool split_more();
    void take_table();

    const std::vector<QStringView>& lines_;
    FenceRule fence_;
    TableBlockRule table_;
    std::size_t line_ = 0;
    std::deque<MarkdownBlock> pending_;
};

// All blocks at once.
std::vector<MarkdownBlock> split_blocks(const std::vector<QStringView>& lines, FenceRule fence);

// The lines of a code block joined by LF.
QString code_text(const MarkdownBlock& block, const std::vector<QStringView>& lines);

// The language named by a code block's opening fence.
QString code_language(const MarkdownBlock& block, const std::vector<QStringView>& lines);

// ---- contents ----

// Every heading of level <= toc_depth that the body shows as a line of its own, in document
// order: lines inside code blocks and tables are left out.
std::vector<TocHeading> scan_toc_headings(const std::vector<QStringView>& lines, int toc_depth, FenceRule fence);
std::vector<TocHeading> scan_toc_headings(const QStringList& lines, int toc_depth, FenceRule fence);

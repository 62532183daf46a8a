// The line grammar's rules: which lines are headings, rules, fences and table rows, and how a
// file's lines fall into blocks. The classic reader applies them (classic_reader.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <optional>
#include <vector>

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

// Where a fence may stand: the DOCX rules take "```" only at the very first character of a line,
// the PDF rules also after leading white space.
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
// the reader's other line tests). A fence line closes an open table first: take_rows(). At the
// end of the input the open table is output too.
class TableBlockRule {
public:
    enum class Step {
        NotTable,  // no table involved: the reader's other tests handle the line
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

// One block of the body in source order, as both rule sets split it.
struct MarkdownBlock {
    enum class Kind {
        Line,   // a line for the reader's own tests: lines[first]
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

// The lines of a code block joined by LF.
QString code_text(const MarkdownBlock& block, const std::vector<QStringView>& lines);

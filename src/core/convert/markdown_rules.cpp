/*
 * Holds the line rules for Markdown: cleaning up the text, recognising headings, rules, fences and
 * table rows, and cutting a list of lines into blocks. BlockSplitter drives the cutting: it looks
 * for fences first, feeds the remaining lines to TableBlockRule, and queues code, table and
 * single-line blocks as they are asked for. Line and code blocks refer to lines by index, so
 * code_text, code_language and the heading scan need the same lines the blocks were cut from.
 * Table blocks carry their rows themselves.
 */
#include "core/convert/markdown_rules.h"

#include "core/io/text_io.h"
#include "utils/helpers.h"

#include <QHash>

namespace {

bool is_cased(char32_t c)
{
    return QChar::toLower(c) != c || QChar::toUpper(c) != c;
}

void append_code_point(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(static_cast<char16_t>(c)));
    }
}

} // namespace

QString read_markdown_file(const QString& path)
{
    return markdown_text(read_utf8_file(path));
}

// Line ends become LF, and one byte order mark at the start is dropped, since it would hide a "#"
// or a fence on the first line.
QString markdown_text(const QString& text)
{
    QString out = normalize_line_ends(text);
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    return out;
}

QByteArray read_markdown_bytes(const QString& path)
{
    return read_text_file_utf8(path);
}

QString normalize_line_ends(const QString& text)
{
    // Text without a CR is returned as it is; QString shares its data, so nothing is copied.
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1Char('\n'));
            // CR LF counts as one line end and a lone CR as one too: "a\r\nb\rc" becomes
            // "a\nb\nc".
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

QStringList split_lines(const QString& text)
{
    return normalize_line_ends(text).split(QLatin1Char('\n'));
}

// The views point into `text`, which must outlive them. Only LF splits here, so the line ends have
// to be normalised first.
std::vector<QStringView> split_line_views(QStringView text)
{
    std::vector<QStringView> lines;
    lines.reserve(static_cast<std::size_t>(text.count(QLatin1Char('\n'))) + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            // The rest after the last LF is a line too, even when empty: "a\n" gives "a" and "",
            // and empty text gives one empty line.
            lines.push_back(text.mid(start));
            return lines;
        }
        lines.push_back(text.mid(start, end - start));
        start = end + 1;
    }
}

QString title_from_file_name(const QString& path)
{
    QString words = file_stem(path);
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    words.replace(QLatin1Char('-'), QLatin1Char(' '));

    // Like Python's str.title(): the case of each letter depends only on whether the character
    // before it is a cased letter.
    QString title;
    title.reserve(words.size());
    bool after_cased = false;
    const qsizetype n = words.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = words.at(i).unicode();
        // Characters outside the basic plane take two code units; both are read together so that
        // case mapping sees the whole character.
        if (QChar::isHighSurrogate(c) && i + 1 < n && words.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(words.at(i), words.at(i + 1));
            ++i;
        }
        const bool cased = is_cased(c);
        if (cased)
            c = after_cased ? QChar::toLower(c) : QChar::toTitleCase(c);
        append_code_point(title, c);
        after_cased = cased;
    }
    return title;
}

// Takes one to six "#" at the very start, then at least one white space, then the text. "## Setup"
// gives level 2 and "Setup"; "#Setup" and seven "#" give nothing. Trailing white space and closing
// "#" stay in the text.
std::optional<TocHeading> match_heading(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype hashes = 0;
    while (hashes < n && line.at(hashes) == QLatin1Char('#'))
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return std::nullopt;
    qsizetype text_start = hashes;
    while (text_start < n && line.at(text_start).isSpace())
        ++text_start;
    const qsizetype spaces = text_start - hashes;
    if (spaces == 0)
        return std::nullopt;
    if (text_start == n) {
        // Only white space follows: the text keeps its last character, if one is left over.
        if (spaces < 2)
            return std::nullopt;
        // With "##" and two spaces, text_start goes from 4 back to 3 and the text is one space.
        --text_start;
    }
    return TocHeading{static_cast<int>(hashes), line.mid(text_start).toString()};
}

// The first three characters must be the same marker without gaps; after them more markers and
// white space may mix. "--- -" is a rule, "- - -" and "---x" are not.
bool is_rule_line(QStringView line)
{
    if (!line.startsWith(QLatin1String("---")) && !line.startsWith(QLatin1String("***")))
        return false;
    const QChar marker = line.at(0);
    for (const QChar c : line) {
        if (c != marker && !c.isSpace())
            return false;
    }
    return true;
}

bool is_fence(QStringView line, FenceRule rule)
{
    const QLatin1String fence("```");
    if (rule == FenceRule::AtLineStart)
        return line.startsWith(fence);
    return line.trimmed().startsWith(fence);
}

// Only the characters are checked, not the number of columns: "|:--|--:|" passes, an empty line
// does not.
bool is_table_separator(QStringView line)
{
    if (line.isEmpty())
        return false;
    for (const QChar c : line) {
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && !c.isSpace())
            return false;
    }
    return true;
}

namespace {

struct BacktickRun {
    qsizetype at = 0;
    qsizetype length = 0;
    qsizetype closer = -1;  // index of the next run of the same length, which closes a code span
};

// Every run of backticks in `s`, each with the run that would close a code span it opens. One
// pass, so a line full of unclosed backticks costs no more than any other.
std::vector<BacktickRun> backtick_runs(QStringView s)
{
    std::vector<BacktickRun> runs;
    for (qsizetype i = 0; i < s.size();) {
        if (s.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < s.size() && s.at(i) == QLatin1Char('`'))
            ++i;
        runs.push_back({start, i - start});
    }
    QHash<qsizetype, qsizetype> next_of_length;
    // Going from the last run to the first, the map holds the nearest later run of each length. In
    // "`a``b`" the runs are 1, 2 and 1 long: the first is closed by the third, the other two keep
    // -1.
    for (qsizetype r = static_cast<qsizetype>(runs.size()) - 1; r >= 0; --r) {
        BacktickRun& run = runs[static_cast<std::size_t>(r)];
        run.closer = next_of_length.value(run.length, -1);
        next_of_length.insert(run.length, r);
    }
    return runs;
}

bool is_escaped_pipe(QStringView s, qsizetype at)
{
    return s.at(at) == QLatin1Char('\\') && at + 1 < s.size() && s.at(at + 1) == QLatin1Char('|');
}

// Appends s[from, to) with every "\|" shown as "|".
void append_unescaped(QString& out, QStringView s, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (i + 1 < to && is_escaped_pipe(s, i))
            ++i;
        out.append(s.at(i));
    }
}

} // namespace

// Cuts a row at its pipes, except escaped ones and those inside a code span. "| `a|b` | c |" is
// cut into "", "`a|b`", "c" and "", and loses the two outer pieces. A lone "|" gives no cells,
// while an empty line gives one empty cell.
QStringList parse_row(QStringView line)
{
    const QStringView s = line.trimmed();
    const std::vector<BacktickRun> runs = backtick_runs(s);
    std::size_t next_run = 0;
    QStringList pieces;
    QString piece;
    bool ends_with_pipe = false;
    for (qsizetype i = 0; i < s.size();) {
        // Cleared at every step, so only a real pipe as the last thing in the row counts: "| a \|"
        // keeps its last cell, "a |".
        ends_with_pipe = false;
        const QChar c = s.at(i);
        if (is_escaped_pipe(s, i)) {
            piece.append(QLatin1Char('|'));
            i += 2;
        } else if (c == QLatin1Char('`')) {
            while (runs[next_run].at < i)
                ++next_run;
            const BacktickRun& run = runs[next_run];
            // Without a closer only the backticks themselves are taken, and pipes after them
            // separate cells again. With one, everything up to the end of the closing run goes
            // into the cell at once.
            qsizetype end = i + run.length;
            next_run += 1;
            if (run.closer >= 0) {
                const BacktickRun& closer = runs[static_cast<std::size_t>(run.closer)];
                end = closer.at + closer.length;
                // Runs inside the span are skipped, as they are part of the code and must not open
                // a span of their own.
                next_run = static_cast<std::size_t>(run.closer) + 1;
            }
            append_unescaped(piece, s, i, end);
            i = end;
        } else if (c == QLatin1Char('|')) {
            pieces.append(piece.trimmed());
            piece.clear();
            ends_with_pipe = true;
            ++i;
        } else {
            piece.append(c);
            ++i;
        }
    }
    pieces.append(piece.trimmed());
    // Only the outer pipes' empty pieces go: "| | a |" keeps its empty first cell.
    if (s.startsWith(QLatin1Char('|')))
        pieces.removeFirst();
    if (ends_with_pipe && !pieces.isEmpty())
        pieces.removeLast();
    return pieces;
}

// Fed line by line, with the line after as look-ahead, since a table opens only when a line with a
// pipe stands above a separator. Consumed means the line belongs to the table. On Closed the
// caller must fetch the rows with take_rows and still deal with the line itself, which is not part
// of the table.
TableBlockRule::Step TableBlockRule::feed(QStringView line, std::optional<QStringView> next_line)
{
    const bool has_pipe = line.contains(QLatin1Char('|'));
    if (!open_) {
        if (has_pipe && next_line && is_table_separator(*next_line)) {
            open_ = true;
            separator_next_ = true;
            rows_.append(line.toString());
            return Step::Consumed;
        }
        return Step::NotTable;
    }
    if (has_pipe) {
        // Only the line below the header is the separator; a later row of dashes or empty cells
        // is a row like any other.
        if (separator_next_)
            separator_next_ = false;
        else
            rows_.append(line.toString());
        return Step::Consumed;
    }
    open_ = false;
    separator_next_ = false;
    return Step::Closed;
}

// Also closes the table, because a fence or the end of the text can cut it off while it is open.
// The swap leaves no rows behind for the next table.
QStringList TableBlockRule::take_rows()
{
    open_ = false;
    separator_next_ = false;
    QStringList rows;
    rows.swap(rows_);
    return rows;
}

BlockSplitter::BlockSplitter(const std::vector<QStringView>& lines, FenceRule fence) : lines_(lines), fence_(fence) {}

bool BlockSplitter::next(MarkdownBlock& block)
{
    if (pending_.empty() && !split_more())
        return false;
    block = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

// Splits only as far as needed; `ahead` 0 is the block next() would give. The pointer leads into
// the queue, so it is no longer good once next() has taken that block.
const MarkdownBlock* BlockSplitter::peek(std::size_t ahead)
{
    while (pending_.size() <= ahead)
        if (!split_more())
            return nullptr;
    return &pending_[ahead];
}

void BlockSplitter::take_table()
{
    pending_.push_back({MarkdownBlock::Kind::Table, 0, 0, table_.take_rows()});
}

// Queues at least one block and returns true, or returns false when the lines are used up. One
// call may queue two or more: a table, and then the line or code that ended it.
bool BlockSplitter::split_more()
{
    const std::size_t n = lines_.size();
    while (line_ < n) {
        const std::size_t i = line_;
        const QStringView line = lines_[i];
        // Tested before the table rule, so a fence line ends an open table even when it contains a
        // pipe.
        if (is_fence(line, fence_)) {
            if (table_.is_open())
                take_table();
            const std::size_t first = i + 1;
            std::size_t end = first;
            while (end < n && !is_fence(lines_[end], fence_))
                ++end;
            // For the lines "```", "x" and "" first is 1 and end is 3: the count of 2 drops to 1.
            std::size_t count = end - first;
            // A fence never closed runs to the end; the empty line after a final LF is not code.
            if (end == n && count > 0 && lines_[n - 1].isEmpty())
                --count;
            pending_.push_back({MarkdownBlock::Kind::Code, first, count, {}});
            // Steps over the closing fence; for an unclosed one this is n + 1, which the loop's
            // condition still takes as the end.
            line_ = end + 1;
            return true;
        }
        const std::optional<QStringView> next = i + 1 < n ? std::optional<QStringView>(lines_[i + 1]) : std::nullopt;
        switch (table_.feed(line, next)) {
        // This `continue` goes on with the loop over the lines, while a `break` only leaves the
        // switch and lets the line be queued below.
        case TableBlockRule::Step::Consumed: ++line_; continue;
        case TableBlockRule::Step::Closed: take_table(); break;
        case TableBlockRule::Step::NotTable: break;
        }
        pending_.push_back({MarkdownBlock::Kind::Line, i, 1, {}});
        ++line_;
        return true;
    }
    // The text may end inside a table. take_table closes it, so the next call returns false.
    if (!table_.is_open())
        return false;
    take_table();
    return true;
}

std::vector<MarkdownBlock> split_blocks(const std::vector<QStringView>& lines, FenceRule fence)
{
    std::vector<MarkdownBlock> blocks;
    BlockSplitter splitter(lines, fence);
    for (MarkdownBlock block; splitter.next(block);)
        blocks.push_back(std::move(block));
    return blocks;
}

QString code_text(const MarkdownBlock& block, const std::vector<QStringView>& lines)
{
    qsizetype size = 0;
    // One more per line for the LF; the last line has none, so the room is one character more than
    // needed.
    for (std::size_t i = block.first; i < block.first + block.count; ++i)
        size += lines[i].size() + 1;
    QString joined;
    joined.reserve(size);
    for (std::size_t i = block.first; i < block.first + block.count; ++i) {
        if (i > block.first)
            joined += QLatin1Char('\n');
        joined += lines[i];
    }
    return joined;
}

// Takes the first word after the backticks, or in braces the first word after a dot: "```python
// title" gives "python", "```{.cpp .wide}" gives "cpp", and "```{r}" gives nothing.
QString fence_language(QStringView fence_line)
{
    QStringView rest = fence_line.trimmed();
    while (rest.startsWith(QLatin1Char('`')))
        rest = rest.mid(1);
    rest = rest.trimmed();
    if (rest.startsWith(QLatin1Char('{'))) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return {};
        rest = rest.mid(dot + 1);
    }
    qsizetype end = 0;
    while (end < rest.size() && !rest.at(end).isSpace() && rest.at(end) != QLatin1Char('{')
           && rest.at(end) != QLatin1Char('}') && rest.at(end) != QLatin1Char('`'))
        ++end;
    return rest.left(end).toString();
}

// `first` may equal lines.size(), when the opening fence is the last line; 0 is turned away
// because first - 1 would wrap around.
QString code_language(const MarkdownBlock& block, const std::vector<QStringView>& lines)
{
    // The block's lines begin right after its opening fence.
    if (block.kind != MarkdownBlock::Kind::Code || block.first == 0 || block.first > lines.size())
        return {};
    return fence_language(lines[block.first - 1]);
}

std::vector<TocHeading> scan_toc_headings(const std::vector<QStringView>& lines, int toc_depth, FenceRule fence)
{
    std::vector<TocHeading> headings;
    // Going through the splitter keeps "#" lines inside code blocks out of the contents.
    BlockSplitter splitter(lines, fence);
    for (MarkdownBlock block; splitter.next(block);) {
        if (block.kind != MarkdownBlock::Kind::Line)
            continue;
        const QStringView line = lines[block.first];
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        if (auto heading = match_heading(line); heading && heading->level <= toc_depth)
            headings.push_back(std::move(*heading));
    }
    return headings;
}

// The views point into `lines` only during the call; each heading returned has a string of its
// own.
std::vector<TocHeading> scan_toc_headings(const QStringList& lines, int toc_depth, FenceRule fence)
{
    std::vector<QStringView> views(lines.cbegin(), lines.cend());
    return scan_toc_headings(views, toc_depth, fence);
}

/*
 * Reads Markdown line by line into a flat run of blocks, by either the Docx or the Pdf rules. next
 * and peek take from a queue that read_more fills, one piece from the splitter at a time. A block
 * refers to its table by index into document_, which grows as reading goes on. headings runs a
 * splitter of its own, so it can be called at any point without moving the reading position.
 */
#include "core/markdown/classic_reader.h"

#include "core/markdown/line_inlines.h"
#include "core/markdown/pdf_line_text.h"
#include "core/markdown/source_text.h"

namespace markdown {

namespace {

bool has_non_space(QStringView line)
{
    for (const QChar c : line) {
        if (!c.isSpace())
            return true;
    }
    return false;
}

// "^\d+\.\s": the length of that prefix, or 0.
qsizetype numbered_prefix_length(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isDigit())
        ++i;
    // "12. x" stops at i = 2 and gives 4, the dot and one space included. "12." at the end of the
    // line gives 0, since a space must follow.
    if (i == 0 || i + 1 >= line.size() || line.at(i) != QLatin1Char('.') || !line.at(i + 1).isSpace())
        return 0;
    return i + 2;
}

// Heading levels the PDF rules draw as headings: "# ", "## " and "### " at the start of the line.
int drawn_heading_level(QStringView line)
{
    // For "## A", level 1 finds "#" where the space should be and level 2 matches. "#### A" has no
    // space at index 1, 2 or 3 and gives 0.
    for (int level = 1; level <= 3; ++level) {
        const qsizetype hashes = level;
        if (line.size() > hashes && line.at(hashes) == QLatin1Char(' ')) {
            bool all_hashes = true;
            for (qsizetype i = 0; i < hashes; ++i)
                all_hashes = all_hashes && line.at(i) == QLatin1Char('#');
            if (all_hashes)
                return level;
        }
    }
    return 0;
}

// Gives one span even for empty text, unlike kept_text.
Spans text_spans(QString text)
{
    Spans spans(1);
    spans.front().text = std::move(text);
    return spans;
}

// The text as typed; no span for an empty one.
Spans kept_text(QStringView text)
{
    return text.isEmpty() ? Spans() : text_spans(text.toString());
}

Block line_block(BlockKind kind, Spans spans = {})
{
    Block block;
    block.kind = kind;
    block.spans = std::move(spans);
    return block;
}

} // namespace

// lines_ holds views into text_, and splitter_ is built from lines_ and fence_. Members are
// initialised in the order of their declaration, not of this list, so the declarations must keep
// that order.
ClassicReader::ClassicReader(QString text, ClassicRules rules)
    : text_(std::move(text)), lines_(split_line_views(text_)), rules_(rules),
      fence_(rules == ClassicRules::Docx ? FenceRule::AtLineStart : FenceRule::AfterIndent), splitter_(lines_, fence_)
{
    document_.line_grammar = true;
}

// Built on the first call and kept for later ones.
const Document& ClassicReader::headings()
{
    if (!headings_) {
        headings_ = std::make_unique<Document>();
        headings_->line_grammar = true;
        BlockSplitter splitter(lines_, fence_);
        for (MarkdownBlock block; splitter.next(block);) {
            // Code and table pieces are passed over, so a "# comment" inside a fence does not
            // become a heading.
            if (block.kind != MarkdownBlock::Kind::Line)
                continue;
            if (std::optional<Block> heading = heading_line(lines_[block.first]))
                headings_->blocks.push_back(std::move(*heading));
        }
    }
    return *headings_;
}

const Block* ClassicReader::next()
{
    if (pending_count() == 0 && !read_more_into_empty()) {
        current_ = Block();
        return nullptr;
    }
    // The block leaves the queue for current_, so the pointer returned stays good while peek adds
    // to the queue.
    current_ = std::move(pending_[first_pending_++]);
    // The room of the blocks gone is taken back when none is left, or when they are most of it.
    if (first_pending_ == pending_.size()) {
        pending_.clear();
        first_pending_ = 0;
    } else if (first_pending_ > 64 && first_pending_ * 2 > pending_.size()) {
        // With 65 taken out of 100, 65 * 2 > 100 and the 35 left move to the front. Waiting until
        // over half are gone keeps the moves fewer than the blocks taken.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(first_pending_));
        first_pending_ = 0;
    }
    return &current_;
}

const Block* ClassicReader::peek(std::size_t ahead)
{
    while (pending_count() <= ahead) {
        if (!read_more())
            return nullptr;
    }
    return &pending_[first_pending_ + ahead];
}

bool ClassicReader::read_more_into_empty()
{
    // One successful read may add nothing, as with a table without rows or, by the Pdf rules, an
    // empty fence, hence the loop.
    while (pending_count() == 0) {
        if (!read_more())
            return false;
    }
    return true;
}

// Returns whether the splitter had another piece, not whether a block was added.
bool ClassicReader::read_more()
{
    MarkdownBlock block;
    if (!splitter_.next(block))
        return false;
    switch (block.kind) {
    case MarkdownBlock::Kind::Code: code(block); break;
    case MarkdownBlock::Kind::Table: table(std::move(block.rows)); break;
    case MarkdownBlock::Kind::Line:
        if (rules_ == ClassicRules::Docx)
            docx_line(lines_[block.first]);
        else
            pdf_line(lines_[block.first]);
        break;
    }
    return true;
}

QString ClassicReader::cell_text(const QString& cell) const
{
    return rules_ == ClassicRules::Pdf ? clean_text_for_pdf(cell) : cell;
}

void ClassicReader::code(const MarkdownBlock& block)
{
    // Reset before the early return, so even a fence that yields no block ends a numbered list.
    numbered_list_open_ = false;
    // The PDF draws nothing for a fence closed at once; Word keeps an empty paragraph.
    if (rules_ == ClassicRules::Pdf && block.count == 0)
        return;
    Block code = line_block(BlockKind::CodeLines);
    code.text = code_text(block, lines_);
    // This is the whole line above the code, not just the language name. It needs block.first to
    // be at least 1.
    code.info = lines_[block.first - 1].toString();
    add(std::move(code));
}

void ClassicReader::table(QStringList rows)
{
    numbered_list_open_ = false;
    if (rows.isEmpty())
        return;
    std::vector<Spans> header;
    for (const QString& cell : parse_row(rows.first()))
        header.push_back(text_spans(cell_text(cell)));
    // The header row sets the width of the table. With three header cells, a row of five keeps its
    // first three and a row of two stays at two.
    const std::size_t columns = header.size();
    if (columns == 0)
        return;
    Table table;
    table.alignments.assign(columns, Alignment::None);
    table.rows.reserve(static_cast<std::size_t>(rows.size()));
    table.rows.push_back(std::move(header));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        std::vector<Spans> cells;
        cells.reserve(columns);
        for (const QString& cell : parse_row(rows.at(r))) {
            if (cells.size() == columns)
                break;
            cells.push_back(text_spans(cell_text(cell)));
        }
        table.rows.push_back(std::move(cells));
        // Drops the row's source text once it is parsed, so a long table is not held twice in
        // full.
        rows[r] = QString();
    }
    Block block = line_block(BlockKind::TableLines);
    // The index is taken before the table is added: with two tables stored, the new one is number
    // 2.
    block.table = static_cast<int>(document_.tables.size());
    document_.tables.push_back(std::move(table));
    add(std::move(block));
}

// Serves both headings and the line readers, so the list of headings and the body agree on what a
// heading is.
std::optional<Block> ClassicReader::heading_line(QStringView line) const
{
    if (!line.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const std::optional<TocHeading> listed = match_heading(line);
    if (rules_ == ClassicRules::Docx) {
        // "#1 priority", "#!/bin/sh": no heading.
        if (!listed)
            return std::nullopt;
        Block heading = line_block(BlockKind::HeadingLine, text_spans(listed->text));
        heading.level = listed->level;
        return heading;
    }
    const int drawn_level = drawn_heading_level(line);
    if (drawn_level == 0 && !listed)
        return std::nullopt;
    Block heading = line_block(BlockKind::HeadingLine);
    // The drawn level wins where there is one; `listed` records separately whether match_heading
    // accepted the line.
    heading.level = drawn_level > 0 ? drawn_level : listed->level;
    heading.listed = listed.has_value();
    // Both ways of reading the line give the same text once it is reduced and trimmed.
    heading.spans =
        text_spans(clean_text_for_pdf(drawn_level > 0 ? line.mid(drawn_level + 1).toString() : listed->text));
    // A line that is listed but not drawn as a heading also keeps its whole cleaned text, beside
    // the title in `spans`.
    if (drawn_level == 0)
        heading.text = clean_text_for_pdf(line.toString());
    return heading;
}

// The first matching form wins, so the order of the checks matters: "- - -" becomes an item before
// is_rule_line is asked.
void ClassicReader::docx_line(QStringView line)
{
    if (!has_non_space(line)) {
        add(line_block(BlockKind::BlankLine));  // keeps a numbered list going
        return;
    }
    if (const qsizetype prefix = numbered_prefix_length(line)) {
        Block item = line_block(BlockKind::ItemLine, kept_text(line.mid(prefix)));
        item.list.ordered = true;
        // 1 opens a list and 0 continues the open one. The typed number is dropped: "5. x" opening
        // a list still gets 1.
        item.list.start = numbered_list_open_ ? 0 : 1;
        numbered_list_open_ = true;
        add(std::move(item));
        return;
    }
    // An indented line belongs to the item above it (a wrapped line, a nested item) and keeps the
    // list going; any other line ends it.
    if (!line.at(0).isSpace())
        numbered_list_open_ = false;

    if (std::optional<Block> heading = heading_line(line)) {
        add(std::move(*heading));
        return;
    }
    if (line.startsWith(QLatin1Char('>'))) {
        qsizetype k = 0;
        // Takes off any mix of ">" and spaces, so ">> > a" becomes "a" and the depth of nesting is
        // not kept.
        while (k < line.size() && (line.at(k) == QLatin1Char('>') || line.at(k) == QLatin1Char(' ')))
            ++k;
        add(line_block(BlockKind::QuoteLine, kept_text(line.mid(k))));
        return;
    }
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
        add(line_block(BlockKind::ItemLine, kept_text(line.mid(2))));
        return;
    }
    if (is_rule_line(line)) {
        add(line_block(BlockKind::RuleLine));
        return;
    }
    // Inline markup is read here, while items and quotes above keep their text as typed.
    add(line_block(BlockKind::TextLine, line_spans(line, document_.links)));
}

// Has no branch for numbered items or quotes: such lines fall through to the cleaned text at the
// end.
void ClassicReader::pdf_line(QStringView line)
{
    if (std::optional<Block> heading = heading_line(line)) {
        add(std::move(*heading));
        return;
    }
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
        add(line_block(BlockKind::ItemLine, text_spans(clean_text_for_pdf(line.mid(2).toString()))));
        return;
    }
    if (is_rule_line(line)) {
        add(line_block(BlockKind::RuleLine));
        return;
    }
    QString cleaned = clean_text_for_pdf(line.toString());
    // Blankness is judged after cleaning, so a line reduced to nothing counts as blank too.
    if (cleaned.isEmpty())
        add(line_block(BlockKind::BlankLine));
    else
        add(line_block(BlockKind::TextLine, text_spans(std::move(cleaned))));
}

// Reads the whole text at once through the same reader.
Document read_classic(const QString& text, ClassicRules rules)
{
    ClassicReader reader(text, rules);
    Document document;
    // Each block is copied because the reader replaces it on the next call.
    while (const Block* block = reader.next())
        document.blocks.push_back(*block);
    document.line_grammar = true;
    // Taken after the loop, when the reader has met all links and tables; the table indexes in the
    // copied blocks still fit because the order is the same.
    document.links = reader.document().links;
    document.tables = reader.document().tables;
    return document;
}

} // namespace markdown

#include "core/markdown/classic_reader.h"

#include "core/markdown/line_inlines.h"
#include "core/markdown/line_rules.h"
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
    if (i == 0 || i + 1 >= line.size() || line.at(i) != QLatin1Char('.') || !line.at(i + 1).isSpace())
        return 0;
    return i + 2;
}

// Heading levels the PDF rules draw as headings: "# ", "## " and "### " at the start of the line.
int drawn_heading_level(QStringView line)
{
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

Spans text_spans(QString text)
{
    Span span;
    span.text = std::move(text);
    return {std::move(span)};
}

Block line_block(BlockKind kind, Spans spans = {})
{
    Block block;
    block.kind = kind;
    block.spans = std::move(spans);
    return block;
}

class ClassicReader {
public:
    ClassicReader(QStringView text, ClassicRules rules)
        : lines_(split_line_views(text)), rules_(rules),
          fence_(rules == ClassicRules::Docx ? FenceRule::AtLineStart : FenceRule::AfterIndent)
    {
    }

    Document read()
    {
        BlockSplitter splitter(lines_, fence_);
        for (MarkdownBlock block; splitter.next(block);) {
            switch (block.kind) {
            case MarkdownBlock::Kind::Code: code(block); break;
            case MarkdownBlock::Kind::Table: table(block.rows); break;
            case MarkdownBlock::Kind::Line:
                if (rules_ == ClassicRules::Docx)
                    docx_line(lines_[block.first]);
                else
                    pdf_line(lines_[block.first]);
                break;
            }
        }
        return std::move(document_);
    }

private:
    void add(Block block) { document_.blocks.push_back(std::move(block)); }

    QString cell_text(const QString& cell) const
    {
        return rules_ == ClassicRules::Pdf ? clean_text_for_pdf(cell) : cell;
    }

    void code(const MarkdownBlock& block)
    {
        numbered_list_open_ = false;
        // The PDF draws nothing for a fence closed at once; Word keeps an empty paragraph.
        if (rules_ == ClassicRules::Pdf && block.count == 0)
            return;
        Block code = line_block(BlockKind::CodeLines);
        code.text = code_text(block, lines_);
        code.info = lines_[block.first - 1].toString();
        add(std::move(code));
    }

    void table(const QStringList& rows)
    {
        numbered_list_open_ = false;
        if (rows.isEmpty())
            return;
        Table table;
        std::vector<Spans> header;
        for (const QString& cell : parse_row(rows.first()))
            header.push_back(text_spans(cell_text(cell)));
        const std::size_t columns = header.size();
        if (columns == 0)
            return;
        table.alignments.assign(columns, Alignment::None);
        table.rows.push_back(std::move(header));
        for (qsizetype r = 1; r < rows.size(); ++r) {
            std::vector<Spans> cells;
            for (const QString& cell : parse_row(rows.at(r))) {
                if (cells.size() == columns)
                    break;
                cells.push_back(text_spans(cell_text(cell)));
            }
            table.rows.push_back(std::move(cells));
        }
        Block block = line_block(BlockKind::TableLines);
        block.table = static_cast<int>(document_.tables.size());
        document_.tables.push_back(std::move(table));
        add(std::move(block));
    }

    void docx_line(QStringView line)
    {
        if (!has_non_space(line)) {
            add(line_block(BlockKind::BlankLine));  // keeps a numbered list going
            return;
        }
        if (const qsizetype prefix = numbered_prefix_length(line)) {
            Block item = line_block(BlockKind::ItemLine, kept_text(line.mid(prefix)));
            item.list.ordered = true;
            item.list.start = numbered_list_open_ ? 0 : 1;
            numbered_list_open_ = true;
            add(std::move(item));
            return;
        }
        // An indented line belongs to the item above it (a wrapped line, a nested item) and keeps
        // the list going; any other line ends it.
        if (!line.at(0).isSpace())
            numbered_list_open_ = false;

        const QChar first = line.at(0);
        if (first == QLatin1Char('#')) {
            if (auto heading = match_heading(line)) {
                Block block = line_block(BlockKind::HeadingLine, text_spans(std::move(heading->text)));
                block.level = heading->level;
                add(std::move(block));
                return;
            }
            // "#1 priority", "#!/bin/sh": text like any other line.
        }
        if (first == QLatin1Char('>')) {
            qsizetype k = 0;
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
        add(line_block(BlockKind::TextLine, line_spans(line, document_.links)));
    }

    void pdf_line(QStringView raw)
    {
        const int drawn_level = drawn_heading_level(raw);
        const std::optional<TocHeading> listed =
            raw.startsWith(QLatin1Char('#')) ? match_heading(raw) : std::nullopt;
        if (drawn_level > 0 || listed) {
            Block heading = line_block(BlockKind::HeadingLine);
            heading.level = drawn_level > 0 ? drawn_level : listed->level;
            heading.listed = listed.has_value();
            // Both ways of reading the line give the same text once it is reduced and trimmed.
            heading.spans = text_spans(clean_text_for_pdf(drawn_level > 0 ? raw.mid(drawn_level + 1).toString()
                                                                          : listed->text));
            if (drawn_level == 0)
                heading.text = clean_text_for_pdf(raw.toString());
            add(std::move(heading));
            return;
        }
        if (raw.startsWith(QLatin1String("- ")) || raw.startsWith(QLatin1String("* "))) {
            add(line_block(BlockKind::ItemLine, text_spans(clean_text_for_pdf(raw.mid(2).toString()))));
            return;
        }
        if (is_rule_line(raw)) {
            add(line_block(BlockKind::RuleLine));
            return;
        }
        QString cleaned = clean_text_for_pdf(raw.toString());
        if (cleaned.isEmpty())
            add(line_block(BlockKind::BlankLine));
        else
            add(line_block(BlockKind::TextLine, text_spans(std::move(cleaned))));
    }

    // The text as typed; no span for an empty one.
    static Spans kept_text(QStringView text)
    {
        return text.isEmpty() ? Spans() : text_spans(text.toString());
    }

    std::vector<QStringView> lines_;
    ClassicRules rules_;
    FenceRule fence_;
    Document document_;
    bool numbered_list_open_ = false;
};

} // namespace

Document read_classic(QStringView text, ClassicRules rules)
{
    return ClassicReader(text, rules).read();
}

} // namespace markdown

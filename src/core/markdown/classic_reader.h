// The line grammar (classic reading): each line of a Markdown file, read on its own by the
// program's small grammar, becomes a block of the document model (document.h, "Blocks of the line
// grammar"). The DOCX and the PDF body read some lines differently, so the grammar has a rule set
// for each. The blocks are read as a writer asks for them, a few lines at a time.
#pragma once

#include "core/markdown/block_source.h"
#include "core/markdown/document.h"
#include "core/markdown/line_rules.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace markdown {

// DOCX rules: a fence is "```" at the very start of a line; headings are "#" to "######" and white
// space; numbered items ("1. "), bullets ("- ", "* ") and quotes (">") are items and quote lines;
// a text line keeps its inline kinds (line_inlines.h); every line's text is kept as typed.
// PDF rules: a fence may be indented; only "# ", "## " and "### " draw as headings, deeper or
// otherwise spaced heading lines are listed in the contents yet shown as text; bullets are items;
// every text is reduced to its plain text (pdf_line_text.h), and a line left empty is a blank line.
enum class ClassicRules { Docx, Pdf };

class ClassicReader : public BlockSource {
public:
    // `text` has LF line ends (as read_markdown_file leaves them).
    ClassicReader(QString text, ClassicRules rules);
    ClassicReader(const ClassicReader&) = delete;
    ClassicReader& operator=(const ClassicReader&) = delete;

    const Document& document() const override { return document_; }
    // The heading lines, found by a pass of their own over the lines.
    const Document& headings() override;
    const Block* next() override;
    const Block* peek(std::size_t ahead) override;

private:
    // Reads the blocks of the next lines; false at the end of the text.
    bool read_more();
    // Reads until there is a block; false when the text ends first.
    bool read_more_into_empty();
    void add(Block block) { pending_.push_back(std::move(block)); }
    std::size_t pending_count() const { return pending_.size() - first_pending_; }
    void code(const MarkdownBlock& block);
    // Each row's line is let go once it is read into the table.
    void table(QStringList rows);
    void docx_line(QStringView line);
    void pdf_line(QStringView line);
    // The heading a line is under the rules, if any.
    std::optional<Block> heading_line(QStringView line) const;
    QString cell_text(const QString& cell) const;

    QString text_;
    std::vector<QStringView> lines_;
    ClassicRules rules_;
    FenceRule fence_;
    BlockSplitter splitter_;
    // The block next() returned last, apart, so that reading on for peek() never moves it.
    Block current_;
    // The blocks read after it, from first_pending_ on; a vector rather than a deque, whose small
    // chunks would be allocated every few blocks.
    std::vector<Block> pending_;
    std::size_t first_pending_ = 0;
    Document document_;
    std::unique_ptr<Document> headings_;
    bool numbered_list_open_ = false;
};

// The whole document at once.
Document read_classic(const QString& text, ClassicRules rules);

} // namespace markdown

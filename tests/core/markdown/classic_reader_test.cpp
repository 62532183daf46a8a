// The line grammar read into the document model, under its DOCX and its PDF rules.
#include "core/markdown/classic_reader.h"

#include <QStringList>

#include <gtest/gtest.h>

using markdown::Block;
using markdown::BlockKind;
using markdown::ClassicRules;

namespace {

QString kind_name(BlockKind kind)
{
    switch (kind) {
    case BlockKind::HeadingLine: return QStringLiteral("H");
    case BlockKind::TextLine: return QStringLiteral("T");
    case BlockKind::ItemLine: return QStringLiteral("I");
    case BlockKind::QuoteLine: return QStringLiteral("Q");
    case BlockKind::BlankLine: return QStringLiteral("B");
    case BlockKind::CodeLines: return QStringLiteral("C");
    case BlockKind::TableLines: return QStringLiteral("Tab");
    case BlockKind::RuleLine: return QStringLiteral("R");
    default: return QStringLiteral("?");
    }
}

// Each block as "kind:text": headings with their level (and "shown as" text, "unlisted"),
// ordered items with "1." when they begin a list and "+." when they go on with one.
QStringList blocks_of(const QString& text, ClassicRules rules)
{
    const markdown::Document doc = markdown::read_classic(text, rules);
    QStringList out;
    for (const Block& block : doc.blocks) {
        QString item = kind_name(block.kind);
        if (block.kind == BlockKind::HeadingLine) {
            item += QString::number(block.level);
            if (!block.listed)
                item += QStringLiteral("(unlisted)");
            if (!block.text.isEmpty())
                item += QStringLiteral("(as \"%1\")").arg(block.text);
        }
        if (block.kind == BlockKind::ItemLine && block.list.ordered)
            item += block.list.start > 0 ? QStringLiteral("1.") : QStringLiteral("+.");
        if (block.kind == BlockKind::CodeLines)
            item += QStringLiteral("[%1]").arg(block.info);
        const QString plain = block.kind == BlockKind::CodeLines ? block.text : markdown::plain_text(block.spans);
        if (!plain.isEmpty())
            item += QLatin1Char(':') + plain;
        if (block.kind == BlockKind::TableLines) {
            const markdown::Table& table = doc.tables.at(static_cast<std::size_t>(block.table));
            QStringList rows;
            for (const auto& row : table.rows) {
                QStringList cells;
                for (const auto& cell : row)
                    cells << markdown::plain_text(cell);
                rows << cells.join(QLatin1Char(','));
            }
            item += QLatin1Char(':') + rows.join(QLatin1Char('/'));
        }
        out << item;
    }
    return out;
}

TEST(ClassicReader, each_rule_set_reads_the_lines_its_own_way)
{
    const QString text = QStringLiteral("# One *x*\n"
                                        "#### Four\n"
                                        "#\tTab\n"
                                        "# \n"
                                        "> quoted **b**\n"
                                        "- item\n"
                                        "1. first\n"
                                        "---\n"
                                        "Text with \u201cquotes\u201d and **bold**\n"
                                        "   \n"
                                        "\u2728\n");
    EXPECT_EQ(blocks_of(text, ClassicRules::Docx),
              QStringList({"H1:One *x*", "H4:Four", "H1:Tab", "T:# ", "Q:quoted **b**", "I:item", "I1.:first", "R",
                           "T:Text with \u201cquotes\u201d and bold", "B", "T:\u2728", "B"}));
    // The PDF draws only "# " to "### " as headings; other heading lines are listed yet shown as
    // text, and "# " alone is a heading no contents list. Text is reduced to its plain text.
    EXPECT_EQ(blocks_of(text, ClassicRules::Pdf),
              QStringList({"H1:One x", "H4(as \"#### Four\"):Four", "H1(as \"#\tTab\"):Tab", "H1(unlisted)",
                           "T:> quoted b", "I:item", "T:1. first", "R", "T:Text with \"quotes\" and bold", "B",
                           "T:\u2728", "B"}));
}

TEST(ClassicReader, numbered_items_go_on_across_blank_and_indented_lines_only)
{
    const QString text = QStringLiteral("1. a\n\n2. b\n   wrapped\n3. c\ntext\n1. d\n```\n```\n1. e\n");
    EXPECT_EQ(blocks_of(text, ClassicRules::Docx),
              QStringList({"I1.:a", "B", "I+.:b", "T:   wrapped", "I+.:c", "T:text", "I1.:d", "C[```]", "I1.:e", "B"}));
}

TEST(ClassicReader, fences_tables_and_code_follow_each_rule_set)
{
    // An indented fence opens code for the PDF only; a fence closed at once is an empty block in
    // Word and nothing in the PDF; a fence closes an open table; a fence never closed takes the
    // rest. A table has as many columns as its header row has cells.
    const QString text = QStringLiteral("  ```\n# Inside for PDF\n  ```\n```py\n```\n| a | b |\n|---|---|\n| 1 | 2 | 3 |\n"
                                        "| x |\n```\n# never closed\n");
    EXPECT_EQ(blocks_of(text, ClassicRules::Docx),
              QStringList({"T:  `", "H1:Inside for PDF", "T:  `", "C[```py]", "Tab:a,b/1,2/x",
                           "C[```]:# never closed"}));
    EXPECT_EQ(blocks_of(text, ClassicRules::Pdf),
              QStringList({"C[  ```]:# Inside for PDF", "Tab:a,b/1,2/x", "C[```]:# never closed"}));
}

TEST(ClassicReader, blocks_read_as_asked_for_are_those_of_the_whole_and_stay_put_while_looking_ahead)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("# H%1\n\n| a | b |\n|---|---|\n| %1 | x |\ntext *%1*\n- item\n\n").arg(i);
    for (const ClassicRules rules : {ClassicRules::Docx, ClassicRules::Pdf}) {
        const markdown::Document whole = markdown::read_classic(text, rules);
        markdown::ClassicReader reader(text, rules);
        std::size_t i = 0;
        while (const Block* block = reader.next()) {
            ASSERT_LT(i, whole.blocks.size());
            const QString before = markdown::plain_text(block->spans);
            // Looking far ahead reads on; the block in hand must not move.
            for (std::size_t ahead = 0; ahead < 80; ++ahead) {
                const Block* later = reader.peek(ahead);
                if (!later)
                    break;
                EXPECT_EQ(later->kind, whole.blocks[i + 1 + ahead].kind);
            }
            EXPECT_EQ(block->kind, whole.blocks[i].kind);
            EXPECT_EQ(markdown::plain_text(block->spans), before);
            EXPECT_EQ(before, markdown::plain_text(whole.blocks[i].spans));
            ++i;
        }
        EXPECT_EQ(i, whole.blocks.size());
        EXPECT_EQ(reader.document().tables.size(), 300u);
    }
}

} // namespace

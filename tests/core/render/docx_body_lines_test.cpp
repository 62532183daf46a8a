// The DOCX body of the line grammar: what each kind of line becomes, checked through the XML.
#include "core/docx/document.h"
#include "core/markdown/classic_reader.h"
#include "core/markdown/source_text.h"
#include "core/render/docx_body.h"
#include "support/docx_probe.h"

#include <gtest/gtest.h>

using docx_probe::Node;
using docx_probe::Package;

namespace {

// Run formats as describe_body writes them: in braces after the run's text, sizes in half-points.
// Code within a line is thus 10 pt and a code block 9 pt; a run without braces has no format of
// its own.
const QString CODE = QStringLiteral("{font=Consolas sz=20 color=39A751}");
const QString LINK = QStringLiteral("{u=single color=39A751}");
const QString BLOCK = QStringLiteral("{font=Consolas sz=18}");
// A rule is text, fifty box-drawing dashes in grey, and not a paragraph border, so it is compared
// like any other run.
const QString RULE = QString(50, QChar(0x2500)) + QStringLiteral("{color=CCCCCC}");

// The body of a document made from `markdown` alone.
Package body_of(const QString& markdown)
{
    // The document is written out and opened again from its bytes, so the tests see what a saved
    // file would hold rather than the objects in memory. The source goes through markdown_text
    // first, as the case with the byte-order mark needs.
    docx::Document doc;
    const markdown::ClassicRules rules = markdown::ClassicRules::Docx;
    DocxBody(markdown::read_classic(markdown_text(markdown), rules), 150, QStringLiteral("default"), {}).render(doc);
    return Package(doc.to_bytes());
}

// `body` lists the expected blocks in order, one string each, and `name` is what a failure prints
// to tell the cases apart.
struct BodyCase {
    const char* name;
    QString markdown;
    QStringList body;
};

TEST(DocxBodyLines, each_kind_of_line_becomes_its_block)
{
    // "P[style]" is a paragraph, with empty brackets for the default style, and "|" stands between
    // its runs: "2 * 3 * 4" becomes "2 ", an italic " 3 " and " 4". In "TABLE[style]", ";"
    // separates cells and " / " rows, so ";;x" is a row whose first two cells are empty. Each
    // table is followed by an empty paragraph, which the expected lists must include.
    const std::vector<BodyCase> cases = {
        {"inline kinds in order",
         "Use **bold** and *it* then `call()` see [docs](http://example.com/x)",
         {"P[] Use |bold{b}| and |it{i}| then |call()" + CODE + "| see |docs" + LINK}},
        {"image reference keeps the mark and the alternative text", "![alt](pic.png)", {"P[] !|alt" + LINK}},
        {"unclosed bold stays as typed", "a **b c", {"P[] a **b c"}},
        {"spaced asterisks make the middle factor italic", "2 * 3 * 4", {"P[] 2 | 3 {i}| 4"}},
        {"three asterisks are bold italic", "x ***both*** y", {"P[] x |both{b i}| y"}},
        {"markers inside a formatted run stay literal", "**bo*l*d**", {"P[] bo*l*d{b}"}},
        {"double backticks", "``code``", {"P[] `code" + CODE + "|`"}},
        {"ties go to the earlier kind", "**a** `b` [c](d)", {"P[] a{b}| |b" + CODE + "| |c" + LINK}},
        {"heading levels and text as typed",
         "# One\n###### Six **bold**\n## Closing ##",
         {"P[Heading1] One", "P[Heading6] Six **bold**", "P[Heading2] Closing ##"}},
        {"lines that begin with hashes but are no headings are text",
         "#NoSpace\n####### Seven\n# \n#1 **priority**\n#!/bin/sh\nafter",
         {"P[] #NoSpace", "P[] ####### Seven", "P[] # ", "P[] #1 |priority{b}", "P[] #!/bin/sh", "P[] after"}},
        {"a hash and two spaces is a heading of one space", "#  ", {"P[Heading1]  "}},
        {"list items keep their markers' text plain",
         "- **x**\n* item\n1. first\n22. second\n1.  two spaces\n1) paren\n12.x",
         {"P[ListBullet] **x**", "P[ListBullet] item", "P[ListNumber] first", "P[ListNumber] second",
          "P[ListNumber]  two spaces", "P[] 1) paren", "P[] 12.x"}},
        {"spaced marks are bullets, runs of marks alone are rules",
         "* * *\n- - -\n---\n*** \n-----\n___",
         {"P[ListBullet] * *", "P[ListBullet] - -", "P[] " + RULE, "P[] " + RULE, "P[] " + RULE, "P[] ___"}},
        {"a rule marker followed by text is text",
         "***Important:*** read this first\n--- not a rule\n***text",
         {"P[] Important:{b i}| read this first", "P[] --- not a rule", "P[] *{i}|text"}},
        {"setext underlines are not headings", "Title\n===\nText\n---", {"P[] Title", "P[] ===", "P[] Text", "P[] " + RULE}},
        {"quotes", "> **q**\n>> > \n> > two\n>\tTab", {"P[] **q**{i}", "P[] ", "P[] two{i}", "P[] \tTab{i}"}},
        {"indented lines are text with inline formatting",
         "  - indented\n    **code?**",
         {"P[]   - indented", "P[]     |code?{b}"}},
        {"only lines with text make paragraphs", "a\n\n   \nb\nc", {"P[] a", "P[] b", "P[] c"}},
        {"a leading byte-order mark is no text", QString(QChar(0xFEFF)) + "# Title", {"P[Heading1] Title"}},
        {"code block keeps every line as written",
         "```python\n  indented **not bold**\n\n# not a heading\n```",
         {"P[]   indented **not bold**\n\n# not a heading" + BLOCK}},
        {"an empty code block", "```\n```", {"P[] " + BLOCK}},
        {"indented and tilde fences are text", " ```\n~~~\ncode", {"P[]  |`" + CODE, "P[] ~~~", "P[] code"}},
        {"an open fence at the end makes the rest a code block", "text\n```\nkept\n# kept too\n",
         {"P[] text", "P[] kept\n# kept too" + BLOCK}},
        {"table with a closing line",
         "| a | b |\n|---|:-:|\n| 1 | 2 |\nafter",
         {"TABLE[TableGrid] a;b / 1;2", "P[] ", "P[] after"}},
        {"table cells are plain and extra or missing cells are handled",
         "| h1 | h2 |\n|---|---|\n| **a** | b | c |\n| d |",
         {"TABLE[TableGrid] h1;h2 / **a**;b / d;", "P[] "}},
        {"a fence closes the table, and later rows start none",
         "| a | b |\n|---|---|\n| 1 | 2 |\n```\ncode\n```\n| 3 | 4 |\nafter",
         {"TABLE[TableGrid] a;b / 1;2", "P[] ", "P[] code" + BLOCK, "P[] | 3 | 4 |", "P[] after"}},
        {"a separator without pipes closes the table and is a rule",
         "text | with pipe\n---",
         {"TABLE[TableGrid] text;with pipe", "P[] ", "P[] " + RULE}},
        {"empty cells keep their columns",
         "| | Feature A | Feature B |\n|---|---|---|\n| Speed | fast | |\n| | | x |",
         {"TABLE[TableGrid] ;Feature A;Feature B / Speed;fast; / ;;x", "P[] "}},
        {"a header of empty cells keeps its columns and rows", "| | |\n|---|---|\n| 1 | 2 |\n| - | - |\ntext",
         {"TABLE[TableGrid] ; / 1;2 / -;-", "P[] ", "P[] text"}},
        {"escaped pipes and pipes in code stay in their cell",
         "| expr | meaning |\n|---|---|\n| `a|b` | a \\| b |",
         {"TABLE[TableGrid] expr;meaning / `a|b`;a | b", "P[] "}},
        {"a pipe line followed by a blank line is text", "a | b\n\nc", {"P[] a | b", "P[] c"}},
        {"a table open at the end is output", "| a |\n|---|\n| 1 |", {"TABLE[TableGrid] a / 1", "P[] "}},
    };
    // Not fatal, so one run reports every case that differs. Whole lists are compared: a block too
    // many fails just as a missing one does.
    for (const BodyCase& c : cases)
        EXPECT_EQ(docx_probe::describe_body(body_of(c.markdown)), c.body) << c.name;
}

// The w:pPr of the body's first paragraph.
const Node* first_ppr(const std::vector<Node>& body)
{
    // The pointer leads into `body`, so the caller must keep the vector alive while using it. An
    // empty body and a paragraph without properties both give null.
    return body.empty() ? nullptr : body.front().child("w:pPr");
}

TEST(DocxBodyLines, quotes_code_blocks_and_rules_have_their_indents_and_spacing)
{
    // Distances are in twips, written as they stand in the XML; "" means that the paragraph does
    // not set the value itself.
    struct Case {
        const char* markdown;
        const char* before;
        const char* after;
        const char* indent;
    };
    // 720 is half an inch and 432 is 0.3 inch; 120 and 240 are 6 and 12 pt. Unlike in
    // GitHub-flavoured mode, a second quote mark adds no indent: ">>" stands at 720 like ">
    // quoted".
    const std::vector<Case> cases = {
        {"> quoted", "", "", "720"},
        {">>", "", "", "720"},
        {"```\ncode\n```", "120", "120", "432"},
        {"---", "240", "240", ""},
    };
    for (const Case& c : cases) {
        // Held in a variable because `ppr` and the nodes below it point into it; a temporary would
        // be gone by the next statement.
        const std::vector<Node> body = body_of(c.markdown).body();
        const Node* ppr = first_ppr(body);
        // Each case sets at least one distance, so properties must exist. The check is fatal
        // because the next lines follow the pointer.
        ASSERT_TRUE(ppr) << c.markdown;
        const Node* spacing = ppr->child("w:spacing");
        const Node* ind = ppr->child("w:ind");
        // A missing spacing element gives a null string, which equals the "" of the table above,
        // so the quotes pass without having one.
        EXPECT_EQ(spacing ? spacing->attr("w:before") : QString(), c.before) << c.markdown;
        EXPECT_EQ(spacing ? spacing->attr("w:after") : QString(), c.after) << c.markdown;
        EXPECT_EQ(ind ? ind->attr("w:left") : QString(), c.indent) << c.markdown;
    }
}

TEST(DocxBodyLines, header_cells_are_bold_and_body_cells_plain)
{
    const std::vector<Node> body = body_of("| H1 | H2 |\n|---|---|\n| a | b |").body();
    ASSERT_FALSE(body.empty());
    const auto rows = body.front().children_named("w:tr");
    // The separator line makes no row: header and body row are the two that remain.
    ASSERT_EQ(rows.size(), 2u);
    QStringList formats;
    // Row by row, so the first two formats belong to the header and the last two to the body.
    for (const Node* tr : rows) {
        for (const Node* r : tr->descendants("w:r"))
            formats << docx_probe::run_format(*r);
    }
    // Four entries also show that each cell is a single run; an empty one is a run without any
    // format.
    EXPECT_EQ(formats, QStringList({"b", "b", "", ""}));
}

} // namespace

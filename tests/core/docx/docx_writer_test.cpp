// The DOCX writer: escaping, run and paragraph XML, sections, pictures, tables, styles, package.
#include "core/docx/document.h"
#include "core/docx/package.h"
#include "core/docx/xml_text.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace docx;
using docx_probe::Node;
using docx_probe::Package;

namespace {

// append_xml_escaped() appends to a buffer the caller owns, so this wrapper gives it an empty one
// and returns exactly what was added, which lets a table of cases compare plain values.
QByteArray escaped(const QString& text)
{
    QByteArray out;
    append_xml_escaped(out, text);
    return out;
}

TEST(DocxXmlText, escaping_replaces_markup_and_drops_what_xml_forbids)
{
    // The two UTF-16 halves of U+1F600. Side by side they must become one four-byte UTF-8
    // character, F0 9F 98 80; with a letter between them neither half is a character, so both are
    // dropped and only "ab" is left.
    const QChar high = QChar::highSurrogate(0x1F600);
    const QChar low = QChar::lowSurrogate(0x1F600);
    // Tab, line feed and carriage return are the control characters that must survive, since XML
    // 1.0 allows them; 0x01, 0x08, 0x0B, 0x0C and 0x1F vanish without a substitute. U+FFFE and
    // U+FFFF vanish too, while U+FEFF is legal and stays as EF BB BF.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {"plain", "plain"},
        {"a<b & c>d \"q\" ]]>", "a&lt;b &amp; c&gt;d &quot;q&quot; ]]&gt;"},
        {QString::fromUtf8("\x01x\x08y\x0b\x0c\x1f"), "xy"},
        {"\t\n\r", "\t\n\r"},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF) + "z", "z"},
        {QString(QChar(0xE9)) + QChar(0x2500) + QChar(0xFEFF), "\xc3\xa9\xe2\x94\x80\xef\xbb\xbf"},
        {QString(high) + low, "\xf0\x9f\x98\x80"},
        {QString(high) + "a" + low + "b", "ab"},
    };
    for (const auto& [text, xml] : cases)
        EXPECT_EQ(escaped(text), xml) << text.toStdString();
}

// The single paragraph the document body holds (besides the section properties).
Node only_paragraph(Document& doc)
{
    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    // An EXPECT, because the ASSERT macros return without a value and work only in void functions.
    // A wrong count is reported and the test goes on with the first node, or with a default Node
    // when the body is empty.
    EXPECT_EQ(body.size(), 2u);
    return body.empty() ? Node() : body.front();
}

TEST(DocxWriter, run_text_turns_line_feeds_and_tabs_into_elements_and_keeps_edge_spaces)
{
    Document doc;
    // One string with each kind of break: a tab, a bare line feed, a CR LF pair that must give one
    // w:br and not two, and a forbidden 0x01 just before the final space.
    doc.add_paragraph().add_run(QStringLiteral(" lead\tmid\nnext \r\nlast\x01 "));
    const Node p = only_paragraph(doc);
    const Node* run = p.child("w:r");
    ASSERT_TRUE(run);
    // Flattens the run to one string per child, so order, text and the space attribute are
    // compared together. "mid" has no space at either end and must come without xml:space, hence
    // the empty second part in "w:t(mid,)".
    QStringList kinds;
    for (const Node& c : run->children)
        kinds << c.name + (c.name == "w:t" ? "(" + c.text + "," + c.attr("xml:space") + ")" : QString());
    EXPECT_EQ(kinds, QStringList({"w:t( lead,preserve)", "w:tab", "w:t(mid,)", "w:br", "w:t(next ,preserve)", "w:br",
                                  "w:t(last ,preserve)"}));
}

TEST(DocxWriter, run_properties_are_written_in_schema_order)
{
    Document doc;
    // The setters are called in an order unlike the expected one, with underline first and font
    // name last, so the test fails if elements are written in the order they were set.
    doc.add_paragraph()
        .add_run(QStringLiteral("x"))
        .set_underline()
        .set_color(Rgb{1, 2, 255})
        .set_size(Length::pt(10.5))
        .set_italic()
        .set_bold()
        .set_font_name(QStringLiteral("Consolas"));
    const Node p = only_paragraph(doc);
    const Node* rpr = p.child("w:r") ? p.child("w:r")->child("w:rPr") : nullptr;
    ASSERT_TRUE(rpr);
    QStringList names;
    for (const Node& c : rpr->children)
        names << c.name;
    // Bold, italic and size each with the complex-script twin that right-to-left text uses.
    EXPECT_EQ(names, QStringList({"w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:color", "w:sz", "w:szCs", "w:u"}));
    ASSERT_TRUE(rpr->child("w:szCs"));
    // w:sz and w:szCs count half-points, so 10.5 pt becomes 21. The colour is six upper-case hex
    // digits with leading zeros kept: 1, 2, 255 gives 0102FF.
    EXPECT_EQ(rpr->child("w:szCs")->attr("w:val"), "21");
    EXPECT_EQ(rpr->child("w:color")->attr("w:val"), "0102FF");
    EXPECT_EQ(rpr->child("w:sz")->attr("w:val"), "21");
    EXPECT_EQ(rpr->child("w:u")->attr("w:val"), "single");
}

TEST(DocxWriter, paragraph_properties_are_written_in_schema_order_with_twips)
{
    Document doc;
    // The style is asked for by its display name, "List Number", but w:pStyle must hold the
    // style's id, "ListNumber". The setters again run out of schema order, with the two spacings
    // apart from each other although they share one w:spacing element.
    doc.add_paragraph(QStringLiteral("x"), QStringLiteral("List Number"))
        .set_alignment(Alignment::Center)
        .set_space_after(Length::pt(3))
        .set_left_indent(Length::cm(0.5))
        .set_space_before(Length::pt(12));
    const Node p = only_paragraph(doc);
    const Node* ppr = p.child("w:pPr");
    ASSERT_TRUE(ppr);
    QStringList names;
    for (const Node& c : ppr->children)
        names << c.name;
    EXPECT_EQ(names, QStringList({"w:pStyle", "w:spacing", "w:ind", "w:jc"}));
    EXPECT_EQ(ppr->child("w:pStyle")->attr("w:val"), "ListNumber");
    // A twip is a twentieth of a point: 12 pt is 240 and 3 pt is 60. The indent of 0.5 cm is 0.5 /
    // 2.54 * 1440 = 283.46, which is written as 283.
    EXPECT_EQ(ppr->child("w:spacing")->attr("w:before"), "240");
    EXPECT_EQ(ppr->child("w:spacing")->attr("w:after"), "60");
    EXPECT_EQ(ppr->child("w:ind")->attr("w:left"), "283");
    EXPECT_EQ(ppr->child("w:jc")->attr("w:val"), "center");
}

// The paragraph takes its direction from its first strongly directional letter. Digits,
// punctuation and isolated stretches are passed over, and with no such letter the paragraph stays
// left-to-right. Runs are marked right-to-left only in the cases where the paragraph itself is.
TEST(DocxWriter, right_to_left_paragraphs_read_right_to_left_and_mark_their_hebrew_and_arabic_runs)
{
    const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd");
    const QString arabic = QString::fromUtf8("\u0645\u0631\u062d\u0628\u0627");
    struct Case {
        const char* name;
        QStringList runs;
        bool bidi;
        QStringList written; // per run written: its text, and "rtl" for one marked right-to-left
    };
    // U+2066 and U+2067 open a left-to-right and a right-to-left isolate, and U+2069 closes
    // either. In "isolated latin" the Hebrew after the isolate decides, so the paragraph is bidi;
    // in "isolated hebrew" the "abc" after it decides, so it is not, and the isolated Hebrew gets
    // no mark. A trailing space stays with the text before it, which is why the first run of the
    // third case ends in two spaces before "rtl".
    const Case cases[] = {
        {"hebrew", {hebrew}, true, {hebrew + " rtl"}},
        {"arabic after digits and punctuation", {QStringLiteral("12. ") + arabic}, true, {"12. " + arabic + " rtl"}},
        {"latin run inside keeps its direction", {hebrew + QStringLiteral(" "), QStringLiteral("API 2"), arabic},
         true, {hebrew + "  rtl", "API 2", arabic + " rtl"}},
        // Text of a script with a font of its own goes in a run of its own.
        {"latin first", {QStringLiteral("Shalom ") + hebrew}, false, {"Shalom ", hebrew}},
        {"no letters", {QStringLiteral("12 - 34")}, false, {"12 - 34"}},
        {"isolated latin is passed over", {QString(QChar(0x2066)) + "abc" + QChar(0x2069) + " " + hebrew}, true,
         {QString(QChar(0x2066)) + "abc" + QChar(0x2069) + " ", hebrew + " rtl"}},
        {"isolated hebrew is passed over", {QString(QChar(0x2067)) + hebrew + QChar(0x2069) + " abc"}, false,
         {QString(QChar(0x2067)) + hebrew + QChar(0x2069) + " ", "abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        Paragraph& p = doc.add_paragraph(QString(), QStringLiteral("List Number"));
        // Numbering, spacing and alignment are set only to put neighbours around w:bidi, whose
        // place in the schema is after w:numPr and before w:spacing.
        p.format().num_id = 1;
        p.set_space_after(Length::pt(3)).set_alignment(Alignment::Center);
        // Bold and underline go on every run added, so that when one run is split by script it can
        // be checked that each piece kept the formatting of the whole.
        for (const QString& text : c.runs)
            p.add_run(text).set_bold().set_underline();
        const Node paragraph = only_paragraph(doc);
        QStringList ppr;
        for (const Node& child : paragraph.child("w:pPr")->children)
            ppr << child.name;
        EXPECT_EQ(ppr, c.bidi ? QStringList({"w:pStyle", "w:numPr", "w:bidi", "w:spacing", "w:jc"})
                              : QStringList({"w:pStyle", "w:numPr", "w:spacing", "w:jc"}));
        QStringList written;
        for (const Node* run : paragraph.children_named("w:r")) {
            const Node* rpr = run->child("w:rPr");
            // Stops the test before the pointers are used below, and requires w:bCs beside w:b
            // because complex-script text takes its weight from the former.
            ASSERT_TRUE(rpr && rpr->child("w:b") && rpr->child("w:bCs") && rpr->child("w:u"));
            written << run->child("w:t")->text + (rpr->child("w:rtl") ? " rtl" : "");
        }
        EXPECT_EQ(written, c.written);
    }
}

TEST(DocxWriter, text_of_scripts_with_fonts_of_their_own_names_its_font_and_language)
{
    struct Expected {
        // The text of one written run. One added run may come out as several, so a case lists them
        // in order, and the texts joined together give back the input.
        QString text;
        QString hint, ascii, east_asian, complex; // w:rFonts; empty: not there
        QString lang_attr, language;              // w:lang
    };
    struct Case {
        const char* name;
        QString text;
        QString font; // the run's own
        std::vector<Expected> runs;
    };
    // The comma, the space and the closing danda have to stay in the Devanagari run; splitting at
    // them would give five runs or so instead of one.
    const QString hindi = QString::fromUtf8("नमस्ते, दुनिया।");
    const QString japanese = QString::fromUtf8("日本語のテキスト");
    // Han characters alone do not tell the language: beside kana they count as Japanese, while the
    // same kind of characters on their own, as in the Chinese case, are tagged zh-CN. Scripts laid
    // out as complex text get a "cs" hint and w:cs font, East Asian ones an "eastAsia" hint and
    // w:eastAsia font. Spaces between scripts stay with the run before them, as "Hi " and the Thai
    // text show.
    const Case cases[] = {
        {"latin alone is as before", "plain text", "", {{"plain text", "", "", "", "", "", ""}}},
        {"hindi with its punctuation", "Hi " + hindi, "",
         {{"Hi ", "", "", "", "", "", ""}, {hindi, "cs", "", "", "Noto Sans Devanagari", "w:bidi", "hi-IN"}}},
        {"kanji next to kana are japanese", japanese, "",
         {{japanese, "eastAsia", "", "WenQuanYi Zen Hei", "", "w:eastAsia", "ja-JP"}}},
        {"hangul", QString::fromUtf8("한국어"), "", {{QString::fromUtf8("한국어"), "eastAsia", "", "WenQuanYi Zen Hei", "", "w:eastAsia", "ko-KR"}}},
        {"chinese", QString::fromUtf8("中文"), "", {{QString::fromUtf8("中文"), "eastAsia", "", "WenQuanYi Zen Hei", "", "w:eastAsia", "zh-CN"}}},
        // Armenian takes the fonts Latin text takes; the run's own font stays for complex text.
        {"armenian in code", QString::fromUtf8("x = Հայերեն"), "Consolas",
         {{"x = ", "", "Consolas", "", "Consolas", "", ""},
          {QString::fromUtf8("Հայերեն"), "", "Noto Sans Armenian", "", "Consolas", "w:val", "hy-AM"}}},
        {"thai then tamil", QString::fromUtf8("ภาษาไทย தமிழ்"), "",
         {{QString::fromUtf8("ภาษาไทย "), "cs", "", "", "Noto Sans Thai", "w:bidi", "th-TH"},
          {QString::fromUtf8("தமிழ்"), "cs", "", "", "Noto Sans Tamil", "w:bidi", "ta-IN"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document doc;
        docx::Run& run = doc.add_paragraph().add_run(c.text);
        // Left unset for cases without a font, so that an absent w:rFonts can be told from one
        // that names the run's own font.
        if (!c.font.isEmpty())
            run.set_font_name(c.font);
        const Node paragraph = only_paragraph(doc);
        const std::vector<const Node*> runs = paragraph.children_named("w:r");
        // Has to stop the test on a mismatch, since the loop indexes c.runs by the position of the
        // written run.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Expected& e = c.runs[i];
            EXPECT_EQ(runs[i]->child("w:t")->text, e.text);
            const Node* rpr = runs[i]->child("w:rPr");
            // Plain Latin text may come without w:rPr, w:rFonts or w:lang. Each missing element is
            // read as an empty string, which is how the table spells "not there".
            const Node* fonts = rpr ? rpr->child("w:rFonts") : nullptr;
            EXPECT_EQ(fonts ? fonts->attr("w:hint") : QString(), e.hint);
            EXPECT_EQ(fonts ? fonts->attr("w:ascii") : QString(), e.ascii);
            // w:hAnsi is held to the same expectation as w:ascii: the two cover different
            // character ranges of ordinary text, and a font named in just one would change in the
            // middle of a word with accents.
            EXPECT_EQ(fonts ? fonts->attr("w:hAnsi") : QString(), e.ascii);
            EXPECT_EQ(fonts ? fonts->attr("w:eastAsia") : QString(), e.east_asian);
            EXPECT_EQ(fonts ? fonts->attr("w:cs") : QString(), e.complex);
            const Node* lang = rpr ? rpr->child("w:lang") : nullptr;
            EXPECT_EQ(lang ? lang->attr(e.lang_attr.toLatin1().constData()) : QString(), e.language);
        }
    }
}

TEST(DocxWriter, styles_are_found_by_name_and_missing_or_wrong_ones_fail)
{
    Document doc;
    for (const char* name : {"Normal", "Heading 1", "Heading 6", "List Bullet", "List Number", "Table Grid"})
        EXPECT_TRUE(doc.has_style(name)) << name;
    EXPECT_EQ(doc.style("Heading 3").id, "Heading3");
    EXPECT_FALSE(doc.has_style("Heading 7"));
    // Written as try and catch because EXPECT_THROW checks only the type, and here the message
    // must name the style as the caller gave it.
    try {
        doc.add_paragraph("x", "Fancy Style");
        ADD_FAILURE() << "no error for a missing style";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no style with name 'Fancy Style'");
    }
    // Both styles exist but are of the wrong kind, a table style for a paragraph and a paragraph
    // style for a table. Existence alone is not enough. Level 7 fails because headings go up to 6.
    EXPECT_THROW(doc.add_paragraph("x", "Table Grid"), std::runtime_error);
    EXPECT_THROW(doc.add_table(1, 1, "Normal"), std::runtime_error);
    EXPECT_THROW(doc.add_heading("x", 7), std::runtime_error);
}

TEST(DocxWriter, template_styles_give_headings_outline_levels_and_lists_real_numbering)
{
    Document doc;
    // Changes a style the template already has, before the package is built, to show that the edit
    // reaches styles.xml.
    doc.style("Heading 2").set_font_color(Rgb{57, 167, 81}).set_bold().set_size(Length::pt(20));
    Package package(doc.to_bytes());
    const Node styles = package.xml("word/styles.xml");
    // The map points into the nodes of `styles`, which must therefore outlive it. Looking up an
    // unknown id adds a null entry, so a style can be missing without the lookup itself failing.
    std::map<QString, const Node*> by_id;
    for (const Node* s : styles.children_named("w:style"))
        by_id[s->attr("w:styleId")] = s;

    for (int level = 1; level <= 6; ++level) {
        const Node* s = by_id[QStringLiteral("Heading%1").arg(level)];
        ASSERT_TRUE(s) << level;
        // Outline levels count from zero: Heading1 has 0 and Heading6 has 5.
        EXPECT_EQ(s->child("w:pPr")->child("w:outlineLvl")->attr("w:val"), QString::number(level - 1));
    }
    // The size is 20 pt as 40 half-points, and 57, 167, 81 is 39A751 in hex. Calibri was not set
    // above, so it shows that the edit kept the font the style already had.
    EXPECT_EQ(docx_probe::run_format(*by_id["Heading2"]), "b font=Calibri sz=40 color=39A751");
    ASSERT_TRUE(by_id["Normal"]);
    EXPECT_EQ(by_id["Normal"]->attr("w:default"), "1");
    const Node* grid_borders = by_id["TableGrid"]->child("w:tblPr")->child("w:tblBorders");
    ASSERT_TRUE(grid_borders);
    // The four outer edges and the two inner ones, horizontal and vertical.
    EXPECT_EQ(grid_borders->children.size(), 6u);

    // Each list style points at a numbering instance whose definition has all nine levels.
    const Node numbering = package.xml("word/numbering.xml");
    // Follows the links Word follows: the style's w:numId selects a w:num, whose w:abstractNumId
    // selects the w:abstractNum that holds the levels. A break anywhere in the chain leaves a list
    // without bullets or numbers.
    for (const char* id : {"ListBullet", "ListNumber"}) {
        const Node* num_id = by_id[id]->child("w:pPr")->child("w:numPr")->child("w:numId");
        ASSERT_TRUE(num_id) << id;
        const Node* num = nullptr;
        for (const Node* n : numbering.children_named("w:num")) {
            if (n->attr("w:numId") == num_id->attr("w:val"))
                num = n;
        }
        ASSERT_TRUE(num) << id;
        const QString abstract_id = num->child("w:abstractNumId")->attr("w:val");
        for (const Node* a : numbering.children_named("w:abstractNum")) {
            if (a->attr("w:abstractNumId") == abstract_id) {
                EXPECT_EQ(a->children_named("w:lvl").size(), 9u) << id;
            }
        }
    }
}

TEST(DocxWriter, tables_have_a_grid_of_equal_columns_across_the_text_width)
{
    Document doc;
    Table& table = doc.add_table(1, 3, "Table Grid");
    // Only two of the six cells get text, so the others show what an untouched cell is written as.
    table.cell(0, 0).set_text("a");
    table.add_row()[2].set_text("z");
    Package package(doc.to_bytes());
    const Node tbl = package.body().front();
    ASSERT_EQ(tbl.name, "w:tbl");
    EXPECT_EQ(tbl.child("w:tblPr")->child("w:tblStyle")->attr("w:val"), "TableGrid");
    const auto cols = tbl.child("w:tblGrid")->children_named("w:gridCol");
    ASSERT_EQ(cols.size(), 3u);
    int total = 0;
    for (const Node* c : cols) {
        total += c->attr("w:w").toInt();
        // 9026 does not divide by 3: the quotient is 3008 with 2 left over. Each column may be off
        // by one twip, but the sum checked below has to be exact, so the remainder must be spread
        // and not lost.
        EXPECT_NEAR(c->attr("w:w").toInt(), 9026 / 3, 1);
    }
    EXPECT_EQ(total, 9026);  // A4 width less two 2.54 cm margins, in twips
    const auto rows = tbl.children_named("w:tr");
    ASSERT_EQ(rows.size(), 2u);
    for (const Node* tr : rows) {
        for (const Node* tc : tr->children_named("w:tc")) {
            EXPECT_TRUE(tc->child("w:tcPr")->child("w:tcW"));
            EXPECT_TRUE(tc->child("w:p")) << "every cell needs a paragraph";
        }
    }
    // Semicolons part the cells and a slash the rows, so "a;;" is a first row with text only in
    // its first cell and ";;z" a second row with text only in its third.
    EXPECT_EQ(docx_probe::describe_body(package).front(), "TABLE[TableGrid] a;; / ;;z");
}

// A table filled row by row: `rows` rows, the first two header rows, each row written out as
// soon as it is filled when `written_at_once` is false.
QByteArray table_document(int rows, bool written_at_once)
{
    Document doc;
    Table& table = doc.add_table(0, 2, "Table Grid");
    // Set while the table is still empty, because in the row-by-row case the first header row is
    // written before the second one exists.
    table.set_header_rows(2);
    for (int r = 0; r < rows; ++r) {
        TableRow& row = table.add_row();
        row[0].set_text(QString::number(r));
        row[1].paragraphs().front().add_run("b").set_bold();
        if (!written_at_once)
            doc.write_table_rows();
    }
    // With `written_at_once` set, this is the first call, made when all rows are filled. Otherwise
    // each row has already had a call of its own and this one must change nothing.
    doc.write_table_rows();  // nothing held: nothing written
    doc.add_paragraph("after");
    return doc.to_bytes();
}

TEST(DocxWriter, a_table_written_out_row_by_row_is_the_table_written_whole)
{
    // The counts lie around the two header rows: no rows at all, fewer than the header asks for,
    // exactly as many, and enough for ordinary rows to follow.
    for (int rows : {0, 1, 2, 5}) {
        const QByteArray whole = table_document(rows, true);
        EXPECT_EQ(table_document(rows, false), whole) << rows << " rows";
        Package package(whole);
        const Node tbl = package.body().front();
        const auto trs = tbl.children_named("w:tr");
        ASSERT_EQ(trs.size(), static_cast<std::size_t>(std::max(rows, 1))) << "Word needs a row";
        for (std::size_t r = 0; r < trs.size(); ++r) {
            const Node* pr = trs[r]->child("w:trPr");
            // With five rows, 0 and 1 are headers and 2 to 4 are not. The row that stands in for
            // an empty table must not be marked, hence the test on `rows`.
            EXPECT_EQ(pr && pr->child("w:tblHeader"), rows > 0 && r < 2) << r;
        }
    }
}

// Blocks whose XML alone runs past several of the pieces the body is deflated in: paragraphs of
// many runs, the second ending a section (its properties go inside it), and a table of many rows.
TEST(DocxWriter, blocks_larger_than_the_pieces_of_the_body_read_back_whole)
{
    constexpr int RUNS = 50000;
    constexpr int ROWS = 20000;
    Document doc;
    for (int p = 0; p < 2; ++p) {
        Paragraph& long_paragraph = doc.add_paragraph();
        for (int i = 0; i < RUNS; ++i)
            long_paragraph.add_run(QStringLiteral("word%1 ").arg(i)).set_bold().set_color({0x12, 0x34, 0x56});
    }
    // Called straight after the second long paragraph, so that paragraph has to carry the
    // properties of the section that ends there.
    doc.add_section();
    Table& table = doc.add_table(0, 3, "Table Grid");
    for (int r = 0; r < ROWS; ++r) {
        TableRow& row = table.add_row();
        for (int c = 0; c < 3; ++c)
            row[static_cast<std::size_t>(c)].set_text(QStringLiteral("r%1c%2").arg(r).arg(c));
        // Called after each row, so the table is written in 20000 small steps and not as one
        // block.
        doc.write_table_rows();
    }
    doc.add_paragraph("end");

    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    ASSERT_EQ(body.size(), 5u);  // two long paragraphs, the table, "end", the last section's properties
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(body[p].children_named("w:r").size(), static_cast<std::size_t>(RUNS));
        // The last run is "word49999 " with its trailing space; finding it at the end, together
        // with the run count, shows that nothing was cut off.
        EXPECT_TRUE(docx_probe::text_of(body[p]).endsWith(QStringLiteral("word%1 ").arg(RUNS - 1)));
    }
    // The first paragraph has no formatting and ends no section, so it must have no properties
    // element at all.
    EXPECT_FALSE(body[0].child("w:pPr"));
    ASSERT_TRUE(body[1].child("w:pPr") && body[1].child("w:pPr")->child("w:sectPr"));
    const auto rows = body[2].children_named("w:tr");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(ROWS));
    // text_of() joins the cells without a separator, so the last row reads
    // r19999c0r19999c1r19999c2.
    EXPECT_EQ(docx_probe::text_of(*rows.back()), QStringLiteral("r%1c0r%1c1r%1c2").arg(ROWS - 1));
    EXPECT_EQ(docx_probe::text_of(body[3]), "end");
}

TEST(DocxWriter, sections_end_in_their_last_paragraph_and_have_their_own_headers)
{
    Document doc;
    doc.add_paragraph("cover");
    Section& second = doc.add_section();
    // Adding content is enough to give the section a header of its own. The footer on the next
    // line is unlinked but left empty, which must still produce a part, with the one paragraph
    // checked further down.
    second.header().add_paragraph().add_run("head");
    second.footer().set_linked_to_previous(false);
    // The section ends in a table, which cannot hold section properties, so the writer has to add
    // an empty paragraph after it to carry them.
    doc.add_table(1, 1);
    Section& third = doc.add_section();
    EXPECT_TRUE(third.header().is_linked_to_previous());
    doc.add_paragraph("last");

    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    ASSERT_EQ(body.size(), 5u);  // cover, table, carrier of the second section's properties, last, sectPr
    EXPECT_EQ(docx_probe::text_of(body[0]), "cover");
    ASSERT_TRUE(body[0].child("w:pPr") && body[0].child("w:pPr")->child("w:sectPr"));
    const Node& cover_sect = *body[0].child("w:pPr")->child("w:sectPr");
    // The first section has nothing to inherit and no content of its own, so it must not pick up
    // the header that belongs to the second.
    EXPECT_FALSE(cover_sect.child("w:headerReference"));
    EXPECT_FALSE(cover_sect.child("w:footerReference"));

    EXPECT_EQ(body[1].name, "w:tbl");
    ASSERT_TRUE(body[2].child("w:pPr") && body[2].child("w:pPr")->child("w:sectPr"));
    const Node& second_sect = *body[2].child("w:pPr")->child("w:sectPr");
    // The break type belongs to the section that starts with it, so it is found in the second
    // section's properties and not in the cover's. add_section() without an argument means a new
    // page.
    EXPECT_EQ(second_sect.child("w:type")->attr("w:val"), "nextPage");
    const Node* header_ref = second_sect.child("w:headerReference");
    const Node* footer_ref = second_sect.child("w:footerReference");
    ASSERT_TRUE(header_ref && footer_ref);
    // An r:id has meaning only within the relationships of the part that uses it, so it is
    // resolved against word/document.xml.
    const QString header_part = package.relationship_target("word/document.xml", header_ref->attr("r:id"));
    const QString footer_part = package.relationship_target("word/document.xml", footer_ref->attr("r:id"));
    EXPECT_EQ(docx_probe::text_of(package.xml(header_part)), "head");
    EXPECT_EQ(package.xml(footer_part).children_named("w:p").size(), 1u);

    EXPECT_EQ(body[4].name, "w:sectPr");
    EXPECT_FALSE(body[4].child("w:headerReference")) << "a linked header refers to no part";
    const QByteArray types = package.bytes("[Content_Types].xml");
    // The leading slash and closing quote make this match a whole part name and not the start of a
    // longer one.
    EXPECT_TRUE(types.contains("/" + header_part.toUtf8() + "\""));
    EXPECT_TRUE(types.contains("/" + footer_part.toUtf8() + "\""));
}

// Image files of one size in several formats.
class DocxPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Twice as wide as high, and the SVG below is half as wide as high, so swapped width and
        // height cannot go unnoticed.
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        for (const char* format : {"png", "jpg", "bmp"})
            ASSERT_TRUE(image.save(path(format), format));
        testing_support::write_file(path("svg"),
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"120\">"
                                    "<rect width=\"60\" height=\"120\" fill=\"green\"/></svg>");
        testing_support::write_file(path("txt"), "not a picture");
    }
    QString path(const char* format) const { return dir.filePath(QStringLiteral("logo.") + format); }
    // Removes the folder and its images when the fixture is destroyed. Googletest builds a fresh
    // fixture for each test, so no files are shared between tests.
    QTemporaryDir dir;
};

TEST_F(DocxPictures, pictures_keep_png_and_jpeg_bytes_convert_others_and_keep_proportions)
{
    struct Case {
        const char* format;
        const char* stored_as;
        bool same_bytes;
        double aspect;  // width / height
    };
    const std::vector<Case> cases = {
        {"png", "png", true, 2.0}, {"jpg", "jpeg", true, 2.0}, {"bmp", "png", false, 2.0}, {"svg", "png", false, 0.5},
    };
    for (const Case& c : cases) {
        Document doc;
        // The length is the height; the width follows from the image. At 914400 EMU to the inch,
        // 0.4 inch is 365760, which makes the width 731520 at aspect 2 and 182880 for the SVG.
        const InlinePicture picture = doc.load_picture(path(c.format), Length::inches(0.4));
        doc.add_paragraph().add_run().set_picture(picture);
        Package package(doc.to_bytes());

        const Node p = package.body().front();
        const auto extents = p.descendants("wp:extent");
        ASSERT_EQ(extents.size(), 1u) << c.format;
        EXPECT_EQ(extents[0]->attr("cy"), "365760") << c.format;
        EXPECT_EQ(extents[0]->attr("cx").toLongLong(), qRound64(365760 * c.aspect)) << c.format;
        const auto blips = p.descendants("a:blip");
        ASSERT_EQ(blips.size(), 1u);
        const QString media = package.relationship_target("word/document.xml", blips[0]->attr("r:embed"));
        // The extension in the package is the writer's choice, not the source file's: "logo.jpg"
        // is stored as ".jpeg", and BMP and SVG as ".png".
        EXPECT_TRUE(media.endsWith(QStringLiteral(".") + c.stored_as)) << media.toStdString();
        const QByteArray stored = package.bytes(media);
        if (c.same_bytes)
            EXPECT_EQ(stored, testing_support::read_file(path(c.format))) << c.format;
        else
            EXPECT_TRUE(stored.startsWith("\x89PNG")) << c.format;
    }
}

TEST_F(DocxPictures, the_same_picture_is_stored_once_and_ids_stay_unique_across_parts)
{
    Document doc;
    // The file is loaded twice at different heights, once for the body and once for a header. The
    // size belongs to each use, so it must not lead to a second copy of the data.
    doc.add_paragraph().add_run().set_picture(doc.load_picture(path("png"), Length::inches(1.5)));
    doc.sections().back().header().add_paragraph().add_run().set_picture(
        doc.load_picture(path("png"), Length::inches(0.4)));
    EXPECT_EQ(doc.media().size(), 1u);
    Package package(doc.to_bytes());
    QStringList media;
    for (const auto& [name, data] : package.parts()) {
        if (name.startsWith("word/media/"))
            media << name;
    }
    EXPECT_EQ(media.size(), 1);
    const QString header = package.relationship_target(
        "word/document.xml", package.body().back().child("w:headerReference")->attr("r:id"));
    const Node header_xml = package.xml(header);
    const auto header_blips = header_xml.descendants("a:blip");
    ASSERT_EQ(header_blips.size(), 1u);
    // The header has relationships of its own, so its r:embed is resolved against the header part,
    // yet has to end at the same single media file.
    EXPECT_EQ(package.relationship_target(header, header_blips[0]->attr("r:embed")), media.front());
    // Drawing ids must be unique in the whole document, so a count that starts again for each part
    // would give the body and header pictures the same id.
    const QString body_id = package.body().front().descendants("wp:docPr").front()->attr("id");
    const QString header_id = header_xml.descendants("wp:docPr").front()->attr("id");
    EXPECT_NE(body_id, header_id);
}

TEST_F(DocxPictures, a_file_that_is_no_picture_fails_naming_the_file)
{
    Document doc;
    // Three ways to fail: a file whose content is no image, a path that does not exist, and a
    // folder.
    for (const QString& bad : {path("txt"), dir.filePath("missing.png"), dir.path()}) {
        try {
            doc.load_picture(bad, Length::inches(1));
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(bad)) << e.what();
        }
    }
    // A failed load must leave nothing behind that a later save would put in the package.
    EXPECT_TRUE(doc.media().empty());
}

TEST(DocxPackage, the_same_document_gives_the_same_bytes_with_fixed_entry_times)
{
    // Builds a new document on each call, so the comparison also covers ids and part order, which
    // could differ between two objects.
    auto build = [] {
        Document doc;
        doc.add_heading("Title", 1);
        doc.add_paragraph("body");
        return doc.to_bytes();
    };
    const QByteArray first = build();
    EXPECT_EQ(first, build());
    Package package(first);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                             "word/styles.xml", "word/numbering.xml", "word/settings.xml"})
        EXPECT_TRUE(package.has(part)) << part;
    // The central directory stamps every entry 2000-01-01 00:00 (DOS date 0x2821, time 0).
    const QByteArray stamp("\x00\x00\x21\x28", 4);
    int central_entries = 0;
    // PK 01 02 opens each central directory record. Its time and date fields start 12 bytes in,
    // after the signature and four two-byte fields, with the time first.
    for (qsizetype at = first.indexOf("PK\x01\x02"); at >= 0; at = first.indexOf("PK\x01\x02", at + 4)) {
        ++central_entries;
        EXPECT_EQ(first.mid(at + 12, 4), stamp);
    }
    EXPECT_EQ(central_entries, static_cast<int>(package.parts().size()));
}

TEST(DocxPackage, save_replaces_a_file_whole_and_fails_cleanly_in_a_missing_folder)
{
    QTemporaryDir dir;
    Document doc;
    doc.add_paragraph("x");
    const QString target = dir.filePath("out.docx");
    // The target already exists, so save() has to replace it and not refuse or append.
    testing_support::write_file(target, "old");
    doc.save(target);
    EXPECT_EQ(testing_support::read_file(target), doc.to_bytes());
    EXPECT_THROW(doc.save(dir.filePath("missing/out.docx")), std::runtime_error);
    // Hidden files are listed too, so a temporary file left by either save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"out.docx"}));
}

} // namespace

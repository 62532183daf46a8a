// The DOCX writer's hyperlinks, bookmarks, footnotes, list numbering instances, borders, table
// headers and picture descriptions: where each lands in the package and what it refers to.
#include "core/docx/document.h"
#include "core/docx/media.h"
#include "core/docx/xml_text.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace docx;
using docx_probe::Node;
using docx_probe::Package;

namespace {

// Builds small documents with the DOCX writer, turns them into bytes and reads the package's XML
// parts back as nodes. The checks follow references from one part to another: a link's r:id to a
// relationship, a footnote reference to its note, a paragraph's numId to an instance and on to its
// definition. Many compare the names of an element's children in order, because the schema fixes
// that order and a reader may reject a file that breaks it. For a null node this helper returns an
// empty list, so a missing element fails the comparison instead of crashing the test.
QStringList child_names(const Node* node)
{
    QStringList names;
    if (node)
        for (const Node& c : node->children)
            names << c.name;
    return names;
}

TEST(DocxHyperlinks, runs_sharing_a_link_form_one_hyperlink_and_urls_are_declared_once)
{
    Document doc;
    // The flag tells a web address, false, from a bookmark in the same document, true. The first
    // needs a relationship, the second only an anchor name.
    const Hyperlink site{QStringLiteral("https://x.org/a b?q=ü"), false};
    Paragraph& p = doc.add_paragraph();
    p.add_run("see ");
    // Two neighbouring runs with an equal link but different formatting: they must share one
    // hyperlink element and stay two runs inside it.
    p.add_run("the ").set_link(site);
    p.add_run("site").set_link(site).set_bold();
    p.add_run(", ");
    p.add_run("above").set_link(Hyperlink{QStringLiteral("intro"), true});
    // The same address in another paragraph needs its own hyperlink element but must reuse the
    // relationship.
    doc.add_paragraph().add_run("again").set_link(site);

    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    EXPECT_EQ(child_names(&body[0]), QStringList({"w:r", "w:hyperlink", "w:r", "w:hyperlink"}));
    const auto links = body[0].children_named("w:hyperlink");
    EXPECT_EQ(links[0]->children_named("w:r").size(), 2u);
    EXPECT_EQ(docx_probe::text_of(*links[0]), "the site");
    EXPECT_EQ(links[1]->attr("w:anchor"), "intro");
    // A link inside the document must not carry a relationship id as well.
    EXPECT_TRUE(links[1]->attr("r:id").isEmpty());

    const QString id = links[0]->attr("r:id");
    EXPECT_EQ(body[1].child("w:hyperlink")->attr("r:id"), id) << "one relationship per URL";
    const Node rels = package.xml("word/_rels/document.xml.rels");
    int hyperlinks = 0;
    for (const Node* rel : rels.children_named("Relationship")) {
        // The part also lists relationships of other kinds, so only hyperlinks are counted.
        if (!rel->attr("Type").endsWith("/hyperlink"))
            continue;
        ++hyperlinks;
        EXPECT_EQ(rel->attr("Id"), id);
        EXPECT_EQ(rel->attr("TargetMode"), "External");
        // The space becomes %20 and the ü its two UTF-8 bytes, %C3%BC, while ? and = keep their
        // meaning in the address.
        EXPECT_EQ(rel->attr("Target"), "https://x.org/a%20b?q=%C3%BC");
    }
    EXPECT_EQ(hyperlinks, 1);
}

TEST(DocxHyperlinks, uri_escaping_keeps_what_uris_allow)
{
    // In the third case %25 is already an escape and stays as it is, so an escaped address is not
    // escaped twice; the % in "7% off" has no two hex digits after it and becomes %25.
    const std::pair<const char*, const char*> cases[] = {
        {"https://x.org/p?a=1&b=[2]#f", "https://x.org/p?a=1&b=[2]#f"},
        {"a b\\c\"d<e>", "a%20b%5Cc%22d%3Ce%3E"},
        {"50%25 and 7% off", "50%25%20and%207%25%20off"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"", ""},
    };
    for (const auto& [url, escaped] : cases)
        EXPECT_EQ(uri_escaped(QString::fromUtf8(url)), QString::fromLatin1(escaped)) << url;
}

TEST(DocxBookmarks, bookmarks_wrap_their_paragraphs_content_with_ids_unique_across_parts)
{
    Document doc;
    doc.add_heading("One", 1).set_bookmark("one");
    doc.add_paragraph("plain");
    const int note = doc.reserve_footnote();
    doc.add_paragraph().add_run().set_footnote_reference(note);
    // Until end_footnote, added blocks go into the note and not the body, which is how the third
    // bookmark gets into the other part.
    doc.begin_footnote(note);
    doc.add_paragraph("in the note").set_bookmark("noted");
    doc.end_footnote();
    doc.add_heading("Two", 1).set_bookmark("two");

    Package package(doc.to_bytes());
    QStringList ids;
    for (const Node& block : package.body()) {
        if (const Node* start = block.child("w:bookmarkStart")) {
            // mid(1) drops the heading's properties element, which comes before the content; the
            // bookmark must enclose all the runs that follow.
            EXPECT_EQ(child_names(&block).mid(1).join(','), "w:bookmarkStart,w:r,w:bookmarkEnd");
            EXPECT_EQ(block.child("w:bookmarkEnd")->attr("w:id"), start->attr("w:id"));
            ids << start->attr("w:id");
        }
    }
    const Node notes = package.xml("word/footnotes.xml");
    // The note's bookmark joins the same list, because ids must differ over the whole document and
    // not just within one part.
    for (const Node* start : notes.descendants("w:bookmarkStart"))
        ids << start->attr("w:id");
    ASSERT_EQ(ids.size(), 3);
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);
}

TEST(DocxFootnotes, notes_go_to_their_own_part_with_separators_relationships_and_settings)
{
    Document doc;
    Paragraph& p = doc.add_paragraph("text");
    // Reserving hands out the ids first, so the references can be written before the notes have
    // any content.
    const int first = doc.reserve_footnote();
    const int second = doc.reserve_footnote();
    p.add_run().set_style("FootnoteReference").set_footnote_reference(first);
    p.add_run().set_footnote_reference(second);
    doc.begin_footnote(first);
    Paragraph& note = doc.add_paragraph();
    note.add_run().set_footnote_mark();
    note.add_run(" see ");
    note.add_run("here").set_link(Hyperlink{"https://n.org", false});
    doc.add_table(1, 1).cell(0, 0).set_text("cell");
    doc.end_footnote();
    // A note left empty still gets one paragraph, as the "2::w:p" below shows.
    doc.begin_footnote(second);  // nothing in it
    doc.end_footnote();
    doc.add_paragraph("after");

    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    const auto refs = body.front().descendants("w:footnoteReference");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0]->attr("w:id"), "1");
    EXPECT_EQ(refs[1]->attr("w:id"), "2");
    EXPECT_EQ(docx_probe::text_of(body[1]), "after") << "the body goes on after the notes";

    const Node notes = package.xml("word/footnotes.xml");
    QStringList seen;
    // Each entry reads id, type, children. An ordinary note has no type, hence the two colons in a
    // row, while the separators take the ids -1 and 0 and leave 1 onwards to real notes.
    for (const Node* n : notes.children_named("w:footnote"))
        seen << n->attr("w:id") + ":" + n->attr("w:type") + ":" + child_names(n).join(',');
    EXPECT_EQ(seen, QStringList({"-1:separator:w:p", "0:continuationSeparator:w:p", "1::w:p,w:tbl", "2::w:p"}));
    EXPECT_EQ(notes.descendants("w:footnoteRef").size(), 1u);
    // A relationship id is looked up in the part that uses it, so a link inside a note must be
    // declared in the footnotes' own relationships; an id from the document's list would lead
    // nowhere.
    const QString link = notes.descendants("w:hyperlink").front()->attr("r:id");
    const Node notes_rels = package.xml("word/_rels/footnotes.xml.rels");
    ASSERT_EQ(notes_rels.children_named("Relationship").size(), 1u) << "the note's own relationships";
    const Node* rel = notes_rels.children_named("Relationship").front();
    EXPECT_EQ(rel->attr("Id"), link);
    EXPECT_EQ(rel->attr("Target"), "https://n.org");
    EXPECT_EQ(rel->attr("TargetMode"), "External");

    EXPECT_TRUE(package.bytes("word/_rels/document.xml.rels").contains("Target=\"footnotes.xml\""));
    EXPECT_TRUE(package.bytes("[Content_Types].xml").contains("/word/footnotes.xml"));
    const Node settings = package.xml("word/settings.xml");
    EXPECT_EQ(child_names(&settings).join(','),
              "w:defaultTabStop,w:characterSpacingControl,w:footnotePr,w:compat");
}

TEST(DocxFootnotes, a_document_without_notes_has_no_notes_part_and_misuse_fails)
{
    Document plain;
    plain.add_paragraph("x");
    Package package(plain.to_bytes());
    EXPECT_FALSE(package.has("word/footnotes.xml"));
    EXPECT_FALSE(package.bytes("word/settings.xml").contains("footnotePr"));

    Document doc;
    EXPECT_THROW(doc.begin_footnote(1), std::runtime_error) << "not reserved";
    const int id = doc.reserve_footnote();
    doc.begin_footnote(id);
    // Notes do not nest: one must be ended before another is begun, even under the same id.
    EXPECT_THROW(doc.begin_footnote(id), std::runtime_error);
    EXPECT_THROW(doc.add_section(), std::runtime_error);
    // Writing with a note still open is refused, and so is a new section above.
    EXPECT_THROW(doc.to_bytes(), std::runtime_error) << "an open note";
    doc.end_footnote();
    EXPECT_THROW(doc.end_footnote(), std::runtime_error);
    // The refused calls left the document usable, and a reserved note that no run refers to does
    // not stop it from being written.
    EXPECT_NO_THROW(doc.to_bytes());
}

TEST(DocxLists, each_list_gets_a_numbering_instance_restarting_at_its_start_on_its_level)
{
    Document doc;
    // The arguments are format, level and start number: this list sits on level 2 and begins at 7.
    // The start may be left out and is then 1, as the bullet list shows.
    const int ordered = doc.add_list_numbering(ListFormat::Decimal, 2, 7);
    const int bullets = doc.add_list_numbering(ListFormat::Bullet, 0);
    const int paren = doc.add_list_numbering(ListFormat::DecimalParenthesis, 0, 3);
    // Levels run from 0 to 8, matching the nine that each definition holds, so 9 is the first one
    // refused.
    EXPECT_THROW(doc.add_list_numbering(ListFormat::Bullet, 9), std::runtime_error);
    Paragraph& item = doc.add_paragraph("seven");
    item.format().num_id = ordered;
    item.format().num_level = 2;
    Paragraph& more = doc.add_paragraph("more of it");
    // Number id 0 is written out and not skipped: it states that the paragraph has no number,
    // which also overrides one that its style would give.
    more.format().num_id = 0;

    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    const Node* num_pr = body[0].child("w:pPr")->child("w:numPr");
    ASSERT_TRUE(num_pr);
    EXPECT_EQ(num_pr->child("w:ilvl")->attr("w:val"), "2");
    EXPECT_EQ(num_pr->child("w:numId")->attr("w:val"), QString::number(ordered));
    EXPECT_EQ(body[1].child("w:pPr")->child("w:numPr")->child("w:numId")->attr("w:val"), "0");

    const Node numbering = package.xml("word/numbering.xml");
    QStringList order;
    std::map<QString, QString> formats;  // abstract id -> level-0 format and level-2 text
    for (const Node& c : numbering.children) {
        order << c.name;
        if (c.name != "w:abstractNum")
            continue;
        const auto levels = c.children_named("w:lvl");
        ASSERT_EQ(levels.size(), 9u);
        // Level 0's format together with level 2's text is enough to tell the definitions apart:
        // "decimal %3." from "decimal %3)". In the text, %3 stands for the number of the third
        // level, which is level 2 counted from 0.
        formats[c.attr("w:abstractNumId")] =
            levels[0]->child("w:numFmt")->attr("w:val") + " " + levels[2]->child("w:lvlText")->attr("w:val");
    }
    // Definitions first, then instances, as the schema orders them.
    EXPECT_EQ(order.lastIndexOf("w:abstractNum") + 1, order.indexOf("w:num"));
    std::map<QString, QString> instances;  // numId -> "format text, ilvl, start"
    for (const Node* n : numbering.children_named("w:num")) {
        const Node* over = n->child("w:lvlOverride");
        // Instances without an override are not the ones made by the calls above, and reading
        // their start would follow a null pointer.
        if (!over)
            continue;
        // For the first list this joins "decimal %3.", level 2 and start 7 into "decimal %3., 2,
        // 7". The start sits on the instance and not on the shared definition, so two lists of one
        // format can begin at different numbers.
        instances[n->attr("w:numId")] = formats[n->child("w:abstractNumId")->attr("w:val")] + ", " +
            over->attr("w:ilvl") + ", " + over->child("w:startOverride")->attr("w:val");
    }
    EXPECT_EQ(instances[QString::number(ordered)], "decimal %3., 2, 7");
    EXPECT_EQ(instances[QString::number(bullets)], QString::fromUtf8("bullet \u25AA, 0, 1"));
    EXPECT_EQ(instances[QString::number(paren)], "decimal %3), 0, 3");
}

TEST(DocxFormatting, new_run_and_paragraph_properties_take_their_schema_places)
{
    Document doc;
    Style link;
    link.type = StyleType::Character;
    link.id = link.name = "Hyperlink";
    doc.add_style(link);
    EXPECT_THROW(doc.add_style(link), std::runtime_error) << "a name is taken once";
    Paragraph& p = doc.add_paragraph();
    // The setters are called in an order unlike the schema's, so the sequence checked below must
    // come from the writer and not from the calls.
    docx::Run& run = p.add_run("x").set_underline().set_strike().set_style("Hyperlink").set_font_name("Consolas").set_bold();
    run.format().superscript = true;
    Border border;
    border.style = BorderStyle::Double;
    border.color = Rgb{1, 2, 3};
    p.format().left_border = border;
    p.format().num_id = 4;
    p.set_space_after(Length::pt(1)).set_alignment(Alignment::Right);

    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    const Node& para = body.front();
    EXPECT_EQ(child_names(para.child("w:pPr")).join(','), "w:numPr,w:pBdr,w:spacing,w:jc");
    const Node* left = para.child("w:pPr")->child("w:pBdr")->child("w:left");
    EXPECT_EQ(left->attr("w:val"), "double");
    // Each colour channel takes two hex digits, so 1, 2, 3 needs its leading zeros.
    EXPECT_EQ(left->attr("w:color"), "010203");
    const QStringList rpr = child_names(para.child("w:r")->child("w:rPr"));
    const QStringList expected = {"w:rStyle", "w:rFonts", "w:b", "w:strike", "w:u", "w:vertAlign"};
    QStringList relevant;
    // Other properties may stand between these, so the list is cut down to the expected names; the
    // filter keeps their order, and a missing or repeated one still fails.
    for (const QString& name : rpr)
        if (expected.contains(name))
            relevant << name;
    EXPECT_EQ(relevant, expected);
}

TEST(DocxTables, header_rows_repeat_and_tables_take_given_widths_and_indent)
{
    Document doc;
    // Widths are in twips. The column of 0 tests the lower limit and comes out as 1.
    Table& table = doc.add_table(3, std::vector<qint64>{1000, 0, 2500}, "Table Grid");
    // A twip is 635 EMU, so this length must come back as exactly 360 twips.
    table.set_header_rows(1).set_indent(Length::emu(360 * 635));
    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    const Node& tbl = body.front();
    EXPECT_EQ(child_names(tbl.child("w:tblPr")).join(','), "w:tblStyle,w:tblW,w:tblInd,w:tblLayout,w:tblLook");
    EXPECT_EQ(tbl.child("w:tblPr")->child("w:tblInd")->attr("w:w"), "360");
    QStringList widths;
    for (const Node* col : tbl.child("w:tblGrid")->children_named("w:gridCol"))
        widths << col->attr("w:w");
    EXPECT_EQ(widths.join(','), "1000,1,2500") << "a column is never narrower than one twip";
    const auto rows = tbl.children_named("w:tr");
    ASSERT_EQ(rows.size(), 3u);
    // The first test guards the second: a row without properties gives a null pointer, as the next
    // row does.
    EXPECT_TRUE(rows[0]->child("w:trPr") && rows[0]->child("w:trPr")->child("w:tblHeader"));
    EXPECT_FALSE(rows[1]->child("w:trPr"));
}

TEST(DocxMedia, pictures_state_their_resolution_and_descriptions_reach_the_drawing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    const struct {
        const char* name;
        // PNG and the other formats state resolution per metre, and 0.0254 m make an inch: 5669
        // gives 143.99 dots per inch and 3780 gives 96.01, hence the tolerance of 0.5.
        int dots_per_meter;  // 0: none stated
        double dpi;
    } cases[] = {{"a.png", 5669, 144.0}, {"b.jpg", 3780, 96.0}, {"c.bmp", 5669, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One image serves all the cases, so both resolutions are set anew before each save.
        image.setDotsPerMeterX(c.dots_per_meter);
        image.setDotsPerMeterY(c.dots_per_meter);
        ASSERT_TRUE(image.save(dir.filePath(c.name)));
        const Media media = load_media(dir.filePath(c.name));
        EXPECT_NEAR(media.dots_per_inch, c.dpi, 0.5);
    }

    Document doc;
    // Uses the a.png saved in the loop above, so this part has to come after it.
    InlinePicture picture = doc.add_picture(load_media(dir.filePath("a.png")), Length::inches(2), Length::inches(1));
    // Quotes and angle brackets would break an XML attribute if written as they are; getting the
    // same text back shows that they were escaped once.
    picture.description = "A \"green\" <box>";
    doc.add_paragraph().add_run().set_picture(picture);
    Package package(doc.to_bytes());
    const std::vector<Node> body = package.body();
    const Node* doc_pr = body.front().descendants("wp:docPr").front();
    EXPECT_EQ(doc_pr->attr("descr"), "A \"green\" <box>");
}

} // namespace

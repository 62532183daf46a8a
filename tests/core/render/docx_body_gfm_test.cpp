// The DOCX body of GitHub-flavoured mode, where pandoc cannot judge it: bookmarks and the links
// and contents entries that lead to them, picture sizes and the images that are not embedded,
// list numbering and its depth, quote borders, code, tables, footnotes, deep nesting, and the
// mode setting itself.
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using docx_probe::Node;
using docx_probe::Package;
using testing_support::StreamCapture;

namespace {

// Tests of drawing run without the web: pictures on it are left as links.
const QVariantMap GFM = {{QStringLiteral("markdown"), QStringLiteral("gfm")},
                         {QStringLiteral("fetch_remote_pictures"), false}};
// The unit is the twentieth of a point, 1440 to the inch: A4 is 11906 wide and each margin takes
// 1440, so 11906 - 2880 = 9026. The picture, table and nesting tests measure against it.
constexpr qint64 TEXT_WIDTH_TWIPS = 9026;  // A4 less two 2.54 cm margins

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// and an empty `console`, and pictures written by one test cannot be found by another.
class GfmDocxBody : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test goes on to write into a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Converts `markdown` (cover and contents as asked); keeps the console lines in `console`.
    Package convert(const QByteArray& markdown, bool toc = false, QVariantMap config = GFM)
    {
        // The names are fixed: a second call in the same test overwrites both files and replaces
        // `console`. Pictures must be written beside doc.md before the call, because the Markdown
        // names them relative to it.
        testing_support::write_file(path("doc.md"), markdown);
        MarkdownConverter converter(config);
        // Begins after the converter is built and ends with this function, so `console` receives
        // what the conversion prints and failure messages of the test itself are not swallowed
        // later.
        StreamCapture out;
        const bool ok = converter.convert_to_docx(path("doc.md"), path("doc.docx"), toc, 3, false);
        console = QString::fromStdString(out.text());
        // A fatal ASSERT needs a function returning void, so a failed conversion is recorded here
        // and the package is still opened and returned.
        EXPECT_TRUE(ok) << console.toStdString();
        return Package(path("doc.docx"));
    }

    // The body's paragraphs, tables flattened away.
    static std::vector<Node> paragraphs(const Package& package)
    {
        // Looks at the direct children of the body alone: a table is skipped together with the
        // paragraphs in its cells, so table tests go through package.body() instead.
        std::vector<Node> out;
        for (const Node& block : package.body())
            if (block.name == "w:p")
                out.push_back(block);
        return out;
    }

    // Reads one attribute of one element in the paragraph's properties. Missing properties or a
    // missing element give a null string, which Qt compares equal to "", so a test can expect ""
    // for a value left to the style.
    static QString ppr_value(const Node& p, const QString& element, const QString& attribute)
    {
        const Node* ppr = p.child("w:pPr");
        const Node* e = ppr ? ppr->child(element) : nullptr;
        return e ? e->attr(attribute) : QString();
    }

    // "numID/LEVEL", "cont" for numbering id 0, or "-" without numbering.
    static QString numbering(const Node& p)
    {
        // A paragraph with numbering must hold w:numId, and w:ilvl as well unless the id is 0,
        // since both are followed without a check. Id 3 at level 0 gives "num3/0"; id 0 is how a
        // paragraph says it has no number of its own, as a later paragraph of a list item does.
        const Node* ppr = p.child("w:pPr");
        const Node* num = ppr ? ppr->child("w:numPr") : nullptr;
        if (!num)
            return QStringLiteral("-");
        const QString id = num->child("w:numId")->attr("w:val");
        return id == "0" ? QStringLiteral("cont") : "num" + id + "/" + num->child("w:ilvl")->attr("w:val");
    }

    // Gives the line style of the left border, such as "single", or a null string for a paragraph
    // without borders. Where borders exist, a left one must be among them.
    static QString left_border(const Node& p)
    {
        const Node* ppr = p.child("w:pPr");
        const Node* borders = ppr ? ppr->child("w:pBdr") : nullptr;
        return borders ? borders->child("w:left")->attr("w:val") : QString();
    }

    // Removed with all its files when the fixture is destroyed, so documents and pictures last as
    // long as the test that made them.
    QTemporaryDir dir;
    QString console;
};

TEST_F(GfmDocxBody, headings_are_bookmarked_and_links_and_contents_entries_lead_to_them)
{
    // The four links cover a repeated heading (the second Intro gets -1), a percent-encoded id
    // (%C3%BC is ü), a target in another letter case, and a target that no heading has.
    const Package package = convert("# Intro\n\n## Über uns\n\n## Intro\n\n"
                                    "[x](#intro-1) [y](#%C3%BCber-uns) [z](#Intro) [w](#nowhere)\n",
                                    true);
    const std::vector<Node> body = paragraphs(package);
    QStringList bookmarks;
    for (const Node& p : body)
        if (const Node* b = p.child("w:bookmarkStart"))
            bookmarks << b->attr("w:name");
    // Names Word takes; a heading whose id it would not take gets one of its own.
    EXPECT_EQ(bookmarks.join(','), "intro,_Heading1,intro-1");

    QStringList anchors;
    for (const Node& p : body)
        for (const Node* link : p.descendants("w:hyperlink"))
            anchors << docx_probe::text_of(*link) + "->" + link->attr("w:anchor");
    // The first three come from the contents, in heading order, the other four from the paragraph.
    // Contents and links must agree on the replaced name _Heading1, or one of them would lead
    // nowhere. The link without a heading keeps its anchor as written.
    EXPECT_EQ(anchors.join(','), QString::fromUtf8("Intro->intro,Über uns->_Heading1,Intro->intro-1,x->intro-1,"
                                                   "y->_Heading1,z->intro,w->nowhere"));

    // Contents entries keep the classic look: the level-1 entry green, bold, 12 pt.
    const Node& entry = body[2];
    // Two paragraphs stand before the entries, so index 2 is the first entry. Word counts sizes in
    // half-points, hence sz=24 for 12 pt.
    const Node* run = entry.child("w:hyperlink")->child("w:r");
    EXPECT_EQ(docx_probe::run_format(*run), "b sz=24 color=39A751");
}

// The checksum PNG puts at the end of each chunk, computed bit by bit with the reversed CRC-32
// polynomial. Empty input gives 0, and the four letters IEND give 0xAE426082.
quint32 crc32_of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // char may be signed: without the cast, a byte from 0x80 up would be sign-extended and
        // disturb the upper 24 bits too.
        crc ^= static_cast<quint8>(c);
        // The bracket at the end is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in exactly when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG file that says it holds `width` x `height` pixels; its pixel data is not there.
QByteArray png_header(quint32 width, quint32 height)
{
    // Writes a chunk as length, type, data and checksum. The length counts the data alone, while
    // the checksum covers type and data; a reader may reject the chunk if either is computed over
    // the wrong part.
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out;
        const quint32 length = static_cast<quint32>(data.size());
        // PNG numbers have their highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20.
        for (int shift : {24, 16, 8, 0})
            out += static_cast<char>((length >> shift) & 0xFF);
        out += type + data;
        const quint32 crc = crc32_of(type + data);
        for (int shift : {24, 16, 8, 0})
            out += static_cast<char>((crc >> shift) & 0xFF);
        return out;
    };
    QByteArray ihdr;
    for (quint32 v : {width, height})
        for (int shift : {24, 16, 8, 0})
            ihdr += static_cast<char>((v >> shift) & 0xFF);
    // The explicit length is needed because the literal holds zero bytes, at the first of which a
    // plain C string would end. With the two sizes this makes the 13 bytes an IHDR chunk must
    // have.
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, '\0')) +
        chunk("IEND", {});
}

TEST_F(GfmDocxBody, pictures_take_their_resolution_or_the_configured_dpi_within_the_text_width)
{
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::green);
    // PNG stores dots per metre: 11811 x 0.0254 is 300 dots per inch, rounded, so 300 pixels make
    // one inch.
    image.setDotsPerMeterX(11811);  // 300 dpi
    image.setDotsPerMeterY(11811);
    ASSERT_TRUE(image.save(path("sharp.png")));
    // The copy keeps the 300 dpi, and with it the same pixels, so the difference in shown size
    // between the two files comes from the format alone.
    ASSERT_TRUE(QImage(image).save(path("plain.bmp")));
    QImage wide(4000, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(path("wide.jpg")));

    QVariantMap config = GFM;
    // Changes the test's own copy, as GFM is shared by the other tests. The value is far from 300,
    // so each picture's size tells which resolution was used.
    config.insert("dpi", 100);
    const Package package = convert("![sharp](sharp.png) ![plain](plain.bmp)\n\n> ![wide](wide.jpg)\n", false, config);
    QStringList sizes;
    // Drawing sizes are in units of 914400 to the inch, so dividing by 9144 gives hundredths of an
    // inch.
    for (const Node& p : paragraphs(package))
        for (const Node* extent : p.descendants("wp:extent"))
            sizes << QStringLiteral("%1x%2").arg(extent->attr("cx").toLongLong() / 9144.0, 0, 'f', 1).arg(
                         extent->attr("cy").toLongLong() / 9144.0, 0, 'f', 1);
    // Hundredths of an inch: 300 px at 300 dpi; a BMP's stated resolution is not read, so 100 dpi;
    // the wide one as wide as the text beside one quote level (0.2 in).
    const double quoted = (TEXT_WIDTH_TWIPS - 288) / 14.4;
    EXPECT_EQ(sizes.join(','), QStringLiteral("100.0x50.0,300.0x150.0,%1x%2")
                                   .arg(quoted, 0, 'f', 1)
                                   .arg(quoted / 40, 0, 'f', 1));
    QStringList descriptions;
    for (const Node& p : paragraphs(package))
        for (const Node* pr : p.descendants("wp:docPr"))
            descriptions << pr->attr("descr");
    EXPECT_EQ(descriptions.join(','), "sharp,plain,wide");
    EXPECT_TRUE(console.isEmpty()) << console.toStdString();

    // Stored with at most 100 pixels per inch of the size shown: the sharp and the wide picture
    // are scaled down, the plain one already has no more.
    QStringList pixels;
    for (const Node& p : paragraphs(package))
        for (const Node* blip : p.descendants("a:blip")) {
            // Follows the drawing to its file: the embed id names a relationship, its target names
            // the part, and the part's bytes are decoded, so the pixels counted are those really
            // stored.
            const QImage stored = QImage::fromData(
                package.bytes(package.relationship_target("word/document.xml", blip->attr("r:embed"))));
            pixels << QStringLiteral("%1x%2").arg(stored.width()).arg(stored.height());
        }
    // 606.8 hundredths of an inch at 100 pixels per inch round up to 607 pixels, and 607 / 40 =
    // 15.2 rounds to a height of 15. The plain picture is shown three inches wide, so its 300
    // pixels fit the limit exactly.
    const int wide_pixels = static_cast<int>(std::ceil(quoted));
    EXPECT_EQ(pixels.join(','), QStringLiteral("100x50,300x150,%1x%2").arg(wide_pixels).arg(qRound(wide_pixels / 40.0)));
}

TEST_F(GfmDocxBody, images_that_are_not_embedded_show_their_description_with_one_warning_each)
{
    // 400 million pixels claimed by a file of under a hundred bytes. The chunks carry right
    // checksums, so the size can be read from the header, and the warning expected below is about
    // that size, not about damage.
    testing_support::write_file(path("bomb.png"), png_header(20000, 20000));
    // Plain text under a picture's name: the extension alone must not get it embedded.
    testing_support::write_file(path("fake.png"), "no picture at all");
    const Package package = convert("![Build](https://ci.example/b.svg) ![Build](https://ci.example/b.svg)\n\n"
                                    "![](https://ci.example/no-alt.png)\n\n"
                                    "![Chart](missing/chart.png)\n\n![Bomb](bomb.png)\n\n![Fake](fake.png)\n\n"
                                    "[![Badge](https://ci.example/badge.svg)](https://ci.example/)\n");
    QStringList shown;
    for (const Node& p : paragraphs(package)) {
        EXPECT_TRUE(p.descendants("w:drawing").empty());
        QStringList parts;
        // Goes through direct children in order, so a link's text is not counted a second time as
        // a plain run. A link is written as its text in brackets followed by its target, and
        // paragraph properties are passed over.
        for (const Node& c : p.children) {
            if (c.name == "w:hyperlink")
                parts << "[" + docx_probe::text_of(c) + "]" + package.relationship_target("word/document.xml", c.attr("r:id"));
            else if (c.name == "w:r")
                parts << docx_probe::text_of(c);
        }
        shown << parts.join("");
    }
    // The "word/" before each address comes from the probe, which gives targets relative to the
    // document's folder. A picture without alternative text shows its address, and a picture
    // inside a link keeps the outer link's target rather than its own.
    EXPECT_EQ(shown.join('\n'), "[Build]word/https://ci.example/b.svg [Build]word/https://ci.example/b.svg\n"
                                 "[https://ci.example/no-alt.png]word/https://ci.example/no-alt.png\nChart\nBomb\n"
                                 "Fake\n[Badge]word/https://ci.example/");
    // Seven images give six lines because the Build picture, used twice, is reported once. The
    // count is checked fatally since the lines are indexed below.
    const QStringList lines = console.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6) << console.toStdString();
    // Each names the file it comes from.
    EXPECT_EQ(lines[0], "doc.md: Remote image not fetched: https://ci.example/b.svg (fetching pictures from the web "
                        "is off); its description links to it");
    EXPECT_EQ(lines[2], "doc.md: Image not found: missing/chart.png; its description is shown instead");
    EXPECT_EQ(lines[3], "doc.md: Image not embedded: bomb.png (above 100 megapixels (20000 x 20000 pixels)); its "
                        "description is shown instead");
    EXPECT_TRUE(lines[4].startsWith("doc.md: Image not embedded: fake.png (")) << lines[4].toStdString();
}

TEST_F(GfmDocxBody, lists_number_per_list_to_nine_levels_and_show_task_boxes)
{
    // Two spaces more per level nest each item in the one before, eleven deep: two beyond the nine
    // levels a Word list can have.
    QByteArray deep;
    for (int level = 0; level < 11; ++level)
        deep += QByteArray(level * 2, ' ') + "- level " + QByteArray::number(level + 1) + "\n";
    // The paragraph "break" separates the first two lists. After them, the change of marker starts
    // a new list each time: from "2)" to "-", then from "-" to "+".
    const Package package = convert("7. seven\n8. eight\n\nbreak\n\n1) one\n\n   loose\n2) two\n\n" + deep +
                                    "\n+ [ ] open\n+ [x] done\n");
    QStringList items;
    for (const Node& p : paragraphs(package))
        items << numbering(p) + " after=" + ppr_value(p, "w:spacing", "w:after") + " " + docx_probe::text_of(p);
    // Six paragraphs up to "two", eleven levels and two tasks make 19, so level n is at index 5 +
    // n and the tasks are at 17 and 18.
    ASSERT_EQ(items.size(), 19);
    // A tight list's items sit close, the last one keeps its distance to what follows.
    EXPECT_EQ(items.mid(0, 7).join('\n'), QStringList({"num3/0 after=0 seven", "num3/0 after=160 eight",
                                                       "- after= break", "num4/0 after= one", "cont after= loose",
                                                       "num4/0 after= two", "num5/0 after=0 level 1"})
                                                .join('\n'));
    // Levels 1 to 9 numbered, each list its own instance; deeper ones show their bullet as text.
    EXPECT_EQ(items[14], "num13/8 after=0 level 9");
    EXPECT_EQ(items[15], QString::fromUtf8("- after=0 \u2022\tlevel 10"));
    EXPECT_EQ(items[17], QString::fromUtf8("num14/0 after=0 \u2610 open"));
    EXPECT_EQ(items[18], QString::fromUtf8("num14/0 after=160 \u2611 done"));

    const Node numbering = package.xml("word/numbering.xml");
    // Collects the start number of each list that overrides its definition's. An id that is not
    // there reads as an empty string and fails the comparison.
    std::map<QString, QString> starts;
    for (const Node* n : numbering.children_named("w:num"))
        if (const Node* over = n->child("w:lvlOverride"))
            starts[n->attr("w:numId")] = over->child("w:startOverride")->attr("w:val");
    EXPECT_EQ(starts["3"], "7");
    EXPECT_EQ(starts["4"], "1");

    // Numbers as written on every level, as GitHub shows them: no letters or roman numerals below.
    QString abstract_id;
    // A list instance does not hold its formats: its id leads to the abstract definition, and the
    // levels are read there. If either step found nothing, the list of formats would stay empty
    // and the last check would fail.
    for (const Node* n : numbering.children_named("w:num"))
        if (n->attr("w:numId") == "3")
            abstract_id = n->child("w:abstractNumId")->attr("w:val");
    QStringList formats;
    for (const Node* a : numbering.children_named("w:abstractNum"))
        if (a->attr("w:abstractNumId") == abstract_id)
            for (const Node* level : a->children_named("w:lvl"))
                formats << level->child("w:numFmt")->attr("w:val");
    EXPECT_EQ(formats, QStringList(9, "decimal"));
}

TEST_F(GfmDocxBody, quotes_indent_per_level_each_with_its_left_border)
{
    const Package package = convert("> one\n> > two\n> > > three\n> > > > four\n");
    QStringList quotes;
    for (const Node& p : paragraphs(package))
        quotes << docx_probe::text_of(p) + " " + ppr_value(p, "w:ind", "w:left") + " " + left_border(p);
    // 288 twips, a fifth of an inch, are added per level, so the third level stands at 864. The
    // border changes up to the third level and stays triple from there on, while the indent goes
    // on growing.
    EXPECT_EQ(quotes.join(','), "one 288 single,two 576 double,three 864 triple,four 1152 triple");
}

TEST_F(GfmDocxBody, code_keeps_every_character_in_the_classic_look)
{
    // Holds what is easily lost on the way through XML: spaces at both ends, a tab, a line break,
    // and the characters that need escaping.
    const QByteArray code = "  if (a < b && c > \"d\")\n\treturn 'e';  ";
    const Package package = convert("```c\n" + code + "\n```\n\n    indented\n");
    const std::vector<Node> body = paragraphs(package);
    // One paragraph for each code block: the line break inside the fenced code must not split it
    // into two.
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(docx_probe::text_of(body[0]), QString::fromUtf8(code));
    EXPECT_EQ(ppr_value(body[0], "w:pStyle", "w:val"), "SourceCode");
    EXPECT_EQ(ppr_value(body[0], "w:ind", "w:left"), "432");
    EXPECT_EQ(docx_probe::text_of(body[1]), "indented");
    const Node styles = package.xml("word/styles.xml");
    for (const Node* s : styles.children_named("w:style")) {
        if (s->attr("w:styleId") == "SourceCode") {
            EXPECT_EQ(docx_probe::run_format(*s), "font=Consolas sz=18");
            EXPECT_EQ(s->child("w:pPr")->child("w:spacing")->attr("w:before"), "120");
        }
    }
}

TEST_F(GfmDocxBody, tables_have_a_bold_repeated_header_aligned_columns_and_widths_from_content)
{
    // The last row has one cell for three columns, and the Notes cell mixes a link with styled
    // text, which makes it the longest content.
    const Package package = convert("| Name | Count | Notes |\n|:-----|------:|:-----:|\n"
                                    "| a | 1 | a [link](https://t.org) with *style* |\n| b |\n");
    const std::vector<Node> body = package.body();
    ASSERT_EQ(body[0].name, "w:tbl");
    const Node& tbl = body[0];
    EXPECT_EQ(tbl.child("w:tblPr")->child("w:tblStyle")->attr("w:val"), "TableGrid");
    // The widths are read from the grid in twips. Their sum may fall short of the text width but
    // not pass it, or the table would run into the margin.
    QList<int> widths;
    for (const Node* col : tbl.child("w:tblGrid")->children_named("w:gridCol"))
        widths << col->attr("w:w").toInt();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_LT(widths[0], widths[2]) << "the long column is wider";
    EXPECT_LE(widths[0] + widths[1] + widths[2], TEXT_WIDTH_TWIPS);
    const auto rows = tbl.children_named("w:tr");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->child("w:trPr")->child("w:tblHeader"));
    QStringList header;
    // Each header cell is one run, so three times "b" means that every heading is bold and has no
    // other format.
    for (const Node* r : rows[0]->descendants("w:r"))
        header << docx_probe::run_format(*r);
    EXPECT_EQ(header.join(','), "b,b,b");
    QStringList alignment;
    for (const Node* tc : rows[1]->children_named("w:tc"))
        alignment << ppr_value(*tc->child("w:p"), "w:jc", "w:val");
    EXPECT_EQ(alignment.join(','), "left,right,center");
    EXPECT_EQ(rows[1]->descendants("w:hyperlink").size(), 1u);
    EXPECT_EQ(rows[2]->children_named("w:tc").size(), 3u) << "a short row is padded";
}

TEST_F(GfmDocxBody, footnotes_are_word_notes_and_each_reference_gets_its_note)
{
    const Package package = convert("One[^a], two[^b], one again[^a].\n\n[^a]: Note *a* with [^b].\n\n"
                                    "    - a list in it\n\n[^b]: Note b.\n");
    const std::vector<Node> body = paragraphs(package);
    QStringList refs;
    for (const Node* r : body[0].descendants("w:footnoteReference"))
        refs << r->attr("w:id");
    // Three references, three notes: the second reference to a does not reuse note 1 but gets a
    // copy under id 3.
    EXPECT_EQ(refs.join(','), "1,2,3");
    const Node notes = package.xml("word/footnotes.xml");
    QStringList texts;
    for (const Node* n : notes.children_named("w:footnote")) {
        // Ids up to 0 belong to the separator lines Word keeps among the footnotes, not to notes
        // of the text.
        if (n->attr("w:id").toInt() <= 0)
            continue;
        QStringList paragraphs;
        for (const Node* p : n->children_named("w:p"))
            paragraphs << docx_probe::text_of(*p).simplified();
        texts << paragraphs.join('|');
    }
    // A note cannot hold a note: its reference shows the number GitHub gives it.
    EXPECT_EQ(texts.join('\n'), "Note a with 2.|a list in it\nNote b.\nNote a with 2.|a list in it");
    // One mark per note, so the copied note has its own as well, and the list inside note a must
    // still be numbered as a list.
    EXPECT_EQ(notes.descendants("w:footnoteRef").size(), 3u);
    EXPECT_FALSE(notes.descendants("w:numPr").empty());
}

TEST_F(GfmDocxBody, many_references_to_a_long_note_repeat_it_within_bounds)
{
    QByteArray markdown;
    for (int i = 0; i < 40; ++i)
        markdown += "Ref[^long].\n";
    markdown += "\n[^long]: start\n";
    // With its first line the note has 1001 paragraphs; repeating it for all 40 references would
    // make over forty thousand.
    for (int i = 0; i < 1000; ++i)
        markdown += "\n    paragraph " + QByteArray::number(i) + "\n";
    const Package package = convert(markdown);
    const Node notes = package.xml("word/footnotes.xml");
    int full = 0, pointers = 0;
    for (const Node* n : notes.children_named("w:footnote")) {
        const QString text = docx_probe::text_of(*n);
        // The last paragraph's text shows that a note was written to its end. The other notes must
        // be short ones that point to note 1.
        full += text.contains("paragraph 999");
        pointers += text.contains("See note 1.");
    }
    // Every reference must have one kind of note or the other. Twenty repeats are 20 x 1001 =
    // 20020 blocks, so the upper limit is the first note and twenty copies of it.
    EXPECT_EQ(full + pointers, 40);
    EXPECT_GE(full, 2);
    EXPECT_LE(full, 21) << "repeats stop at about twenty thousand blocks";
}

TEST_F(GfmDocxBody, a_hundred_thousand_nested_markers_give_a_sound_document)
{
    // Quotes alone, bullets alone, and both in turn, where each unit opens two containers, so the
    // last case nests two hundred thousand deep. The text at the bottom must survive all of them.
    for (const QByteArray& unit : {QByteArray("> "), QByteArray("- "), QByteArray("1. > ")}) {
        SCOPED_TRACE(unit.toStdString());
        const Package package = convert(unit.repeated(100000) + "deep text\n");
        const std::vector<Node> body = paragraphs(package);
        ASSERT_FALSE(body.empty());
        EXPECT_TRUE(docx_probe::text_of(body.back()).endsWith("deep text"))
            << docx_probe::text_of(body.back()).right(40).toStdString();
        int deepest_level = 0;
        qint64 widest_indent = 0;
        for (const Node& p : body) {
            const QString number = numbering(p);
            // Takes the level after the slash, 8 from "num13/8", and skips paragraphs without a
            // number of their own.
            if (number.startsWith("num"))
                deepest_level = std::max(deepest_level, number.section('/', 1).toInt());
            widest_indent = std::max(widest_indent, ppr_value(p, "w:ind", "w:left").toLongLong());
        }
        EXPECT_LE(deepest_level, 8);
        // Indents stop growing at half the text width, 4513 twips, with 432 more allowed. Without
        // a limit the text would be pushed off the page.
        EXPECT_LE(widest_indent, TEXT_WIDTH_TWIPS / 2 + 432);
    }
}

TEST(MarkdownMode, the_setting_picks_the_reading_and_unknown_values_fall_back_to_classic)
{
    const struct {
        QVariant value;  // invalid: no key
        const char* mode;
        const char* warning;
    } cases[] = {
        {QVariant(), "classic", ""},
        {QStringLiteral("classic"), "classic", ""},
        {QStringLiteral("gfm"), "gfm", ""},
        {QStringLiteral(" GFM "), "gfm", ""},
        {QStringLiteral("github"), "classic", "Unknown Markdown mode 'github' (classic or gfm); classic is used"},
        {QStringLiteral(""), "classic", "Unknown Markdown mode '' (classic or gfm); classic is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        QVariantMap config;
        // An invalid value leaves the key out altogether, which tests the default; that case must
        // give no warning.
        if (c.value.isValid())
            config.insert("markdown", c.value);
        // Must begin before the converter is built, because the setting is read there and the
        // check below is that building it prints nothing.
        StreamCapture out;
        MarkdownConverter converter(config);
        EXPECT_EQ(markdown_mode_name(converter.options().markdown), c.mode);
        EXPECT_EQ(converter.warnings().join('|'), c.warning);
        EXPECT_EQ(out.text(), "") << "the log and the command line show it";
    }
}

TEST_F(GfmDocxBody, batches_and_merged_documents_read_gfm_and_the_pdf_is_made_too)
{
    // Each file's pictures sit beside it, under the same name.
    ASSERT_TRUE(QDir(dir.path()).mkpath("in") && QDir(dir.path()).mkpath("other"));
    // The two files named pic.png differ in colour, so a picture looked up or stored by its name
    // alone would show up as a single media file below.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path("in/pic.png")));
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path("other/pic.png")));
    testing_support::write_file(path("in/a.md"), "# A\n\nSee [b](https://b.org).\n\n![blue](pic.png)\n");
    testing_support::write_file(path("other/b.md"), "# B\n\n| x |\n|---|\n| 1 |\n\n![red](pic.png)\n");
    MarkdownConverter converter(GFM);
    StreamCapture out;
    // The merged run reports under the key "merged"; the run below that makes separate documents
    // reports under each source path.
    const BatchResult merged =
        converter.batch_convert({path("in/a.md"), path("other/b.md")}, path("out"), true);
    EXPECT_TRUE(merged.value("merged")) << out.text();
    Package package(path("out/merged.docx"));
    const std::vector<Node> body = package.body();
    int tables = 0, links = 0, pictures = 0;
    for (const Node& block : body) {
        tables += block.name == "w:tbl";
        links += static_cast<int>(block.descendants("w:hyperlink").size());
        pictures += static_cast<int>(block.descendants("w:drawing").size());
    }
    EXPECT_EQ(tables, 1);
    EXPECT_GE(links, 3) << "the link and two contents entries";
    EXPECT_EQ(pictures, 2);
    int media = 0;
    for (const auto& [name, data] : package.parts())
        media += name.startsWith("word/media/");
    EXPECT_EQ(media, 2) << "two different pictures";
    // A picture looked for in the wrong folder would leave a warning that contains this word.
    EXPECT_EQ(out.text().find("Image"), std::string::npos) << out.text();

    EXPECT_TRUE(converter.convert_to_pdf(path("in/a.md"), path("out/a.pdf")));
    EXPECT_TRUE(converter.batch_convert({path("in/a.md"), path("other/b.md")}, path("out"), false).value(path("other/b.md")));
    // Counts in the raw XML that b.md on its own still finds the picture in its folder, though the
    // same converter has already handled the other pic.png.
    EXPECT_EQ(Package(path("out/b.docx")).bytes("word/document.xml").count("<w:drawing>"), 1);
    EXPECT_TRUE(testing_support::read_file(path("out/a.pdf")).startsWith("%PDF"));
}

} // namespace

// DOCX documents built on a reference document: its styles, numbering, fonts and page are used,
// ours fill the gaps, and a file that cannot serve leaves one warning and our template.
#include "core/convert/converter.h"
#include "core/docx/document.h"
#include "core/docx/package.h"
#include "core/logging/app_log.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using docx_probe::Node;
using docx_probe::Package;
using testing_support::StreamCapture;

namespace {

// One body with every construct the tests look up later: the heading, bullet, step and code texts
// are search keys in the helpers below, so changing a word here breaks the lookups rather than the
// converter. The words "link" and "code" are each marked up alone because two tests compare them
// with the whole text of a run.
const QByteArray BODY = "# Heading one\n\nText with a [link](https://example.com) and `code`.\n\n"
                        "- first bullet\n- second bullet\n\n1. step one\n2. step two\n\n## Heading two\n\n"
                        "```python\nx = 1\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";

class ReferenceDoc : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to write
    // files without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Converts BODY with the converter settings; returns the written package's path.
    QString convert(const QVariantMap& config, bool* ok = nullptr, std::string* console = nullptr)
    {
        // The names in.md and out.docx are fixed, so a second call in one test works on the same
        // two paths. The table of bad references relies on this and looks at each package before
        // it converts again.
        testing_support::write_file(path("in.md"), BODY);
        MarkdownConverter converter(config);
        // Read before any conversion, so this holds just what the constructor reported about the
        // settings. Joining the list lets one isEmpty() check prove that there was no warning at
        // all.
        last_warning = converter.warnings().join(QLatin1Char('|'));
        // Capture starts after the converter is built, so the text covers the conversion and
        // serves as the message when that fails.
        StreamCapture out;
        const bool written = converter.convert_to_docx(path("in.md"), path("out.docx"), true, 3, true);
        const std::string text = out.text();
        // A caller that passes `ok` judges the outcome itself, with its own message; without it a
        // failed conversion is recorded as a test failure here.
        if (ok)
            *ok = written;
        else
            EXPECT_TRUE(written) << text;
        if (console)
            *console = text;
        return path("out.docx");
    }

    QTemporaryDir dir;
    QString last_warning;
};

QVariantMap with_reference(const QString& reference)
{
    return {{"reference_doc", reference}, {"syntax_style", "github"}};
}

// The style definition named `name` (case ignored) in the package's styles.
const Node* style_named(const Node& styles, const QString& name)
{
    // The first match wins and the result points into `styles`, so the tree has to outlive it.
    // Passing a temporary tree works only when the pointer is used up within the same expression,
    // as some tests do. A style without a w:name is passed over.
    for (const Node* style : styles.children_named("w:style")) {
        const Node* n = style->child("w:name");
        // Case is ignored because Word stores built-in names such as "heading 1" in lower case
        // while programs show and accept "Heading 1".
        if (n && n->attr("w:val").compare(name, Qt::CaseInsensitive) == 0)
            return style;
    }
    return nullptr;
}

// The style id each body paragraph names, with the paragraph's text.
std::vector<std::pair<QString, QString>> paragraph_styles(const Package& package)
{
    std::vector<std::pair<QString, QString>> out;
    // Looks at the direct children of the body, so paragraphs inside table cells are not listed.
    for (const Node& block : package.body()) {
        if (block.name != "w:p")
            continue;
        const Node* ppr = block.child("w:pPr");
        const Node* style = ppr ? ppr->child("w:pStyle") : nullptr;
        // A paragraph without w:pStyle gets an empty id, which in WordprocessingML means the
        // default paragraph style. It stays in the list so that its text can still be found.
        out.emplace_back(style ? style->attr("w:val") : QString(), docx_probe::text_of(block));
    }
    return out;
}

// The style of the last paragraph holding `text` (the body's, after the table of contents).
QString style_id_of_text(const Package& package, const QString& text)
{
    // This marker keeps "no paragraph holds the text" apart from "the paragraph names no style",
    // which gives an empty string.
    QString found = "<none>";
    for (const auto& [style, paragraph] : paragraph_styles(package)) {
        if (paragraph.contains(text))
            found = style;
    }
    return found;
}

// Whether the paragraphs holding `text` are numbered, through their own numbering or their style's,
// with a list level whose format is `format` ("bullet", "decimal").
QString list_format_of(const Package& package, const QString& text)
{
    const Node styles = package.xml("word/styles.xml");
    const Node numbering = package.xml("word/numbering.xml");
    // The first paragraph holding the text decides the answer, unlike style_id_of_text, which
    // takes the last. From there the search goes from numId to w:num, to w:abstractNum and to the
    // format of its level.
    for (const Node& block : package.body()) {
        if (block.name != "w:p" || !docx_probe::text_of(block).contains(text))
            continue;
        QString num_id;
        const Node* ppr = block.child("w:pPr");
        // Numbering set on the paragraph itself comes first, since it overrides what the style
        // says. If it is found, the loop over styles below does not run.
        if (const Node* num = ppr ? ppr->child("w:numPr") : nullptr)
            num_id = num->child("w:numId")->attr("w:val");
        QString style_id = ppr && ppr->child("w:pStyle") ? ppr->child("w:pStyle")->attr("w:val") : QString();
        // Climbs the w:basedOn chain until a style supplies a numId. For a paragraph in a style
        // without w:numPr, based on one with numId 4, the first pass finds nothing and moves to
        // the parent, and the second sets num_id to 4 and ends the loop. The limit of 10 stops a
        // chain that loops back on itself.
        for (int depth = 0; num_id.isEmpty() && !style_id.isEmpty() && depth < 10; ++depth) {
            const Node* style = nullptr;
            for (const Node* s : styles.children_named("w:style")) {
                if (s->attr("w:styleId") == style_id)
                    style = s;
            }
            if (!style)
                break;
            const Node* sppr = style->child("w:pPr");
            if (const Node* num = sppr ? sppr->child("w:numPr") : nullptr)
                num_id = num->child("w:numId")->attr("w:val");
            // An empty id at the root of the chain ends the loop with num_id still empty, which
            // comes out as "unnumbered" below.
            style_id = style->child("w:basedOn") ? style->child("w:basedOn")->attr("w:val") : QString();
        }
        QString abstract_id;
        // A numId is not the list definition itself: the w:num instance with that number points to
        // the w:abstractNum that holds the levels. A numId of 0, which switches inherited
        // numbering off, normally matches no instance and so also ends as "unnumbered".
        for (const Node* num : numbering.children_named("w:num")) {
            if (num->attr("w:numId") == num_id)
                abstract_id = num->child("w:abstractNumId")->attr("w:val");
        }
        for (const Node* abstract : numbering.children_named("w:abstractNum")) {
            // The first level stands for the list, which is enough because the lists in BODY are
            // not nested. A definition without levels is passed over, so numbering that points to
            // one does not count as a visible bullet or number.
            if (abstract->attr("w:abstractNumId") == abstract_id && !abstract->children_named("w:lvl").empty())
                return abstract->children_named("w:lvl").front()->child("w:numFmt")->attr("w:val");
        }
        return "unnumbered";
    }
    return "<no paragraph>";
}

// What an outside reader (python-docx) makes of a style: "size color font".
QString python_docx_style(const QString& docx_file, const QString& style)
{
    // A second reader guards against our probe and our writer sharing the same mistake. The script
    // compares names in lower case and prints "-" for a value the style does not set. Taking [0]
    // raises an error when no style has the name, so the exit code check fails instead of an empty
    // string being compared.
    const auto result = testing_support::run_process(
        "/usr/bin/python3",
        {"-c",
         "import sys, docx\n"
         "s = [s for s in docx.Document(sys.argv[1]).styles if (s.name or '').lower() == sys.argv[2].lower()][0]\n"
         "print(s.font.size.pt if s.font.size else '-', s.font.color.rgb if s.font.color.type else '-', "
         "s.font.name or '-')\n",
         docx_file, style});
    EXPECT_EQ(result.exit_code, 0) << result.err.toStdString();
    return QString::fromUtf8(result.out).trimmed();
}

TEST_F(ReferenceDoc, a_libreoffice_document_gives_its_headings_lists_fonts_and_page)
{
    // The expected values from here on are those of the sample file in the test data, so a change
    // to that file has to be matched here.
    const QString file = convert(with_reference(testing_support::data_path("reference/house_style_libreoffice.docx")));
    EXPECT_TRUE(last_warning.isEmpty()) << last_warning.toStdString();
    const Package package(file);
    const Node styles = package.xml("word/styles.xml");

    // Heading 1 is the reference's: 30 pt red serif, not our green, bold 24 pt.
    const Node* heading = style_named(styles, "heading 1");
    ASSERT_TRUE(heading);
    // w:sz counts half points, so sz=60 is 30 pt; python-docx below reports the same size as 30.0.
    // The absence of "b" in the string also shows that our bold did not leak into the reference's
    // style.
    EXPECT_EQ(docx_probe::run_format(*heading).toStdString(), "font=Liberation Serif sz=60 color=FF0000");
    EXPECT_EQ(python_docx_style(file, "Heading 1").toStdString(), "30.0 FF0000 Liberation Serif");
    // Paragraphs refer to a style by id, not by name, and the id may be the reference's own. It is
    // therefore taken from the style just found instead of being written out.
    EXPECT_EQ(style_id_of_text(package, "Heading one").toStdString(), QString(heading->attr("w:styleId")).toStdString());
    EXPECT_EQ(python_docx_style(file, "Heading 2").toStdString(), "18.0 800000 Liberation Serif");
    // Its body text colour and fonts come with Normal and the document defaults.
    EXPECT_EQ(docx_probe::run_format(*style_named(styles, "Normal")).toStdString(), "font=Liberation Sans sz=22 color=1F3864");
    // Compares raw bytes, so it also depends on the order of attributes and on no white space
    // between these elements.
    EXPECT_TRUE(package.bytes("word/styles.xml").contains("<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Liberation Sans\""));
    EXPECT_TRUE(package.has("word/fontTable.xml"));

    // What it lacks comes from our template, and lists still show bullets and numbers.
    for (const char* ours : {"heading 3", "List Bullet", "List Number", "Table Grid"})
        EXPECT_TRUE(style_named(styles, ours)) << ours;
    EXPECT_EQ(list_format_of(package, "first bullet").toStdString(), "bullet");
    EXPECT_EQ(list_format_of(package, "step one").toStdString(), "decimal");

    // Its Letter page with its margins; cover, contents, header and footer are still made.
    const std::vector<Node> body = package.body();
    // The properties of the last section are the last child of the body, after all paragraphs. The
    // check on the name keeps the reads below from running on some other element.
    const Node* sect = body.back().name == "w:sectPr" ? &body.back() : nullptr;
    ASSERT_TRUE(sect);
    // Page measures are in twentieths of a point, 1440 to the inch: 12240 by 15840 is 8.5 by 11
    // inches, the left margin of 1800 is 1.25 inches and the top margin of 1080 is 0.75.
    EXPECT_EQ(sect->child("w:pgSz")->attr("w:w"), "12240");
    EXPECT_EQ(sect->child("w:pgSz")->attr("w:h"), "15840");
    EXPECT_EQ(sect->child("w:pgMar")->attr("w:left"), "1800");
    EXPECT_EQ(sect->child("w:pgMar")->attr("w:top"), "1080");
    EXPECT_EQ(sect->child("w:pgMar")->attr("w:header"), "720");  // it says 0: ours stays
    EXPECT_TRUE(docx_probe::text_of(body.front()).isEmpty());      // the cover's empty lines
    const auto paragraphs = paragraph_styles(package);
    EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(),
                            [](const auto& p) { return p.second == "Table of Contents"; }));
    EXPECT_TRUE(package.bytes("word/footer1.xml").contains("Velmor Code"));
}

TEST_F(ReferenceDoc, a_document_of_our_own_writer_gives_its_changed_styles_and_page)
{
    docx::Document reference;
    // Changes three properties that can be told apart in the result: 30 pt comes back as sz=60,
    // and blue 170 is AA in hexadecimal, hence 0000AA.
    reference.style("Heading 1").set_font_color({0, 0, 170}).set_size(docx::Length::pt(30)).set_font_name("Georgia");
    reference.style("Normal").set_font_name("Cambria");
    docx::PageSetup& page = reference.sections().front().page();
    // `page` refers to the section inside `reference`, so the swap and the margins take effect in
    // the document saved below. The old height becomes the width, which is why w:w is expected to
    // be 16838, the long side of A4.
    std::swap(page.width, page.height);  // landscape
    page.margin_left = page.margin_right = docx::Length::inches(1);
    // A marker that must not turn up in the output: only styles, numbering and page may be taken
    // from the reference, not its text.
    reference.add_paragraph("reference body");
    reference.save(path("ours.docx"));

    const Package package(convert(with_reference(path("ours.docx"))));
    const Node styles = package.xml("word/styles.xml");
    EXPECT_EQ(docx_probe::run_format(*style_named(styles, "heading 1")).toStdString(), "font=Georgia sz=60 color=0000AA");
    // Heading 2 was left alone above, so this is the look the reference was saved with, at 13 pt.
    // It shows that unchanged styles of the reference are used too, not just the edited ones.
    EXPECT_EQ(docx_probe::run_format(*style_named(styles, "heading 2")).toStdString(), "font=Calibri sz=26 color=2F5496");
    EXPECT_EQ(docx_probe::run_format(*style_named(styles, "Normal")).toStdString(), "font=Cambria");
    // The reference's own list numbering serves, and nothing of its body comes along.
    EXPECT_EQ(list_format_of(package, "first bullet").toStdString(), "bullet");
    EXPECT_EQ(list_format_of(package, "step two").toStdString(), "decimal");
    EXPECT_FALSE(package.bytes("word/document.xml").contains("reference body"));
    const std::vector<Node> body = package.body();
    const Node* sect = &body.back();
    EXPECT_EQ(sect->child("w:pgSz")->attr("w:w"), "16838");
    // The one inch set above, in twentieths of a point.
    EXPECT_EQ(sect->child("w:pgMar")->attr("w:left"), "1440");
    // Each style id is defined once.
    QStringList ids;
    // Filling gaps with our styles could add an id the reference already has, and a paragraph
    // naming that id would then be ambiguous. The set drops repeats, so its size equals the list's
    // only when no id occurs twice.
    for (const Node* style : styles.children_named("w:style"))
        ids << style->attr("w:styleId");
    EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size());
}

TEST_F(ReferenceDoc, a_template_serves_as_well_as_a_document)
{
    auto parts = docx::read_package(testing_support::read_file(testing_support::data_path("reference/house_style_libreoffice.docx")));
    // Has to be a reference, since the replacement must change the entry in `parts` that is packed
    // again below.
    QByteArray& types = parts["[Content_Types].xml"];
    // A template differs from a document in the declared content type of its main part, so this
    // one replacement turns the sample into a template with the same styles.
    types.replace("wordprocessingml.document.main+xml", "wordprocessingml.template.main+xml");
    std::vector<docx::PackageEntry> entries;
    for (const auto& [name, bytes] : parts)
        entries.push_back({name, {bytes}});
    testing_support::write_file(path("house.dotx"), docx::write_package(entries));

    const Package package(convert(with_reference(path("house.dotx"))));
    EXPECT_TRUE(last_warning.isEmpty()) << last_warning.toStdString();
    EXPECT_EQ(docx_probe::run_format(*style_named(package.xml("word/styles.xml"), "heading 1")).toStdString(),
              "font=Liberation Serif sz=60 color=FF0000");
    // The document we write is a document, not a template.
    EXPECT_TRUE(package.bytes("[Content_Types].xml").contains("wordprocessingml.document.main+xml"));
}

// Declared ahead of minimal_package because it is the default argument there; passing another type
// gives a package that is well built but not a Word document.
const QByteArray WORD_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Builds the smallest package that can serve as a reference, with no numbering, font table or page
// settings. The main part and the styles lie at unusual paths, so they can be found only through
// the relationships. The target "house/styles.xml" is relative to the folder of the main part,
// giving word/house/styles.xml, the name the warnings quote.
QByteArray minimal_package(const QByteArray& styles, const QByteArray& main_type = WORD_MAIN)
{
    std::vector<docx::PackageEntry> entries = {
        {"[Content_Types].xml",
         {"<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/main.xml\" ContentType=\"" + main_type + "\"/></Types>"}},
        {"_rels/.rels",
         {"<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"/word/main.xml\"/></Relationships>"}},
        {"word/main.xml",
         {"<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:body><w:p/></w:body></w:document>"}},
        {"word/_rels/main.xml.rels",
         {"<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"s\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"house/styles.xml\"/></Relationships>"}},
        {"word/house/styles.xml", {styles}},
    };
    return docx::write_package(entries);
}

// Styles of another program's reference: its own prefix for the main namespace, markup of later
// Word versions, and styles for links and code under ids of its own.
const QByteArray OTHER_WRITERS_STYLES =
    "<?xml version=\"1.0\"?><x:styles xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">"
    "<x:style x:type=\"paragraph\" x:default=\"1\" x:styleId=\"Body\"><x:name x:val=\"Normal\"/>"
    "<x:rPr><x:sz x:val=\"24\"/><x:rFonts x:ascii=\"Georgia\"/><w14:ligatures w14:val=\"all\"/></x:rPr></x:style>"
    "<x:style x:type=\"paragraph\" x:styleId=\"H1\"><x:pPr><x:outlineLvl x:val=\"0\"/><x:keepNext/></x:pPr>"
    "<x:name x:val=\"heading 1\"/><x:basedOn x:val=\"Body\"/>"
    "<mc:AlternateContent><mc:Choice Requires=\"w14\"><x:rPr><x:color x:val=\"00FF00\"/></x:rPr></mc:Choice>"
    "<mc:Fallback><x:rPr><x:color x:val=\"0000FF\"/><x:b/></x:rPr></mc:Fallback></mc:AlternateContent></x:style>"
    "<x:style x:type=\"character\" x:styleId=\"Link\"><x:name x:val=\"Hyperlink\"/></x:style>"
    "<x:style x:type=\"character\" x:styleId=\"Verb\"><x:name x:val=\"Verbatim Char\"/></x:style>"
    "<x:style x:type=\"paragraph\" x:styleId=\"Src\"><x:name x:val=\"Source Code\"/></x:style>"
    "<x:style x:type=\"paragraph\" x:styleId=\"ListBullet\"><x:name x:val=\"List Bullet\"/></x:style>"
    "</x:styles>";

// A reference written by another program with markup of later Word versions, its own prefix for
// the main namespace, children out of the schema's order, and styles for links and code.
TEST_F(ReferenceDoc, another_writers_markup_is_read_as_the_schema_says_and_its_link_and_code_styles_are_used)
{
    const QByteArray& styles = OTHER_WRITERS_STYLES;
    testing_support::write_file(path("other.docx"), minimal_package(styles));
    const Package package(convert(with_reference(path("other.docx"))));
    EXPECT_TRUE(last_warning.isEmpty()) << last_warning.toStdString();
    const QByteArray styles_xml = package.bytes("word/styles.xml");
    // The w14 elements belong to an extension marked as ignorable, so they may be dropped. The
    // Ignorable attribute has to go along with them, because it must not name a prefix that is no
    // longer declared.
    EXPECT_FALSE(styles_xml.contains("w14:")) << styles_xml.toStdString();
    EXPECT_FALSE(styles_xml.contains("Ignorable"));
    // This colour stands in the mc:Choice branch that requires w14. A reader without that
    // extension must take mc:Fallback instead, which supplies the bold and the 0000FF checked
    // further down.
    EXPECT_FALSE(styles_xml.contains("00FF00"));
    // Children in the schema's order: name before pPr before rPr; rFonts before b before sz.
    const Node tree = package.xml("word/styles.xml");
    // In the source this style has its pPr before its name and the rPr inside the alternate
    // content, so the order checked next can come only from sorting.
    const Node* h1 = style_named(tree, "heading 1");
    ASSERT_TRUE(h1);
    QStringList order;
    for (const Node& child : h1->children)
        order << child.name;
    EXPECT_EQ(order.join(' '), "w:name w:basedOn w:pPr w:rPr") << styles_xml.toStdString();
    EXPECT_EQ(docx_probe::run_format(*h1).toStdString(), "b color=0000FF");
    // The same sorting has to reach inside w:pPr, where the source puts outlineLvl before
    // keepNext.
    EXPECT_EQ(h1->child("w:pPr")->children.front().name, "w:keepNext");
    EXPECT_EQ(style_id_of_text(package, "Heading one").toStdString(), QString("H1").toStdString());

    // Links and inline code take its character styles instead of our green; code blocks its
    // paragraph style, with the syntax colours kept.
    bool link = false, code = false;
    for (const Node& block : package.body()) {
        // Runs of a link are nested in w:hyperlink, so all descendants are searched, not just the
        // children of the paragraph.
        for (const Node* run : block.descendants("w:r")) {
            const Node* rpr = run->child("w:rPr");
            const Node* rstyle = rpr ? rpr->child("w:rStyle") : nullptr;
            const QString text = docx_probe::text_of(*run);
            if (text == "link") {
                link = true;
                EXPECT_EQ(rstyle ? rstyle->attr("w:val") : QString(), "Link");
                // Formatting set on the run overrides its character style, so a colour left here
                // would hide the one from the reference. The font check for code below has the
                // same reason.
                EXPECT_FALSE(rpr->child("w:color"));
            }
            if (text == "code") {
                code = true;
                EXPECT_EQ(rstyle ? rstyle->attr("w:val") : QString(), "Verb");
                EXPECT_FALSE(rpr->child("w:rFonts"));
            }
        }
    }
    // The checks in the loop run only for runs that are found; without this line a missing link or
    // code run would pass unnoticed.
    EXPECT_TRUE(link && code);
    EXPECT_EQ(style_id_of_text(package, "x = 1").toStdString(), QString("Src").toStdString());
    // Its list style without numbering gets our bullets; our numbered list style joins it.
    EXPECT_EQ(list_format_of(package, "first bullet").toStdString(), "bullet");
    EXPECT_EQ(list_format_of(package, "step one").toStdString(), "decimal");
}

// GitHub-flavoured bodies add link, code and footnote styles of their own; the reference's styles
// of those names stay the only ones, under the reference's ids, and its lists get numbering.
TEST_F(ReferenceDoc, gfm_bodies_use_its_link_and_code_styles_and_number_its_lists)
{
    testing_support::write_file(path("other.docx"), minimal_package(OTHER_WRITERS_STYLES));
    QVariantMap config = with_reference(path("other.docx"));
    // Sends the same body and reference through the other markdown setting, where the results for
    // link, code and lists must be the same as in the test above.
    config.insert("markdown", "gfm");
    const Package package(convert(config));
    EXPECT_TRUE(last_warning.isEmpty()) << last_warning.toStdString();
    const QByteArray styles_xml = package.bytes("word/styles.xml");
    // The search uses the w: prefix although the source writes x:, so it also relies on the prefix
    // being rewritten. A second style of that name would make the count 2.
    EXPECT_EQ(styles_xml.count("w:val=\"Hyperlink\""), 1) << styles_xml.toStdString();
    EXPECT_EQ(styles_xml.count("w:val=\"Verbatim Char\""), 1);
    std::map<QString, QString> style_of_run;
    for (const Node& block : package.body()) {
        for (const Node* run : block.descendants("w:r")) {
            const Node* rpr = run->child("w:rPr");
            const Node* rstyle = rpr ? rpr->child("w:rStyle") : nullptr;
            // Runs with equal text share one entry and the last one wins. A text that never occurs
            // reads as an empty string below, so a missing run fails the comparison instead of
            // passing.
            style_of_run[docx_probe::text_of(*run)] = rstyle ? rstyle->attr("w:val") : QString();
        }
    }
    EXPECT_EQ(style_of_run["link"].toStdString(), "Link");
    EXPECT_EQ(style_of_run["code"].toStdString(), "Verb");
    EXPECT_EQ(style_id_of_text(package, "x = 1").toStdString(), QString("Src").toStdString());
    EXPECT_EQ(list_format_of(package, "first bullet").toStdString(), "bullet");
    EXPECT_EQ(list_format_of(package, "step one").toStdString(), "decimal");
}

struct BadReference {
    const char* name;
    std::function<QString(const QDir&)> make;  // makes it in the folder; returns the path to give
    // The start of the explanation that follows the path in the warning. Some entries leave the
    // bracket open because details that are not compared, such as the position of an XML error,
    // come after it.
    const char* reason;
};

TEST_F(ReferenceDoc, one_that_cannot_serve_gives_one_warning_naming_it_and_our_template)
{
    // Each expected reason also fixes which check speaks first when a file has several defects.
    // The oversized file is no zip either, yet its size is reported, and the damaged styles also
    // have a wrong namespace, yet the XML error is reported.
    const std::vector<BadReference> cases = {
        {"missing", [](const QDir& t) { return t.filePath("missing.docx"); }, "(the file does not exist)"},
        {"a folder",
         [](const QDir& t) {
             t.mkdir("folder.docx");
             return t.filePath("folder.docx");
         },
         "(it is not a regular file)"},
        {"not a zip",
         [](const QDir& t) {
             testing_support::write_file(t.filePath("text.docx"), "just some text\n");
             return t.filePath("text.docx");
         },
         "(not a zip package"},
        {"a zip without a document",
         [](const QDir& t) {
             // A valid zip, so it gets past the archive check and fails because it has no list of
             // content types.
             testing_support::write_file(t.filePath("archive.docx"), docx::write_package({{"notes.txt", {"hello"}}}));
             return t.filePath("archive.docx");
         },
         "(it is not a Word document (no package contents))"},
        {"a spreadsheet-like package",
         [](const QDir& t) {
             // The styles here would not do either, but the type of the main part is what must be
             // reported.
             testing_support::write_file(
                 t.filePath("sheet.docx"),
                 minimal_package("<x/>", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
             return t.filePath("sheet.docx");
         },
         "(it is not a Word document or template)"},
        {"damaged styles",
         [](const QDir& t) {
             testing_support::write_file(t.filePath("damaged.docx"), minimal_package("<w:styles xmlns:w=\"x\"><w:style>"));
             return t.filePath("damaged.docx");
         },
         "(its part word/house/styles.xml is not well-formed XML (line 1:"},
        {"styles of another vocabulary",
         [](const QDir& t) {
             testing_support::write_file(t.filePath("strict.docx"),
                                         minimal_package("<w:styles xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"/>"));
             return t.filePath("strict.docx");
         },
         "(its part word/house/styles.xml is not WordprocessingML in the usual (transitional) form)"},
        {"a part that unpacks to gigabytes",
         [](const QDir& t) {
             // A few kilobytes on disk, 20 MB of styles once unpacked.
             QByteArray bomb = "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                               "wordprocessingml/2006/main\">";
             // 20 MB is above the limit of 16 MB for an unpacked part, while a run of equal bytes
             // compresses to very little.
             bomb += QByteArray(20 * 1024 * 1024, ' ');
             bomb += "</w:styles>";
             testing_support::write_file(t.filePath("bomb.docx"), minimal_package(bomb));
             // Makes sure that the file on disk is far below the 32 MB limit, so that only the
             // unpacked size can be the cause of the refusal.
             EXPECT_LT(QFileInfo(t.filePath("bomb.docx")).size(), 100 * 1024);
             return t.filePath("bomb.docx");
         },
         "(its part word/house/styles.xml unpacks to more than 16 MB)"},
        {"a file too large to read",
         [](const QDir& t) {
             QFile big(t.filePath("big.docx"));
             EXPECT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(40 * 1024 * 1024));  // sparse
             return t.filePath("big.docx");
         },
         "(it is larger than 32 MB)"},
    };
    for (const BadReference& c : cases) {
        const QString reference = c.make(QDir(dir.path()));
        // Passing `ok` lets a failed conversion be reported with the name of the case. It must be
        // true for each of them: a bad reference costs the styling, not the document.
        bool ok = false;
        const Package package(convert(with_reference(reference), &ok));
        EXPECT_TRUE(ok) << c.name;
        EXPECT_TRUE(last_warning.startsWith("Reference document not used: " + reference + " " + c.reason))
            << c.name << ": " << last_warning.toStdString();
        EXPECT_TRUE(last_warning.endsWith("; DOCX documents are made on the default template")) << c.name;
        // Our template with its branded headings.
        EXPECT_EQ(docx_probe::run_format(*style_named(package.xml("word/styles.xml"), "heading 1")).toStdString(),
                  "b font=Calibri sz=48 color=39A751")
            << c.name;
    }
}

TEST_F(ReferenceDoc, the_warning_is_logged_once_and_the_pdf_is_untouched)
{
    // The log has to go to the temporary folder, so no logger may exist yet: the variable is set
    // first and the logger created after it. The test therefore depends on no earlier code in the
    // same process having created one.
    ASSERT_FALSE(Logger::exists());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
    Logger::instance();
    // Built after the logger, so a warning raised in the constructor can reach the log. One
    // converter serves all three conversions, because the rule is one warning per converter, not
    // one per document.
    MarkdownConverter converter(with_reference(path("missing.docx")));
    testing_support::write_file(path("a.md"), "# A\n");
    StreamCapture out;
    EXPECT_TRUE(converter.convert_to_docx(path("a.md"), path("a.docx")));
    EXPECT_TRUE(converter.convert_to_docx(path("a.md"), path("b.docx")));
    // The reference applies to DOCX only, so this conversion must succeed and add no further
    // warning to the log.
    EXPECT_TRUE(converter.convert_to_pdf(path("a.md"), path("a.pdf")));
    out.text();
    const QString log = QString::fromUtf8(testing_support::read_file(Logger::instance().log_file()));
    // Counts the message together with its level and path, so an entry at another level or for
    // another file would not satisfy it. Two or more would mean that the conversions repeat the
    // warning.
    EXPECT_EQ(log.count(" - WARNING - Reference document not used: " + path("missing.docx") + " (the file does not exist)"), 1)
        << log.toStdString();
}

} // namespace

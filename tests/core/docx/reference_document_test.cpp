// Reference documents as an attacker or an unusual writer makes them: every part taken over is
// parsed within bounds, written again in the schema's order without what it must not carry, or
// left out with a reason; nothing crashes or hangs, and the document written validates.
#include "core/docx/document.h"
#include "core/docx/package.h"
#include "core/docx/reference_document.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using docx_probe::Node;
using docx_probe::Package;

namespace {

// Builds small Word packages in memory, writes them to a temporary folder, reads them as reference
// documents and inspects the document that results. The constants are parts in working order, and
// reference_package() adds whichever of them a case does not supply, so a case spoils one part
// while the rest stays usable. The fixture then carries the data on: write() gives a path,
// read_reference_document() reads it, and built_on() saves a new document from the result and
// opens its package. One test expects a refusal or a single warning, the other expects reordered
// children and broken style rings.
const QByteArray W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const QByteArray XML_HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Runs during static initialisation too, for PLAIN_STYLES below, so W and XML_HEAD must stay
// defined above that constant: within one source file such constants are set up in the order they
// are written.
QByteArray styles_xml(const QByteArray& inside)
{
    return XML_HEAD + "<w:styles xmlns:w=\"" + W + "\">" + inside + "</w:styles>";
}

const QByteArray PLAIN_STYLES = styles_xml(
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>");

// One bullet level and one list using it, enough to count as usable numbering. The level has
// numFmt before start, the reverse of the schema's order.
const QByteArray NUMBERING = XML_HEAD + "<w:numbering xmlns:w=\"" + W + "\"><w:abstractNum w:abstractNumId=\"0\">"
                             "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/><w:start w:val=\"1\"/></w:lvl>"
                             "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";

// The colour 112233 is a marker: the second test looks for it in the saved package to tell this
// theme from any other.
const QByteArray THEME = XML_HEAD + "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                         "name=\"House\"><a:themeElements><a:clrScheme name=\"House\"><a:dk1><a:srgbClr val=\"112233\"/>"
                         "</a:dk1></a:clrScheme></a:themeElements></a:theme>";

// Pitch stands before family on purpose. The schema wants family first, and the last check of the
// second test expects them swapped.
const QByteArray FONTS = XML_HEAD + "<w:fonts xmlns:w=\"" + W + "\"><w:font w:name=\"Georgia\"><w:pitch w:val=\"variable\"/>"
                         "<w:family w:val=\"roman\"/></w:font></w:fonts>";

// A Word document whose parts are the given ones (missing ones are ours above).
QByteArray reference_package(std::map<QString, QByteArray> parts)
{
    // The map is taken by value and try_emplace leaves an existing key alone, so a part given by
    // the case wins and the caller's map stays as it was.
    parts.try_emplace("word/styles.xml", PLAIN_STYLES);
    parts.try_emplace("word/numbering.xml", NUMBERING);
    parts.try_emplace("word/theme/theme1.xml", THEME);
    parts.try_emplace("word/fontTable.xml", FONTS);
    // The package's root relationships are a replaceable part as well, which lets a case spoil the
    // file that leads to word/document.xml.
    parts.try_emplace("_rels/.rels", XML_HEAD + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                                "relationships\"><Relationship Id=\"r1\" Type=\"" + REL
                                         + "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    // These three entries are fixed. A case must not pass a part under one of their names, as the
    // loop below would then append a second entry with the same name.
    std::vector<docx::PackageEntry> entries = {
        {"[Content_Types].xml",
         {XML_HEAD + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
          "wordprocessingml.document.main+xml\"/>"
          "<Override PartName=\"/word/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
          "theme+xml\"/>"
          "<Override PartName=\"/word/fontTable.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
          "wordprocessingml.fontTable+xml\"/></Types>"}},
        {"word/document.xml",
         {XML_HEAD + "<w:document xmlns:w=\"" + W + "\"><w:body><w:p/></w:body></w:document>"}},
        {"word/_rels/document.xml.rels",
         {XML_HEAD + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"s\" Type=\"" + REL + "styles\" Target=\"styles.xml\"/>"
          "<Relationship Id=\"n\" Type=\"" + REL + "numbering\" Target=\"numbering.xml\"/>"
          "<Relationship Id=\"t\" Type=\"" + REL + "theme\" Target=\"theme/theme1.xml\"/>"
          "<Relationship Id=\"f\" Type=\"" + REL + "fontTable\" Target=\"fontTable.xml\"/></Relationships>"}},
    };
    for (const auto& [name, bytes] : parts)
        entries.push_back({name, {bytes}});
    return docx::write_package(entries);
}

// The result is well-formed however deep it goes, because the opening and closing tags are
// repeated equally often. A refusal can therefore come from the depth alone, not from broken XML.
QByteArray nested(const char* root, int depth)
{
    return XML_HEAD + "<w:" + root + " xmlns:w=\"" + W + "\">" + QByteArray("<w:x>").repeated(depth)
           + QByteArray("</w:x>").repeated(depth) + "</w:" + root + ">";
}

// Entity b would expand to ten times a, 100 characters, and entity file points at a local file.
// The parts that get this declaration refer to none of the entities, so the tests demand that the
// declaration itself is enough for a refusal.
const QByteArray DOCTYPE = "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                           "<!ENTITY file SYSTEM \"file:///etc/passwd\">]>";

QByteArray with_doctype(const QByteArray& xml)
{
    // A document type declaration has to stand between the XML declaration and the root element.
    // The argument must therefore begin with XML_HEAD, whose length is cut off here and put back
    // in front.
    return XML_HEAD + DOCTYPE + xml.mid(XML_HEAD.size());
}

class ReferenceDocumentReader : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a folder
    // that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QByteArray& package)
    {
        // The counter rises with each package written, so a loop over cases gets ref1.docx,
        // ref2.docx and so on instead of writing over a file used before.
        const QString path = dir.filePath(QStringLiteral("ref%1.docx").arg(++count));
        testing_support::write_file(path, package);
        return path;
    }

    // A document built on the reference and saved: its package.
    Package built_on(const docx::ReferenceDocument& reference)
    {
        docx::Document doc;
        // The document gets a shared copy, so it does not depend on how long the caller's
        // reference lives.
        doc.use_reference(std::make_shared<const docx::ReferenceDocument>(reference));
        doc.add_paragraph(QStringLiteral("text"));
        // Uses the number of the last write() without raising it: after ref3.docx comes out3.docx.
        // A second call with no write() in between would save to the same path again.
        const QString out = dir.filePath(QStringLiteral("out%1.docx").arg(count));
        doc.save(out);
        return Package(out);
    }

    QTemporaryDir dir;
    int count = 0;
};

TEST_F(ReferenceDocumentReader, hostile_or_damaged_parts_are_refused_or_left_out_with_a_reason)
{
    // A case fills in either refusal or warning and leaves the other empty; the loop picks its
    // branch by whether refusal has any text. Parts a document cannot do without here, styles and
    // the root relationships, lead to a refusal, while numbering, theme and font table are dropped
    // with a warning.
    struct Case {
        const char* name;
        std::map<QString, QByteArray> parts;
        const char* refusal;  // the whole reference refused with this reason; else empty
        const char* warning;  // else a part left out with this reason
        const char* left_out = "";
    };
    // The cut lengths matter. Taking 12 bytes off FONTS removes the 10 of its closing w:fonts tag
    // and the last 2 of the closing w:font tag, so the text ends inside a tag. The html case is
    // the opposite: well-formed XML with the wrong root element.
    const std::vector<Case> cases = {
        {"styles nested 30 000 deep", {{"word/styles.xml", nested("styles", 30000)}},
         "its part word/styles.xml nests elements more than 100 deep", ""},
        {"numbering nested 30 000 deep", {{"word/numbering.xml", nested("numbering", 30000)}}, "",
         "its list numbering is left out: its part word/numbering.xml nests elements more than 100 deep"},
        {"styles with an entity bomb", {{"word/styles.xml", with_doctype(PLAIN_STYLES)}},
         "its part word/styles.xml has a document type declaration (DTD)", ""},
        {"relationships with a DTD", {{"_rels/.rels", with_doctype(XML_HEAD + "<Relationships/>")}},
         "its part _rels/.rels has a document type declaration (DTD)", ""},
        {"theme with external entities", {{"word/theme/theme1.xml", with_doctype(THEME)}}, "",
         "its theme is left out: its part word/theme/theme1.xml has a document type declaration (DTD)",
         "word/theme/theme1.xml"},
        {"theme cut short", {{"word/theme/theme1.xml", THEME.left(THEME.size() / 2)}}, "",
         "its theme is left out: its part word/theme/theme1.xml is not well-formed XML", "word/theme/theme1.xml"},
        {"theme that is no theme", {{"word/theme/theme1.xml", XML_HEAD + "<html/>"}}, "",
         "its theme is left out: its part word/theme/theme1.xml is not what its name says", "word/theme/theme1.xml"},
        {"font table cut short", {{"word/fontTable.xml", FONTS.left(FONTS.size() - 12)}}, "",
         "its font table is left out: its part word/fontTable.xml is not well-formed XML", "word/fontTable.xml"},
        {"numbering with a DTD", {{"word/numbering.xml", with_doctype(NUMBERING)}}, "",
         "its list numbering is left out: its part word/numbering.xml has a document type declaration (DTD)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(reference_package(c.parts));
        // Tests the first character, so an empty refusal string means the reference is expected to
        // load.
        if (*c.refusal) {
            try {
                docx::read_reference_document(path);
                // Reached only when no exception came. An exception of another type is not caught
                // here and fails the test as well.
                ADD_FAILURE() << "used";
            } catch (const docx::ReferenceDocumentError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
            }
            continue;
        }
        const docx::ReferenceDocument reference = docx::read_reference_document(path);
        // Exactly one warning is required, so spoiling one part must not cause complaints about
        // the others. Being an ASSERT, a wrong count ends the whole test, and the cases after it
        // do not run.
        ASSERT_EQ(reference.warnings.size(), 1) << reference.warnings.join('\n').toStdString();
        // Compares the beginning only, which leaves room for further detail, such as a parser's
        // message, after the expected words.
        EXPECT_TRUE(reference.warnings.front().startsWith(c.warning)) << reference.warnings.front().toStdString();
        // Ours stand in: the part left out is nowhere, and nothing carries a DTD on.
        const Package package = built_on(reference);
        for (const auto& [part, bytes] : package.parts())
            EXPECT_FALSE(bytes.contains("<!DOCTYPE")) << part.toStdString();
        // Only the theme and font table cases name a part here. The numbering cases leave it
        // empty, so for them the search for a DTD above is the check on the saved package.
        EXPECT_FALSE(package.has(c.left_out)) << c.left_out;
    }
}

// Children out of the schema's order (as pandoc's reference document has them in table cells and
// rows) come out in it, a ring of styles based on each other is broken, and a sound theme and
// font table are carried, written again.
TEST_F(ReferenceDocumentReader, parts_taken_over_come_out_in_the_schemas_order_without_rings)
{
    // Normal and Heading1 are based on each other, Self is based on itself, and Child hangs on the
    // ring without being part of it. In the table style the parts of the first row, the cell
    // properties, the borders and the row properties each stand in the wrong order, so sorting has
    // to reach several levels down.
    const QByteArray styles = styles_xml(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
        "<w:basedOn w:val=\"Heading1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
        "<w:basedOn w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Self\"><w:basedOn w:val=\"Self\"/><w:name w:val=\"Self\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:name w:val=\"Child\"/><w:basedOn w:val=\"Heading1\"/></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"Table\"><w:name w:val=\"Table\"/>"
        "<w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:vAlign w:val=\"bottom\"/><w:tcBorders><w:bottom w:val=\"single\"/>"
        "<w:top w:val=\"single\"/></w:tcBorders></w:tcPr><w:trPr><w:trPrChange w:id=\"1\" w:author=\"a\"><w:trPr/>"
        "</w:trPrChange><w:tblHeader/></w:trPr><w:rPr><w:b/></w:rPr></w:tblStylePr></w:style>");
    const docx::ReferenceDocument reference =
        docx::read_reference_document(write(reference_package({{"word/styles.xml", styles}})));
    // Reordering children and breaking a ring are done silently; neither may produce a warning.
    EXPECT_TRUE(reference.warnings.isEmpty()) << reference.warnings.join('\n').toStdString();
    std::map<QString, QString> base;
    for (const docx::Style& style : reference.style_list)
        base[style.id] = style.based_on;
    // The ring is opened at one link only: Normal loses its base, Heading1 keeps Normal, and Child
    // keeps Heading1. Dropping the base of each style that leads into the ring would lose
    // inheritance that is still valid.
    EXPECT_EQ(base["Normal"], "");
    EXPECT_EQ(base["Heading1"], "Normal");
    EXPECT_EQ(base["Self"], "");
    EXPECT_EQ(base["Child"], "Heading1");

    const Package package = built_on(reference);
    // The tree must stay in a local variable, since table and first_row below point into its
    // nodes.
    const Node tree = package.xml("word/styles.xml");
    // Joins the names into one string, so that a single comparison checks which children there
    // are, how many and in what order.
    auto child_names = [](const Node* node) {
        QStringList names;
        for (const Node& child : node->children)
            names << child.name;
        return names.join(' ').toStdString();
    };
    const Node* table = nullptr;
    for (const Node& style : tree.children) {
        if (style.attr("w:styleId") == "Table")
            table = &style;
    }
    ASSERT_TRUE(table);
    const Node* first_row = table->child("w:tblStylePr");
    ASSERT_TRUE(first_row);
    EXPECT_EQ(child_names(first_row), "w:rPr w:trPr w:tcPr");
    EXPECT_EQ(child_names(first_row->child("w:tcPr")), "w:tcBorders w:vAlign");
    EXPECT_EQ(child_names(first_row->child("w:tcPr")->child("w:tcBorders")), "w:top w:bottom");
    // The record of a tracked change comes last among the row properties, so it has to move behind
    // tblHeader, which followed it in the input.
    EXPECT_EQ(child_names(first_row->child("w:trPr")), "w:tblHeader w:trPrChange");

    EXPECT_TRUE(package.bytes("word/theme/theme1.xml").contains("<a:srgbClr val=\"112233\"/>"));
    EXPECT_EQ(child_names(package.xml("word/fontTable.xml").child("w:font")), "w:family w:pitch");
}

} // namespace

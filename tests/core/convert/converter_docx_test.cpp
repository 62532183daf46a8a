// convert_to_docx: document assembly (cover, header, footer, table of contents), progress and
// failures, checked through the written package.
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using docx_probe::Node;
using docx_probe::Package;
using testing_support::StreamCapture;

namespace {

// The switches of convert_to_docx in the order of its parameters. The tests fill them by position,
// so {false, 3, true} means no contents, depth 3 and a cover; reordering the fields would change
// the meaning of those lists without a compile error where the types still fit.
struct Options {
    bool toc = true;
    int toc_depth = 3;
    bool cover = true;
};

// Gives each test its own temporary folder, which holds the input, the logo and the written
// package. Tests either go through converted(), which runs a conversion and opens the result, or
// call convert() when they need the console text, the progress or a failure. The output name is
// fixed, so a second conversion in one test replaces the first file.
class ConvertToDocx : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with paths in a
    // folder that was never created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The default name matters: the cover title is made from it, and the cover test expects "My
    // Notes File". A second call with the same name overwrites the earlier input.
    QString input(const QByteArray& markdown, const QString& name = QStringLiteral("my_notes-file.md"))
    {
        const QString path = dir.filePath(name);
        testing_support::write_file(path, markdown);
        return path;
    }
    QString output() const { return dir.filePath(QStringLiteral("out.docx")); }

    // Converts and returns the result with what went to standard output.
    std::pair<bool, std::string> convert(MarkdownConverter& converter, const QString& in, const Options& o = {},
                                         const ProgressCallback& progress = {})
    {
        // The capture starts just before the conversion, so anything the converter printed while
        // it was being constructed is not part of the returned text.
        StreamCapture out;
        const bool ok = converter.convert_to_docx(in, output(), o.toc, o.toc_depth, o.cover, progress);
        return {ok, out.text()};
    }

    Package converted(const QByteArray& markdown, const Options& o = {}, const QVariantMap& config = {})
    {
        MarkdownConverter converter(config);
        const auto [ok, console] = convert(converter, input(markdown), o);
        // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
        // void. After a failed conversion the helper therefore still goes on to open the output
        // path.
        EXPECT_TRUE(ok) << console;
        return Package(output());
    }

    // Writes a plain picture, three times as wide as high by default, so the expected widths in
    // the tests are simply three times the heights. The file name is fixed, so a second call in a
    // test replaces the first logo.
    QString png_logo(int width = 300, int height = 100)
    {
        // RGB32 has no transparency, so any alpha below 255 found later in the package was put
        // there by the conversion.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(57, 167, 81));
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir dir;
};

QVariantMap logo_config(const QString& logo)
{
    QVariantMap config;
    config["logo_path"] = logo;
    return config;
}

// The paragraphs of the cover: the body up to the paragraph that carries the first section's
// properties, inclusive.
std::vector<Node> cover_of(const Package& package)
{
    std::vector<Node> cover;
    for (const Node& block : package.body()) {
        cover.push_back(block);
        const Node* ppr = block.child("w:pPr");
        // In a Word document the properties of every section but the last sit in that section's
        // final paragraph. The last section's stand directly at the end of the body, which is why
        // the tests read them from body().back().
        if (ppr && ppr->child("w:sectPr"))
            return cover;
    }
    // Without such a paragraph the failure is recorded and an empty list returned, so the callers'
    // ASSERT on the size stops them before they index into it.
    ADD_FAILURE() << "no cover section";
    return {};
}

// Gives a null string when the paragraph sets no alignment of its own. A test that expects "left"
// therefore demands an explicit setting, not just the default look.
QString alignment_of(const Node& p)
{
    const Node* ppr = p.child("w:pPr");
    const Node* jc = ppr ? ppr->child("w:jc") : nullptr;
    return jc ? jc->attr("w:val") : QString();
}

// The part a section's header or footer reference points to.
QString referenced_part(const Package& package, const Node& sect_pr, const char* reference)
{
    // The reference holds only a relationship id, which is looked up among the relationships of
    // the document part. The result is an empty string when the section has no such reference.
    const Node* ref = sect_pr.child(QString::fromLatin1(reference));
    return ref ? package.relationship_target("word/document.xml", ref->attr("r:id")) : QString();
}

// The list is compared whole, so a missing, repeated or reordered point fails. Switching off the
// cover or the contents, or asking for a depth of 0, must not drop the points that belong to those
// steps.
TEST_F(ConvertToDocx, progress_is_always_the_same_seven_points)
{
    const QString in = input("# Title\ntext\n");
    for (const Options& o : {Options{true, 3, true}, Options{false, 3, false}, Options{true, 3, false},
                             Options{false, 3, true}, Options{true, 0, true}}) {
        MarkdownConverter converter;
        std::vector<int> points;
        const auto [ok, console] = convert(converter, in, o, [&points](int p) { points.push_back(p); });
        EXPECT_TRUE(ok) << console;
        EXPECT_EQ(points, std::vector<int>({10, 20, 25, 30, 40, 90, 100})) << o.toc << o.cover;
    }
}

// Covers failures on both sides of the work. A bad input stops after point 10, while an output
// that cannot be written is noticed only after 90, when the document has been assembled; 100 is
// reported in neither case.
TEST_F(ConvertToDocx, failures_return_false_with_one_console_line_and_leave_no_file)
{
    struct Case {
        const char* name;
        QString input;
        QString output;
        const char* cause;  // part of the message
        std::vector<int> progress;
    };
    const QString good = input("# ok\n");
    // The bytes FF and FE never occur in UTF-8, so the text is broken although its first line is
    // plain ASCII.
    testing_support::write_file(dir.filePath("bad.md"), QByteArray("fine\n\xff\xfe broken"));
    // The length is given because the data holds zero bytes; without it QByteArray would stop at
    // the first one and keep 8 of the 12 bytes.
    testing_support::write_file(dir.filePath("binary.md"), QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x80\x81", 12));
    QDir(dir.path()).mkdir("folder.md");
    // A folder under the output's own name, so the target path exists but cannot be replaced by a
    // file.
    QDir(dir.path()).mkdir("taken.docx");
    const std::vector<Case> cases = {
        {"missing input", dir.filePath("nope.md"), output(), "nope.md", {10}},
        {"input not UTF-8", dir.filePath("bad.md"), output(), "not valid UTF-8", {10}},
        {"binary input", dir.filePath("binary.md"), output(), "not valid UTF-8", {10}},
        {"input is a folder", dir.filePath("folder.md"), output(), "folder", {10}},
        {"output folder missing", good, dir.filePath("missing/out.docx"), "missing/out.docx", {10, 20, 25, 30, 40, 90}},
        {"output is a folder", good, dir.filePath("taken.docx"), "taken.docx", {10, 20, 25, 30, 40, 90}},
    };
    for (const Case& c : cases) {
        // Hidden entries are listed too, so a temporary file left beside the target would show up
        // in the comparison at the end of the loop.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        MarkdownConverter converter;
        std::vector<int> points;
        StreamCapture out;
        const bool ok = converter.convert_to_docx(c.input, c.output, true, 3, true, [&](int p) { points.push_back(p); });
        const std::string console = out.text();
        EXPECT_FALSE(ok) << c.name;
        // rfind with position 0 can match only at the very start, so this tests the prefix and not
        // just that the words occur somewhere.
        EXPECT_EQ(console.rfind("Conversion error: ", 0), 0u) << c.name << ": " << console;
        EXPECT_NE(console.find(c.cause), std::string::npos) << c.name << ": " << console;
        // Exactly one line end: the message may neither be split over lines nor be followed by a
        // second one.
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << c.name;
        EXPECT_EQ(points, c.progress) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before) << c.name;
    }
}

TEST_F(ConvertToDocx, a_failed_conversion_leaves_an_existing_file_as_it_was_and_a_good_one_replaces_it)
{
    testing_support::write_file(output(), "previous document");
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it.
    testing_support::write_file(dir.filePath("bad.md"), QByteArray("\xc3\x28"));
    MarkdownConverter converter;
    EXPECT_FALSE(convert(converter, dir.filePath("bad.md")).first);
    EXPECT_EQ(testing_support::read_file(output()), "previous document");

    // An error raised by the progress callback ends the conversion the same way.
    const QString in = input("text\n");
    // The exception is thrown at point 40, before the file is written. It must not escape
    // convert_to_docx: its text becomes the console message and the result is false.
    const auto [ok, console] = convert(converter, in, {}, [](int p) {
        if (p == 40)
            throw std::runtime_error("stopped by the caller");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(console, "Conversion error: stopped by the caller\n");
    EXPECT_EQ(testing_support::read_file(output()), "previous document");

    EXPECT_TRUE(convert(converter, in).first);
    // A docx file is a ZIP archive, which begins with the letters PK, so this shows that the old
    // text has really been replaced.
    EXPECT_TRUE(testing_support::read_file(output()).startsWith("PK"));
}

TEST_F(ConvertToDocx, cover_without_logo_has_eight_empty_paragraphs_the_title_and_the_date)
{
    const Package package = converted("# The document's own heading\n", {false, 3, true});
    const std::vector<Node> cover = cover_of(package);
    // Eight empty paragraphs, the title, one more empty paragraph and the date make 11. The date
    // paragraph also carries the section's properties, so cover_of ends with it.
    ASSERT_EQ(cover.size(), 11u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(cover[i].children.empty()) << i;
    // The title comes from the file name my_notes-file.md, with separators turned into spaces and
    // capitals added, and not from the heading in the text. Sizes are in half-points, so 72 is 36
    // points.
    EXPECT_EQ(docx_probe::describe_body(package)[8], "P[] My Notes File{b sz=72 color=39A751}");
    EXPECT_EQ(alignment_of(cover[8]), "center");
    EXPECT_TRUE(cover[9].children.empty());
    EXPECT_EQ(alignment_of(cover[10]), "center");
    const Node* date_run = cover[10].child("w:r");
    ASSERT_TRUE(date_run);
    EXPECT_EQ(docx_probe::run_format(*date_run), "sz=28 color=666666");
    const QString date = docx_probe::text_of(*date_run);
    EXPECT_TRUE(date.endsWith(QStringLiteral(" %1").arg(QDate::currentDate().year()))) << date.toStdString();
    // The first space must come after at least three characters. That admits a month name, even
    // one as short as "May", and rules out a date that begins with a day number such as "12 ".
    EXPECT_GT(date.indexOf(QLatin1Char(' ')), 2);

    // The cover's section has no header or footer; the content section starts on a new page.
    const Node& cover_sect = *cover[10].child("w:pPr")->child("w:sectPr");
    EXPECT_FALSE(cover_sect.child("w:headerReference"));
    EXPECT_FALSE(cover_sect.child("w:footerReference"));
    const Node content_sect = package.body().back();
    ASSERT_EQ(content_sect.name, "w:sectPr");
    // "nextPage" on the content section is what separates it from the cover; the cover has no page
    // break of its own to do so.
    EXPECT_EQ(content_sect.child("w:type")->attr("w:val"), "nextPage");
    EXPECT_FALSE(referenced_part(package, content_sect, "w:headerReference").isEmpty());
    EXPECT_FALSE(referenced_part(package, content_sect, "w:footerReference").isEmpty());
}

TEST_F(ConvertToDocx, cover_with_logo_shows_it_at_full_opacity_one_and_a_half_inches_high)
{
    const QString logo = png_logo(300, 100);
    const Package package = converted("text\n", {false, 3, true}, logo_config(logo));
    const std::vector<Node> cover = cover_of(package);
    // One block more than the cover without a logo. The picture is at index 6, with empty
    // paragraphs at 0 to 5 before it and at 7 and 8 after it.
    ASSERT_EQ(cover.size(), 12u);
    for (int i : {0, 1, 2, 3, 4, 5, 7, 8})
        EXPECT_TRUE(cover[i].children.empty()) << i;
    EXPECT_EQ(alignment_of(cover[6]), "center");
    const auto extents = cover[6].descendants("wp:extent");
    ASSERT_EQ(extents.size(), 1u);
    // Sizes are in EMU, 914400 to the inch: 1.5 inches is 1371600, and the 300 by 100 picture is
    // three times as wide, 4114800.
    EXPECT_EQ(extents[0]->attr("cy"), "1371600");
    EXPECT_EQ(extents[0]->attr("cx"), "4114800");
    const QString media = package.relationship_target("word/document.xml", cover[6].descendants("a:blip")[0]->attr("r:embed"));
    // Compares the bytes, so a logo that was decoded and saved again would fail even if it looked
    // the same. The header is different: it holds a changed, half-transparent picture.
    EXPECT_EQ(package.bytes(media), testing_support::read_file(logo)) << "the cover shows the logo itself";
}

TEST_F(ConvertToDocx, a_wide_cover_logo_is_scaled_down_to_the_text_width)
{
    // At 1.5 inches high this 20 to 1 picture would be 30 inches wide, far beyond the page, so
    // here the width sets the scale and not the height.
    const Package package = converted("text\n", {false, 3, true}, logo_config(png_logo(2000, 100)));
    const std::vector<Node> cover = cover_of(package);
    ASSERT_EQ(cover.size(), 12u);
    const auto extents = cover[6].descendants("wp:extent");
    ASSERT_EQ(extents.size(), 1u);
    // A4 less two 1-inch margins: 9026 twips.
    EXPECT_EQ(extents[0]->attr("cx"), QString::number(9026 * 635));
    // A twip is 635 EMU, so the width is 9026 * 635 = 5731510. A twentieth of that is 286575.5,
    // which llround takes up to 286576; cutting off the fraction would be one less and fail.
    EXPECT_EQ(extents[0]->attr("cy"), QString::number(std::llround(9026 * 635 / 20.0)));
}

TEST_F(ConvertToDocx, header_shows_the_semi_transparent_logo_and_footer_the_text)
{
    QVariantMap config = logo_config(png_logo(300, 100));
    // The setting holds a backslash and the letter n, not a line end. The footer must show them as
    // a real line break, still inside a single run.
    config["footer_text"] = "Line one\\nLine two";
    const Package package = converted("text\n", {false, 3, false}, config);
    const std::vector<Node> body = package.body();
    // The two blocks are the one paragraph of text and the section properties at the end of the
    // body.
    ASSERT_EQ(body.size(), 2u) << "without a cover there is one section";
    const QString header = referenced_part(package, body.back(), "w:headerReference");
    const QString footer = referenced_part(package, body.back(), "w:footerReference");

    const Node header_xml = package.xml(header);
    ASSERT_EQ(header_xml.children_named("w:p").size(), 1u);
    EXPECT_EQ(alignment_of(header_xml.children.front()), "left");
    const auto extents = header_xml.descendants("wp:extent");
    ASSERT_EQ(extents.size(), 1u);
    // 0.4 inches is 365760 EMU, and three times that is the width.
    EXPECT_EQ(extents[0]->attr("cy"), "365760");
    EXPECT_EQ(extents[0]->attr("cx"), "1097280");
    // The picture is looked up through the header's own relationships. Ids are local to a part, so
    // the same id in the document part could point to something else.
    const QString media = package.relationship_target(header, header_xml.descendants("a:blip")[0]->attr("r:embed"));
    const QImage shown = QImage::fromData(package.bytes(media));
    ASSERT_FALSE(shown.isNull());
    // An alpha of 102 out of 255 is 40 percent opacity, on a logo that was saved fully opaque.
    EXPECT_EQ(qAlpha(shown.pixel(10, 10)), 102);

    const Node footer_xml = package.xml(footer);
    ASSERT_EQ(footer_xml.children_named("w:p").size(), 1u);
    EXPECT_EQ(alignment_of(footer_xml.children.front()), "center");
    const auto runs = footer_xml.descendants("w:r");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(docx_probe::text_of(*runs[0]), "Line one\nLine two");
    EXPECT_EQ(docx_probe::run_format(*runs[0]), "sz=16 color=666666");
}

// A screen reader says what a picture shows by its alternative text, and a table that runs over a
// page is read with its header row repeated: in either reading mode every picture (the logos
// included) has a description, and each table's first row, and only it, is a header row.
TEST_F(ConvertToDocx, every_picture_has_alternative_text_and_tables_mark_their_header_row_in_both_modes)
{
    const QString logo = png_logo(300, 100);
    QImage chart(40, 20, QImage::Format_RGB32);
    chart.fill(Qt::blue);
    // Saved beside the input file, so the relative name in the Markdown can be found from there.
    ASSERT_TRUE(chart.save(dir.filePath(QStringLiteral("chart.png"))));
    // The second picture has no alternative text, so its description has to fall back on the file
    // name, "chart.png".
    const QByteArray markdown = "# Sales\n\n![Sales by month](chart.png)\n\n![](chart.png)\n\n"
                                "| Month | Sales |\n|---|---|\n| May | 3 |\n| June | 4 |\n";
    struct Case {
        const char* mode;
        QStringList body; // descriptions in the document part: the cover's logo, then the body's pictures
    };
    const Case cases[] = {
        {"gfm", {"Logo", "Sales by month", "chart.png"}},
        {"classic", {"Logo"}}, // the line grammar draws no pictures of the body
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QVariantMap config = logo_config(logo);
        config["markdown"] = QString::fromLatin1(c.mode);
        const Package package = converted(markdown, {false, 3, true}, config);

        const Node document = package.xml(QStringLiteral("word/document.xml"));
        QStringList body;
        for (const Node* properties : document.descendants("wp:docPr"))
            body << properties->attr("descr");
        EXPECT_EQ(body, c.body);
        int header_pictures = 0;
        // Goes through the header parts by name and not through one section's reference, so a
        // picture in any header part of the package is checked.
        for (const auto& [part, bytes] : package.parts()) {
            if (!part.startsWith(QLatin1String("word/header")) || !part.endsWith(QLatin1String(".xml")))
                continue;
            const Node header = package.xml(part);
            for (const Node* properties : header.descendants("wp:docPr")) {
                EXPECT_EQ(properties->attr("descr"), "Logo") << part.toStdString();
                ++header_pictures;
            }
        }
        // Without this count the loop above would also pass when no header held a picture at all.
        EXPECT_GE(header_pictures, 1);

        const auto tables = document.descendants("w:tbl");
        ASSERT_EQ(tables.size(), 1u);
        const auto rows = tables[0]->children_named("w:tr");
        // One header row and two data rows; the line of dashes must not become a row.
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Node* row_properties = rows[r]->child("w:trPr");
            if (r == 0) {
                ASSERT_TRUE(row_properties);
                ASSERT_FALSE(row_properties->children.empty());
                EXPECT_EQ(row_properties->children.front().name, "w:tblHeader") << "first in w:trPr, as the schema orders it";
                EXPECT_EQ(rows[r]->children.front().name, "w:trPr");
            } else {
                // A data row may have no properties or other ones, but not the header mark; with
                // it the row would be repeated on each page as well.
                EXPECT_TRUE(!row_properties || !row_properties->child("w:tblHeader")) << r;
            }
        }
    }
}

TEST_F(ConvertToDocx, header_without_a_usable_logo_shows_the_grey_fallback)
{
    const QString broken = dir.filePath("broken.png");
    testing_support::write_file(broken, "no picture here");
    // A logo that cannot be used was named once, in the converter's warning; nothing tries it again.
    struct Case {
        const char* name;
        QVariantMap config;
    };
    // A logo that was never set, one whose file does not exist and one whose file is not a picture
    // must all end in the same document.
    const std::vector<Case> cases = {
        {"no logo", {}},
        {"missing logo", logo_config(dir.filePath("nowhere.png"))},
        {"unreadable logo", logo_config(broken)},
    };
    for (const Case& c : cases) {
        // The constructor's output is caught separately here, so the empty console expected below
        // speaks of the conversion alone.
        StreamCapture construction;
        MarkdownConverter converter(c.config);
        construction.text();
        const auto [ok, console] = convert(converter, input("text\n"), {false, 3, true});
        ASSERT_TRUE(ok) << c.name;
        EXPECT_EQ(console, "") << c.name;

        const Package package(output());
        const QString header = referenced_part(package, package.body().back(), "w:headerReference");
        const Node header_xml = package.xml(header);
        const auto runs = header_xml.descendants("w:r");
        ASSERT_EQ(runs.size(), 1u) << c.name;
        EXPECT_EQ(docx_probe::text_of(*runs[0]), "Velmor Code") << c.name;
        EXPECT_EQ(docx_probe::run_format(*runs[0]), "sz=20 color=999999") << c.name;

        // 11 blocks is the cover without a logo: an unusable one must leave neither a picture
        // paragraph nor the shifted blank lines that go with it.
        EXPECT_EQ(cover_of(package).size(), 11u) << c.name;
    }
}

TEST_F(ConvertToDocx, an_empty_footer_text_leaves_an_empty_centred_paragraph)
{
    QVariantMap config;
    // The key is present but empty. That has to count as a wish for no text, not as a missing
    // setting to be filled in. The paragraph itself must still be there.
    config["footer_text"] = "";
    const Package package = converted("text\n", {false, 3, false}, config);
    const Node footer = package.xml(referenced_part(package, package.body().back(), "w:footerReference"));
    ASSERT_EQ(footer.children.size(), 1u);
    EXPECT_EQ(alignment_of(footer.children.front()), "center");
    EXPECT_EQ(docx_probe::text_of(footer), "");
}

TEST_F(ConvertToDocx, table_of_contents_lists_headings_by_level_then_breaks_the_page)
{
    // Two lines must stay out of the contents: "Four" lies below the depth of 3, and the shell
    // comment looks like a heading but stands in a code block.
    const QByteArray markdown = "# One **bold**\n"
                                "## Two\n"
                                "### Three\n"
                                "#### Four\n"
                                "```sh\n"
                                "# shell comment\n"
                                "```\n";
    const Package package = converted(markdown, {true, 3, false});
    const QStringList body = docx_probe::describe_body(package);
    // The title and a blank are at 0 and 1, the entries at 2 to 4, a blank at 5 and the page break
    // at 6; the checks below index by these positions. An entry keeps the heading's text as
    // written, stars included, just as the heading itself does.
    const QStringList toc = {
        "P[] Table of Contents{b sz=32 color=39A751}",
        "P[] ",
        "P[] One **bold**{b sz=24 color=39A751}",
        "P[] Two{b sz=22 color=458F3D}",
        "P[] Three{b sz=22}",
        "P[] ",
        "P[] ",  // the page break
        "P[Heading1] One **bold**",
    };
    ASSERT_GE(body.size(), toc.size());
    EXPECT_EQ(body.mid(0, toc.size()), toc);

    const std::vector<Node> blocks = package.body();
    // Half a centimetre per level, in twips: 0.5 cm is 283.5 and 1 cm is 566.9, given here as 283
    // and 567.
    const char* indents[] = {"0", "283", "567"};
    for (int i = 0; i < 3; ++i) {
        const Node* ppr = blocks[2 + i].child("w:pPr");
        ASSERT_TRUE(ppr);
        EXPECT_EQ(ppr->child("w:ind")->attr("w:left"), indents[i]) << i;
        EXPECT_EQ(ppr->child("w:spacing")->attr("w:after"), "60") << i;
    }
    const auto breaks = blocks[6].descendants("w:br");
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0]->attr("w:type"), "page");

    const QStringList shallow = docx_probe::describe_body(converted(markdown, {true, 1, false}));
    // With a depth of 1 the blank line follows directly after the first entry, so "Two" and
    // "Three" are gone.
    EXPECT_EQ(shallow.mid(2, 2), QStringList({"P[] One **bold**{b sz=24 color=39A751}", "P[] "}));
}

TEST_F(ConvertToDocx, no_headings_within_the_depth_means_no_table_of_contents_at_all)
{
    // The second text does have a heading, but at level 4, below the depth of 3. It must count as
    // having none.
    for (const QByteArray& markdown : {QByteArray("just text\n"), QByteArray("#### Deep\ntext\n")}) {
        const Package package = converted(markdown, {true, 3, false});
        const QStringList body = docx_probe::describe_body(package);
        ASSERT_FALSE(body.isEmpty());
        EXPECT_FALSE(body.join('\n').contains("Table of Contents")) << markdown.toStdString();
        for (const Node& block : package.body()) {
            // The page break belongs to the contents and has to go with them, or the document
            // would open with an empty page.
            for (const Node* br : block.descendants("w:br"))
                EXPECT_NE(br->attr("w:type"), "page") << markdown.toStdString();
        }
    }
}

TEST_F(ConvertToDocx, styles_are_set_up_for_headings_and_normal_text)
{
    const Package package = converted("# x\n", {false, 3, false});
    std::map<QString, QString> formats;
    const Node styles = package.xml("word/styles.xml");
    for (const Node* s : styles.children_named("w:style"))
        formats[s->attr("w:styleId")] = docx_probe::run_format(*s);
    // In half-points: 24 points for level 1 down to 11 for level 6. A style missing from the
    // package gives an empty entry in the map, so the comparison fails without a crash.
    const char* sizes[] = {"48", "40", "32", "28", "24", "22"};
    for (int level = 1; level <= 6; ++level)
        EXPECT_EQ(formats[QStringLiteral("Heading%1").arg(level)],
                  QStringLiteral("b font=Calibri sz=%1 color=39A751").arg(sizes[level - 1]));
    EXPECT_EQ(formats["Normal"], "font=Calibri sz=22");
}

// The numbering instance of every "List Number" paragraph of the body, in order.
QStringList list_numbers(const Package& package)
{
    QStringList ids;
    for (const Node& block : package.body()) {
        const Node* ppr = block.child("w:pPr");
        const Node* style = ppr ? ppr->child("w:pStyle") : nullptr;
        if (!style || style->attr("w:val") != "ListNumber")
            continue;
        const Node* num = ppr->child("w:numPr") ? ppr->child("w:numPr")->child("w:numId") : nullptr;
        // A paragraph without a number of its own takes the one in its style. It is entered as
        // "style" so that it still counts and can be told from a list with its own instance.
        ids << (num ? num->attr("w:val") : QStringLiteral("style"));
    }
    return ids;
}

TEST_F(ConvertToDocx, each_numbered_list_starts_at_one)
{
    // Three lists: a and b; c, d and e; f. Plain text and a heading end a list, while an indented
    // line or a blank line between items does not. The 5, 6 and 7 in the source are not kept:
    // those items must come out as 1, 2 and 3.
    const QByteArray markdown = "1. a\n2. b\n\nText ends the list.\n"
                                "5. c\n   an indented line stays in the item\n6. d\n\n7. e\n"
                                "# A heading ends it too\n1. f\n";
    const Package package = converted(markdown, {false, 3, false});
    const QStringList ids = list_numbers(package);
    ASSERT_EQ(ids.size(), 6);
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[2], ids[3]);
    EXPECT_EQ(ids[3], ids[4]);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3) << ids.join(',').toStdString();

    // Every list's instance shares the style's definition and starts again at 1.
    const Node numbering = package.xml("word/numbering.xml");
    // The map holds pointers into numbering, which therefore has to outlive it.
    std::map<QString, const Node*> nums;
    for (const Node* n : numbering.children_named("w:num"))
        nums[n->attr("w:numId")] = n;
    // Instance 2 stands for the style's own numbering here; at() throws if the package has no such
    // instance.
    const QString style_abstract = nums.at("2")->child("w:abstractNumId")->attr("w:val");
    for (const QString& id : ids) {
        ASSERT_TRUE(nums.count(id)) << id.toStdString();
        const Node* num = nums.at(id);
        EXPECT_EQ(num->child("w:abstractNumId")->attr("w:val"), style_abstract);
        // Instances that share one definition would go on counting from each other. The override
        // of the start at level 0 is what makes each list begin again at 1.
        const Node* restart = num->child("w:lvlOverride");
        ASSERT_TRUE(restart && restart->child("w:startOverride")) << id.toStdString();
        EXPECT_EQ(restart->attr("w:ilvl"), "0");
        EXPECT_EQ(restart->child("w:startOverride")->attr("w:val"), "1");
    }

    // A reader that nobody here wrote counts the same way.
    const auto read_back =
        testing_support::run_process("pandoc", {"-f", "docx", "-t", "plain", "--wrap=none", output()});
    ASSERT_EQ(read_back.exit_code, 0) << read_back.err.toStdString();
    QStringList numbers;
    for (const QString& line : QString::fromUtf8(read_back.out).split('\n')) {
        const int dot = line.indexOf(QLatin1Char('.'));
        // Keeps lines such as "1. a". For "Text ends the list." the part before the dot is no
        // number, toInt gives 0 and the line is skipped.
        if (dot > 0 && line.left(dot).toInt() > 0)
            numbers << line.left(dot);
    }
    EXPECT_EQ(numbers, QStringList({"1", "2", "1", "2", "3", "1"}));
}

// Every paragraph whose first letter is Hebrew or Arabic, wherever it is made, reads right to left;
// the others are untouched.
TEST_F(ConvertToDocx, right_to_left_paragraphs_read_right_to_left_everywhere_in_the_document)
{
    // The last line is the opposite case: it contains Hebrew but begins with a Latin letter, so
    // the paragraph has to stay left to right.
    const QByteArray markdown = "# \u05db\u05d5\u05ea\u05e8\u05ea\n"
                                "\u05e9\u05dc\u05d5\u05dd **\u05e2\u05d5\u05dc\u05dd** and API\n"
                                "- \u0645\u0631\u062d\u0628\u0627\n"
                                "| \u05ea\u05d0 | cell |\n|---|---|\n| 1 | \u05d1 |\n"
                                "Latin \u05e2\u05d1\u05e8\u05d9\u05ea\n";
    const Package package = converted(markdown, {true, 3, true});
    const Node document = package.xml("word/document.xml");
    QStringList right_to_left;
    QStringList left_to_right;
    // descendants also reaches the paragraphs inside table cells, which are not direct children of
    // the body.
    for (const Node* p : document.descendants("w:p")) {
        const QString text = docx_probe::text_of(*p);
        if (text.trimmed().isEmpty())
            continue;
        const Node* ppr = p->child("w:pPr");
        (ppr && ppr->child("w:bidi") ? right_to_left : left_to_right) << text;
    }
    // Contents entry, heading, the mixed paragraph, the list item and two table cells.
    EXPECT_EQ(right_to_left, QStringList({"\u05db\u05d5\u05ea\u05e8\u05ea", "\u05db\u05d5\u05ea\u05e8\u05ea",
                                          "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and API",
                                          "\u0645\u0631\u062d\u0628\u0627", "\u05ea\u05d0", "\u05d1"}));
    // Only looked up and not compared as a whole, because this list also holds the cover's title
    // and date and the heading over the contents.
    EXPECT_TRUE(left_to_right.contains("Latin \u05e2\u05d1\u05e8\u05d9\u05ea"));
    EXPECT_TRUE(left_to_right.contains("cell"));

    // A reader nobody here wrote sees the Hebrew and Arabic runs as right-to-left text and the
    // Latin run of a right-to-left paragraph as it is.
    const auto read_back = testing_support::run_process("pandoc", {"-f", "docx", "-t", "html", output()});
    ASSERT_EQ(read_back.exit_code, 0) << read_back.err.toStdString();
    const QString html = QString::fromUtf8(read_back.out);
    // In the mixed paragraph the span ends before " and API": the direction is marked on the
    // Hebrew runs, and the Latin run stays outside it.
    for (const char* rtl : {"<span dir=\"rtl\">\u05e9\u05dc\u05d5\u05dd <strong>\u05e2\u05d5\u05dc\u05dd</strong></span> and API",
                            "<span dir=\"rtl\">\u0645\u0631\u062d\u0628\u0627</span>", "<p>Latin \u05e2\u05d1\u05e8\u05d9\u05ea</p>"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(rtl))) << rtl << "\n" << html.toStdString();
}

TEST_F(ConvertToDocx, bold_italic_and_sizes_carry_their_complex_script_twins)
{
    // Word takes bold, italic and size for Hebrew and Arabic text from separate elements. If these
    // were missing, a heading such as this one would lose its look in its Arabic part. Headings,
    // inline formats, a table, the cover and the contents are all included, to reach as many
    // places that write run properties as possible.
    const Package package = converted("# \u0645\u0631\u062d\u0628\u0627 Heading\nText **bold** *it* `code` [link](x)\n"
                                      "| h |\n|---|\n| c |\n",
                                      {true, 3, true});
    std::map<QString, int> seen;
    for (const auto& [name, bytes] : package.parts()) {
        // Pictures and relationship files are passed over by their endings, and the content type
        // list by its opening bracket.
        if (!name.endsWith(QLatin1String(".xml")) || name.startsWith(QLatin1String("[")))
            continue;
        const Node root = package.xml(name);
        for (const Node* rpr : root.descendants("w:rPr")) {
            for (const auto& [element, twin] : {std::pair{"w:b", "w:bCs"}, {"w:i", "w:iCs"}, {"w:sz", "w:szCs"}}) {
                const Node* plain = rpr->child(element);
                if (!plain)
                    continue;
                // Counted so that the checks at the end can show that each of the three formats
                // really occurred; otherwise a package without them would pass.
                ++seen[element];
                const Node* complex = rpr->child(twin);
                ASSERT_TRUE(complex) << name.toStdString() << ": " << element << " without " << twin;
                EXPECT_EQ(complex->attr("w:val"), plain->attr("w:val")) << name.toStdString() << " " << twin;
            }
        }
    }
    EXPECT_GT(seen["w:b"], 0);
    EXPECT_GT(seen["w:i"], 0);
    EXPECT_GT(seen["w:sz"], 0);
}

TEST_F(ConvertToDocx, hostile_text_gives_a_valid_document_with_the_text_kept)
{
    // XML 1.0 allows neither these control characters nor U+FFFE, the last three bytes, not even
    // as escapes, so they have to be dropped. The markup characters and "]]>" must survive through
    // escaping.
    QByteArray hostile = "Ctrl \x01\x02\x07\x08\x0b\x0c\x1b\x1f end & <tag> \"q\" ]]> \xef\xbf\xbe\n";
    hostile += "# Heading with \x03 control & <b>\n";
    hostile += "| a\x04 | <b> |\n|---|---|\n| & | ]]> |\n";
    hostile += "```\n\x05<code> & ]]>\n```\n";
    hostile += QByteArray(1 << 20, 'w') + "\n";  // one line of 1 MB
    // Many short lines after the single huge one, so that both the length of a paragraph and the
    // number of paragraphs are put under load.
    for (int i = 0; i < 100000; ++i)
        hostile += "line " + QByteArray::number(i) + " *x*\n";

    const Package package = converted(hostile, {true, 3, true});  // every XML part parses
    const QStringList body = docx_probe::describe_body(package);
    // The two spaces after "Ctrl" are those on either side of the removed characters; nothing was
    // put in their place, and the space at the end is kept.
    EXPECT_TRUE(body.contains("P[] Ctrl  end & <tag> \"q\" ]]> "));
    EXPECT_TRUE(body.contains("P[Heading1] Heading with  control & <b>"));
    EXPECT_TRUE(body.contains("TABLE[TableGrid] a;<b> / &;]]>"));
    EXPECT_TRUE(body.contains("P[] <code> & ]]>{font=Consolas sz=18}"));
    EXPECT_TRUE(body.contains("P[] " + QString(1 << 20, QLatin1Char('w'))));
    // The very last line of the input, with its italic run, shows that nothing was cut off on the
    // way.
    EXPECT_TRUE(body.contains("P[] line 99999 |x{i}"));
}

} // namespace

namespace {

// The suite has a name of its own because googletest does not let TEST and TEST_F share one. It
// needs no fixture: the inputs come from the test data folder and only the output is temporary.
TEST(ConvertToDocxFixtures, every_fixture_converts_with_and_without_cover_and_table_of_contents)
{
    const QDir data(testing_support::data_path(QString()));
    const QStringList fixtures = data.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    // A wrong data folder would give an empty list and a loop that checks nothing, so a minimum
    // number of files is required first.
    ASSERT_GE(fixtures.size(), 4);
    QTemporaryDir out;
    for (const QString& name : fixtures) {
        for (const Options& o : {Options{true, 3, true}, Options{false, 3, false}, Options{true, 6, false}}) {
            MarkdownConverter converter;
            // The name depends only on the fixture, so the second and third set of options also
            // write over an existing document.
            const QString target = out.filePath(name + QStringLiteral(".docx"));
            StreamCapture console;
            EXPECT_TRUE(converter.convert_to_docx(data.filePath(name), target, o.toc, o.toc_depth, o.cover))
                << name.toStdString() << ": " << console.text();
            const Package package(target);  // every part parses
            EXPECT_FALSE(package.body().empty()) << name.toStdString();
        }
    }
}

TEST(ConvertToDocxFixtures, line_ends_follow_the_line_model_and_the_byte_order_mark_hides_nothing)
{
    QTemporaryDir out;
    MarkdownConverter converter;
    const QString target = out.filePath("crlf.docx");
    StreamCapture console;
    // Without a cover the body begins with the contents, so the complete list of blocks can be
    // compared below with no date in it that changes from day to day.
    ASSERT_TRUE(converter.convert_to_docx(testing_support::data_path("crlf_bom.md"), target, true, 3, false));
    console.text();
    const QStringList body = docx_probe::describe_body(Package(target));
    // The heading behind the mark is a heading, in the contents too; every line end counts once.
    EXPECT_EQ(body, QStringList({"P[] Table of Contents{b sz=32 color=39A751}", "P[] ",
                                 "P[] Heading hidden by the byte-order mark{b sz=24 color=39A751}",
                                 "P[] Real heading{b sz=22 color=458F3D}", "P[] ", "P[] ",
                                 "P[Heading1] Heading hidden by the byte-order mark", "P[] Windows line",
                                 "P[Heading2] Real heading", "P[] Old Mac line", "P[] Last line without an end"}));
}

} // namespace

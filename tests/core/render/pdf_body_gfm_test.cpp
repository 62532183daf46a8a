// The PDF body of GitHub-flavoured mode. Judged by programs that are not ours: on the feature
// document and real documents (READMEs, Node.js's API pages) tests/support/gfm_pdf_check.py has
// pdftotext, qpdf and pdfimages find every word, the outline, every link target and every local
// picture of the source; the tests below look at what that script cannot: where links lead, the
// contents' page numbers, the header row on each page of a long table, pictures, list markers,
// line breaks, the warnings, and nesting far deeper than anyone writes.
#include "core/convert/converter.h"
#include "support/pdf_probe.h"
#include "support/real_documents.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using testing_support::RealDocument;
using testing_support::run_process;
using testing_support::StreamCapture;

namespace {

// Tests of drawing run without the web: pictures on it are left as links.
const QVariantMap GFM = {{QStringLiteral("markdown"), QStringLiteral("gfm")},
                         {QStringLiteral("fetch_remote_pictures"), false}};

class GfmPdfAgainstSource : public ::testing::TestWithParam<RealDocument> {};

TEST_P(GfmPdfAgainstSource, every_word_heading_link_and_picture_of_the_source_is_in_the_pdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = testing_support::markdown_file(GetParam(), dir);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(QFileInfo(source).isFile()) << source.toStdString() << " is missing (see scripts/deps)";

    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    {
        MarkdownConverter converter(GFM);
        StreamCapture console;  // only while converting: the failures below must reach the log
        const bool converted = converter.convert_to_pdf(source, pdf, false, 3, false);
        const std::string lines = console.text();
        ASSERT_TRUE(converted) << lines;
    }

    QString report;
    EXPECT_TRUE(pdf_probe::structure_ok(pdf, &report)) << report.toStdString();
    const auto checked = run_process(
        QStringLiteral("python3"),
        {QStringLiteral(VELMOR_SOURCE_DIR "/tests/support/gfm_pdf_check.py"), source, pdf}, {}, 240000);
    EXPECT_EQ(checked.exit_code, 0) << checked.out.toStdString() << checked.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Documents, GfmPdfAgainstSource, ::testing::ValuesIn(testing_support::REAL_DOCUMENTS),
                         [](const ::testing::TestParamInfo<RealDocument>& info) { return std::string(info.param.name); });

class GfmPdfBody : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Converts `markdown` (contents as asked, no cover) into doc.pdf; keeps the console lines.
    QString convert(const QByteArray& markdown, bool toc = false, QVariantMap config = GFM)
    {
        testing_support::write_file(path("doc.md"), markdown);
        return convert_file(path("doc.md"), toc, config);
    }

    QString convert_file(const QString& markdown_path, bool toc = false, QVariantMap config = GFM)
    {
        MarkdownConverter converter(config);
        StreamCapture out;
        const bool ok = converter.convert_to_pdf(markdown_path, path("doc.pdf"), toc, 3, false);
        console = QString::fromStdString(out.text());
        EXPECT_TRUE(ok) << console.toStdString();
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(path("doc.pdf"), &report)) << report.toStdString();
        return path("doc.pdf");
    }

    static std::vector<pdf_probe::Word> find_words(const std::vector<pdf_probe::Word>& words, const QString& text)
    {
        std::vector<pdf_probe::Word> out;
        std::copy_if(words.begin(), words.end(), std::back_inserter(out),
                     [&text](const pdf_probe::Word& w) { return w.text == text; });
        return out;
    }

    QTemporaryDir dir;
    QString console;
};

TEST_F(GfmPdfBody, links_lead_to_headings_and_notes_and_notes_lead_back)
{
    QByteArray markdown = "# Start\n\nSee [the end](#the-end) and a note[^n].\n\n";
    for (int i = 0; i < 80; ++i)
        markdown += "Filler paragraph " + QByteArray::number(i) + " goes here.\n\n";
    markdown += "## The end\n\nLast words.\n\n[^n]: The note text.\n";
    const QString pdf = convert(markdown);

    const auto words = pdf_probe::words(pdf);
    const auto end = find_words(words, QStringLiteral("end"));
    std::vector<pdf_probe::Word> mark;  // "note[1]."
    std::copy_if(words.begin(), words.end(), std::back_inserter(mark),
                 [](const pdf_probe::Word& w) { return w.text.contains(QLatin1String("[1]")); });
    const auto number = find_words(words, QStringLiteral("1."));
    ASSERT_EQ(end.size(), 2u);  // the link's text and the heading
    ASSERT_EQ(mark.size(), 1u);
    ASSERT_EQ(number.size(), 1u);
    const pdf_probe::Word heading = end[1];
    ASSERT_GT(heading.page, 1);

    const auto links = pdf_probe::links(pdf);
    // The link over a word, at its middle or `from_end` mm before its end.
    auto link_over = [&](const pdf_probe::Word& w, double from_end = -1) -> const pdf_probe::LinkAnnotation* {
        for (const auto& link : links) {
            const double mid_x = from_end < 0 ? (w.x_min + w.x_max) / 2 : w.x_max - from_end;
            const double mid_y = (w.y_min + w.y_max) / 2;
            if (link.page == w.page && link.x <= mid_x && mid_x <= link.x + link.w && link.y <= mid_y
                && mid_y <= link.y + link.h)
                return &link;
        }
        return nullptr;
    };
    auto leads_to = [](const pdf_probe::LinkAnnotation* link, const pdf_probe::Word& target) {
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->uri.isEmpty());
        EXPECT_EQ(link->target_page, target.page);
        // The destination is the top of the target's line, a few mm above its text at most.
        EXPECT_LE(link->target_y, target.y_min + 0.5);
        EXPECT_GE(link->target_y, target.y_min - 10);
        EXPECT_EQ(link->border, QJsonArray({0, 0, 0}));
    };
    leads_to(link_over(end[0]), heading);
    leads_to(link_over(mark[0], 1.6), number[0]);  // over "]" of "note[1]."
    leads_to(link_over(number[0]), mark[0]);
}

TEST_F(GfmPdfBody, contents_entries_show_the_page_of_their_heading_and_link_to_it)
{
    QByteArray markdown;
    for (int chapter = 1; chapter <= 3; ++chapter) {
        markdown += "# Chapter " + QByteArray::number(chapter) + "\n\n## Section " + QByteArray::number(chapter)
                    + "\n\n";
        for (int i = 0; i < 60; ++i)
            markdown += "Paragraph " + QByteArray::number(i) + " of chapter " + QByteArray::number(chapter) + ".\n\n";
    }
    const QString pdf = convert(markdown, true);

    const QJsonArray outline = pdf_probe::outline(pdf);
    ASSERT_EQ(outline.size(), 3);
    const QStringList pages = pdf_probe::page_texts(pdf);
    const auto links = pdf_probe::links(pdf);
    for (int chapter = 0; chapter < 3; ++chapter) {
        const QJsonObject entry = outline.at(chapter).toObject();
        const int heading_page = entry.value(QLatin1String("destpageposfrom1")).toInt();
        ASSERT_GT(heading_page, 1);
        const QString title = entry.value(QLatin1String("title")).toString();
        // "Chapter 2 ..... 5" on the contents page: the title, dot leaders, the page.
        const QRegularExpression line(QRegularExpression::escape(title) + QStringLiteral(" *\\.{3,} *")
                                      + QString::number(heading_page) + QStringLiteral("\\b"));
        EXPECT_TRUE(line.match(pages.at(0)).hasMatch()) << title.toStdString() << " in\n" << pages.at(0).toStdString();
        const bool linked = std::any_of(links.begin(), links.end(), [&](const pdf_probe::LinkAnnotation& l) {
            return l.page == 1 && l.target_page == heading_page;
        });
        EXPECT_TRUE(linked) << title.toStdString();
    }
}

TEST_F(GfmPdfBody, a_table_over_several_pages_repeats_its_header_row_on_each)
{
    QByteArray markdown = "| Name | Amount |\n|:-----|-------:|\n";
    for (int i = 0; i < 150; ++i)
        markdown += "| row" + QByteArray::number(i) + " | " + QByteArray::number(i * 7) + " |\n";
    const QString pdf = convert(markdown);

    const int pages = pdf_probe::page_count(pdf);
    ASSERT_GE(pages, 3);
    const auto words = pdf_probe::words(pdf);
    for (int page = 1; page <= pages; ++page) {
        std::vector<pdf_probe::Word> on_page;
        std::copy_if(words.begin(), words.end(), std::back_inserter(on_page),
                     [page](const pdf_probe::Word& w) { return w.page == page && w.y_min < 270; });
        ASSERT_FALSE(on_page.empty());
        const auto top = std::min_element(on_page.begin(), on_page.end(),
                                          [](const auto& a, const auto& b) { return a.y_min < b.y_min; });
        EXPECT_TRUE(top->text == QLatin1String("Name") || top->text == QLatin1String("Amount"))
            << "page " << page << " begins with " << top->text.toStdString();
    }
    // Right-aligned amounts end at the column's right edge, left-aligned names start at its left.
    const auto amount = find_words(words, QStringLiteral("1043"));
    const auto small = find_words(words, QStringLiteral("7"));
    ASSERT_EQ(amount.size(), 1u);
    ASSERT_FALSE(small.empty());
    EXPECT_NEAR(amount[0].x_max, small[0].x_max, 0.3);
}

TEST_F(GfmPdfBody, table_columns_are_at_least_as_wide_as_their_longest_word_where_the_page_allows)
{
    // A short code column beside long prose: the prose wraps, the codes stay whole. Thirteen
    // narrow columns keep every one of their words whole too.
    QByteArray markdown = "| Code | Description |\n|---|---|\n";
    const QByteArray prose = "The request was refused because the form data nests deeper than the limit allows, "
                             "which this sentence goes on about at some length to fill more than one line. ";
    for (const char* code : {"ERR_FORM_DATA_DEPTH_EXCEEDED", "ERR_HTTP2_STREAM_CANCEL", "Supported"})
        markdown += QByteArray("| `") + code + "` | " + prose + prose + "|\n";
    markdown += "\n|";
    for (int c = 1; c <= 13; ++c)
        markdown += " Col" + QByteArray::number(c) + " |";
    markdown += "\n|" + QByteArray(13 * 4, '-').replace("----", "---|") + "\n|";
    for (int c = 1; c <= 13; ++c)
        markdown += " word" + QByteArray::number(c) + " |";
    markdown += "\n";
    const auto words = pdf_probe::words(convert(markdown));
    for (const char* whole : {"ERR_FORM_DATA_DEPTH_EXCEEDED", "ERR_HTTP2_STREAM_CANCEL", "Supported", "Col13", "word7"})
        EXPECT_EQ(find_words(words, QString::fromLatin1(whole)).size(), 1u) << whole;
}

TEST_F(GfmPdfBody, pictures_fit_the_text_width_and_those_not_embedded_are_named_once)
{
    const QString pdf = convert_file(testing_support::data_path(QStringLiteral("gfm_features.md")));

    double widest = 0;
    int placed = 0;
    for (const QString& content : pdf_probe::page_contents(pdf)) {
        for (const pdf_probe::Placement& p : pdf_probe::image_placements(content)) {
            widest = std::max(widest, p.w);
            EXPECT_GE(p.x, 10.0);
            EXPECT_LE(p.x + p.w, 200.0);
            ++placed;
        }
    }
    EXPECT_EQ(placed, 6);  // diagram, photo, badge, logo, banner, linked badge
    EXPECT_GT(widest, 185.0);  // the wide banner, scaled down to the text width

    EXPECT_EQ(console.count(QStringLiteral("Remote image not fetched: https://img.example.com/build.svg "
                                           "(fetching pictures from the web is off); its description links to it")),
              1);
    EXPECT_EQ(console.count(QStringLiteral("Image not found: gfm_images/no_such_chart.png; "
                                           "its description is shown instead")),
              1);
    // The linked badge links to its target.
    const auto links = pdf_probe::links(pdf);
    EXPECT_TRUE(std::any_of(links.begin(), links.end(), [](const pdf_probe::LinkAnnotation& l) {
        return l.uri == QLatin1String("https://example.com/badge") && l.h > 5;
    }));
}

TEST_F(GfmPdfBody, list_markers_numbers_and_breaks_are_drawn_as_written)
{
    const QString pdf = convert("- one\n  - two\n    - three\n\n"
                                "7. seven\n8. eight\n\n"
                                "3) three\n\n"
                                "- [ ] open\n- [x] done\n\n"
                                "first line  \nsecond line\\\nthird line<br>fourth line\nsame line\n");
    const auto words = pdf_probe::words(pdf);
    for (const char* marker : {"\u2022", "\u25E6", "\u25AA", "7.", "8.", "3)", "\u2610", "\u2611"})
        EXPECT_EQ(find_words(words, QString::fromUtf8(marker)).size(), 1u) << marker;

    // Nested items stand further right, level by level.
    const double x1 = find_words(words, QStringLiteral("one")).at(0).x_min;
    const double x2 = find_words(words, QStringLiteral("two")).at(0).x_min;
    const double x3 = find_words(words, QStringLiteral("three")).at(0).x_min;
    EXPECT_LT(x1, x2);
    EXPECT_LT(x2, x3);

    // Hard breaks (two spaces, backslash, <br>) begin a new line; a soft break does not.
    const auto line = find_words(words, QStringLiteral("line"));
    ASSERT_EQ(line.size(), 5u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_GT(line[i].y_min, line[i - 1].y_min + 3) << i;
    EXPECT_NEAR(line[4].y_min, line[3].y_min, 0.5);
}

TEST_F(GfmPdfBody, raised_lowered_and_marked_text_is_drawn_as_a_reader_sees_it)
{
    // In a paragraph and in a table cell, in a core face and in an embedded one (Greek).
    const QString pdf = convert("base <sup>up</sup> <sub>down</sub> <mark>marked</mark> plain\n\n"
                                "| cell |\n|---|\n| \u03b2\u03ac\u03c3\u03b7 <sup>\u03b1\u03bd\u03c9</sup> "
                                "<sub>\u03ba\u03ac\u03c4\u03c9</sub> <mark>marked</mark> plain |\n");
    const auto words = pdf_probe::words(pdf);
    const int dpi = 100;
    const QImage page = pdf_probe::render_page(pdf, 1, dpi, dir.path());
    const auto word = [&](const char* text, std::size_t nth) {
        const auto found = find_words(words, QString::fromUtf8(text));
        EXPECT_GT(found.size(), nth) << text;
        return found.size() > nth ? found.at(nth) : pdf_probe::Word{};
    };
    struct Row {
        const char* base;
        const char* up;
        const char* down;
    };
    const Row rows[] = {{"base", "up", "down"},
                        {"\u03b2\u03ac\u03c3\u03b7", "\u03b1\u03bd\u03c9", "\u03ba\u03ac\u03c4\u03c9"}};
    for (std::size_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const pdf_probe::Word base = word(rows[row].base, 0);
        const pdf_probe::Word up = word(rows[row].up, 0);
        const pdf_probe::Word down = word(rows[row].down, 0);
        // Smaller, and raised or lowered: a smaller word on the baseline would sit lower than a
        // raised one and higher than a lowered one.
        const double height = base.y_max - base.y_min;
        EXPECT_LT(up.y_max - up.y_min, 0.8 * height);
        EXPECT_LT(down.y_max - down.y_min, 0.8 * height);
        EXPECT_LT(up.y_max, base.y_max - 1);
        EXPECT_GT(down.y_max, base.y_max + 0.15);

        // The marked word lies on a yellow ground; the plain one after it does not.
        const pdf_probe::Word marked = word("marked", row);
        const pdf_probe::Word plain = word("plain", row);
        const QColor ground = pdf_probe::pixel_at(page, dpi, marked.x_min + 0.3, marked.y_min + 0.2);
        EXPECT_GT(ground.red(), 200);
        EXPECT_GT(ground.green(), 200);
        EXPECT_LT(ground.blue(), 80);
        EXPECT_GT(pdf_probe::pixel_at(page, dpi, plain.x_max + 0.7, plain.y_min + 0.2).blue(), 200);
    }
}

TEST_F(GfmPdfBody, a_web_address_too_long_for_a_link_keeps_its_text_and_says_so_once)
{
    const QByteArray url = "https://example.com/" + QByteArray(70000, 'a');
    const QString pdf = convert("[first words](" + url + ") and [again](" + url + ") and [short](https://example.com/x)\n");
    const QString text = pdf_probe::page_texts(pdf).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QLatin1String("first words and again and short"))) << text.toStdString();
    const auto links = pdf_probe::links(pdf);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].uri, QLatin1String("https://example.com/x"));
    EXPECT_EQ(console.count(QLatin1String("Link not made")), 1) << console.toStdString();
    EXPECT_TRUE(console.contains(QLatin1String("is 70020 characters long"))) << console.toStdString();
}

TEST_F(GfmPdfBody, nesting_far_deeper_than_any_page_gives_a_valid_document)
{
    struct Case {
        const char* name;
        QByteArray marker;
    };
    const Case cases[] = {{"quotes", "> "}, {"bullets", "- "}, {"numbers", "1. "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray markdown;
        // Far deeper than a page is wide, and than a walk that recursed could go; not deeper, as
        // pdftotext's time on the bullets grows faster than their number.
        for (int i = 0; i < 30000; ++i)
            markdown += c.marker;
        markdown += "deepest words\n\nafter the nesting\n";
        const QString pdf = convert(markdown);
        const QString text = pdf_probe::page_texts(pdf).join(QLatin1Char('\n'));
        EXPECT_TRUE(text.contains(QLatin1String("deepest words")));
        EXPECT_TRUE(text.contains(QLatin1String("after the nesting")));
    }
}

TEST_F(GfmPdfBody, code_is_highlighted_in_the_syntax_style_with_every_character_kept)
{
    QVariantMap config = GFM;
    config.insert(QStringLiteral("syntax_style"), QStringLiteral("monokai"));
    const QString pdf = convert("```cpp\nint main() {\n\treturn 0; // <>&\"'\n}\n```\n", false, config);
    const QString content = pdf_probe::page_contents(pdf).at(0);
    const auto runs = pdf_probe::text_runs(content);
    const auto keyword = std::find_if(runs.begin(), runs.end(), [](const pdf_probe::TextRun& r) {
        return r.text.trimmed() == QLatin1String("int");
    });
    ASSERT_NE(keyword, runs.end());
    EXPECT_FALSE(keyword->r == 0 && keyword->g == 0 && keyword->b == 0);
    EXPECT_TRUE(pdf_probe::page_texts(pdf).at(0).contains(QStringLiteral("return 0; // <>&\"'")));
}

} // namespace

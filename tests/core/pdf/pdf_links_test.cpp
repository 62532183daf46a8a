// The layer's links and places: link annotations over drawn spans and areas (web addresses and
// named destinations), drawing on an earlier page, and table rows of styled cells whose header
// comes back on each page.
#include "core/pdf/document.h"

#include "support/pdf_probe.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using pdf::Align;
using pdf::Document;
using pdf::Font;
using pdf::TextSpan;

namespace {

// Each test draws a document in memory, writes it through save() to a temporary folder and reads
// the file back with the probe, so most checks see what a reader of the PDF would find rather than
// the layer's own state. The page, cursor, font and destination checks query the document
// directly, before it is saved. save() reports a damaged structure without stopping the test, and
// its fixed file name means a second save in one test would go to the same path.
class PdfLinksTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString save(Document& doc)
    {
        const QString file = dir.filePath(QStringLiteral("out.pdf"));
        doc.save(file);
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(file, &report)) << report.toStdString();
        return file;
    }
};

// With the defaults the link stays empty and the span is plain text; a caller fills in either the
// address or the destination name.
TextSpan span(const QString& text, const QString& uri = QString(), const QString& destination = QString())
{
    TextSpan s;
    s.text = text;
    s.size = 11;
    s.link.uri = uri;
    s.link.destination = destination;
    return s;
}

TEST_F(PdfLinksTest, a_link_covers_its_text_once_per_line_and_keeps_its_address_in_ascii)
{
    Document doc;
    doc.add_page();
    // A link broken over two lines of a justified paragraph, and one with letters outside ASCII.
    std::vector<TextSpan> spans{span(QStringLiteral("Words before the link ")),
                                span(QStringLiteral("a long link text that certainly wraps onto the next line"),
                                     QStringLiteral("https://example.com/a b")),
                                span(QStringLiteral(" and after "))};
    doc.multi_cell(60, 6, spans);
    doc.multi_cell(0, 6, {span(QStringLiteral("Stra\u00dfe"), QStringLiteral("https://example.com/stra\u00dfe?q=\u00e9"))});
    const auto links = pdf_probe::links(save(doc));

    std::vector<pdf_probe::LinkAnnotation> wrapped;
    // The space in the address is written as %20, so the filter has to compare the escaped form.
    std::copy_if(links.begin(), links.end(), std::back_inserter(wrapped),
                 [](const auto& l) { return l.uri == QLatin1String("https://example.com/a%20b"); });
    ASSERT_GE(wrapped.size(), 2u);  // one area per line it is drawn on
    // y grows down the page. Lines are 6 high, so areas more than 5 apart belong to different
    // lines.
    for (std::size_t i = 1; i < wrapped.size(); ++i)
        EXPECT_GT(wrapped[i].y, wrapped[i - 1].y + 5);
    for (const auto& l : wrapped) {
        // The cell is 60 wide and begins at 10, so no area may reach past 70, even on a justified
        // line.
        EXPECT_GE(l.x, 10.0);
        EXPECT_LE(l.x + l.w, 70.0 + 0.01);
        EXPECT_EQ(l.border, QJsonArray({0, 0, 0}));
    }
    // Letters outside ASCII are escaped as their UTF-8 bytes, ß as C3 9F and é as C3 A9, while the
    // ? and = of the query stay as they are.
    EXPECT_TRUE(std::any_of(links.begin(), links.end(), [](const auto& l) {
        return l.uri == QLatin1String("https://example.com/stra%C3%9Fe?q=%C3%A9");
    }));
}

TEST_F(PdfLinksTest, links_to_places_are_resolved_when_written_and_unknown_names_are_left_out)
{
    Document doc;
    doc.add_page();
    doc.multi_cell(0, 6, {span(QStringLiteral("forward"), QString(), QStringLiteral("later")),
                          span(QStringLiteral(" nowhere"), QString(), QStringLiteral("missing"))});
    doc.add_page();
    doc.set_y(100);
    // Pages count from 1, so 0 means the name has no place yet, although a link to it is already
    // drawn.
    EXPECT_EQ(doc.destination_page(QStringLiteral("later")), 0);
    doc.add_destination(QStringLiteral("later"));
    doc.set_y(150);
    doc.add_destination(QStringLiteral("later"));  // the first place keeps the name
    // Both places are on page 2, so this cannot tell which one won; the target height of 100
    // rather than 150, read from the file below, does.
    EXPECT_EQ(doc.destination_page(QStringLiteral("later")), 2);
    // A span can name the place where it is drawn.
    TextSpan anchor = span(QStringLiteral("here"));
    anchor.anchor = QStringLiteral("span place");
    doc.multi_cell(0, 6, {anchor});
    EXPECT_EQ(doc.destination_page(QStringLiteral("span place")), 2);

    const auto links = pdf_probe::links(save(doc));
    // Two links were drawn, and the one to "missing" leaves no annotation. The test must stop here
    // on a wrong count, because links[0] is read next.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].page, 1);
    EXPECT_EQ(links[0].target_page, 2);
    EXPECT_NEAR(links[0].target_y, 100, 0.1);
}

TEST_F(PdfLinksTest, drawing_on_an_earlier_page_leaves_the_current_page_and_cursor_as_they_were)
{
    Document doc;
    doc.add_page();
    doc.set_font(Font::Helvetica, 11);
    doc.cell(0, 6, QStringLiteral("first page"), false, Align::Left, false, true);
    doc.add_page();
    doc.set_y(50);
    doc.set_font(Font::HelveticaBold, 14);
    doc.draw_on_page(1, [&doc] {
        EXPECT_EQ(doc.page_number(), 1);
        // Position and font are set to values unlike those of page 2, so a failure to restore them
        // would show.
        doc.set_y(200);
        doc.set_font(Font::Courier, 9);
        doc.cell(0, 6, QStringLiteral("added later"), false, Align::Right);
    });
    EXPECT_EQ(doc.page_number(), 2);
    EXPECT_DOUBLE_EQ(doc.get_y(), 50);
    EXPECT_EQ(doc.font(), Font::HelveticaBold);
    doc.cell(0, 6, QStringLiteral("second page"));
    // The first cell ran from 10 to 16, and the text added later at 200 does not move this value.
    EXPECT_DOUBLE_EQ(doc.page_bottom(1), 16);
    const QString file = save(doc);

    const auto words = pdf_probe::words(file);
    const auto added = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "later"; });
    ASSERT_NE(added, words.end());
    EXPECT_EQ(added->page, 1);
    EXPECT_NEAR(added->x_max, 199, 0.3);  // right-aligned in the box up to the right margin
    const QStringList pages = pdf_probe::page_texts(file);
    EXPECT_TRUE(pages.at(1).contains(QLatin1String("second page")));
}

TEST_F(PdfLinksTest, a_styled_table_row_calls_back_on_every_page_it_begins)
{
    Document doc;
    doc.set_auto_page_break(true, 25);
    doc.add_page();
    doc.set_font(Font::Helvetica, 10);
    const std::vector<double> widths{40, 40};
    auto cells = [](const QString& a, const QString& b) {
        std::vector<pdf::TableCell> row(2);
        row[0].spans = {span(a)};
        row[1].spans = {span(b)};
        row[1].align = Align::Right;
        return row;
    };
    int headers = 0;
    const auto header = [&] {
        ++headers;
        // No header callback is passed here, so drawing the header cannot call itself.
        doc.table_row(widths, cells(QStringLiteral("Head"), QStringLiteral("Amount")), 5, 1.5, false);
    };
    // The first header is drawn by hand and the callback supplies those of later pages: three
    // pages need one call here and two from table_row.
    header();
    QString tall;
    for (int i = 0; i < 120; ++i)
        tall += QStringLiteral("word ");
    // Row 30 holds 120 words in a column 40 wide, so one row much taller than the others is laid
    // out too.
    for (int r = 0; r < 60; ++r)
        doc.table_row(widths, cells(r == 30 ? tall : QStringLiteral("row"), QString::number(r)), 5, 1.5, false, header);
    const QString file = save(doc);
    const int pages = pdf_probe::page_count(file);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(headers, pages);
    const QStringList texts = pdf_probe::page_texts(file);
    // The count alone would also match if one page had two headers and another none.
    for (const QString& text : texts)
        EXPECT_TRUE(text.contains(QLatin1String("Head"))) << text.toStdString();
}

} // namespace

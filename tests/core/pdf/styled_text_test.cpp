// Text whose runs differ in face and colour: wrapped as multi_cell wraps the same text, drawn
// piece by piece in each run's style.
#include "core/pdf/document.h"

#include "support/pdf_probe.h"

#include <QColor>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using pdf::Align;
using pdf::Document;
using pdf::Font;
using pdf::Segment;

namespace {

// Draws text through Document into small PDFs, then reads the files back with pdf_probe to check
// where words stand, which face and colour each run has, how fills look once rendered and which
// strokes were written. Each test hands a drawing lambda to the fixture's write, which prepares a
// fresh document, runs the lambda and saves the result in a temporary directory. Checks on the
// document's own state sit inside the lambda, because the document is gone once write returns. A
// name used twice overwrites the earlier file, so a file has to be read before the next write
// under that name.
const pdf::Rgb RED{200, 0, 0};
const pdf::Rgb BLUE{0, 0, 200};

// `text` cut at the given positions into segments of alternating colour, all in `font`.
std::vector<Segment> cut(const QString& text, std::vector<int> cuts, Font font = Font::Helvetica)
{
    std::vector<Segment> out;
    int from = 0;
    // The end of the text becomes the last cut, so an empty list still gives one segment holding
    // the whole text. The cuts have to ascend, since each segment's length is the distance from
    // the cut before.
    cuts.push_back(static_cast<int>(text.size()));
    for (const int to : cuts) {
        // The size is read before the push, so the first segment is red: "abcdef" cut at 2 and 4
        // gives "ab" red, "cd" blue, "ef" red.
        out.push_back({text.mid(from, to - from), {font, out.size() % 2 ? BLUE : RED}});
        from = to;
    }
    return out;
}

// Puts one word on each line, so that two files can be compared as strings and a failure shows
// which word moved. Positions are rounded to a tenth (15.26 becomes 15.3) to keep tiny numeric
// differences out of the comparison.
std::string describe_words(const QString& file)
{
    std::string out;
    for (const pdf_probe::Word& w : pdf_probe::words(file)) {
        out += QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(w.page)
                   .arg(std::round(w.x_min * 10) / 10)
                   .arg(std::round(w.x_max * 10) / 10)
                   .arg(std::round(w.y_min * 10) / 10)
                   .arg(w.text)
                   .toStdString();
    }
    return out;
}

class StyledText : public ::testing::Test {
protected:
    // Font, size and height are fixed before draw runs, so two calls differ only in what their
    // lambdas do; the tests count on size 11 and y 30.
    QString write(const std::function<void(Document&)>& draw, const QString& name)
    {
        Document doc;
        doc.add_page();
        doc.set_font(Font::Helvetica, 11);
        doc.set_y(30);
        draw(doc);
        const QString file = dir.filePath(name);
        doc.save(file);
        // Not an ASSERT, which would need a function that returns void.
        EXPECT_TRUE(pdf_probe::structure_ok(file));
        return file;
    }
    // Removed with its files when the fixture goes, and each test has a fixture of its own.
    QTemporaryDir dir;
};

// Wherever the runs meet (inside words, at spaces, at line feeds), the words land where
// multi_cell puts the same text, in every alignment.
TEST_F(StyledText, lines_break_and_words_stand_where_multi_cell_puts_them)
{
    // Holds the hard cases for wrapping: a double space, a line feed, and a word wider than the
    // 150 of the cell, which has to be broken inside.
    const QString text = QStringLiteral(
        "Lorem ipsum dolor sit amet,  consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore\n"
        "et dolore magna aliqua. Supercalifragilisticexpialidociousandmoreandmoreandmoreandmoreandmoreandmoreandmore"
        "andmoreandmore end. Ut enim ad minim veniam, quis nostrud exercitation.");
    // Position 3 is inside "Lorem", 5 and 6 isolate a space, 100 and 101 isolate the line feed,
    // and 150 and 160 fall inside the long word. In the last list, 27, 28 and 29 part the two
    // spaces after "amet,". The empty list is a single run.
    const std::vector<std::vector<int>> cuts = {{}, {3, 5, 6, 40, 41, 100, 101, 102, 150, 160}, {11, 12, 27, 28, 29}};
    for (const Align align : {Align::Left, Align::Justify, Align::Center}) {
        const QString plain = write(
            [&](Document& doc) {
                doc.set_x(20);
                doc.multi_cell(150, 6, text, align);
            },
            "plain.pdf");
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            const QString styled = write(
                [&](Document& doc) {
                    doc.set_x(20);
                    doc.styled_multi_cell(150, 6, cut(text, cuts[c]), align);
                    EXPECT_EQ(doc.styled_line_count(150, cut(text, cuts[c])), doc.line_count(150, text));
                },
                "styled.pdf");
            EXPECT_EQ(describe_words(styled), describe_words(plain)) << static_cast<int>(align) << " cut " << c;
        }
    }
}

TEST_F(StyledText, each_run_keeps_its_face_and_colour_and_the_state_is_restored)
{
    const QString file = write(
        [&](Document& doc) {
            // Differs from the colours of all three runs, so the check below would notice a run's
            // colour left behind.
            doc.set_text_color(0, 128, 0);
            doc.set_x(15);
            doc.styled_multi_cell(180, 5,
                                  {{"bold ", {Font::CourierBold, RED}},
                                   {"slanted ", {Font::CourierOblique, BLUE}},
                                   {"both", {Font::CourierBoldOblique, {0, 0, 0}}}},
                                  Align::Left);
            EXPECT_EQ(doc.font(), Font::Helvetica);
            EXPECT_EQ(doc.font_size(), 11);
            EXPECT_EQ(doc.text_color(), (pdf::Rgb{0, 128, 0}));
            // The cursor ends at the left margin, not at the 15 where the cell began, and one line
            // of height 5 takes y from 30 to 35.
            EXPECT_EQ(doc.get_x(), Document::left_margin);
            EXPECT_NEAR(doc.get_y(), 35, 1e-9);
        },
        "faces.pdf");
    const auto fonts = pdf_probe::base_fonts(file);
    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(0));
    // Fatal, because the lines below index the three runs.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(fonts.value(runs[0].font), "LiberationMono-Bold");
    EXPECT_EQ(fonts.value(runs[1].font), "LiberationMono-Italic");
    EXPECT_EQ(fonts.value(runs[2].font), "LiberationMono-BoldItalic");
    EXPECT_NEAR(runs[0].r, 200 / 255.0, 0.01);
    EXPECT_NEAR(runs[1].b, 200 / 255.0, 0.01);
    // Courier glyphs are 0.6 of the size wide: each run starts where the one before ended.
    const double glyph = 0.6 * 11 / pdf_probe::points_per_mm;
    EXPECT_NEAR(runs[0].x, 16, 0.01);
    // The text starts 1 inside the cell, at 16. "bold " has 5 characters and "slanted " 8, hence
    // the offsets of 5 and 13 glyphs.
    EXPECT_NEAR(runs[1].x, 16 + 5 * glyph, 0.01);
    EXPECT_NEAR(runs[2].x, 16 + 13 * glyph, 0.01);
}

TEST_F(StyledText, filled_lines_form_one_box_over_a_page_break)
{
    const QString file = write(
        [](Document& doc) {
            doc.set_auto_page_break(true, 20);
            // Six lines of height 5 would end at 290, which the bottom margin of 20 is expected to
            // split over two pages.
            doc.set_y(260);
            doc.set_fill_color(40, 40, 40);
            std::vector<Segment> segments;
            for (int i = 0; i < 6; ++i)
                segments.push_back({QStringLiteral("line %1\n").arg(i), {Font::Courier, {250, 250, 250}}});
            doc.set_x(15);
            doc.styled_multi_cell(180, 5, segments, Align::Left, true);
        },
        "filled.pdf");
    ASSERT_EQ(pdf_probe::page_count(file), 2);
    for (int page = 1; page <= 2; ++page) {
        // At 72 dots per inch a pixel is one point, fine enough to sample 1 above and 1 below a
        // baseline. The box spans 15 to 195, so x 150 lies inside it and x 196 just outside.
        const QImage picture = pdf_probe::render_page(file, page, 72, dir.path());
        for (const auto& run : pdf_probe::text_runs(pdf_probe::page_contents(file).at(page - 1))) {
            // Behind the text, right of it and between the lines: the fill.
            EXPECT_EQ(pdf_probe::pixel_at(picture, 72, 150, run.baseline - 1).name(), "#282828") << page;
            EXPECT_EQ(pdf_probe::pixel_at(picture, 72, 150, run.baseline + 1).name(), "#282828") << page;
            EXPECT_EQ(pdf_probe::pixel_at(picture, 72, 196, run.baseline - 1).name(), "#ffffff") << page;
        }
    }
}

TEST_F(StyledText, underlined_and_struck_runs_draw_their_lines_in_their_colour)
{
    const QString file = write(
        [](Document& doc) {
            doc.set_x(10);
            doc.styled_multi_cell(190, 6,
                                  {{"plain ", {Font::Helvetica, {0, 0, 0}}},
                                   {"link", {Font::Helvetica, BLUE, true, false}},
                                   {" gone", {Font::Helvetica, RED, false, true}}},
                                  Align::Left);
        },
        "lines.pdf");
    const QString content = pdf_probe::page_contents(file).at(0);
    // RG sets the stroke colour; the lower-case rg that sets the fill colour of text does not
    // match.
    static const QRegularExpression stroke(R"(([\d.]+) ([\d.]+) ([\d.]+) RG\s)");
    QStringList colours;
    for (auto it = stroke.globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        colours << QColor::fromRgbF(m.captured(1).toFloat(), m.captured(2).toFloat(), m.captured(3).toFloat()).name();
    }
    // 200 is c8 in hex. The order is that of the runs, and the plain run adds no stroke colour.
    EXPECT_EQ(colours.join(" ").toStdString(), "#0000c8 #c80000");
    // One painted line for each decorated run, so neither the plain run nor a second pass adds
    // another.
    EXPECT_EQ(content.count(QRegularExpression(R"(\bl\s+S\b)")), 2) << content.toStdString();
}

} // namespace

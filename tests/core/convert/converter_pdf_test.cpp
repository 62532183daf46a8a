// convert_to_pdf: page order, cover, table of contents, body rules, outline, progress and
// failures, checked in the written file through poppler and qpdf.
#include "core/convert/converter.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using pdf_probe::points_per_mm;
using testing_support::StreamCapture;

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A literal's bytes including the NULs inside it.
template <std::size_t N> QByteArray with_nuls(const char (&text)[N])
{
    // N counts the NUL the compiler puts at the end of a literal, so N - 1 keeps the written bytes
    // and drops that one. A constructor given only the pointer would stop at the first NUL inside
    // the text.
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// The three switches of convert_to_pdf, which convert() passes on in this order. The defaults ask
// for a cover, a table of contents and a depth of three heading levels, so `{}` in a test means
// the full document.
struct Options {
    bool toc = true;
    int toc_depth = 3;
    bool cover = true;
};

// No cover and no contents, so page 1 of the file is the first page of the body and positions can
// be counted from its top.
constexpr Options body_only{false, 3, false};

QVariantMap footer_config(const QString& footer)
{
    QVariantMap config;
    config["footer_text"] = footer;
    return config;
}

// A text run as the reader sees it: base font, size, colour and where its cell began.
struct DrawnText {
    QString font;
    double size = 0;
    // Lower-case hex made by hex_colour(), so expected strings must be lower-case too.
    QString colour; // "#rrggbb"
    double x = 0;   // where the text starts, mm
    // Millimetres from the top edge of the page, growing downwards. For 11 pt text in a 6 mm cell
    // at 22 mm it is 22 + 3 + 0.3 * 3.88 = 26.16, and top(6) turns that back into 22.
    double baseline = 0;
    QString text;

    // Top of the cell that drew it, for a cell h mm high (the layer's baseline rule).
    double top(double h) const { return baseline - h / 2 - 0.3 * size / points_per_mm; }
    // One string per run lets a test compare font, size, colour and text at once, as in
    // "LiberationSans 11 #000000 END". The text goes in with the last arg() call, so a percent
    // sign followed by a digit in it is not taken for a place marker.
    std::string describe() const
    {
        return QStringLiteral("%1 %2 %3 %4").arg(font).arg(size).arg(colour, text).toStdString();
    }
};

QString hex_colour(double r, double g, double b)
{
    // A PDF stores a component as a rounded decimal between 0 and 1, so the product has to be
    // rounded, not cut off: 57 / 255 written as 0.224 gives 57.12 and so "39". The zero padding
    // keeps each channel at two digits.
    auto channel = [](double v) {
        return QStringLiteral("%1").arg(static_cast<int>(std::lround(v * 255)), 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + channel(r) + channel(g) + channel(b);
}

// One `re` operator with the paint operator after it. For "S" the fill colour is recorded as well,
// although framing alone does not use it.
struct Rect {
    double x, y, w, h; // mm from the top-left corner
    QString paint;     // "B" filled and framed, "S" framed, "f" filled
    QString fill;      // fill colour in force
};

// A stroke from one `m` directly followed by one `l`, in millimetres from the top-left corner.
struct Line {
    double x1, y1, x2, y2;
};

// What one page of a converted file holds.
struct Page {
    // In the order the page draws them, which the tests rely on when they index runs or compare
    // whole lists.
    std::vector<DrawnText> runs;
    std::vector<Rect> rects;
    std::vector<Line> lines;

    std::vector<std::string> described() const
    {
        std::vector<std::string> out;
        for (const DrawnText& r : runs)
            out.push_back(r.describe());
        return out;
    }
    // Matches a complete run, not a part of one, and gives the first in drawing order or null. The
    // pointer refers into `runs`, so the Page has to outlive it; callers keep the vector of pages
    // in a variable.
    const DrawnText* find(const QString& text) const
    {
        for (const DrawnText& r : runs) {
            if (r.text == text)
                return &r;
        }
        return nullptr;
    }
};

// Height of an A4 page. PDF counts y upwards from the bottom edge, so this is what mm_y()
// subtracts from.
constexpr double page_height_pt = 297.0 * points_per_mm;

// Turns a PDF y coordinate into millimetres from the top: 779.53 pt becomes (841.89 - 779.53) /
// 2.8346 = 22 mm.
double mm_y(const QString& pt)
{
    return (page_height_pt - pt.toDouble()) / points_per_mm;
}

// For x coordinates and lengths, which need the change of unit but no turning over.
double mm(const QString& pt)
{
    return pt.toDouble() / points_per_mm;
}

// Text runs come from pdf_probe, with the page's font names replaced by base font names.
// Rectangles and lines are found here by going through the content stream one text line at a time,
// so the patterns are anchored and expect a whole operator with its operands on each line.
std::vector<Page> read_pages(const QString& file)
{
    const QHash<QString, QString> fonts = pdf_probe::base_fonts(file);
    static const QRegularExpression rg(QStringLiteral(R"(^([\d.]+) ([\d.]+) ([\d.]+) rg$)"));
    static const QRegularExpression re(QStringLiteral(R"(^([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) re$)"));
    static const QRegularExpression move(QStringLiteral(R"(^([-\d.]+) ([-\d.]+) m$)"));
    static const QRegularExpression to(QStringLiteral(R"(^([-\d.]+) ([-\d.]+) l$)"));
    std::vector<Page> pages;
    for (const QString& content : pdf_probe::page_contents(file)) {
        Page page;
        for (const auto& t : pdf_probe::text_runs(content, fonts))
            page.runs.push_back({fonts.value(t.font), t.size, hex_colour(t.r, t.g, t.b), t.x, t.baseline, t.text});
        const QStringList ops = content.split(QLatin1Char('\n'));
        // Black is the fill colour a PDF page starts with. It is set again for each page because
        // colours do not carry over from one page to the next.
        QString fill = QStringLiteral("#000000");
        // Both the rectangle and the line branch look at ops[i + 1], so the loop ends one before
        // the last entry. An empty content stream splits into a single empty string and gives no
        // shapes.
        for (qsizetype i = 0; i + 1 < ops.size(); ++i) {
            QRegularExpressionMatch m;
            if ((m = rg.match(ops[i])).hasMatch()) {
                fill = hex_colour(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble());
            } else if ((m = re.match(ops[i])).hasMatch()) {
                // With a positive height, `re` names the lower left corner. The top edge is
                // therefore the turned-over y minus the height: a box 8 mm high whose lower edge
                // lies at 30 mm gets y = 22.
                const double h = mm(m.captured(4));
                page.rects.push_back({mm(m.captured(1)), mm_y(m.captured(2)) - h, mm(m.captured(3)), h,
                                      ops[i + 1].trimmed(), fill});
            } else if ((m = move.match(ops[i])).hasMatch()) {
                // A move counts only when the very next operator draws a line; a move that begins
                // some other path leaves no entry.
                const auto l = to.match(ops[i + 1]);
                if (l.hasMatch())
                    page.lines.push_back({mm(m.captured(1)), mm_y(m.captured(2)), mm(l.captured(1)),
                                          mm_y(l.captured(2))});
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// Calls itself for the children and puts them in brackets after their parent's title. An entry
// without children gets no brackets, so Beta with the child Gamma becomes "Beta[Gamma]" and Gamma
// alone stays "Gamma".
QStringList outline_entries(const QJsonArray& entries)
{
    QStringList out;
    for (const auto& value : entries) {
        const QJsonObject entry = value.toObject();
        QString text = entry.value(QLatin1String("title")).toString();
        const QJsonArray kids = entry.value(QLatin1String("kids")).toArray();
        if (!kids.isEmpty())
            text += QLatin1Char('[') + outline_entries(kids).join(QLatin1Char(',')) + QLatin1Char(']');
        out << text;
    }
    return out;
}

// "title[kid,kid[grandkid]] | title" from qpdf's outline.
QString outline_tree(const QJsonArray& entries)
{
    return outline_entries(entries).join(QLatin1String(" | "));
}

// Each test gets its own temporary directory, which is removed with the fixture. Every conversion
// through convert() writes to the same out.pdf, so a test that converts in a loop has to read a
// result before the next round replaces it.
class ConvertToPdf : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a
    // directory to write in.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The default name matters beyond the path: the cover title "My Notes File" is made from it,
    // and the lines about characters that cannot be drawn begin with it. A second call with the
    // same name overwrites the first file.
    QString input(const QByteArray& markdown, const QString& name = QStringLiteral("my_notes-file.md"))
    {
        const QString path = dir.filePath(name);
        testing_support::write_file(path, markdown);
        return path;
    }
    QString output() const { return dir.filePath(QStringLiteral("out.pdf")); }

    // Converts and returns the result with what went to standard output.
    std::pair<bool, std::string> convert(MarkdownConverter& converter, const QString& in, const Options& o = {},
                                         const ProgressCallback& progress = {})
    {
        StreamCapture out;
        const bool ok = converter.convert_to_pdf(in, output(), o.toc, o.toc_depth, o.cover, progress);
        return {ok, out.text()};
    }

    // The written file, checked for damage; `expected_console` is all the conversion may print.
    QString converted(const QByteArray& markdown, const Options& o = {}, const QVariantMap& config = {},
                      const std::string& expected_console = {})
    {
        // The constructor's output is caught apart from the conversion's and then dropped. Without
        // this a case with a broken logo would fail the comparison with `expected_console`.
        StreamCapture construction; // an unreadable logo says so while the converter is built
        MarkdownConverter converter(config);
        construction.text();
        const auto [ok, console] = convert(converter, input(markdown), o);
        // The function returns a value, and gtest's fatal ASSERT macros work only in functions
        // returning void. A failed conversion is therefore reported here and the caller still gets
        // the path.
        EXPECT_TRUE(ok) << console;
        // Compared as a whole, so with the default empty string a single unexpected line on the
        // console fails the test.
        EXPECT_EQ(console, expected_console);
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(output(), &report)) << report.toStdString();
        return output();
    }

    // The pages of a body-only document without a footer, so every run is the body's own.
    std::vector<Page> body_pages(const QByteArray& markdown)
    {
        return read_pages(converted(markdown, body_only, footer_config(QString())));
    }

    // The size sets the aspect ratio the cover tests compute with: 300 x 100 at 30 mm high is 90
    // mm wide. The file is always logo.png, so a second call in one test replaces the first
    // picture.
    QString png_logo(int width = 300, int height = 100)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(57, 167, 81));
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Inputs, logos and results lie here together, which lets the failure test compare directory
    // listings to find leftovers.
    QTemporaryDir dir;
};

// ---- pages ----

TEST_F(ConvertToPdf, pages_come_in_the_order_cover_contents_body)
{
    struct Case {
        const char* name;
        Options options;
        bool headings;
        int pages;
        int toc_page;  // 0: none
        int body_page;
    };
    // The contents page exists only when at least one heading lies within the depth. "#### Deeper"
    // is level 4, so with depth 3 the cover is followed at once by the body: two pages, not three.
    const Case cases[] = {
        {"cover_toc_headings", {true, 3, true}, true, 3, 2, 3},
        {"cover_toc_no_headings", {true, 3, true}, false, 2, 0, 2},
        {"cover_no_toc", {false, 3, true}, true, 2, 0, 2},
        {"toc_no_cover", {true, 3, false}, true, 2, 1, 2},
        {"toc_headings_too_deep", {true, 1, false}, false, 1, 0, 1},
        {"neither", {false, 3, false}, true, 1, 0, 1},
    };
    QVariantMap config = footer_config(QStringLiteral("Footer words"));
    config["logo_path"] = png_logo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker line comes before the heading and is not a heading itself, so it appears on
        // the body page only, and its top is not moved by the space a heading puts around itself.
        const QByteArray markdown = c.headings ? "First body line.\n# Heading One\n" : "First body line.\n#### Deeper\n";
        const QString file = converted(markdown, c.options, config);
        // Has to be fatal: the loop below reads texts and contents up to this page count, and a
        // shorter file would send at() out of range.
        ASSERT_EQ(pdf_probe::page_count(file), c.pages);
        const QStringList texts = pdf_probe::page_texts(file);
        const std::vector<Page> pages = read_pages(file);
        const QStringList contents = pdf_probe::page_contents(file);
        for (int p = 1; p <= c.pages; ++p) {
            SCOPED_TRACE(p);
            const QString& text = texts.at(p - 1);
            const bool cover = c.options.cover && p == 1;
            EXPECT_EQ(text.contains(QLatin1String("My Notes File")), cover);
            EXPECT_EQ(text.contains(QLatin1String("Table of Contents")), p == c.toc_page);
            EXPECT_EQ(text.contains(QLatin1String("First body line.")), p == c.body_page);
            // Every page but the cover carries the footer and the header logo.
            EXPECT_EQ(text.contains(QLatin1String("Footer words")), !cover);
            const auto placed = pdf_probe::image_placements(contents.at(p - 1));
            // One picture per page in each case: the large logo at 50 mm on the cover, the small
            // header logo at 8 mm on the others.
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_NEAR(placed[0].y, cover ? 50 : 8, 0.05);
        }
        // The body starts at the header's 22 mm on its page.
        const DrawnText* first = pages.at(c.body_page - 1).find(QStringLiteral("First body line."));
        ASSERT_TRUE(first);
        EXPECT_NEAR(first->top(6), 22, 0.05);
    }
}

TEST_F(ConvertToPdf, cover_shows_the_logo_itself_then_title_and_date_lower_with_a_logo)
{
    struct Case {
        const char* name;
        QString logo;
        double title_top;
    };
    // The file exists but cannot be decoded, which is a different path from the missing file
    // below. Both have to end in a cover laid out as if no logo were set.
    testing_support::write_file(dir.filePath(QStringLiteral("broken.png")), "not a picture");
    const Case cases[] = {
        {"no_logo", QString(), 80},
        {"logo", png_logo(300, 100), 130},
        {"missing_logo", dir.filePath(QStringLiteral("missing.png")), 80},
        {"unreadable_logo", dir.filePath(QStringLiteral("broken.png")), 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap config;
        config["logo_path"] = c.logo;
        const QString file = converted("text\n", {false, 3, true}, config);
        const std::vector<Page> pages = read_pages(file);
        ASSERT_EQ(pages.size(), 2u);
        const Page& cover = pages[0];
        // Fatal because the two runs are read by index right after this.
        ASSERT_EQ(cover.runs.size(), 2u) << "title and date only: no footer on the cover";
        const DrawnText& title = cover.runs[0];
        EXPECT_EQ(title.describe(), "LiberationSans-Bold 28 #39a751 My Notes File");
        EXPECT_NEAR(title.top(15), c.title_top, 0.05);
        const DrawnText& date = cover.runs[1];
        // Only the beginning is compared, since the text of the date changes from day to day.
        // rfind() with position 0 looks nowhere but at the start of the string.
        EXPECT_EQ(date.describe().rfind("LiberationSans 12 #646464 ", 0), 0u) << date.describe();
        // The title line is 15 mm high and 20 mm of space follow, so the date is at 80 + 35 = 115
        // mm without a logo and at 130 + 35 = 165 mm with one.
        EXPECT_NEAR(date.top(10), c.title_top + 15 + 20, 0.05);
        EXPECT_TRUE(date.text.endsWith(QStringLiteral(" %1").arg(QDate::currentDate().year())))
            << date.text.toStdString();

        const auto placed = pdf_probe::image_placements(pdf_probe::page_contents(file).at(0));
        // A title at 130 mm stands for "a logo was drawn" in this table, so the same field picks
        // the checks for the picture.
        if (c.title_top == 130) {
            ASSERT_EQ(placed.size(), 1u);
            EXPECT_NEAR(placed[0].x, 60, 0.05);
            EXPECT_NEAR(placed[0].y, 50, 0.05);
            // The cover logo is 30 mm high and keeps its shape, so 300 x 100 pixels give the width
            // of 90 mm checked next.
            EXPECT_NEAR(placed[0].h, 30, 0.05);
            EXPECT_NEAR(placed[0].w, 90, 0.05);
            // The cover's logo is opaque; the header's copy on page 2 carries the 40 % mask.
            std::vector<std::string> kinds;
            for (const auto& row : pdf_probe::images(file))
                kinds.push_back(std::to_string(row.page) + " " + row.type.toStdString());
            EXPECT_EQ(kinds, (std::vector<std::string>{"1 image", "2 image", "2 smask"}));
        } else {
            EXPECT_TRUE(placed.empty());
        }
    }
}

TEST_F(ConvertToPdf, long_cover_title_wraps_centred_in_fifteen_millimetre_lines)
{
    const QString in = input("text\n", QStringLiteral("a_very_long_file_name_that_cannot_fit_on_one_line.md"));
    MarkdownConverter converter(footer_config(QString()));
    // convert() is used directly because converted() would write the input under the default name,
    // and here the name is what is tested.
    ASSERT_TRUE(convert(converter, in, {false, 3, true}).first);
    const std::vector<Page> pages = read_pages(output());
    // At least two title lines and the date; with fewer the title did not wrap and the distance
    // below would be measured to the date.
    ASSERT_GE(pages[0].runs.size(), 3u);
    EXPECT_NEAR(pages[0].runs[1].baseline - pages[0].runs[0].baseline, 15, 0.05);
    QStringList title;
    // Stops before the last run, which is the date. The title lines are joined with a space
    // because the one at each line break is not part of a run.
    for (std::size_t i = 0; i + 1 < pages[0].runs.size(); ++i)
        title << pages[0].runs[i].text;
    EXPECT_EQ(title.join(QLatin1Char(' ')).toStdString(), "A Very Long File Name That Cannot Fit On One Line");
}

// ---- table of contents ----

TEST_F(ConvertToPdf, contents_list_cleaned_headings_indented_by_level)
{
    // Covers what the list must leave out as well as what it takes: the level 5 heading lies below
    // the depth of 4, and the line inside the fence is code. A tab after the mark is as good as a
    // space.
    const QByteArray markdown = "# One **bold**\n"
                                "## Two\n"
                                "### Three\n"
                                "#### Four\n"
                                "##### Five is too deep\n"
                                "#\tTabbed\n"
                                "```\n"
                                "# In code\n"
                                "```\n";
    const std::vector<Page> pages =
        read_pages(converted(markdown, {true, 4, false}, footer_config(QString())));
    ASSERT_EQ(pages.size(), 2u);
    const std::vector<DrawnText>& runs = pages[0].runs;
    // The title and five entries. Fatal because the loop below reads runs[1] to runs[5].
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].describe(), "LiberationSans-Bold 16 #39a751 Table of Contents");
    EXPECT_NEAR(runs[0].top(10), 22, 0.05);
    EXPECT_NEAR(runs[0].x, 11, 0.05);

    struct Entry {
        std::string text;
        int level;
    };
    const Entry entries[] = {
        {"LiberationSans-Bold 11 #39a751 One bold", 1}, {"LiberationSans-Bold 10 #458f3d Two", 2},
        {"LiberationSans-Bold 10 #505050 Three", 3},   {"LiberationSans-Bold 10 #505050 Four", 4},
        {"LiberationSans-Bold 11 #39a751 Tabbed", 1},
    };
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        const DrawnText& run = runs[i + 1];
        EXPECT_EQ(run.describe(), entries[i].text);
        // Entries start at 15 mm, move 10 mm right per level, and the text sits 1 mm inside its
        // cell: level 3 gives 15 + 20 + 1 = 36 mm.
        EXPECT_NEAR(run.x, 15 + 10 * (entries[i].level - 1) + 1, 0.05) << entries[i].text;
        // From the page top at 22 mm come the 10 mm title, a 5 mm gap and 7 mm per entry. The
        // fifth entry, i = 4, is at 37 + 28 = 65 mm, whatever its level.
        EXPECT_NEAR(run.top(7), 22 + 10 + 5 + 7 * static_cast<double>(i), 0.05) << entries[i].text;
    }
}

TEST_F(ConvertToPdf, long_contents_run_over_pages_and_the_body_still_starts_on_a_fresh_page)
{
    QByteArray markdown;
    for (int i = 0; i < 40; ++i)
        markdown += "# Heading " + QByteArray::number(i) + "\n";
    markdown += "Body text.\n";
    const QString file = converted(markdown, {true, 3, false}, footer_config(QString()));
    // 37 mm to the first entry, 7 mm each, break at 272: 33 entries fit on the first page.
    const std::vector<Page> pages = read_pages(file);
    // A lower bound only, since 40 headings of 15 mm each, spacing included, need more than one
    // body page.
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0].runs.size(), 1u + 33u);
    // The 40 - 33 = 7 entries left over, with no second title above them.
    EXPECT_EQ(pages[1].runs.size(), 7u);
    EXPECT_NEAR(pages[1].runs[0].top(7), 22, 0.05);
    EXPECT_EQ(pages[2].runs.front().text.toStdString(), "Heading 0");
    EXPECT_NEAR(pages[2].runs.front().top(9), 26, 0.05);
}

// ---- headings and outline ----

TEST_F(ConvertToPdf, headings_are_drawn_and_nested_in_the_outline)
{
    // Jumps from level 1 to level 3 and only then uses level 2, to show how the outline treats a
    // skipped level.
    const QByteArray markdown = "# Alpha\n"
                                "### Jump\n"
                                "### Jump two\n"
                                "## Beta\n"
                                "### Gamma\n"
                                "# Delta *x*\n";
    const QString file = converted(markdown, body_only, footer_config(QString()));
    const std::vector<Page> pages = read_pages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].described(), (std::vector<std::string>{
                                        "LiberationSans-Bold 18 #39a751 Alpha",
                                        "LiberationSans-Bold 12 #000000 Jump",
                                        "LiberationSans-Bold 12 #000000 Jump two",
                                        "LiberationSans-Bold 14 #2d8f3d Beta",
                                        "LiberationSans-Bold 12 #000000 Gamma",
                                        "LiberationSans-Bold 18 #39a751 Delta x",
                                    }));
    // Space before, the heading's line, space after.
    const double tops[] = {26, 39, 48, 58, 68, 79};
    // Levels 1, 2 and 3 are 9, 7 and 6 mm high, with 4, 3 and 2 mm before and 2, 1 and 1 mm after.
    // So Alpha is at 22 + 4 = 26, Jump at 26 + 9 + 2 + 2 = 39, and Beta at 48 + 6 + 1 + 3 = 58.
    const double heights[] = {9, 6, 6, 7, 6, 9};
    for (std::size_t i = 0; i < std::size(tops); ++i)
        EXPECT_NEAR(pages[0].runs[i].top(heights[i]), tops[i], 0.05) << i;

    const QJsonArray outline = pdf_probe::outline(file);
    // A heading goes under the nearest earlier one with a lower level number. Both jumps hang
    // directly under Alpha without a filler in between, and Beta, being level 2, becomes their
    // sibling and not their child.
    EXPECT_EQ(outline_tree(outline).toStdString(), "Alpha[Jump,Jump two,Beta[Gamma]] | Delta x");
    // The two top-level entries, Alpha and Delta x, which are the first and the sixth heading in
    // `tops`.
    for (int i : {0, 1}) {
        const QJsonObject entry = outline.at(i).toObject();
        EXPECT_EQ(entry.value(QLatin1String("destpageposfrom1")).toInt(), 1);
        const QJsonArray dest = entry.value(QLatin1String("dest")).toArray();
        // An explicit destination of the XYZ kind has five parts: page, kind, left, top and zoom.
        // Index 3 is the top, in points from the bottom of the page, hence the subtraction from
        // 297. It marks the heading's own line, not the space before it.
        ASSERT_EQ(dest.size(), 5);
        EXPECT_NEAR(dest.at(3).toDouble(), (297 - tops[i == 0 ? 0 : 5]) * points_per_mm, 0.01);
    }
}

TEST_F(ConvertToPdf, a_heading_that_does_not_fit_starts_the_next_page_with_its_bookmark)
{
    struct Case {
        const char* marks;
        int paragraphs; // 6 mm each from 22 mm
        int page;
        double top;
    };
    // A heading that has to move starts at 22 mm exactly, without its space before. One that fits
    // keeps that space: 40 paragraphs end at 22 + 240 = 262, and a level 3 heading follows at 264.
    // Ending on 272 still counts as fitting.
    const Case cases[] = {
        {"#", 39, 1, 260},  // 256 + 4 + 9 = 269: fits
        {"#", 40, 2, 22},   // 262 + 4 + 9 = 275: next page
        {"###", 40, 1, 264},
        {"###", 41, 2, 22},
        {"##", 40, 1, 265}, // 262 + 3 + 7 = 272: ends on the break line exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marks) + " after " + std::to_string(c.paragraphs));
        QByteArray markdown;
        for (int i = 0; i < c.paragraphs; ++i)
            markdown += "p\n";
        markdown += QByteArray(c.marks) + " Late heading\n";
        const QString file = converted(markdown, body_only, footer_config(QString()));
        const std::vector<Page> pages = read_pages(file);
        // The heading is the last thing in the document, so the number of pages is also the page
        // it must be on.
        ASSERT_EQ(static_cast<int>(pages.size()), c.page);
        const DrawnText* heading = pages.back().find(QStringLiteral("Late heading"));
        ASSERT_TRUE(heading);
        // Comparing with a std::string compares the characters; two plain pointers would be
        // compared by address.
        const double height = c.marks == std::string("#") ? 9 : c.marks == std::string("##") ? 7 : 6;
        EXPECT_NEAR(heading->top(height), c.top, 0.05);

        const QJsonObject entry = pdf_probe::outline(file).at(0).toObject();
        EXPECT_EQ(entry.value(QLatin1String("destpageposfrom1")).toInt(), c.page);
        EXPECT_NEAR(entry.value(QLatin1String("dest")).toArray().at(3).toDouble(),
                    (297 - c.top) * points_per_mm, 0.01);
    }
}

// ---- body ----

struct BodyCase {
    const char* name;
    QByteArray markdown;
    std::vector<std::string> runs; // "font size colour text" in drawing order
    // The top of END adds up the heights of everything before it, so one number checks all the
    // spacing of a case. A negative value skips the check, for cases that have no END paragraph.
    double end_top = -1;           // top of the paragraph "END", when checked
    // Left empty it is still checked: the page must then hold no line at all. Table borders do not
    // count, because they are drawn as rectangles.
    std::vector<double> rules = {}; // y of each horizontal rule
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BodyCase. It makes a failing case show its name in place of the raw bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PdfBody : public ConvertToPdf, public ::testing::WithParamInterface<BodyCase> {};

const std::string end_run = "LiberationSans 11 #000000 END";

TEST_P(PdfBody, draws_each_line_by_its_rule)
{
    const BodyCase& c = GetParam();
    const std::vector<Page> pages = body_pages(c.markdown);
    ASSERT_EQ(pages.size(), 1u);
    // Whole lists are compared, so a missing, additional or reordered run fails as surely as a
    // wrong font.
    EXPECT_EQ(pages[0].described(), c.runs);
    if (c.end_top >= 0) {
        const DrawnText* end = pages[0].find(QStringLiteral("END"));
        ASSERT_TRUE(end);
        EXPECT_NEAR(end->top(6), c.end_top, 0.05);
    }
    std::vector<double> rules;
    for (const Line& l : pages[0].lines) {
        // A rule runs from 20 to 190 mm, 10 mm inside the page margins on both sides.
        EXPECT_NEAR(l.x1, 20, 0.05);
        EXPECT_NEAR(l.x2, 190, 0.05);
        EXPECT_NEAR(l.y1, l.y2, 0.05);
        // Rounded to hundredths so that the vectors can be compared for equality; the coordinates
        // in the file are decimals in points and do not convert back exactly.
        rules.push_back(std::round(l.y1 * 100) / 100);
    }
    EXPECT_EQ(rules, c.rules);
}

const std::string th_a = "LiberationSans-Bold 10 #ffffff a";
const std::string th_b = "LiberationSans-Bold 10 #ffffff b";
// Expected text of a table body cell, 10 pt regular. The helpers after it do the same for a code
// line and a paragraph, so a change of style in the converter is matched in one place.
std::string td(const char* text)
{
    return std::string("LiberationSans 10 #000000 ") + text;
}
std::string code(const char* text)
{
    return std::string("LiberationMono 9 #000000 ") + text;
}
std::string para(const char* text)
{
    return std::string("LiberationSans 11 #000000 ") + text;
}

INSTANTIATE_TEST_SUITE_P(
    cases, PdfBody,
    ::testing::Values(
        BodyCase{"indented_fence_opens_code_and_code_is_drawn_as_written",
                 "  ```python\n    **x** `y` [l](u) _z_\n\tt\n  ```\nEND",
                 {code("    **x** `y` [l](u) _z_"), code("    t"), end_run}, 32},
        BodyCase{"empty_code_line_draws_one_space", "```\n\n```\nEND", {code(" "), end_run}, 27},
        BodyCase{"unclosed_fence_makes_the_rest_code", "```\n# not a heading\n- not a bullet\n---",
                 {code("# not a heading"), code("- not a bullet"), code("---")}},
        BodyCase{"three_empty_lines_move_twelve_millimetres", "\n\n\nEND", {end_run}, 34},
        BodyCase{"other_scripts_drawn_in_an_embedded_face", u("Привет, мир\nEND").toUtf8(),
                 {"DejaVuSans,Book 11 #000000 Привет", para(", "), "DejaVuSans,Book 11 #000000 мир", end_run}, 28},
        BodyCase{"three_asterisks_and_text_are_a_paragraph", "***bold italic*** start\nEND",
                 {para("bold italic start"), end_run}, 28},
        BodyCase{"three_dashes_and_text_are_a_paragraph", "--- text\nEND", {para("--- text"), end_run}, 28},
        BodyCase{"marks_alone_make_a_rule", "----\n***  \nEND", {end_run}, 34, {25, 31}},
        BodyCase{"pipe_line_then_dashes_is_a_header_table_then_a_rule", "a | b\n---\nEND",
                 {th_a, th_b, end_run}, 40, {37}},
        BodyCase{"pipe_line_then_empty_line_is_a_paragraph", "a | b\n\nEND", {para("a | b"), end_run}, 32},
        BodyCase{"pipe_line_then_spaces_is_a_header_table", "a | b\n   \nEND", {th_a, th_b, end_run}, 38},
        BodyCase{"bold_at_the_start_is_a_paragraph", "**bold** start\nEND", {para("bold start"), end_run}, 28},
        BodyCase{"bullets_only_at_the_line_start", "- dash *x*\n* star\n  - indented\n-tight\nEND",
                 {para("- dash x"), para("- star"), para("- indented"), para("-tight"), end_run}, 46},
        BodyCase{"deep_and_unspaced_hashes_are_paragraphs", "#### Four\n###### Six\n#tight\nEND",
                 {para("#### Four"), para("###### Six"), para("#tight"), end_run}, 40},
        BodyCase{"byte_order_mark_is_no_text", "\xEF\xBB\xBF# Title\nEND",
                 {"LiberationSans-Bold 18 #39a751 Title", end_run}, 37},
        BodyCase{"heading_levels_and_their_spacing", "# One\n## Two\n### Three\nEND",
                 {"LiberationSans-Bold 18 #39a751 One", "LiberationSans-Bold 14 #2d8f3d Two",
                  "LiberationSans-Bold 12 #000000 Three", end_run},
                 57},
        BodyCase{"header_of_empty_cells_keeps_its_columns", "| | |\n|---|---|\n| 1 | 2 |\nEND",
                 {td("1"), td("2"), end_run}, 42},
        BodyCase{"a_bare_pipe_header_has_no_cells_and_draws_nothing", "|\n|---|\n| 1 |\nEND", {end_run}, 22},
        BodyCase{"table_open_at_the_end_is_drawn", "| a | b |\n|---|---|\n| 1 | 2 |",
                 {th_a, th_b, td("1"), td("2")}},
        BodyCase{"fence_after_rows_closes_the_table",
                 "| a | b |\n|---|---|\n| 1 | 2 |\n```\ncode\n```\n| 3 | 4 |\nEND",
                 {th_a, th_b, td("1"), td("2"), code("code"), para("| 3 | 4 |"), end_run}, 53},
        BodyCase{"rows_keep_at_most_the_header_count_and_may_end_short",
                 "| a | b |\n|---|---|\n| 1 | 2 | 3 |\n| x |\n|:-:|\nEND",
                 {th_a, th_b, td("1"), td("2"), td("x"), td(":-:"), end_run}, 58},
        BodyCase{"cells_are_cleaned", u("| **a** | `b` |\n|---|---|\n| [1](u) | é |\nEND").toUtf8(),
                 {th_a, th_b, td("1"), td("é"), end_run}, 42}));

TEST_F(ConvertToPdf, body_elements_start_at_their_own_x)
{
    const std::vector<Page> pages = body_pages("para\n- bullet\n```\ncode\n```\n| a |\n|---|\n| cell |\n");
    ASSERT_EQ(pages.size(), 1u);
    // Paragraphs start in a cell at 10 mm; bullets, code and tables in one at 15 mm. The text
    // stands 1 mm inside its cell, which gives 11 and 16.
    const std::pair<const char*, double> expected[] = {
        {"para", 11}, {"- bullet", 16}, {"code", 16}, {"cell", 16}};
    for (const auto& [text, x] : expected) {
        const DrawnText* run = pages[0].find(QString::fromLatin1(text));
        ASSERT_TRUE(run) << text;
        EXPECT_NEAR(run->x, x, 0.05) << text;
    }
}

TEST_F(ConvertToPdf, tables_have_even_columns_a_green_header_and_striped_rows)
{
    const std::vector<Page> pages =
        body_pages("| h1 | h2 | h3 |\n|---|---|---|\n| a | b | c |\n| d | e | f |\n| g |\nEND\n");
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> rects;
    for (const Rect& r : pages[0].rects) {
        // One decimal is enough to tell the boxes apart and hides rounding in the file. The colour
        // is left out for "S", where nothing is filled, and trimmed() removes the blank that this
        // leaves at the end.
        rects.push_back(QStringLiteral("%1,%2 %3x%4 %5 %6")
                            .arg(r.x, 0, 'f', 1)
                            .arg(r.y, 0, 'f', 1)
                            .arg(r.w, 0, 'f', 1)
                            .arg(r.h, 0, 'f', 1)
                            .arg(r.paint, r.paint == QLatin1String("S") ? QString() : r.fill)
                            .trimmed()
                            .toStdString());
    }
    // Three columns share 180 mm, so they begin at 15, 75 and 135. Body rows alternate between
    // filled and only framed, starting with a filled one. The last row has a single cell and gets
    // a single box: missing cells are not filled up.
    EXPECT_EQ(rects, (std::vector<std::string>{
                         "15.0,22.0 60.0x8.0 B #39a751", "75.0,22.0 60.0x8.0 B #39a751",
                         "135.0,22.0 60.0x8.0 B #39a751", "15.0,30.0 60.0x8.0 B #f5f5f5",
                         "75.0,30.0 60.0x8.0 B #f5f5f5", "135.0,30.0 60.0x8.0 B #f5f5f5",
                         "15.0,38.0 60.0x8.0 S", "75.0,38.0 60.0x8.0 S", "135.0,38.0 60.0x8.0 S",
                         "15.0,46.0 60.0x8.0 B #f5f5f5"}));
    // Header text centred in its column, body text at the column's left.
    for (const auto& w : pdf_probe::words(output())) {
        if (w.text.startsWith(QLatin1Char('h'))) {
            // The middle of column n is 15 + 60 * (n - 0.5), for h2 at 105 mm. The tolerance is
            // wider than elsewhere because the word's box follows the letters, not the cell.
            EXPECT_NEAR((w.x_min + w.x_max) / 2, 15 + 60 * (w.text.mid(1).toInt() - 0.5), 0.3)
                << w.text.toStdString();
        }
    }
    EXPECT_NEAR(pages[0].find(QStringLiteral("e"))->x, 76, 0.05);
    // Four rows of 8 mm end at 54, and 4 mm follow the table.
    EXPECT_NEAR(pages[0].find(QStringLiteral("END"))->top(6), 58, 0.05);
}

TEST_F(ConvertToPdf, a_table_over_a_page_break_goes_on_without_repeating_its_header)
{
    QByteArray markdown = "| h1 | h2 |\n|---|---|\n";
    for (int i = 0; i < 40; ++i)
        markdown += "| r" + QByteArray::number(i) + " | x |\n";
    const std::vector<Page> pages = body_pages(markdown);
    ASSERT_EQ(pages.size(), 2u);
    // 22 + 8 for the header + 30 rows of 8 reach 270; the 31st row would end at 278.
    EXPECT_EQ(pages[0].runs.back().text.toStdString(), "x");
    // Cells are drawn from left to right, so the last run is the "x" of the final row on this page
    // and the one before it is the row's label.
    EXPECT_EQ(pages[0].runs[pages[0].runs.size() - 2].text.toStdString(), "r29");
    const DrawnText& first = pages[1].runs.front();
    EXPECT_EQ(first.text.toStdString(), "r30");
    EXPECT_NEAR(first.top(8), 22, 0.05);
    EXPECT_NEAR(first.x, 16, 0.05);
    EXPECT_FALSE(pages[1].find(QStringLiteral("h1")));
}

// "w0 w1 ... w{n-1}" with a prefix, so every word can be found again.
QByteArray numbered_words(const char* prefix, int n)
{
    QByteArrayList words;
    for (int i = 0; i < n; ++i)
        words << prefix + QByteArray::number(i);
    return words.join(' ');
}

// Everything drawn on the pages, in drawing order, without spaces.
QString drawn_text(const std::vector<Page>& pages)
{
    QString out;
    for (const Page& page : pages) {
        for (const DrawnText& run : page.runs)
            out += run.text;
    }
    // A wrapped line loses the space at its break. Without spaces the comparison does not depend
    // on where the lines were broken.
    out.remove(QLatin1Char(' '));
    return out;
}

// ---- tables ----

TEST_F(ConvertToPdf, table_cells_wrap_inside_their_columns_and_keep_every_word)
{
    struct Case {
        const char* name;
        int columns;
        QByteArray cell; // the text of every body cell, column number appended
    };
    // The columns are 60, 15 and 4.5 mm wide. The first case breaks at spaces; in the other two a
    // cell holds one long word that has to be split inside it.
    const Case cases[] = {
        {"three columns of sentences", 3, numbered_words("word", 30)},
        {"twelve columns of long words", 12, "Supercalifragilisticexpialidocious_without_any_space"},
        {"forty columns of wide letters", 40, "WWW@@@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray markdown = "|";
        QString expected;
        for (int col = 0; col < c.columns; ++col) {
            markdown += " h" + QByteArray::number(col) + " |";
            expected += QStringLiteral("h%1").arg(col);
        }
        markdown += "\n|" + QByteArray("---|").repeated(c.columns) + "\n|";
        for (int col = 0; col < c.columns; ++col) {
            markdown += " " + c.cell + "c" + QByteArray::number(col) + " |";
            // Built in the order of drawing: all headers first, then each body cell with all its
            // lines before the next cell. The column number at the end of each cell shows if two
            // were swapped.
            expected += QString::fromLatin1(c.cell + "c" + QByteArray::number(col)).remove(QLatin1Char(' '));
        }
        markdown += "\n";
        const std::vector<Page> pages = body_pages(markdown);
        EXPECT_EQ(drawn_text(pages).toStdString(), expected.toStdString()) << "no text lost";

        // Every word inside its own column, none past the table's right edge.
        const double width = 180.0 / c.columns;
        for (const pdf_probe::Word& w : pdf_probe::words(output())) {
            // The column is taken from where the word starts, so the check below catches a word
            // that runs out to the right. With three columns a word at 76 mm gives (76 - 15) / 60,
            // cut to column 1, which ends at 135.
            const int column = static_cast<int>((w.x_min - 15) / width);
            EXPECT_LE(w.x_max, 15 + width * (column + 1) + 0.05) << w.text.toStdString();
            EXPECT_LE(w.x_max, 195.05) << w.text.toStdString();
        }
        // The row is as tall as its tallest cell: all its cells share one height.
        std::vector<double> body_heights;
        for (const Rect& r : pages[0].rects) {
            // Skips the header boxes, whose top is at 22 mm.
            if (r.y > 22.5)
                body_heights.push_back(r.h);
        }
        ASSERT_EQ(body_heights.size(), static_cast<std::size_t>(c.columns));
        // A row of one line is 8 mm high, so anything clearly above that proves a second line.
        EXPECT_GT(body_heights.front(), 8.5) << "the cells wrap";
        for (double h : body_heights)
            EXPECT_NEAR(h, body_heights.front(), 0.01);
    }
}

TEST_F(ConvertToPdf, table_rows_follow_each_other_and_a_tall_row_moves_to_the_next_page)
{
    // Header 22-30, then rows of one, four and one lines: 8, 23 and 8 mm high.
    const QByteArray table = "| a | b |\n|---|---|\n| one | x |\n| " + numbered_words("long", 28) + " | y |\n| end | z |\n";
    {
        const std::vector<Page> pages = body_pages(table);
        ASSERT_EQ(pages.size(), 1u);
        std::vector<std::string> rows;
        for (const Rect& r : pages[0].rects) {
            // Only boxes of the first column, which starts at 15 mm, so that each row is listed
            // once.
            if (r.x < 20)
                rows.push_back(QStringLiteral("%1+%2").arg(r.y, 0, 'f', 1).arg(r.h, 0, 'f', 1).toStdString());
        }
        // Each line after the first adds 5 mm to the 8 mm of a row, so four lines make 8 + 15 =
        // 23. The next row starts below the whole box, at 38 + 23 = 61.
        EXPECT_EQ(rows, (std::vector<std::string>{"22.0+8.0", "30.0+8.0", "38.0+23.0", "61.0+8.0"}));
        // Each line of the tall cell 5 mm below the one before; the other cell on the first line.
        const DrawnText* y = pages[0].find(QStringLiteral("y"));
        ASSERT_TRUE(y);
        // Measured as in a row of one line: a short cell keeps its text at the top of a tall row
        // and is not centred in it.
        EXPECT_NEAR(y->top(8), 38, 0.05);
    }
    // 38 paragraphs end at 250; the header ends at 258 and the first row at 266: the 23 mm row
    // would end at 289, so it starts the next page, and the rest follows it.
    QByteArray markdown;
    for (int i = 0; i < 38; ++i)
        markdown += "p\n";
    const std::vector<Page> pages = body_pages(markdown + table);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].find(QStringLiteral("one")));
    EXPECT_FALSE(pages[0].find(QStringLiteral("long0")));
    ASSERT_FALSE(pages[1].rects.empty());
    EXPECT_NEAR(pages[1].rects.front().y, 22, 0.01);
    EXPECT_NEAR(pages[1].rects.front().h, 23, 0.01);
    // The tall row moved as a whole and the table goes on under it: 22 + 23 = 45.
    EXPECT_NEAR(pages[1].find(QStringLiteral("end"))->top(8), 45, 0.05);
}

TEST_F(ConvertToPdf, a_row_taller_than_a_page_goes_on_over_the_pages_it_needs)
{
    const QByteArray cell = numbered_words("w", 2500);
    const std::vector<Page> pages = body_pages("| h | k |\n|---|---|\n| " + cell + " | short |\nEND\n");
    ASSERT_GE(pages.size(), 3u);
    // The short cell is drawn with the first part of the tall one.
    QString text = drawn_text(pages);
    EXPECT_EQ(text.count(QStringLiteral("short")), 1);
    // The short cell's text lies somewhere among the lines of the tall cell. With it taken out,
    // the rest must be the header, every numbered word in sequence, and END.
    text.remove(QStringLiteral("short"));
    EXPECT_TRUE(text == "hk" + QString::fromLatin1(cell).remove(QLatin1Char(' ')) + "END") << "every word, in order";
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Each part of the split row has to draw its own box between the top at 22 mm and the
        // break at 272 mm.
        for (const Rect& r : pages[p].rects) {
            EXPECT_GE(r.y, 22 - 0.01) << p;
            EXPECT_LE(r.y + r.h, 272 + 0.01) << p;
        }
        for (const DrawnText& run : pages[p].runs)
            EXPECT_LE(run.baseline, 272) << p << " " << run.text.toStdString();
    }
}

TEST_F(ConvertToPdf, cells_stay_under_their_own_header)
{
    // An empty cell still takes up its column. A pipe inside a code span or after a backslash is
    // text and does not begin a new cell; the doubled backslash is a single one in the Markdown.
    const QByteArray markdown = "| | Feature A | Feature B |\n"
                                "|---|---|---|\n"
                                "| Speed | fast | |\n"
                                "| | | only B |\n"
                                "| `a|b` | x \\| y | z |\n";
    const std::vector<Page> pages = body_pages(markdown);
    ASSERT_EQ(pages.size(), 1u);
    const std::pair<const char*, int> expected[] = {
        {"Feature A", 1}, {"Feature B", 2}, {"Speed", 0}, {"fast", 1}, {"only B", 2}, {"a|b", 0}, {"x | y", 1}, {"z", 2},
    };
    for (const auto& [text, column] : expected) {
        const DrawnText* run = pages[0].find(QString::fromLatin1(text));
        ASSERT_TRUE(run) << text;
        // Column 1 lies between 75 and 135 mm. Only the start of the text is tested, which holds
        // for centred headers as well as left-aligned cells.
        EXPECT_GT(run->x, 15 + 60 * column) << text;
        EXPECT_LT(run->x, 15 + 60 * (column + 1)) << text;
    }
    // The empty header cell still has its box: three per row, four rows.
    EXPECT_EQ(pages[0].rects.size(), 12u);
}

// ---- left alignment and wrapping ----

TEST_F(ConvertToPdf, code_cells_and_contents_entries_wrap_left_aligned_within_the_page)
{
    // The same text serves as heading, code line and table cell, so one document shows how each of
    // them wraps.
    const QByteArray long_text = numbered_words("item", 45);
    const QByteArray markdown = "# " + long_text + "\n"
                                "```\n" + long_text + "\n```\n"
                                "| h |\n|---|\n| " + long_text + " |\n";
    const QString file = converted(markdown, {true, 3, false}, footer_config(QString()));
    const std::vector<Page> pages = read_pages(file);
    ASSERT_EQ(pages.size(), 2u);
    // Contents: the entry wraps under itself at its indent, within the margin, never justified.
    int contents_lines = 0;
    for (const DrawnText& run : pages[0].runs) {
        if (run.text == QLatin1String("Table of Contents"))
            continue;
        ++contents_lines;
        // Continuation lines start at the entry's own x, not back at the margin.
        EXPECT_NEAR(run.x, 16, 0.05);
    }
    EXPECT_GE(contents_lines, 2);
    // Code lines and table cells: left-aligned lines, every one of them starting at its x.
    int code_lines = 0;
    int cell_lines = 0;
    for (const DrawnText& run : pages[1].runs) {
        // The font tells code from the rest. Table cells are the regular face at 10 pt, which
        // leaves out the bold table header and the heading.
        if (run.font == QLatin1String("LiberationMono")) {
            ++code_lines;
            EXPECT_NEAR(run.x, 16, 0.05);
        } else if (run.font == QLatin1String("LiberationSans") && run.size == 10) {
            ++cell_lines;
            EXPECT_NEAR(run.x, 16, 0.05);
        }
    }
    EXPECT_GE(code_lines, 2);
    EXPECT_GE(cell_lines, 2);
    for (const QString& content : pdf_probe::page_contents(file)) {
        for (const auto& run : pdf_probe::text_runs(content)) {
            // A word space other than zero is how justified text is stretched. The heading at 18
            // pt is excluded because it is set as a justified paragraph.
            if (run.size != 18) { // only the body's heading is a justified paragraph here
                EXPECT_EQ(run.word_space, 0) << run.text.toStdString();
            }
        }
    }
    // The page is 210 mm wide with a right margin of 10 mm.
    for (const pdf_probe::Word& w : pdf_probe::words(file))
        EXPECT_LE(w.x_max, 200.05) << w.text.toStdString();
    // drawn_text() has already removed the spaces, so the title has to be taken out in its joined
    // form.
    EXPECT_EQ(drawn_text({pages[0]}).remove(QStringLiteral("TableofContents")).toStdString(),
              QString::fromLatin1(long_text).remove(QLatin1Char(' ')).toStdString());
}

// ---- headings ----

TEST_F(ConvertToPdf, a_heading_moves_to_the_next_page_with_the_first_line_after_it)
{
    struct Case {
        const char* name;
        int paragraphs;  // 6 mm each from 22 mm
        // Decides how much room the heading needs: it stays only if the first drawn line after it
        // fits too. Empty lines in between add their 4 mm, but when nothing is drawn after them
        // the heading stands alone and 256 + 4 + 9 = 269 fits.
        QByteArray after; // what follows "# Heading"
        int page;         // where the heading ends up
    };
    // The heading: 4 mm before, 9 mm high, 2 mm after.
    const Case cases[] = {
        {"a paragraph fits below it", 38, "next\n", 1},           // 250 + 15 + 6 = 271
        {"a paragraph does not", 39, "next\n", 2},                // 256 + 15 + 6 = 277
        {"nor after a blank line", 38, "\nnext\n", 2},            // 250 + 15 + 4 + 6 = 275
        {"nor a code line", 39, "```\ncode\n```\n", 2},           // 256 + 15 + 5 = 276
        {"nor a table's header row", 38, "| a |\n|---|\n| 1 |\n", 2}, // 250 + 15 + 8 = 273
        {"a second heading and its line fit below it", 36, "## Sub\nnext\n", 1}, // 238 + 15 + 3 + 7 + 1 + 6 = 270
        {"the second heading keeps the first with it", 37, "## Sub\nnext\n", 2}, // 244 + 32 = 276
        {"nothing drawn after it", 39, "\n\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray markdown;
        for (int i = 0; i < c.paragraphs; ++i)
            markdown += "p\n";
        const std::vector<Page> pages = body_pages(markdown + "# Heading\n" + c.after);
        // Not an exact count, because the text after a heading that stays on page 1 may itself
        // continue on page 2.
        ASSERT_GE(static_cast<int>(pages.size()), c.page);
        const DrawnText* heading = pages[c.page - 1].find(QStringLiteral("Heading"));
        ASSERT_TRUE(heading);
        if (c.page == 2) {
            // Checked only for a heading that moved; it then starts the page without its 4 mm of
            // space before.
            EXPECT_NEAR(heading->top(9), 22, 0.05);
        }
        // output() is the file body_pages() has just written. Entry 0 is "Heading", also in the
        // cases where "Sub" follows it.
        const QJsonObject entry = pdf_probe::outline(output()).at(0).toObject();
        EXPECT_EQ(entry.value(QLatin1String("destpageposfrom1")).toInt(), c.page);
    }
}

// ---- document information ----

TEST_F(ConvertToPdf, document_title_is_the_cover_title_and_bookmarks_show_when_there_are_any)
{
    struct Case {
        const char* name;
        QByteArray markdown;
        Options options;
        const char* page_mode;
    };
    // /UseOutlines asks the viewer to open with the bookmarks showing. A level 4 heading makes no
    // bookmark, so that document sets no page mode. The title is set with or without a cover.
    const Case cases[] = {
        {"headings with a cover", "# One\ntext\n", {true, 3, true}, "/UseOutlines"},
        {"headings without cover or contents", "## Two\n", {false, 3, false}, "/UseOutlines"},
        {"no headings", "text\n#### deep\n", {true, 3, true}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pdf_probe::DocumentInfo info = pdf_probe::document_info(converted(c.markdown, c.options));
        EXPECT_EQ(info.title.toStdString(), "My Notes File");
        EXPECT_EQ(info.page_mode.toStdString(), c.page_mode);
    }
}

TEST_F(ConvertToPdf, a_wide_cover_logo_is_scaled_down_to_end_at_the_right_margin)
{
    QVariantMap config;
    config["logo_path"] = png_logo(2000, 100);
    const QString file = converted("text\n", {false, 3, true}, config);
    const auto placed = pdf_probe::image_placements(pdf_probe::page_contents(file).at(0));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(placed[0].x, 60, 0.05);
    EXPECT_NEAR(placed[0].y, 50, 0.05);
    // At 30 mm high this logo would be 600 mm wide. From x = 60 to the right margin at 200 there
    // are 140 mm, and the height shrinks in proportion: 140 * 100 / 2000 = 7.
    EXPECT_NEAR(placed[0].w, 140, 0.05);
    EXPECT_NEAR(placed[0].h, 7, 0.05);
    // The title stays where a logo puts it.
    EXPECT_NEAR(read_pages(file)[0].runs[0].top(15), 130, 0.05);
}

// The text comes back from the file in reading order, cleaned.
TEST_F(ConvertToPdf, text_reads_back_cleaned_and_in_order)
{
    struct Case {
        const char* fixture;
        QStringList lines;
    };
    const Case cases[] = {
        {"all_blocks.md",
         {"Project Overview", "A paragraph with bold, italic, both, inline code and a link.", "Lists",
          "- First bullet", "- Second bullet with markers shown", "- Star bullet", "1. First step",
          "2. Second step", "10. Tenth step", "Quote and rule", "> A quoted line with markers",
          ">> Nested quote", "Code", "def greet(name):", "print(f\"Hello, {name}\")",
          "# a comment that the table of contents lists", "#### Table", "Name", "Type", "Notes", "id",
          "int", "primary key", "title", "text", "not bold in cells", "extra", "cell", "dropped",
          "short", "##### Level five", "###### Level six", "Closing text."}},
        {"crlf_bom.md",
         {"Heading hidden by the byte-order mark", "Windows line", "Real heading", "Old Mac line",
          "Last line without an end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QByteArray markdown = testing_support::read_file(testing_support::data_path(c.fixture));
        const QString file = converted(markdown, body_only, footer_config(QString()));
        QStringList lines;
        for (const QString& page : pdf_probe::page_texts(file)) {
            for (const QString& line : page.split(QLatin1Char('\n'))) {
                // Blank lines and runs of spaces come from how the text is laid out on the page,
                // so they are dropped before comparing. What remains tests wording and order, not
                // positions.
                if (!line.trimmed().isEmpty())
                    lines << line.simplified();
            }
        }
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), c.lines.join(QLatin1Char('\n')).toStdString());
    }
}

// ---- progress and failures ----

TEST_F(ConvertToPdf, progress_is_always_the_same_six_points)
{
    const QString in = input("# Title\ntext\n");
    // Among the combinations are contents with a depth of 0 and a body with neither cover nor
    // contents: a skipped part must not leave out its progress point.
    for (const Options& o : {Options{true, 3, true}, Options{false, 3, false}, Options{true, 3, false},
                             Options{false, 3, true}, Options{true, 0, true}}) {
        MarkdownConverter converter;
        std::vector<int> points;
        const auto [ok, console] = convert(converter, in, o, [&points](int p) { points.push_back(p); });
        EXPECT_TRUE(ok) << console;
        EXPECT_EQ(points, std::vector<int>({10, 20, 30, 50, 90, 100})) << o.toc << o.cover;
    }
}

TEST_F(ConvertToPdf, failures_return_false_with_one_console_line_and_leave_no_file)
{
    struct Case {
        const char* name;
        QString input;
        QString output;
        const char* cause; // part of the message
        std::vector<int> progress;
        // The value 0 is never reported, so a case that leaves it out has a callback that only
        // records.
        int throw_at = 0;  // the progress callback throws at this point
    };
    const QString good = input("# ok\ntext\n");
    testing_support::write_file(dir.filePath("bad.md"), QByteArray("fine\n\xff\xfe broken"));
    // The length is given because the bytes include NULs, at which the text would otherwise end.
    testing_support::write_file(dir.filePath("binary.md"), QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x80\x81", 12));
    QDir(dir.path()).mkdir("folder.md");
    QDir(dir.path()).mkdir("taken.pdf");
    // The point 90 is reported before the file is written and 100 only after success, so a failure
    // in writing shows exactly these five.
    const std::vector<int> all_but_last = {10, 20, 30, 50, 90};
    // The recorded points tell where each failure happened: input that cannot be read or decoded
    // stops after 10, a bad output path only after 90. A callback that throws ends the run at its
    // own point.
    const std::vector<Case> cases = {
        {"missing input", dir.filePath("nope.md"), output(), "nope.md", {10}},
        {"input not UTF-8", dir.filePath("bad.md"), output(), "not valid UTF-8", {10}},
        {"binary input", dir.filePath("binary.md"), output(), "not valid UTF-8", {10}},
        {"input is a folder", dir.filePath("folder.md"), output(), "folder", {10}},
        {"output folder missing", good, dir.filePath("missing/out.pdf"), "missing/out.pdf", all_but_last},
        {"output is a folder", good, dir.filePath("taken.pdf"), "taken.pdf", all_but_last},
        {"callback throws", good, output(), "stopped by the caller", {10, 20, 30, 50}, 50},
        {"callback throws before writing", good, output(), "stopped by the caller", all_but_last, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case and with hidden files included, so that a temporary file left
        // beside the output would be noticed as well as a partly written PDF.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        MarkdownConverter converter;
        std::vector<int> points;
        StreamCapture out;
        const bool ok = converter.convert_to_pdf(c.input, c.output, true, 3, true, [&](int p) {
            // Recorded before the throw, so the point at which the callback throws is part of the
            // expected list.
            points.push_back(p);
            if (p == c.throw_at)
                throw std::runtime_error("stopped by the caller");
        });
        const std::string console = out.text();
        EXPECT_FALSE(ok);
        EXPECT_EQ(console.rfind("PDF conversion error: ", 0), 0u) << console;
        EXPECT_NE(console.find(c.cause), std::string::npos) << console;
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
        EXPECT_EQ(points, c.progress);
        // A folder that stood at the output path must also still be there.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

TEST_F(ConvertToPdf, a_failed_conversion_leaves_an_existing_file_as_it_was_and_a_good_one_replaces_it)
{
    testing_support::write_file(output(), "previous document");
    // 0xC3 announces a second byte of a UTF-8 sequence, and 0x28 cannot be one.
    testing_support::write_file(dir.filePath("bad.md"), QByteArray("\xc3\x28"));
    MarkdownConverter converter;
    EXPECT_FALSE(convert(converter, dir.filePath("bad.md")).first);
    EXPECT_EQ(testing_support::read_file(output()), "previous document");

    const QString in = input("text\n");
    const auto [ok, console] = convert(converter, in, {}, [](int p) {
        // The last point before writing: the document is fully built by then, yet the old file
        // must still be untouched.
        if (p == 90)
            throw std::runtime_error("stopped by the caller");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(console, "PDF conversion error: stopped by the caller\n");
    EXPECT_EQ(testing_support::read_file(output()), "previous document");

    // The same converter has failed twice before this, so it also shows that a failure leaves
    // nothing behind that disturbs the next conversion.
    EXPECT_TRUE(convert(converter, in).first);
    EXPECT_TRUE(testing_support::read_file(output()).startsWith("%PDF-1.4"));
}

// ---- hard inputs ----

TEST_F(ConvertToPdf, footer_outside_the_core_fonts_is_drawn_and_a_character_no_font_has_marked)
{
    // The first break is typed as a backslash and an n and comes out as " | "; the second is a
    // real line break and comes out as a space. U+0378 is not an assigned character, so it is
    // drawn as U+FFFD and reported on the console.
    const QString footer = u("Grüße ✓ 中文 \U0001F680\\nZweite\nDritte \U0001F600 \u0378");
    const QString file = converted("text\n", {false, 3, true}, footer_config(footer),
                                   u("my_notes-file.md: 1 character could not be drawn: U+0378\n").toStdString());
    const QStringList texts = pdf_probe::page_texts(file);
    ASSERT_EQ(texts.size(), 2);
    // The page text holds the body first and the footer after it. The footer is on page 2 only,
    // since the cover has none.
    EXPECT_EQ(texts[1].simplified().toStdString(), u("text Grüße ✓ 中文 | Zweite Dritte \U0001F600 \uFFFD").toStdString());
}

TEST_F(ConvertToPdf, hard_inputs_give_valid_documents)
{
    const QByteArray words_1mb = QByteArray("lorem ipsum dolor ").repeated(1 << 16);
    // A single word of 1,048,576 letters with no space to break at, so lines and pages have to end
    // in the middle of it.
    const QByteArray word_1mb(1 << 20, 'x');
    QByteArray many_lines;
    for (int i = 0; i < 100000; ++i)
        many_lines += "line " + QByteArray::number(i) + "\n";
    QByteArray wide_table;
    for (int row = 0; row < 60; ++row) {
        for (int col = 0; col < 50; ++col)
            wide_table += "| c" + QByteArray::number(col) + " ";
        // The separator line is added after the first row only, which makes that row the header of
        // one table with 59 body rows.
        wide_table += row == 0 ? "|\n|" + QByteArray("---|").repeated(50) + "\n" : "|\n";
    }
    // Each value from 0 to 127 once, so it also contains line ends, pipes, hashes and backticks
    // next to the control characters.
    QByteArray control_bytes;
    for (int i = 0; i < 128; ++i)
        control_bytes += static_cast<char>(i);
    struct Case {
        const char* name;
        QByteArray markdown;
        // Lower bounds, not exact counts. With 6 mm lines between 22 and 272 mm a page takes 41,
        // so a hundred thousand lines need about 2,440 pages. An empty file still gives the cover
        // and one body page.
        int min_pages;
        // The number counts drawings, while each code is listed once. In the emoji case the source
        // has three such characters, and the heading's U+0378 is drawn both in the contents and in
        // the body, which makes four.
        std::string console = {};
    };
    const std::vector<Case> cases = {
        {"empty file", "", 2},
        {"only a byte-order mark", "\xEF\xBB\xBF", 2},
        {"emoji, symbols and characters no font has everywhere",
         u("\U0001F680 \U0001F600 \u0378\n# \U0001F600\u0378\n- ☃\n| é | ☃\U0001F3F3\uFE0F\u200D\U0001F308 |\n|---|---|\n| ü | ☃ |\n```\nж \U000F0000\n")
             .toUtf8(),
         3, u("my_notes-file.md: 4 characters could not be drawn: U+0378 U+F0000\n").toStdString()},
        {"NULs and control characters",
         with_nuls("# Head\0ing\n| a\0 | b |\n|---|---|\n| \0 | \x1b |\n- \0\n") + control_bytes, 3},
        {"megabyte line of words", words_1mb, 100},
        {"megabyte word", word_1mb, 100},
        {"megabyte heading", "# " + words_1mb, 100},
        {"megabyte table cell", "| h |\n|---|\n| " + word_1mb + " |\n", 2},
        {"hundred thousand lines", many_lines, 2000},
        {"fifty columns", wide_table, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // converted() does the main checks here: success, the exact console output and an
        // undamaged file structure.
        const QString file = converted(c.markdown, {true, 3, true}, {}, c.console);
        EXPECT_GE(pdf_probe::page_count(file), c.min_pages);
        EXPECT_FALSE(pdf_probe::page_texts(file).isEmpty());
    }
}

} // namespace

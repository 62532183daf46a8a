// The PDF layout layer: cursor, cells, wrapping, page breaks with hooks, images, outline, output.
#include "core/pdf/document.h"
#include "core/pdf/face_set.h"
#include "core/pdf/line_breaker.h"
#include "core/pdf/prepared_text.h"

#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using pdf::Align;
using pdf::Document;
using pdf::Font;

namespace {

constexpr double tolerance = 0.05; // mm

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Records every hook call; tests give the hooks something to do.
class RecordingDocument : public Document {
public:
    std::vector<std::string> events;
    std::function<void(RecordingDocument&)> on_header;
    std::function<void(RecordingDocument&)> on_footer;

protected:
    void header() override
    {
        events.push_back("header " + std::to_string(page_count()));
        if (on_header)
            on_header(*this);
    }
    void footer() override
    {
        events.push_back("footer " + std::to_string(page_count()));
        if (on_footer)
            on_footer(*this);
    }
};

class PdfDocumentTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("out.pdf")) const { return dir.filePath(name); }

    QString save(Document& doc, const QString& name = QStringLiteral("out.pdf"))
    {
        const QString file = path(name);
        doc.save(file);
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(file, &report)) << report.toStdString();
        return file;
    }
};

// ---- text preparation ----

// Glyphs as a test reads them: what is drawn, and by which kind of face ("c" a core face, "e" an
// embedded one, "m" a replacement mark, "s" a cluster shaped in an embedded face, "p" an emoji's
// picture).
struct PreparedView {
    QString codes;
    std::string faces;
};

QString drawn_text(const pdf::PreparedText& text, const pdf::Glyph& g)
{
    if (g.flags & pdf::Glyph::Shaped) {
        const std::u16string_view cluster = text.cluster(g).text;
        return QString::fromUtf16(cluster.data(), static_cast<qsizetype>(cluster.size()));
    }
    return QString::fromUcs4(&g.code, 1);
}

PreparedView view(const pdf::PreparedText& text)
{
    PreparedView out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const pdf::Glyph g = text.glyph(i);
        out.codes += drawn_text(text, g);
        out.faces += (g.flags & pdf::Glyph::Missing)  ? 'm'
                   : (g.flags & pdf::Glyph::Shaped)   ? (pdf::FaceSet::is_emoji(g.face) ? 'p' : 's')
                   : pdf::FaceSet::is_core(g.face)    ? 'c'
                                                      : 'e';
    }
    return out;
}

// A face set on a document of its own, as Document keeps one.
class Faces {
public:
    explicit Faces(const pdf::FontFiles& files = pdf::FontFiles::installed())
        : doc_(HPDF_New(nullptr, nullptr)), faces_(doc_, error_, files)
    {
    }
    ~Faces() { HPDF_Free(doc_); }
    pdf::FaceSet& operator*() { return faces_; }
    pdf::FaceSet* operator->() { return &faces_; }

private:
    HPDF_Doc doc_;
    pdf::HpdfError error_;
    pdf::FaceSet faces_;
};

struct PrepareCase {
    const char* name;
    QString text;
    pdf::LineFeeds line_feeds;
    QString codes;
    std::string faces;
};

void PrintTo(const PrepareCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextPreparation : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(TextPreparation, gives_each_character_to_the_face_that_has_it)
{
    const PrepareCase& c = GetParam();
    Faces faces;
    pdf::PreparedText text;
    text.prepare(*faces, pdf::TextSpan{c.text, Font::Helvetica, 11, {}}, c.line_feeds);
    const PreparedView got = view(text);
    EXPECT_EQ(got.codes.toStdString(), c.codes.toStdString());
    EXPECT_EQ(got.faces, c.faces);
}

INSTANTIATE_TEST_SUITE_P(
    cases, TextPreparation,
    ::testing::Values(
        PrepareCase{"ascii", u("Plain (x) \\"), pdf::LineFeeds::AsSpace, u("Plain (x) \\"), "ccccccccccc"},
        PrepareCase{"latin1_in_the_core_face", u("caf\u00e9 \u00fc\u00df"), pdf::LineFeeds::AsSpace,
                    u("caf\u00e9 \u00fc\u00df"), "ccccccc"},
        PrepareCase{"windows_1252_extras_in_the_core_face", u("\u20ac\u201c\u201d\u2022\u2014\u2122"),
                    pdf::LineFeeds::AsSpace, u("\u20ac\u201c\u201d\u2022\u2014\u2122"), "cccccc"},
        PrepareCase{"other_scripts_embedded_emoji_as_pictures", u("a\U0001F600b\u4e2d\u0416\u05d0"),
                    pdf::LineFeeds::AsSpace, u("a\U0001F600b\u4e2d\u0416\u05d0"), "cpcees"},
        PrepareCase{"characters_no_font_has_missing", u("a\u0378b\U000F0000"), pdf::LineFeeds::AsSpace,
                    u("a\u0378b\U000F0000"), "cmcm"},
        PrepareCase{"decomposed_letters_composed", u("e\u0301 c\u0301"), pdf::LineFeeds::AsSpace,
                    u("\u00e9 \u0107"), "cce"},
        PrepareCase{"controls_dropped", u("a\x01" "b\x7f" "c\u0085d"), pdf::LineFeeds::AsSpace, u("abcd"), "cccc"},
        PrepareCase{"marks_that_never_show_dropped", u("a\u200bb\ufeffc\ufe0fd\u200fe"), pdf::LineFeeds::AsSpace,
                    u("abcde"), "ccccc"},
        PrepareCase{"white_space_controls_become_spaces", u("a\tb\vc\fd"), pdf::LineFeeds::AsSpace,
                    u("a b c d"), "ccccccc"},
        PrepareCase{"line_feed_as_space", u("a\nb\r\nc"), pdf::LineFeeds::AsSpace, u("a b c"), "ccccc"},
        PrepareCase{"line_feed_kept", u("a\nb\r\nc"), pdf::LineFeeds::Keep, u("a\nb\nc"), "ccccc"},
        // Lam and alef join into one cluster (one glyph); each beh is a cluster of its own.
        PrepareCase{"arabic_letters_shaped_in_clusters", u("\u0644\u0627 \u0628\u0628"), pdf::LineFeeds::AsSpace,
                    u("\u0644\u0627 \u0628\u0628"), "scss"}));

TEST(TextPreparationSurrogates, lone_halves_are_dropped)
{
    QString text = QStringLiteral("a");
    text.append(QChar(0xD800));
    text.append(QLatin1Char('b'));
    text.append(QChar(0xDC00));
    Faces faces;
    pdf::PreparedText prepared;
    prepared.prepare(*faces, pdf::TextSpan{text, Font::Helvetica, 11, {}}, pdf::LineFeeds::AsSpace);
    EXPECT_EQ(view(prepared).codes, QStringLiteral("ab"));
}

TEST(TextPreparationFaces, styles_fall_back_to_plainer_faces_and_then_to_a_mark)
{
    pdf::FontFiles only_sans;
    only_sans.sans = pdf::FontFiles::installed().sans;
    ASSERT_TRUE(only_sans.sans.available()) << "fonts-dejavu-core is needed";
    struct Case {
        const char* name;
        pdf::FontFiles files;
        Font font;
        char32_t c;
        const char* face; // "c", "e" or "m"
        char32_t drawn;
    };
    const Case cases[] = {
        {"bold Greek without the bold file: the regular face", only_sans, Font::HelveticaBold, 0x03B1, "e", 0x03B1},
        {"Chinese without the CJK file: a mark in DejaVu", only_sans, Font::Helvetica, 0x4E2D, "m", 0xFFFD},
        {"no files at all: a question mark in the core face", pdf::FontFiles{}, Font::Courier, 0x03B1, "m", U'?'},
        {"beyond the BMP: a mark", pdf::FontFiles::installed(), Font::Helvetica, 0x1F600, "m", 0xFFFD},
        {"Arabic in oblique: the regular face has it", pdf::FontFiles::installed(), Font::HelveticaOblique, 0x0627,
         "e", 0x0627},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces(c.files);
        const pdf::FaceSet::Choice choice = faces->choose(c.font, c.c);
        EXPECT_EQ(choice.missing ? "m" : pdf::FaceSet::is_core(choice.face) ? "c" : "e", std::string(c.face));
        EXPECT_EQ(pdf::FaceSet::drawn_code(choice, c.c), c.drawn);
        EXPECT_GT(choice.width, 0);
    }
}

TEST(TextPreparationBidi, right_to_left_lines_are_drawn_in_visual_order)
{
    struct Case {
        const char* name;
        QString text;
        bool rtl;
        QString visual; // the line as drawn, left to right
    };
    const Case cases[] = {
        {"hebrew", u("\u05d0\u05d1 \u05d2"), true, u("\u05d2 \u05d1\u05d0")},
        {"hebrew_with_latin_and_digits", u("\u05d0 abc 12 \u05d1"), true, u("\u05d1 abc 12 \u05d0")},
        {"latin_first_stays_left_to_right", u("abc \u05d0\u05d1 def"), false, u("abc \u05d1\u05d0 def")},
        {"brackets_mirrored", u("\u05d0 (\u05d1)"), true, u("(\u05d1) \u05d0")},
        {"neutrals_first_then_hebrew", u("- \u05d0\u05d1"), true, u("\u05d1\u05d0 -")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        pdf::PreparedText text;
        text.prepare(*faces, pdf::TextSpan{c.text, Font::Helvetica, 11, {}}, pdf::LineFeeds::AsSpace);
        const pdf::TextLine line{0, text.size(), 0, false};
        EXPECT_EQ(text.right_to_left(line), c.rtl);
        std::vector<std::int32_t> order;
        text.visual_order(line, order);
        QString visual;
        for (std::int32_t i : order)
            visual += drawn_text(text, text.glyph(static_cast<std::size_t>(i)));
        EXPECT_EQ(visual.toStdString(), c.visual.toStdString());
    }
}

// ---- line breaking ----

struct BreakCase {
    const char* name;
    std::string text;
    double max_width;
    std::vector<std::string> lines;
    std::vector<int> spaces;
    std::vector<bool> breaks_at_space;
};

void PrintTo(const BreakCase& c, std::ostream* os)
{
    *os << c.name;
}

// Characters 100 wide, "W" wider than any line in these cases.
struct ByteText {
    const std::string& text;
    std::size_t size() const { return text.size(); }
    bool is_line_feed(std::size_t i) const { return text[i] == '\n'; }
    bool is_space(std::size_t i) const { return text[i] == ' '; }
    double width(std::size_t i) const { return text[i] == 'W' ? 2500 : 100; }
};

class LineBreaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaking, splits_as_expected)
{
    const BreakCase& c = GetParam();
    std::vector<pdf::TextLine> lines;
    pdf::break_lines(ByteText{c.text}, c.max_width, lines);

    std::vector<std::string> texts;
    std::vector<int> spaces;
    std::vector<bool> at_space;
    for (const auto& line : lines) {
        texts.push_back(c.text.substr(line.start, line.length));
        spaces.push_back(line.spaces);
        at_space.push_back(line.breaks_at_space);
    }
    EXPECT_EQ(texts, c.lines);
    EXPECT_EQ(spaces, c.spaces);
    EXPECT_EQ(at_space, c.breaks_at_space);
}

INSTANTIATE_TEST_SUITE_P(
    cases, LineBreaking,
    ::testing::Values(
        BreakCase{"fits", "short text", 1000, {"short text"}, {1}, {false}},
        BreakCase{"exactly_full", "aaaaaaaaaa", 1000, {"aaaaaaaaaa"}, {0}, {false}},
        BreakCase{"breaks_after_last_fitting_space", "aaaa bbbb cccc", 1000,
                  {"aaaa bbbb", "cccc"}, {1, 0}, {true, false}},
        BreakCase{"breaks_at_space_that_overflows", "aaaa bbbbb cc", 1000,
                  {"aaaa bbbbb", "cc"}, {1, 0}, {true, false}},
        BreakCase{"long_word_breaks_inside", "abcdefghijklmnopqrstuvwxy", 1000,
                  {"abcdefghij", "klmnopqrst", "uvwxy"}, {0, 0, 0}, {false, false, false}},
        BreakCase{"long_word_moves_down_then_breaks", "ab cdefghijklmnop", 1000,
                  {"ab", "cdefghijkl", "mnop"}, {0, 0, 0}, {true, false, false}},
        BreakCase{"glyph_wider_than_line_takes_a_line", "WW", 1000, {"W", "W"}, {0, 0},
                  {false, false}},
        BreakCase{"line_feeds_end_lines", "one\n\ntwo", 1000, {"one", "", "two"}, {0, 0, 0},
                  {false, false, false}},
        BreakCase{"final_line_feed_ignored", "one\n", 1000, {"one"}, {0}, {false}},
        BreakCase{"line_feed_before_final_one_gives_empty_line", "one\n\n", 1000, {"one", ""},
                  {0, 0}, {false, false}},
        BreakCase{"trailing_space_at_break_adds_no_line", "aaaa bbbbb ", 1000, {"aaaa bbbbb"},
                  {1}, {true}},
        BreakCase{"empty_gives_one_empty_line", "", 1000, {""}, {0}, {false}},
        BreakCase{"double_space_counts_twice", "aa  bb cc dd", 1000, {"aa  bb cc", "dd"}, {3, 0},
                  {true, false}}));

// ---- cursor and cells ----

TEST_F(PdfDocumentTest, cursor_follows_cells_line_feeds_and_moves)
{
    Document doc;
    doc.set_auto_page_break(false, 0);
    doc.add_page();
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 10);

    doc.set_x(30);
    doc.cell(40, 8, QStringLiteral("right of the box"));
    EXPECT_DOUBLE_EQ(doc.get_x(), 70);
    EXPECT_DOUBLE_EQ(doc.get_y(), 10);

    doc.cell(40, 8, QStringLiteral("next line"), false, Align::Left, false, true);
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 18);

    doc.set_x(30);
    doc.cell(0, 8, QStringLiteral("up to the right margin"));
    EXPECT_DOUBLE_EQ(doc.get_x(), 200);

    doc.set_y(50);
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 50);

    doc.set_x(30);
    doc.set_y(-20);
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 277);

    doc.set_x(-15);
    EXPECT_DOUBLE_EQ(doc.get_x(), 195);

    doc.ln(4.5);
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 281.5);

    doc.set_y(100);
    doc.set_x(15);
    doc.multi_cell(180, 6, QStringLiteral("one short line"));
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 106);
    EXPECT_EQ(doc.page_count(), 1);
}

TEST_F(PdfDocumentTest, string_width_uses_the_core_font_metrics)
{
    Document doc;
    doc.set_font(Font::Helvetica, 10);
    // H e l l o = 722 + 556 + 222 + 222 + 556 thousandths of 10 pt.
    EXPECT_NEAR(doc.string_width(QStringLiteral("Hello")), 22.78 / pdf_probe::points_per_mm, 1e-9);
    // An accented letter has its own glyph; a character no font has takes the room of the mark
    // drawn for it.
    EXPECT_NEAR(doc.string_width(u("\u00e9")), 5.56 / pdf_probe::points_per_mm, 1e-9);
    EXPECT_NEAR(doc.string_width(u("\u00e9\U000F0000")), doc.string_width(u("\u00e9\uFFFD")), 1e-9);
    EXPECT_GT(doc.string_width(u("\U000F0000")), 0);
    doc.set_font(Font::Courier, 10);
    EXPECT_NEAR(doc.string_width(QStringLiteral("Hello")), 30.0 / pdf_probe::points_per_mm, 1e-9);
    doc.set_font(Font::HelveticaBold, 10);
    EXPECT_NEAR(doc.string_width(QStringLiteral("i")), 2.78 / pdf_probe::points_per_mm, 1e-9);
}

TEST_F(PdfDocumentTest, cells_draw_text_where_the_layout_puts_it)
{
    Document doc;
    doc.add_page();
    doc.set_font(Font::Helvetica, 10);
    doc.set_y(40);
    doc.set_x(20);
    doc.cell(60, 8, QStringLiteral("Left"), true);
    doc.cell(60, 8, QStringLiteral("Centred"), true, Align::Center, true);
    const QString file = save(doc);

    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(0));
    ASSERT_EQ(runs.size(), 2u);
    const double size_mm = 10 / pdf_probe::points_per_mm;
    // Baseline a little below the middle of the box.
    EXPECT_NEAR(runs[0].baseline, 40 + 4 + 0.3 * size_mm, tolerance);
    EXPECT_NEAR(runs[0].x, 21, tolerance); // the cell's inner margin
    doc.set_font(Font::Helvetica, 10);
    const double centred_width = doc.string_width(QStringLiteral("Centred"));
    EXPECT_NEAR(runs[1].x, 80 + (60 - centred_width) / 2, tolerance);
}

// ---- paragraphs of styled spans ----

TEST_F(PdfDocumentTest, a_paragraph_of_styled_spans_draws_each_in_its_face_and_colour_side_by_side)
{
    Document doc;
    doc.add_page();
    doc.set_text_color(1, 2, 3);
    const std::vector<pdf::TextSpan> spans = {
        {QStringLiteral("Plain "), Font::Helvetica, 11, {0, 0, 0}},
        {u("bold \u03b1\u03b2 "), Font::HelveticaBold, 11, {200, 0, 0}},
        {QStringLiteral("code()"), Font::Courier, 9, {0, 0, 200}},
        {QStringLiteral(" end"), Font::HelveticaBoldOblique, 11, {0, 0, 0}},
    };
    doc.set_y(40);
    doc.multi_cell(190, 6, spans, Align::Left);
    EXPECT_DOUBLE_EQ(doc.get_y(), 46);
    EXPECT_EQ(doc.text_color(), (pdf::Rgb{1, 2, 3})) << "the colour in force stays";
    const QString file = save(doc);

    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(0), pdf_probe::base_fonts(file));
    std::vector<std::string> drawn;
    for (const auto& run : runs) {
        drawn.push_back(QStringLiteral("%1 %2 %3 %4")
                            .arg(pdf_probe::base_fonts(file).value(run.font))
                            .arg(run.size)
                            .arg(static_cast<int>(std::lround(run.r * 255)))
                            .arg(run.text)
                            .toStdString());
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"LiberationSans 11 0 Plain ", "LiberationSans-Bold 11 200 bold ",
                                               u("DejaVuSans-Bold,Bold 11 200 \u03b1\u03b2").toStdString(),
                                               "LiberationSans-Bold 11 200  ", "LiberationMono 9 0 code()",
                                               "LiberationSans-BoldItalic 11 0  end"}));
    // Each run begins where the one before it ends, on one baseline.
    ASSERT_EQ(runs.size(), 6u);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_NEAR(runs[i].baseline, runs[0].baseline, 1e-6);
    doc.set_font(Font::Helvetica, 11);
    EXPECT_NEAR(runs[1].x - runs[0].x, doc.string_width(QStringLiteral("Plain ")), tolerance);
    doc.set_font(Font::Courier, 9);
    EXPECT_NEAR(runs[5].x - runs[4].x, doc.string_width(QStringLiteral("code()")), tolerance);
}

TEST_F(PdfDocumentTest, spans_wrap_as_one_paragraph_measured_in_their_own_sizes)
{
    Document doc;
    doc.add_page();
    // Twenty words of 18 pt and twenty of 6 pt: they fill lines by their own widths.
    const QString word = QStringLiteral("word ");
    const std::vector<pdf::TextSpan> spans = {{word.repeated(20), Font::Helvetica, 18, {}},
                                              {word.repeated(20).trimmed(), Font::Helvetica, 6, {}}};
    EXPECT_EQ(doc.line_count(190, spans), 3);
    doc.set_font(Font::Helvetica, 18);
    const int big_only = doc.line_count(190, word.repeated(20));
    doc.set_font(Font::Helvetica, 6);
    const int small_only = doc.line_count(190, word.repeated(20));
    EXPECT_EQ(big_only, 2);
    EXPECT_EQ(small_only, 1);
}

// ---- wrapped cells ----

TEST_F(PdfDocumentTest, justified_lines_reach_the_right_edge_and_the_last_stays_left)
{
    Document doc;
    doc.add_page();
    doc.set_font(Font::Helvetica, 11);
    doc.set_y(30);
    const QString text = QStringLiteral(
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
        "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.");
    doc.multi_cell(190, 6, text);
    EXPECT_DOUBLE_EQ(doc.get_y(), 30 + 3 * 6);
    const QString file = save(doc);

    // Group the words by line and look at each line's ends.
    const auto words = pdf_probe::words(file);
    std::vector<std::pair<double, double>> lines; // left of first word, right of last word
    double current_top = -1;
    QStringList all;
    for (const auto& w : words) {
        all << w.text;
        if (std::abs(w.y_min - current_top) > 1) {
            lines.emplace_back(w.x_min, w.x_max);
            current_top = w.y_min;
        } else {
            lines.back().second = w.x_max;
        }
    }
    EXPECT_EQ(all.join(QLatin1Char(' ')), text);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].first, 11, 0.1) << "line " << i;
        if (i + 1 < lines.size()) {
            EXPECT_NEAR(lines[i].second, 199, 0.1) << "line " << i;
        }
    }
    EXPECT_LT(lines.back().second, 150);

    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(0));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_GT(runs[0].word_space, 0);
    EXPECT_GT(runs[1].word_space, 0);
    EXPECT_EQ(runs[2].word_space, 0);
}

// A few words before one that needs a line of its own: the gaps grow past what libharu's word
// spacing allows (300 pt), and the line must still be drawn and reach the right edge.
TEST_F(PdfDocumentTest, justified_line_with_very_wide_gaps_still_reaches_the_right_edge)
{
    struct Case {
        const char* first_line;
        double size;
    };
    const Case cases[] = {{"a b", 11}, {"a b c", 11}, {"x y", 9}, {"one two", 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        Document doc;
        doc.add_page();
        doc.set_font(Font::Helvetica, c.size);
        doc.set_y(30);
        doc.multi_cell(190, 6, QString::fromLatin1(c.first_line) + QLatin1Char(' ') + QString(400, QLatin1Char('w')));
        const QString file = save(doc);

        const QStringList expected = QString::fromLatin1(c.first_line).split(QLatin1Char(' '));
        const auto words = pdf_probe::words(file);
        ASSERT_GT(words.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(words[static_cast<std::size_t>(i)].text.toStdString(), expected[i].toStdString());
        EXPECT_NEAR(words.front().x_min, 11, 0.1);
        EXPECT_NEAR(words[static_cast<std::size_t>(expected.size() - 1)].x_max, 199, 0.1);
        EXPECT_TRUE(words[static_cast<std::size_t>(expected.size())].text.startsWith(QLatin1Char('w')));
    }
}

TEST_F(PdfDocumentTest, centred_wrapped_lines_are_centred_and_long_words_break)
{
    Document doc;
    doc.add_page();
    doc.set_font(Font::HelveticaBold, 28);
    doc.set_y(80);
    doc.multi_cell(190, 15, QStringLiteral("A Title Long Enough To Need Two Lines Here"),
                   Align::Center);
    doc.set_font(Font::Courier, 9);
    doc.set_x(15);
    const QString word = QString(100, QLatin1Char('x'));
    doc.multi_cell(180, 5, word + QStringLiteral(" tail"));
    const QString file = save(doc);

    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(0));
    ASSERT_GE(runs.size(), 4u);
    // Courier is 0.6 of the size per glyph: 178 mm hold 98 glyphs at 9 pt.
    const int per_line = static_cast<int>(178 / (0.6 * 9 / pdf_probe::points_per_mm));
    std::vector<QString> code_lines;
    for (const auto& r : runs) {
        if (r.size == 9)
            code_lines.push_back(r.text);
    }
    ASSERT_EQ(code_lines.size(), 2u);
    EXPECT_EQ(code_lines[0], QString(per_line, QLatin1Char('x')));
    EXPECT_EQ(code_lines[1], QString(100 - per_line, QLatin1Char('x')) + QStringLiteral(" tail"));
    for (const auto& r : runs) {
        if (r.size == 9) {
            EXPECT_NEAR(r.x, 16, tolerance); // each wrapped line starts at the cell's x
        }
    }

    const auto words = pdf_probe::words(file);
    double top = -1;
    double left = 0;
    double right = 0;
    int title_lines = 0;
    for (const auto& w : words) {
        if (w.text.startsWith(QLatin1Char('x')) || w.text == QLatin1String("tail"))
            continue;
        if (std::abs(w.y_min - top) > 1) {
            if (title_lines > 0) {
                EXPECT_NEAR((left + right) / 2, 105, 0.2);
            }
            ++title_lines;
            top = w.y_min;
            left = w.x_min;
        }
        right = w.x_max;
    }
    EXPECT_NEAR((left + right) / 2, 105, 0.2);
    EXPECT_EQ(title_lines, 2);
}

// ---- page breaks and hooks ----

TEST_F(PdfDocumentTest, cells_break_pages_at_the_break_line_with_both_hooks)
{
    RecordingDocument doc;
    doc.set_auto_page_break(true, 25);
    doc.on_header = [](RecordingDocument& d) { d.set_y(22); };
    doc.add_page();
    EXPECT_DOUBLE_EQ(doc.page_break_trigger(), 272);

    // 25 rows of 10 mm from y 22: the last ends exactly on the break line and stays.
    for (int i = 0; i < 25; ++i)
        doc.cell(0, 10, QStringLiteral("row %1").arg(i), false, Align::Left, false, true);
    EXPECT_EQ(doc.page_count(), 1);
    EXPECT_DOUBLE_EQ(doc.get_y(), 272);
    EXPECT_THAT(doc.events, ::testing::ElementsAre("header 1"));

    doc.cell(0, 10, QStringLiteral("moved"), false, Align::Left, false, true);
    EXPECT_EQ(doc.page_count(), 2);
    EXPECT_DOUBLE_EQ(doc.get_y(), 32);
    EXPECT_THAT(doc.events, ::testing::ElementsAre("header 1", "footer 1", "header 2"));

    // The break keeps x.
    doc.set_y(270);
    doc.set_x(50);
    doc.cell(20, 5, QStringLiteral("keeps x"));
    EXPECT_EQ(doc.page_count(), 3);
    EXPECT_DOUBLE_EQ(doc.get_x(), 70);
    EXPECT_DOUBLE_EQ(doc.get_y(), 22);

    // Line feeds and moves never begin a page.
    doc.ln(500);
    doc.set_y(290);
    EXPECT_EQ(doc.page_count(), 3);

    const QString file = save(doc);
    EXPECT_THAT(doc.events, ::testing::ElementsAre("header 1", "footer 1", "header 2", "footer 2",
                                                   "header 3", "footer 3"));
    EXPECT_EQ(pdf_probe::page_count(file), 3);
    const QStringList texts = pdf_probe::page_texts(file);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].contains(QLatin1String("row 24")));
    EXPECT_TRUE(texts[1].trimmed().startsWith(QLatin1String("moved")));
    EXPECT_TRUE(texts[2].contains(QLatin1String("keeps x")));
}

TEST_F(PdfDocumentTest, wrapped_cell_breaks_pages_line_by_line_at_its_x)
{
    RecordingDocument doc;
    doc.set_auto_page_break(true, 25);
    doc.on_header = [](RecordingDocument& d) { d.set_y(22); };
    doc.add_page();
    doc.set_font(Font::Courier, 10);
    doc.set_y(260);
    doc.set_x(30);
    // 10 glyphs of Courier 10 pt per line in a 23.2 mm cell.
    doc.multi_cell(23.2, 6, QStringLiteral("aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd"));
    EXPECT_EQ(doc.page_count(), 2);
    EXPECT_DOUBLE_EQ(doc.get_y(), 22 + 2 * 6);
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);
    const QString file = save(doc);

    const QStringList contents = pdf_probe::page_contents(file);
    ASSERT_EQ(contents.size(), 2);
    const auto first = pdf_probe::text_runs(contents[0]);
    const auto second = pdf_probe::text_runs(contents[1]);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].text, QStringLiteral("ccccccccc"));
    EXPECT_NEAR(second[0].x, 31, tolerance);
    EXPECT_NEAR(second[0].baseline, 22 + 3 + 0.3 * 10 / pdf_probe::points_per_mm, tolerance);
}

TEST_F(PdfDocumentTest, megabyte_line_wraps_over_many_pages_and_in_one_cell_is_drawn_whole)
{
    QString line;
    while (line.size() < 1'000'000)
        line += QStringLiteral("word%1 ").arg(line.size() % 97);
    RecordingDocument doc;
    doc.set_auto_page_break(true, 25);
    doc.on_header = [](RecordingDocument& d) { d.set_y(22); };
    doc.add_page();
    doc.set_font(Font::Helvetica, 11);
    doc.multi_cell(190, 6, line);
    const int wrapped_pages = doc.page_count();
    EXPECT_GT(wrapped_pages, 100);
    doc.cell(0, 8, line, false, Align::Left, false, true);
    doc.add_outline_entry(line, 0);
    EXPECT_EQ(doc.page_count(), wrapped_pages);
    const QString file = save(doc);
    EXPECT_EQ(pdf_probe::page_count(file), wrapped_pages);
    // The one-line cell keeps all of its text, past the page's edge.
    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).back());
    QString drawn;
    for (const auto& run : runs)
        drawn += run.text;
    EXPECT_TRUE(drawn.endsWith(line));
}

TEST_F(PdfDocumentTest, without_automatic_break_cells_run_off_the_page)
{
    Document doc;
    doc.set_auto_page_break(false, 25);
    doc.add_page();
    doc.set_y(290);
    doc.cell(0, 10, QStringLiteral("below"), false, Align::Left, false, true);
    EXPECT_EQ(doc.page_count(), 1);
}

TEST_F(PdfDocumentTest, hooks_cannot_change_the_body_state_but_header_moves_the_cursor)
{
    RecordingDocument doc;
    doc.on_header = [](RecordingDocument& d) {
        d.set_font(Font::Courier, 20);
        d.set_text_color(10, 20, 30);
        d.set_fill_color(1, 2, 3);
        d.set_draw_color(4, 5, 6);
        d.set_line_width(1.5);
        d.cell(0, 5, QStringLiteral("HEAD"));
        d.set_y(30);
    };
    doc.on_footer = [](RecordingDocument& d) {
        d.set_font(Font::HelveticaOblique, 7);
        d.set_text_color(153);
        d.set_y(-20);
        d.cell(0, 4, QStringLiteral("FOOT"), false, Align::Center);
    };
    doc.add_page();
    EXPECT_EQ(doc.font(), Font::Helvetica);
    EXPECT_EQ(doc.text_color(), (pdf::Rgb{0, 0, 0}));

    doc.set_font(Font::HelveticaBold, 14);
    doc.set_text_color(255, 0, 0);
    doc.set_fill_color(0, 0, 255);
    doc.set_draw_color(0, 255, 0);
    doc.set_line_width(0.5);
    doc.cell(0, 5, QStringLiteral("BODY1"));
    doc.add_page();

    EXPECT_EQ(doc.font(), Font::HelveticaBold);
    EXPECT_EQ(doc.font_size(), 14);
    EXPECT_EQ(doc.text_color(), (pdf::Rgb{255, 0, 0}));
    EXPECT_EQ(doc.fill_color(), (pdf::Rgb{0, 0, 255}));
    EXPECT_EQ(doc.draw_color(), (pdf::Rgb{0, 255, 0}));
    EXPECT_DOUBLE_EQ(doc.line_width(), 0.5);
    EXPECT_DOUBLE_EQ(doc.get_y(), 30);
    EXPECT_DOUBLE_EQ(doc.get_x(), 10);

    doc.cell(0, 5, QStringLiteral("BODY2"));
    const QString file = save(doc);

    // Each page's stream starts afresh: the body's red must be set again on page 2.
    const QStringList contents = pdf_probe::page_contents(file);
    ASSERT_EQ(contents.size(), 2);
    const auto runs = pdf_probe::text_runs(contents[1]);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, QStringLiteral("HEAD"));
    EXPECT_NEAR(runs[0].r, 10 / 255.0, 1e-3);
    EXPECT_EQ(runs[0].size, 20);
    EXPECT_EQ(runs[1].text, QStringLiteral("BODY2"));
    EXPECT_NEAR(runs[1].r, 1, 1e-3);
    EXPECT_NEAR(runs[1].g, 0, 1e-3);
    EXPECT_EQ(runs[1].size, 14);
    EXPECT_EQ(runs[2].text, QStringLiteral("FOOT"));
    EXPECT_NEAR(runs[2].r, 0.6, 1e-3);
    EXPECT_EQ(runs[2].size, 7);
}

TEST_F(PdfDocumentTest, a_document_without_pages_gets_one_with_both_hooks)
{
    RecordingDocument doc;
    const QString file = save(doc);
    EXPECT_THAT(doc.events, ::testing::ElementsAre("header 1", "footer 1"));
    EXPECT_EQ(pdf_probe::page_count(file), 1);
}

// ---- outline ----

QStringList outline_titles(const QJsonArray& entries)
{
    QStringList out;
    for (const auto& value : entries) {
        const QJsonObject entry = value.toObject();
        QString text = entry.value(QLatin1String("title")).toString();
        const QJsonArray kids = entry.value(QLatin1String("kids")).toArray();
        if (!kids.isEmpty())
            text += QLatin1Char('[') + outline_titles(kids).join(QLatin1Char(',')) + QLatin1Char(']');
        out << text;
    }
    return out;
}

TEST_F(PdfDocumentTest, outline_nests_by_level_and_a_jump_nests_under_the_open_entry)
{
    Document doc;
    doc.add_page();
    doc.add_outline_entry(QStringLiteral("A"), 0);
    doc.add_outline_entry(QStringLiteral("A1"), 1);
    doc.add_outline_entry(QStringLiteral("A1a"), 2);
    doc.add_outline_entry(QStringLiteral("A2"), 1);
    doc.set_y(120);
    doc.add_page();
    doc.set_y(150);
    doc.add_outline_entry(QStringLiteral("B"), 0);
    doc.add_outline_entry(QStringLiteral("Bjump"), 2);
    doc.add_outline_entry(QStringLiteral("B1"), 1);
    doc.add_outline_entry(QStringLiteral("C"), 0);
    const QString file = save(doc);

    const QJsonArray tree = pdf_probe::outline(file);
    EXPECT_EQ(outline_titles(tree).join(QLatin1Char(' ')),
              QStringLiteral("A[A1[A1a],A2] B[Bjump,B1] C"));

    const QJsonObject b = tree.at(1).toObject();
    EXPECT_EQ(b.value(QLatin1String("destpageposfrom1")).toInt(), 2);
    const QJsonArray dest = b.value(QLatin1String("dest")).toArray();
    ASSERT_EQ(dest.size(), 5);
    EXPECT_NEAR(dest.at(3).toDouble(), (297 - 150) * pdf_probe::points_per_mm, 0.01);
    EXPECT_EQ(tree.at(0).toObject().value(QLatin1String("destpageposfrom1")).toInt(), 1);
}

// Entries after a jump of levels hang under the nearest open entry above them, never under a
// sibling that happened to come first.
TEST_F(PdfDocumentTest, outline_entries_after_a_jump_stay_siblings)
{
    struct Case {
        std::vector<int> levels; // entry i is titled "e{i}"
        const char* tree;
    };
    const Case cases[] = {
        {{0, 2, 2, 1, 2}, "e0[e1,e2,e3[e4]]"},
        {{2, 2, 0}, "e0 e1 e2"},
        {{1, 2, 1, 2, 2}, "e0[e1] e2[e3,e4]"},
        {{0, 2, 2, 2, 0, 2}, "e0[e1,e2,e3] e4[e5]"},
    };
    for (const Case& c : cases) {
        Document doc;
        doc.add_page();
        for (std::size_t i = 0; i < c.levels.size(); ++i)
            doc.add_outline_entry(QStringLiteral("e%1").arg(i), c.levels[i]);
        const QString file = save(doc);
        EXPECT_EQ(outline_titles(pdf_probe::outline(file)).join(QLatin1Char(' ')).toStdString(), c.tree);
    }
}

TEST_F(PdfDocumentTest, outline_starting_deep_puts_entries_at_the_root_and_keeps_titles_safe)
{
    Document doc;
    doc.add_page();
    doc.add_outline_entry(u("deep (first) \\ \U0001F680"), 2);
    doc.add_outline_entry(QStringLiteral("top"), 0);
    const QString file = save(doc);
    EXPECT_EQ(outline_titles(pdf_probe::outline(file)).join(QLatin1Char('|')),
              u("deep (first) \\ \uFFFD|top"));
}

// ---- images ----

struct ImageCase {
    const char* name;
    const char* file_name;
    QImage::Format format;
    bool translucent;
    const char* color;
};

void PrintTo(const ImageCase& c, std::ostream* os)
{
    *os << c.name;
}

class PdfImageTest : public PdfDocumentTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(PdfImageTest, places_image_with_its_proportions_and_alpha_as_soft_mask)
{
    const ImageCase& c = GetParam();
    QImage picture(40, 20, c.format);
    picture.fill(Qt::darkGreen);
    if (c.translucent) {
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y)
                picture.setPixelColor(x, y, QColor(0, 128, 0, x * 10));
    }
    if (c.format == QImage::Format_Grayscale8)
        picture.fill(128);
    const QString image_path = path(QString::fromLatin1(c.file_name));
    ASSERT_TRUE(picture.save(image_path));

    Document doc;
    doc.add_page();
    doc.set_y(60);
    doc.image(image_path, 20, 30, 10);
    EXPECT_DOUBLE_EQ(doc.get_y(), 60); // the cursor does not move
    doc.add_page();
    doc.image(image_path, 20, 30, 10);
    const QString file = save(doc);

    const auto rows = pdf_probe::images(file);
    int masks = 0;
    std::vector<int> objects;
    for (const auto& row : rows) {
        EXPECT_EQ(row.width, 40);
        EXPECT_EQ(row.height, 20);
        if (row.type == QLatin1String("smask")) {
            ++masks;
            EXPECT_EQ(row.color, QLatin1String("gray"));
        } else {
            EXPECT_EQ(row.color, QLatin1String(c.color));
            objects.push_back(row.object);
        }
    }
    EXPECT_EQ(masks, c.translucent ? 2 : 0);
    if (c.translucent) {
        // Colour and alpha come back apart, each sample as it was.
        QTemporaryDir extracted;
        const auto pictures = pdf_probe::extract_images(file, 1, extracted.path());
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0].pixelColor(5, 3), QColor(0, 128, 0));
        EXPECT_EQ(qGray(pictures[1].pixel(5, 3)), 50);
        EXPECT_EQ(qGray(pictures[1].pixel(30, 3)), 255);
    }
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], objects[1]) << "the same file is stored once";

    const auto placed = pdf_probe::image_placements(pdf_probe::page_contents(file).at(0));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(placed[0].x, 20, tolerance);
    EXPECT_NEAR(placed[0].y, 30, tolerance);
    EXPECT_NEAR(placed[0].w, 20, tolerance);
    EXPECT_NEAR(placed[0].h, 10, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    formats, PdfImageTest,
    ::testing::Values(ImageCase{"png_with_alpha", "alpha.png", QImage::Format_ARGB32, true, "rgb"},
                      ImageCase{"png_opaque_alpha_channel", "opaque.png", QImage::Format_ARGB32,
                                false, "rgb"},
                      ImageCase{"png_rgb", "rgb.png", QImage::Format_RGB32, false, "rgb"},
                      ImageCase{"png_gray", "gray.png", QImage::Format_Grayscale8, false, "gray"},
                      ImageCase{"jpeg", "photo.jpg", QImage::Format_RGB32, false, "rgb"},
                      ImageCase{"bmp", "picture.bmp", QImage::Format_RGB32, false, "rgb"}));

TEST_F(PdfDocumentTest, unreadable_image_throws_and_the_document_stays_usable)
{
    testing_support::write_file(path(QStringLiteral("text.png")), "not an image");
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    Document doc;
    doc.add_page();
    for (const QString& name : {QStringLiteral("text.png"), QStringLiteral("missing.png"),
                                QStringLiteral("folder.png")}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                doc.image(path(name), 10, 10, 10);
                ADD_FAILURE() << "no error for " << name.toStdString();
            } catch (const std::runtime_error& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr(name.toStdString()));
            }
        }
    }
    doc.cell(0, 10, QStringLiteral("still drawing"));
    const QString file = save(doc);
    EXPECT_TRUE(pdf_probe::page_texts(file).at(0).contains(QLatin1String("still drawing")));
}

// ---- text beyond the core fonts ----

TEST_F(PdfDocumentTest, every_text_operation_draws_other_scripts_and_marks_what_no_font_has)
{
    Document doc;
    doc.add_page();
    doc.set_font(Font::Helvetica, 11);
    doc.cell(0, 8, u("caf\u00e9 \u20ac \u201cq\u201d (x) \\ \U000F0000\u4e2d\x01 a\nb"), false,
             Align::Left, false, true);
    doc.multi_cell(0, 6, u("\u0378 mark \u0627\u0644\u0639 wrapped\u00a0kept ) ("));
    doc.table_row({60, 60}, {u("\u0416\u0443\u043a"), u("\u03b1\u03b2\u03b3")}, 5, 1.5, Align::Left, false);
    doc.set_font(Font::Courier, 9);
    doc.multi_cell(0, 5, u("\u250c\u2500\u2510 \u2192 \u3042"), Align::Left);
    doc.add_outline_entry(u("\u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd"), 0);
    doc.set_title(u("\u03a4\u03af\u03c4\u03bb\u03bf\u03c2"));
    const QString file = save(doc);

    const QString text = pdf_probe::page_texts(file).at(0);
    for (const QString& expected : {u("caf\u00e9 \u20ac \u201cq\u201d (x) \\ \uFFFD\u4e2d a b"),
                                    u("\uFFFD mark"), u("wrapped kept ) ("), u("\u0416\u0443\u043a"),
                                    u("\u03b1\u03b2\u03b3"), u("\u250c\u2500\u2510 \u2192 \u3042")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
    EXPECT_EQ(outline_titles(pdf_probe::outline(file)), QStringList{u("\u4e2d\u6587 \u05e9\u05dc\u05d5\u05dd")});
    EXPECT_EQ(pdf_probe::document_info(file).title, u("\u03a4\u03af\u03c4\u03bb\u03bf\u03c2"));

    const pdf::MissingCharacters& missing = doc.missing_characters();
    EXPECT_EQ(missing.count, 2);
    EXPECT_EQ(missing.first, (std::vector<char32_t>{0xF0000, 0x0378}));
    EXPECT_FALSE(missing.more);
}

// ---- output ----

TEST_F(PdfDocumentTest, file_is_a4_pdf_1_4_with_compressed_streams_and_embedded_fonts)
{
    Document doc;
    doc.add_page();
    for (Font font : {Font::Helvetica, Font::HelveticaBold, Font::HelveticaOblique, Font::Courier}) {
        doc.set_font(font, 10);
        doc.cell(0, 6, QStringLiteral("face"), false, Align::Left, false, true);
    }
    doc.line(20, 100, 190, 100);
    const QString file = save(doc);

    const QByteArray bytes = testing_support::read_file(file);
    EXPECT_TRUE(bytes.startsWith("%PDF-1.4"));
    EXPECT_TRUE(bytes.contains("/FlateDecode"));
    const QString info = QString::fromUtf8(pdf_probe::run_tool(QStringLiteral("pdfinfo"), {file}));
    EXPECT_TRUE(info.contains(QLatin1String("595.276 x 841.89 pts (A4)"))) << info.toStdString();
    const QString fonts = QString::fromUtf8(pdf_probe::run_tool(QStringLiteral("pdffonts"), {file}));
    // name, type, encoding, emb, sub, uni, object, generation
    QStringList listed;
    for (const QString& line : fonts.split(QLatin1Char('\n')).mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.isEmpty())
            continue;
        ASSERT_EQ(columns.size(), 8) << line.toStdString();
        listed << columns[0].mid(7) + QLatin1Char(' ') + columns.mid(1, 5).join(QLatin1Char(' '));
    }
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"LiberationMono TrueType WinAnsi yes yes yes",
                                   "LiberationSans TrueType WinAnsi yes yes yes",
                                   "LiberationSans-Bold TrueType WinAnsi yes yes yes",
                                   "LiberationSans-Italic TrueType WinAnsi yes yes yes"}))
        << fonts.toStdString();

    const QString content = pdf_probe::page_contents(file).at(0);
    EXPECT_TRUE(content.contains(QStringLiteral("0.56693 w"))) << "default line width 0.2 mm";
}

TEST_F(PdfDocumentTest, more_pages_than_a_flat_page_tree_can_hold)
{
    constexpr int pages = 32800; // libharu's arrays stop at 32767 entries
    Document doc;
    for (int i = 0; i < pages; ++i)
        doc.add_page();
    const QString file = path();
    doc.save(file);
    EXPECT_EQ(pdf_probe::page_count(file), pages);
}

TEST_F(PdfDocumentTest, failed_write_leaves_no_file_and_success_replaces_the_old_one)
{
    const QString missing_folder = path(QStringLiteral("missing/out.pdf"));
    const QString folder = path(QStringLiteral("folder.pdf"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
    for (const QString& target : {missing_folder, folder}) {
        Document doc;
        doc.add_page();
        EXPECT_THROW(doc.save(target), std::runtime_error) << target.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("folder.pdf")});

    const QString target = path(QStringLiteral("report.pdf"));
    testing_support::write_file(target, "old contents");
    Document doc;
    doc.add_page();
    doc.save(target);
    EXPECT_TRUE(testing_support::read_file(target).startsWith("%PDF-"));
}

TEST_F(PdfDocumentTest, writer_errors_and_misuse_become_runtime_errors)
{
    {
        Document doc;
        EXPECT_THROW(doc.cell(0, 10, QStringLiteral("no page")), std::runtime_error);
        EXPECT_THROW(doc.add_outline_entry(QStringLiteral("no page"), 0), std::runtime_error);
    }
    {
        Document doc;
        doc.add_page();
        doc.set_font(Font::Helvetica, 5000);
        try {
            doc.cell(0, 10, QStringLiteral("huge"));
            ADD_FAILURE() << "libharu accepted a 5000 pt font";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("PDF writer error"));
        }
    }
    {
        Document doc;
        doc.add_page();
        doc.to_bytes();
        EXPECT_THROW(doc.cell(0, 10, QStringLiteral("late")), std::runtime_error);
        EXPECT_THROW(doc.add_page(), std::runtime_error);
    }
}

} // namespace

// convert_to_pdf with text of every script: what reaches the page, the outline and the text layer
// (read back by poppler and qpdf), which fonts are embedded, right-to-left layout, and the one
// warning about characters no font here has.
#include "core/convert/converter.h"
#include "core/convert/document_title.h"
#include "core/logging/app_log.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testing_support::StreamCapture;

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Base names of the fonts pdffonts lists as embedded.
QStringList embedded_fonts(const QString& pdf)
{
    QStringList names;
    const QString listing = QString::fromUtf8(pdf_probe::run_tool(QStringLiteral("pdffonts"), {pdf}));
    for (const QString& line : listing.split(QLatin1Char('\n')).mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name, type words, encoding, emb, sub, uni, object, generation
        if (columns.size() >= 7 && columns.at(columns.size() - 5) == QLatin1String("yes"))
            names << columns.first();
    }
    return names;
}

// pdftotext marks right-to-left runs with direction controls; the words are what counts.
QString without_direction_marks(QString text)
{
    static const QRegularExpression marks(QStringLiteral("[\\x{202A}-\\x{202E}\\x{200E}\\x{200F}]"));
    return text.remove(marks);
}

// pdftotext -bbox gives the letters of a right-to-left word in the order they are drawn.
QString drawn_order(QString word)
{
    std::reverse(word.begin(), word.end());
    return word;
}

QStringList outline_titles(const QJsonArray& entries)
{
    QStringList titles;
    for (const auto& value : entries) {
        const QJsonObject entry = value.toObject();
        titles << entry.value(QLatin1String("title")).toString();
        titles << outline_titles(entry.value(QLatin1String("kids")).toArray());
    }
    return titles;
}

class PdfScripts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Converts `markdown` from a file called `name`; returns the console and the PDF's path.
    std::pair<std::string, QString> convert(const QString& markdown, const QString& name = QStringLiteral("in.md"),
                                            bool cover = true)
    {
        const QString in = dir.filePath(name);
        testing_support::write_file(in, markdown.toUtf8());
        const QString out = dir.filePath(QStringLiteral("out.pdf"));
        QVariantMap config;
        config[QStringLiteral("footer_text")] = QString();
        MarkdownConverter converter(config);
        StreamCapture console;
        const bool ok = converter.convert_to_pdf(in, out, cover, 3, cover);
        const std::string printed = console.text();
        EXPECT_TRUE(ok) << printed;
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(out, &report)) << report.toStdString();
        return {printed, out};
    }

    QTemporaryDir dir;
};

// ---- every script ----

TEST_F(PdfScripts, every_script_reaches_cover_contents_heading_body_table_and_outline)
{
    struct Case {
        const char* language;
        const char* text;
        bool embeds; // the core fonts' WinAnsi lacks some of its characters
        const char* console = "";
    };
    const Case cases[] = {
        {"French", "café naïve São Paulo", false},
        {"German", "Grüße aus Zürich", false},
        {"Polish", "Łódź zażółć", true},
        {"Czech", "Příliš žluťoučký kůň", true},
        {"Turkish", "İstanbul ğüşıöç", true},
        {"Greek", "Καλημέρα κόσμε", true},
        {"Russian", "Привет мир", true},
        {"Chinese", "你好世界", true},
        {"Japanese", "こんにちは カタカナ", true},
        {"Korean", "안녕하세요 세계", true},
        {"Hebrew", "שלום עולם", true},
        {"Arabic", "مرحبا بالعالم", true},
        {"symbols", "€ £ © → ∑ ≤ ★ ┌─┐", true},
        // Cover, contents, heading, paragraph and two table cells draw it.
        {"emoji", "go 😀 now", true, "6 characters could not be drawn: 😀\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const QString text = u(c.text);
        QString name = text;
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString markdown = QStringLiteral("# %1\n\n%1 in a paragraph.\n\n| %1 |\n|---|\n| %1 |\n").arg(text);
        const auto [console, pdf] = convert(markdown, name + QStringLiteral(".md"));
        // The warning names the file.
        EXPECT_EQ(console, *c.console ? (name + QStringLiteral(".md: ")).toStdString() + c.console : std::string());

        // Emoji have no glyph here: each is drawn as one replacement mark.
        const auto drawn_as = [](QString s) { return s.replace(u("😀"), QString(QChar(0xFFFD))); };
        const QString drawn = drawn_as(text);
        const QString title = drawn_as(title_from_file_name(name + QStringLiteral(".md")));
        const QStringList pages = pdf_probe::page_texts(pdf);
        ASSERT_EQ(pages.size(), 3);
        EXPECT_TRUE(without_direction_marks(pages[0]).contains(title)) << "cover: " << pages[0].toStdString();
        EXPECT_TRUE(without_direction_marks(pages[1]).contains(drawn)) << "contents: " << pages[1].toStdString();
        EXPECT_EQ(without_direction_marks(pages[2]).count(drawn), 4) << "body: " << pages[2].toStdString();

        EXPECT_EQ(outline_titles(pdf_probe::outline(pdf)), QStringList{drawn});
        EXPECT_EQ(pdf_probe::document_info(pdf).title, title);
        EXPECT_EQ(!embedded_fonts(pdf).isEmpty(), c.embeds) << embedded_fonts(pdf).join(' ').toStdString();
    }
}

TEST_F(PdfScripts, each_face_embedded_is_the_one_the_text_needs)
{
    const QString markdown = u("# Ελληνικά\n\nΕλληνικά *κείμενο*\n\n```\nκώδικας\n```\n\n中文\n");
    const QStringList fonts = embedded_fonts(convert(markdown, QStringLiteral("in.md"), false).second);
    const auto has = [&fonts](const char* face) {
        return std::any_of(fonts.begin(), fonts.end(), [face](const QString& f) { return f.endsWith(QLatin1String(face)); });
    };
    // Headings are bold, body text regular, code monospaced; the italic marks are cleaned away.
    EXPECT_TRUE(has("+DejaVuSans-Bold,Bold"));
    EXPECT_TRUE(has("+DejaVuSans,Book"));
    EXPECT_TRUE(has("+DejaVuSansMono,Book"));
    EXPECT_TRUE(has("+WenQuanYiZenHei"));
    EXPECT_EQ(fonts.size(), 4) << fonts.join(' ').toStdString();
}

// ---- characters no font has ----

TEST_F(PdfScripts, characters_no_font_has_become_marks_and_one_warning_names_them)
{
    StreamCapture log_console; // the log writes to standard output too
    Logger::instance();
    const QString markdown = u("😀😀 🚀 🎉\n\n🐍 🦀 \u0378 🍕 and text\n");
    const auto [console, pdf] = convert(markdown, QStringLiteral("in.md"), false);
    log_console.text();

    const QString warning = u("in.md: 8 characters could not be drawn: 😀 🚀 🎉 🐍 🦀 …");
    EXPECT_EQ(QString::fromStdString(console).split(QLatin1Char('\n')).count(warning), 1) << console;
    const QString page = pdf_probe::page_texts(pdf).at(0);
    EXPECT_EQ(page.count(QChar(0xFFFD)), 8) << page.toStdString();
    EXPECT_TRUE(page.contains(QLatin1String("and text")));
    const QString log = QString::fromUtf8(testing_support::read_file(Logger::instance().log_file()));
    EXPECT_TRUE(log.contains(QStringLiteral(" - WARNING - ") + warning)) << log.toStdString();
}

// Text of a writing system no font here has is all marks: the warning names the scripts, so the
// reader knows it is not a stray character but a font to install.
TEST_F(PdfScripts, scripts_that_no_font_draws_are_named_in_the_warning)
{
    const struct {
        const char* text;
        const char* warning;
    } cases[] = {
        {"\u0928\u092E\u0938\u094D\u0924\u0947 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \U0001F600",
         "13 characters could not be drawn: \u0928 \u092E \u0938 \u094D \u0924 \u2026; no font here draws Devanagari, Thai text"},
        {"\u1230\u120B\u121D and \U0001F600",
         "4 characters could not be drawn: \u1230 \u120B \u121D \U0001F600; no font here draws Ethiopic text"},
        {"\U0001F600 \U0001F680", "2 characters could not be drawn: \U0001F600 \U0001F680"},
    };
    for (const auto& c : cases) {
        const std::string console = convert(u(c.text) + "\n", QStringLiteral("in.md"), false).first;
        EXPECT_EQ(console.substr(0, console.find('\n')), "in.md: " + u(c.warning).toStdString());
    }
}

TEST_F(PdfScripts, a_character_without_a_look_of_its_own_is_named_by_its_code_point)
{
    const std::string console = convert(u("\u0378 and \U000F0000\n"), QStringLiteral("in.md"), false).first;
    EXPECT_EQ(console.substr(0, console.find('\n')), "in.md: 2 characters could not be drawn: U+0378 U+F0000");
}

// ---- right to left ----

TEST_F(PdfScripts, right_to_left_lines_end_at_the_right_margin_and_arabic_is_joined)
{
    const QString long_hebrew = QStringLiteral("שלום עולם ").repeated(30).trimmed();
    const QString markdown = u("# כותרת\n\nשלום עולם\n\nLeft to right\n\n") + long_hebrew
        + u("\n\nمرحبا بالعالم\n\n| עמודה | column |\n|---|---|\n| תא | cell |\n");
    const QString pdf = convert(markdown, QStringLiteral("in.md"), false).second;
    const std::vector<pdf_probe::Word> words = pdf_probe::words(pdf);

    // The left and right ends of the line each word is on.
    const auto ends_of_line_at = [&words](const pdf_probe::Word& word) {
        double left = 1e9, right = -1e9;
        for (const pdf_probe::Word& w : words) {
            if (w.page == word.page && std::abs(w.y_min - word.y_min) < 0.5) {
                left = std::min(left, w.x_min);
                right = std::max(right, w.x_max);
            }
        }
        return std::make_pair(left, right);
    };
    const auto line_ends = [&](const QString& text) {
        const auto found = std::find_if(words.begin(), words.end(), [&text](const pdf_probe::Word& w) { return w.text == text; });
        EXPECT_NE(found, words.end()) << text.toStdString();
        return found == words.end() ? std::make_pair(0.0, 0.0) : ends_of_line_at(*found);
    };
    constexpr double tolerance = 0.5; // glyph side bearings
    EXPECT_NEAR(line_ends(drawn_order(u("כותרת"))).second, 199, tolerance) << "heading";
    EXPECT_NEAR(line_ends(drawn_order(u("שלום"))).second, 199, tolerance) << "paragraph";
    EXPECT_NEAR(line_ends(QStringLiteral("Left")).first, 11, tolerance) << "left-to-right stays left";
    EXPECT_NEAR(line_ends(drawn_order(u("مرحبا"))).second, 199, tolerance) << "Arabic";
    EXPECT_NEAR(line_ends(drawn_order(u("תא"))).second, 104, tolerance) << "a table cell ends at its own right edge";
    EXPECT_NEAR(line_ends(QStringLiteral("cell")).first, 106, tolerance) << "a Latin cell starts at its left";

    // The wrapped paragraph, below "Left to right": justified lines reach both margins, the last
    // one ends at the right.
    const double below = std::find_if(words.begin(), words.end(), [](const pdf_probe::Word& w) {
                             return w.text == QLatin1String("Left");
                         })->y_min;
    std::vector<std::pair<double, double>> paragraph;
    double last_y = -1;
    for (const pdf_probe::Word& w : words) {
        if (w.y_min > below + 1 && w.text == drawn_order(u("עולם")) && std::abs(w.y_min - last_y) > 0.5) {
            paragraph.push_back(ends_of_line_at(w));
            last_y = w.y_min;
        }
    }
    ASSERT_GE(paragraph.size(), 2u);
    for (std::size_t i = 0; i + 1 < paragraph.size(); ++i) {
        EXPECT_NEAR(paragraph[i].first, 11, tolerance) << "line " << i;
        EXPECT_NEAR(paragraph[i].second, 199, tolerance) << "line " << i;
    }
    EXPECT_NEAR(paragraph.back().second, 199, tolerance);
    EXPECT_GT(paragraph.back().first, 20);

    // The letters are drawn joined, in visual order, and read back as the letters in logical order.
    const QString joined = u("\uFE8E\uFE92\uFEA3\uFEAE\uFEE3"); // alef, beh, hah, reh, meem: "مرحبا"
    bool drawn_joined = false;
    for (const auto& run : pdf_probe::text_runs(pdf_probe::page_contents(pdf).at(0), pdf_probe::base_fonts(pdf)))
        drawn_joined = drawn_joined || run.text.contains(joined);
    EXPECT_TRUE(drawn_joined);
    EXPECT_TRUE(without_direction_marks(pdf_probe::page_texts(pdf).at(0)).contains(u("مرحبا بالعالم")));
}

// ---- measuring ----

TEST_F(PdfScripts, wrapping_measures_the_embedded_faces_widths)
{
    // Each ideograph is as wide as the font is high: 11 pt, so 48 of them fill 188 mm.
    const QString chinese = QStringLiteral("中").repeated(200);
    const QString pdf = convert(chinese + QStringLiteral("\n"), QStringLiteral("in.md"), false).second;
    const std::vector<pdf_probe::Word> words = pdf_probe::words(pdf);
    ASSERT_EQ(words.size(), 5u);
    for (const pdf_probe::Word& w : words) {
        EXPECT_NEAR(w.x_min, 11, 0.5);
        EXPECT_LE(w.x_max, 199.5);
    }
    EXPECT_EQ(words.front().text.size(), 48);
    EXPECT_GT(words.front().x_max + 11 / pdf_probe::points_per_mm, 199) << "no room for another one";
}

} // namespace

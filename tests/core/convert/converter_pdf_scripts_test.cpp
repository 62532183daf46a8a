// convert_to_pdf with text of every script: what reaches the page, the outline and the text layer
// (read back by poppler and qpdf), which fonts are embedded, right-to-left layout, and the one
// warning about characters no font here has.
#include "core/convert/converter.h"
#include "core/convert/document_title.h"
#include "core/logging/app_log.h"
#include "core/render/warning_texts.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using testing_support::StreamCapture;

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Base names of the fonts pdffonts lists as embedded, but for the Liberation faces that stand for
// the core fonts: the faces the text beyond WinAnsi needs.
QStringList embedded_fonts(const QString& pdf)
{
    QStringList names;
    const QString listing = QString::fromUtf8(pdf_probe::run_tool(QStringLiteral("pdffonts"), {pdf}));
    for (const QString& line : listing.split(QLatin1Char('\n')).mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // name, type words, encoding, emb, sub, uni, object, generation
        if (columns.size() >= 7 && columns.at(columns.size() - 5) == QLatin1String("yes")
            && !columns.first().contains(QLatin1String("+Liberation")))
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
                                            bool cover = true, bool gfm = false)
    {
        const QString in = dir.filePath(name);
        testing_support::write_file(in, markdown.toUtf8());
        const QString out = dir.filePath(QStringLiteral("out.pdf"));
        QVariantMap config;
        config[QStringLiteral("footer_text")] = QString();
        if (gfm)
            config[QStringLiteral("markdown")] = QStringLiteral("gfm");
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
        {"emoji", "go 😀 now", true},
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

        // Text strings (the outline, the title) take the BMP only: an emoji there is a mark.
        const auto in_text_string = [](QString s) { return s.replace(u("😀"), QString(QChar(0xFFFD))); };
        const QString title = title_from_file_name(name + QStringLiteral(".md"));
        const QStringList pages = pdf_probe::page_texts(pdf);
        ASSERT_EQ(pages.size(), 3);
        EXPECT_TRUE(without_direction_marks(pages[0]).contains(title)) << "cover: " << pages[0].toStdString();
        EXPECT_TRUE(without_direction_marks(pages[1]).contains(text)) << "contents: " << pages[1].toStdString();
        EXPECT_EQ(without_direction_marks(pages[2]).count(text), 4) << "body: " << pages[2].toStdString();

        EXPECT_EQ(outline_titles(pdf_probe::outline(pdf)), QStringList{in_text_string(text)});
        EXPECT_EQ(pdf_probe::document_info(pdf).title, in_text_string(title));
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

// ---- shaped scripts ----

// Every font pdffonts lists: its name, and whether it is embedded and a subset.
struct ListedFont {
    QString name;
    bool embedded = false;
    bool subset = false;
    bool unicode_map = false;
};

std::vector<ListedFont> listed_fonts(const QString& pdf)
{
    std::vector<ListedFont> fonts;
    const QString listing = QString::fromUtf8(pdf_probe::run_tool(QStringLiteral("pdffonts"), {pdf}));
    for (const QString& line : listing.split(QLatin1Char('\n')).mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.size() >= 7)
            fonts.push_back({columns.first(), columns.at(columns.size() - 5) == QLatin1String("yes"),
                             columns.at(columns.size() - 4) == QLatin1String("yes"),
                             columns.at(columns.size() - 3) == QLatin1String("yes")});
    }
    return fonts;
}

// A document that does not carry its fonts looks different in each viewer and cannot be
// archived: every font of every PDF is an embedded subset with a map back to the text, whatever
// the text and the reading mode, and the text reads back whole.
TEST_F(PdfScripts, every_font_is_an_embedded_subset_with_a_unicode_map_in_both_modes)
{
    struct Case {
        const char* name;
        const char* markdown;
        const char* classic; // faces embedded for the core fonts, sorted
        const char* gfm;     // the same in GitHub-flavoured mode, which keeps emphasis and code spans
        const char* words;   // words pdftotext must find
    };
    const Case cases[] = {
        {"ASCII", "# Title\n\nPlain *italic* **bold** text, `code` and a list:\n\n- one\n- two\n",
         "LiberationSans LiberationSans-Bold", "LiberationMono LiberationSans LiberationSans-Bold LiberationSans-Italic",
         "Title Plain text, and list: one two"},
        {"mixed scripts", "# Caf\u00e9 \u00fcber\n\nGr\u00fc\u00dfe \u20ac 5 \u2014 \u041f\u0440\u0438\u0432\u0435\u0442 "
                          "\u4f60\u597d \u0645\u0631\u062d\u0628\u0627 \u0928\u092e\u0938\u094d\u0924\u0947\n\n"
                          "```\nint x = 1; // \u00e9\n```\n",
         "LiberationMono LiberationSans LiberationSans-Bold", "LiberationMono LiberationSans LiberationSans-Bold",
         "Caf\u00e9 \u00fcber Gr\u00fc\u00dfe \u20ac \u041f\u0440\u0438\u0432\u0435\u0442 \u4f60\u597d "
         "\u0645\u0631\u062d\u0628\u0627 int x = 1; // \u00e9"},
    };
    for (const Case& c : cases) {
        for (const bool gfm : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gfm ? ", GitHub-flavoured" : ", classic"));
            const auto [console, pdf] = convert(u(c.markdown), QStringLiteral("in.md"), false, gfm);
            QStringList liberation;
            for (const ListedFont& font : listed_fonts(pdf)) {
                EXPECT_TRUE(font.embedded && font.subset && font.unicode_map) << font.name.toStdString();
                if (font.name.contains(QLatin1String("+Liberation")))
                    liberation << font.name.mid(7);
            }
            liberation.sort();
            EXPECT_EQ(liberation.join(QLatin1Char(' ')).toStdString(), gfm ? c.gfm : c.classic);
            const QString text = without_direction_marks(pdf_probe::page_texts(pdf).join(QLatin1Char('\n')));
            for (const QString& word : u(c.words).split(QLatin1Char(' ')))
                EXPECT_TRUE(text.contains(word)) << word.toStdString() << " in " << text.toStdString();
        }
    }
}

TEST_F(PdfScripts, a_table_of_the_worlds_scripts_keeps_every_word_in_embedded_subsets)
{
    struct Script {
        const char* language;
        const char* text;
        const char* face; // the font that draws it, as pdffonts names it after the subset tag
    };
    const Script scripts[] = {
        {"Hindi", "नमस्ते दुनिया क्षत्रिय", "NotoSansDevanagari-Regular"},
        {"Bengali", "বাংলা ভাষা", "NotoSansBengali-Regular"},
        {"Tamil", "தமிழ் மொழி", "NotoSansTamil-Regular"},
        {"Telugu", "తెలుగు భాష", "NotoSansTelugu-Regular"},
        {"Malayalam", "മലയാളം ഭാഷ", "NotoSansMalayalam-Regular"},
        {"Kannada", "ಕನ್ನಡ ಭಾಷೆ", "NotoSansKannada-Regular"},
        {"Gujarati", "ગુજરાતી ભાષા", "NotoSansGujarati-Regular"},
        {"Punjabi", "ਪੰਜਾਬੀ ਭਾਸ਼ਾ", "NotoSansGurmukhi-Regular"},
        {"Sinhala", "සිංහල භාෂාව", "NotoSansSinhala-Regular"},
        {"Thai", "ภาษาไทย", "NotoSansThai-Regular"},
        {"Lao", "ພາສາລາວ", "NotoSansLao-Regular"},
        {"Khmer", "ភាសាខ្មែរ", "NotoSansKhmer-Regular"},
        {"Myanmar", "မြန်မာဘာသာ", "NotoSansMyanmar-Regular"},
        {"Tibetan", "བོད་ཡིག", "NotoSerifTibetan-Regular"},
        {"Armenian", "Հայերեն լեզու", "NotoSansArmenian-Regular"},
        {"Georgian", "ქართული ენა", "NotoSansGeorgian-Regular"},
        {"Amharic", "አማርኛ ቋንቋ", "NotoSansEthiopic-Regular"},
        {"Greek", "Καλημέρα κόσμε", "DejaVuSans,Book"},
        {"Russian", "Привет мир", "DejaVuSans,Book"},
        {"Chinese", "你好世界", "WenQuanYiZenHei"},
        {"Japanese", "こんにちは カタカナ", "WenQuanYiZenHei"},
        {"Korean", "안녕하세요 세계", "WenQuanYiZenHei"},
        {"Hebrew", "שלום עולם", "NotoSansHebrew-Regular"},
        {"Arabic", "مرحبا بالعالم", "NotoSansArabic-Regular"},
        {"Urdu", "اردو زبان", "NotoSansArabic-Regular"},
        {"emoji", "👍🏽 🇫🇷 👨‍👩‍👧‍👦 😀", "DejaVuSans,Book"}, // the text under the pictures
    };
    for (const bool gfm : {false, true}) {
        SCOPED_TRACE(gfm ? "GitHub-flavoured" : "classic");
        QString markdown = QStringLiteral("# Scripts\n\n| Language | Text |\n|---|---|\n");
        for (const Script& script : scripts)
            markdown += QStringLiteral("| %1 | %2 |\n").arg(QLatin1String(script.language), u(script.text));
        const auto [console, pdf] = convert(markdown, QStringLiteral("in.md"), false, gfm);
        EXPECT_EQ(console, "") << "no warning: every script has its font";
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(pdf, &report)) << report.toStdString();

        const QString text = without_direction_marks(pdf_probe::page_texts(pdf).join(QLatin1Char('\n')));
        for (const Script& script : scripts) {
            for (const QString& word : u(script.text).split(QLatin1Char(' ')))
                EXPECT_TRUE(text.contains(word)) << script.language << ": " << word.toStdString();
        }

        const std::vector<ListedFont> fonts = listed_fonts(pdf);
        for (const ListedFont& font : fonts)
            EXPECT_TRUE(font.embedded && font.subset) << font.name.toStdString();
        for (const Script& script : scripts) {
            EXPECT_TRUE(std::any_of(fonts.begin(), fonts.end(), [&script](const ListedFont& f) {
                return f.name.endsWith(QLatin1Char('+') + QLatin1String(script.face));
            })) << script.language << " in " << script.face;
        }
        // The four emoji are four colour pictures, each with its soft mask.
        std::set<std::pair<int, int>> pictures;
        int masks = 0;
        for (const pdf_probe::ImageRow& row : pdf_probe::images(pdf)) {
            if (row.type == QLatin1String("image")) {
                EXPECT_EQ(row.color, QLatin1String("rgb"));
                pictures.insert({row.object, 0});
            }
            masks += row.type == QLatin1String("smask") ? 1 : 0;
        }
        EXPECT_EQ(pictures.size(), 4u);
        EXPECT_EQ(masks, 4);
    }
}

TEST_F(PdfScripts, letters_with_marks_and_gfm_examples_in_malayalam_and_kannada_come_back_whole)
{
    // A letter with ten marks; marks without precomposed forms; the character references of the GFM
    // examples in Malayalam and Kannada.
    const QString ten = u("a\u0310\u0311\u0312\u0313\u0314\u033d\u033e\u033f\u0346\u034a");
    const QString marks = u("x\u0336y\u0336z e\u0301\u0301\u0301 q\u0323\u0307 ") + ten;
    const QString markdown = QStringLiteral("%1\n\n&#X22; &#XD06; &#xcab;\n\n**%1**\n").arg(marks);
    const auto [console, pdf] = convert(markdown, QStringLiteral("in.md"), false, true);
    EXPECT_EQ(console, "");
    const QString text = pdf_probe::page_texts(pdf).at(0).normalized(QString::NormalizationForm_C);
    EXPECT_EQ(text.count(marks.normalized(QString::NormalizationForm_C)), 2) << text.toStdString();
    // pdftotext runs three one-letter words together; its word boxes keep them apart.
    QStringList words;
    for (const pdf_probe::Word& word : pdf_probe::words(pdf))
        words << word.text;
    EXPECT_TRUE(words.join(QLatin1Char(' ')).contains(u("\" \u0d06 \u0cab"))) << words.join(' ').toStdString();
}

// The left and right ends, in mm, of what is drawn between two heights of a rendered page.
std::pair<double, double> ink_between(const QImage& page, int dpi, double top, double bottom)
{
    const double per_mm = dpi / 25.4;
    int left = page.width(), right = -1;
    for (int y = static_cast<int>(top * per_mm); y < static_cast<int>(bottom * per_mm); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left / per_mm, right / per_mm};
}

TEST_F(PdfScripts, hebrew_points_and_arabic_harakat_sit_on_their_letters)
{
    // Each word with its marks, then without: the marks must not take room of their own.
    const QStringList lines = {u("שָׁלוֹם עוֹלָם"), u("שלום עולם"), u("مَرْحَبًا بِالْعَالَمِ"), u("مرحبا بالعالم")};
    QString markdown;
    for (const QString& line : lines)
        markdown += line + QStringLiteral("\n\n\n\n");
    const QString pdf = convert(markdown, QStringLiteral("in.md"), false).second;
    constexpr int dpi = 300;
    const QImage page = pdf_probe::render_page(pdf, 1, dpi, dir.path());
    ASSERT_FALSE(page.isNull());
    // Paragraphs 6 mm high, with 4 mm for each empty line between them, from y 22.
    std::vector<std::pair<double, double>> ink;
    for (int i = 0; i < lines.size(); ++i) {
        const double top = 22 + i * (6 + 3 * 4);
        ink.push_back(ink_between(page, dpi, top - 3, top + 9));
    }
    for (int word = 0; word < 2; ++word) {
        SCOPED_TRACE(word == 0 ? "Hebrew" : "Arabic");
        const auto marked = ink[static_cast<std::size_t>(2 * word)];
        const auto plain = ink[static_cast<std::size_t>(2 * word + 1)];
        EXPECT_GT(plain.second - plain.first, 10) << "the words are drawn";
        EXPECT_NEAR(marked.first, plain.first, 0.6);
        EXPECT_NEAR(marked.second, plain.second, 0.6);
    }
}

TEST_F(PdfScripts, lines_break_between_words_of_thai_and_never_inside_a_cluster)
{
    const QStringList thai_words = {u("ภาษา"), u("ไทย"), u("เป็น"), u("ภาษา"), u("ที่"), u("มี")};
    const QString thai = thai_words.join(QString()).repeated(12);
    const QString hindi = u("क्षत्रियकि").repeated(30); // one word wider than a line
    const QString pdf = convert(thai + QStringLiteral("\n\n") + hindi + QStringLiteral("\n"), QStringLiteral("in.md"), false).second;
    QStringList lines = pdf_probe::page_texts(pdf).at(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    std::set<qsizetype> word_ends;
    qsizetype at = 0;
    for (int r = 0; r < 12; ++r) {
        for (const QString& word : thai_words)
            word_ends.insert(at += word.size());
    }
    // The Thai lines, one after the other, each ending where a word does.
    std::size_t index = 0;
    qsizetype offset = 0;
    for (; index < static_cast<std::size_t>(lines.size()) && offset < thai.size(); ++index) {
        const QString& line = lines[static_cast<qsizetype>(index)];
        ASSERT_TRUE(thai.mid(offset).startsWith(line)) << line.toStdString();
        offset += line.size();
        EXPECT_TRUE(word_ends.count(offset)) << "a line ends inside a word: " << line.toStdString();
    }
    EXPECT_EQ(offset, thai.size());
    EXPECT_GE(index, 2u);
    // The long Hindi word: every line begins with a letter, never with a sign that belongs to the
    // letter before it.
    int hindi_lines = 0;
    for (; index < static_cast<std::size_t>(lines.size()); ++index) {
        const QString& line = lines[static_cast<qsizetype>(index)];
        ++hindi_lines;
        EXPECT_EQ(line.at(0).category(), QChar::Letter_Other) << line.toStdString();
    }
    EXPECT_GE(hindi_lines, 2);
}

// ---- characters no font has ----

TEST_F(PdfScripts, characters_no_font_has_become_marks_and_one_warning_names_them)
{
    StreamCapture log_console; // the log writes to standard output too
    Logger::instance();
    // Code points not assigned yet, and private ones.
    const QString markdown = u("\u0378\u0378 \u0379 \u0380\n\n\u0381 \U000F0000 \u0382 \U0010FFFD and text\n");
    const auto [console, pdf] = convert(markdown, QStringLiteral("in.md"), false);
    log_console.text();

    const QString warning = u("in.md: 8 characters could not be drawn: U+0378 U+0379 U+0380 U+0381 U+F0000 …");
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
    // Which scripts lack a font depends on the fonts installed: the warning is made from what
    // the document recorded.
    const struct {
        std::vector<char32_t> first;
        std::vector<QChar::Script> scripts;
        bool more;
        const char* warning;
    } cases[] = {
        {{0x0928, 0x092E}, {QChar::Script_Devanagari, QChar::Script_Thai}, true,
         "13 characters could not be drawn: \u0928 \u092E \u2026; no font here draws Devanagari, Thai text"},
        {{0x1230, 0x1F600}, {QChar::Script_Ethiopic}, false,
         "13 characters could not be drawn: \u1230 \U0001F600; no font here draws Ethiopic text"},
        {{0x0378}, {}, false, "13 characters could not be drawn: U+0378"},
    };
    for (const auto& c : cases) {
        pdf::MissingCharacters missing;
        missing.count = 13;
        missing.first = c.first;
        missing.scripts = c.scripts;
        missing.more = c.more;
        EXPECT_EQ(missing_characters_warning(missing).toStdString(), u(c.warning).toStdString());
    }
}

TEST_F(PdfScripts, a_character_without_a_look_of_its_own_is_named_by_its_code_point)
{
    const std::string console = convert(u("\u0378 and \U000F0000\n"), QStringLiteral("in.md"), false).first;
    EXPECT_EQ(console.substr(0, console.find('\n')), "in.md: 2 characters could not be drawn: U+0378 U+F0000");
}

// ---- right to left ----

TEST_F(PdfScripts, right_to_left_lines_end_at_the_right_margin)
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

    // The letters, drawn joined by the shaper, read back in logical order.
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

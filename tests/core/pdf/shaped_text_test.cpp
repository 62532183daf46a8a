// Text that needs shaping: grapheme clusters given the face that has them, HarfBuzz's glyphs and
// where they go, the operators and codes that draw them and carry their text, line breaks by
// Unicode's rules, and what happens when a font is not installed.
#include "core/pdf/cluster_text.h"
#include "core/pdf/face_set.h"
#include "core/pdf/glyph_codes.h"
#include "core/pdf/glyph_run.h"
#include "core/pdf/line_breaker.h"
#include "core/pdf/prepared_text.h"
#include "core/pdf/shaper.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <unicode/uscript.h>

#include <set>
#include <string>
#include <vector>

using pdf::Font;
using pdf::Glyph;

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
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

pdf::TextSpan span(const QString& text, Font font)
{
    pdf::TextSpan s;
    s.text = text;
    s.font = font;
    s.size = 11;
    return s;
}

QString text_of(const pdf::PreparedText& text, const Glyph& g)
{
    if (g.flags & Glyph::Shaped) {
        const std::u16string_view cluster = text.cluster(g).text;
        return QString::fromUtf16(cluster.data(), static_cast<qsizetype>(cluster.size()));
    }
    return QString::fromUcs4(&g.code, 1);
}

// The file name of the face that draws a glyph: "core", "emoji", "missing" or the font file's.
QString face_of(pdf::FaceSet& faces, const Glyph& g)
{
    if (g.flags & Glyph::Missing)
        return QStringLiteral("missing");
    if (pdf::FaceSet::is_core(g.face))
        return QStringLiteral("core");
    if (pdf::FaceSet::is_emoji(g.face))
        return QStringLiteral("emoji");
    return faces.file_of(g.face).path.section(QLatin1Char('/'), -1);
}

bool has_noto()
{
    return pdf::FontFiles::installed().for_script(USCRIPT_DEVANAGARI) && pdf::FontFiles::installed().emoji.available();
}

// ---- clusters and faces ----

TEST(ShapedText, each_cluster_takes_the_face_of_its_script_and_style_and_keeps_its_text)
{
    ASSERT_TRUE(has_noto()) << "fonts-noto-core and fonts-noto-color-emoji are needed";
    struct Case {
        const char* name;
        QString text;
        Font font;
        QStringList clusters; // the text of each glyph, in logical order
        QStringList faces;
    };
    const QString notdev = QStringLiteral("NotoSansDevanagari-Regular.ttf");
    const Case cases[] = {
        // A conjunct and a vowel sign drawn before its consonant are each one cluster.
        {"Hindi", u("\u0915\u094d\u0937\u093f \u0915\u093f"), Font::Helvetica,
         {u("\u0915\u094d\u0937\u093f"), u(" "), u("\u0915\u093f")}, {notdev, "core", notdev}},
        {"Hindi in bold", u("\u0915"), Font::HelveticaBold, {u("\u0915")}, {"NotoSansDevanagari-Bold.ttf"}},
        {"Hindi in code", u("\u0915"), Font::Courier, {u("\u0915")}, {notdev}},
        // The danda is shared by several scripts: it goes with the letters before it.
        {"danda after Devanagari", u("\u0928\u092e\u0903\u0964"), Font::Helvetica,
         {u("\u0928"), u("\u092e\u0903"), u("\u0964")}, {notdev, notdev, notdev}},
        {"Tibetan has a serif family only", u("\u0f56\u0f7c"), Font::Helvetica, {u("\u0f56\u0f7c")},
         {"NotoSerifTibetan-Regular.ttf"}},
        // Marks on Latin letters: the letter and its marks in one face that stacks them.
        {"marks on Latin letters", u("x\u0336e\u0301\u0301 ab"), Font::Helvetica,
         {u("x\u0336"), u("\u00e9\u0301"), u(" "), u("a"), u("b")},
         {"NotoSans-Regular.ttf", "NotoSans-Regular.ttf", "core", "core", "core"}},
        {"marks on bold italic letters", u("q\u0323\u0307"), Font::HelveticaBoldOblique, {u("q\u0323\u0307")},
         {"NotoSans-BoldItalic.ttf"}},
        // Lam and alef make one glyph.
        {"Arabic", u("\u0644\u0627 \u0628"), Font::Helvetica, {u("\u0644\u0627"), u(" "), u("\u0628")},
         {"NotoSansArabic-Regular.ttf", "core", "NotoSansArabic-Regular.ttf"}},
        {"Hebrew points", u("\u05e9\u05b8\u05c1"), Font::Helvetica, {u("\u05e9\u05b8\u05c1")},
         {"NotoSansHebrew-Regular.ttf"}},
        // Simple scripts next to shaped ones keep the faces they had.
        {"Greek and Chinese beside Thai", u("\u03b1\u4e2d\u0e01"), Font::Helvetica,
         {u("\u03b1"), u("\u4e2d"), u("\u0e01")}, {"DejaVuSans.ttf", "wqy-zenhei.ttc", "NotoSansThai-Regular.ttf"}},
        {"Armenian", u("\u0540\u0561"), Font::Helvetica, {u("\u0540"), u("\u0561")},
         {"NotoSansArmenian-Regular.ttf", "NotoSansArmenian-Regular.ttf"}},
        // Skin tones, flags and families are one picture each; a character that asks for text
        // presentation stays text.
        {"emoji sequences", u("\U0001F44D\U0001F3FD\U0001F1EB\U0001F1F7\U0001F468\u200D\U0001F469\u200D\U0001F467\u2764\uFE0F\u2764\uFE0E"),
         Font::Helvetica,
         {u("\U0001F44D\U0001F3FD"), u("\U0001F1EB\U0001F1F7"), u("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
          u("\u2764\uFE0F"), u("\u2764")},
         {"emoji", "emoji", "emoji", "emoji", "DejaVuSans.ttf"}},
        {"no font has it", u("a\u0378\U000F0000"), Font::Helvetica, {u("a"), u("\u0378"), u("\U000F0000")},
         {"core", "missing", "missing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        pdf::PreparedText text;
        text.prepare(*faces, span(c.text, c.font), pdf::LineFeeds::AsSpace);
        QStringList clusters;
        QStringList used;
        for (const Glyph& g : text.glyphs()) {
            clusters << text_of(text, g);
            used << face_of(*faces, g);
        }
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(used, c.faces);
    }
}

TEST(ShapedText, the_fonts_own_rules_join_letters_and_form_conjuncts)
{
    ASSERT_TRUE(has_noto()) << "fonts-noto-core is needed";
    Faces faces;
    struct Case {
        const char* name;
        QString text;
        std::size_t glyphs; // the shaper's, fewer than the characters where a conjunct forms
        bool other_forms;   // glyphs that are not the characters' own
    };
    const Case cases[] = {
        {"two behs take their initial and final forms", u("\u0628\u0628"), 2, true},
        {"a conjunct of three characters is one glyph", u("\u0915\u094d\u0937"), 1, true},
        // Its two parts are the glyphs of the two vowel signs it is made of.
        {"Tamil vowel sign on both sides of its consonant", u("\u0b95\u0bca"), 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::PreparedText text;
        text.prepare(*faces, span(c.text, Font::Helvetica), pdf::LineFeeds::AsSpace);
        std::size_t count = 0;
        bool other_forms = false;
        for (const Glyph& g : text.glyphs()) {
            ASSERT_TRUE(g.flags & Glyph::Shaped);
            const pdf::GlyphCluster cluster = text.cluster(g);
            count += cluster.glyph_count;
            std::set<std::uint32_t> nominal;
            for (const char16_t c : cluster.text)
                nominal.insert(faces->glyph_of(g.face, c));
            for (std::size_t i = 0; i < cluster.glyph_count; ++i)
                other_forms = other_forms || !nominal.count(cluster.glyphs[i].id);
        }
        EXPECT_EQ(count, c.glyphs);
        EXPECT_EQ(other_forms, c.other_forms);
    }
}

TEST(ShapedText, without_the_fonts_each_character_falls_back_as_before)
{
    pdf::FontFiles dejavu_only;
    dejavu_only.sans = pdf::FontFiles::installed().sans;
    ASSERT_TRUE(dejavu_only.sans.available()) << "fonts-dejavu-core is needed";
    Faces faces(dejavu_only);
    pdf::PreparedText text;
    // Devanagari and colour emoji have no face here; Hebrew is in DejaVu and still shaped there.
    text.prepare(*faces, span(u("\u0915\u093f \U0001F980 \u05e9\u05b8"), Font::Helvetica),
                 pdf::LineFeeds::AsSpace);
    QStringList used;
    for (const Glyph& g : text.glyphs())
        used << face_of(*faces, g);
    EXPECT_EQ(used, QStringList({"missing", "missing", "core", "missing", "core", "DejaVuSans.ttf"}));
}

// ---- line breaks ----

struct OpportunityCase {
    const char* name;
    std::string text;                // one unit per character, each 100 wide; ' ' a space
    std::set<std::size_t> breaks;    // where a line may begin
    std::set<std::size_t> continues; // units inside a cluster
    double max_width;
    std::vector<std::string> lines;
    std::vector<bool> at_opportunity;
};

struct UnitText {
    const OpportunityCase& c;
    std::size_t size() const { return c.text.size(); }
    bool is_line_feed(std::size_t i) const { return c.text[i] == '\n'; }
    bool is_space(std::size_t i) const { return c.text[i] == ' '; }
    double width(std::size_t) const { return 100; }
    bool can_break_before(std::size_t i) const { return c.breaks.count(i) > 0; }
    bool continues_cluster(std::size_t i) const { return c.continues.count(i) > 0; }
};

TEST(LineBreakingByOpportunities, lines_end_at_the_last_opportunity_that_fits)
{
    const OpportunityCase cases[] = {
        {"fits", "abcdef", {3}, {}, 1000, {"abcdef"}, {false}},
        // Thai-like text: words without spaces between them.
        {"between words without spaces", "aaabbbcccddd", {3, 6, 9}, {}, 700, {"aaabbb", "cccddd"}, {true, false}},
        {"spaces at the end of a line hang", "aaa  bbb ccc", {5, 9}, {}, 700, {"aaa", "bbb ccc"}, {true, false}},
        {"a word wider than the line breaks between clusters", "abcdefgh", {}, {3, 4}, 400,
         {"ab", "cdef", "gh"}, {false, false, false}},
        {"line feeds end lines", "ab\ncd", {3}, {}, 1000, {"ab", "cd"}, {false, false}},
        {"a unit wider than the line takes one", "ab", {1}, {}, 50, {"a", "b"}, {true, false}},
    };
    for (const OpportunityCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pdf::TextLine> lines;
        pdf::break_lines_at_opportunities(UnitText{c}, c.max_width, lines);
        std::vector<std::string> texts;
        std::vector<bool> at;
        for (const pdf::TextLine& line : lines) {
            texts.push_back(c.text.substr(line.start, line.length));
            at.push_back(line.breaks_at_space);
        }
        EXPECT_EQ(texts, c.lines);
        EXPECT_EQ(at, c.at_opportunity);
    }
}

TEST(LineBreakingByOpportunities, words_of_scripts_without_spaces_are_found_by_dictionary)
{
    ASSERT_TRUE(has_noto()) << "fonts-noto-core is needed";
    struct Case {
        const char* name;
        QStringList words;
    };
    const Case cases[] = {
        {"Thai", {u("\u0e20\u0e32\u0e29\u0e32"), u("\u0e44\u0e17\u0e22"), u("\u0e40\u0e1b\u0e47\u0e19"),
                  u("\u0e20\u0e32\u0e29\u0e32")}},
        {"Khmer", {u("ខ្ញុំ"), u("ចង់ទៅ"), u("ផ្សារ")}},
        {"Lao", {u("\u0e9e\u0eb2\u0eaa\u0eb2"), u("\u0ea5\u0eb2\u0ea7")}},
        {"Myanmar", {u("ကျွန်တော်"), u("သည်"), u("ကျောင်း"), u("သို့"), u("သွား")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        pdf::PreparedText text;
        text.prepare(*faces, span(c.words.join(QString()), Font::Helvetica), pdf::LineFeeds::Keep);
        std::set<std::size_t> word_starts;
        std::size_t at = 0;
        for (const QString& word : c.words) {
            if (at > 0)
                word_starts.insert(at);
            at += static_cast<std::size_t>(word.size());
        }
        std::set<std::size_t> breaks;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text.glyphs()[i].flags & Glyph::BreakBefore)
                breaks.insert(text.source(i));
        }
        EXPECT_EQ(breaks, word_starts);
    }
}

TEST(LineBreakingByOpportunities, text_of_simple_scripts_breaks_by_unicodes_rules_too)
{
    struct Case {
        const char* name;
        const char* text;
        std::set<std::size_t> breaks; // characters a line may begin with
    };
    const Case cases[] = {
        {"between ideographs, never before closing punctuation", "中文，句子。", {1, 3, 4}},
        {"at spaces, not after a hyphen", "Привет мир-ок", {7}},
        {"an arrow is no opportunity", "a → b", {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        pdf::PreparedText text;
        text.prepare(*faces, span(u(c.text), Font::Helvetica), pdf::LineFeeds::Keep);
        ASSERT_FALSE(text.plain() || text.shaped()) << "one glyph per character";
        std::set<std::size_t> breaks;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text.glyphs()[i].flags & Glyph::BreakBefore)
                breaks.insert(i);
        }
        EXPECT_EQ(breaks, c.breaks);
    }

    // Lines as narrow as two ideographs: punctuation stays at the end of the line before.
    Faces faces;
    pdf::PreparedText text;
    text.prepare(*faces, span(u("中文，句子。"), Font::Helvetica), pdf::LineFeeds::Keep);
    std::vector<pdf::TextLine> lines;
    text.break_lines(text.glyphs()[0].advance * 2.5, lines);
    ASSERT_GE(lines.size(), 3u);
    for (const pdf::TextLine& line : lines) {
        const char32_t first = text.glyphs()[line.start].code;
        EXPECT_TRUE(first != U'，' && first != U'。') << "line at " << line.start;
    }
}

// ---- drawing ----

TEST(GlyphRun, glyphs_go_where_the_shaper_put_them)
{
    struct Placement {
        char16_t code;
        double width, x, y, reach;
    };
    struct Case {
        const char* name;
        std::vector<Placement> glyphs;
        std::u16string span; // around all glyphs; empty for none
        std::string operators;
    };
    const Case cases[] = {
        {"where the widths lead", {{0x41, 500, 0, 0, 0}, {0x42, 600, 500, 0, 0}}, u"", "[<00410042>] TJ\n"},
        {"kerning moves the next glyph", {{0x41, 500, 0, 0, 0}, {0x42, 600, 480, 0, 0}}, u"", "[<0041>20<0042>] TJ\n"},
        // A mark above its base: back over the base, raised, and the rise undone at the end.
        {"a mark on its base", {{0x61, 556, 0, 0, 0}, {0x301, 0, 300, 120, 0}}, u"",
         "[<0061>] TJ\n1.2 Ts\n[256<0301>] TJ\n0 Ts\n"},
        // A span's last glyph reaches the cluster's end through character spacing.
        {"a cluster in a span", {{0x915, 600, 0, 0, 0}, {0x93F, 0, 200, 0, 600}}, u"\u0915\u093F",
         "/Span<</ActualText<FEFF0915093F>>>BDC\n[<0915>] TJ\n4 Tc\n[400<093F>] TJ\n0 Tc\nEMC\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::GlyphRun run(10);
        if (!c.span.empty())
            run.begin_text(c.span);
        for (const Placement& p : c.glyphs)
            run.add(p.code, p.width, p.x, p.y, p.reach);
        if (!c.span.empty())
            run.end_text();
        EXPECT_EQ(run.finish(), c.operators);
    }
}

TEST(ClusterText, the_base_on_the_baseline_is_drawn_first)
{
    // A vowel sign drawn left of its consonant, and a mark raised over it.
    const pdf::ShapedGlyph glyphs[] = {{10, 0, 300, 0, 0}, {11, 0, 600, 0, 0}, {12, 0, 0, -350, 500}};
    pdf::ClusterText plan;
    plan.plan(glyphs + 2, 1);
    EXPECT_FALSE(plan.in_span());
    plan.plan(glyphs, 3);
    EXPECT_TRUE(plan.in_span());
    EXPECT_EQ(plan.order(), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(plan.x(2), 550);
    EXPECT_DOUBLE_EQ(plan.width(), 900);
    // The mark first in the shaper's order (right-to-left text): the base still goes first.
    const pdf::ShapedGlyph right_to_left[] = {{12, 0, 0, 100, 500}, {11, 0, 600, 0, 0}};
    plan.plan(right_to_left, 2);
    EXPECT_EQ(plan.order(), (std::vector<std::size_t>{1, 0}));
}

TEST(GlyphCodes, a_glyph_gets_one_code_per_text_from_the_codes_the_font_leaves_free)
{
    pdf::GlyphCodes codes;
    const auto mapped = [](char16_t c) { return c == 1 || c == 3 || c >= 0x20; };
    EXPECT_EQ(codes.code(40, u"\u0915\u094D\u0937", 700, mapped), 2);
    EXPECT_EQ(codes.code(41, u"\u0628", 300, mapped), 4);
    EXPECT_EQ(codes.code(40, u"\u0915\u094D\u0937", 700, mapped), 2);
    EXPECT_EQ(codes.code(40, u"", 700, mapped), 5);
    ASSERT_EQ(codes.entries().size(), 3u);
    EXPECT_EQ(codes.entries()[1].text, u"\u0628");
    EXPECT_EQ(codes.entries()[1].glyph, 41);
    EXPECT_EQ(codes.entries()[1].width, 300);
}

} // namespace

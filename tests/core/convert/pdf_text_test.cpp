// The text cleaning every drawn PDF text passes through.
#include "core/convert/pdf_text.h"

#include <gtest/gtest.h>

namespace {

// Feeds single strings to clean_text_for_pdf and checks the ASCII text that comes back. The
// function replaces or drops characters outside ASCII, removes Markdown markup and trims the ends.
// Each CleanCase runs through the one TEST_P below, and the three instantiations group the rows by
// the step they are about. The last test instead sweeps many code points and checks only that
// nothing outside ASCII is left.
struct CleanCase {
    const char* name;
    QString input;
    QString expected;
};

// GoogleTest finds this through the type of its argument, so it must stay in the namespace of
// CleanCase. Without it a case would be printed as raw bytes.
void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << c.name;
}

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class CleanTextForPdf : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTextForPdf, gives_expected_ascii)
{
    const CleanCase& c = GetParam();
    // Compared as std::string, which GoogleTest prints as text when a row fails.
    EXPECT_EQ(clean_text_for_pdf(c.input).toStdString(), c.expected.toStdString());
}

// Every row of the character table.
INSTANTIATE_TEST_SUITE_P(
    character_table, CleanTextForPdf,
    ::testing::Values(
        CleanCase{"ascii_and_controls_kept", u("a\x01" "b\x7f" "c~"), u("a\x01" "b\x7f" "c~")},
        CleanCase{"tab_inside_kept", u("a\tb"), u("a\tb")},
        CleanCase{"em_dash", u("a\u2014b"), u("a-b")},
        CleanCase{"en_dash", u("1\u20132"), u("1-2")},
        CleanCase{"left_double_quote", u("\u201Cq"), u("\"q")},
        CleanCase{"right_double_quote", u("q\u201D"), u("q\"")},
        CleanCase{"low_double_quote", u("\u201Eq"), u("\"q")},
        CleanCase{"left_single_quote", u("\u2018s"), u("'s")},
        CleanCase{"right_single_quote", u("it\u2019s"), u("it's")},
        CleanCase{"ellipsis", u("wait\u2026"), u("wait...")},
        CleanCase{"bullet", u("\u2022 item"), u("- item")},
        CleanCase{"black_circle", u("\u25CF item"), u("- item")},
        CleanCase{"white_circle", u("\u25CB item"), u("- item")},
        CleanCase{"check_mark", u("\u2713 done"), u("[x] done")},
        CleanCase{"heavy_check_mark", u("\u2714 done"), u("[x] done")},
        CleanCase{"ballot_x", u("\u2717 open"), u("[ ] open")},
        CleanCase{"heavy_ballot_x", u("\u2718 open"), u("[ ] open")},
        CleanCase{"accented_letter_dropped", u("caf\u00e9 cr\u00e8me"), u("caf crme")},
        CleanCase{"no_break_space_dropped_joins_words", u("a\u00a0b"), u("ab")},
        CleanCase{"byte_order_mark_dropped", u("\ufeff# Title"), u("# Title")},
        CleanCase{"other_script_dropped", u("\u4e2d\u6587 ok"), u("ok")},
        CleanCase{"symbol_dropped", u("\u20ac5 \u00a9"), u("5")},
        CleanCase{"emoji_dropped", u("go \U0001F680 now"), u("go  now")},
        CleanCase{"only_emoji_becomes_empty", u("\U0001F680\U0001F4CA\u2728\U0001F600"), u("")}));

// Markers go only in pairs, and the nearest partner closes: "5 * 3" keeps its asterisk, but in "2
// * 3 * 4" the two count as italic and leave double spaces behind. Three asterisks are tried
// before two, so "***a*b***" gives a*b. An image is handled as a link, which leaves its
// exclamation mark.
INSTANTIATE_TEST_SUITE_P(
    markup, CleanTextForPdf,
    ::testing::Values(
        CleanCase{"bold", u("a **bold** b"), u("a bold b")},
        CleanCase{"italic", u("an *italic* word"), u("an italic word")},
        CleanCase{"bold_italic", u("***both*** here"), u("both here")},
        CleanCase{"bold_italic_goes_before_bold", u("***a*b***"), u("a*b")},
        CleanCase{"bold_then_italic", u("**b** and *i*"), u("b and i")},
        CleanCase{"inline_code", u("run `make -j2` now"), u("run make -j2 now")},
        CleanCase{"link_keeps_text", u("see [the docs](https://x.org/a_b) now"), u("see the docs now")},
        CleanCase{"image_keeps_bang", u("![logo](logo.png)"), u("!logo")},
        CleanCase{"underscore_emphasis_kept", u("_under_ and __strong__"), u("_under_ and __strong__")},
        CleanCase{"unmatched_asterisk_kept", u("5 * 3"), u("5 * 3")},
        CleanCase{"unmatched_backtick_kept", u("a ` b"), u("a ` b")},
        CleanCase{"spaced_product_loses_both", u("2 * 3 * 4"), u("2  3  4")},
        CleanCase{"lazy_bold_pairs", u("**a** x **b**"), u("a x b")},
        CleanCase{"code_inside_bold", u("**`x`**"), u("x")},
        CleanCase{"empty_code_kept", u("``"), u("``")},
        CleanCase{"link_without_target_kept", u("[a]()"), u("[a]()")}));

// Trimming has to come last, because the earlier steps can bare a space at either end: "** x**"
// first becomes " x" and then "x".
INSTANTIATE_TEST_SUITE_P(
    edges, CleanTextForPdf,
    ::testing::Values(
        CleanCase{"empty", u(""), u("")},
        CleanCase{"whitespace_only", u(" \t \n"), u("")},
        CleanCase{"trims_both_ends", u("  \tword\t  "), u("word")},
        CleanCase{"keeps_inner_spaces_and_tabs", u("  a  \t b  "), u("a  \t b")},
        CleanCase{"trims_after_mapping", u("\u00e9 x \u00e9"), u("x")},
        CleanCase{"trims_space_left_by_markup", u("** x**"), u("x")},
        CleanCase{"code_line_loses_indentation", u("    int x = *p;"), u("int x = *p;")},
        CleanCase{"pure_markup_vanishes", u("\u2603"), u("")}));

TEST(CleanTextForPdfResult, is_always_plain_ascii)
{
    QString all;
    // Every seventh code point is taken, starting at 1 so that no null character gets in, and
    // ending well below the surrogate range.
    for (char32_t c = 1; c < 0x3000; c += 7)
        all.append(QString::fromUcs4(&c, 1));
    // These lie above U+FFFF and take two QChars each, so a half left behind would fail the check
    // below.
    all.append(QString::fromUtf8("\U0001F680\U0001F600"));
    const QString cleaned = clean_text_for_pdf(all);
    for (QChar ch : cleaned)
        ASSERT_LT(ch.unicode(), 128) << "code point " << ch.unicode();
}

} // namespace

// The text cleaning every drawn PDF text passes through.
#include "core/markdown/pdf_line_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the PDF text cleaning on named inputs and compares the exact output. One parameterised test
// body serves three groups of cases: replaced and kept characters, inline markup, and trimming at
// the edges. A separate sweep then tries a wide range of code points, to show that no character
// outside the expected list is altered. A new replacement therefore needs both a case in the
// character group and an entry in the sweep's list.
struct CleanCase {
    const char* name;
    QString input;
    QString expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << c.name;
}

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Needs no state of its own. It ties the test body to the case type, and each group instantiates
// it with its own values.
class CleanTextForPdf : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTextForPdf, gives_expected_text)
{
    const CleanCase& c = GetParam();
    // Both sides are converted so that a mismatch prints as text rather than as a list of UTF-16
    // units.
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
        CleanCase{"accented_letters_kept", u("caf\u00e9 cr\u00e8me"), u("caf\u00e9 cr\u00e8me")},
        CleanCase{"no_break_space_kept", u("a\u00a0b"), u("a\u00a0b")},
        CleanCase{"byte_order_mark_kept_for_the_layer_to_ignore", QString(QChar(0xFEFF)) + u("# Title"),
                  QString(QChar(0xFEFF)) + u("# Title")},
        CleanCase{"other_script_kept", u("\u4e2d\u6587 ok"), u("\u4e2d\u6587 ok")},
        CleanCase{"symbols_kept", u("\u20ac5 \u00a9"), u("\u20ac5 \u00a9")},
        CleanCase{"emoji_kept", u("go \U0001F680 now"), u("go \U0001F680 now")},
        CleanCase{"right_to_left_kept", u("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627"),
                  u("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627")}));

INSTANTIATE_TEST_SUITE_P(
    markup, CleanTextForPdf,
    ::testing::Values(
        CleanCase{"bold", u("a **bold** b"), u("a bold b")},
        CleanCase{"italic", u("an *italic* word"), u("an italic word")},
        CleanCase{"bold_italic", u("***both*** here"), u("both here")},
        CleanCase{"link_made_whole_by_taking_out_bold", u("[a**]**(http://x) b"), u("a b")},
        CleanCase{"link_to_code_span", u("see [`x`](#x) and `y`"), u("see x and y")},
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
        CleanCase{"link_without_target_kept", u("[a]()"), u("[a]()")},
        // Code is shown as written: what looks like markup inside it stays.
        CleanCase{"code_keeps_brackets_and_parentheses", u("call `obj[Symbol.toPrimitive]('string')` now"),
                  u("call obj[Symbol.toPrimitive]('string') now")},
        CleanCase{"code_keeps_a_link", u("write `[a](b)` for links"), u("write [a](b) for links")},
        CleanCase{"code_keeps_asterisks", u("`a*b*c` and *x*"), u("a*b*c and x")},
        CleanCase{"code_spans_in_order", u("`1` [two](t) `*3*` **4**"), u("1 two *3* 4")},
        CleanCase{"code_beside_a_private_use_character", u("\uE000 `[x](y)` \uE001"), u("\uE000 [x](y) \uE001")}));

// Trimming comes after the markup is gone, since "** x**" first becomes " x" and must still end as
// "x". It removes Unicode white space such as U+3000 and U+00A0, but only at the ends.
INSTANTIATE_TEST_SUITE_P(
    edges, CleanTextForPdf,
    ::testing::Values(
        CleanCase{"empty", u(""), u("")},
        CleanCase{"whitespace_only", u(" \t \n"), u("")},
        CleanCase{"trims_both_ends", u("  \tword\t  "), u("word")},
        CleanCase{"keeps_inner_spaces_and_tabs", u("  a  \t b  "), u("a  \t b")},
        CleanCase{"trims_unicode_white_space", u("\u3000x\u00a0"), u("x")},
        CleanCase{"trims_space_left_by_markup", u("** x**"), u("x")},
        CleanCase{"code_line_loses_indentation", u("    int x = *p;"), u("int x = *p;")},
        CleanCase{"mapping_inside_markup", u("**\u2713 done**"), u("[x] done")}));

// Every character reaches the PDF: only the punctuation of the table becomes ASCII.
TEST(CleanTextForPdfResult, keeps_every_character_but_the_mapped_punctuation)
{
    const QString markup = QStringLiteral("*`[");
    std::vector<char32_t> changed;
    // Visits each code point below 0x3000, where the mapped characters all lie, and every 97th one
    // above it to keep the run short. A mapping added above 0x3000 could fall between the steps
    // and go unnoticed.
    for (char32_t c = 0x21; c < 0x30000; c += c < 0x3000 ? 1 : 97) {
        const QString ch = QString::fromUcs4(&c, 1);
        // White space is covered by the trimming cases, and a lone surrogate is not a character.
        if (markup.contains(ch) || QChar::isSpace(c) || QChar::isSurrogate(c))
            continue;
        // The letters keep the character away from both ends, where trimming applies. U+2026, for
        // example, comes back as "x...y" and is recorded.
        if (clean_text_for_pdf(QStringLiteral("x") + ch + QStringLiteral("y")) != QStringLiteral("x") + ch + QStringLiteral("y"))
            changed.push_back(c);
    }
    // The sweep runs upwards, so the expected code points must be in ascending order. The extra
    // parentheses stop the macro from splitting the list at its commas.
    EXPECT_EQ(changed, (std::vector<char32_t>{0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x201E, 0x2022,
                                              0x2026, 0x25CB, 0x25CF, 0x2713, 0x2714, 0x2717, 0x2718}));
}

} // namespace

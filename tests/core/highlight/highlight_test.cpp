// Code highlighting: tokens from GNU Source-highlight's rules, and the palettes of every style name.
#include "core/highlight/highlighted_code.h"
#include "core/highlight/lexer.h"
#include "core/highlight/palette.h"

#include <gtest/gtest.h>

#include <cmath>

using highlight::Token;
using highlight::TokenKind;

namespace {

// Checks the path from source text to coloured code: lex_code() gives lines of tokens, a palette
// gives each kind a style, and highlight_code() joins the two. The helpers turn tokens into text
// that can be compared: described() shows kinds and leaves plain tokens out, joined() puts the
// source together again. Most lexer tests use joined() to show that no character was lost,
// whatever kinds came out. Two of them feed lines that rules handle badly, and the palette tests
// measure contrast with the luminance formula written out here.
const char* kind_name(TokenKind kind)
{
    // Indexed by the value of the kind, so the names must stand in the order of the TokenKind
    // enumeration. A kind added there needs its name at the same place here, or the lookup gives a
    // wrong name or runs past the end.
    static const char* const names[] = {"plain",    "keyword",  "type",   "string",  "number",  "comment",
                                        "preproc",  "function", "symbol", "special", "variable"};
    return names[static_cast<int>(kind)];
}

// "kind:text" of every token that is not plain, line by line ("|" between lines).
QStringList described(const std::vector<highlight::TokenLine>& lines)
{
    // For the two lines "a: 1" and "b" in YAML the list would hold the tokens of the first, then
    // "|", then those of the second. The separator goes before each line but the first, so an
    // empty line still shows as a separator.
    QStringList out;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0)
            out << "|";
        for (const Token& token : lines[l]) {
            if (token.kind != TokenKind::Plain)
                out << QStringLiteral("%1:%2").arg(QLatin1String(kind_name(token.kind)), token.text);
        }
    }
    return out;
}

// The newlines are not part of the tokens; they come back through the join. The result equals the
// source only if the number of lines is right as well as the text of each one.
QString joined(const std::vector<highlight::TokenLine>& lines)
{
    QStringList text;
    for (const auto& line : lines) {
        QString l;
        for (const Token& token : line)
            l += token.text;
        text << l;
    }
    return text.join('\n');
}

TEST(Lexer, languages_give_tokens_of_their_kinds_and_keep_every_character)
{
    struct Case {
        QString language;
        QString code;
        QStringList expected;  // the tokens that are not plain
    };
    // Neighbouring symbols come out as one token, so Python's closing bracket and colon are
    // expected as "):", while the space in "() {" keeps those two apart. Some symbol tokens
    // include white space, as JSON's ": " does. In the YAML case the # in "/a#b" follows no space
    // and so must not start a comment.
    const std::vector<Case> cases = {
        {"python", "def greet(name):\n    return 'hi'  # done",
         {"keyword:def", "function:greet", "symbol:(", "symbol:):", "|", "keyword:return", "string:'hi'",
          "comment:# done"}},
        {"cpp", "#include <vector>\nint main() { return 0x1F; }",
         {"preproc:#include", "string:<vector>", "|", "type:int", "function:main", "symbol:()", "symbol:{",
          "keyword:return", "number:0x1F", "symbol:;", "symbol:}"}},
        {"sh", "for f in *.md; do echo \"$f\"; done # loop",
         {"keyword:for", "keyword:in", "symbol:*.", "symbol:;", "keyword:do", "string:\"$f\"", "symbol:;",
          "keyword:done", "comment:# loop"}},
        {"json", "{\"n\": 1, \"ok\": true}",
         {"symbol:{", "variable:\"n\"", "symbol:: ", "number:1", "symbol:,", "variable:\"ok\"", "symbol:: ",
          "keyword:true", "symbol:}"}},
        {"yaml", "---\nname: \"x\"  # note\nport: 80\non: yes\nref: *base\n  - /a#b",
         {"preproc:---", "|", "variable:name", "symbol:: ", "string:\"x\"", "comment:# note", "|", "variable:port",
          "symbol:: ", "number:80", "|", "variable:on", "symbol:: ", "keyword:yes", "|", "variable:ref",
          "symbol:: ", "special:*base", "|", "symbol:  -"}},
        // The names Markdown authors use, whatever their case.
        {"C++", "int x;", {"type:int", "symbol:;"}},
        {"yml", "a: 1", {"variable:a", "symbol:: ", "number:1"}},
        {"Python", "pass", {"keyword:pass"}},
        {"rust", "fn main() {}", {"keyword:fn", "function:main", "symbol:()", "symbol:{}"}},
    };
    for (const Case& c : cases) {
        const auto tokens = highlight::lex_code(c.code, c.language);
        ASSERT_TRUE(tokens) << c.language.toStdString();
        // Both lists are joined into strings first, which makes a failure print two readable
        // lines.
        EXPECT_EQ(described(*tokens).join(' ').toStdString(), c.expected.join(' ').toStdString())
            << c.language.toStdString();
        EXPECT_EQ(joined(*tokens), c.code) << c.language.toStdString();
    }
}

TEST(Lexer, a_comment_or_string_over_several_lines_stays_one)
{
    // Four lines: the comment runs over the first two, and a backslash at the end of the third
    // continues the string into the fourth. The lexer has to carry its state across each newline
    // and still cut the token there, so the second line begins with a comment token of its own.
    const auto tokens = highlight::lex_code("/* one\ntwo */ int x;\n\"a\\\nb\"", "c");
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 4u);
    EXPECT_EQ((*tokens)[1].front(), (Token{TokenKind::Comment, "two */"}));
    EXPECT_EQ((*tokens)[3].front(), (Token{TokenKind::String, "b\""}));
}

TEST(Lexer, characters_beyond_ascii_are_never_cut_between_tokens)
{
    // Symbols are matched byte by byte; a letter of two, three or four bytes next to one must come
    // out whole, in exactly one token.
    const QString code = QString::fromUtf8("x = \"\xC3\xA9t\xC3\xA9\" + \xE2\x82\xAC\xC3\xBC\xF0\x9F\x98\x80; // \xE2\x98\x83\n"
                                           "\xE6\x97\xA5\xE6\x9C\xAC<\xC3\xA9>\xF0\x9F\x98\x80");
    for (const QString language : {"c", "python", "sh", "yaml"}) {
        const auto tokens = highlight::lex_code(code, language);
        ASSERT_TRUE(tokens) << language.toStdString();
        EXPECT_EQ(joined(*tokens), code) << language.toStdString();
        for (const auto& line : *tokens) {
            for (const Token& token : line) {
                EXPECT_FALSE(token.text.isEmpty());
                // A token that begins with a low surrogate or ends with a high one holds half a
                // character. A cut made between bytes, before decoding, would show as the
                // replacement character instead, hence the separate check.
                EXPECT_FALSE(token.text.front().isLowSurrogate()) << language.toStdString();
                EXPECT_FALSE(token.text.back().isHighSurrogate()) << language.toStdString();
                EXPECT_FALSE(token.text.contains(QChar::ReplacementCharacter)) << language.toStdString();
            }
        }
    }
}

TEST(Lexer, unknown_languages_are_not_lexed)
{
    // Besides empty, blank and unknown names, the list has a path and names that look like rule
    // files. A language name comes from the document being converted, so it must not be taken as
    // the name of a file to open.
    for (const QString language : {"", "klingon", "   ", "../../etc/passwd", "lang.map", "python.lang"})
        EXPECT_FALSE(highlight::lex_code("x = 1", language)) << language.toStdString();
    EXPECT_FALSE(highlight::is_known_language("klingon"));
    EXPECT_TRUE(highlight::is_known_language("sh"));
}

TEST(Lexer, a_long_line_stays_plain_and_the_next_line_starts_afresh)
{
    // Rules that take seconds on a line of thousands of characters never see one; the lines
    // around it are lexed as usual, the one after outside the string that the long one opened.
    const QString long_line = "s = \"" + QString(5000, 'a');
    const auto tokens = highlight::lex_code("x = 1\n" + long_line + "\nif y: pass", "python");
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 3u);
    EXPECT_EQ((*tokens)[0].back(), (Token{TokenKind::Number, "1"}));
    // The whole line must be a single plain token, not plain pieces.
    EXPECT_EQ((*tokens)[1], highlight::TokenLine({{TokenKind::Plain, long_line}}));
    EXPECT_EQ((*tokens)[2].front(), (Token{TokenKind::Keyword, "if"}));
}

// Rules that backtrack without end on lines made for it (sh's "normal" rule on a line of
// slashes, perl strings of escaped quotes, our YAML anchors) are given a bounded share of the
// processor: the block's lines past it stay plain, every character kept, and a note says so.
// Ordinary code of the same size never runs out of its share.
TEST(Lexer, rules_that_backtrack_without_end_stop_at_their_share_and_ordinary_code_never_does)
{
    // The lines are 290, 289 and 288 characters long, far shorter than the one in the test above,
    // so it is the time they take and not their length that must stop the lexer.
    const struct {
        const char* language;
        QString line;
    } hostile[] = {
        {"sh", QString(290, '/')},
        {"perl", "\"" + QString("\\\"").repeated(144)},
        {"yaml", QString("&a *a ").repeated(48)},
    };
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.language);
        QStringList lines;
        // The share belongs to the block as a whole, so 150 copies of the line are there to use it
        // up well before the end.
        for (int i = 0; i < 150; ++i)
            lines << c.line;
        const QString code = lines.join('\n');
        QString note;
        const auto tokens = highlight::lex_code(code, c.language, &note);
        ASSERT_TRUE(tokens);
        EXPECT_EQ(joined(*tokens), code);
        // Only the end of the note is compared, as what comes before it differs from case to case.
        EXPECT_TRUE(note.endsWith("as highlighting them took too long")) << note.toStdString();
        // The last line is sure to lie past the point where the share ran out, so it must be one
        // plain token. Nothing is said of the first lines, which may have been lexed in time.
        EXPECT_EQ(tokens->back(), highlight::TokenLine({{TokenKind::Plain, c.line}}));
    }

    // 1500 functions of six lines make 9000 lines, many times the text of the blocks above, and
    // they must be lexed to the end. arg() puts the number in at each %1 of the template.
    QString ordinary;
    for (int i = 0; i < 1500; ++i)
        ordinary += QStringLiteral("// Adds the numbers up to %1.\nstatic int sum_%1(const std::vector<int>& v) {\n"
                                   "    int total = 0; /* running */\n    for (int x : v) total += x * %1;\n"
                                   "    return total > 0 ? total : -1; // \"done\"\n}\n").arg(i);
    // Starts with text so that the check below proves that lex_code() clears the note when there
    // is nothing to report.
    QString note = "not emptied";
    const auto tokens = highlight::lex_code(ordinary, "cpp", &note);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(note, "");
    // The code ends with a newline, so the last line is empty and the closing brace is on the one
    // before it. That brace being a symbol shows that the lexer was still at work at the very end.
    EXPECT_EQ(tokens->back(), highlight::TokenLine());
    EXPECT_EQ((*tokens)[tokens->size() - 2], highlight::TokenLine({{TokenKind::Symbol, "}"}}));
}

// Relative luminance as WCAG defines it: each channel is scaled to 0..1, made linear and weighted.
// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(highlight::Color c)
{
    auto linear = [](quint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The WCAG contrast ratio of two colours.
double contrast(highlight::Color a, highlight::Color b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The ratio
    // runs from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Palettes, every_offered_name_draws_readable_code)
{
    QStringList names = highlight::window_style_names();
    names << highlight::settings_style_names();
    // Counts both lists together, so offering another style means changing this number.
    ASSERT_EQ(names.size(), 16);
    for (const QString& name : names) {
        const highlight::Palette* palette = highlight::find_palette(name);
        // A style that means no highlighting has no palette. It is a valid choice all the same, so
        // a null result alone does not show that a name is unknown.
        if (highlight::is_plain_style(name)) {
            EXPECT_FALSE(palette) << name.toStdString();
            continue;
        }
        ASSERT_TRUE(palette) << name.toStdString();
        EXPECT_EQ(palette->name, name);
        // Every kind stands out from the block's shading, or from the white page without one.
        const highlight::Color ground = palette->background.value_or(highlight::Color{255, 255, 255});
        for (int k = 0; k < highlight::TOKEN_KIND_COUNT; ++k) {
            const auto kind = static_cast<TokenKind>(k);
            EXPECT_GE(contrast(palette->style(kind).color, ground), 2.5) << name.toStdString() << " " << kind_name(kind);
        }
        EXPECT_EQ(palette->style(TokenKind::Plain).color, palette->foreground);
        // Comments, keywords and strings look different from plain text.
        for (const TokenKind kind : {TokenKind::Keyword, TokenKind::String, TokenKind::Comment})
            EXPECT_NE(palette->style(kind), palette->style(TokenKind::Plain)) << name.toStdString() << kind_name(kind);
    }
    // Written out by hand as an independent check on is_dark(). The result is dereferenced at
    // once, so a name taken out of the palettes has to go from this list too.
    const QStringList dark = {"monokai", "atom-one-dark", "dracula", "nord", "espresso", "zenburn", "breezedark"};
    for (const QString& name : dark)
        EXPECT_TRUE(highlight::find_palette(name)->is_dark()) << name.toStdString();
    EXPECT_FALSE(highlight::find_palette("github")->is_dark());
    EXPECT_FALSE(highlight::find_palette("vs")->background);
    EXPECT_TRUE(highlight::find_palette("MONOKAI"));
}

TEST(HighlightCode, plain_code_says_why_only_when_a_name_was_not_understood)
{
    struct Case {
        QString language;
        QString style;
        bool highlighted;
        QString reason;
    };
    // A reason appears only for a name that was given and not understood. No language, or a style
    // that asks for plain code, is the author's choice and stays silent; that is why "klingon"
    // with "default" gives no reason, though with "monokai" it does.
    const std::vector<Case> cases = {
        {"python", "monokai", true, ""},
        {"python", "default", false, ""},
        {"python", "monochrome", false, ""},
        {"", "monokai", false, ""},
        {"klingon", "monokai", false, "no highlighting rules for language 'klingon'"},
        {"python", "neon", false, "unknown syntax style 'neon'"},
        {"klingon", "default", false, ""},
    };
    for (const Case& c : cases) {
        const highlight::HighlightResult result = highlight::highlight_code("x = 1", c.language, c.style);
        EXPECT_EQ(result.code.has_value(), c.highlighted) << c.language.toStdString() << "/" << c.style.toStdString();
        EXPECT_EQ(result.plain_reason, c.reason);
    }
}

TEST(HighlightCode, tokens_take_their_palette_colours_and_neighbours_of_one_style_merge)
{
    const auto result = highlight::highlight_code("import os\n\nx = 1", "python", "monokai");
    ASSERT_TRUE(result.code);
    const highlight::Palette& monokai = *highlight::find_palette("monokai");
    const auto& lines = result.code->lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].front().text, "import");
    EXPECT_EQ(lines[0].front().style, monokai.style(TokenKind::Preprocessor));
    EXPECT_TRUE(lines[1].empty());
    // "x", " = " spacing and the symbol: plain runs next to each other become one.
    for (std::size_t i = 1; i < lines[2].size(); ++i)
        EXPECT_NE(lines[2][i].style, lines[2][i - 1].style);
    EXPECT_EQ(result.code->background, monokai.background);
    EXPECT_EQ(result.code->foreground, monokai.foreground);
}

} // namespace

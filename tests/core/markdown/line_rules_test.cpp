// The line grammar's rules: headings, rules, fences, table rows and blocks.
#include "core/markdown/line_rules.h"
#include "core/markdown/source_text.h"

#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the rules that decide what one Markdown line is, then the two stateful parts built over
// whole texts, the table rule and the block splitter. The single-line rules run straight from
// tables of input and expected result. For the stateful parts, helper functions feed in a text and
// write each outcome as a short string, so a run compares as one string list in source order. The
// line views do not own their characters, so the text they were split from has to outlive them.
struct HeadingCase {
    QString line;
    std::optional<TocHeading> heading;
};

// A heading is one to six marks at the very start, white space, then at least one character of
// text. The white space before the text is skipped, but the last of it becomes the text when
// nothing else follows: "#  " gives " ", while "# " has nothing left and is no heading. Closing
// marks, trailing spaces and inline markup stay in the text.
TEST(LineRules, match_heading_follows_the_heading_pattern)
{
    const std::vector<HeadingCase> cases = {
        {"# Title", TocHeading{1, "Title"}},
        {"###### Six", TocHeading{6, "Six"}},
        {"####### Seven", std::nullopt},
        {"#NoSpace", std::nullopt},
        {"##NoSpace", std::nullopt},
        {"# ", std::nullopt},
        {"#", std::nullopt},
        {"#  ", TocHeading{1, " "}},
        {"#\t\t", TocHeading{1, "\t"}},
        {"## Closing ##", TocHeading{2, "Closing ##"}},
        {"#   spaced  text  ", TocHeading{1, "spaced  text  "}},
        {"# **bold** `x`", TocHeading{1, "**bold** `x`"}},
        {" # indented", std::nullopt},
        {QString(QChar(0xFEFF)) + "# after bom", std::nullopt},
    };
    for (const HeadingCase& c : cases) {
        const auto got = match_heading(c.line);
        EXPECT_EQ(got.has_value(), c.heading.has_value()) << c.line.toStdString();
        // Two empty results already agree, and reading an empty optional would be undefined, so
        // the values are compared only when both exist.
        if (got && c.heading) {
            EXPECT_EQ(*got, *c.heading) << c.line.toStdString();
        }
    }
}

// The line must start with three adjacent equal markers, "-" or "*". After them the same marker
// and white space may mix, so "*** *" passes while "- - -" and "---***" do not.
TEST(LineRules, rule_lines_hold_nothing_but_their_marker_and_white_space)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {"---", true},          {"***", true},       {"-----  ", true},    {"*** *", true},
        {"--- text", false},    {"***Important:*** read this first", false},
        {"---***", false},      {"- - -", false},    {"--", false},        {" ---", false},
        {"___", false},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(is_rule_line(line), expected) << line.toStdString();
}

// At least one character is needed, so "" fails while a line of spaces passes. That matters to the
// table rule, where a blank-looking line under a header can open a table.
TEST(LineRules, is_table_separator_accepts_only_pipes_dashes_colons_and_white_space)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {"|---|---|", true}, {"| :-- | --: |", true}, {"---", true}, {"   ", true}, {"\t", true},
        {"", false},         {"|-x-|", false},        {"| a |", false}, {"===", false},
    };
    // The quotes make the white-space cases visible in a failure message.
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(is_table_separator(line), expected) << '"' << line.toStdString() << '"';
}

// One outer pipe is dropped at each end and cells are trimmed, but empty cells stay so later ones
// keep their column: "| a || c |" gives "a", "", "c". A pipe inside a closed code span does not
// split, and the span closes only on a backtick run of the same length. An unclosed backtick
// protects nothing. An escaped pipe turns into a plain one, inside code too.
TEST(LineRules, parse_row_keeps_every_cell_in_its_column)
{
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"| a | b |", {"a", "b"}},
        {"a|b", {"a", "b"}},
        {"| | Feature A | Feature B |", {"", "Feature A", "Feature B"}},
        {"| a || c |", {"a", "", "c"}},
        {"|  |   |", {"", ""}},
        {"a | b |", {"a", "b"}},
        {"| a | b", {"a", "b"}},
        {"  | a |  ", {"a"}},
        {"|", {}},
        {"||", {""}},
        {"| `x|y` | a \\| b |", {"`x|y`", "a | b"}},
        {"| ``a | `b`` | c |", {"``a | `b``", "c"}},
        {"| `open | c |", {"`open", "c"}},
        {"| `a\\|b` | end \\|", {"`a|b`", "end |"}},
        {"| **bold** |", {"**bold**"}},
        {"no pipes", {"no pipes"}},
    };
    for (const auto& [line, cells] : cases)
        EXPECT_EQ(parse_row(line), cells) << line.toStdString();
}

// Drives the rule the way a builder does and records what happens: "T(rows)" for a table
// output, "L(line)" for a line left to the builder's other tests.
QStringList drive_table_rule(const QString& text)
{
    // Held in a named variable because the views in the next line point into it.
    const QString normalized = normalize_line_ends(text);
    const std::vector<QStringView> lines = split_line_views(normalized);
    TableBlockRule rule;
    QStringList events;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The last line has no successor, so a lone "| a |" cannot open a table and stays a line.
        const std::optional<QStringView> next =
            i + 1 < lines.size() ? std::optional<QStringView>(lines[i + 1]) : std::nullopt;
        // A consumed line goes straight to the next round of the loop. A closing line is not part
        // of the table, so the rows are recorded first and the break then falls through to record
        // the line itself.
        switch (rule.feed(lines[i], next)) {
        case TableBlockRule::Step::Consumed: continue;
        case TableBlockRule::Step::Closed: events << QStringLiteral("T(%1)").arg(rule.take_rows().join(" / ")); break;
        case TableBlockRule::Step::NotTable: break;
        }
        events << QStringLiteral("L(%1)").arg(lines[i]);
    }
    // No line follows to close a table that reaches the end of the text, so its rows must be taken
    // here or they would be lost.
    if (rule.is_open())
        events << QStringLiteral("T(%1)").arg(rule.take_rows().join(" / "));
    return events;
}

// A table opens on a line with a pipe whose next line is a separator. A separator with pipes is
// swallowed, but "---" or spaces have none, so they close the table at once and remain lines. Only
// the separator right under the header is dropped: a later "|:-:|" is kept as a row.
TEST(LineRules, table_block_rule_opens_collects_and_closes_tables)
{
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"| a | b |\n|---|---|\n| 1 | 2 |\nafter", {"T(| a | b | / | 1 | 2 |)", "L(after)"}},
        {"| a |\n\n| b |", {"L(| a |)", "L()", "L(| b |)"}},
        {"| a |\n---\ntext", {"T(| a |)", "L(---)", "L(text)"}},
        {"| a |\n   \ntext", {"T(| a |)", "L(   )", "L(text)"}},
        {"| a |\n|--|\n| 1 |\n|:-:|\n| 2 |", {"T(| a | / | 1 | / |:-:| / | 2 |)"}},
        {"| a |", {"L(| a |)"}},
        {"text\n|---|", {"L(text)", "L(|---|)"}},
        {"| a |\n|---|", {"T(| a |)"}},
    };
    for (const auto& [text, events] : cases)
        EXPECT_EQ(drive_table_rule(text), events) << text.toStdString();
}

// "L(line)" for a line, "C(a/b)" for a code block, "T(rows)" for a table.
QString describe_block(const MarkdownBlock& block, const std::vector<QStringView>& lines)
{
    switch (block.kind) {
    // The block stores an index, so the lines must be the same ones the splitter was built on.
    case MarkdownBlock::Kind::Line: return QStringLiteral("L(%1)").arg(lines[block.first]);
    // Line breaks become slashes, so a trailing blank line in the code still shows: "# x" and an
    // empty line give "C(# x/)".
    case MarkdownBlock::Kind::Code: return QStringLiteral("C(%1)").arg(code_text(block, lines).replace('\n', '/'));
    case MarkdownBlock::Kind::Table: return QStringLiteral("T(%1)").arg(block.rows.join(" / "));
    }
    return {};
}

QStringList describe_blocks(const QString& text, FenceRule fence)
{
    const std::vector<QStringView> lines = split_line_views(text);
    QStringList out;
    BlockSplitter splitter(lines, fence);
    for (MarkdownBlock block; splitter.next(block);)
        out << describe_block(block, lines);
    return out;
}

// The same, looking ahead at every block before taking the first.
QStringList describe_peeked_blocks(const QString& text, FenceRule fence)
{
    const std::vector<QStringView> lines = split_line_views(text);
    BlockSplitter splitter(lines, fence);
    QStringList peeked;
    // Peeking returns null past the last block, which ends the loop.
    for (std::size_t ahead = 0; const MarkdownBlock* block = splitter.peek(ahead); ++ahead)
        peeked << describe_block(*block, lines);
    QStringList taken;
    for (MarkdownBlock block; splitter.next(block);)
        taken << describe_block(block, lines);
    // Looking ahead must neither use up nor change a block, so taking them afterwards has to give
    // the same list.
    EXPECT_EQ(taken, peeked) << text.toStdString();
    return peeked;
}

TEST(LineRules, blocks_keep_every_line_in_source_order)
{
    struct Case {
        const char* name;
        QString text;
        FenceRule fence;
        QStringList blocks;
    };
    // A final line break gives an empty last line, "L()", but in a fence never closed that line is
    // not added to the code. After a fence has cut a table short, "| 2 |" is a plain line, since a
    // new table needs its own separator.
    const std::vector<Case> cases = {
        {"code between fences", "a\n```sh\n# x\n\n```\nb", FenceRule::AtLineStart, {"L(a)", "C(# x/)", "L(b)"}},
        {"a fence never closed runs to the end", "a\n```\nlost?\n# no\n", FenceRule::AtLineStart,
         {"L(a)", "C(lost?/# no)"}},
        {"an empty block", "```\n```", FenceRule::AtLineStart, {"C()"}},
        {"a fence closes an open table first",
         "| a |\n|---|\n| 1 |\n```\ncode\n```\n| 2 |\nafter", FenceRule::AtLineStart,
         {"T(| a | / | 1 |)", "C(code)", "L(| 2 |)", "L(after)"}},
        {"a table at the end", "| a |\n|---|\n| 1 |", FenceRule::AtLineStart, {"T(| a | / | 1 |)"}},
        {"a line closes a table", "| a |\n|---|\n| 1 |\nafter\n", FenceRule::AtLineStart,
         {"T(| a | / | 1 |)", "L(after)", "L()"}},
        {"indented fences count for the PDF body", "  ```\nx\n  ```", FenceRule::AfterIndent, {"C(x)"}},
        {"and are lines for the DOCX body", "  ```\nx\n  ```", FenceRule::AtLineStart,
         {"L(  ```)", "L(x)", "L(  ```)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_blocks(c.text, c.fence), c.blocks) << c.name;
        EXPECT_EQ(describe_peeked_blocks(c.text, c.fence), c.blocks) << c.name;
    }
}

} // namespace

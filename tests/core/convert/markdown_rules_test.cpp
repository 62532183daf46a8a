// The Markdown rules both builders share.
#include "core/convert/markdown_rules.h"

#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the line rules of Markdown from the bottom up: splitting text, reading a file,
// recognising headings, rules and table rows, and then TableBlockRule and BlockSplitter, which
// carry state from one line to the next. The simple rules are run over tables of input and
// expected value. The two stateful ones are first turned into short strings such as T(...) and
// L(...), so the result for a whole text is compared as one QStringList. FenceRule matters
// wherever code blocks do, since the same text splits differently under AtLineStart and
// AfterIndent.
struct LinesCase {
    const char* name;
    QString text;
    QStringList lines;
};

// Two routes must give the same lines: split_lines takes the raw text, while split_line_views gets
// text whose line ends were unified first.
TEST(MarkdownRules, split_lines_unifies_line_ends_and_keeps_everything_else)
{
    const QString bom = QString(QChar(0xFEFF));
    // In the mixed row, CR LF counts as one line end and the lone CR after it as another, so
    // "a\r\n\rb\n" gives a, an empty line, b and an empty last line.
    const std::vector<LinesCase> cases = {
        {"lf", QStringLiteral("a\nb"), {"a", "b"}},
        {"crlf", QStringLiteral("a\r\nb\r\n"), {"a", "b", ""}},
        {"lone cr", QStringLiteral("a\rb\r\rc"), {"a", "b", "", "c"}},
        {"mixed", QStringLiteral("a\r\n\rb\n"), {"a", "", "b", ""}},
        {"final lf gives an empty last line", QStringLiteral("a\n"), {"a", ""}},
        {"empty text is one empty line", QString(), {""}},
        {"no trimming", QStringLiteral("  a \t\n\t"), {"  a \t", "\t"}},
        {"bom stays", bom + QStringLiteral("# x\n"), {bom + QStringLiteral("# x"), ""}},
    };
    for (const LinesCase& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.lines) << c.name;
        // The views point into this string, so it has to stay alive and unchanged while they are
        // read.
        const QString normalized = normalize_line_ends(c.text);
        EXPECT_FALSE(normalized.contains(QLatin1Char('\r'))) << c.name;
        QStringList from_views;
        for (QStringView v : split_line_views(normalized))
            from_views << v.toString();
        EXPECT_EQ(from_views, c.lines) << c.name;
    }
}

TEST(MarkdownRules, read_markdown_file_drops_a_leading_byte_order_mark_and_unifies_line_ends)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bom.md");
    testing_support::write_file(path, "\xEF\xBB\xBF# T\r\na\rb\n");
    EXPECT_EQ(read_markdown_file(path), QStringLiteral("# T\na\nb\n"));
    // Only a leading mark is no text; one further in stays.
    testing_support::write_file(path, "a\xEF\xBB\xBF\n");
    EXPECT_EQ(read_markdown_file(path), QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("\n"));
    // The byte C0 never occurs in valid UTF-8. The good line before it does not help: the whole
    // read throws instead of returning part of the text.
    testing_support::write_file(path, "ok\n\xC0\xAF");
    EXPECT_THROW(read_markdown_file(path), std::runtime_error);
}

TEST(MarkdownRules, title_from_file_name_title_cases_the_stem)
{
    // Just the last suffix goes, so archive.tar.gz keeps "archive.tar", and the dot inside it
    // starts a new capital. A leading dot does not start a suffix: .hidden keeps its whole name.
    const std::vector<std::pair<QString, QString>> cases = {
        {"release_2b-notes.md", "Release 2B Notes"},
        {"API_guide.md", "Api Guide"},
        {"don't-panic.md", "Don'T Panic"},
        {"my.notes.md", "My.Notes"},
        {"_merged_temp.md", " Merged Temp"},
        {"/some/folder/USER_MANUAL.markdown", "User Manual"},
        {"archive.tar.gz", "Archive.Tar"},
        {".hidden", ".Hidden"},
        {"no_extension", "No Extension"},
        {"\u00e9t\u00c9_x", "\u00c9t\u00e9 X"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(title_from_file_name(path), title) << path.toStdString();
}

// An empty heading means that the line must not match at all.
struct HeadingCase {
    QString line;
    std::optional<TocHeading> heading;
};

// A heading is one to six # at the very start of the line, then white space, then at least one
// more character. "# " fails because nothing follows the space, while "#  " matches with the
// second space as its text. White space before the text is dropped, but trailing spaces and
// closing # marks stay in it.
TEST(MarkdownRules, match_heading_follows_the_heading_pattern)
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
        // A mismatch in presence is already reported above; both sides must hold a value before
        // they are dereferenced.
        if (got && c.heading) {
            EXPECT_EQ(*got, *c.heading) << c.line.toStdString();
        }
    }
}

TEST(MarkdownRules, scan_toc_headings_keeps_body_headings_up_to_the_depth)
{
    // At depth 3 four kinds of line are told apart: the # line between the fences is code, "####
    // Four" is too deep, "# row | in a table" is a table header because a separator follows it,
    // and "### Three" has no pipe, so it ends that table and counts as a heading.
    const QStringList lines = split_lines(QStringLiteral("# One\n"
                                                         "text\n"
                                                         "## Two\n"
                                                         "```sh\n"
                                                         "# comment in code\n"
                                                         "```\n"
                                                         "#### Four\n"
                                                         "# row | in a table\n"
                                                         "|---|\n"
                                                         "### Three\n"));
    const std::vector<TocHeading> depth3 = {{1, "One"}, {2, "Two"}, {3, "Three"}};
    EXPECT_EQ(scan_toc_headings(lines, 3, FenceRule::AtLineStart), depth3);
    const std::vector<TocHeading> depth1 = {{1, "One"}};
    EXPECT_EQ(scan_toc_headings(lines, 1, FenceRule::AtLineStart), depth1);
    EXPECT_TRUE(scan_toc_headings(lines, 0, FenceRule::AtLineStart).empty());
    // The joined text is a temporary that lives until the end of this statement, so the views into
    // it are valid during the call. Keeping the views in a variable would leave them dangling.
    EXPECT_EQ(scan_toc_headings(split_line_views(lines.join('\n')), 3, FenceRule::AfterIndent), depth3);
}

TEST(MarkdownRules, scan_toc_headings_follows_each_builders_fences)
{
    // An indented fence opens code for the PDF body only, and a fence never closed hides the rest.
    const QStringList lines = split_lines(QStringLiteral("  ```\n# Inside for PDF\n  ```\n```\n# Never closed\n"));
    // Here the indented fences are plain lines, so the heading between them counts. The unindented
    // fence then opens code that runs to the end and hides "# Never closed".
    EXPECT_EQ(scan_toc_headings(lines, 3, FenceRule::AtLineStart), (std::vector<TocHeading>{{1, "Inside for PDF"}}));
    // Here the two indented fences pair up and hide the first heading, and the third fence hides
    // the second.
    EXPECT_TRUE(scan_toc_headings(lines, 3, FenceRule::AfterIndent).empty());
}

// A rule line starts in the first column with three equal markers, - or *, and goes on with only
// that marker or white space. So "*** *" passes, while "- - -" fails for want of three in a row
// and "---***" for mixing markers.
TEST(MarkdownRules, rule_lines_hold_nothing_but_their_marker_and_white_space)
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

// A line of nothing but white space passes, yet an empty one does not. That difference reaches the
// table rule: "| a |" followed by three spaces opens a table, and followed by an empty line it
// does not.
TEST(MarkdownRules, is_table_separator_accepts_only_pipes_dashes_colons_and_white_space)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {"|---|---|", true}, {"| :-- | --: |", true}, {"---", true}, {"   ", true}, {"\t", true},
        {"", false},         {"|-x-|", false},        {"| a |", false}, {"===", false},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(is_table_separator(line), expected) << '"' << line.toStdString() << '"';
}

// One pipe at each end is a border and makes no cell, so "|" gives no cells and "||" one empty
// cell. Empty cells inside must stay, or later cells would slip into the wrong column.
TEST(MarkdownRules, parse_row_keeps_every_cell_in_its_column)
{
    // A pipe does not split a cell when it is escaped or inside a closed code span, and a span
    // closes only on as many backticks as opened it. The backtick in "| `open | c |" is never
    // closed, so the pipe after it splits. The backslash of an escaped pipe goes, even inside
    // code.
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
    const QStringList lines = split_lines(text);
    TableBlockRule rule;
    QStringList events;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The last line has no successor and passes nullopt, so it cannot open a table: "| a |"
        // alone comes out as L(| a |).
        const std::optional<QStringView> next =
            i + 1 < lines.size() ? std::optional<QStringView>(lines[i + 1]) : std::nullopt;
        // Consumed skips the L event, as the line went into the table. Closed means that the table
        // ended before this line, so its rows are recorded first and the line itself then falls
        // through to its own L event.
        switch (rule.feed(lines[i], next)) {
        case TableBlockRule::Step::Consumed: continue;
        case TableBlockRule::Step::Closed: events << QStringLiteral("T(%1)").arg(rule.take_rows().join(" / ")); break;
        case TableBlockRule::Step::NotTable: break;
        }
        events << QStringLiteral("L(%1)").arg(lines[i]);
    }
    // When the text ends inside a table no further line comes to close it, so the rows still held
    // are taken here.
    if (rule.is_open())
        events << QStringLiteral("T(%1)").arg(rule.take_rows().join(" / "));
    return events;
}

TEST(MarkdownRules, table_block_rule_opens_collects_and_closes_tables)
{
    // The line after the header decides whether a table opens, but it is swallowed only if it has
    // a pipe. With "| a |" and then "---" the table opens, and "---" closes it again and remains a
    // line. Only the first separator is skipped: a later |:-:| is a row like the others.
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
    // block.first is an index into lines, so this must be the same vector the block was split
    // from.
    switch (block.kind) {
    case MarkdownBlock::Kind::Line: return QStringLiteral("L(%1)").arg(lines[block.first]);
    case MarkdownBlock::Kind::Code: return QStringLiteral("C(%1)").arg(code_text(block, lines).replace('\n', '/'));
    case MarkdownBlock::Kind::Table: return QStringLiteral("T(%1)").arg(block.rows.join(" / "));
    }
    return {};
}

// The blocks refer to lines by index and the lines are views into text, so both stay alive until
// the strings are built.
QStringList describe_blocks(const QString& text, FenceRule fence)
{
    const std::vector<QStringView> lines = split_line_views(text);
    QStringList out;
    for (const MarkdownBlock& block : split_blocks(lines, fence))
        out << describe_block(block, lines);
    return out;
}

// The same, looking ahead at every block before taking the first.
QStringList describe_peeked_blocks(const QString& text, FenceRule fence)
{
    const std::vector<QStringView> lines = split_line_views(text);
    BlockSplitter splitter(lines, fence);
    QStringList peeked;
    // peek(0) is the block that next would give, and a null pointer marks the end.
    for (std::size_t ahead = 0; const MarkdownBlock* block = splitter.peek(ahead); ++ahead)
        peeked << describe_block(*block, lines);
    QStringList taken;
    // Peeking must not use anything up: next still has to deliver every block from the first on,
    // and it returns false after the last.
    for (MarkdownBlock block; splitter.next(block);)
        taken << describe_block(block, lines);
    EXPECT_EQ(taken, peeked) << text.toStdString();
    return peeked;
}

TEST(MarkdownRules, split_blocks_keeps_every_line_in_source_order)
{
    struct Case {
        const char* name;
        QString text;
        FenceRule fence;
        QStringList blocks;
    };
    // Fence lines are not part of the code. A blank line before the closing fence is kept and
    // shows as the last slash in C(# x/), whereas a block never closed does not count the empty
    // line after the final line end. After a fence has closed the table, "| 2 |" is a plain line,
    // since no separator follows it.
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

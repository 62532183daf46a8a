// A Markdown file as the readings take it.
#include "core/markdown/source_text.h"

#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct LinesCase {
    const char* name;
    QString text;
    QStringList lines;
};

TEST(SourceText, lines_have_one_kind_of_end_and_keep_everything_else)
{
    const QString bom = QString(QChar(0xFEFF));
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
        const QString normalized = normalize_line_ends(c.text);
        EXPECT_FALSE(normalized.contains(QLatin1Char('\r'))) << c.name;
        QStringList from_views;
        for (QStringView v : split_line_views(normalized))
            from_views << v.toString();
        EXPECT_EQ(from_views, c.lines) << c.name;
    }
}

TEST(SourceText, read_markdown_file_drops_a_leading_byte_order_mark_and_unifies_line_ends)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bom.md");
    testing_support::write_file(path, "\xEF\xBB\xBF# T\r\na\rb\n");
    EXPECT_EQ(read_markdown_file(path), QStringLiteral("# T\na\nb\n"));
    // Only a leading mark is no text; one further in stays.
    testing_support::write_file(path, "a\xEF\xBB\xBF\n");
    EXPECT_EQ(read_markdown_file(path), QStringLiteral("a") + QChar(0xFEFF) + QStringLiteral("\n"));
    testing_support::write_file(path, "ok\n\xC0\xAF");
    EXPECT_THROW(read_markdown_file(path), std::runtime_error);
}

} // namespace

// The inline kinds of a line under the line grammar's DOCX rules.
#include "core/markdown/line_inlines.h"

#include <QStringList>

#include <gtest/gtest.h>

using markdown::Span;
using markdown::SpanKind;

namespace {

// A span as "text{kind}": b bold, i italic, c code, l link.
QString shown(const Span& span, const std::vector<markdown::Link>& links)
{
    QString marks;
    if (span.style & markdown::Strong)
        marks += QLatin1Char('b');
    if (span.style & markdown::Emphasis)
        marks += QLatin1Char('i');
    if (span.kind == SpanKind::Code)
        marks += QLatin1Char('c');
    if (span.link >= 0) {
        marks += QLatin1Char('l');
        EXPECT_TRUE(links.at(static_cast<std::size_t>(span.link)).url.isEmpty());
    }
    return marks.isEmpty() ? span.text : span.text + QLatin1Char('{') + marks + QLatin1Char('}');
}

QStringList spans_of(const QString& line)
{
    std::vector<markdown::Link> links;
    QStringList out;
    for (const Span& span : markdown::line_spans(line, links))
        out << shown(span, links);
    return out;
}

TEST(LineInlines, the_earliest_match_wins_and_ties_go_to_the_kind_listed_first)
{
    struct Case {
        QString line;
        QStringList spans;
    };
    const Case cases[] = {
        {"Say **bold**, *it*, `code()` and [a link](http://x).",
         {"Say ", "bold{b}", ", ", "it{i}", ", ", "code(){c}", " and ", "a link{l}", "."}},
        {"***both*** and **two *inner* stars**", {"both{bi}", " and ", "two *inner* stars{b}"}},
        {"2 * 3 * 4", {"2 ", " 3 {i}", " 4"}},
        {"**unclosed and `open", {"**unclosed and `open"}},
        {"``x``", {"`x{c}", "`"}},
        {"![alt](pic.png)", {"!", "alt{l}"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spans_of(c.line), c.spans) << c.line.toStdString();
}

TEST(LineInlines, long_lines_full_of_unclosed_markers_are_split_exactly)
{
    // Openings without closings at every position; a backtracking search would need hours here.
    std::vector<markdown::Link> links;
    const markdown::Spans ticks = markdown::line_spans(QStringLiteral("x") + QString(100000, QLatin1Char('`')), links);
    ASSERT_EQ(ticks.size(), 1u + 33333u + 1u);  // "x", code spans of "`" (three ticks each), one tick
    EXPECT_EQ(ticks[1].text, "`");
    EXPECT_EQ(ticks[1].kind, SpanKind::Code);
    EXPECT_EQ(ticks.back().text, "`");
    EXPECT_EQ(ticks.back().kind, SpanKind::Text);

    const markdown::Spans stars =
        markdown::line_spans(QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char('*')), links);
    ASSERT_EQ(stars.size(), 1u + 28571u + 1u);  // the brackets, "*" from every seven stars, the rest
    EXPECT_EQ(stars.front().text, QString(200000, QLatin1Char('[')));
    EXPECT_EQ(stars[1].style, markdown::Strong | markdown::Emphasis);
    EXPECT_EQ(stars.back().text, "*");
    EXPECT_EQ(stars.back().style, markdown::Emphasis);
    EXPECT_TRUE(links.empty());
}

} // namespace

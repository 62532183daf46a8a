#include "core/markdown/line_inlines.h"

#include <array>
#include <optional>

namespace markdown {

namespace {

enum class InlineKind { BoldItalic, Bold, Italic, Code, Link };
constexpr std::array<InlineKind, 5> INLINE_KINDS = {InlineKind::BoldItalic, InlineKind::Bold, InlineKind::Italic,
                                                    InlineKind::Code, InlineKind::Link};

struct InlineMatch {
    qsizetype start = 0;  // first character of the match
    qsizetype end = 0;    // one past its last character
    qsizetype text_start = 0;
    qsizetype text_length = 0;
};

// "M(.+?)M" for a marker M: the first marker, then the first marker that leaves at least one
// character between them. When the first opening has no closing, no later one has either.
std::optional<InlineMatch> find_enclosed(QStringView s, qsizetype from, QStringView marker)
{
    const qsizetype open = s.indexOf(marker, from);
    if (open < 0)
        return std::nullopt;
    const qsizetype text_start = open + marker.size();
    const qsizetype close = s.indexOf(marker, text_start + 1);
    if (close < 0)
        return std::nullopt;
    return InlineMatch{open, close + marker.size(), text_start, close - text_start};
}

// "\[(.+?)\]\((.+?)\)": the first "[", the first "](" after at least one character, and the first
// ")" after at least one more.
std::optional<InlineMatch> find_link(QStringView s, qsizetype from)
{
    const qsizetype open = s.indexOf(QLatin1Char('['), from);
    if (open < 0)
        return std::nullopt;
    const qsizetype middle = s.indexOf(QLatin1String("]("), open + 2);
    if (middle < 0)
        return std::nullopt;
    const qsizetype close = s.indexOf(QLatin1Char(')'), middle + 3);
    if (close < 0)
        return std::nullopt;
    return InlineMatch{open, close + 1, open + 1, middle - open - 1};
}

// The leftmost match of one kind starting at or after `from`. Hand-written rather than a regular
// expression: the lazy patterns would rescan the rest of the line at every candidate, which is
// quadratic on long lines full of markers.
std::optional<InlineMatch> find_inline(InlineKind kind, QStringView s, qsizetype from)
{
    switch (kind) {
    case InlineKind::BoldItalic: return find_enclosed(s, from, u"***");
    case InlineKind::Bold: return find_enclosed(s, from, u"**");
    case InlineKind::Italic: return find_enclosed(s, from, u"*");
    case InlineKind::Code: return find_enclosed(s, from, u"`");
    case InlineKind::Link: return find_link(s, from);
    }
    return std::nullopt;
}

Span text_span(QStringView text)
{
    Span span;
    span.text = text.toString();
    return span;
}

Span match_span(InlineKind kind, QStringView text, std::vector<Link>& links)
{
    Span span = text_span(text);
    switch (kind) {
    case InlineKind::BoldItalic: span.style = Strong | Emphasis; break;
    case InlineKind::Bold: span.style = Strong; break;
    case InlineKind::Italic: span.style = Emphasis; break;
    case InlineKind::Code: span.kind = SpanKind::Code; break;
    case InlineKind::Link:
        span.link = static_cast<int>(links.size());
        links.emplace_back();
        break;
    }
    return span;
}

} // namespace

Spans line_spans(QStringView s, std::vector<Link>& links)
{
    Spans spans;
    spans.reserve(4);
    // The leftmost match of each kind stays valid while the scan has not passed its start, so
    // each kind is searched again only after that.
    std::array<std::optional<InlineMatch>, INLINE_KINDS.size()> next;
    std::array<bool, INLINE_KINDS.size()> exhausted{};
    qsizetype pos = 0;
    while (pos < s.size()) {
        std::size_t best = INLINE_KINDS.size();
        for (std::size_t k = 0; k < INLINE_KINDS.size(); ++k) {
            if (exhausted[k])
                continue;
            if (!next[k] || next[k]->start < pos) {
                next[k] = find_inline(INLINE_KINDS[k], s, pos);
                if (!next[k]) {
                    exhausted[k] = true;
                    continue;
                }
            }
            // Strictly earlier only: on a tie the kind listed first wins.
            if (best == INLINE_KINDS.size() || next[k]->start < next[best]->start)
                best = k;
        }
        if (best == INLINE_KINDS.size()) {
            spans.push_back(text_span(s.mid(pos)));
            break;
        }
        const InlineMatch& match = *next[best];
        if (match.start > pos)
            spans.push_back(text_span(s.mid(pos, match.start - pos)));
        spans.push_back(match_span(INLINE_KINDS[best], s.mid(match.text_start, match.text_length), links));
        pos = match.end;
    }
    return spans;
}

} // namespace markdown

/*
 * Three independent checks on the document model: whether a block comes from the line grammar, how
 * inline content reads without its formatting, and whether a link's address may stay live. They
 * share no state, and the link check judges the address by its text alone.
 */
#include "core/markdown/document.h"

namespace markdown {

bool is_line_block(BlockKind kind)
{
    switch (kind) {
    case BlockKind::HeadingLine:
    case BlockKind::TextLine:
    case BlockKind::ItemLine:
    case BlockKind::QuoteLine:
    case BlockKind::BlankLine:
    case BlockKind::CodeLines:
    case BlockKind::TableLines:
    case BlockKind::RuleLine:
        return true;
    // A kind added to the line grammar must be listed above as well: until then it lands here and
    // counts as a block of the other reading.
    default:
        return false;
    }
}

QString plain_text(const Spans& spans)
{
    QString out;
    for (const Span& span : spans) {
        switch (span.kind) {
        case SpanKind::Text:
        case SpanKind::Code:
        case SpanKind::Image:
            out += span.text;
            break;
        case SpanKind::SoftBreak:
        case SpanKind::HardBreak:
            out += QLatin1Char(' ');
            break;
        case SpanKind::FootnoteRef:
        case SpanKind::Anchor:
            break;
        }
    }
    return out;
}

bool is_live_link_target(const QString& url)
{
    const QString target = url.trimmed();
    if (target.startsWith(QLatin1Char('#')))
        return true;
    // Network shares, with either slash in either place. They must be refused before the loop,
    // which would take "//host" for a relative path at its first "/".
    if (target.startsWith(QLatin1String("\\\\")) || target.startsWith(QLatin1String("//"))
        || target.startsWith(QLatin1String("\\/")) || target.startsWith(QLatin1String("/\\")))
        return false;
    // The scheme as a browser reads it: letters, digits, "+", "-" and "." before the first ":",
    // with tabs and line ends inside it ignored ("java\tscript:").
    QString scheme;
    for (const QChar c : target) {
        if (c == QLatin1Char(':'))
            break;
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return true;  // a relative path: no scheme before its first "/", "?" or "#"
        scheme += c.toLower();
    }
    // An empty address ends here too, as live. "java\tscript:x" goes on with the scheme
    // "javascript" and ":x" with an empty one; neither is in the list below, so both are refused.
    if (scheme.size() == target.size() || !target.contains(QLatin1Char(':')))
        return true;  // no ":" at all: a relative path
    static const QStringList live = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("ftp"), QStringLiteral("tel")};
    return live.contains(scheme);
}

} // namespace markdown

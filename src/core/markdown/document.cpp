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

} // namespace markdown

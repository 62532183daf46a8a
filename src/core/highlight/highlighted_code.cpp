#include "core/highlight/highlighted_code.h"

#include "core/highlight/lexer.h"

namespace highlight {

HighlightResult highlight_code(const QString& code, const QString& language, const QString& style)
{
    HighlightResult result;
    if (is_plain_style(style))
        return result;
    const Palette* palette = find_palette(style);
    if (!palette) {
        result.plain_reason = QStringLiteral("unknown syntax style '%1'").arg(style);
        return result;
    }
    if (language.isEmpty())
        return result;
    QString slow;
    const std::optional<std::vector<TokenLine>> tokens = lex_code(code, language, &slow);
    if (!slow.isEmpty())
        result.plain_reason = slow;
    if (!tokens) {
        result.plain_reason = QStringLiteral("no highlighting rules for language '%1'").arg(language);
        return result;
    }

    HighlightedCode out;
    out.foreground = palette->foreground;
    out.background = palette->background;
    out.lines.reserve(tokens->size());
    for (const TokenLine& line : *tokens) {
        std::vector<StyledToken>& styled = out.lines.emplace_back();
        for (const Token& token : line) {
            const TokenStyle& token_style = palette->style(token.kind);
            if (!styled.empty() && styled.back().style == token_style)
                styled.back().text += token.text;
            else
                styled.push_back({token.text, token_style});
        }
    }
    result.code = std::move(out);
    return result;
}

} // namespace highlight

/*
 * Colours code by looking up the palette, getting tokens and giving each the palette's style for
 * its kind. Tokens come from the current LexAhead when it has them, otherwise from lexing here;
 * they carry no colours, so the palette matters only in the last step.
 */
#include "core/highlight/highlighted_code.h"

#include "core/highlight/lex_ahead.h"
#include "core/highlight/lexer.h"

namespace highlight {

HighlightResult highlight_code(const QString& code, const QString& language, const QString& style)
{
    HighlightResult result;
    if (is_plain_style(style))
        return result;
    const Palette* palette = find_palette(style);
    // Checked before the language, so an unknown style is reported even for code that names no
    // language.
    if (!palette) {
        result.plain_reason = QStringLiteral("unknown syntax style '%1'").arg(style);
        return result;
    }
    if (language.isEmpty())
        return result;
    std::optional<LexedCode> lexed;
    if (LexAhead* ahead = LexAhead::current())
        lexed = ahead->take(code, language);
    if (!lexed) {
        lexed.emplace();
        lexed->tokens = lex_code(code, language, &lexed->plain_note);
    }
    const std::optional<std::vector<TokenLine>>& tokens = lexed->tokens;
    if (!lexed->plain_note.isEmpty())
        result.plain_reason = lexed->plain_note;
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
            // Styles are compared, not kinds: neighbours of different kinds that look alike become
            // one piece. A line without tokens still keeps its empty entry.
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

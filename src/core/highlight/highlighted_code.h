// Code with the colours of a syntax style: what the DOCX and PDF code blocks draw.
#pragma once

#include "core/highlight/palette.h"

#include <QString>

#include <optional>
#include <vector>

namespace highlight {

struct StyledToken {
    QString text;
    TokenStyle style;
};

struct HighlightedCode {
    // One entry per source line; neighbouring tokens of one style are merged.
    std::vector<std::vector<StyledToken>> lines;
    Color foreground;
    std::optional<Color> background;  // the block's shading, when the style has one
};

struct HighlightResult {
    // None: draw the code plain, as the plain styles always do.
    std::optional<HighlightedCode> code;
    // Why a named language or style gave plain code ("unknown syntax style 'x'"), or which lines
    // of highlighted code stayed plain and why ("lines 17 to 200 of 200, as highlighting them
    // took too long"); empty when plain code is simply what was asked for (a plain style, no
    // language) or every line was highlighted.
    QString plain_reason;
};

// `code` (lines joined by LF) in `language` with the palette of `style`.
HighlightResult highlight_code(const QString& code, const QString& language, const QString& style);

} // namespace highlight

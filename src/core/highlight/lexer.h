// Splitting code into tokens with GNU Source-highlight's language definitions.
#pragma once

#include "core/highlight/token.h"

#include <QString>

#include <optional>
#include <vector>

namespace highlight {

// Whether `language` names rules the lexer has (Source-highlight's names and file extensions,
// and the usual Markdown names such as "c++", "yaml", "typescript"), ignoring case.
bool is_known_language(const QString& language);

// `code` (lines joined by LF) as one token line per source line, with the rules of `language`;
// state carries from line to line, so a comment or string over several lines stays one. A line
// longer than 300 characters, or one the rules give up on, stays one plain token, and the next
// line starts afresh. None when the language is unknown or its rules cannot be read. Safe to
// call from any thread.
std::optional<std::vector<TokenLine>> lex_code(const QString& code, const QString& language);

} // namespace highlight

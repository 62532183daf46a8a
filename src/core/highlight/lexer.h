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
//
// The rules' work is bounded, as some backtrack without end on lines made for it: a line may
// take 10 ms and 40 µs a character of the lexing thread's processor time, a block 30 ms and
// 8 µs a character (ordinary code takes 1 to 3 µs a character). A line over its share stays
// plain as a line the rules give up on; once the block is over its share, the rest of it stays
// plain. `plain_note`, when given, then says which lines and why; else it is emptied.
std::optional<std::vector<TokenLine>> lex_code(const QString& code, const QString& language,
                                               QString* plain_note = nullptr);

} // namespace highlight

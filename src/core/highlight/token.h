// What the lexer makes of code: runs of text, each of one kind.
#pragma once

#include <QString>

#include <vector>

namespace highlight {

// The kinds a palette colours. Every name the language definitions use falls into one of them;
// text they do not name is Plain.
enum class TokenKind {
    Plain,
    Keyword,
    Type,          // types, class names, sections
    String,
    Number,
    Comment,
    Preprocessor,  // directives, imports, document markers
    Function,
    Symbol,        // operators, brackets, punctuation
    Special,       // escapes inside strings, regular expressions, anchors
    Variable,      // variables, keys, properties, labels
};

inline constexpr int TOKEN_KIND_COUNT = 11;

struct Token {
    TokenKind kind = TokenKind::Plain;
    QString text;
    bool operator==(const Token& other) const { return kind == other.kind && text == other.text; }
};

// The tokens of one source line, in order; together they hold the line exactly.
using TokenLine = std::vector<Token>;

} // namespace highlight

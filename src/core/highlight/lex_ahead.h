// Code blocks of one document lexed on a thread of their own, a few blocks ahead of the writer
// that draws them, so that a long document's highlighting takes the second core.
#pragma once

#include "core/highlight/token.h"
#include "core/work/helped_worker.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

namespace highlight {

struct CodeToLex {
    QString code;
    QString language;
};

// What lex_code makes of a block: its tokens (none: no rules for the language) and, when some
// lines stayed plain, which and why.
struct LexedCode {
    std::optional<std::vector<TokenLine>> tokens;
    QString plain_note;
};

class LexAhead {
public:
    // `blocks` in the order the writer asks for them. Lexing starts at once.
    explicit LexAhead(std::vector<CodeToLex> blocks);
    ~LexAhead();

    LexAhead(const LexAhead&) = delete;
    LexAhead& operator=(const LexAhead&) = delete;

    // The lexing of `code` in `language` when it is among the blocks ahead (waiting for it, or
    // lexing it here), none when it is not; the blocks ahead of it are let go.
    std::optional<LexedCode> take(const QString& code, const QString& language);

    // The one that highlight_code asks on this thread, or null.
    static LexAhead* current();

private:
    struct Pending {
        std::size_t number;
        std::size_t block;
    };

    void fill();

    std::vector<CodeToLex> blocks_;
    std::size_t next_block_ = 0;  // the first block not yet handed to the worker
    std::deque<Pending> pending_;  // handed over, not yet taken, in order
    HelpedWorker<CodeToLex, LexedCode> worker_;
    LexAhead* outer_;  // the one current before this one
};

} // namespace highlight

#include "core/highlight/lex_ahead.h"

#include "core/highlight/lexer.h"

namespace highlight {

namespace {

// Blocks handed to the worker before the writer asks for them: enough to keep it busy, few
// enough that their tokens do not pile up when the writer is the slower one.
constexpr std::size_t AHEAD = 16;

thread_local LexAhead* current_ahead = nullptr;

LexedCode lex(CodeToLex& block)
{
    LexedCode lexed;
    lexed.tokens = lex_code(block.code, block.language, &lexed.plain_note);
    return lexed;
}

} // namespace

LexAhead::LexAhead(std::vector<CodeToLex> blocks) : blocks_(std::move(blocks)), worker_(lex), outer_(current_ahead)
{
    current_ahead = this;
    fill();
}

LexAhead::~LexAhead()
{
    current_ahead = outer_;
}

LexAhead* LexAhead::current()
{
    return current_ahead;
}

std::optional<LexedCode> LexAhead::take(const QString& code, const QString& language)
{
    std::size_t at = 0;
    while (at < pending_.size()) {
        const CodeToLex& block = blocks_[pending_[at].block];
        if (block.language == language && block.code == code)
            break;
        ++at;
    }
    if (at == pending_.size())
        return std::nullopt;
    // Blocks the writer went past are not asked for again in this order: their results go.
    for (std::size_t k = 0; k < at; ++k) {
        worker_.take(pending_.front().number);
        blocks_[pending_.front().block] = CodeToLex();
        pending_.pop_front();
    }
    std::optional<LexedCode> lexed = worker_.take(pending_.front().number);
    blocks_[pending_.front().block] = CodeToLex();
    pending_.pop_front();
    fill();
    if (!lexed)
        return std::nullopt;
    return lexed;
}

void LexAhead::fill()
{
    while (pending_.size() < AHEAD && next_block_ < blocks_.size()) {
        pending_.push_back({worker_.add(blocks_[next_block_]), next_block_});
        ++next_block_;
    }
}

} // namespace highlight

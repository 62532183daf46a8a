// Code lexed ahead of its writer, and lexers on several threads at once: the same tokens as one
// lexer on the asking thread, whatever the order the blocks are asked for in.
#include "core/highlight/highlighted_code.h"
#include "core/highlight/lex_ahead.h"
#include "core/highlight/lexer.h"

#include <gtest/gtest.h>

#include <thread>

using highlight::CodeToLex;
using highlight::LexAhead;
using highlight::TokenLine;

namespace {

const std::vector<CodeToLex>& blocks()
{
    static const std::vector<CodeToLex> code = {
        {"int main() { return 0; } // done", "cpp"},
        {"const x = 'a';\n/* open\nstill comment */ let y = 2;", "javascript"},
        {"echo \"$HOME\" # where", "sh"},
        {"def f(x):\n    return x  # one", "python"},
        {"some text", "no-such-language"},
        {"key: value\nlist:\n  - 1", "yaml"},
    };
    return code;
}

std::optional<std::vector<TokenLine>> lexed_here(const CodeToLex& block)
{
    return highlight::lex_code(block.code, block.language);
}

} // namespace

TEST(LexAhead, gives_what_the_asking_thread_would_lex_in_any_order_asked)
{
    // Indices of blocks() in the order a writer asks for them.
    const std::vector<std::vector<std::size_t>> orders = {
        {0, 1, 2, 3, 4, 5},  // as listed
        {0, 2, 3, 5},        // some never asked for
        {3, 0, 1, 5, 2, 4},  // out of order: the ones gone past are lexed where asked
        {1, 1, 1},           // the same code again
    };
    for (const auto& order : orders) {
        LexAhead ahead(blocks());
        ASSERT_EQ(LexAhead::current(), &ahead);
        for (const std::size_t i : order) {
            const CodeToLex& block = blocks()[i];
            std::optional<highlight::LexedCode> lexed = ahead.take(block.code, block.language);
            const auto expected = lexed_here(block);
            if (lexed) {
                EXPECT_EQ(lexed->tokens, expected) << i;
            }
            // Asked through the highlighter as a writer does: the same colours either way.
            EXPECT_EQ(highlight::highlight_code(block.code, block.language, "monokai").code.has_value(),
                      expected.has_value());
        }
        EXPECT_FALSE(ahead.take("never listed", "cpp"));
    }
    EXPECT_EQ(LexAhead::current(), nullptr);
}

TEST(LexAhead, lexers_on_several_threads_at_once_give_one_lexers_tokens)
{
    std::vector<std::optional<std::vector<TokenLine>>> expected;
    for (const CodeToLex& block : blocks())
        expected.push_back(lexed_here(block));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < blocks().size(); ++i)
                    if (lexed_here(blocks()[(i + t) % blocks().size()]) != expected[(i + t) % blocks().size()])
                        ++mismatches[t];
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const int count : mismatches)
        EXPECT_EQ(count, 0);
}

// Where text may be divided, by ICU: grapheme clusters (what a reader sees as one character) and
// line break opportunities by Unicode's line breaking algorithm (UAX #14), with ICU's dictionaries
// for the scripts written without spaces between words (Thai, Lao, Khmer, Myanmar).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct UBreakIterator;

namespace pdf {

class TextBoundaries {
public:
    TextBoundaries() = default;
    ~TextBoundaries();
    TextBoundaries(const TextBoundaries&) = delete;
    TextBoundaries& operator=(const TextBoundaries&) = delete;

    // For UTF-16 `text` of `n` code units, `at` gets n + 1 flags: at[i] is true where a grapheme
    // cluster begins (or the text ends).
    void graphemes(const char16_t* text, std::size_t n, std::vector<std::uint8_t>& at);
    // The same for line break opportunities by Unicode's rules (with ICU's dictionaries for
    // scripts written without spaces): at[i] is true where a line may begin (at 0 and at a line
    // feed's next position too), but never right after a hyphen-minus.
    void line_breaks(const char16_t* text, std::size_t n, std::vector<std::uint8_t>& at);

private:
    // Opens the iterator on first use; false when ICU cannot (the flags then fall back).
    static bool boundaries(UBreakIterator*& iterator, int kind, const char16_t* text, std::size_t n,
                           std::vector<std::uint8_t>& at);

    UBreakIterator* graphemes_ = nullptr;
    UBreakIterator* lines_ = nullptr;
};

} // namespace pdf

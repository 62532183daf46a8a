#include "core/pdf/text_boundaries.h"

#include <unicode/ubrk.h>

#include <limits>

namespace pdf {

TextBoundaries::~TextBoundaries()
{
    if (graphemes_)
        ubrk_close(graphemes_);
    if (lines_)
        ubrk_close(lines_);
}

void TextBoundaries::graphemes(const char16_t* text, std::size_t n, std::vector<std::uint8_t>& at)
{
    if (!boundaries(graphemes_, UBRK_CHARACTER, text, n, at)) {
        // Every code point on its own, surrogate pairs kept whole.
        at.assign(n + 1, 1);
        for (std::size_t i = 1; i < n; ++i)
            at[i] = !(text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
    }
}

void TextBoundaries::line_breaks(const char16_t* text, std::size_t n, std::vector<std::uint8_t>& at)
{
    if (!boundaries(lines_, UBRK_LINE, text, n, at)) {
        // After spaces and line feeds only.
        at.assign(n + 1, 0);
        at[0] = at[n] = 1;
        for (std::size_t i = 1; i < n; ++i)
            at[i] = (text[i - 1] == u' ' || text[i - 1] == u'\n') && text[i] != u' ';
        return;
    }
    // Not after a hyphen-minus: text extraction takes a line that ends in one for a word split
    // in two and drops the hyphen ("read-only" comes back as "readonly"), and Latin-1 text, which
    // breaks at spaces, never breaks there either.
    for (std::size_t i = 1; i < n; ++i) {
        if (text[i - 1] == u'-')
            at[i] = 0;
    }
}

bool TextBoundaries::boundaries(UBreakIterator*& iterator, int kind, const char16_t* text, std::size_t n,
                                std::vector<std::uint8_t>& at)
{
    if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(n);
    if (!iterator) {
        // The root locale: the same rules whatever the process's language.
        iterator = ubrk_open(static_cast<UBreakIteratorType>(kind), "", reinterpret_cast<const UChar*>(text), length,
                             &status);
        if (U_FAILURE(status)) {
            iterator = nullptr;
            return false;
        }
    } else {
        ubrk_setText(iterator, reinterpret_cast<const UChar*>(text), length, &status);
        if (U_FAILURE(status))
            return false;
    }
    at.assign(n + 1, 0);
    for (int32_t b = ubrk_first(iterator); b != UBRK_DONE; b = ubrk_next(iterator))
        at[static_cast<std::size_t>(b)] = 1;
    return true;
}

} // namespace pdf

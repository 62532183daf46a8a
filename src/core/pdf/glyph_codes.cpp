/*
 * Finds a known pair by a string key, the glyph as its first unit, and otherwise takes the next
 * free code.
 */
#include "core/pdf/glyph_codes.h"

namespace pdf {

char16_t GlyphCodes::code(std::uint16_t glyph, std::u16string_view text, std::int16_t width,
                          const std::function<bool(char16_t)>& mapped)
{
    key_.assign(1, static_cast<char16_t>(glyph));
    key_.append(text);
    const auto found = index_.find(key_);
    if (found != index_.end())
        return entries_[found->second].code;
    // `next_` has 32 bits, so it can pass 0xFFFF and stay there without wrapping.
    while (next_ <= 0xFFFF && mapped(static_cast<char16_t>(next_)))
        ++next_;
    if (next_ > 0xFFFF)
        return 0;
    const auto code = static_cast<char16_t>(next_++);
    index_.emplace(key_, entries_.size());
    entries_.push_back({code, glyph, width, std::u16string(text)});
    return code;
}

} // namespace pdf

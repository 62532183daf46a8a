// The two-byte codes that draw an embedded font's glyphs which no character's own code reaches:
// conjuncts, contextual forms, glyphs a character takes only next to others. A character drawn as
// its own glyph keeps its code (the character itself); every other pair of glyph and the text it
// stands for gets a code of its own, taken from the codes of characters the font does not have,
// so the two kinds never meet and one ToUnicode map can give each code its text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf {

class GlyphCodes {
public:
    struct Entry {
        char16_t code = 0;
        std::uint16_t glyph = 0;
        std::int16_t width = 0; // thousandths of the font size
        std::u16string text;    // empty: the glyph is drawn inside a span that carries the text
    };

    // The code for `glyph` standing for `text`, made on first use: the lowest code above the
    // last one given that `mapped` (whether the font maps that character) leaves free. 0 when
    // every code is taken.
    char16_t code(std::uint16_t glyph, std::u16string_view text, std::int16_t width,
                  const std::function<bool(char16_t)>& mapped);

    // Every code given, in the order they were made (ascending).
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::unordered_map<std::u16string, std::size_t> index_; // glyph, then text
    std::vector<Entry> entries_;
    std::uint32_t next_ = 1;
    std::u16string key_;
};

} // namespace pdf

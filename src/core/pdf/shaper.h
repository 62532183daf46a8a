// Text shaping with HarfBuzz: the glyphs a font draws for a run of text and where each goes,
// conjuncts, reordered vowel signs, joined letters and marks placed on their base included.
#pragma once

#include "core/pdf/font_files.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct hb_buffer_t;
struct hb_font_t;

namespace pdf {

// One glyph as the shaper placed it. Sizes in thousandths of the font size.
struct ShapedGlyph {
    std::uint32_t id = 0;      // glyph id in the font; 0 where the font has none for the text
    std::uint32_t cluster = 0; // index of the first code point of the text the glyph belongs to
    float advance = 0;
    float x_offset = 0;
    float y_offset = 0;        // upwards
};

class Shaper {
public:
    Shaper();
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // The font of a file, opened once per process and shared by every thread (HarfBuzz's fonts
    // do not change once made); nullptr for a file that cannot be read.
    static hb_font_t* font(const FontFile& file);
    // The glyph `font` has for `c`, or 0.
    static std::uint32_t glyph_of(hb_font_t* font, char32_t c);
    // The glyph's advance as the font gives it, in thousandths of the font size.
    static float advance_of(hb_font_t* font, std::uint32_t glyph);

    // Shapes text[start, start + count) of `text` (`length` code points, the rest being context
    // for joining) in `script` (ICU) and direction: `glyphs` gets the glyphs in visual order, left
    // to right, as HarfBuzz gives them, each glyph's cluster an index into `text`. Characters that
    // never show are left out.
    void shape(hb_font_t* font, const char32_t* text, std::size_t length, std::size_t start, std::size_t count,
               int script, bool right_to_left, std::vector<ShapedGlyph>& glyphs);

private:
    hb_buffer_t* buffer_;
};

} // namespace pdf

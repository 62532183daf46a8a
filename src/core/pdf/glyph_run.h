// The operators that show a run of shaped glyphs in an embedded (two-byte) font at the places
// the shaper gave them: TJ arrays whose numbers move each glyph from where the width of the one
// before left the text position to its own place, text rise for glyphs raised or lowered (marks
// above and below their base), and marked-content spans whose ActualText carries the text of a
// cluster drawn with several glyphs, so that copying and search give the characters in their own
// order whatever order the glyphs are drawn in.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

class GlyphRun {
public:
    // `font_size` in points; the text object's font and start are set before these operators.
    explicit GlyphRun(double font_size);

    // One glyph by its code: `width` is what the font gives the code, x and y where it goes from
    // the run's start (y upwards); all in thousandths of the font size. Glyphs may come in any
    // order. With a `reach` beyond where the glyph's width ends, character spacing stretches the
    // glyph's extent (what readers take for the room it covers) to there.
    void add(char16_t code, double width, double x, double y, double reach = 0);
    // A span that stands for `text` (UTF-16) around the glyphs added until end_text().
    void begin_text(std::u16string_view text);
    void end_text();

    // The operators, the text rise back at 0 at their end.
    const std::string& finish();

private:
    void close_array();
    void open_array();

    double size_;
    double at_ = 0;   // where the text position stands
    double rise_ = 0; // thousandths of the font size
    bool in_array_ = false;
    bool in_string_ = false;
    std::string out_;
};

} // namespace pdf

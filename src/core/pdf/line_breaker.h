// Breaking a paragraph into lines of a given width, measured with a font's width table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pdf {

// Advance widths of the 256 WinAnsi codes, in thousandths of the font size.
using WidthTable = std::array<std::uint16_t, 256>;

// Width of `text` in thousandths of the font size.
long text_width(std::string_view text, const WidthTable& widths);

struct TextLine {
    std::size_t start = 0;  // byte offset into the paragraph
    std::size_t length = 0;
    int spaces = 0;         // spaces inside the line, the gaps a justified line widens
    bool breaks_at_space = false; // ended by the width at a space: the only kind that is justified
};

// Lines of `text` (WinAnsi bytes) no wider than `max_width` thousandths, filled word by word.
// A line breaks after the last space that fits; a word wider than the line breaks where it
// overflows (at least one character per line); a line feed ends a line; one final line feed is
// ignored. Empty text gives one empty line; a break for width at the very end adds none. `lines` is cleared first.
void break_lines(std::string_view text, const WidthTable& widths, double max_width,
                 std::vector<TextLine>& lines);

} // namespace pdf

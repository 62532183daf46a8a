// Breaking a paragraph into lines of a given width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdf {

// Advance widths of the 256 WinAnsi codes, in thousandths of the font size.
using WidthTable = std::array<std::uint16_t, 256>;

struct TextLine {
    std::size_t start = 0;  // index of the line's first character in the paragraph
    std::size_t length = 0;
    int spaces = 0;         // spaces inside the line, the gaps a justified line widens
    // Ended by the width at a space (or, for break_lines_at_opportunities, at any opportunity):
    // the only kind that is justified.
    bool breaks_at_space = false;
};

// Lines of `text` no wider than `max_width`, filled word by word. `Text` tells for character i:
// is_line_feed(i), is_space(i) and width(i), in the unit of `max_width`, and size().
// A line breaks after the last space that fits; a word wider than the line breaks where it
// overflows (at least one character per line); a line feed ends a line; one final line feed is
// ignored. Empty text gives one empty line; a break for width at the very end adds none. `lines`
// is cleared first.
template <class Text>
void break_lines(const Text& text, double max_width, std::vector<TextLine>& lines)
{
    lines.clear();
    std::size_t n = text.size();
    if (n > 0 && text.is_line_feed(n - 1))
        --n;

    std::size_t line_start = 0;
    std::size_t i = 0;
    std::size_t last_space = 0;
    bool have_space = false;
    int spaces = 0;
    double width = 0;
    bool broke_at_width = false;

    auto start_next_line = [&](std::size_t next, bool at_width) {
        broke_at_width = at_width;
        line_start = next;
        have_space = false;
        spaces = 0;
        width = 0;
    };

    while (i < n) {
        if (text.is_line_feed(i)) {
            lines.push_back({line_start, i - line_start, spaces, false});
            ++i;
            start_next_line(i, false);
            continue;
        }
        if (text.is_space(i)) {
            last_space = i;
            have_space = true;
            ++spaces;
        }
        width += text.width(i);
        if (width <= max_width) {
            ++i;
            continue;
        }
        if (!have_space) {
            if (i == line_start)
                ++i; // a single character wider than the line still takes a line of its own
            lines.push_back({line_start, i - line_start, spaces, false});
        } else {
            // `spaces` counted the one the line breaks at; it is not part of the line.
            lines.push_back({line_start, last_space - line_start, spaces - 1, true});
            i = last_space + 1;
        }
        start_next_line(i, true);
    }
    // A break for width that used up the text leaves no empty line behind it.
    if (!(broke_at_width && line_start == n))
        lines.push_back({line_start, i - line_start, spaces, false});
}

// The same for text broken by Unicode's line breaking rules: `Text` also tells
// can_break_before(i), whether a line may begin at character i (UAX #14), and
// continues_cluster(i), whether i belongs to the grapheme cluster of i - 1. A line ends at the
// last opportunity that fits, its spaces at the end left out (they hang in the margin); a stretch
// without one that is wider than the line breaks where it overflows, between clusters (at least
// one per line). Line feeds and the end of the text as break_lines.
template <class Text>
void break_lines_at_opportunities(const Text& text, double max_width, std::vector<TextLine>& lines)
{
    lines.clear();
    std::size_t n = text.size();
    if (n > 0 && text.is_line_feed(n - 1))
        --n;

    std::size_t line_start = 0;
    auto push = [&](std::size_t end, bool at_opportunity, bool hang_spaces) {
        if (hang_spaces) {
            while (end > line_start && text.is_space(end - 1))
                --end;
        }
        int spaces = 0;
        for (std::size_t k = line_start; k < end; ++k)
            spaces += text.is_space(k) ? 1 : 0;
        lines.push_back({line_start, end - line_start, spaces, at_opportunity});
    };

    std::size_t i = 0;
    std::size_t opportunity = 0; // 0: none on this line yet
    double width = 0;
    bool broke_at_width = false;
    while (i < n) {
        if (text.is_line_feed(i)) {
            push(i, false, false);
            line_start = ++i;
            opportunity = 0;
            width = 0;
            broke_at_width = false;
            continue;
        }
        if (i > line_start && text.can_break_before(i))
            opportunity = i;
        width += text.width(i);
        if (width <= max_width || text.is_space(i) || i == line_start) {
            ++i;
            continue;
        }
        std::size_t end = opportunity;
        const bool at_opportunity = opportunity > line_start;
        if (!at_opportunity) {
            end = i;
            while (end > line_start + 1 && text.continues_cluster(end))
                --end;
        }
        push(end, at_opportunity, true);
        line_start = i = end;
        opportunity = 0;
        width = 0;
        broke_at_width = true;
    }
    if (!(broke_at_width && line_start == n))
        push(n, false, false);
}

} // namespace pdf

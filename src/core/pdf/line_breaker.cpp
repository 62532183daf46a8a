#include "core/pdf/line_breaker.h"

namespace pdf {

long text_width(std::string_view text, const WidthTable& widths)
{
    long width = 0;
    for (char c : text)
        width += widths[static_cast<unsigned char>(c)];
    return width;
}

void break_lines(std::string_view text, const WidthTable& widths, double max_width,
                 std::vector<TextLine>& lines)
{
    lines.clear();
    std::size_t n = text.size();
    if (n > 0 && text[n - 1] == '\n')
        --n;

    std::size_t line_start = 0;
    std::size_t i = 0;
    std::size_t last_space = 0;
    bool have_space = false;
    int spaces = 0;
    long width = 0;
    bool broke_at_width = false;

    auto start_next_line = [&](std::size_t next, bool at_width) {
        broke_at_width = at_width;
        line_start = next;
        have_space = false;
        spaces = 0;
        width = 0;
    };

    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            lines.push_back({line_start, i - line_start, spaces, false});
            ++i;
            start_next_line(i, false);
            continue;
        }
        if (c == ' ') {
            last_space = i;
            have_space = true;
            ++spaces;
        }
        width += widths[c];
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

} // namespace pdf

/*
 * Writes shaped glyphs as PDF text operators while `at_` follows the text position a reader will
 * have reached, so that each glyph needs only the difference to its own place. Strings and arrays
 * stay open from one glyph to the next and are closed before any other operator. `finish()` comes
 * last, since it closes what is open and resets the rise.
 */
#include "core/pdf/glyph_run.h"

#include <cmath>
#include <cstdio>

namespace pdf {

namespace {

// A number with at most `decimals` decimals, without trailing zeros.
void append_number(std::string& out, double value, int decimals)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // -0.0004 at three decimals prints as "-0.000" and is cut down to "-0".
    if (text == "-0")
        text = "0";
    out += text;
}

void append_hex(std::string& out, char16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
}

// TJ numbers are kept to a hundredth of a thousandth of the font size.
constexpr double step = 100.0;

} // namespace

GlyphRun::GlyphRun(double font_size) : size_(font_size) {}

void GlyphRun::open_array()
{
    if (!in_array_) {
        out_ += '[';
        in_array_ = true;
    }
}

void GlyphRun::close_array()
{
    if (in_string_) {
        out_ += '>';
        in_string_ = false;
    }
    if (in_array_) {
        out_ += "] TJ\n";
        in_array_ = false;
    }
}

void GlyphRun::add(char16_t code, double width, double x, double y, double reach)
{
    // Compared with the rise last written, so small changes add up until they reach a hundredth.
    if (std::abs(y - rise_) * step >= 1) {
        close_array();
        rise_ = y;
        append_number(out_, rise_ * size_ / 1000.0, 3);
        out_ += " Ts\n";
    }
    // A positive number moves the next glyph to the left.
    const double move = std::round((at_ - x) * step) / step;
    // With `at_` 500, x 450, width 200 and reach 700, `move` is 50, the glyph ends at 650 and
    // `stretch` is 50, which is 0.6 points at size 12.
    const double stretch = std::round((reach - (at_ - move + width)) * step) / step;
    if (stretch > 0) {
        close_array();
        append_number(out_, stretch * size_ / 1000.0, 3);
        out_ += " Tc\n";
    }
    open_array();
    if (move != 0) {
        if (in_string_) {
            out_ += '>';
            in_string_ = false;
        }
        append_number(out_, move, 2);
        // Follows the rounded number as written instead of jumping to `x`, so rounding errors do
        // not build up.
        at_ -= move;
    }
    if (!in_string_) {
        out_ += '<';
        in_string_ = true;
    }
    append_hex(out_, code);
    at_ += width;
    if (stretch > 0) {
        close_array();
        out_ += "0 Tc\n";
        at_ += stretch;
    }
}

void GlyphRun::begin_text(std::u16string_view text)
{
    close_array();
    out_ += "/Span<</ActualText<FEFF";
    for (const char16_t unit : text)
        append_hex(out_, unit);
    out_ += ">>>BDC\n";
}

void GlyphRun::end_text()
{
    close_array();
    out_ += "EMC\n";
}

const std::string& GlyphRun::finish()
{
    close_array();
    if (rise_ != 0) {
        out_ += "0 Ts\n";
        rise_ = 0;
    }
    return out_;
}

} // namespace pdf

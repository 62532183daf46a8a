/*
 * Formats PDF text operators, appends them to a page's content stream and mirrors the values in
 * libharu's graphics state. The operators' text goes through write(), which keeps the first
 * failure in status_; once that is set, write() and the argument checks turn later calls into
 * no-ops. The order of calls matters: begin(), then a font before show(), whose width table has to
 * belong to that font, and end() last.
 */
#include "core/pdf/text_operators.h"

#include <hpdf_font.h>
#include <hpdf_gstate.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>
#include <hpdf_utils.h>

#include <algorithm>
#include <cstring>

namespace pdf {

namespace {

HPDF_PageAttr attributes(HPDF_Page page)
{
    return static_cast<HPDF_PageAttr>(page->attr);
}

} // namespace

TextOperators::TextOperators(HPDF_Page page) : page_(page) {}

void TextOperators::write(std::string_view bytes)
{
    if (status_ != HPDF_OK)
        return;
    if (HPDF_Stream_Write(attributes(page_)->stream, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                          static_cast<HPDF_UINT>(bytes.size()))
        != HPDF_OK)
        status_ = HPDF_CheckError(page_->error);
}

void TextOperators::write_real(HPDF_REAL value, std::string_view then)
{
    // libharu's own number format, so the stream is byte for byte what its operators write.
    char buffer[64];
    // The number is confined to the first half of the buffer, which leaves the second half for the
    // suffix; the longest one passed here is four bytes.
    char* end = HPDF_FToA(buffer, value, buffer + 32);
    std::memcpy(end, then.data(), then.size());
    write({buffer, static_cast<std::size_t>(end - buffer) + then.size()});
}

void TextOperators::begin()
{
    write("BT\012");
}

void TextOperators::end()
{
    write("ET\012");
}

bool TextOperators::refuse_unless(bool valid, HPDF_STATUS error)
{
    // An earlier failure wins: no second error is raised, yet the result is still true, so the
    // caller stops either way. A NaN fails the range comparisons and is refused like any other bad
    // value.
    if (!valid && status_ == HPDF_OK)
        status_ = HPDF_RaiseError(page_->error, error, 0);
    return status_ != HPDF_OK;
}

void TextOperators::font(HPDF_Font font, HPDF_REAL size)
{
    if (refuse_unless(size > 0 && size <= HPDF_MAX_FONTSIZE, HPDF_PAGE_INVALID_FONT_SIZE))
        return;
    const char* name = HPDF_Page_GetLocalFontName(page_, font);
    if (!name) {
        status_ = HPDF_RaiseError(page_->error, HPDF_PAGE_INVALID_FONT, 0);
        return;
    }
    if (HPDF_Stream_WriteEscapeName(attributes(page_)->stream, name) != HPDF_OK) {
        status_ = HPDF_CheckError(page_->error);
        return;
    }
    write(" ");
    write_real(size, " Tf\012");
    HPDF_GState state = attributes(page_)->gstate;
    state->font = font;
    state->font_size = size;
    state->writing_mode = static_cast<HPDF_FontAttr>(font->attr)->writing_mode;
}

void TextOperators::fill(HPDF_REAL r, HPDF_REAL g, HPDF_REAL b)
{
    const auto channel = [](HPDF_REAL v) { return v >= 0 && v <= 1; };
    if (refuse_unless(channel(r) && channel(g) && channel(b), HPDF_PAGE_OUT_OF_RANGE))
        return;
    write_real(r, " ");
    write_real(g, " ");
    write_real(b, " rg\012");
    HPDF_GState state = attributes(page_)->gstate;
    state->rgb_fill = {r, g, b};
    state->cs_fill = HPDF_CS_DEVICE_RGB;
}

void TextOperators::word_space(HPDF_REAL value)
{
    if (refuse_unless(value >= HPDF_MIN_WORDSPACE && value <= HPDF_MAX_WORDSPACE, HPDF_PAGE_OUT_OF_RANGE))
        return;
    write_real(value, " Tw\012");
    // show() reads this back to decide whether white space without width still advances.
    attributes(page_)->gstate->word_space = value;
}

void TextOperators::move(HPDF_REAL x, HPDF_REAL y)
{
    write_real(x, " ");
    write_real(y, " Td\012");
}

void TextOperators::show(std::string_view text, const WidthTable& widths)
{
    if (status_ != HPDF_OK)
        return;
    // Without a NUL, find() gives npos, which min() turns into the full length.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    // libharu draws nothing for text that advances by nothing: every byte without width and no
    // word spacing on its white space.
    unsigned long width = 0;
    bool white_space = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        width += widths[byte];
        white_space = white_space || HPDF_IS_WHITE_SPACE(byte);
    }
    // A lone space of width 0 is still written when the word space is 2, but not when it is 0.
    // Empty text has neither width nor white space, so it stops here too.
    if (width == 0 && !(white_space && attributes(page_)->gstate->word_space != 0))
        return;
    if (HPDF_Stream_WriteEscapeText2(attributes(page_)->stream, text.data(), static_cast<HPDF_UINT>(text.size()))
        != HPDF_OK) {
        status_ = HPDF_CheckError(page_->error);
        return;
    }
    write(" Tj\012");
}

} // namespace pdf

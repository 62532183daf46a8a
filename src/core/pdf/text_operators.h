#pragma once
// Text operators written straight into a page's content stream. libharu's own operator functions
// clear a 512-byte buffer on each call and measure the text again to move a text position nobody
// reads; on a long document that was a fifth of the drawing. These write the same bytes and leave
// libharu's graphics state as its functions would, so its operators can follow on the same page.
// The text state (font, fill, word space) and `move` suit any font; `show` is for a core
// (single-byte) font's text, whose bytes are written as they are.

#include "core/pdf/line_breaker.h"

#include <hpdf.h>

#include <string_view>

namespace pdf {

class TextOperators {
public:
    explicit TextOperators(HPDF_Page page);

    // BT / ET. Between them libharu's state does not change mode: its own text operators are
    // not to be called until end().
    void begin();
    void end();
    // Values libharu refuses (a font size over 600, word space over 300, a colour channel outside
    // 0–1) are refused the same way: its error handler hears of them and nothing more is written.
    // "/F1 11 Tf"; the font joins the page's resources.
    void font(HPDF_Font font, HPDF_REAL size);
    // "r g b rg"
    void fill(HPDF_REAL r, HPDF_REAL g, HPDF_REAL b);
    // "v Tw"
    void word_space(HPDF_REAL value);
    // "x y Td" from the text object's start: only right after begin().
    void move(HPDF_REAL x, HPDF_REAL y);
    // "(text) Tj", the text cut at its first NUL; nothing when the text would advance by
    // nothing, as libharu skips it. `widths` are the current font's.
    void show(std::string_view text, const WidthTable& widths);
    // Operators made elsewhere for the text object (GlyphRun's), written as they are.
    void write_operators(std::string_view operators) { write(operators); }

private:
    // Raises `error` unless `valid`; whether writing has stopped.
    bool refuse_unless(bool valid, HPDF_STATUS error);
    void write(std::string_view bytes);
    void write_real(HPDF_REAL value, std::string_view then);

    HPDF_Page page_;
    // After the first failed write nothing more is written; libharu's error handler has it.
    HPDF_STATUS status_ = HPDF_OK;
};

} // namespace pdf

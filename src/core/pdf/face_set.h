// Which face draws each character, and what that costs in width: the one place where a font is
// chosen for text, used by every path of the layout layer that measures or draws text.
#pragma once

#include "core/pdf/embedded_font.h"
#include "core/pdf/font_files.h"
#include "core/pdf/line_breaker.h"
#include "core/pdf/missing_characters.h"
#include "core/pdf/text_style.h"

#include <hpdf.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace pdf {

// A face that draws text: a core face (numbered as `Font`), or after them an embedded TrueType face.
using FaceId = std::uint8_t;

// What libharu reported last, as its error handler recorded it.
struct HpdfError {
    HPDF_STATUS status = HPDF_OK;
    HPDF_STATUS detail = 0;
};

class FaceSet {
public:
    static constexpr std::size_t core_faces = 8;
    static constexpr std::size_t shown_missing = 5;

    struct Choice {
        FaceId face = 0;
        bool missing = false;   // drawn as the replacement mark
        std::uint16_t width = 0; // thousandths of the font size
    };

    FaceSet(HPDF_Doc doc, HpdfError& error, const FontFiles& files);
    FaceSet(const FaceSet&) = delete;
    FaceSet& operator=(const FaceSet&) = delete;

    // The face for `c` in text set in `font`: the core face itself for what WinAnsi covers; else
    // the first embedded face with a glyph for it, the DejaVu face of the same style before the
    // plainer ones and the CJK face last; else the replacement mark in the first of those faces
    // that has one, or "?" in the core face.
    Choice choose(Font font, char32_t c);

    static bool is_core(FaceId face) { return face < core_faces; }
    // The WinAnsi widths of a core face (loads it on first use).
    const WidthTable& core_widths(FaceId face);
    // The code drawn for a chosen character: a WinAnsi byte in a core face, a UTF-16 code unit in
    // an embedded one.
    static char32_t drawn_code(const Choice& choice, char32_t c);

    // The libharu font that draws `face`, made on first use; notes that `code` (as drawn) was
    // drawn in it.
    HPDF_Font font_for_drawing(FaceId face);
    void note_drawn(FaceId face, char32_t code);
    void note_missing(char32_t c);

    // libharu's UTF-8 encoder, registered on first use: embedded text and text strings beyond
    // Latin-1 go through it.
    HPDF_Encoder utf8_encoder();

    const MissingCharacters& missing() const { return missing_; }
    // The characters missing so far; the count starts over.
    MissingCharacters take_missing() { return std::exchange(missing_, MissingCharacters()); }
    // Before the file is written: cuts the embedded fonts down to what was drawn.
    void finish();

private:
    enum class Slot : std::uint8_t { Sans, SansBold, SansOblique, SansBoldOblique, Mono, Cjk };
    static constexpr std::size_t slot_count = 6;

    struct Embedded {
        const FontFile* file = nullptr;
        enum class State { Untried, Loaded, Unavailable } state = State::Untried;
        HPDF_FontDef def = nullptr;
        const char* name = nullptr;
        HPDF_Font font = nullptr;
        std::vector<std::int16_t> widths; // per code point of the BMP: -1 not looked up, -2 no glyph
        std::vector<bool> drawn;
    };

    bool load(Embedded& face);
    // The width of `c` in an embedded face, or -1 when it has no glyph.
    int embedded_width(std::size_t slot, char32_t c);
    Choice resolve(Font font, char32_t c);
    Choice replacement(Font font);
    static FaceId face_of(std::size_t slot) { return static_cast<FaceId>(core_faces + slot); }

    HPDF_Doc doc_;
    HpdfError& error_;
    FontFiles files_;
    bool utf_encodings_ = false;
    std::array<HPDF_Font, core_faces> core_fonts_{};
    std::array<WidthTable, core_faces> core_widths_{};
    std::array<Embedded, slot_count> embedded_;
    // Per core face and BMP code point: 0 not chosen yet, else the choice packed by pack().
    std::array<std::vector<std::uint32_t>, core_faces> chosen_;
    std::array<Choice, core_faces> replacements_{};
    std::array<bool, core_faces> have_replacement_{};
    MissingCharacters missing_;
};

} // namespace pdf

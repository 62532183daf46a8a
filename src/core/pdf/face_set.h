// Which face draws each character, and what that costs in width: the one place where a font is
// chosen for text, used by every path of the layout layer that measures or draws text.
#pragma once

#include "core/pdf/embedded_font.h"
#include "core/pdf/emoji_pictures.h"
#include "core/pdf/font_files.h"
#include "core/pdf/glyph_codes.h"
#include "core/pdf/line_breaker.h"
#include "core/pdf/missing_characters.h"
#include "core/pdf/script_info.h"
#include "core/pdf/text_style.h"

#include <hpdf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct hb_font_t;

namespace pdf {

// A face that draws text: a core face (numbered as `Font`), or after them an embedded TrueType
// face, or the colour emoji face, whose glyphs are drawn as pictures.
using FaceId = std::uint8_t;

// What libharu reported last, as its error handler recorded it.
struct HpdfError {
    HPDF_STATUS status = HPDF_OK;
    HPDF_STATUS detail = 0;
};

class FaceSet {
public:
    static constexpr std::size_t core_faces = 8;
    static constexpr FaceId emoji_face = 255;
    static constexpr std::size_t shown_missing = 5;

    struct Choice {
        FaceId face = 0;
        bool missing = false;    // drawn as the replacement mark
        bool shaping = false;    // text holding the character needs shaping (script::needs_shaping)
        std::uint16_t width = 0; // thousandths of the font size
    };

    // The face for one grapheme cluster that is shaped.
    struct ClusterChoice {
        FaceId face = 0;
        bool missing = false;    // no face has its first character
        char32_t uncovered = 0;  // a character of it the face lacks (drawn as the face's .notdef)
    };

    // The glyph of an embedded face as written: its code, and the width the font gives the code.
    struct Code {
        char16_t code = 0;
        std::int16_t width = 0;
    };

    FaceSet(HPDF_Doc doc, HpdfError& error, const FontFiles& files);
    ~FaceSet();
    FaceSet(const FaceSet&) = delete;
    FaceSet& operator=(const FaceSet&) = delete;

    // The face for `c` in text set in `font`: the core face itself for what WinAnsi covers; else
    // the first embedded face with a glyph for it: the family of its script (bold for bold
    // text, where the family has one), the DejaVu face of the same style before the plainer
    // ones, the CJK face, the fallback faces; else the replacement mark in the first of those
    // faces that has one, or "?" in the core face. Characters beyond the BMP are only drawn
    // shaped (choose_cluster): here they are marks.
    Choice choose(Font font, char32_t c);
    // The face for a grapheme cluster `cluster` (its `n` code points that show) in `font`,
    // among the faces choose() would try for its first character, the family of the `context`
    // script first for punctuation and marks shared by scripts: the first that has every
    // character, else the first that has the first one.
    ClusterChoice choose_cluster(Font font, const char32_t* cluster, std::size_t n, script::Script context);
    // Whether the colour emoji face has a picture for the cluster's first character.
    bool has_emoji(char32_t c);

    static bool is_core(FaceId face) { return face < core_faces; }
    static bool is_emoji(FaceId face) { return face == emoji_face; }
    // The WinAnsi widths of a core face (loads it on first use).
    const WidthTable& core_widths(FaceId face);
    // The code drawn for a chosen character: a WinAnsi byte in a core face, a UTF-16 code unit in
    // an embedded one.
    static char32_t drawn_code(const Choice& choice, char32_t c);

    // The libharu font that draws `face`, made on first use; notes that `code` (as drawn) was
    // drawn in it.
    HPDF_Font font_for_drawing(FaceId face);
    void note_drawn(FaceId face, char32_t code);
    // Notes the WinAnsi bytes written in core `face`, for the glyphs its embedded face keeps.
    void note_core_text(FaceId face, std::string_view bytes)
    {
        std::array<bool, 256>& drawn = core_drawn_[face];
        for (const char c : bytes)
            drawn[static_cast<unsigned char>(c)] = true;
    }
    void note_missing(char32_t c);

    // The HarfBuzz font of an embedded face or the emoji face.
    hb_font_t* shaping_font(FaceId face);
    // The file of an embedded face.
    const FontFile& file_of(FaceId face) { return embedded(face).file; }
    // The glyph an embedded face maps `c` to, or 0.
    std::uint32_t glyph_of(FaceId face, char32_t c);
    // The code that draws `glyph` of embedded `face` standing for `text`: the character's own
    // code when the glyph is the one the font maps that single character to, else a code of its
    // own (GlyphCodes). With `in_span` the text is carried by a marked-content span around the
    // glyphs of the cluster, and the glyph gets the code of whichever character of `text` it is
    // the glyph of, or a code without text.
    Code glyph_code(FaceId face, std::uint32_t glyph, std::u16string_view text, bool in_span);
    // A face to carry the text of emoji pictures, in invisible space glyphs; emoji_face when
    // there is none.
    FaceId text_layer_face(Font font);
    // The code of a space glyph of `face` `width` wide that stands for `text`.
    Code text_code(FaceId face, std::u16string_view text, std::int16_t width);
    // The picture of a glyph of the emoji face.
    const EmojiPictures::Picture* emoji_picture(std::uint32_t glyph);

    // libharu's UTF-8 encoder, registered on first use: embedded text and text strings beyond
    // Latin-1 go through it.
    HPDF_Encoder utf8_encoder();

    const MissingCharacters& missing() const { return missing_; }
    // The characters missing so far; the count starts over.
    MissingCharacters take_missing() { return std::exchange(missing_, MissingCharacters()); }
    // Before the file is written: cuts the embedded fonts down to what was drawn, and embeds
    // each core font used as a subset of its face of the same widths (FontFiles::core).
    void finish();

private:
    enum class Slot : std::uint8_t { Sans, SansBold, SansOblique, SansBoldOblique, Mono, Cjk };
    // Embedded faces tried for one character, in order.
    struct Candidates {
        std::array<std::size_t, 24> list{};
        std::size_t size = 0;
        void add(std::size_t slot);
    };

    struct Embedded {
        FontFile file;
        enum class State { Untried, Loaded, Unavailable } state = State::Untried;
        HPDF_FontDef def = nullptr;
        const char* name = nullptr;
        HPDF_Font font = nullptr;
        hb_font_t* shaping = nullptr;
        std::vector<std::int16_t> widths; // per code point of the BMP: -1 not looked up, -2 no glyph
        std::vector<bool> drawn;
        GlyphCodes codes;
    };

    bool load(Embedded& face);
    void embed_core_fonts();
    // The width of `c` in an embedded face, or -1 when it has no glyph.
    int embedded_width(std::size_t slot, char32_t c);
    bool covers(std::size_t slot, char32_t c);
    // The slot of a file, added on first use.
    std::size_t slot_of(const FontFile& file);
    // The faces choose() tries for `c` in `font`, the family of `first_script` first.
    void candidates(Font font, char32_t c, script::Script first_script, Candidates& out);
    void add_script_faces(Font font, script::Script script, Candidates& out);
    Choice resolve(Font font, char32_t c);
    // Candidates for a character of `own` script, by font, `first` script and `own` script.
    std::unordered_map<std::uint32_t, Candidates> candidates_;
    Choice replacement(Font font);
    static FaceId face_of(std::size_t slot) { return static_cast<FaceId>(core_faces + slot); }
    Embedded& embedded(FaceId face) { return *embedded_[face - core_faces]; }

    HPDF_Doc doc_;
    HpdfError& error_;
    FontFiles files_;
    bool utf_encodings_ = false;
    std::array<HPDF_Font, core_faces> core_fonts_{};
    std::array<WidthTable, core_faces> core_widths_{};
    std::array<std::array<bool, 256>, core_faces> core_drawn_{};
    std::vector<std::unique_ptr<Embedded>> embedded_;
    // Per core face and BMP code point: 0 not chosen yet, else the choice packed by pack().
    std::array<std::vector<std::uint32_t>, core_faces> chosen_;
    std::array<Choice, core_faces> replacements_{};
    std::array<bool, core_faces> have_replacement_{};
    std::unique_ptr<EmojiPictures> emoji_pictures_;
    hb_font_t* emoji_font_ = nullptr;
    bool emoji_tried_ = false;
    MissingCharacters missing_;
};

} // namespace pdf

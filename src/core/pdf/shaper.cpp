/*
 * Opens font files for HarfBuzz and turns stretches of text into positioned glyphs. font() hands
 * out fonts from a process-wide table behind a mutex, and shape() runs text through the object's
 * own buffer_, emptied and refilled on each call. Fonts can thus be shared between threads, while
 * one Shaper serves one call at a time. Results are scaled from font units to thousandths of the
 * font size.
 */
#include "core/pdf/shaper.h"

#include "core/pdf/script_info.h"

#include <QFile>

#include <hb.h>

#include <map>
#include <mutex>
#include <utility>

namespace pdf {

namespace {

struct OpenFonts {
    std::mutex lock;
    std::map<std::pair<QString, int>, hb_font_t*> fonts; // nullptr: the file could not be read
};

// Never freed: the fonts live as long as the process, and stay reachable for leak checkers.
OpenFonts& open_fonts()
{
    static auto* fonts = new OpenFonts;
    return *fonts;
}

unsigned units_per_em(hb_font_t* font)
{
    // A zero would make the divisions in advance_of() and shape() infinite; 1000 leaves font units
    // unscaled.
    const unsigned upem = hb_face_get_upem(hb_font_get_face(font));
    return upem == 0 ? 1000 : upem;
}

} // namespace

Shaper::Shaper() : buffer_(hb_buffer_create()) {}

Shaper::~Shaper()
{
    hb_buffer_destroy(buffer_);
}

hb_font_t* Shaper::font(const FontFile& file)
{
    if (!file.available())
        return nullptr;
    OpenFonts& open = open_fonts();
    const std::lock_guard<std::mutex> guard(open.lock);
    const auto key = std::make_pair(file.path, file.index);
    const auto found = open.fonts.find(key);
    // A stored nullptr counts as found, so a file that failed once is not opened again.
    if (found != open.fonts.end())
        return found->second;
    hb_font_t* font = nullptr;
    // Mapped, not read: the emoji font is ten megabytes, of which a few glyphs are used.
    if (hb_blob_t* blob = hb_blob_create_from_file_or_fail(QFile::encodeName(file.path).constData())) {
        hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file.index));
        // The face holds its own reference to the blob, and later the font to the face, so the
        // local ones are dropped.
        hb_blob_destroy(blob);
        // HarfBuzz makes a face even from data that is no font; such a face has no glyphs.
        if (hb_face_get_glyph_count(face) > 0) {
            font = hb_font_create(face);
            const int upem = static_cast<int>(hb_face_get_upem(face));
            hb_font_set_scale(font, upem, upem);
            hb_font_make_immutable(font);
        }
        hb_face_destroy(face);
    }
    open.fonts[key] = font;
    return font;
}

std::uint32_t Shaper::glyph_of(hb_font_t* font, char32_t c)
{
    hb_codepoint_t glyph = 0;
    return font && hb_font_get_nominal_glyph(font, c, &glyph) ? glyph : 0;
}

float Shaper::advance_of(hb_font_t* font, std::uint32_t glyph)
{
    // With 2048 units per em, an advance of 1024 gives 1024 * 1000 / 2048 = 500.
    return static_cast<float>(hb_font_get_glyph_h_advance(font, glyph)) * 1000.0f / static_cast<float>(units_per_em(font));
}

void Shaper::shape(hb_font_t* font, const char32_t* text, std::size_t length, std::size_t start, std::size_t count,
                   int script, bool right_to_left, std::vector<ShapedGlyph>& glyphs)
{
    glyphs.clear();
    hb_buffer_clear_contents(buffer_);
    // With start 5, the first code point added has cluster 5, not 0.
    hb_buffer_add_utf32(buffer_, reinterpret_cast<const std::uint32_t*>(text), static_cast<int>(length),
                        static_cast<unsigned>(start), static_cast<int>(count));
    hb_buffer_set_direction(buffer_, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    const hb_script_t hb_script = hb_script_from_iso15924_tag(script::iso15924_tag(script));
    hb_buffer_set_script(buffer_, hb_script == HB_SCRIPT_INVALID ? HB_SCRIPT_UNKNOWN : hb_script);
    hb_buffer_set_flags(buffer_, static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES));
    hb_shape(font, buffer_, nullptr, 0);

    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &n);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer_, nullptr);
    const float scale = 1000.0f / static_cast<float>(units_per_em(font));
    // Code points can merge into one glyph or split into several, so n need not equal count.
    glyphs.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        glyphs[i] = {info[i].codepoint, info[i].cluster, static_cast<float>(position[i].x_advance) * scale,
                     static_cast<float>(position[i].x_offset) * scale, static_cast<float>(position[i].y_offset) * scale};
    }
}

} // namespace pdf

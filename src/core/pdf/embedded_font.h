// An embedded TrueType font's PDF objects cut down to the characters a document drew: libharu
// lists every character of the font and embeds most of the file.
#pragma once

#include <QByteArray>

#include <hpdf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

// A code drawn in an embedded font: a character drawn as its own glyph (its code is the
// character), or a glyph the shaper chose with a code of its own (GlyphCodes).
struct DrawnCharacter {
    char16_t code = 0;
    std::int16_t width = 0;  // thousandths of the font size
    std::uint16_t glyph = 0; // in the font file
    std::u16string text;     // what the code stands for; empty for none (a span carries it)
};

// HPDF_GetFont(doc, name, "UTF-8") for the embedded TrueType font `def` loaded as `name`, without
// libharu's cost of mapping all 65536 codes through the font's cmap for widths and a glyph map,
// which trim_embedded_font replaces anyway: a large CJK font would take a tenth of a second.
HPDF_Font embedded_font(HPDF_Doc doc, HPDF_FontDef def, const char* name);

// Call once, after the last text in `font` was drawn and before the document is written.
// `drawn` is sorted by code, each code once. Afterwards the font's widths and its CID-to-glyph
// map list only the drawn codes, its font program holds only their glyphs (with the parts
// their composite glyphs are made of, which libharu's own subset can miss), and its ToUnicode map
// is a valid one that gives each drawn code its text, so that text extraction and search find
// the words. `file` is the font file
// (`face` its face in a collection); one that cannot be read as TrueType leaves the font program
// to libharu. `font` must come from HPDF_GetFont with the "UTF-8" encoder and an embedded
// TrueType file.
void trim_embedded_font(HPDF_Font font, const std::vector<DrawnCharacter>& drawn, const QByteArray& file, int face);

} // namespace pdf

// An embedded TrueType font's PDF objects cut down to the characters a document drew: libharu
// lists every character of the font and embeds most of the file.
#pragma once

#include "core/pdf/truetype_subset.h"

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

// A ToUnicode map of the WinAnsi encoding, a stream object of the document `core_font` belongs
// to, for every core font to share; nullptr when it cannot be made.
HPDF_Dict win_ansi_to_unicode(HPDF_Font core_font);

// Turns a core font of libharu (a standard font, named but not embedded, in WinAnsiEncoding)
// into an embedded simple TrueType font: `subset` of the face `name` (its PostScript name),
// which holds the glyphs of the codes `drawn`. The encoding stays, and the font's widths become
// its /Widths, so every glyph is placed where the text was laid out and the page's bytes do not
// change. `fixed_pitch` for a monospaced face; `to_unicode` from win_ansi_to_unicode.
void embed_core_font(HPDF_Font font, const CharacterSubset& subset, const std::vector<unsigned char>& drawn,
                     const char* name, bool fixed_pitch, HPDF_Dict to_unicode);

} // namespace pdf

// A TrueType font program cut down to the glyphs a document draws, for embedding.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace pdf {

struct TrueTypeSubset {
    QByteArray program;                 // the font program; empty when the font could not be read
    std::vector<std::uint16_t> glyph_ids; // the new id of each glyph asked for, in the same order
};

// What a font descriptor says of a face, in thousandths of the em.
struct TrueTypeMetrics {
    int ascent = 0;
    int descent = 0;
    int cap_height = 0;
    int italic_angle = 0; // degrees, negative for text leaning right
    int stem_v = 0;       // the width of vertical stems, estimated from the weight class
    int bbox[4] = {0, 0, 0, 0};
};

// A subset for a simple (single-byte) font, reached by character rather than by glyph id.
struct CharacterSubset {
    QByteArray program; // empty when the font could not be read
    TrueTypeMetrics metrics;
    std::vector<bool> found; // per character asked for: whether the font has a glyph for it
};

// Keeps glyph 0 (.notdef), the `glyphs` asked for and every glyph their composite glyphs are built
// from, renumbered from 0 in the order of their old ids; the tables a PDF reader needs of a font
// that is only reached through a CID-to-glyph map (glyf, loca, hmtx, hhea, maxp, head and the
// hinting programs cvt, fpgm, prep). `face` is the face of a font collection (.ttc), 0 for a
// plain .ttf. A font it cannot read gives an empty program.
TrueTypeSubset subset_truetype(const QByteArray& file, int face, const std::vector<std::uint16_t>& glyphs);

// The glyphs of `characters` (in the font's Unicode character map) in a program that a simple
// TrueType font with a standard encoding can use: besides the tables above, a (3,1) character map
// of just these characters, OS/2 and a post table without glyph names. Without `hinting` the
// hinting programs and every glyph's instructions are left out. `advances`, when given, holds
// each character's advance in thousandths of the em, which the program's metrics then say (the
// first one where two characters share a glyph), so that they agree with the widths a PDF font
// gives the codes.
CharacterSubset subset_truetype_characters(const QByteArray& file, const std::vector<char16_t>& characters,
                                           bool hinting, const std::vector<int>& advances = {});

} // namespace pdf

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

// Keeps glyph 0 (.notdef), the `glyphs` asked for and every glyph their composite glyphs are built
// from, renumbered from 0 in the order of their old ids; the tables a PDF reader needs of a font
// that is only reached through a CID-to-glyph map (glyf, loca, hmtx, hhea, maxp, head and the
// hinting programs cvt, fpgm, prep). `face` is the face of a font collection (.ttc), 0 for a
// plain .ttf. A font it cannot read gives an empty program.
TrueTypeSubset subset_truetype(const QByteArray& file, int face, const std::vector<std::uint16_t>& glyphs);

} // namespace pdf

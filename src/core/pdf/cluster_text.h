// How the glyphs of one shaped cluster carry its text, so that copying, search and text
// extraction give the characters back in their own order. One glyph carries the cluster's text
// itself (its code's ToUnicode entry). Several glyphs (a base and its marks, a vowel sign drawn
// before the consonant it follows, parts of a conjunct) are drawn inside a marked-content span
// whose ActualText is the cluster's text: readers then take the span as one piece of text from
// where its first glyph is drawn to where its last one ends. So the first glyph drawn is the one
// standing on the baseline at the cluster's left edge, and the last one is drawn reaching the
// cluster's right edge.
#pragma once

#include "core/pdf/shaper.h"

#include <cstddef>
#include <vector>

namespace pdf {

class ClusterText {
public:
    // `glyphs` as the shaper gave them (visual order, left to right).
    void plan(const ShapedGlyph* glyphs, std::size_t count);

    // The glyphs' indices in the order to draw them.
    const std::vector<std::size_t>& order() const { return order_; }
    // Where each glyph goes, in thousandths of the font size from the cluster's left edge.
    double x(std::size_t glyph) const { return x_[glyph]; }
    // The cluster's width, where the last glyph drawn reaches.
    double width() const { return width_; }
    // Whether a span carries the text: more than one glyph.
    bool in_span() const { return order_.size() > 1; }

private:
    std::vector<std::size_t> order_;
    std::vector<double> x_;
    double width_ = 0;
};

} // namespace pdf

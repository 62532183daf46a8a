#include "core/pdf/cluster_text.h"

#include <algorithm>
#include <numeric>

namespace pdf {

void ClusterText::plan(const ShapedGlyph* glyphs, std::size_t count)
{
    x_.resize(count);
    order_.resize(count);
    double pen = 0;
    for (std::size_t g = 0; g < count; ++g) {
        x_[g] = pen + glyphs[g].x_offset;
        pen += glyphs[g].advance;
    }
    width_ = pen;
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    if (count < 2)
        return;
    // First the leftmost glyph on the baseline that takes room of its own (a base, not a mark).
    std::size_t first = 0;
    bool found = false;
    for (std::size_t g = 0; g < count; ++g) {
        const bool base = glyphs[g].advance > 0 && glyphs[g].y_offset == 0;
        if (base && (!found || x_[g] < x_[first])) {
            first = g;
            found = true;
        }
    }
    std::rotate(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(first),
                order_.begin() + static_cast<std::ptrdiff_t>(first) + 1);
}

} // namespace pdf

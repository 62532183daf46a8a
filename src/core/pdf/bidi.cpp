#include "core/pdf/bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <numeric>

namespace pdf::bidi {

static_assert(sizeof(Type) == sizeof(FriBidiCharType));
static_assert(sizeof(Level) == sizeof(FriBidiLevel));
static_assert(sizeof(char32_t) == sizeof(FriBidiChar));

bool may_be_right_to_left(char32_t c)
{
    if (c < 0x0590)
        return false;
    return (c <= 0x08FF)                         // Hebrew, Arabic, Syriac, Thaana, NKo, ...
        || (c >= 0xFB1D && c <= 0xFDFF)          // Hebrew and Arabic presentation forms A
        || (c >= 0xFE70 && c <= 0xFEFF)          // Arabic presentation forms B
        || (c >= 0x10800 && c <= 0x10FFF)        // historic right-to-left scripts
        || (c >= 0x1E800 && c <= 0x1EFFF)        // Adlam, Arabic mathematical letters, ...
        || c == 0x200F || c == 0x202B || c == 0x202E || c == 0x2067; // RLM, RLE, RLO, RLI
}

bool resolve_paragraph(const char32_t* text, std::size_t n, Type* types, Level* levels)
{
    if (n == 0)
        return false;
    const auto* str = reinterpret_cast<const FriBidiChar*>(text);
    const auto len = static_cast<FriBidiStrIndex>(n);
    fribidi_get_bidi_types(str, len, types);
    std::vector<FriBidiBracketType> brackets(n);
    fribidi_get_bracket_types(str, len, types, brackets.data());
    FriBidiParType base = FRIBIDI_PAR_ON; // the first strong character decides
    if (fribidi_get_par_embedding_levels_ex(types, brackets.data(), len, &base, levels) == 0) {
        std::fill(levels, levels + n, Level{0}); // out of memory: left to right as written
        return false;
    }
    return FRIBIDI_IS_RTL(base);
}

char32_t mirrored(char32_t c)
{
    FriBidiChar mirror = 0;
    return fribidi_get_mirror_char(c, &mirror) ? static_cast<char32_t>(mirror) : c;
}

void visual_order(const Type* types, const Level* levels, std::size_t start, std::size_t n, bool rtl,
                  std::vector<std::int32_t>& order)
{
    order.resize(n);
    std::iota(order.begin(), order.end(), static_cast<std::int32_t>(start));
    if (n == 0)
        return;
    // FriBidi resets the levels of trailing white space, so it works on a copy.
    std::vector<FriBidiLevel> line(levels + start, levels + start + n);
    const FriBidiLevel done = fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types + start,
                                                   static_cast<FriBidiStrIndex>(n), 0,
                                                   rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR, line.data(), nullptr,
                                                   order.data());
    if (done == 0)
        std::iota(order.begin(), order.end(), static_cast<std::int32_t>(start));
}

} // namespace pdf::bidi

// Right-to-left text through GNU FriBidi: the Unicode bidirectional algorithm and mirrored
// brackets, so a left-to-right drawing of the visual order shows Hebrew and Arabic as they are
// read. Joining Arabic letters is the shaper's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdf::bidi {

using Type = std::uint32_t;  // FriBidiCharType
using Level = std::int8_t;   // FriBidiLevel

// Whether `c` can make a paragraph need the bidirectional algorithm: a letter of a
// right-to-left script, an Arabic digit or an explicit right-to-left control. Text without
// any of these is drawn left to right as it stands.
bool may_be_right_to_left(char32_t c);

// Resolves one paragraph (a text without line feeds): `types` and `levels` get one entry per
// character. Returns true when the paragraph is right-to-left: its first strong character is.
bool resolve_paragraph(const char32_t* text, std::size_t n, Type* types, Level* levels);

// The mirror image of `c` drawn in a right-to-left run (")" for "("), or `c` itself.
char32_t mirrored(char32_t c);

// The drawing order, left to right, of the characters [start, start + n) that form one line of
// a resolved paragraph: `order` gets their indices. `levels` is taken as it is; white space
// at the end of the line goes to the paragraph's side (rule L1).
void visual_order(const Type* types, const Level* levels, std::size_t start, std::size_t n, bool rtl,
                  std::vector<std::int32_t>& order);

} // namespace pdf::bidi

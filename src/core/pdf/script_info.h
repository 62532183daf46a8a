// What the PDF layer needs to know of a character beyond its glyph: its script, whether drawing it
// takes text shaping, whether it starts a colour emoji. ICU's character properties.
#pragma once

#include <cstddef>

namespace pdf::script {

// An ICU script code (UScriptCode).
using Script = int;

constexpr Script common = 0;    // USCRIPT_COMMON: punctuation, digits, symbols shared by scripts
constexpr Script inherited = 1; // USCRIPT_INHERITED: marks that take the script of their base

Script of(char32_t c);

// Whether the letters of `script` map one to one onto glyphs, so that drawing them needs neither
// reordering, joining nor mark placement: Latin, Greek, Cyrillic, Armenian, Georgian, Ethiopic,
// Chinese, Japanese, Korean and the like. Common and Inherited count as simple.
bool is_simple(Script script);

// Whether text holding `c` needs shaping to be drawn right: a combining mark, a letter of a script
// that is not simple, a right-to-left letter or control, a colour emoji, anything beyond the BMP.
bool needs_shaping(char32_t c);

// Whether `c` is drawn as a colour picture by itself (Unicode's Emoji_Presentation).
bool is_emoji_presentation(char32_t c);
// Whether the grapheme cluster `cluster` (n code points) is an emoji drawn in colour: it holds a
// character with emoji presentation not asked for as text (U+FE0E), an emoji asked for as one
// (U+FE0F), a keycap, or regional indicators (a flag).
bool is_emoji_cluster(const char32_t* cluster, std::size_t n);

// Unicode's default-ignorable code points: they change how text around them behaves but draw
// nothing. The soft hyphen is left out: WinAnsi draws it.
bool is_default_ignorable(char32_t c);

// The script's four-letter ISO 15924 code ("Deva"), as HarfBuzz takes it.
unsigned iso15924_tag(Script script);

} // namespace pdf::script

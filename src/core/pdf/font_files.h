// The TrueType font files embedded for the core fonts (Liberation, with Helvetica's and Courier's
// widths), and those that draw what the core fonts cannot: DejaVu for most scripts and
// symbols, WenQuanYi Zen Hei for Chinese, Japanese and Korean, Noto for the scripts that need a
// font of their own (South and South-East Asia, Hebrew, Arabic, Armenian, Georgian, Ethiopic and
// many more) and for symbols, Noto Color Emoji for emoji.
#pragma once

#include <QString>

#include <array>
#include <map>
#include <vector>

namespace pdf {

struct FontFile {
    QString path; // empty when the file is not installed
    int index = 0; // the face inside a font collection (.ttc)

    bool available() const { return !path.isEmpty(); }
};

// The faces of one script's family: its regular face and, where the family has one, its bold.
struct ScriptFont {
    FontFile regular;
    FontFile bold;
};

struct FontFiles {
    // Faces with the widths of the core faces, in the order of pdf::Font: Liberation Sans in the
    // four styles for Helvetica's, Liberation Mono for Courier's. Drawn in their place, embedded.
    std::array<FontFile, 8> core;
    FontFile sans;
    FontFile sans_bold;
    FontFile sans_oblique;
    FontFile sans_bold_oblique;
    FontFile mono;
    FontFile cjk;
    // By ICU script code; a script whose letters DejaVu or the CJK face draw has none.
    std::map<int, ScriptFont> scripts;
    // Noto Sans in the four styles of the sans faces: letters carrying combining marks, which it
    // stacks and places on every base, where DejaVu places a few.
    FontFile marked;
    FontFile marked_bold;
    FontFile marked_italic;
    FontFile marked_bold_italic;
    // Faces for symbols and letters the faces above lack, tried last, in this order.
    std::vector<FontFile> fallbacks;
    // Colour pictures (bitmaps) of emoji, drawn as images.
    FontFile emoji;

    // The script's family, or nullptr.
    const ScriptFont* for_script(int script) const;

    // The files of the Debian packages fonts-liberation2, fonts-dejavu-core, fonts-dejavu-extra,
    // fonts-wqy-zenhei, fonts-noto-core and fonts-noto-color-emoji, looked up once in the fonts folders of the data
    // directories (XDG_DATA_DIRS, usually /usr/local/share and /usr/share), and in
    // /usr/share/fonts. A missing file stays empty. A script's family is Noto Sans <script>,
    // else Noto Serif <script>, named after the script as Unicode names it ("Noto Sans
    // Devanagari", "Noto Serif Tibetan").
    static const FontFiles& installed();
};

} // namespace pdf

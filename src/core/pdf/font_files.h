// The TrueType font files that draw what the core fonts cannot: DejaVu for most scripts and
// symbols, WenQuanYi Zen Hei for Chinese, Japanese and Korean.
#pragma once

#include <QString>

namespace pdf {

struct FontFile {
    QString path; // empty when the file is not installed
    int index = 0; // the face inside a font collection (.ttc)

    bool available() const { return !path.isEmpty(); }
};

struct FontFiles {
    FontFile sans;
    FontFile sans_bold;
    FontFile sans_oblique;
    FontFile sans_bold_oblique;
    FontFile mono;
    FontFile cjk;

    // The files of the Debian packages fonts-dejavu-core, fonts-dejavu-extra and
    // fonts-wqy-zenhei, looked up once in the fonts folders of the data directories
    // (XDG_DATA_DIRS, usually /usr/local/share and /usr/share), and in /usr/share/fonts. A missing
    // file stays empty.
    static const FontFiles& installed();
};

} // namespace pdf

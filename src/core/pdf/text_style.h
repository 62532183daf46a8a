// How a piece of text looks: its core face, size and colour.
#pragma once

#include <QString>

namespace pdf {

// The core faces text is set in. A character the face's WinAnsi encoding lacks is drawn in an
// embedded TrueType face of the same style (see FaceSet).
enum class Font {
    Helvetica,
    HelveticaBold,
    HelveticaOblique,
    HelveticaBoldOblique,
    Courier,
    CourierBold,
    CourierOblique,
    CourierBoldOblique,
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// Where a piece of text leads when it is clicked: a web address (`uri`, as written), or a place in
// the document named with Document::add_destination (`destination`). Empty: nowhere.
struct LinkTarget {
    QString uri;
    QString destination;

    bool empty() const { return uri.isEmpty() && destination.isEmpty(); }
    bool operator==(const LinkTarget& o) const { return uri == o.uri && destination == o.destination; }
    bool operator!=(const LinkTarget& o) const { return !(*this == o); }
};

// A run of text in one style, one of the segments a line or paragraph can be made of.
struct TextSpan {
    QString text;
    Font font = Font::Helvetica;
    double size = 12; // points
    Rgb colour;
    bool underline = false;
    bool strike = false;
    // Points above the line's baseline (below when negative): raised and lowered text.
    double rise = 0;
    // Drawn on a marker-pen background.
    bool highlight = false;
    // A link annotation over the drawn text.
    LinkTarget link = {};
    // When set, names the place where the span's first piece is drawn (a destination), unless
    // that name is taken already.
    QString anchor = {};
};

// How one run of a styled paragraph is drawn: its face, colour and lines. The size is the
// document's current font size.
struct TextStyle {
    Font font = Font::Helvetica;
    Rgb color;
    bool underline = false;
    bool strike = false;
};

// A run of text in one style, as styled_multi_cell takes them.
struct Segment {
    QString text;
    TextStyle style;
};

} // namespace pdf

/*
 * Serves the built-in colour schemes by name. A table built on first use holds one palette per
 * coloured style, and find_palette scans it and hands out pointers into it, which stay good
 * because the table is constant and lives until the program ends. The two name lists are kept
 * apart from the table, so a style added to a list also needs a table row under the same name,
 * unless is_plain_style accepts it. Callers that get null draw without colours.
 */
#include "core/highlight/palette.h"

#include <vector>

namespace highlight {

namespace {

// The casts to quint8 keep the low eight bits, which is why no masks are needed: 0xF92672 shifted
// by 8 is 0xF926, and the cast leaves 0x26 for green.
constexpr Color rgb(unsigned hex)
{
    return {static_cast<quint8>(hex >> 16), static_cast<quint8>(hex >> 8), static_cast<quint8>(hex)};
}

// Colour with optional "b" (bold) and "i" (italic).
TokenStyle s(unsigned hex, const char* flags = "")
{
    TokenStyle style{rgb(hex)};
    // Flags may come in either order, and letters other than these two are ignored. The pointer is
    // read without a check, so it must be a terminated string, never null.
    for (const char* f = flags; *f; ++f) {
        style.bold = style.bold || *f == 'b';
        style.italic = style.italic || *f == 'i';
    }
    return style;
}

// The kinds after Plain, in TokenKind order.
struct Kinds {
    // The table fills these by position, so their order is part of every row. A row with too few
    // entries still compiles and leaves its last kinds at the default, black.
    TokenStyle keyword, type, string, number, comment, preprocessor, function, symbol, special, variable;
};

// Without a background the palette leaves the block unshaded, and is_dark then reports false.
Palette make(const char* name, unsigned foreground, std::optional<unsigned> background, const Kinds& k)
{
    Palette p;
    p.name = QString::fromLatin1(name);
    p.foreground = rgb(foreground);
    if (background)
        p.background = rgb(*background);
    // Palette::style indexes this array with the enum's value, so the order must follow TokenKind,
    // with Plain first as the foreground in regular weight. A new kind needs a place here, in
    // Kinds, in every table row and in TOKEN_KIND_COUNT.
    p.kinds = {TokenStyle{p.foreground}, k.keyword, k.type,     k.string, k.number,  k.comment,
               k.preprocessor,           k.function, k.symbol, k.special, k.variable};
    return p;
}

// Our own palettes, drawn after the well-known schemes of the same names. Light schemes keep
// the page white unless the scheme is known for a tinted background.
const std::vector<Palette>& palettes()
{
    // Initialised once, even when several threads ask first at the same time, and not changed
    // afterwards, so the addresses of its elements hold.
    static const std::vector<Palette> all = {
        // The main window's list.
        make("monokai", 0xF8F8F2, 0x272822,
             {s(0xF92672), s(0x66D9EF, "i"), s(0xE6DB74), s(0xAE81FF), s(0x75715E, "i"), s(0xF92672),
              s(0xA6E22E), s(0xF92672), s(0xAE81FF), s(0xFD971F)}),
        make("github", 0x24292E, 0xF6F8FA,
             {s(0xD73A49), s(0x6F42C1), s(0x032F62), s(0x005CC5), s(0x6A737D, "i"), s(0xD73A49),
              s(0x6F42C1), s(0xD73A49), s(0x22863A), s(0xE36209)}),
        make("vs", 0x000000, std::nullopt,
             {s(0x0000FF), s(0x2B91AF), s(0xA31515), s(0x000000), s(0x008000), s(0x808080),
              s(0x000000), s(0x000000), s(0xA31515), s(0x000080)}),
        make("atom-one-dark", 0xABB2BF, 0x282C34,
             {s(0xC678DD), s(0xE6C07B), s(0x98C379), s(0xD19A66), s(0x7F848E, "i"), s(0x61AEEE),
              s(0x61AEEE), s(0x56B6C2), s(0x56B6C2), s(0xE06C75)}),
        make("dracula", 0xF8F8F2, 0x282A36,
             {s(0xFF79C6), s(0x8BE9FD, "i"), s(0xF1FA8C), s(0xBD93F9), s(0x6272A4), s(0xFF79C6),
              s(0x50FA7B), s(0xFF79C6), s(0xFFB86C), s(0x8BE9FD)}),
        make("nord", 0xD8DEE9, 0x2E3440,
             {s(0x81A1C1, "b"), s(0x8FBCBB), s(0xA3BE8C), s(0xB48EAD), s(0x7B88A1, "i"), s(0x5E81AC),
              s(0x88C0D0), s(0x81A1C1), s(0xEBCB8B), s(0x8FBCBB)}),
        make("solarized", 0x657B83, 0xFDF6E3,
             {s(0x859900), s(0xB58900), s(0x2AA198), s(0xD33682), s(0x839496, "i"), s(0xCB4B16),
              s(0x268BD2), s(0x657B83), s(0xDC322F), s(0x268BD2)}),
        // The settings dialog's list.
        make("pygments", 0x000000, std::nullopt,
             {s(0x008000, "b"), s(0xB00040), s(0xBA2121), s(0x666666), s(0x3D7B7B, "i"), s(0x9C6500),
              s(0x0000FF), s(0x666666), s(0xAA5D1F, "b"), s(0x19177C)}),
        make("tango", 0x000000, 0xF8F8F8,
             {s(0x204A87, "b"), s(0x204A87), s(0x4E9A06), s(0x0000CF), s(0x8F5902, "i"), s(0x8F5902, "i"),
              s(0x000000), s(0xCE5C00, "b"), s(0xA06C00), s(0x000000)}),
        make("espresso", 0xBDAE9D, 0x2A211C,
             {s(0x43A8ED, "b"), s(0x6AB0DE), s(0x049B0A), s(0x44AA43), s(0x0066FF, "i"), s(0x8AA6C1),
              s(0xFF9358, "b"), s(0xBDAE9D), s(0x52E3F6), s(0xBDAE9D)}),
        make("zenburn", 0xCCCCCC, 0x303030,
             {s(0xF0DFAF), s(0xDFDFBF), s(0xCC9393), s(0xDCDCCC), s(0x7F9F7F), s(0xFFCFAF, "b"),
              s(0xEFEF8F), s(0xF0EFD0), s(0xDCA3A3), s(0xDCDCCC)}),
        make("kate", 0x1F1C1B, std::nullopt,
             {s(0x1F1C1B, "b"), s(0x0057AE), s(0xBF0303), s(0xB08000), s(0x898887, "i"), s(0x006E28),
              s(0x644A9B), s(0x1F1C1B), s(0xCA60CA), s(0x0057AE)}),
        make("breezedark", 0xCFCFC2, 0x232629,
             {s(0xCFCFC2, "b"), s(0x2980B9), s(0xF44F4F), s(0xF67400), s(0x7A7C7D), s(0x27AE60),
              s(0x8E44AD), s(0xCFCFC2), s(0x3DAEE9), s(0x27AEAE)}),
        make("haddock", 0x000000, std::nullopt,
             {s(0x0000FF), s(0x9C6500), s(0x008080), s(0x000000), s(0x008000, "i"), s(0x8B0000),
              s(0x000000), s(0x000000), s(0x800080), s(0x000000)}),
    };
    return all;
}

} // namespace

bool Palette::is_dark() const
{
    // An unshaded block lies on the page itself, which counts as light.
    if (!background)
        return false;
    // Relative luminance by the sRGB weights, without the gamma curve: enough to tell dark from light.
    const double luminance = 0.2126 * background->r + 0.7152 * background->g + 0.0722 * background->b;
    // The weights add up to 1, so the sum runs from 0 to 255 and 128 is its middle. Monokai's
    // 0x272822 gives about 39, dark; solarized's 0xFDF6E3 gives about 246, light.
    return luminance < 128;
}

const QStringList& window_style_names()
{
    static const QStringList names = {"default", "monokai", "github", "vs",
                                      "atom-one-dark", "dracula", "nord", "solarized"};
    return names;
}

const QStringList& settings_style_names()
{
    // "monochrome" stands here without a table row, as "default" does in the other list.
    static const QStringList names = {"pygments", "tango", "espresso", "zenburn",
                                      "kate", "monochrome", "breezedark", "haddock"};
    return names;
}

bool is_plain_style(const QString& style)
{
    return style.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0
        || style.compare(QLatin1String("monochrome"), Qt::CaseInsensitive) == 0;
}

const Palette* find_palette(const QString& style)
{
    // Compares whole names, and the first match wins, so names must differ by more than case.
    for (const Palette& p : palettes()) {
        if (p.name.compare(style, Qt::CaseInsensitive) == 0)
            return &p;
    }
    // Reached for plain styles and unknown names alike; is_plain_style tells the two apart.
    return nullptr;
}

} // namespace highlight

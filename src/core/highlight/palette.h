// The colours of each syntax style: one colour (and boldness, slant) per token kind.
#pragma once

#include "core/highlight/token.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

namespace highlight {

struct Color {
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;
    constexpr bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color& o) const { return !(*this == o); }
};

struct TokenStyle {
    Color color;
    bool bold = false;
    bool italic = false;
    bool operator==(const TokenStyle& o) const { return color == o.color && bold == o.bold && italic == o.italic; }
    bool operator!=(const TokenStyle& o) const { return !(*this == o); }
};

struct Palette {
    QString name;
    // The colour of plain text, and the block's shading; dark styles have one, so their light
    // text stays readable on a white page.
    Color foreground;
    std::optional<Color> background;
    // Indexed by TokenKind; Plain is the foreground.
    std::array<TokenStyle, TOKEN_KIND_COUNT> kinds;

    const TokenStyle& style(TokenKind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
    bool is_dark() const;
};

// The styles offered by the main window and by the settings dialog, in their lists' order.
const QStringList& window_style_names();
const QStringList& settings_style_names();

// Styles that draw code as it always was, no colour and no shading: "default", "monochrome".
bool is_plain_style(const QString& style);

// The palette of a style name (case ignored); null for the plain styles and
// for names no list holds.
const Palette* find_palette(const QString& style);

} // namespace highlight

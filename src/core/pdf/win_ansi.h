// Text for the PDF core fonts: WinAnsi (Windows-1252) bytes, the only characters they can show.
#pragma once

#include <QString>

#include <string>

namespace pdf {

// What happens to a line feed while encoding: kept for text that breaks lines at it, or turned
// into a space for text drawn on one line.
enum class LineFeeds { Keep, AsSpace };

// The WinAnsi byte for a UTF-16 code unit, or 0 when the core fonts have no glyph for it.
unsigned char win_ansi_byte(char16_t c);

// Appends `text` as WinAnsi bytes. Tabs and other white-space controls become spaces, carriage
// returns vanish, and every character without a glyph (controls, other scripts, emoji) is dropped.
void append_win_ansi(const QString& text, std::string& out, LineFeeds line_feeds);

// Appends `text` as a PDF text string for the outline: printable ASCII and Latin-1 letters,
// nothing else.
void append_outline_text(const QString& text, std::string& out);

} // namespace pdf

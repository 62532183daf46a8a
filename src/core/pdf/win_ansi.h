// The core fonts' encoding, WinAnsi (Windows-1252), and the text strings of the outline and the
// document information.
#pragma once

#include <QString>

#include <string>

namespace pdf {

// The WinAnsi byte for a UTF-16 code unit, or 0 when the core fonts have no glyph for it.
unsigned char win_ansi_byte(char16_t c);
// The character a WinAnsi byte stands for (0 for the five bytes that stand for none).
char16_t win_ansi_character(unsigned char byte);

// Whether every visible character of `text` is printable ASCII or Latin-1, which a PDF text
// string carries as single bytes (append_outline_text).
bool is_latin1_text(const QString& text);

// Appends `text` as a PDF text string of single bytes: printable ASCII and Latin-1 letters,
// tabs and line feeds as spaces, nothing else.
void append_outline_text(const QString& text, std::string& out);

// `text` as UTF-8 for libharu's UTF-8 encoder, which writes it as a UTF-16 text string: tabs and
// line feeds become spaces, other controls and characters that never show vanish, and characters
// beyond the BMP, which the encoder cannot take, become U+FFFD. At most `max_bytes` long.
std::string utf8_text_string(const QString& text, std::size_t max_bytes);

} // namespace pdf

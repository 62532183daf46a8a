/*
 * Converts between UTF-16 and single-byte WinAnsi, and prepares document text for PDF strings in
 * one of two forms, single bytes or UTF-8. Two small predicates sort characters into kept, dropped
 * and neither. One character that is neither makes is_latin1_text false, and append_outline_text
 * would lose it without a sign, so the check belongs before the append.
 */
#include "core/pdf/win_ansi.h"

namespace pdf {

namespace {

// Windows-1252 0x80..0x9F: the characters other than Latin-1 that WinAnsi fonts carry; 0 where
// the byte stands for none.
constexpr char16_t windows_1252_extras[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The table marks unused bytes with 0, so without the test for c != 0 a NUL would match index 1
// and come back as 0x81.
unsigned char windows_1252_extra(char16_t c)
{
    for (unsigned char i = 0; i < 32; ++i) {
        if (c != 0 && windows_1252_extras[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

} // namespace

unsigned char win_ansi_byte(char16_t c)
{
    if (c >= 0x20 && c < 0x7F)
        return static_cast<unsigned char>(c);
    if (c >= 0xA0 && c <= 0xFF)
        return static_cast<unsigned char>(c);
    if (c < 0x100)
        return 0; // C0 and C1 controls, DEL
    return windows_1252_extra(c);
}

namespace {

// PDFDocEncoding agrees with Latin-1 here; 0xA0 and 0xAD differ, so they are left out.
bool is_single_byte_text(char16_t c)
{
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD);
}

bool is_dropped_control(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

char16_t win_ansi_character(unsigned char byte)
{
    // Not an exact inverse of win_ansi_byte: control bytes such as 0x0A come back as themselves
    // here, while that function gives 0 for them.
    if (byte >= 0x80 && byte < 0xA0)
        return windows_1252_extras[byte - 0x80];
    return byte;
}

bool is_latin1_text(const QString& text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!is_single_byte_text(c) && !is_dropped_control(c))
            return false;
    }
    return true;
}

void append_outline_text(const QString& text, std::string& out)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (is_single_byte_text(c))
            out.push_back(static_cast<char>(c));
        else if (c == u'\t' || c == u'\n')
            out.push_back(' ');
    }
}

std::string utf8_text_string(const QString& text, std::size_t max_bytes)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\t' || ch == u'\n') {
            kept.append(QLatin1Char(' '));
        } else if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // The pair becomes one replacement character, so its second half is skipped too; a
            // lone surrogate fails the next test and vanishes.
            kept.append(QChar(0xFFFD));
            ++i;
        } else if (!ch.isSurrogate() && !is_dropped_control(ch.unicode()) && ch.category() != QChar::Other_Format
                   && !(ch.unicode() >= 0xFE00 && ch.unicode() <= 0xFE0F)) {
            kept.append(ch);
        }
    }
    std::string out = kept.toStdString();
    if (out.size() > max_bytes) {
        std::size_t end = max_bytes;
        // out[end] is the first byte cut off. While it is a continuation byte the cut would split
        // a character, so it moves back to the lead byte: C3 A9 with a limit of 1 gives an empty
        // string.
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
    }
    return out;
}

} // namespace pdf

#include "core/pdf/win_ansi.h"

namespace pdf {

namespace {

// Windows-1252 0x80..0x9F: the characters other than Latin-1 that WinAnsi fonts carry.
unsigned char windows_1252_extra(char16_t c)
{
    switch (c) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return 0;
    }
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
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80)
            --end;
        out.resize(end);
    }
    return out;
}

} // namespace pdf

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

void append_win_ansi(const QString& text, std::string& out, LineFeeds line_feeds)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        switch (c) {
        case u'\n':
            out.push_back(line_feeds == LineFeeds::Keep ? '\n' : ' ');
            continue;
        case u'\r':
            continue;
        case u'\t':
        case u'\v':
        case u'\f':
            out.push_back(' ');
            continue;
        default:
            break;
        }
        if (const unsigned char b = win_ansi_byte(c))
            out.push_back(static_cast<char>(b));
    }
}

void append_outline_text(const QString& text, std::string& out)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // PDFDocEncoding agrees with Latin-1 here; 0xA0 and 0xAD differ, so they are left out.
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xFF && c != 0xAD))
            out.push_back(static_cast<char>(c));
        else if (c == u'\t' || c == u'\n')
            out.push_back(' ');
    }
}

} // namespace pdf

/*
 * Turns UTF-16 text, integers and URLs into the bytes and strings that go into XML. The escaper
 * passes over the code units once, copying runs of plain ASCII together and encoding everything
 * else by hand, and both appending functions only add to the caller's array. The URL function does
 * no XML escaping: it leaves "&" as it is, so its result still has to go through the escaper
 * before it enters markup.
 */
#include "core/docx/xml_text.h"

#include <cstdio>
#include <cstring>

namespace docx {

void append_xml_escaped(QByteArray& out, QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype plain_start = 0;  // start of the pending run of ASCII that needs no escaping
    char buf[4];

    auto flush_plain = [&](qsizetype end) {
        // ASCII code units map one to one onto UTF-8 bytes.
        if (end <= plain_start)
            return;
        const qsizetype old_size = out.size();
        out.resize(old_size + (end - plain_start));
        char* d = out.data() + old_size;
        for (qsizetype k = plain_start; k < end; ++k)
            *d++ = static_cast<char>(s[k]);
    };

    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x20 && u < 0x80 && u != '&' && u != '<' && u != '>' && u != '"')
            continue;
        // The pending run goes out first, so the bytes keep the order of the text; the next run
        // then starts after this unit, which is written below or dropped.
        flush_plain(i);
        plain_start = i + 1;
        switch (u) {
        case '&': out.append("&amp;", 5); continue;
        case '<': out.append("&lt;", 4); continue;
        case '>': out.append("&gt;", 4); continue;
        case '"': out.append("&quot;", 6); continue;
        default: break;
        }
        char32_t c = u;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                // The pair D83D DE00 gives U+1F600, written below as F0 9F 98 80. The extra step
                // of i keeps the low half from being read again as a lone surrogate.
                c = QChar::surrogateToUcs4(u, s[i + 1]);
                ++i;
                plain_start = i + 1;
            } else {
                continue;  // lone surrogate
            }
        } else if (QChar::isLowSurrogate(u)) {
            continue;
        }
        if (!is_xml_char(c))
            continue;
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F));
            out.append(buf, 2);
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F));
            out.append(buf, 3);
        } else {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F));
            out.append(buf, 4);
        }
    }
    flush_plain(n);
}

void append_number(QByteArray& out, qint64 value)
{
    char buf[24];
    const int len = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    out.append(buf, len);
}

QString uri_escaped(const QString& url)
{
    static const char hex[] = "0123456789ABCDEF";
    auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    const QByteArray bytes = url.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~:/?#[]@!$&'()*+,;=", c) != nullptr;
        // "%20" stays as it is, while the "%" of "100%" has no two hex digits after it and becomes
        // "%25".
        const bool escape_start = c == '%' && i + 2 < bytes.size() && is_hex(bytes.at(i + 1)) && is_hex(bytes.at(i + 2));
        // strchr also matches the terminating zero of its list, so a zero byte has to be excluded
        // here to come out as "%00".
        if ((allowed && c != '\0') || escape_start) {
            out += c;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        out += '%';
        out += hex[u >> 4];
        out += hex[u & 0xF];
    }
    return QString::fromLatin1(out);
}

} // namespace docx

// Text into XML: the one escaping function of the DOCX writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace docx {

// Whether XML 1.0 allows the character: tab, LF, CR, U+0020-U+D7FF, U+E000-U+FFFD and
// U+10000-U+10FFFF.
constexpr bool is_xml_char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends `text` as UTF-8 character data or attribute value: "&", "<", ">" and '"' become
// references, and characters XML 1.0 forbids (other control characters, lone surrogates, U+FFFE,
// U+FFFF) are dropped, so any text yields well-formed XML.
void append_xml_escaped(QByteArray& out, QStringView text);

// A URL or path as a URI reference: every character outside the printable ASCII that URIs
// allow is percent-encoded as UTF-8 (a space as "%20"); "%" stays when it starts an escape.
QString uri_escaped(const QString& url);

// Appends a decimal integer.
void append_number(QByteArray& out, qint64 value);

} // namespace docx

/*
 * Rewrites control characters as visible escapes and leaves other text alone. A backslash already
 * in the text is not escaped, so the result cannot be turned back with certainty.
 */
#include "core/logging/printable.h"

#include <algorithm>

namespace {

bool is_bidi_control(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool needs_escape(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || is_bidi_control(u);
}

QString hex(char16_t u, int digits)
{
    // Padding keeps the escapes at a fixed width: 0x07 with two digits gives "07".
    return QString::number(u, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

QString printable(const QString& text)
{
    // Text with nothing to escape is returned as a shared QString, without building a new one.
    if (std::none_of(text.cbegin(), text.cend(), needs_escape))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!needs_escape(c))
            out += c;
        else if (c.unicode() < 0x100)
            out += QStringLiteral("\\x") + hex(c.unicode(), 2);
        else
            out += QStringLiteral("\\u") + hex(c.unicode(), 4);
    }
    return out;
}

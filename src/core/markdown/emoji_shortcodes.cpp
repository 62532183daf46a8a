/*
 * Replaces ":name:" shortcodes in a text with their emoji. with_emoji() goes from colon to colon
 * and hands each well-formed name to emoji_of_shortcode(), which looks it up in a fixed table; a
 * name the table lacks stays in the text as typed.
 */
#include "core/markdown/emoji_shortcodes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace markdown {

namespace {

struct Shortcode {
    const char* name;
    const char* emoji;  // UTF-8
};

const Shortcode SHORTCODES[] = {
#include "core/markdown/emoji_shortcodes_table.inc"
};

bool is_name_character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '+'
           || u == '-';
}

} // namespace

QString emoji_of_shortcode(QStringView name)
{
    const QByteArray key = name.toUtf8();
    // A binary search: the table must stay sorted by name in strcmp's byte order, or names it
    // holds are missed. The result is only the first name not below the key, hence the test for
    // equality.
    const auto found = std::lower_bound(std::begin(SHORTCODES), std::end(SHORTCODES), key,
                                        [](const Shortcode& s, const QByteArray& k) { return std::strcmp(s.name, k.constData()) < 0; });
    if (found == std::end(SHORTCODES) || key != found->name)
        return {};
    return QString::fromUtf8(found->emoji);
}

QString with_emoji(const QString& text)
{
    qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return text;
    QString out;
    qsizetype copied = 0;
    while (colon >= 0) {
        qsizetype end = colon + 1;
        while (end < text.size() && is_name_character(text.at(end)))
            ++end;
        if (end < text.size() && end > colon + 1 && text.at(end) == QLatin1Char(':')) {
            const QString emoji = emoji_of_shortcode(QStringView(text).mid(colon + 1, end - colon - 1));
            if (!emoji.isEmpty()) {
                out += QStringView(text).mid(copied, colon - copied);
                out += emoji;
                // The closing colon is used up with the name: in ":a:b:", with "a" known, the
                // search goes on at "b:", which stays text.
                copied = end + 1;
                colon = text.indexOf(QLatin1Char(':'), end + 1);
                continue;
            }
        }
        // The closing colon may open the next shortcode.
        colon = end < text.size() && text.at(end) == QLatin1Char(':') ? end : text.indexOf(QLatin1Char(':'), end);
    }
    // The shortest replacement, a one-letter name at the start, sets this to 3, so 0 means that
    // nothing was replaced.
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace markdown

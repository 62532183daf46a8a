/*
 * Turns heading texts into link ids and finds the id a link fragment means. add() makes a slug,
 * numbers it if it is taken and records it; resolve() reads what add() and add_place() recorded,
 * so a fragment finds just the headings added before the call.
 */
#include "core/markdown/heading_slugs.h"

namespace markdown {

QString github_slug(const QString& heading_text)
{
    const QString lower = heading_text.toLower();
    QString slug;
    slug.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (c == QLatin1Char(' ')) {
            slug += QLatin1Char('-');
            continue;
        }
        if (c == QLatin1Char('-') || c == QLatin1Char('_')) {
            slug += c;
            continue;
        }
        // Characters outside the basic plane come as surrogate pairs; judge the whole character.
        char32_t code = c.unicode();
        qsizetype length = 1;
        // An unpaired surrogate keeps length 1, falls into the default case below and is dropped.
        if (c.isHighSurrogate() && i + 1 < lower.size() && lower.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            length = 2;
        }
        switch (QChar::category(code)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other:
            slug += lower.mid(i, length);
            break;
        default:
            break;
        }
        i += length - 1;
    }
    return slug;
}

QString HeadingSlugs::add(const QString& heading_text)
{
    const QString base = github_slug(heading_text);
    QString slug = base;
    // The stored number is the next suffix to try, not a count of headings: with "a-1" already
    // taken, a second "a" tries "a-1", settles on "a-2" and leaves 3.
    int count = used_.value(base, 0);
    if (count > 0) {
        do {
            slug = base + QLatin1Char('-') + QString::number(count++);
        } while (used_.contains(slug));
        // The numbered slug is taken too, so a later heading whose own text gives "a-1" becomes
        // "a-1-1".
        used_.insert(slug, 1);
    } else {
        count = 1;
    }
    used_.insert(base, count);
    const QString lower = slug.toLower();
    if (!lowered_.contains(lower))
        lowered_.insert(lower, slug);
    return slug;
}

QString HeadingSlugs::resolve(const QString& fragment) const
{
    if (used_.contains(fragment) || places_.contains(fragment))
        return fragment;
    return lowered_.value(fragment.toLower());
}

} // namespace markdown

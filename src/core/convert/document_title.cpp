/*
 * Makes the words a cover shows: a title from a file name, and a CoverText that joins the title
 * with the front matter's subtitle, authors and date. The current month and year stand in when the
 * front matter has no date.
 */
#include "core/convert/document_title.h"

#include "core/utils/helpers.h"

#include <ctime>

namespace {

// Digits, punctuation and letters of scripts without case map to themselves both ways, so they are
// not cased.
bool is_cased(char32_t c)
{
    return QChar::toLower(c) != c || QChar::toUpper(c) != c;
}

void append_code_point(QString& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(static_cast<char16_t>(c)));
    }
}

} // namespace

QString title_from_file_name(const QString& path)
{
    QString words = file_stem(path);
    words.replace(QLatin1Char('_'), QLatin1Char(' '));
    words.replace(QLatin1Char('-'), QLatin1Char(' '));

    // Like Python's str.title(): the case of each letter depends only on whether the character
    // before it is a cased letter.
    QString title;
    title.reserve(words.size());
    bool after_cased = false;
    const qsizetype n = words.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = words.at(i).unicode();
        // A surrogate pair is read as one character and its second half skipped; an unpaired half
        // goes through as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < n && words.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(words.at(i), words.at(i + 1));
            ++i;
        }
        const bool cased = is_cased(c);
        // With "it's 3d" the "s" follows an apostrophe and the "d" a digit, which gives "It'S 3D".
        if (cased)
            c = after_cased ? QChar::toLower(c) : QChar::toTitleCase(c);
        append_code_point(title, c);
        after_cased = cased;
    }
    return title;
}


QString current_month_and_year()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[128];
    // strftime returns 0 when the text does not fit, which makes the date empty.
    const std::size_t n = std::strftime(buf, sizeof buf, "%B %Y", &local);
    return QString::fromLocal8Bit(buf, static_cast<qsizetype>(n));
}

CoverText cover_text(const QString& title, const markdown::Metadata& meta)
{
    CoverText cover;
    cover.title = title;
    cover.subtitle = meta.subtitle;
    cover.byline = meta.authors.join(QStringLiteral(", "));
    cover.date = meta.date.isEmpty() ? current_month_and_year() : meta.date;
    return cover;
}

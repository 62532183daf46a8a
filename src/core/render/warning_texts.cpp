/*
 * Builds the one-line warnings for pictures, links and characters that could not be put in the
 * PDF, each naming what is affected and, for pictures and links, what the reader gets instead. The
 * functions keep no state and only return text, so reporting it is left to the caller. Data URIs
 * are shortened first and then worded like other pictures that are not embedded.
 */
#include "core/render/warning_texts.h"

#include <QStringList>

QString remote_image_warning(const QString& source, const QString& problem)
{
    if (problem.isEmpty())
        return QStringLiteral("Remote image not fetched: %1; its description links to it").arg(source);
    // Both values go into one arg call, so a percent sequence such as %20 in the address is not
    // taken for a placeholder.
    return QStringLiteral("Remote image not fetched: %1 (%2); its description links to it").arg(source, problem);
}

QString shown_image_source(const QString& source)
{
    // Only data URIs are cut, as they carry the picture itself: one of 41 characters becomes its
    // first 40 and an ellipsis, one of 40 stays whole.
    const qsizetype shown = 40;
    if (!source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || source.size() <= shown)
        return source;
    return source.left(shown) + QStringLiteral("\u2026");
}

QString data_image_warning(const QString& source, const QString& problem)
{
    return unembedded_image_warning(shown_image_source(source), problem);
}

QString missing_image_warning(const QString& source)
{
    return QStringLiteral("Image not found: %1; its description is shown instead").arg(source);
}

QString unembedded_image_warning(const QString& source, const QString& problem)
{
    return QStringLiteral("Image not embedded: %1 (%2); its description is shown instead").arg(source, problem);
}

QString long_link_warning(const QString& url)
{
    return QStringLiteral("Link not made: the address %1… is %2 characters long, more than a PDF link can hold; "
                          "its text is shown")
        .arg(url.left(60))
        .arg(url.size());
}

namespace {

// A character as the warning names it: itself when it shows, else its code point.
QString shown_character(char32_t c)
{
    const QString text = QString::fromUcs4(&c, 1);
    if (QChar::isPrint(c) && QChar::category(c) != QChar::Other_PrivateUse)
        return text;
    // Pads to at least four hex digits: code point 7 gives U+0007, while 0x1F600 keeps its five.
    return QStringLiteral("U+") + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

QString missing_characters_warning(const pdf::MissingCharacters& missing)
{
    QStringList shown;
    for (const char32_t c : missing.first)
        shown << shown_character(c);
    // The ellipsis joins the list as an entry of its own, telling that the characters listed are
    // not all.
    if (missing.more)
        shown << QStringLiteral("\u2026");
    QString warning = QStringLiteral("%1 %2 could not be drawn: %3")
                          .arg(missing.count)
                          .arg(missing.count == 1 ? QStringLiteral("character") : QStringLiteral("characters"),
                               shown.join(QLatin1Char(' ')));
    // Whole writing systems without a font: the reader learns why, and what to install.
    if (const QStringList scripts = pdf::script_names(missing); !scripts.isEmpty())
        warning += QStringLiteral("; no font here draws %1 text").arg(scripts.join(QStringLiteral(", ")));
    return warning;
}

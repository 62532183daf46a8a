#include "ui/preview/searchable_text.h"

namespace {

// Folds `text` and reads each run of blanks as one blank; `source` (when given) gets each output
// character's index in `text`.
QString fold(const QString& text, QList<int>* source)
{
    QString out;
    out.reserve(text.size());
    if (source)
        source->reserve(text.size() + 1);
    bool in_blanks = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            if (!in_blanks) {
                out += QLatin1Char(' ');
                if (source)
                    source->append(i);
            }
            in_blanks = true;
            continue;
        }
        in_blanks = false;
        out += c.toCaseFolded();
        if (source)
            source->append(i);
    }
    if (source)
        source->append(int(text.size()));
    return out;
}

} // namespace

SearchableText searchable_text(const QString& page_text)
{
    SearchableText text;
    text.folded = fold(page_text, &text.source);
    return text;
}

QString searchable_query(const QString& query)
{
    const QString folded = fold(query, nullptr);
    return folded.trimmed().isEmpty() ? QString() : folded;
}

QList<TextSpan> find_all(const SearchableText& text, const QString& folded_query)
{
    QList<TextSpan> spans;
    if (folded_query.isEmpty())
        return spans;
    qsizetype at = 0;
    while ((at = text.folded.indexOf(folded_query, at)) >= 0) {
        const qsizetype end = at + folded_query.size();
        // The last character's own extent, not the blanks that may follow it in the page text.
        const int last = text.source.at(end - 1);
        spans.append({text.source.at(at), last + 1 - text.source.at(at)});
        at = end;
    }
    return spans;
}

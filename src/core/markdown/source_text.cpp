/*
 * Turns Markdown files or text into LF-only text and cuts such text into lines. A file passes the
 * UTF-8 reader, then markdown_text, which calls normalize_line_ends. The views from
 * split_line_views share the caller's text and own nothing.
 */
#include "core/markdown/source_text.h"

#include "core/io/text_io.h"

QString read_markdown_file(const QString& path)
{
    return markdown_text(read_utf8_file(path));
}

QString markdown_text(const QString& text)
{
    QString out = normalize_line_ends(text);
    if (out.startsWith(QChar(0xFEFF)))
        out.remove(0, 1);
    return out;
}

QByteArray read_markdown_bytes(const QString& path)
{
    return read_text_file_utf8(path);
}

QString normalize_line_ends(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1Char('\n'));
            // Skipping the LF of a CRLF keeps it one line end: "a\r\nb" becomes "a\nb", not
            // "a\n\nb".
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

std::vector<QStringView> split_line_views(QStringView text)
{
    std::vector<QStringView> lines;
    // Each LF ends one line and the rest is one more, so empty text still gives one line.
    lines.reserve(static_cast<std::size_t>(text.count(QLatin1Char('\n'))) + 1);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines.push_back(text.mid(start));
            return lines;
        }
        lines.push_back(text.mid(start, end - start));
        start = end + 1;
    }
}

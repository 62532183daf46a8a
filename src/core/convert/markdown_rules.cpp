#include "core/convert/markdown_rules.h"

#include "core/io/text_io.h"
#include "utils/helpers.h"

namespace {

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

QString read_markdown_file(const QString& path)
{
    return normalize_line_ends(read_utf8_file(path));
}

QByteArray read_markdown_bytes(const QString& path)
{
    QByteArray bytes = read_file_bytes(path);
    // Decoding is what names the offending byte; it throws here.
    if (utf8_error_offset(bytes) >= 0)
        decode_utf8_strict(bytes, QStringLiteral("'%1'").arg(path));
    return bytes;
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
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

QStringList split_lines(const QString& text)
{
    return normalize_line_ends(text).split(QLatin1Char('\n'));
}

std::vector<QStringView> split_line_views(QStringView text)
{
    std::vector<QStringView> lines;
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
        if (QChar::isHighSurrogate(c) && i + 1 < n && words.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(words.at(i), words.at(i + 1));
            ++i;
        }
        const bool cased = is_cased(c);
        if (cased)
            c = after_cased ? QChar::toLower(c) : QChar::toTitleCase(c);
        append_code_point(title, c);
        after_cased = cased;
    }
    return title;
}

std::optional<TocHeading> match_heading(QStringView line)
{
    const qsizetype n = line.size();
    qsizetype hashes = 0;
    while (hashes < n && line.at(hashes) == QLatin1Char('#'))
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return std::nullopt;
    qsizetype text_start = hashes;
    while (text_start < n && line.at(text_start).isSpace())
        ++text_start;
    const qsizetype spaces = text_start - hashes;
    if (spaces == 0)
        return std::nullopt;
    if (text_start == n) {
        // Only white space follows: the text keeps its last character, if one is left over.
        if (spaces < 2)
            return std::nullopt;
        --text_start;
    }
    return TocHeading{static_cast<int>(hashes), line.mid(text_start).toString()};
}

namespace {

template <typename Lines> std::vector<TocHeading> scan_headings(const Lines& lines, int toc_depth)
{
    std::vector<TocHeading> headings;
    for (const auto& line : lines) {
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        if (auto heading = match_heading(line); heading && heading->level <= toc_depth)
            headings.push_back(std::move(*heading));
    }
    return headings;
}

} // namespace

std::vector<TocHeading> scan_toc_headings(const QStringList& lines, int toc_depth)
{
    return scan_headings(lines, toc_depth);
}

std::vector<TocHeading> scan_toc_headings(const std::vector<QStringView>& lines, int toc_depth)
{
    return scan_headings(lines, toc_depth);
}

bool is_table_separator(QStringView line)
{
    if (line.isEmpty())
        return false;
    for (const QChar c : line) {
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && !c.isSpace())
            return false;
    }
    return true;
}

QStringList parse_row(QStringView line)
{
    QStringList cells;
    for (const QStringView piece : line.split(QLatin1Char('|'))) {
        const QStringView cell = piece.trimmed();
        if (!cell.isEmpty())
            cells.append(cell.toString());
    }
    return cells;
}

TableBlockRule::Step TableBlockRule::feed(QStringView line, std::optional<QStringView> next_line)
{
    const bool has_pipe = line.contains(QLatin1Char('|'));
    if (!open_) {
        if (has_pipe && next_line && is_table_separator(*next_line)) {
            open_ = true;
            rows_.append(line.toString());
            return Step::Consumed;
        }
        return Step::NotTable;
    }
    if (has_pipe) {
        if (!is_table_separator(line))
            rows_.append(line.toString());
        return Step::Consumed;
    }
    open_ = false;
    return Step::Closed;
}

QStringList TableBlockRule::take_rows()
{
    open_ = false;
    QStringList rows;
    rows.swap(rows_);
    return rows;
}

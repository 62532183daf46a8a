#include "core/markdown/pdf_line_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// What one pass over a text finds: enough to skip every rule that cannot match (most lines
// hold no markup at all).
struct Scan {
    qsizetype backticks = 0;
    qsizetype asterisks = 0;
    bool double_asterisk = false;
    bool triple_asterisk = false;
    bool link = false;          // "]("
    bool non_ascii = false;
    bool private_use = false;   // a character the code markers could be
};

Scan scan(QStringView s)
{
    Scan found;
    qsizetype run = 0;  // asterisks in a row
    char16_t previous = 0;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        if (c == u'*') {
            ++found.asterisks;
            ++run;
            found.double_asterisk = found.double_asterisk || run >= 2;
            found.triple_asterisk = found.triple_asterisk || run >= 3;
        } else {
            run = 0;
            if (c == u'`')
                ++found.backticks;
            else if (c == u'(' && previous == u']')
                found.link = true;
            else if (c >= 0x80) {
                found.non_ascii = true;
                found.private_use = found.private_use || (c >= 0xE000 && c <= 0xF8FF);
            }
        }
        previous = c;
    }
    return found;
}

struct Rule {
    QRegularExpression pattern;
    // Whether the text can hold a match at all.
    bool (*may_match)(const Scan&);
};

// Order matters: the longer asterisk runs must go before the shorter ones. Code spans are taken
// out before these run (see clean_text_for_pdf).
const Rule* markup_rules()
{
    static const Rule rules[] = {
        {QRegularExpression(QStringLiteral(R"(\*\*\*(.+?)\*\*\*)")), [](const Scan& s) { return s.triple_asterisk; }},
        {QRegularExpression(QStringLiteral(R"(\*\*(.+?)\*\*)")), [](const Scan& s) { return s.double_asterisk; }},
        {QRegularExpression(QStringLiteral(R"((?<!\*)\*([^*]+)\*(?!\*))")), [](const Scan& s) { return s.asterisks >= 2; }},
        {QRegularExpression(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))")), [](const Scan& s) { return s.link; }},
    };
    return rules;
}

constexpr int rule_count = 4;

// ASCII replacement of a dash, curly quote, ellipsis, bullet or check mark, or nullptr for a
// character that stays as it is.
const char* ascii_for(char16_t c)
{
    switch (c) {
    case 0x2014: case 0x2013: return "-";
    case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2018: case 0x2019: return "'";
    case 0x2026: return "...";
    case 0x2022: case 0x25CF: case 0x25CB: return "-";
    case 0x2713: case 0x2714: return "[x]";
    case 0x2717: case 0x2718: return "[ ]";
    default: return nullptr;
    }
}

QString with_ascii_punctuation(const QString& s)
{
    QString out;
    qsizetype copied = 0;  // s up to here is in out already
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char* ascii = ascii_for(s.at(i).unicode());
        if (!ascii)
            continue;
        if (out.isNull())
            out.reserve(s.size() + 8);
        out += QStringView(s).mid(copied, i - copied);
        out += QLatin1String(ascii);
        copied = i + 1;
    }
    if (out.isNull())
        return s;  // nothing to replace: no copy
    out += QStringView(s).mid(copied);
    return out;
}

// A character of the private use area that `s` does not hold, or a null QChar when it holds them all.
QChar unused_marker(const QString& s, const Scan& found)
{
    constexpr char16_t first = 0xE000;
    constexpr char16_t last = 0xF8FF;
    if (!found.private_use)
        return QChar(first);
    std::vector<bool> used(last - first + 1, false);
    for (const QChar ch : s) {
        if (ch.unicode() >= first && ch.unicode() <= last)
            used[ch.unicode() - first] = true;
    }
    const auto free = std::find(used.begin(), used.end(), false);
    return free == used.end() ? QChar() : QChar(static_cast<char16_t>(first + (free - used.begin())));
}

// Splits `s` at spans: a delimiter, one or more other characters and a delimiter (two delimiters
// side by side make no span, and the second may open one). `text` gets each stretch outside the
// spans and `span` the inside of each span, in order.
template <typename Text, typename Span> void for_each_span(const QString& s, QChar delimiter, Text text, Span span)
{
    qsizetype from = 0;  // s up to here is handed on already
    qsizetype open = s.indexOf(delimiter);
    while (open >= 0) {
        const qsizetype close = s.indexOf(delimiter, open + 1);
        if (close < 0)
            break;
        if (close == open + 1) {
            open = close;
            continue;
        }
        text(QStringView(s).mid(from, open - from));
        span(QStringView(s).mid(open + 1, close - open - 1));
        from = close + 1;
        open = s.indexOf(delimiter, from);
    }
    text(QStringView(s).mid(from));
}

// The content of each code span (views into `s`), and the text with each span replaced by marker,
// index, marker, so that the other rules cannot read the code's asterisks, brackets or parentheses
// as markup.
QString take_out_code(const QString& s, QChar marker, std::vector<QStringView>& code)
{
    QString out;
    out.reserve(s.size() + 16);
    for_each_span(
        s, QLatin1Char('`'), [&out](QStringView text) { out += text; },
        [&](QStringView inside) {
            out += marker;
            out += QString::number(code.size());
            out += marker;
            code.push_back(inside);
        });
    return out;
}

// The code spans back in place of their markers (the marker occurs nowhere else, so every pair of
// them holds an index). A marker dropped with a link's target drops that span, as the target's
// other text.
QString put_back_code(const QString& s, QChar marker, const std::vector<QStringView>& code)
{
    qsizetype length = s.size();
    for (const QStringView span : code)
        length += span.size();
    QString out;
    out.reserve(length);
    for_each_span(
        s, marker, [&out](QStringView text) { out += text; },
        [&](QStringView index) {
            const int i = index.toInt();  // 0 when it is no number
            if (i >= 0 && static_cast<std::size_t>(i) < code.size())
                out += code[static_cast<std::size_t>(i)];
        });
    return out;
}

} // namespace

QString clean_text_for_pdf(const QString& text)
{
    const QString trimmed = text.trimmed();
    QString s = trimmed;
    Scan found = scan(s);

    std::vector<QStringView> code;  // into `trimmed`
    const QChar marker = found.backticks >= 2 ? unused_marker(s, found) : QChar();
    if (!marker.isNull()) {
        s = take_out_code(trimmed, marker, code);
        found = scan(s);
    }

    const Rule* rules = markup_rules();
    const QString group = QStringLiteral("\\1");
    for (int i = 0; i < rule_count; ++i) {
        if (!rules[i].may_match(found))
            continue;
        const qsizetype before = s.size();
        s.replace(rules[i].pattern, group);
        if (s.size() != before)  // taking markup out can bring other markup together
            found = scan(s);
    }
    if (!code.empty())
        s = put_back_code(s, marker, code);

    if (found.non_ascii || !code.empty())
        s = with_ascii_punctuation(s);
    return std::move(s).trimmed();
}

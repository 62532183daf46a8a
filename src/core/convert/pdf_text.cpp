#include "core/convert/pdf_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

struct Rule {
    QRegularExpression pattern;
    // Cheap test that the text can hold a match at all; most lines hold none.
    bool (*may_match)(const QString&);
};

// Order matters: the longer asterisk runs must go before the shorter ones. Code spans are taken
// out before these run (see clean_text_for_pdf).
const Rule* markup_rules()
{
    static const Rule rules[] = {
        {QRegularExpression(QStringLiteral(R"(\*\*\*(.+?)\*\*\*)")),
         [](const QString& s) { return s.contains(QLatin1String("***")); }},
        {QRegularExpression(QStringLiteral(R"(\*\*(.+?)\*\*)")),
         [](const QString& s) { return s.contains(QLatin1String("**")); }},
        {QRegularExpression(QStringLiteral(R"((?<!\*)\*([^*]+)\*(?!\*))")),
         [](const QString& s) { return s.count(QLatin1Char('*')) >= 2; }},
        {QRegularExpression(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))")),
         [](const QString& s) { return s.contains(QLatin1String("](")); }},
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

bool is_ascii(const QString& s)
{
    for (QChar ch : s) {
        if (ch.unicode() >= 128)
            return false;
    }
    return true;
}

// A character of the private use area that `s` does not hold, or a null QChar when it holds them all.
QChar unused_marker(const QString& s)
{
    constexpr char16_t first = 0xE000;
    constexpr char16_t last = 0xF8FF;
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

// The content of each code span, and the text with each span replaced by marker, index, marker,
// so that the other rules cannot read the code's asterisks, brackets or parentheses as markup.
QString take_out_code(const QString& s, QChar marker, QStringList& code)
{
    QString out;
    for_each_span(
        s, QLatin1Char('`'), [&out](QStringView text) { out += text; },
        [&](QStringView inside) {
            out += marker;
            out += QString::number(code.size());
            out += marker;
            code << inside.toString();
        });
    return out;
}

// The code spans back in place of their markers (the marker occurs nowhere else, so every pair of
// them holds an index). A marker dropped with a link's target drops that span, as the target's
// other text.
QString put_back_code(const QString& s, QChar marker, const QStringList& code)
{
    QString out;
    out.reserve(s.size());
    for_each_span(
        s, marker, [&out](QStringView text) { out += text; },
        [&](QStringView index) { out += code.value(index.toInt()); });
    return out;
}

} // namespace

QString clean_text_for_pdf(const QString& text)
{
    QString s = text.trimmed();

    QStringList code;
    const QChar marker = s.count(QLatin1Char('`')) >= 2 ? unused_marker(s) : QChar();
    if (!marker.isNull())
        s = take_out_code(s, marker, code);

    const Rule* rules = markup_rules();
    const QString group = QStringLiteral("\\1");
    for (int i = 0; i < rule_count; ++i) {
        if (rules[i].may_match(s))
            s.replace(rules[i].pattern, group);
    }
    if (!code.isEmpty())
        s = put_back_code(s, marker, code);

    if (!is_ascii(s))
        s = with_ascii_punctuation(s);
    return std::move(s).trimmed();
}

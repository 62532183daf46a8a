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
    out.reserve(s.size());
    for (QChar ch : s) {
        if (const char* ascii = ascii_for(ch.unicode()))
            out.append(QLatin1String(ascii));
        else
            out.append(ch);
    }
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

// The content of each code span, and the text with each span replaced by marker, index, marker,
// so that the other rules cannot read the code's asterisks, brackets or parentheses as markup.
QString take_out_code(const QString& s, QChar marker, QStringList& code)
{
    static const QRegularExpression code_span(QStringLiteral("`([^`]+)`"));
    QString out;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = code_span.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(s).mid(from, match.capturedStart() - from);
        out += marker + QString::number(code.size()) + marker;
        code << match.captured(1);
        from = match.capturedEnd();
    }
    out += QStringView(s).mid(from);
    return out;
}

// The code spans back in place of their markers. A marker dropped with a link's target drops
// that span, as the target's other text.
QString put_back_code(const QString& s, QChar marker, const QStringList& code)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype end = s.at(i) == marker ? s.indexOf(marker, i + 1) : -1;
        if (end < 0) {
            out += s.at(i);
            continue;
        }
        out += code.value(QStringView(s).mid(i + 1, end - i - 1).toInt());
        i = end;
    }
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

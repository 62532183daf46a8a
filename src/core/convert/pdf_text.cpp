#include "core/convert/pdf_text.h"

#include <QRegularExpression>

namespace {

struct Rule {
    QRegularExpression pattern;
    // Cheap test that the text can hold a match at all; most lines hold none.
    bool (*may_match)(const QString&);
};

// Order matters: the longer asterisk runs must go before the shorter ones.
const Rule* markup_rules()
{
    static const Rule rules[] = {
        {QRegularExpression(QStringLiteral(R"(\*\*\*(.+?)\*\*\*)")),
         [](const QString& s) { return s.contains(QLatin1String("***")); }},
        {QRegularExpression(QStringLiteral(R"(\*\*(.+?)\*\*)")),
         [](const QString& s) { return s.contains(QLatin1String("**")); }},
        {QRegularExpression(QStringLiteral(R"((?<!\*)\*([^*]+)\*(?!\*))")),
         [](const QString& s) { return s.count(QLatin1Char('*')) >= 2; }},
        {QRegularExpression(QStringLiteral(R"(`([^`]+)`)")),
         [](const QString& s) { return s.count(QLatin1Char('`')) >= 2; }},
        {QRegularExpression(QStringLiteral(R"(\[([^\]]+)\]\([^)]+\))")),
         [](const QString& s) { return s.contains(QLatin1String("](")); }},
    };
    return rules;
}

constexpr int rule_count = 5;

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

} // namespace

QString clean_text_for_pdf(const QString& text)
{
    QString s = text.trimmed();

    const Rule* rules = markup_rules();
    const QString group = QStringLiteral("\\1");
    for (int i = 0; i < rule_count; ++i) {
        if (rules[i].may_match(s))
            s.replace(rules[i].pattern, group);
    }

    if (!is_ascii(s))
        s = with_ascii_punctuation(s);
    return std::move(s).trimmed();
}

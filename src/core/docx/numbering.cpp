#include "core/docx/numbering.h"

#include "core/docx/xml_text.h"

#include <QString>

namespace docx {

namespace {

// Abstract definitions 0 and 1 belong to the template's list styles.
constexpr int FIRST_LIST_ABSTRACT_ID = 2;

constexpr int FORMATS = 3;

} // namespace

int list_abstract_id(ListFormat format)
{
    return FIRST_LIST_ABSTRACT_ID + static_cast<int>(format);
}

void append_numbering_level(QByteArray& out, int level, const char* format, const QString& text,
                            const QString& style_id)
{
    out += "<w:lvl w:ilvl=\"";
    append_number(out, level);
    out += "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"";
    out += format;
    out += "\"/>";
    if (level == 0 && !style_id.isEmpty()) {
        out += "<w:pStyle w:val=\"";
        append_xml_escaped(out, style_id);
        out += "\"/>";
    }
    out += "<w:lvlText w:val=\"";
    append_xml_escaped(out, text);
    out += "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"";
    append_number(out, 360 * (level + 1));
    out += "\" w:hanging=\"360\"/></w:pPr></w:lvl>";
}

QByteArray list_abstract_numbering_xml(const std::vector<ListNumbering>& lists)
{
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    bool used[FORMATS] = {false, false, false};
    for (const ListNumbering& list : lists) {
        const int format = list.abstract_id - FIRST_LIST_ABSTRACT_ID;
        if (format >= 0 && format < FORMATS)
            used[format] = true;
    }

    QByteArray out;
    for (int f = 0; f < FORMATS; ++f) {
        if (!used[f])
            continue;
        const auto format = static_cast<ListFormat>(f);
        out += "<w:abstractNum w:abstractNumId=\"";
        append_number(out, list_abstract_id(format));
        out += "\"><w:multiLevelType w:val=\"hybridMultilevel\"/>";
        for (int level = 0; level < 9; ++level) {
            switch (format) {
            case ListFormat::Bullet:
                append_numbering_level(out, level, "bullet", bullets[level % 3], QString());
                break;
            case ListFormat::Decimal:
                append_numbering_level(out, level, "decimal", QStringLiteral("%%1.").arg(level + 1), QString());
                break;
            case ListFormat::DecimalParenthesis:
                append_numbering_level(out, level, "decimal", QStringLiteral("%%1)").arg(level + 1), QString());
                break;
            }
        }
        out += "</w:abstractNum>";
    }
    return out;
}

QByteArray list_numbering_xml(const std::vector<ListNumbering>& lists)
{
    QByteArray out;
    for (const ListNumbering& list : lists) {
        out += "<w:num w:numId=\"";
        append_number(out, list.num_id);
        out += "\"><w:abstractNumId w:val=\"";
        append_number(out, list.abstract_id);
        // Word continues the count of every instance of one definition unless it is told to start
        // again; LibreOffice honours the same override.
        out += "\"/><w:lvlOverride w:ilvl=\"";
        append_number(out, list.level);
        out += "\"><w:startOverride w:val=\"";
        append_number(out, list.start);
        out += "\"/></w:lvlOverride></w:num>";
    }
    return out;
}

} // namespace docx

/*
 * Builds the XML of list numbering as text: an abstract definition with its nine levels, and the
 * instances that point to it by id. Paragraphs refer to an instance, not to a definition, so
 * several lists can share one definition and still count separately. The ids come from the caller,
 * who has to keep them unique within the numbering part.
 */
#include "core/docx/numbering.h"

#include "core/docx/xml_text.h"

#include <QString>

namespace docx {

void append_numbering_level(QByteArray& out, int level, const char* format, const QString& text,
                            const QString& style_id)
{
    out += "<w:lvl w:ilvl=\"";
    append_number(out, level);
    out += "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"";
    out += format;
    out += "\"/>";
    // The callers pass the style id for each level, but it is written on the first alone. The
    // element has to stand here, between numFmt and lvlText, because the schema fixes the order.
    if (level == 0 && !style_id.isEmpty()) {
        out += "<w:pStyle w:val=\"";
        append_xml_escaped(out, style_id);
        out += "\"/>";
    }
    out += "<w:lvlText w:val=\"";
    append_xml_escaped(out, text);
    out += "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"";
    // In twips, 1440 to the inch: level 0 is indented 360 (0.25 in), level 8 is indented 3240
    // (2.25 in).
    append_number(out, 360 * (level + 1));
    out += "\" w:hanging=\"360\"/></w:pPr></w:lvl>";
}

QByteArray list_definition_xml(int abstract_id, ListFormat format, const QString& style_id)
{
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    static const char* const number_formats[] = {"decimal", "lowerLetter", "lowerRoman"};

    QByteArray out = "<w:abstractNum w:abstractNumId=\"";
    append_number(out, abstract_id);
    out += "\"><w:multiLevelType w:val=\"hybridMultilevel\"/>";
    for (int level = 0; level < 9; ++level) {
        switch (format) {
        case ListFormat::Bullet:
            append_numbering_level(out, level, "bullet", bullets[level % 3], style_id);
            break;
        case ListFormat::Decimal:
            // The first % stays as text and arg() replaces %1, so level 0 gives "%1." and level 2
            // gives "%3.", Word's placeholder for the number of that level.
            append_numbering_level(out, level, "decimal", QStringLiteral("%%1.").arg(level + 1), style_id);
            break;
        case ListFormat::DecimalLetterRoman:
            // The three formats repeat: level 3 is decimal again, with the text "%4.".
            append_numbering_level(out, level, number_formats[level % 3], QStringLiteral("%%1.").arg(level + 1),
                                   style_id);
            break;
        case ListFormat::DecimalParenthesis:
            append_numbering_level(out, level, "decimal", QStringLiteral("%%1)").arg(level + 1), style_id);
            break;
        }
    }
    out += "</w:abstractNum>";
    return out;
}

QByteArray list_instance_xml(const NumberingInstance& instance)
{
    QByteArray out = "<w:num w:numId=\"";
    append_number(out, instance.num_id);
    out += "\"><w:abstractNumId w:val=\"";
    append_number(out, instance.abstract_id);
    out += "\"/>";
    // Word continues the count of every instance of one definition unless it is told to start
    // again; LibreOffice honours the same override.
    if (instance.restart) {
        // The override touches this one level; level and start have no effect in an instance
        // without restart.
        out += "<w:lvlOverride w:ilvl=\"";
        append_number(out, instance.level);
        out += "\"><w:startOverride w:val=\"";
        append_number(out, instance.start);
        out += "\"/></w:lvlOverride>";
    }
    out += "</w:num>";
    return out;
}

} // namespace docx

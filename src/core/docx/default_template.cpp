/*
 * Supplies what a new document starts from: the page, the style sheet and the XML of the defaults,
 * numbering and settings parts. Lengths are worked out in twips (1/1440 inch) and multiplied by
 * 635 to give EMU. The styles, the document defaults and the numbering depend on each other:
 * "Normal" takes its font and spacing from the defaults, and the list styles name numbering
 * instances that default_numbering_xml() writes under the same ids.
 */
#include "core/docx/default_template.h"

#include "core/docx/numbering.h"
#include "core/docx/xml_text.h"

namespace docx {

namespace {

const char* const W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

Style paragraph_style(const QString& id, const QString& name)
{
    Style style;
    style.type = StyleType::Paragraph;
    style.id = id;
    style.name = name;
    style.based_on = QStringLiteral("Normal");
    return style;
}

// `level` must be 1 to 6, as it indexes the size table unchecked: level 2 gives 13 pt, and levels
// 4 to 6 share 11 pt.
Style heading_style(int level)
{
    // Sizes and spacing like the usual word-processor headings; colours in the house green.
    static const int sizes[] = {16, 13, 12, 11, 11, 11};
    Style style = paragraph_style(QStringLiteral("Heading%1").arg(level), QStringLiteral("heading %1").arg(level));
    style.next = QStringLiteral("Normal");
    style.quick_format = true;
    style.ui_priority = 9;
    // Keeps the heading on the same page as the paragraph after it; keep_lines stops a page break
    // inside the heading itself.
    style.paragraph.keep_next = true;
    style.paragraph.keep_lines = true;
    style.paragraph.space_before = Length::pt(level == 1 ? 12 : 2);
    style.paragraph.space_after = Length::pt(level == 1 ? 6 : 3);
    // Outline levels count from 0, so "Heading 1" has level 0.
    style.paragraph.outline_level = level - 1;
    style.font.font_name = QStringLiteral("Calibri");
    style.font.color = Rgb{0x2F, 0x54, 0x96};
    style.font.size = Length::pt(sizes[level - 1]);
    return style;
}

Style list_style(const QString& id, const QString& name, int num_id)
{
    Style style = paragraph_style(id, name);
    style.ui_priority = 99;
    style.paragraph.num_id = num_id;
    // Drops the spacing between neighbouring paragraphs of this same style, so list items stand
    // close together.
    style.paragraph.contextual_spacing = true;
    // 360 twips are a quarter inch. The hanging indent takes the same amount back on the first
    // line, so the marker stands at the margin and the text a quarter inch in.
    style.paragraph.left_indent = Length::emu(360 * 635);
    style.paragraph.hanging_indent = Length::emu(360 * 635);
    return style;
}

} // namespace

PageSetup default_page_setup()
{
    PageSetup page;
    // 11906 by 16838 twips are 210 by 297 mm.
    page.width = Length::emu(11906 * 635);
    page.height = Length::emu(16838 * 635);
    page.margin_top = page.margin_bottom = page.margin_left = page.margin_right = Length::emu(1440 * 635);
    page.header_distance = page.footer_distance = Length::emu(720 * 635);
    return page;
}

std::vector<Style> default_styles()
{
    std::vector<Style> styles;

    // Sets no font or spacing of its own; these come from default_doc_defaults_xml(). The headings
    // and list styles are based on it by its id.
    Style normal;
    normal.type = StyleType::Paragraph;
    normal.id = normal.name = QStringLiteral("Normal");
    normal.is_default = true;
    normal.quick_format = true;
    styles.push_back(normal);

    for (int level = 1; level <= 6; ++level)
        styles.push_back(heading_style(level));

    styles.push_back(list_style(QStringLiteral("ListBullet"), QStringLiteral("List Bullet"), BULLET_NUM_ID));
    styles.push_back(list_style(QStringLiteral("ListNumber"), QStringLiteral("List Number"), DECIMAL_NUM_ID));

    Style paragraph_font;
    paragraph_font.type = StyleType::Character;
    paragraph_font.id = QStringLiteral("DefaultParagraphFont");
    paragraph_font.name = QStringLiteral("Default Paragraph Font");
    paragraph_font.is_default = true;
    paragraph_font.ui_priority = 1;
    paragraph_font.semi_hidden = true;
    styles.push_back(paragraph_font);

    Style table_normal;
    table_normal.type = StyleType::Table;
    table_normal.id = QStringLiteral("TableNormal");
    table_normal.name = QStringLiteral("Normal Table");
    table_normal.is_default = true;
    table_normal.ui_priority = 99;
    table_normal.semi_hidden = true;
    // Left and right cell margins of 108 twips (5.4 pt) keep text off the vertical borders; there
    // is no margin above or below.
    table_normal.table_properties =
        "<w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
        "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
        "<w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar>";
    styles.push_back(table_normal);

    Style grid;
    grid.type = StyleType::Table;
    grid.id = QStringLiteral("TableGrid");
    grid.name = QStringLiteral("Table Grid");
    grid.based_on = QStringLiteral("TableNormal");
    grid.ui_priority = 39;
    // Cancels the 8 pt after each paragraph and the 1.08 line spacing of the document defaults,
    // which would make table rows too tall. 240 is single spacing.
    grid.paragraph.space_after = Length::emu(0);
    grid.paragraph.line_240ths = 240;
    QByteArray borders = "<w:tblBorders>";
    // The two inside entries draw the lines between cells. Border sizes count eighths of a point,
    // so 4 is a half-point line.
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
        borders += "<w:";
        borders += side;
        borders += " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    }
    borders += "</w:tblBorders>";
    grid.table_properties = borders;
    styles.push_back(grid);

    Style no_list;
    no_list.type = StyleType::Numbering;
    no_list.id = QStringLiteral("NoList");
    no_list.name = QStringLiteral("No List");
    no_list.is_default = true;
    no_list.ui_priority = 99;
    no_list.semi_hidden = true;
    styles.push_back(no_list);

    return styles;
}

QByteArray default_doc_defaults_xml()
{
    // Font sizes count half-points, so 22 is 11 pt. The spacing is 160 twips (8 pt) after a
    // paragraph and 259/240, about 1.08, lines.
    return "<w:docDefaults><w:rPrDefault><w:rPr>"
           "<w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>"
           "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/></w:rPr></w:rPrDefault>"
           "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr>"
           "</w:pPrDefault></w:docDefaults>";
}

QByteArray default_numbering_xml(const QByteArray& definitions, const std::vector<NumberingInstance>& added)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"";
    out += W_NS;
    out += "\">";
    // The file format wants all abstract definitions before the first instance, so `definitions`
    // goes in here and the `added` instances come last.
    out += list_definition_xml(BULLET_ABSTRACT_ID, ListFormat::Bullet, QStringLiteral("ListBullet"));
    out += list_definition_xml(DECIMAL_ABSTRACT_ID, ListFormat::DecimalLetterRoman, QStringLiteral("ListNumber"));
    out += definitions;
    out += list_instance_xml({BULLET_NUM_ID, BULLET_ABSTRACT_ID, false});
    out += list_instance_xml({DECIMAL_NUM_ID, DECIMAL_ABSTRACT_ID, false});
    for (const NumberingInstance& instance : added)
        out += list_instance_xml(instance);
    out += "</w:numbering>";
    return out;
}

QByteArray default_settings_xml(bool has_footnotes)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:settings xmlns:w=\"";
    out += W_NS;
    out += "\"><w:defaultTabStop w:val=\"720\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>";
    // Word looks for the separator notes by these ids.
    if (has_footnotes)
        out += "<w:footnotePr><w:footnote w:id=\"-1\"/><w:footnote w:id=\"0\"/></w:footnotePr>";
    // Mode 15 is that of Word 2013 and later; without this setting Word opens the file in
    // compatibility mode.
    out += "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
           "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat></w:settings>";
    return out;
}

} // namespace docx

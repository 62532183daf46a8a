// A style definition of the document's style sheet.
#pragma once

#include "core/docx/paragraph.h"
#include "core/docx/run.h"

#include <QByteArray>
#include <QString>

namespace docx {

enum class StyleType { Paragraph, Character, Table, Numbering };

struct Style {
    StyleType type = StyleType::Paragraph;
    QString id;    // what paragraphs and tables refer to ("Heading1")
    QString name;  // what users see and look styles up by ("Heading 1")
    QString based_on;
    QString next;
    bool is_default = false;
    bool quick_format = false;
    bool semi_hidden = false;
    int ui_priority = -1;  // unset when negative
    ParagraphFormat paragraph;
    RunFormat font;
    QByteArray table_properties;  // inner XML of w:tblPr for table styles
    // Defined in a reference document's styles part, which is written as it is: the fields above
    // serve to find and use the style, and changing them changes nothing in the file.
    bool from_reference = false;

    Style& set_font_color(Rgb color) { font.color = color; return *this; }
    Style& set_bold(bool on = true) { font.bold = on; return *this; }
    Style& set_size(Length size) { font.size = size; return *this; }
    Style& set_font_name(const QString& name) { font.font_name = name; return *this; }
};

} // namespace docx

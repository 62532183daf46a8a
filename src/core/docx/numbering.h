// Numbering instances of the lists a document adds beyond its template's list styles.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace docx {

enum class ListFormat {
    Bullet,              // •, ◦, ▪ by level
    Decimal,             // 1. 2. 3.
    DecimalParenthesis,  // 1) 2) 3)
};

struct ListNumbering {
    int num_id = 0;
    ListFormat format = ListFormat::Bullet;
    int level = 0;  // the level its items use
    int start = 1;
};

// One w:lvl of an abstract numbering definition: starts at 1, indented 0.25 in per level with a
// hanging indent of 0.25 in; level 0 linked to the paragraph style `style_id` unless it is empty.
void append_numbering_level(QByteArray& out, int level, const char* format, const QString& text,
                            const QString& style_id);

// The w:abstractNum elements that `lists` need (one per format in use, all nine levels defined)
// and their w:num elements, each numbering starting again at its own start.
QByteArray list_abstract_numbering_xml(const std::vector<ListNumbering>& lists);
QByteArray list_numbering_xml(const std::vector<ListNumbering>& lists);

} // namespace docx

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

// A numbering instance: an abstract definition (0 and 1 are the template's bullets and numbers,
// list_abstract_id gives the others), counting from `start` on `level`, on its own.
struct ListNumbering {
    int num_id = 0;
    int abstract_id = 0;
    int level = 0;  // the level its items use
    int start = 1;
};

// The abstract definition of lists of that format.
int list_abstract_id(ListFormat format);

// One w:lvl of an abstract numbering definition: starts at 1, indented 0.25 in per level with a
// hanging indent of 0.25 in; level 0 linked to the paragraph style `style_id` unless it is empty.
void append_numbering_level(QByteArray& out, int level, const char* format, const QString& text,
                            const QString& style_id);

// The w:abstractNum elements that `lists` need beyond the template's (one per format in use, all
// nine levels defined) and the w:num elements of `lists`, each counting again from its start.
QByteArray list_abstract_numbering_xml(const std::vector<ListNumbering>& lists);
QByteArray list_numbering_xml(const std::vector<ListNumbering>& lists);

} // namespace docx

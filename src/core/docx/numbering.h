// List numbering: the formats of lists, their abstract definitions and the numbering instances a
// document adds beyond its template's list styles.
#pragma once

#include <QByteArray>
#include <QString>

namespace docx {

enum class ListFormat {
    Bullet,              // •, ◦, ▪ by level
    Decimal,             // 1. 2. 3. on every level
    DecimalParenthesis,  // 1) 2) 3) on every level
    DecimalLetterRoman,  // 1. 2. 3., then a. b. c., then i. ii. iii. (the template's numbered list)
};

// A numbering instance added to a document: it shares the abstract definition `abstract_id` and,
// with `restart`, counts on its own from `start` on `level`.
struct NumberingInstance {
    int num_id = 0;
    int abstract_id = 0;
    bool restart = true;
    int level = 0;
    int start = 1;
};

// One w:lvl of an abstract numbering definition: starts at 1, indented 0.25 in per level with a
// hanging indent of 0.25 in; level 0 linked to the paragraph style `style_id` unless it is empty.
void append_numbering_level(QByteArray& out, int level, const char* format, const QString& text,
                            const QString& style_id);

// The abstract definition of one format of list under `abstract_id`, all nine levels; with a
// style id, the first level belongs to that paragraph style.
QByteArray list_definition_xml(int abstract_id, ListFormat format, const QString& style_id = {});

// An instance of an abstract definition.
QByteArray list_instance_xml(const NumberingInstance& instance);

} // namespace docx

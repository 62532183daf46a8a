// The writer's own default template: page setup, style sheet and list numbering of a new document.
#pragma once

#include "core/docx/section.h"
#include "core/docx/style.h"

#include <QByteArray>

#include <vector>

namespace docx {

// Numbering instances of the list styles.
inline constexpr int BULLET_NUM_ID = 1;
inline constexpr int DECIMAL_NUM_ID = 2;

// The abstract definitions of the template's two lists.
inline constexpr int BULLET_ABSTRACT_ID = 0;
inline constexpr int DECIMAL_ABSTRACT_ID = 1;

enum class ListKind { Bullet, Decimal };

// A numbering instance added to a document: it shares the abstract definition `abstract_id` and,
// with `restart`, starts again at 1.
struct NumberingInstance {
    int num_id = 0;
    int abstract_id = 0;
    bool restart = true;
};

// A4 portrait, 2.54 cm margins on every side, header and footer 1.27 cm from the page edge.
PageSetup default_page_setup();

// "Normal" (Calibri 11 pt), "Heading 1" to "Heading 6" (with outline levels), "List Bullet",
// "List Number", "Table Grid" (single borders) and the defaults Word expects ("Default Paragraph
// Font", "Normal Table", "No List").
std::vector<Style> default_styles();

// Document defaults inside w:docDefaults.
QByteArray default_doc_defaults_xml();

// word/numbering.xml: bullets for BULLET_NUM_ID and decimal numbers for DECIMAL_NUM_ID, all nine
// levels defined, then the added instances.
QByteArray default_numbering_xml(const std::vector<NumberingInstance>& added = {});

// The template's abstract definition of one kind of list under `abstract_id`, all nine levels;
// with a style id, the first level belongs to that paragraph style.
QByteArray list_definition_xml(int abstract_id, ListKind kind, const QString& style_id = {});

// An instance of an abstract definition.
QByteArray list_instance_xml(const NumberingInstance& instance);

// word/settings.xml.
QByteArray default_settings_xml();

} // namespace docx

// The writer's own default template: page setup, style sheet and list numbering of a new document.
#pragma once

#include "core/docx/numbering.h"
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

// A4 portrait, 2.54 cm margins on every side, header and footer 1.27 cm from the page edge.
PageSetup default_page_setup();

// "Normal" (Calibri 11 pt), "Heading 1" to "Heading 6" (with outline levels), "List Bullet",
// "List Number", "Table Grid" (single borders) and the defaults Word expects ("Default Paragraph
// Font", "Normal Table", "No List").
std::vector<Style> default_styles();

// Document defaults inside w:docDefaults.
QByteArray default_doc_defaults_xml();

// word/numbering.xml: bullets for BULLET_NUM_ID and decimal numbers for DECIMAL_NUM_ID, all nine
// levels defined, then the further abstract `definitions` and the added instances.
QByteArray default_numbering_xml(const QByteArray& definitions = {}, const std::vector<NumberingInstance>& added = {});

// word/settings.xml; with footnotes, where Word finds their separators.
QByteArray default_settings_xml(bool has_footnotes = false);

} // namespace docx

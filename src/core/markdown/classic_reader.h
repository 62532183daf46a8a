// The line grammar (classic reading): each line of a Markdown file, read on its own by the
// program's small grammar, becomes a block of the document model (document.h, "Blocks of the line
// grammar"). The DOCX and the PDF body read some lines differently, so the grammar has a rule set
// for each.
#pragma once

#include "core/markdown/document.h"

#include <QStringView>

namespace markdown {

// DOCX rules: a fence is "```" at the very start of a line; headings are "#" to "######" and white
// space; numbered items ("1. "), bullets ("- ", "* ") and quotes (">") are items and quote lines;
// a text line keeps its inline kinds (line_inlines.h); every line's text is kept as typed.
// PDF rules: a fence may be indented; only "# ", "## " and "### " draw as headings, deeper or
// otherwise spaced heading lines are listed in the contents yet shown as text; bullets are items;
// every text is reduced to its plain text (pdf_line_text.h), and a line left empty is a blank line.
enum class ClassicRules { Docx, Pdf };

// The document of `text`, whose line ends are LF (as read_markdown_file leaves them).
Document read_classic(QStringView text, ClassicRules rules);

} // namespace markdown

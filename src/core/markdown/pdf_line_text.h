// The PDF rules of the line grammar reduce each line to the plain text the PDF shows.
#pragma once

#include <QString>

// Trims, strips inline markup (bold italic, bold, italic, inline code, links keep their text),
// maps dashes, curly quotes, the ellipsis, bullets and check marks to ASCII, trims again. Every
// other character stays; the PDF layer draws it in whatever face has it.
QString clean_text_for_pdf(const QString& text);

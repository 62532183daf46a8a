// Reduction of Markdown text to the plain ASCII that the PDF body draws.
#pragma once

#include <QString>

// Trims, strips inline markup (bold italic, bold, italic, inline code, links keep their text),
// maps typographic punctuation to ASCII, drops every other non-ASCII character, trims again.
QString clean_text_for_pdf(const QString& text);

// A book: several Markdown files, each read on its own, one after another in one document. Each
// file keeps its own footnotes, link reference definitions and heading ids (a heading id an
// earlier file has already gets GitHub's suffix for a repeated heading, and the file's links
// follow it), and a link from one file of the book to another leads within the book.
#pragma once

#include "core/markdown/document.h"

#include <QString>

#include <vector>

namespace markdown {

struct BookPart {
    QString file;       // the Markdown file, as given
    Document document;  // read from it on its own
};

// The parts in order, each opened by a PartStart block naming its file. Footnotes are numbered
// through the book. A link whose target is a relative path to a file of the book (with a Markdown
// file name, resolved against the linking file's folder) leads to the heading its "#fragment"
// names in that file, else to the file's first heading, else to the file's start.
Document make_book(std::vector<BookPart> parts);

} // namespace markdown

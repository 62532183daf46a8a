// A PDF table of contents whose entries show the page of their heading: room for the entries is
// kept before the body is drawn, and the entries are written into it once every heading's page
// is known.
#pragma once

#include "core/convert/contents_entry.h"

#include <vector>

namespace pdf {
class Document;
}

class PdfContents {
public:
    // Draws the title and keeps one line for each entry, on as many pages as they take, then
    // begins a new page for the body. Nothing without entries.
    void reserve(pdf::Document& pdf, const std::vector<ContentsEntry>& entries);

    // Writes each entry into its line: the text (shortened with an ellipsis when it does not
    // fit), dot leaders and, right-aligned, the page of the destination its bookmark names; the
    // whole line links there. An entry whose destination does not exist shows no page and no link.
    void fill(pdf::Document& pdf) const;

private:
    struct Line {
        ContentsEntry entry;
        int page = 0;
        double y = 0;
    };
    std::vector<Line> lines_;
};

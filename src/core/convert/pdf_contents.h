// A PDF table of contents. An entry of a place shows the page of its heading: room for it is kept
// before the body is drawn, and it is written there once every heading's page is known. An entry
// that leads nowhere is drawn at once, wrapping under itself.
#pragma once

#include "core/render/contents.h"

#include <vector>

namespace pdf {
class Document;
}

class PdfContents {
public:
    // Draws the title and the entries that lead nowhere, and keeps one line for each entry of a
    // place, on as many pages as they take, then begins a new page for the body. Nothing without
    // entries.
    void reserve(pdf::Document& pdf, const std::vector<ContentsEntry>& entries);

    // Writes each kept entry into its line: the text on one line (white space runs as one space,
    // shortened with an ellipsis when it does not fit), dot leaders and, right-aligned, the page
    // of the destination its anchor names; the whole line links there. An entry whose destination
    // does not exist shows no page and no link.
    void fill(pdf::Document& pdf) const;

private:
    static void draw_now(pdf::Document& pdf, const ContentsEntry& entry);

    struct Line {
        ContentsEntry entry;
        int page = 0;
        double y = 0;
    };
    std::vector<Line> lines_;
};

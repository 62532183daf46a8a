// A document section: page setup, how it starts, and its own page header and footer.
#pragma once

#include "core/docx/paragraph.h"
#include "core/docx/units.h"

#include <deque>

namespace docx {

struct PageSetup {
    Length width;
    Length height;
    Length margin_top;
    Length margin_right;
    Length margin_bottom;
    Length margin_left;
    Length header_distance;
    Length footer_distance;

    Length text_width() const { return Length::emu(width.emu() - margin_left.emu() - margin_right.emu()); }
};

enum class SectionStart { NewPage, Continuous };

// A page header or footer. While linked to the previous section it has no content of its own and
// the previous section's one shows (the first section then shows none).
class HeaderFooter {
public:
    bool is_linked_to_previous() const { return linked_; }

    // Unlinking gives it one empty paragraph of its own; linking again discards its content.
    void set_linked_to_previous(bool linked);

    // Appending a paragraph unlinks it. References stay valid while paragraphs are appended.
    Paragraph& add_paragraph();
    std::deque<Paragraph>& paragraphs() { return paragraphs_; }
    const std::deque<Paragraph>& paragraphs() const { return paragraphs_; }

private:
    bool linked_ = true;
    std::deque<Paragraph> paragraphs_;
};

class Section {
public:
    Section(SectionStart start, const PageSetup& page, std::size_t first_block)
        : start_(start), page_(page), first_block_(first_block) {}

    SectionStart start() const { return start_; }
    PageSetup& page() { return page_; }
    const PageSetup& page() const { return page_; }
    HeaderFooter& header() { return header_; }
    const HeaderFooter& header() const { return header_; }
    HeaderFooter& footer() { return footer_; }
    const HeaderFooter& footer() const { return footer_; }

    // Index of the first body block of this section.
    std::size_t first_block() const { return first_block_; }

private:
    SectionStart start_;
    PageSetup page_;
    HeaderFooter header_;
    HeaderFooter footer_;
    std::size_t first_block_;
};

} // namespace docx

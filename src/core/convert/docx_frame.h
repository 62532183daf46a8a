// The frame of every DOCX document, whatever its body: the branded heading and body styles, the
// cover page, the page header with the logo, the footer and the table of contents.
#pragma once

#include "core/convert/document_title.h"
#include "core/render/contents.h"

#include <QString>

#include <functional>
#include <vector>

namespace docx {
class Document;
}

// The logos and the footer text every page of a document shows.
struct Branding {
    QString logo_path;         // the cover's logo, at full opacity; empty: none
    QString header_logo_path;  // the page header's (the semi-transparent copy when there is one)
    QString footer_text;
};

class DocxFrame {
public:
    // `console` receives the frame's console lines ("Could not add logo: ...").
    DocxFrame(Branding branding, std::function<void(const QString&)> console);

    // The branded heading and body styles, set only on our template: a document built on a
    // reference document keeps the reference's own.
    void _setup_styles(docx::Document& doc) const;
    // Logo, title and the month and year, then a new section for the content.
    void _add_cover_page(docx::Document& doc, const CoverText& cover) const;
    void _add_header_with_logo(docx::Document& doc) const;
    void _add_footer(docx::Document& doc) const;
    // "Table of Contents" and one line per entry, then a page break; nothing without entries.
    // An entry of a place links to the bookmark `bookmark_of` gives its anchor.
    void _add_toc_to_docx(docx::Document& doc, const std::vector<ContentsEntry>& entries,
                          const std::function<QString(const QString&)>& bookmark_of) const;

private:
    Branding branding_;
    std::function<void(const QString&)> console_;
};

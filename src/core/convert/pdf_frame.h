// The frame of every PDF document, whatever its body: the cover page and the table of contents,
// on the page template (velmor_pdf.h) that gives every later page its logo and footer.
#pragma once

#include "core/convert/document_title.h"
#include "core/convert/pdf_contents.h"
#include "core/render/contents.h"

#include <QString>

#include <vector>

class VelmorPDF;

class PdfFrame {
public:
    // `logo_path` is the cover's logo, at full opacity; empty: none.
    explicit PdfFrame(QString logo_path);

    // Begins the cover page (the template's cover mark must be set): logo, `title` (cleaned),
    // and the month and year.
    void _add_pdf_cover_page(VelmorPDF& pdf, const CoverText& cover) const;
    // The table of contents from the cursor on (nothing without entries), then a new page;
    // `contents` keeps the lines of entries whose pages are known only after the body.
    void _add_pdf_toc(VelmorPDF& pdf, const std::vector<ContentsEntry>& entries, PdfContents& contents) const;

private:
    QString logo_path_;
};

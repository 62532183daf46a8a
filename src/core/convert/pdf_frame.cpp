/*
 * Draws the cover from top to bottom with a moving cursor, and hands the contents entries to the
 * object the caller passes in. The frame itself keeps only the logo path, so the caller must hold
 * on to that contents object and fill it once the body is drawn.
 */
#include "core/convert/pdf_frame.h"

#include "core/convert/document_title.h"
#include "core/convert/velmor_pdf.h"
#include "core/markdown/pdf_line_text.h"

#include <QFileInfo>

#include <exception>

PdfFrame::PdfFrame(QString logo_path) : logo_path_(std::move(logo_path)) {}

void PdfFrame::_add_pdf_cover_page(VelmorPDF& pdf, const CoverText& cover) const
{
    pdf.add_page();
    pdf.ln(40);
    if (!logo_path_.isEmpty() && QFileInfo(logo_path_).isFile()) {
        try {
            // A wide logo is scaled down so it ends at the right margin.
            pdf.image(logo_path_, 60, 50, 30, pdf::Document::page_width - pdf::Document::right_margin - 60);
            // Skipped when placing the logo throws, so a cover without a logo has its title 50 mm
            // higher.
            pdf.ln(50);
        } catch (const std::exception&) {
            // A logo that cannot be placed leaves the cover without one.
        }
    }
    pdf.ln(30);

    pdf.set_font(pdf::Font::HelveticaBold, 28);
    pdf.set_text_color(57, 167, 81);
    pdf.set_x(10);
    pdf.multi_cell(190, 15, clean_text_for_pdf(cover.title), pdf::Align::Center);
    pdf.set_font(pdf::Font::Helvetica, 16);
    pdf.set_text_color(100);
    for (const QString& line : {cover.subtitle, cover.byline}) {
        if (line.isEmpty())
            continue;
        // Each block starts again at x 10, so its width of 190 centres it between 10 and 200 mm.
        pdf.set_x(10);
        pdf.multi_cell(190, 9, clean_text_for_pdf(line), pdf::Align::Center);
    }
    pdf.ln(20);

    pdf.set_font(pdf::Font::Helvetica, 12);
    pdf.set_text_color(100);
    pdf.cell(0, 10, clean_text_for_pdf(cover.date), false, pdf::Align::Center);
    pdf.set_text_color(0);
}

void PdfFrame::_add_pdf_toc(VelmorPDF& pdf, const std::vector<ContentsEntry>& entries, PdfContents& contents) const
{
    contents.reserve(pdf, entries);
}

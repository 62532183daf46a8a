// PDF output of MarkdownConverter: the frame and the page template around the body of the
// document's model.
#include "core/convert/converter.h"

#include "core/convert/code_ahead.h"
#include "core/convert/document_reading.h"
#include "core/convert/pdf_contents.h"
#include "core/convert/pdf_frame.h"
#include "core/convert/velmor_pdf.h"
#include "core/render/contents.h"
#include "core/render/pdf_body.h"
#include "core/render/warning_texts.h"

bool MarkdownConverter::convert_to_pdf(const QString& input_file, const QString& output_file, bool include_toc,
                                       int toc_depth, bool include_cover, const ProgressCallback& progress_callback)
{
    const auto read = [&] {
        return read_document(input_file, options_.markdown, markdown::ClassicRules::Pdf,
                             remote_pictures_.get());
    };
    return _make_pdf(read, output_file, include_toc, toc_depth, include_cover, progress_callback);
}

bool MarkdownConverter::_make_pdf(const std::function<ReadDocument()>& read_input, const QString& output_file,
                                  bool include_toc, int toc_depth, bool include_cover,
                                  const ProgressCallback& progress_callback)
{
    const ProgressCallback report = progress_callback ? progress_callback : [](int) {};
    return _run_conversion(QStringLiteral("PDF conversion error"), output_file, [&] {
        report(10);
        ReadDocument read = read_input();
        for (const QString& problem : read.problems)
            _warn(problem);
        PdfBody body(std::move(read.blocks), options_.syntax_style, [this](const QString& warning) { _warn(warning); });
        body.name_warnings_after(read.name);
        report(20);
        VelmorPDF pdf(header_logo_path(), options_.footer_text);
        // Pages go to the file as they are finished, so a long document is never held whole,
        // unless the body goes back to earlier pages; then the document is held until it is saved.
        if (!body.draws_on_earlier_pages())
            pdf.stream_to(output_file);
        pdf.set_image_dpi(options_.dpi);
        pdf.set_title(read.title.trimmed());
        pdf.set_author(read.meta.authors.join(QStringLiteral(", ")));
        pdf.set_subject(read.meta.description);
        pdf.set_keywords(read.meta.keywords.join(QStringLiteral(", ")));
        pdf.set_auto_page_break(true, 25);
        const PdfFrame frame(cover_logo_path());
        if (include_cover) {
            pdf.is_cover_page = true;
            frame._add_pdf_cover_page(pdf, cover_text(read.title, read.meta));
        }
        report(30);
        pdf.add_page();
        PdfContents contents;
        if (include_toc)
            frame._add_pdf_toc(pdf, contents_entries(body.source().headings(), toc_depth), contents);
        pdf.set_font(pdf::Font::Helvetica, 11);
        report(50);
        {
            const auto ahead = lex_code_ahead(body.source().document(), options_.syntax_style, [](const QString& info) {
                return info.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            });
            body.render(pdf);
        }
        contents.fill(pdf);
        report(90);
        pdf.save(output_file);
        // Characters no font here has (drawn as a replacement mark each) that no part of a book
        // has named already: one warning, naming the document.
        const pdf::MissingCharacters& missing = pdf.missing_characters();
        if (missing.count > 0)
            _warn(read.name + QStringLiteral(": ") + missing_characters_warning(missing));
        report(100);
    });
}

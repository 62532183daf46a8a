// PDF output of MarkdownConverter: the frame and the page template around the body of the
// document's model.
#include "core/convert/converter.h"

#include "core/convert/document_reading.h"
#include "core/convert/document_title.h"
#include "core/convert/pdf_contents.h"
#include "core/convert/pdf_frame.h"
#include "core/convert/velmor_pdf.h"
#include "core/render/contents.h"
#include "core/render/pdf_body.h"

namespace {

// A character as the warning names it: itself when it shows, else its code point.
QString shown_character(char32_t c)
{
    const QString text = QString::fromUcs4(&c, 1);
    if (QChar::isPrint(c) && QChar::category(c) != QChar::Other_PrivateUse)
        return text;
    return QStringLiteral("U+") + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// "3 characters could not be drawn: 😀 …": how many, and the first few different ones.
QString missing_characters_warning(const pdf::MissingCharacters& missing)
{
    QStringList shown;
    for (const char32_t c : missing.first)
        shown << shown_character(c);
    if (missing.more)
        shown << QStringLiteral("\u2026");
    return QStringLiteral("%1 %2 could not be drawn: %3")
        .arg(missing.count)
        .arg(missing.count == 1 ? QStringLiteral("character") : QStringLiteral("characters"),
             shown.join(QLatin1Char(' ')));
}

} // namespace

bool MarkdownConverter::convert_to_pdf(const QString& input_file, const QString& output_file, bool include_toc,
                                       int toc_depth, bool include_cover, const ProgressCallback& progress_callback)
{
    const ProgressCallback report = progress_callback ? progress_callback : [](int) {};
    return _run_conversion(QStringLiteral("PDF conversion error"), output_file, [&] {
        report(10);
        ReadDocument read =
            read_document(input_file, options_.markdown, markdown::ClassicRules::Pdf, _source_folders(input_file));
        PdfBody body(std::move(read.blocks), options_.syntax_style, [this](const QString& warning) { _warn(warning); });
        report(20);
        VelmorPDF pdf(header_logo_path(), options_.footer_text);
        // Pages go to the file as they are finished, so a long document is never held whole,
        // unless the body goes back to earlier pages; then the document is held until it is saved.
        if (!body.draws_on_earlier_pages())
            pdf.stream_to(output_file);
        pdf.set_image_dpi(options_.dpi);
        const QString title = title_from_file_name(input_file);
        pdf.set_title(title.trimmed());
        pdf.set_auto_page_break(true, 25);
        const PdfFrame frame(options_.logo_path);
        if (include_cover) {
            pdf.is_cover_page = true;
            frame._add_pdf_cover_page(pdf, title);
        }
        report(30);
        pdf.add_page();
        PdfContents contents;
        if (include_toc)
            frame._add_pdf_toc(pdf, contents_entries(body.source().headings(), toc_depth), contents);
        pdf.set_font(pdf::Font::Helvetica, 11);
        report(50);
        body.render(pdf);
        contents.fill(pdf);
        report(90);
        pdf.save(output_file);
        const pdf::MissingCharacters& missing = pdf.missing_characters();
        // The one warning of a conversion about characters no font here has; the document is
        // still written, with a replacement mark for each.
        if (missing.count > 0)
            _warn(missing_characters_warning(missing));
        report(100);
    });
}

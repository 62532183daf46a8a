// DOCX output of MarkdownConverter: the frame around the body of the document's model.
#include "core/convert/converter.h"

#include "core/convert/code_ahead.h"
#include "core/convert/document_reading.h"
#include "core/convert/docx_frame.h"
#include "core/docx/document.h"
#include "core/render/contents.h"
#include "core/render/docx_body.h"

#include <QScopeGuard>

#include <memory>
#include <thread>

// Turns a Markdown input into a DOCX file in two steps: the public call only binds how the input
// is read, and _make_docx runs that reading inside _run_conversion. The blocks read move into a
// DocxBody, while a DocxFrame puts styles, cover, header, footer and contents into the same
// docx::Document. Cover, contents and body are added in the order they are read on the page, and
// the file is saved last.
bool MarkdownConverter::convert_to_docx(const QString& input_file, const QString& output_file, bool include_toc,
                                        int toc_depth, bool include_cover, const ProgressCallback& progress_callback)
{
    const auto read = [&] {
        return read_document(input_file, options_.markdown, markdown::ClassicRules::Docx,
                             remote_pictures_.get());
    };
    return _make_docx(read, output_file, include_toc, toc_depth, include_cover, progress_callback);
}

bool MarkdownConverter::_make_docx(const std::function<ReadDocument()>& read_input, const QString& output_file,
                                   bool include_toc, int toc_depth, bool include_cover,
                                   const ProgressCallback& progress_callback)
{
    // An empty callback is replaced by one that does nothing, because calling an empty
    // std::function throws std::bad_function_call.
    const ProgressCallback report = progress_callback ? progress_callback : [](int) {};
    return _run_conversion(QStringLiteral("Conversion error"), output_file, [&] {
        report(10);
        ReadDocument read = read_input();
        for (const QString& problem : read.problems)
            _warn(problem);
        auto body = std::make_unique<DocxBody>(std::move(read.blocks), options_.dpi, options_.syntax_style,
                                               [this](const QString& warning) { _warn(warning); });
        body->name_warnings_after(read.name);
        report(20);
        const DocxFrame frame({cover_logo_path(), header_logo_path(), options_.footer_text},
                              [this](const QString& line) { _message(line); });
        docx::Document doc;
        doc.set_image_dpi(options_.dpi);
        // The front matter's own title counts here, not read.title, which may have come from the
        // file name.
        if (!read.meta.title.isEmpty() || !read.meta.authors.isEmpty())
            doc.set_properties({read.meta.title, read.meta.authors, read.meta.description, read.meta.keywords,
                                read.meta.lang});
        if (reference_)
            doc.use_reference(reference_);
        doc.reserve_body(read.size * 5);
        // Must follow use_reference: _setup_styles leaves the styles alone once the document has a
        // reference.
        frame._setup_styles(doc);
        body->add_styles(doc);
        report(25);
        if (include_cover)
            frame._add_cover_page(doc, cover_text(read.title, read.meta));
        report(30);
        // Header and footer go to the last section, so they come after the cover, which ends by
        // opening the content's section.
        frame._add_header_with_logo(doc);
        frame._add_footer(doc);
        if (include_toc)
            frame._add_toc_to_docx(doc, contents_entries(body->source().headings(), toc_depth),
                                   [&body](const QString& anchor) { return body->bookmark_of(anchor); });
        report(40);
        {
            // The inner scope ends `ahead` before the body, whose document it was made from, is
            // handed to the thread that frees it.
            const auto ahead = lex_code_ahead(body->source().document(), options_.syntax_style,
                                              [](const QString& info) { return fence_language(info); });
            body->render(doc);
        }
        // A large document's model takes a while to free: that happens beside the saving.
        std::thread discard([model = std::move(body)]() mutable { model.reset(); });
        // Joins on every way out, also when save throws: destroying a thread that is still
        // joinable would end the process.
        const auto join = qScopeGuard([&discard] { discard.join(); });
        report(90);
        doc.save(output_file);
        report(100);
    });
}

// The PDF body of GitHub-flavoured mode.
#include "core/convert/converter.h"

#include "core/markdown/document.h"

// Not drawn from the model yet: the classic body of the same lines stands in, so GFM mode makes
// the same PDF as classic mode. A renderer of the model (markdown/document.h) replaces this
// function; the frame around it (cover, contents, header, footer) stays in convert_to_pdf.
void MarkdownConverter::_add_gfm_pdf_body(VelmorPDF& pdf, const markdown::Document& document,
                                          const std::vector<QStringView>& lines)
{
    Q_UNUSED(document);
    _add_pdf_body(pdf, lines);
}

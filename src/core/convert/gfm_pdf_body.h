// The PDF body of GitHub-flavoured mode: the document model (core/markdown) drawn on the page
// template with inline formatting, links, outline entries, lists, quotes, code, tables, pictures
// and footnotes at the end.
#pragma once

#include "core/convert/contents_entry.h"
#include "core/markdown/document.h"
#include "core/pdf/document.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class GfmPdfBody {
public:
    // Receives one warning line (an image that is not embedded, and why).
    using Warn = std::function<void(const QString&)>;

    // Code blocks are highlighted in `syntax_style`.
    GfmPdfBody(markdown::Document source, QString syntax_style, Warn warn);

    // The headings of levels 1 to `depth`; each entry's bookmark is the destination its heading
    // gets in the PDF.
    std::vector<ContentsEntry> contents(int depth) const;

    // Draws the body, then the footnotes, from the cursor on. Each block of the body is let go
    // once it is drawn, so the model and the pages do not take their room at the same time.
    // Call once.
    void render(pdf::Document& pdf);

private:
    struct Frame;
    struct Context;
    struct Look;

    void render_block(const markdown::Block& block, Context& context);
    void open_container(const markdown::Block& block, Context& context);
    void close_container(const markdown::Block& block, Context& context);

    // The markers of list items that wait for their first line, drawn on the line `h` high at
    // the cursor (on a new page when it does not fit).
    void draw_markers(Context& context, double h);
    void paragraph(const markdown::Spans& spans, Context& context);
    void heading(const markdown::Block& block, Context& context);
    void preformatted(const QString& text, const QString& info, Context& context);
    void rule(Context& context);
    void table(const markdown::Table& table, Context& context);
    void quote_bars(const Frame& quote);
    void footnotes();

    // Inline content as styled spans; pictures that can be embedded are drawn in between
    // (`on_picture` flushes what came before) unless `pictures` is off.
    void add_spans(std::vector<pdf::TextSpan>& out, const markdown::Spans& spans, const Look& look,
                   const std::function<void(std::vector<pdf::TextSpan>&)>& flush, Context* context);
    // Draws a local picture below the text before it; false when it cannot be embedded.
    bool picture(const markdown::Image& image, const pdf::LinkTarget& link, Context& context);
    pdf::LinkTarget link_target(int link) const;
    void draw_text(std::vector<pdf::TextSpan>& spans, Context& context, pdf::Align align);
    void warn_once(const QString& source, const QString& text);

    markdown::Document source_;
    QString syntax_style_;
    Warn warn_;
    pdf::Document* pdf_ = nullptr;
    QSet<QString> warned_;
};

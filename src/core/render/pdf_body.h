// The PDF body of a document model (core/markdown), whichever reading filled it, drawn on the page
// template: for the GitHub-flavoured blocks inline formatting, links, outline entries, lists,
// quotes, code, tables, pictures and footnotes at the end; for the line grammar's blocks the
// compact layout of one line below the other, headings kept with what follows them.
#pragma once

#include "core/markdown/block_source.h"
#include "core/render/body_warnings.h"
#include "core/markdown/document.h"
#include "core/pdf/document.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PdfBody {
public:
    // Receives one warning line (an image that is not embedded, and why).
    using Warn = std::function<void(const QString&)>;

    // Code blocks are highlighted in `syntax_style`. The blocks are taken from `source` as they
    // are drawn.
    PdfBody(std::unique_ptr<markdown::BlockSource> source, QString syntax_style, Warn warn);
    // A document read whole.
    PdfBody(markdown::Document document, QString syntax_style, Warn warn);

    // Where the blocks come from; its headings make the table of contents.
    markdown::BlockSource& source() { return *source_; }

    // Whether drawing the body goes back to pages drawn before (links resolved at the end, quote
    // bars, notes), so the document must be held until it is saved rather than streamed.
    bool draws_on_earlier_pages() const;

    // Warnings name this file (its name), until a part of a book names another.
    void name_warnings_after(const QString& file) { warnings_.name_file(file); }

    // Draws the body, then the footnotes, from the cursor on. Each block of the body is let go
    // once it is drawn, so the model and the pages do not take their room at the same time, and
    // the whole model once the body is drawn. Call once.
    void render(pdf::Document& pdf);

private:
    struct Frame;
    struct Context;
    struct Walk;
    struct Look;

    void render_leaf(const markdown::Block& block, Context& context);
    void open_container(const markdown::Block& block, Context& context);
    void close_container(const markdown::Block& block, Context& context);
    const markdown::Table* table_of(const markdown::Block& block) const;

    // The markers of list items that wait for their first line, drawn on the line `h` high at
    // the cursor (on a new page when it does not fit).
    void draw_markers(Context& context, double h);
    void paragraph(const markdown::Spans& spans, Context& context, markdown::Alignment alignment);
    void alert_title(markdown::AlertKind alert, Context& context);
    void heading(const markdown::Block& block, Context& context);
    void preformatted(const QString& text, const QString& info, Context& context);
    void rule(Context& context);
    void table(const markdown::Table& table, Context& context);
    // The widths of a table's columns within `available` mm, with how wide the columns' longest
    // words are together and the room a cell's text leaves at its sides.
    struct ColumnWidths {
        std::vector<double> widths;
        double words = 0;
        double margins = 0;
    };
    ColumnWidths column_widths(const std::vector<std::vector<pdf::TableCell>>& rows, double available);
    void quote_bars(const Frame& quote);
    // A new file of a book: a new page (but for the first), its place when it has one, and the
    // warning about the characters the part before could not draw.
    void part_start(const markdown::Block& block);
    void warn_missing_characters_of_part();
    void footnotes();

    // Inline content as styled spans; pictures that can be embedded are drawn in between
    // (`on_picture` flushes what came before) unless `pictures` is off.
    void add_spans(std::vector<pdf::TextSpan>& out, const markdown::Spans& spans, const Look& look,
                   const std::function<void(std::vector<pdf::TextSpan>&)>& flush, Context* context);
    // Draws a local picture below the text before it; false when it cannot be embedded.
    bool picture(const markdown::Image& image, const pdf::LinkTarget& link, Context& context);
    pdf::LinkTarget link_target(int link) const;
    void draw_text(std::vector<pdf::TextSpan>& spans, Context& context, pdf::Align align);

    // The line grammar's blocks.
    void line(const markdown::Block& block);
    void line_text(double x, double width, const QString& text);
    void line_heading(const markdown::Block& block);
    double line_heading_height(const markdown::Block& block);
    // How far below a heading's own lines the first line drawn after it ends: the heading's
    // `space_after`, blank lines between, and that line; 0 when nothing is drawn after it. A
    // heading line that follows counts with everything it keeps with it (`chain`), or with its
    // first line alone. Stops counting beyond `limit`.
    double following_height(double space_after, double limit, bool chain);
    // The body's block `ahead` places after the one being drawn; none within footnotes.
    const markdown::Block* block_after(std::size_t ahead);
    void line_table(const markdown::Table& table);

    const markdown::Document& document() const { return source_->document(); }

    std::unique_ptr<markdown::BlockSource> source_;
    QString syntax_style_;
    BodyWarnings warnings_;
    pdf::Document* pdf_ = nullptr;
    bool in_body_ = false;  // the walk is in the body, whose blocks the source looks ahead at
    qint64 line_item_number_ = 0;  // the number of the last numbered item line drawn
    int parts_begun_ = 0;
};

// The DOCX body of a document model (core/markdown), whichever reading filled it: Word
// paragraphs, numbered lists, tables, hyperlinks, bookmarks, pictures and footnotes for the
// GitHub-flavoured blocks, and the compact, directly formatted paragraphs of the line grammar.
#pragma once

#include "core/docx/media.h"
#include "core/markdown/block_source.h"
#include "core/render/body_warnings.h"
#include "core/markdown/document.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace docx {
class Document;
class Paragraph;
class Run;
struct Hyperlink;
} // namespace docx

class DocxBody {
public:
    // Receives one warning line (an image that is not embedded, and why).
    using Warn = std::function<void(const QString&)>;

    // `dpi` sizes pictures whose files state no resolution; fenced code that names its language is
    // highlighted in `syntax_style`. The blocks are taken from `source` as they are written.
    DocxBody(std::unique_ptr<markdown::BlockSource> source, int dpi, QString syntax_style, Warn warn);
    // A document read whole.
    DocxBody(markdown::Document document, int dpi, QString syntax_style, Warn warn);

    // Where the blocks come from; its headings make the table of contents.
    markdown::BlockSource& source() { return *source_; }

    // The styles the body uses beyond the template's: "Hyperlink", "Verbatim Char", "Source Code",
    // "Footnote Text" and "Footnote Reference"; a style the document has already (from a reference
    // document) is kept. A document of the line grammar needs none of them.
    void add_styles(docx::Document& doc) const;

    // The bookmark of a heading's anchor (a name Word accepts).
    QString bookmark_of(const QString& anchor) const;

    // Warnings name this file (its name), until a part of a book names another.
    void name_warnings_after(const QString& file) { warnings_.name_file(file); }

    // Appends the body, and its footnotes, to the document. Call once.
    void render(docx::Document& doc);

private:
    struct Frame;
    struct Context;
    struct Walk;
    struct InlineOptions;
    // A reference document's styles that the line grammar's blocks take in the place of their
    // direct formatting: the character styles of links and inline code (ids), the paragraph
    // style of code blocks (name). Empty on our template.
    struct LineStyles {
        QString link;
        QString inline_code;
        QString code_block;
    };

    void add_leaf(const markdown::Block& block, Context& context);
    void open_container(const markdown::Block& block, Context& context);
    void close_container(const markdown::Block& block, Context& context);
    const markdown::Table* table_of(const markdown::Block& block) const;

    // A new paragraph in its place: the marker of a list item that has not shown one yet, or
    // the indent of an item's further blocks (plus `extra_indent` twips); the quote border;
    // tight spacing.
    docx::Paragraph& start_paragraph(Context& context, const QString& style = QString(), qint64 extra_indent = 0);
    // The style of a plain paragraph here: footnotes have their own.
    static QString text_style(const Context& context);
    void show_pending_marker(Context& context);
    void add_paragraph(const markdown::Block& block, Context& context);
    void add_heading(const markdown::Block& block, Context& context);
    void add_alert_title(markdown::AlertKind alert, Context& context);
    // Code (highlighted when `language` and the syntax style allow) or raw HTML, as written.
    void add_preformatted(const QString& text, Context& context, const QString& language = QString());
    void add_rule(Context& context);
    // A new file of a book: a new page (but for the first), and its place when it has one.
    void add_part_start(const markdown::Block& block);
    // A rule: 50 box-drawing lines, grey, with space above and below.
    static void add_rule_paragraph(docx::Paragraph& rule);
    void add_table(const markdown::Table& table, Context& context);

    void add_spans(docx::Paragraph& paragraph, const markdown::Spans& spans, const InlineOptions& options);
    void add_image(docx::Paragraph& paragraph, const markdown::Span& span, const InlineOptions& options);
    void add_place(docx::Paragraph& paragraph, const QString& place);
    struct LoadedPicture {
        QString problem;  // why it cannot be embedded; empty when it can
        // A raster picture as stored; a vector picture's own bytes and size, drawn at the size
        // it shows at.
        docx::Media media;
        bool vector = false;
    };
    const LoadedPicture& load_picture(const QString& path);
    void add_footnote_reference(docx::Paragraph& paragraph, const markdown::Span& span, const InlineOptions& options);
    void write_pending_footnotes();
    void render_footnote(int id, int index);
    std::optional<docx::Hyperlink> hyperlink(int link) const;

    // The line grammar's blocks: one paragraph (or table) each, formatted directly.
    void add_line(const markdown::Block& block);
    void add_line_spans(docx::Paragraph& paragraph, const markdown::Spans& spans);
    void add_line_table(const markdown::Table& table);

    const markdown::Document& document() const { return source_->document(); }

    std::unique_ptr<markdown::BlockSource> source_;
    std::size_t body_blocks_ = 0;  // blocks of a document read whole, which bounds repeated notes
    int dpi_;
    QString syntax_style_;
    BodyWarnings warnings_;
    docx::Document* doc_ = nullptr;
    // Ids of the character styles runs take, found when rendering begins.
    QString link_style_;
    QString code_style_;
    QString note_reference_style_;
    LineStyles line_styles_;
    int line_list_num_id_ = 0;  // the numbering of the numbered item lines being written
    int parts_begun_ = 0;
    QHash<QString, QString> bookmarks_;  // heading anchor -> bookmark name
    std::set<QString> placed_;           // bookmarks written: each name once
    QSet<QString> heading_bookmarks_;    // bookmarks that name headings
    QStringList pending_places_;         // places for the next paragraph
    QHash<QString, LoadedPicture> loaded_pictures_;  // by path
    QHash<QString, docx::Media> scaled_pictures_;    // by path and pixel size
    // Footnote references met in the current block: (footnote id, footnote index).
    std::vector<std::pair<int, int>> pending_notes_;
    std::vector<int> first_note_id_;  // per footnote: the id of its first reference, or 0
    qint64 repeated_note_blocks_ = 0;
};

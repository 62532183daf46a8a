// The in-memory DOCX document: style sheet, body in sections, pictures; written as one package.
//
// The body is built in one pass: only the last block appended stays open for changes; appending
// the next block (or a section, or saving) writes it out as XML. A large document therefore never
// exists as millions of objects, only as its XML.
#pragma once

#include "core/docx/default_template.h"
#include "core/docx/media.h"
#include "core/docx/numbering.h"
#include "core/docx/package.h"
#include "core/docx/paragraph.h"
#include "core/docx/piece_deflater.h"
#include "core/docx/section.h"
#include "core/docx/style.h"
#include "core/docx/table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace docx {

class PartWriter;
struct ReferenceDocument;

using Block = std::variant<Paragraph, Table>;

class Document {
public:
    // A new, empty document from the writer's default template (default_template.h): one section.
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- reference document ----
    // Builds the document on `reference`, before anything is appended: its style definitions,
    // document defaults, numbering, theme and font table replace the default template's (the
    // template's styles that it lacks are added), and its page size and margins apply.
    void use_reference(std::shared_ptr<const ReferenceDocument> reference);
    bool has_reference() const { return reference_ != nullptr; }

    // ---- styles ----
    // Names are matched exactly, then ignoring case ("Heading 1" finds "heading 1").
    bool has_style(const QString& name) const;
    // Throws std::runtime_error "no style with name '...'" when there is none.
    Style& style(const QString& name);
    const std::vector<Style>& styles() const { return styles_; }
    // Adds a style to the style sheet; throws std::runtime_error when its id or name is taken.
    Style& add_style(const Style& style);

    // ---- body ----
    // Appended to the last section. The returned reference stays valid until the next block or
    // section is appended or the document is written. A named style must exist and be of the
    // right kind; an empty name means the default style.
    Paragraph& add_paragraph(const QString& text = {}, const QString& style_name = {});
    // Style "Heading {level}", level 1 to 6.
    Paragraph& add_heading(const QString& text, int level);
    // A paragraph holding a page break.
    Paragraph& add_page_break();
    // A new numbering instance for the list style's numbering that starts at 1 again; give it to
    // the paragraphs of one list (ParagraphFormat::num_id) so that list counts on its own. A
    // reference document's list style without numbering of its own gets the template's.
    int restart_numbering(const QString& list_style_name);
    // The numbering instance to give the paragraphs of a list style that has no numbering of its
    // own (a reference document's); none when the style numbers its paragraphs itself.
    std::optional<int> list_numbering(const QString& list_style_name);
    // Columns of equal width across the text width of the last section.
    Table& add_table(int rows, int columns, const QString& style_name = {});
    // Columns of the given widths (twips).
    Table& add_table(int rows, const std::vector<qint64>& column_widths_twips, const QString& style_name = {});
    // Writes out the rows the open table holds, which do not change any more, and lets them go:
    // a table of a million rows then never exists as objects, only as its XML. No open table,
    // nothing to do.
    void write_table_rows();
    std::size_t block_count() const { return block_count_; }
    // Room for this many bytes of body XML (about five times the characters of the text), which
    // spares a large document repeated re-allocation. Memory that stays unused costs nothing.
    // A body larger than a piece is deflated piece by piece while it is written (on a thread of
    // its own), so room for one piece is the most that is taken.
    void reserve_body(qsizetype bytes);

    // ---- sections ----
    // A new last section with the previous one's page setup, its header and footer linked to it.
    // The block before it ends the previous section.
    Section& add_section(SectionStart start = SectionStart::NewPage);
    std::deque<Section>& sections() { return sections_; }
    const std::deque<Section>& sections() const { return sections_; }

    // ---- lists ----
    // A numbering instance of its own for one list whose items sit at `level` (0 to 8): its own
    // count, starting at `start`. Give it to the items' paragraphs (ParagraphFormat::num_id and
    // num_level).
    int add_list_numbering(ListFormat format, int level, int start = 1);

    // ---- footnotes ----
    // The id of a new footnote, for Run::set_footnote_reference. Its content is written between
    // begin_footnote and end_footnote, in the order the ids were handed out.
    int reserve_footnote();
    // Until end_footnote, blocks are appended to the footnote instead of the body (no sections).
    void begin_footnote(int id);
    void end_footnote();
    bool has_footnotes() const { return footnotes_ != nullptr; }

    // ---- pictures ----
    // The resolution pictures are stored at, at most: pixels per inch of the size they are shown
    // at (load_media's target). 0, the default, stores them as they are.
    void set_image_dpi(int dpi) { image_dpi_ = dpi; }
    int image_dpi() const { return image_dpi_; }

    // Reads an image file for placing with Run::set_picture at `height`, its width keeping the
    // picture's proportions; with a `max_width`, a wider picture is scaled down to that width.
    // The same stored content is stored once. Throws std::runtime_error.
    InlinePicture load_picture(const QString& path, Length height, std::optional<Length> max_width = std::nullopt);
    // The same at the size the picture shows at when nothing else sets it (image::natural_size,
    // at the image resolution, 150 pixels per inch when none is set).
    InlinePicture load_picture_at_natural_size(const QString& path, std::optional<Length> max_width = std::nullopt);
    // Places media read already at the given size; the same bytes are stored once.
    InlinePicture add_picture(Media media, Length width, Length height);
    const std::vector<Media>& media() const { return media_; }

    // ---- properties ----
    // What the file says of itself (File > Properties): title, authors, subject, keywords and
    // language; this program is the author where none is given.
    struct Properties {
        QString title;
        QStringList authors;
        QString description;
        QStringList keywords;
        QString language;
    };
    void set_properties(Properties properties) { properties_ = std::move(properties); }

    // ---- output ----
    // Every part of the package, in the order they are zipped. Closes the last block.
    std::vector<PackageEntry> parts();
    // The DOCX file's bytes.
    QByteArray to_bytes();
    // Writes the file through a temporary file and a rename: a failure leaves no partial file
    // and an existing file as it was. Throws std::runtime_error.
    void save(const QString& path);

private:
    Properties properties_;
    const QString& style_id_for(const QString& name, StyleType type);
    // The numbering instance a paragraph style numbers with, through its bases; none for none.
    std::optional<int> style_numbering(const Style& style) const;
    int next_num_id() const;
    // The abstract definition a numbering instance shares; none for an instance nobody defined.
    std::optional<int> abstract_of(int num_id) const;
    // An instance of the template's numbering of one kind, for a reference's list style.
    int fallback_instance(ListFormat kind);
    // Our abstract definition of one format of list, made on first use (in a reference's
    // numbering, or after the template's two): for lists of that format and for a reference's
    // list style without numbering of its own.
    int list_definition(ListFormat format);
    QByteArray styles_part() const;
    QByteArray numbering_part() const;
    template <typename T> T& append_block(T&& block);
    // Writes the open block out.
    void close_block();
    // Hands the body XML written so far to the deflater once it holds `piece` bytes.
    void hand_off_body(qsizetype piece);
    // document.xml: its pieces deflated as one stream, the sections' properties in place.
    std::shared_ptr<const DeflatedContent> document_part(const std::vector<QByteArray>& section_properties);
    // Index in media_ of these bytes, stored once.
    int store_media(Media media);
    QByteArray footnotes_xml() const;

    std::vector<Style> styles_;
    std::deque<Section> sections_;
    std::vector<Media> media_;
    std::vector<NumberingInstance> added_numbering_;
    std::shared_ptr<const ReferenceDocument> reference_;
    std::map<ListFormat, int> list_definitions_;  // abstract ids of our own lists' definitions
    std::map<ListFormat, int> fallback_instances_;
    int next_drawing_id_ = 1;
    int next_bookmark_id_ = 0;
    int image_dpi_ = 0;
    std::unique_ptr<PartWriter> body_;  // document.xml of the last section so far
    std::unique_ptr<PartWriter> footnotes_;  // the footnotes so far, once there is one
    PartWriter* target_ = nullptr;           // where blocks go: body_ or, inside a footnote, footnotes_
    int next_footnote_id_ = 1;
    int open_footnote_ = 0;
    qsizetype footnote_start_ = 0;  // where the open footnote's content begins in footnotes_
    std::optional<Block> open_block_;
    std::size_t block_count_ = 0;
    qsizetype body_reserve_ = 0;
    // document.xml before what body_ holds, in order: XML, the place of an earlier section's
    // properties (written once the relationships are known), or a piece handed to the deflater.
    struct BodyItem {
        enum class Kind { Xml, SectionProperties, Deflated };
        Kind kind = Kind::Xml;
        QByteArray xml;
        std::size_t index = 0;  // the section, or the deflater's piece
    };
    std::vector<BodyItem> body_items_;
    std::unique_ptr<PieceDeflater> deflater_;
};

} // namespace docx

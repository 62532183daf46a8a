/*
 * Builds a word-processing document block by block and streams its body. One block at a time stays
 * open, so the caller can still edit it through the returned reference; starting another block, a
 * section or a footnote writes it to target_, which is the body or the footnotes writer. Body XML
 * that grows large enough moves on to the deflater, and body_items_ records the order in which
 * document_part() joins the pieces with the section properties. Styles and numbering ids come from
 * the default template or from a reference document merged into it.
 */
#include "core/docx/document.h"

#include "core/docx/default_template.h"
#include "core/docx/part_writer.h"
#include "core/docx/reference_document.h"
#include "core/image/picture.h"
#include "core/io/text_io.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace docx {

namespace {

// Body XML is deflated in pieces of this size: large enough that a piece compresses as well as
// the whole, small enough that a large document's XML never stays in memory.
constexpr qsizetype BODY_PIECE = 1 << 20;
// A piece ends where a block ends, unless one block's XML alone runs this far: then it is cut
// between the block's runs or rows, so that a huge table or code block is never held whole.
constexpr qsizetype BLOCK_PIECE = 4 * BODY_PIECE;

} // namespace

void HeaderFooter::set_linked_to_previous(bool linked)
{
    // Setting the present state again keeps the paragraphs. A real change discards them, and an
    // unlinked header or footer starts with one empty paragraph.
    if (linked == linked_)
        return;
    linked_ = linked;
    paragraphs_.clear();
    if (!linked_)
        paragraphs_.emplace_back();
}

Paragraph& HeaderFooter::add_paragraph()
{
    // Adding to a linked header or footer unlinks it without the empty paragraph that
    // set_linked_to_previous(false) creates, so the new paragraph is the first.
    if (linked_) {
        linked_ = false;
        paragraphs_.clear();
    }
    return paragraphs_.emplace_back();
}

Table::Table(int rows, int columns, QString style_id, Length total_width) : style_id_(std::move(style_id))
{
    if (columns < 1)
        throw std::runtime_error("A table needs at least one column");
    // The remainder goes to the first columns, one twip each, so the widths add up to the total
    // exactly: 100 twips in 3 columns give 34, 33 and 33.
    const qint64 total = total_width.twips();
    const qint64 base = total / columns;
    const qint64 rest = total % columns;
    for (int i = 0; i < columns; ++i)
        column_widths_.push_back(base + (i < rest ? 1 : 0));
    for (int r = 0; r < rows; ++r)
        add_row();
}

Table::Table(int rows, std::vector<qint64> column_widths_twips, QString style_id)
    : style_id_(std::move(style_id)), column_widths_(std::move(column_widths_twips))
{
    if (column_widths_.empty())
        throw std::runtime_error("A table needs at least one column");
    // Zero and negative widths are raised to one twip.
    for (qint64& width : column_widths_)
        width = std::max<qint64>(width, 1);
    for (int r = 0; r < rows; ++r)
        add_row();
}

TableRow& Table::add_row()
{
    // A row is made for the number of columns, so both constructors settle the widths before they
    // add rows.
    return rows_.emplace_back(column_widths_.size());
}

// Forgets rows that are already written but keeps their count. References to those rows end here.
void Table::drop_rows()
{
    written_rows_ += static_cast<int>(rows_.size());
    rows_.clear();
}

Document::Document()
    : styles_(default_styles()), body_(std::make_unique<PartWriter>(media_, next_drawing_id_, &next_bookmark_id_))
{
    target_ = body_.get();
    // Within an unfinished block the larger limit applies; close_block() uses the smaller one once
    // the block is complete.
    body_->spill = [this] { hand_off_body(BLOCK_PIECE); };
    sections_.emplace_back(SectionStart::NewPage, default_page_setup(), 0);
    body_->add_relationship(QStringLiteral("styles"), QStringLiteral("styles.xml"));
    body_->add_relationship(QStringLiteral("numbering"), QStringLiteral("numbering.xml"));
    body_->add_relationship(QStringLiteral("settings"), QStringLiteral("settings.xml"));
    body_->out.reserve(1 << 16);
    // Only the opening tags are written here. document_part() adds the closing ones, so the buffer
    // is incomplete XML until then.
    body_->out += XML_DECLARATION;
    body_->out += "<w:document";
    body_->out += PART_NAMESPACES;
    body_->out += "><w:body>";
}

Document::~Document() = default;

bool Document::has_style(const QString& name) const
{
    for (const Style& s : styles_) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Style& Document::style(const QString& name)
{
    // An exact match is preferred, so two styles that differ only in case can both be reached;
    // ignoring case is the second try.
    for (Style& s : styles_) {
        if (s.name == name)
            return s;
    }
    for (Style& s : styles_) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    throw std::runtime_error(QStringLiteral("no style with name '%1'").arg(name).toStdString());
}

Style& Document::add_style(const Style& style)
{
    // Ids must differ exactly, names even without regard to case, since the lookups by name ignore
    // case.
    for (const Style& s : styles_) {
        if (s.id == style.id || s.name.compare(style.name, Qt::CaseInsensitive) == 0)
            throw std::runtime_error(QStringLiteral("a style '%1' exists already").arg(style.name).toStdString());
    }
    styles_.push_back(style);
    return styles_.back();
}

const QString& Document::style_id_for(const QString& name, StyleType type)
{
    const Style& s = style(name);
    // A table style given to a paragraph, or the reverse, is refused here instead of ending up in
    // the file.
    if (s.type != type)
        throw std::runtime_error(QStringLiteral("style '%1' cannot be used here").arg(name).toStdString());
    return s.id;
}

// Writes the open block to the current target and forgets it, which ends the reference its creator
// returned. Does nothing when no block is open.
void Document::close_block()
{
    if (!open_block_)
        return;
    if (const auto* p = std::get_if<Paragraph>(&*open_block_))
        target_->paragraph(*p);
    else
        target_->table(std::get<Table>(*open_block_));
    open_block_.reset();
    // Only the body is handed over in pieces; footnotes stay in their writer's buffer.
    if (target_ == body_.get())
        hand_off_body(BODY_PIECE);
}

// Writes the rows gathered so far while the table stays open, so a long table need not be held
// whole. close_block() later finishes the same table. Without an open table or any rows it does
// nothing.
void Document::write_table_rows()
{
    Table* table = open_block_ ? std::get_if<Table>(&*open_block_) : nullptr;
    if (!table || table->rows().empty())
        return;
    target_->table_rows(*table);
    table->drop_rows();
}

void Document::hand_off_body(qsizetype piece)
{
    if (body_->out.size() < piece)
        return;
    if (!deflater_)
        deflater_ = std::make_unique<PieceDeflater>(DEFAULT_DEFLATE_LEVEL);
    // The piece may use the end of the previous one as its dictionary only when the two are
    // neighbours in the document. After a section break other XML lies between them.
    const bool follows = !body_items_.empty() && body_items_.back().kind == BodyItem::Kind::Deflated;
    const std::size_t index = deflater_->add(std::move(body_->out), follows);
    body_items_.push_back({BodyItem::Kind::Deflated, {}, index});
    body_->out = QByteArray();
    // At least 64 KiB and at most 1.25 MiB, room for a piece that runs somewhat past its limit.
    body_->out.reserve(std::min<qsizetype>(std::max<qsizetype>(body_reserve_, 1 << 16), BODY_PIECE + BODY_PIECE / 4));
}

// Joins the recorded items into one deflate stream. `section_properties` holds one entry per
// section in order and must not be empty: the earlier ones go where add_section() left a place,
// the last one stands at the end of the body.
std::shared_ptr<const DeflatedContent> Document::document_part(const std::vector<QByteArray>& section_properties)
{
    auto content = std::make_shared<DeflatedContent>();
    QByteArray raw;
    for (const BodyItem& item : body_items_) {
        switch (item.kind) {
        case BodyItem::Kind::Xml: raw += item.xml; break;
        case BodyItem::Kind::SectionProperties: raw += section_properties[item.index]; break;
        case BodyItem::Kind::Deflated:
            // Loose XML gathered so far becomes a segment of its own before the finished piece,
            // which keeps the document order. It gets no dictionary.
            if (!raw.isEmpty())
                append_segment(*content, deflate_segment(raw, {}, false, DEFAULT_DEFLATE_LEVEL));
            raw.clear();
            append_segment(*content, deflater_->segment(item.index));
            break;
        }
    }
    // The end follows the last piece directly: that piece's end is its dictionary.
    const bool follows = raw.isEmpty() && !body_items_.empty() && body_items_.back().kind == BodyItem::Kind::Deflated;
    raw += body_->out;
    raw += section_properties.back();
    raw += "</w:body></w:document>";
    // `true` is passed for this segment alone, the last of the stream.
    append_segment(*content, deflate_segment(raw, follows ? deflater_->last_tail() : QByteArray(), true,
                                             DEFAULT_DEFLATE_LEVEL));
    return content;
}

template <typename T> T& Document::append_block(T&& block)
{
    // The previous block is written first, as there is room for only one open block.
    close_block();
    // Blocks of a footnote are not counted, because add_section() compares this count to learn
    // whether the section has body blocks.
    if (!open_footnote_)
        ++block_count_;
    return std::get<T>(open_block_.emplace(std::forward<T>(block)));
}

Paragraph& Document::add_paragraph(const QString& text, const QString& style_name)
{
    QString style_id;
    // Looked up before the block is appended, so an unknown style throws and leaves the open block
    // as it was.
    if (!style_name.isEmpty())
        style_id = style_id_for(style_name, StyleType::Paragraph);
    Paragraph& paragraph = append_block(Paragraph(style_id));
    if (!text.isEmpty())
        paragraph.add_run(text);
    return paragraph;
}

Paragraph& Document::add_heading(const QString& text, int level)
{
    if (level < 1 || level > 6)
        throw std::runtime_error(QStringLiteral("no heading level %1").arg(level).toStdString());
    // The lookup ignores case, so this finds the template's "heading 1" as well as a reference's
    // "Heading 1".
    return add_paragraph(text, QStringLiteral("Heading %1").arg(level));
}

Paragraph& Document::add_page_break()
{
    Paragraph& paragraph = add_paragraph();
    paragraph.add_run().set_page_break();
    return paragraph;
}

namespace {

// What kind of list a list style holds, for the template's numbering when it brings none.
ListFormat list_kind(const QString& list_style_name)
{
    return list_style_name.contains(QLatin1String("Number"), Qt::CaseInsensitive) ? ListFormat::DecimalLetterRoman
                                                                                   : ListFormat::Bullet;
}

} // namespace

// The numbering a style uses: its own or the nearest one among its bases. An id of 0 switches
// numbering off, so it ends the search with no result rather than going on to the base.
std::optional<int> Document::style_numbering(const Style& style) const
{
    const Style* current = &style;
    // Bases are followed a bounded number of steps, so a loop in a reference's styles ends.
    for (std::size_t steps = 0; current && steps <= styles_.size(); ++steps) {
        if (current->paragraph.num_id)
            return *current->paragraph.num_id > 0 ? current->paragraph.num_id : std::nullopt;
        const Style* base = nullptr;
        for (const Style& s : styles_) {
            if (!current->based_on.isEmpty() && s.id == current->based_on)
                base = &s;
        }
        current = base;
    }
    return std::nullopt;
}

// The first id above those of the template or the reference, moved on by the instances added
// since. With the template the first is 3; with a reference that has no numbering it is 1. The
// caller must record its instance before asking again, or the same id comes twice.
int Document::next_num_id() const
{
    const int highest = reference_ ? (reference_->numbering ? reference_->numbering->max_num_id : 0) : DECIMAL_NUM_ID;
    return highest + 1 + static_cast<int>(added_numbering_.size());
}

// Gives one abstract definition per format, made on first use. Ids continue after the highest
// existing one: 2 with the template, 0 with a reference that has no numbering.
int Document::list_definition(ListFormat kind)
{
    const auto found = list_definitions_.find(kind);
    if (found != list_definitions_.end())
        return found->second;
    const int highest = !reference_              ? DECIMAL_ABSTRACT_ID
                        : reference_->numbering ? reference_->numbering->max_abstract_id
                                                : -1;
    const int id = highest + 1 + static_cast<int>(list_definitions_.size());
    list_definitions_[kind] = id;
    return id;
}

std::optional<int> Document::abstract_of(int num_id) const
{
    if (!reference_) {
        if (num_id == BULLET_NUM_ID)
            return BULLET_ABSTRACT_ID;
        if (num_id == DECIMAL_NUM_ID)
            return DECIMAL_ABSTRACT_ID;
    } else if (reference_->numbering && reference_->numbering->abstract_of.count(num_id)) {
        return reference_->numbering->abstract_of.at(num_id);
    }
    for (const NumberingInstance& instance : added_numbering_) {
        if (instance.num_id == num_id)
            return instance.abstract_id;
    }
    return std::nullopt;
}

// One shared instance per format, so lists that use it count on together; restart_numbering()
// makes a new instance each time.
int Document::fallback_instance(ListFormat kind)
{
    const auto found = fallback_instances_.find(kind);
    if (found != fallback_instances_.end())
        return found->second;
    const int num_id = next_num_id();
    added_numbering_.push_back({num_id, list_definition(kind), false});
    fallback_instances_[kind] = num_id;
    return num_id;
}

// Makes a new instance of the style's own abstract definition, so the list looks the same but
// counts afresh. When a reference's style leads to no definition, one is chosen by the style's
// name; with the template alone that is an error.
int Document::restart_numbering(const QString& list_style_name)
{
    const Style& list = style(list_style_name);
    if (list.type != StyleType::Paragraph)
        throw std::runtime_error(QStringLiteral("style '%1' is no list style").arg(list_style_name).toStdString());
    std::optional<int> abstract_id;
    if (const std::optional<int> num_id = style_numbering(list))
        abstract_id = abstract_of(*num_id);
    if (!abstract_id && !reference_)
        throw std::runtime_error(QStringLiteral("style '%1' is no list style").arg(list_style_name).toStdString());
    if (!abstract_id)
        abstract_id = list_definition(list_kind(list_style_name));
    const int num_id = next_num_id();
    added_numbering_.push_back({num_id, *abstract_id, true});
    return num_id;
}

// No result means that the style's own numbering works and the paragraph needs none. Otherwise the
// caller gets the shared fallback instance for the kind of list the name suggests.
std::optional<int> Document::list_numbering(const QString& list_style_name)
{
    if (!reference_)
        return std::nullopt;
    // An id that leads to no definition counts as no numbering.
    if (const std::optional<int> num_id = style_numbering(style(list_style_name)); num_id && abstract_of(*num_id))
        return std::nullopt;
    return fallback_instance(list_kind(list_style_name));
}

void Document::use_reference(std::shared_ptr<const ReferenceDocument> reference)
{
    if (block_count_ > 0 || sections_.size() > 1 || reference_)
        throw std::runtime_error("A reference document must be chosen before anything is added");
    // Must be set before the styles are merged, because fallback_instance() below takes its ids
    // from the reference's numbering.
    reference_ = std::move(reference);
    if (reference_->page)
        sections_.front().page() = *reference_->page;

    std::vector<Style> merged = reference_->style_list;
    for (Style& s : merged)
        s.from_reference = true;
    auto find_named = [&merged](const QString& name, StyleType type) -> Style* {
        for (Style& s : merged) {
            if (s.type == type && s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        }
        return nullptr;
    };
    auto id_taken = [&merged](const QString& id) {
        return std::any_of(merged.begin(), merged.end(), [&](const Style& s) { return s.id == id; });
    };
    auto has_default = [&merged](StyleType type) {
        return std::any_of(merged.begin(), merged.end(), [&](const Style& s) { return s.type == type && s.is_default; });
    };

    // The template's styles that the reference lacks join under ids of their own.
    const std::vector<Style> ours = default_styles();
    QHash<QString, QString> id_of_our_id;  // our id -> the id the style goes by in this document
    std::vector<Style> added;
    for (const Style& style : ours) {
        // The reference's style wins when name and type agree. Its id is noted, as template styles
        // may refer to it by the template's id.
        if (const Style* theirs = find_named(style.name, style.type)) {
            id_of_our_id.insert(style.id, theirs->id);
            continue;
        }
        Style copy = style;
        // Lengthens the id until neither the reference nor an earlier template style uses it: a
        // taken "TableGrid" becomes "TableGrid1", then "TableGrid11".
        while (id_taken(copy.id) || id_of_our_id.values().contains(copy.id))
            copy.id += QLatin1Char('1');
        // Keeps the reference's default style of each type as the only default.
        copy.is_default = copy.is_default && !has_default(copy.type);
        id_of_our_id.insert(style.id, copy.id);
        added.push_back(copy);
    }
    // A second pass, because a style's base or follower can be renamed only once the map holds
    // every template style.
    for (Style& style : added) {
        style.based_on = id_of_our_id.value(style.based_on, style.based_on);
        style.next = id_of_our_id.value(style.next, style.next);
        // The template's list styles number with the template's lists, under ids that are free
        // in the reference's numbering.
        if (style.paragraph.num_id)
            style.paragraph.num_id = fallback_instance(*style.paragraph.num_id == BULLET_NUM_ID ? ListFormat::Bullet
                                                                                                : ListFormat::DecimalLetterRoman);
        merged.push_back(style);
    }
    styles_ = std::move(merged);

    for (const auto& [type, part] : reference_->related)
        body_->add_relationship(type, part.name.mid(QStringLiteral("word/").size()));
}

Table& Document::add_table(int rows, int columns, const QString& style_name)
{
    QString style_id;
    if (!style_name.isEmpty())
        style_id = style_id_for(style_name, StyleType::Table);
    // The columns share the text width that the current section has now; a later change of its
    // page does not resize them.
    return append_block(Table(rows, columns, style_id, sections_.back().page().text_width()));
}

Table& Document::add_table(int rows, const std::vector<qint64>& column_widths_twips, const QString& style_name)
{
    QString style_id;
    if (!style_name.isEmpty())
        style_id = style_id_for(style_name, StyleType::Table);
    return append_block(Table(rows, column_widths_twips, style_id));
}

// A separate instance for one list that begins at `start` on `level`, where levels run from 0 to
// 8. Lists of the same format share one abstract definition.
int Document::add_list_numbering(ListFormat format, int level, int start)
{
    if (level < 0 || level > 8)
        throw std::runtime_error(QStringLiteral("no list level %1").arg(level).toStdString());
    const int num_id = next_num_id();
    added_numbering_.push_back({num_id, list_definition(format), true, level, start});
    return num_id;
}

int Document::reserve_footnote()
{
    // Ids start where next_footnote_id_ does and are given out before the note's text exists, so
    // begin_footnote() can accept only ids reserved here.
    return next_footnote_id_++;
}

void Document::begin_footnote(int id)
{
    if (open_footnote_ || id < 1 || id >= next_footnote_id_)
        throw std::runtime_error(QStringLiteral("footnote %1 cannot begin here").arg(id).toStdString());
    // Must come before target_ changes, or the open body block would be written into the footnote.
    close_block();
    if (!footnotes_)
        footnotes_ = std::make_unique<PartWriter>(media_, next_drawing_id_, &next_bookmark_id_);
    footnotes_->out += "<w:footnote";
    append_attr(footnotes_->out, "w:id", id);
    footnotes_->out += '>';
    // Remembered so that end_footnote() can tell a note without content.
    footnote_start_ = footnotes_->out.size();
    target_ = footnotes_.get();
    open_footnote_ = id;
}

void Document::end_footnote()
{
    if (!open_footnote_)
        throw std::runtime_error("no footnote is open");
    // The note's last block has to be written before the size is compared and before target_
    // returns to the body.
    close_block();
    if (footnotes_->out.size() == footnote_start_)
        footnotes_->out += "<w:p/>";  // a note holds at least one paragraph
    footnotes_->out += "</w:footnote>";
    target_ = body_.get();
    open_footnote_ = 0;
}

void Document::reserve_body(qsizetype bytes)
{
    // Kept as well for the buffers that replace this one after each piece or section.
    body_reserve_ = bytes;
    body_->out.reserve(std::min<qsizetype>(bytes, BODY_PIECE + BODY_PIECE / 4));
}

Section& Document::add_section(SectionStart start)
{
    if (open_footnote_)
        throw std::runtime_error("a footnote holds no sections");
    // The section's properties go into its last paragraph, or into an empty paragraph of their
    // own when it ends with a table or has no block.
    qsizetype offset = -1;
    // first_block() is the block count at the section's start, so an equal count means nothing was
    // added to the body since.
    const bool has_blocks = block_count_ > sections_.back().first_block();
    if (has_blocks && open_block_ && std::holds_alternative<Paragraph>(*open_block_)) {
        // Writes the paragraph and reports in `offset` where section properties belong inside it.
        // The buffer is split at that point.
        body_->paragraph(std::get<Paragraph>(*open_block_), &offset);
        open_block_.reset();
    } else {
        close_block();
        body_->paragraph(Paragraph(), &offset);
    }
    QByteArray& out = body_->out;
    body_items_.push_back({BodyItem::Kind::Xml, out.left(offset), 0});
    // Only the section's index is recorded; document_part() puts the XML in, so the properties can
    // still change until then.
    body_items_.push_back({BodyItem::Kind::SectionProperties, {}, sections_.size() - 1});
    // The rest of that paragraph begins the next section's XML.
    out = out.mid(offset);
    out.reserve(std::min<qsizetype>(std::max<qsizetype>(body_reserve_, 1 << 16), BODY_PIECE + BODY_PIECE / 4));
    // The new section begins with the page setup of the one before it.
    const PageSetup page = sections_.back().page();
    return sections_.emplace_back(start, page, block_count_);
}

InlinePicture Document::load_picture(const QString& path, Length height, std::optional<Length> max_width)
{
    const QByteArray bytes = read_file_bytes(path);
    const QSize pixels = image::picture_size(bytes, path);
    InlinePicture picture;
    // The height is given and the width follows from the pixels; a width over the limit shrinks
    // both. A 1200 by 600 picture at 2 inches high is 4 inches wide, and with a limit of 3 inches
    // it becomes 3 by 1.5.
    const double aspect = static_cast<double>(pixels.width()) / pixels.height();
    picture.height = height;
    picture.width = Length::emu(static_cast<qint64>(static_cast<double>(height.emu()) * aspect + 0.5));
    if (max_width && picture.width.emu() > max_width->emu()) {
        picture.width = *max_width;
        picture.height = Length::emu(static_cast<qint64>(static_cast<double>(max_width->emu()) / aspect + 0.5));
    }
    std::optional<QSize> target;
    // With a resolution set, the pixels needed for the final printed size are passed on; at 0 or
    // below there is no target.
    if (image_dpi_ > 0) {
        const double emu_per_inch = 914400.0;
        target = image::pixels_for(QSizeF(picture.width.emu() / emu_per_inch, picture.height.emu() / emu_per_inch),
                                   image_dpi_);
    }
    picture.media = store_media(media_from_bytes(bytes, path, target));
    return picture;
}

InlinePicture Document::load_picture_at_natural_size(const QString& path, std::optional<Length> max_width)
{
    const double max_inches = max_width ? max_width->emu() / 914400.0 : 0;
    // Without a set resolution 150 dpi is used, and 0 is passed when there is no width limit. Only
    // the height is taken from the result, as load_picture() works out the width again.
    const QSizeF inches =
        image::natural_size(read_file_bytes(path), path, image_dpi_ > 0 ? image_dpi_ : 150, max_inches);
    return load_picture(path, Length::inches(inches.height()), max_width);
}

InlinePicture Document::add_picture(Media media, Length width, Length height)
{
    InlinePicture picture;
    picture.width = width;
    picture.height = height;
    picture.media = store_media(std::move(media));
    return picture;
}

int Document::store_media(Media media)
{
    // Pictures with identical bytes share one entry, so a logo used many times is stored once. The
    // index returned stays valid because entries are only appended here.
    for (std::size_t i = 0; i < media_.size(); ++i) {
        if (media_[i].bytes == media.bytes)
            return static_cast<int>(i);
    }
    media_.push_back(std::move(media));
    return static_cast<int>(media_.size()) - 1;
}

QByteArray Document::to_bytes()
{
    return write_package(parts());
}

void Document::save(const QString& path)
{
    // The whole package is built before the file is touched, so an exception while building leaves
    // an existing file as it was.
    write_file_atomically(path, to_bytes());
}

} // namespace docx

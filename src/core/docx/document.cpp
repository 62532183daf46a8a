#include "core/docx/document.h"

#include "core/docx/default_template.h"
#include "core/docx/part_writer.h"
#include "core/io/text_io.h"

#include <algorithm>
#include <stdexcept>

namespace docx {

void HeaderFooter::set_linked_to_previous(bool linked)
{
    if (linked == linked_)
        return;
    linked_ = linked;
    paragraphs_.clear();
    if (!linked_)
        paragraphs_.emplace_back();
}

Paragraph& HeaderFooter::add_paragraph()
{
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
    const qint64 total = total_width.twips();
    const qint64 base = total / columns;
    const qint64 rest = total % columns;
    for (int i = 0; i < columns; ++i)
        column_widths_.push_back(base + (i < rest ? 1 : 0));
    for (int r = 0; r < rows; ++r)
        add_row();
}

TableRow& Table::add_row()
{
    return rows_.emplace_back(column_widths_.size());
}

Document::Document() : styles_(default_styles()), body_(std::make_unique<PartWriter>(media_, next_drawing_id_))
{
    sections_.emplace_back(SectionStart::NewPage, default_page_setup(), 0);
    body_->add_relationship(QStringLiteral("styles"), QStringLiteral("styles.xml"));
    body_->add_relationship(QStringLiteral("numbering"), QStringLiteral("numbering.xml"));
    body_->add_relationship(QStringLiteral("settings"), QStringLiteral("settings.xml"));
    body_->out.reserve(1 << 16);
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

const QString& Document::style_id_for(const QString& name, StyleType type)
{
    const Style& s = style(name);
    if (s.type != type)
        throw std::runtime_error(QStringLiteral("style '%1' cannot be used here").arg(name).toStdString());
    return s.id;
}

void Document::close_block()
{
    if (!open_block_)
        return;
    if (const auto* p = std::get_if<Paragraph>(&*open_block_))
        body_->paragraph(*p);
    else
        body_->table(std::get<Table>(*open_block_));
    open_block_.reset();
}

template <typename T> T& Document::append_block(T&& block)
{
    close_block();
    ++block_count_;
    return std::get<T>(open_block_.emplace(std::forward<T>(block)));
}

Paragraph& Document::add_paragraph(const QString& text, const QString& style_name)
{
    QString style_id;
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
    return add_paragraph(text, QStringLiteral("Heading %1").arg(level));
}

Paragraph& Document::add_page_break()
{
    Paragraph& paragraph = add_paragraph();
    paragraph.add_run().set_page_break();
    return paragraph;
}

int Document::restart_numbering(const QString& list_style_name)
{
    const Style& list = style(list_style_name);
    if (list.type != StyleType::Paragraph || !list.paragraph.num_id)
        throw std::runtime_error(QStringLiteral("style '%1' is no list style").arg(list_style_name).toStdString());
    const int num_id = DECIMAL_NUM_ID + 1 + static_cast<int>(numbering_restarts_.size());
    numbering_restarts_.push_back({num_id, *list.paragraph.num_id});
    return num_id;
}

Table& Document::add_table(int rows, int columns, const QString& style_name)
{
    QString style_id;
    if (!style_name.isEmpty())
        style_id = style_id_for(style_name, StyleType::Table);
    return append_block(Table(rows, columns, style_id, sections_.back().page().text_width()));
}

void Document::reserve_body(qsizetype bytes)
{
    body_reserve_ = bytes;
    body_->out.reserve(bytes);
}

Section& Document::add_section(SectionStart start)
{
    // The section's properties go into its last paragraph, or into an empty paragraph of their
    // own when it ends with a table or has no block.
    qsizetype offset = -1;
    const bool has_blocks = block_count_ > sections_.back().first_block();
    if (has_blocks && open_block_ && std::holds_alternative<Paragraph>(*open_block_)) {
        body_->paragraph(std::get<Paragraph>(*open_block_), &offset);
        open_block_.reset();
    } else {
        close_block();
        body_->paragraph(Paragraph(), &offset);
    }
    QByteArray& out = body_->out;
    finished_sections_.emplace_back(out.left(offset), out.mid(offset));
    out = QByteArray();
    out.reserve(std::max<qsizetype>(body_reserve_, 1 << 16));
    const PageSetup page = sections_.back().page();
    return sections_.emplace_back(start, page, block_count_);
}

InlinePicture Document::load_picture(const QString& path, Length height, std::optional<Length> max_width)
{
    Media media = load_media(path);
    InlinePicture picture;
    const double aspect = static_cast<double>(media.pixels.width()) / media.pixels.height();
    picture.height = height;
    picture.width = Length::emu(static_cast<qint64>(static_cast<double>(height.emu()) * aspect + 0.5));
    if (max_width && picture.width.emu() > max_width->emu()) {
        picture.width = *max_width;
        picture.height = Length::emu(static_cast<qint64>(static_cast<double>(max_width->emu()) / aspect + 0.5));
    }
    for (std::size_t i = 0; i < media_.size(); ++i) {
        if (media_[i].bytes == media.bytes) {
            picture.media = static_cast<int>(i);
            return picture;
        }
    }
    picture.media = static_cast<int>(media_.size());
    media_.push_back(std::move(media));
    return picture;
}

QByteArray Document::to_bytes()
{
    return write_package(parts());
}

void Document::save(const QString& path)
{
    write_file_atomically(path, to_bytes());
}

} // namespace docx

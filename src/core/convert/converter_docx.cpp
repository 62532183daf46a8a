// DOCX output of MarkdownConverter: document assembly and the Markdown body.
#include "core/convert/converter.h"

#include "core/convert/code_block.h"
#include "core/convert/gfm_docx_body.h"
#include "core/convert/markdown_rules.h"
#include "core/docx/document.h"
#include "core/markdown/gfm_reader.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <array>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>

using docx::Alignment;
using docx::Length;
using docx::Rgb;

namespace {

constexpr Rgb GREEN{57, 167, 81};
constexpr Rgb DARK_GREEN{69, 143, 61};
constexpr Rgb GREY{102, 102, 102};
constexpr Rgb LIGHT_GREY{153, 153, 153};
constexpr Rgb RULE_GREY{204, 204, 204};

const QString CODE_FONT = QStringLiteral("Consolas");
const QString HEADER_FALLBACK_TEXT = QStringLiteral("Velmor Code");

// ---- inline formatting ----

enum class InlineKind { BoldItalic, Bold, Italic, Code, Link };
constexpr std::array<InlineKind, 5> INLINE_KINDS = {InlineKind::BoldItalic, InlineKind::Bold, InlineKind::Italic,
                                                    InlineKind::Code, InlineKind::Link};

struct InlineMatch {
    qsizetype start = 0;  // first character of the match
    qsizetype end = 0;    // one past its last character
    qsizetype text_start = 0;
    qsizetype text_length = 0;
};

// "M(.+?)M" for a marker M: the first marker, then the first marker that leaves at least one
// character between them. When the first opening has no closing, no later one has either.
std::optional<InlineMatch> find_enclosed(QStringView s, qsizetype from, QStringView marker)
{
    const qsizetype open = s.indexOf(marker, from);
    if (open < 0)
        return std::nullopt;
    const qsizetype text_start = open + marker.size();
    const qsizetype close = s.indexOf(marker, text_start + 1);
    if (close < 0)
        return std::nullopt;
    return InlineMatch{open, close + marker.size(), text_start, close - text_start};
}

// "\[(.+?)\]\((.+?)\)": the first "[", the first "](" after at least one character, and the first
// ")" after at least one more.
std::optional<InlineMatch> find_link(QStringView s, qsizetype from)
{
    const qsizetype open = s.indexOf(QLatin1Char('['), from);
    if (open < 0)
        return std::nullopt;
    const qsizetype middle = s.indexOf(QLatin1String("]("), open + 2);
    if (middle < 0)
        return std::nullopt;
    const qsizetype close = s.indexOf(QLatin1Char(')'), middle + 3);
    if (close < 0)
        return std::nullopt;
    return InlineMatch{open, close + 1, open + 1, middle - open - 1};
}

// The leftmost match of one kind starting at or after `from`. Hand-written rather than a regular
// expression: the lazy patterns would rescan the rest of the line at every candidate, which is
// quadratic on long lines full of markers.
std::optional<InlineMatch> find_inline(InlineKind kind, QStringView s, qsizetype from)
{
    switch (kind) {
    case InlineKind::BoldItalic: return find_enclosed(s, from, u"***");
    case InlineKind::Bold: return find_enclosed(s, from, u"**");
    case InlineKind::Italic: return find_enclosed(s, from, u"*");
    case InlineKind::Code: return find_enclosed(s, from, u"`");
    case InlineKind::Link: return find_link(s, from);
    }
    return std::nullopt;
}

// A character style of a reference document takes the place of the direct formatting.
void format_inline_run(docx::Run& run, InlineKind kind, const QString& link_style, const QString& code_style)
{
    switch (kind) {
    case InlineKind::BoldItalic: run.set_bold().set_italic(); break;
    case InlineKind::Bold: run.set_bold(); break;
    case InlineKind::Italic: run.set_italic(); break;
    case InlineKind::Code:
        if (!code_style.isEmpty())
            run.set_style(code_style);
        else
            run.set_font_name(CODE_FONT).set_size(Length::pt(10)).set_color(GREEN);
        break;
    case InlineKind::Link:
        if (!link_style.isEmpty())
            run.set_style(link_style);
        else
            run.set_color(GREEN).set_underline();
        break;
    }
}

// The first of `names` that a reference document defines as a style of `type`.
const docx::Style* reference_style(docx::Document& doc, docx::StyleType type, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString n = QString::fromLatin1(name);
        if (doc.has_style(n) && doc.style(n).type == type && doc.style(n).from_reference)
            return &doc.style(n);
    }
    return nullptr;
}

// ---- block tests ----

bool has_non_space(QStringView line)
{
    for (const QChar c : line) {
        if (!c.isSpace())
            return true;
    }
    return false;
}

// "^\d+\.\s": the length of that prefix, or 0.
qsizetype numbered_prefix_length(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isDigit())
        ++i;
    if (i == 0 || i + 1 >= line.size() || line.at(i) != QLatin1Char('.') || !line.at(i + 1).isSpace())
        return 0;
    return i + 2;
}

void add_header_fallback(docx::Paragraph& paragraph)
{
    paragraph.add_run(HEADER_FALLBACK_TEXT).set_size(Length::pt(10)).set_color(LIGHT_GREY);
}

docx::Paragraph& first_paragraph(docx::HeaderFooter& part)
{
    return part.paragraphs().empty() ? part.add_paragraph() : part.paragraphs().front();
}

} // namespace

bool MarkdownConverter::convert_to_docx(const QString& input_file, const QString& output_file, bool include_toc,
                                        int toc_depth, bool include_cover, const ProgressCallback& progress_callback)
{
    const ProgressCallback report = progress_callback ? progress_callback : [](int) {};
    return _run_conversion(QStringLiteral("Conversion error"), output_file, [&] {
        report(10);
        // One frame (styles, cover, header, footer, contents) for both modes; the mode picks
        // the body and where the contents come from.
        QString md_content;
        std::vector<QStringView> lines;
        std::unique_ptr<GfmDocxBody> gfm;
        qsizetype input_size = 0;
        if (_reads_gfm()) {
            const QByteArray utf8 = read_markdown_bytes(input_file);
            input_size = utf8.size();
            gfm = std::make_unique<GfmDocxBody>(markdown::read_gfm(utf8, _source_folders(input_file)),
                                                dpi, syntax_style, _warn);
        } else {
            md_content = read_markdown_file(input_file);
            input_size = md_content.size();
            lines = split_line_views(md_content);
        }
        report(20);
        docx::Document doc;
        doc.set_image_dpi(dpi);
        if (_reference)
            doc.use_reference(_reference);
        doc.reserve_body(input_size * 5);
        _setup_styles(doc);
        if (gfm)
            GfmDocxBody::add_styles(doc);
        report(25);
        if (include_cover)
            _add_cover_page(doc, input_file);
        report(30);
        _add_header_with_logo(doc);
        _add_footer(doc);
        if (include_toc) {
            if (gfm)
                _add_docx_contents(doc, gfm->contents(toc_depth));
            else
                _add_toc_to_docx(doc, lines, toc_depth);
        }
        report(40);
        // A large document's model takes a while to free: that happens beside the saving.
        std::thread discard;
        if (gfm) {
            gfm->render(doc);
            discard = std::thread([body = std::move(gfm)]() mutable { body.reset(); });
        } else {
            _parse_markdown_to_docx(doc, lines);
            // The text is in the document now: its memory serves the packing.
            std::vector<QStringView>().swap(lines);
            md_content = QString();
        }
        const auto join = qScopeGuard([&discard] {
            if (discard.joinable())
                discard.join();
        });
        report(90);
        doc.save(output_file);
        report(100);
    });
}

void MarkdownConverter::_setup_styles(docx::Document& doc)
{
    if (doc.has_reference())
        return;
    static const int sizes[] = {24, 20, 16, 14, 12, 11};
    for (int level = 1; level <= 6; ++level) {
        const QString name = QStringLiteral("Heading %1").arg(level);
        if (!doc.has_style(name))
            continue;
        doc.style(name).set_font_color(GREEN).set_bold().set_size(Length::pt(sizes[level - 1]));
    }
    doc.style(QStringLiteral("Normal")).set_font_name(QStringLiteral("Calibri")).set_size(Length::pt(11));
}

void MarkdownConverter::_add_cover_page(docx::Document& doc, const QString& input_file)
{
    const QString title = title_from_file_name(input_file);
    for (int i = 0; i < 6; ++i)
        doc.add_paragraph();

    if (!logo_path.isEmpty() && QFileInfo::exists(logo_path)) {
        docx::Paragraph& logo = doc.add_paragraph();
        logo.set_alignment(Alignment::Center);
        try {
            // A wide logo is scaled down to the text width rather than run past the margin.
            const docx::InlinePicture picture =
                doc.load_picture(logo_path, Length::inches(1.5), doc.sections().back().page().text_width());
            logo.add_run().set_picture(picture);
        } catch (...) {
            // The cover goes on without its logo; the empty centred paragraph stays.
        }
    }

    for (int i = 0; i < 2; ++i)
        doc.add_paragraph();
    doc.add_paragraph()
        .set_alignment(Alignment::Center)
        .add_run(title)
        .set_size(Length::pt(36))
        .set_bold()
        .set_color(GREEN);
    doc.add_paragraph();
    doc.add_paragraph()
        .set_alignment(Alignment::Center)
        .add_run(current_month_and_year())
        .set_size(Length::pt(14))
        .set_color(GREY);

    docx::Section& content = doc.add_section(docx::SectionStart::NewPage);
    content.header().set_linked_to_previous(false);
    content.footer().set_linked_to_previous(false);
}

void MarkdownConverter::_add_header_with_logo(docx::Document& doc)
{
    docx::HeaderFooter& header = doc.sections().back().header();
    header.set_linked_to_previous(false);
    docx::Paragraph& paragraph = first_paragraph(header);
    paragraph.set_alignment(Alignment::Left);

    const QString logo = _header_logo_path();
    if (logo.isEmpty() || !QFileInfo::exists(logo)) {
        add_header_fallback(paragraph);
        return;
    }
    try {
        const docx::InlinePicture picture = doc.load_picture(logo, Length::inches(0.4));
        paragraph.add_run().set_picture(picture);
    } catch (const std::exception& e) {
        write_console_line(QStringLiteral("Could not add logo: %1").arg(QString::fromStdString(e.what())));
        add_header_fallback(paragraph);
    }
}

void MarkdownConverter::_add_footer(docx::Document& doc)
{
    docx::HeaderFooter& footer = doc.sections().back().footer();
    footer.set_linked_to_previous(false);
    docx::Paragraph& paragraph = first_paragraph(footer);
    paragraph.set_alignment(Alignment::Center);

    QString text = footer_text;
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    paragraph.add_run(text).set_size(Length::pt(8)).set_color(GREY);
}

void MarkdownConverter::_add_toc_to_docx(docx::Document& doc, const QString& md_content, int toc_depth)
{
    const QString text = markdown_text(md_content);
    _add_toc_to_docx(doc, split_line_views(text), toc_depth);
}

void MarkdownConverter::_add_toc_to_docx(docx::Document& doc, const std::vector<QStringView>& lines, int toc_depth)
{
    std::vector<ContentsEntry> entries;
    for (const TocHeading& heading : scan_toc_headings(lines, toc_depth, FenceRule::AtLineStart))
        entries.push_back({heading.level, heading.text, QString()});
    _add_docx_contents(doc, entries);
}

void MarkdownConverter::_add_docx_contents(docx::Document& doc, const std::vector<ContentsEntry>& entries)
{
    if (entries.empty())
        return;

    doc.add_paragraph().add_run(QStringLiteral("Table of Contents")).set_bold().set_size(Length::pt(16)).set_color(GREEN);
    doc.add_paragraph();
    for (const ContentsEntry& heading : entries) {
        docx::Paragraph& entry = doc.add_paragraph();
        entry.set_left_indent(Length::cm((heading.level - 1) * 0.5)).set_space_after(Length::pt(3));
        docx::Run& run = entry.add_run(heading.text).set_bold();
        if (!heading.bookmark.isEmpty())
            run.set_link(docx::Hyperlink{heading.bookmark, true});
        if (heading.level == 1) {
            run.set_size(Length::pt(12)).set_color(GREEN);
        } else {
            run.set_size(Length::pt(11));
            if (heading.level == 2)
                run.set_color(DARK_GREEN);
        }
    }
    doc.add_paragraph();
    doc.add_page_break();
}

void MarkdownConverter::_parse_markdown_to_docx(docx::Document& doc, const QString& md_content)
{
    const QString text = markdown_text(md_content);
    _parse_markdown_to_docx(doc, split_line_views(text));
}

MarkdownConverter::ReferenceBodyStyles MarkdownConverter::_reference_body_styles(docx::Document& doc)
{
    ReferenceBodyStyles styles;
    if (doc.has_reference()) {
        if (const docx::Style* s = reference_style(doc, docx::StyleType::Character, {"Hyperlink"}))
            styles.link = s->id;
        if (const docx::Style* s = reference_style(doc, docx::StyleType::Character, {"Verbatim Char", "HTML Code"}))
            styles.inline_code = s->id;
        if (const docx::Style* s = reference_style(doc, docx::StyleType::Paragraph, {"Source Code", "HTML Preformatted"}))
            styles.code_block = s->name;
    }
    return styles;
}

void MarkdownConverter::_parse_markdown_to_docx(docx::Document& doc, const std::vector<QStringView>& lines)
{
    const ReferenceBodyStyles styles = _reference_body_styles(doc);
    // The numbering instance of the list being written; 0 when the last block was no list item.
    int list_num_id = 0;
    BlockSplitter splitter(lines, FenceRule::AtLineStart);
    for (MarkdownBlock block; splitter.next(block);) {
        switch (block.kind) {
        case MarkdownBlock::Kind::Code:
            list_num_id = 0;
            _add_code_block(doc, code_text(block, lines), code_language(block, lines), styles);
            break;
        case MarkdownBlock::Kind::Table:
            list_num_id = 0;
            _add_table(doc, block.rows);
            break;
        case MarkdownBlock::Kind::Line:
            _add_docx_line(doc, lines[block.first], list_num_id, styles);
            break;
        }
    }
}

void MarkdownConverter::_add_docx_line(docx::Document& doc, QStringView line, int& list_num_id,
                                       const ReferenceBodyStyles& styles)
{
    static const QString bullet_style = QStringLiteral("List Bullet");
    static const QString number_style = QStringLiteral("List Number");

    if (!has_non_space(line))
        return;  // blank lines append nothing and keep a numbered list going
    if (const qsizetype prefix = numbered_prefix_length(line)) {
        // Each list counts from 1 on its own.
        if (list_num_id == 0)
            list_num_id = doc.restart_numbering(number_style);
        doc.add_paragraph(line.mid(prefix).toString(), number_style).format().num_id = list_num_id;
        return;
    }
    // An indented line belongs to the item above it (a wrapped line, a nested item) and keeps the
    // list going; any other line ends it.
    if (!line.at(0).isSpace())
        list_num_id = 0;

    const QChar first = line.at(0);
    if (first == QLatin1Char('#')) {
        if (const auto heading = match_heading(line)) {
            doc.add_heading(heading->text, heading->level);
            return;
        }
        // "#1 priority", "#!/bin/sh": text like any other line.
    }
    if (first == QLatin1Char('>')) {
        qsizetype k = 0;
        while (k < line.size() && (line.at(k) == QLatin1Char('>') || line.at(k) == QLatin1Char(' ')))
            ++k;
        docx::Paragraph& quote = doc.add_paragraph();
        quote.set_left_indent(Length::inches(0.5));
        if (k < line.size())
            quote.add_run(line.mid(k).toString()).set_italic();
        return;
    }
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
        docx::Paragraph& item = doc.add_paragraph(line.mid(2).toString(), bullet_style);
        // A reference's bullet style without numbering of its own gets the template's bullets.
        item.format().num_id = doc.list_numbering(bullet_style);
        return;
    }
    if (is_rule_line(line)) {
        docx::Paragraph& rule = doc.add_paragraph();
        rule.set_space_before(Length::pt(12)).set_space_after(Length::pt(12));
        rule.add_run(QString(50, QChar(0x2500))).set_color(RULE_GREY);
        return;
    }
    _add_formatted_text(doc.add_paragraph(), line, styles);
}

void MarkdownConverter::_add_formatted_text(docx::Paragraph& paragraph, QStringView text,
                                            const ReferenceBodyStyles& styles)
{
    const QStringView s = text;
    // The leftmost match of each kind stays valid while the scan has not passed its start, so
    // each kind is searched again only after that.
    std::array<std::optional<InlineMatch>, INLINE_KINDS.size()> next;
    std::array<bool, INLINE_KINDS.size()> exhausted{};
    qsizetype pos = 0;
    while (pos < s.size()) {
        std::size_t best = INLINE_KINDS.size();
        for (std::size_t k = 0; k < INLINE_KINDS.size(); ++k) {
            if (exhausted[k])
                continue;
            if (!next[k] || next[k]->start < pos) {
                next[k] = find_inline(INLINE_KINDS[k], s, pos);
                if (!next[k]) {
                    exhausted[k] = true;
                    continue;
                }
            }
            // Strictly earlier only: on a tie the kind listed first wins.
            if (best == INLINE_KINDS.size() || next[k]->start < next[best]->start)
                best = k;
        }
        if (best == INLINE_KINDS.size()) {
            paragraph.add_run(s.mid(pos).toString());
            return;
        }
        const InlineMatch& match = *next[best];
        if (match.start > pos)
            paragraph.add_run(s.mid(pos, match.start - pos).toString());
        format_inline_run(paragraph.add_run(s.mid(match.text_start, match.text_length).toString()), INLINE_KINDS[best],
                          styles.link, styles.inline_code);
        pos = match.end;
    }
}

void MarkdownConverter::_add_code_block(docx::Document& doc, const QString& code, const QString& language,
                                        const ReferenceBodyStyles& styles)
{
    DocxCodeBlockFormat format;
    format.paragraph_style = styles.code_block;
    add_docx_code_block(doc, code, language, syntax_style, format);
}

void MarkdownConverter::_add_table(docx::Document& doc, const QStringList& rows)
{
    if (rows.isEmpty())
        return;
    const QStringList header = parse_row(rows.first());
    const int columns = static_cast<int>(header.size());
    if (columns == 0)
        return;

    docx::Table& table = doc.add_table(1, columns, QStringLiteral("Table Grid"));
    for (int c = 0; c < columns; ++c) {
        docx::TableCell& cell = table.cell(0, c);
        cell.set_text(header.at(c));
        for (docx::Paragraph& p : cell.paragraphs()) {
            for (docx::Run& run : p.runs())
                run.set_bold();
        }
    }
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList cells = parse_row(rows.at(r));
        docx::TableRow& row = table.add_row();
        const int filled = std::min(columns, static_cast<int>(cells.size()));
        for (int c = 0; c < filled; ++c)
            row[static_cast<std::size_t>(c)].set_text(cells.at(c));
    }
    doc.add_paragraph();
}

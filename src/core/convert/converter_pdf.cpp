// PDF output: cover, table of contents and a line-by-line body on the VelmorPDF page template.
#include "core/convert/converter.h"

#include "core/convert/code_block.h"
#include "core/convert/gfm_pdf_body.h"
#include "core/convert/markdown_rules.h"
#include "core/convert/pdf_contents.h"
#include "core/convert/pdf_text.h"
#include "core/convert/velmor_pdf.h"
#include "core/logging/app_log.h"
#include "core/markdown/gfm_reader.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

using pdf::Align;
using pdf::Font;

namespace {

struct Colour {
    int r, g, b;
};

const Colour kGreen{57, 167, 81};
const Colour kTocLevel2{69, 143, 61};
const Colour kHeadingLevel2{45, 143, 61};
const Colour kTocDeeper{80, 80, 80};

void set_text_colour(VelmorPDF& pdf, const Colour& c)
{
    pdf.set_text_color(c.r, c.g, c.b);
}

// Heading levels the body draws as headings: "# ", "## " and "### " at the start of the raw line.
int body_heading_level(QStringView line)
{
    for (int level = 1; level <= 3; ++level) {
        const qsizetype hashes = level;
        if (line.size() > hashes && line.at(hashes) == QLatin1Char(' ')) {
            bool all_hashes = true;
            for (qsizetype i = 0; i < hashes; ++i)
                all_hashes = all_hashes && line.at(i) == QLatin1Char('#');
            if (all_hashes)
                return level;
        }
    }
    return 0;
}

struct HeadingStyle {
    double space_before;
    double size;
    std::optional<Colour> colour;
    double line_height;
    double space_after;
};

const HeadingStyle& heading_style(int level)
{
    static const HeadingStyle styles[] = {
        {4, 18, kGreen, 9, 2},
        {3, 14, kHeadingLevel2, 7, 1},
        {2, 12, std::nullopt, 6, 1},
    };
    return styles[level - 1];
}

// Where the content of every page but the cover begins (the page template's header).
constexpr double kContentTop = 22;
constexpr double kBodyWidth = 190;
constexpr double kIndentedWidth = 180;
constexpr double kTableWidth = 180;
constexpr double kTableX = 15;
constexpr double kTableFontSize = 10;
// A one-line table row is 8 mm high: a 5 mm line with 1.5 mm above and below.
constexpr double kTableLineHeight = 5;
constexpr double kTablePadding = 1.5;
constexpr double kCodeLineHeight = 5;
constexpr double kTextLineHeight = 6;
constexpr double kBlankLineSpace = 4;
constexpr double kRuleSpace = 3;

// What a line outside code blocks and tables becomes in the body.
struct BodyLine {
    enum class Kind { Heading, Bullet, Rule, Paragraph, Space };
    Kind kind = Kind::Space;
    int level = 0;
    QString text;
};

BodyLine classify_body_line(QStringView raw)
{
    if (const int level = body_heading_level(raw))
        return {BodyLine::Kind::Heading, level, clean_text_for_pdf(raw.mid(level + 1).toString())};
    if (raw.startsWith(QLatin1String("- ")) || raw.startsWith(QLatin1String("* ")))
        return {BodyLine::Kind::Bullet, 0, QStringLiteral("- ") + clean_text_for_pdf(raw.mid(2).toString())};
    if (is_rule_line(raw))
        return {BodyLine::Kind::Rule, 0, {}};
    QString cleaned = clean_text_for_pdf(raw.toString());
    if (cleaned.isEmpty())
        return {BodyLine::Kind::Space, 0, {}};
    return {BodyLine::Kind::Paragraph, 0, std::move(cleaned)};
}

// The cells of a table, cleaned, and how they are laid out.
struct TableLayout {
    QStringList header;
    std::vector<double> widths;
    double font_size = kTableFontSize;
};

QStringList cleaned_cells(const QString& row, qsizetype columns)
{
    QStringList cells = parse_row(row);
    if (cells.size() > columns)
        cells.erase(cells.begin() + columns, cells.end());
    for (QString& cell : cells)
        cell = clean_text_for_pdf(cell);
    return cells;
}

TableLayout table_layout(VelmorPDF& pdf, const QStringList& rows)
{
    TableLayout layout;
    if (rows.isEmpty())
        return layout;
    layout.header = cleaned_cells(rows.first(), std::numeric_limits<qsizetype>::max());
    const qsizetype columns = layout.header.size();
    if (columns == 0)
        return layout;
    const double width = kTableWidth / static_cast<double>(columns);
    layout.widths.assign(static_cast<std::size_t>(columns), width);
    // Columns so narrow that a single character would not fit get a smaller font, so no text
    // reaches into the next cell.
    pdf.set_font(Font::HelveticaBold, kTableFontSize);
    const double inner = width - 2 * pdf::Document::cell_margin;
    const double widest = std::max(pdf.widest_char_width(), [&] {
        pdf.set_font(Font::Helvetica, kTableFontSize);
        return pdf.widest_char_width();
    }());
    if (widest > inner)
        layout.font_size = kTableFontSize * inner / widest;
    return layout;
}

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
    QString warning = QStringLiteral("%1 %2 could not be drawn: %3")
                          .arg(missing.count)
                          .arg(missing.count == 1 ? QStringLiteral("character") : QStringLiteral("characters"),
                               shown.join(QLatin1Char(' ')));
    // Whole writing systems without a font: the reader learns why, and what to install.
    if (const QStringList scripts = pdf::script_names(missing); !scripts.isEmpty())
        warning += QStringLiteral("; no font here draws %1 text").arg(scripts.join(QStringLiteral(", ")));
    return warning;
}

// The one warning of a conversion about characters no font here has: on the console and in the
// log. The document is still written, with a replacement mark for each.
void warn_about_missing_characters(const pdf::MissingCharacters& missing)
{
    if (missing.count == 0)
        return;
    const QString warning = missing_characters_warning(missing);
    write_console_line(warning);
    if (Logger::exists())
        Logger::instance().get_logger().warning(warning);
}

} // namespace

QString MarkdownConverter::_clean_text_for_pdf(const QString& text)
{
    return clean_text_for_pdf(text);
}

bool MarkdownConverter::convert_to_pdf(const QString& input_file, const QString& output_file, bool include_toc,
                                       int toc_depth, bool include_cover, const ProgressCallback& progress_callback)
{
    const ProgressCallback report = progress_callback ? progress_callback : [](int) {};
    return _run_conversion(QStringLiteral("PDF conversion error"), output_file, [&] {
        report(10);
        // One frame (cover, contents, header, footer) for both modes; the mode picks the body
        // and where the contents come from.
        QString md_content;
        std::vector<QStringView> lines;
        std::unique_ptr<GfmPdfBody> gfm;
        if (_reads_gfm()) {
            gfm = std::make_unique<GfmPdfBody>(
                markdown::read_gfm(read_markdown_bytes(input_file), _source_folders(input_file)), syntax_style, _warn);
        } else {
            md_content = read_markdown_file(input_file);
            lines = split_line_views(md_content);
        }
        report(20);
        VelmorPDF pdf(_header_logo_path(), footer_text);
        // Pages go to the file as they are finished: a long document is never held whole. The
        // GitHub-flavoured body goes back to earlier pages (contents page numbers, links to
        // headings, quote bars across pages), so its document is held until it is saved.
        if (!gfm)
            pdf.stream_to(output_file);
        pdf.set_image_dpi(dpi);
        pdf.set_title(title_from_file_name(input_file).trimmed());
        pdf.set_auto_page_break(true, 25);
        if (include_cover) {
            pdf.is_cover_page = true;
            _add_pdf_cover_page(pdf, input_file);
        }
        report(30);
        pdf.add_page();
        PdfContents contents;
        if (include_toc) {
            if (gfm)
                contents.reserve(pdf, gfm->contents(toc_depth));
            else
                _add_pdf_toc(pdf, lines, toc_depth);
        }
        pdf.set_font(Font::Helvetica, 11);
        report(50);
        if (gfm) {
            gfm->render(pdf);
            contents.fill(pdf);
        } else {
            _add_pdf_body(pdf, lines);
        }
        report(90);
        pdf.save(output_file);
        warn_about_missing_characters(pdf.missing_characters());
        report(100);
    });
}

void MarkdownConverter::_add_pdf_cover_page(VelmorPDF& pdf, const QString& input_file)
{
    pdf.add_page();
    pdf.ln(40);
    if (!logo_path.isEmpty() && QFileInfo(logo_path).isFile()) {
        try {
            // A wide logo is scaled down so it ends at the right margin.
            pdf.image(logo_path, 60, 50, 30, pdf::Document::page_width - pdf::Document::right_margin - 60);
            pdf.ln(50);
        } catch (const std::exception&) {
            // A logo that cannot be placed leaves the cover without one.
        }
    }
    pdf.ln(30);

    const QString title = _clean_text_for_pdf(title_from_file_name(input_file));
    pdf.set_font(Font::HelveticaBold, 28);
    set_text_colour(pdf, kGreen);
    pdf.set_x(10);
    pdf.multi_cell(190, 15, title, Align::Center);
    pdf.ln(20);

    pdf.set_font(Font::Helvetica, 12);
    pdf.set_text_color(100);
    pdf.cell(0, 10, current_month_and_year(), false, Align::Center);
    pdf.set_text_color(0);
}

void MarkdownConverter::_add_pdf_toc(VelmorPDF& pdf, const std::vector<QStringView>& lines, int toc_depth)
{
    const std::vector<TocHeading> headings = scan_toc_headings(lines, toc_depth, FenceRule::AfterIndent);
    if (headings.empty())
        return;

    pdf.set_font(Font::HelveticaBold, 16);
    set_text_colour(pdf, kGreen);
    pdf.cell(0, 10, QStringLiteral("Table of Contents"), false, Align::Left, false, true);
    pdf.set_text_color(0);
    pdf.ln(5);

    for (const TocHeading& heading : headings) {
        pdf.set_x(15 + 10 * (heading.level - 1));
        pdf.set_font(Font::HelveticaBold, heading.level == 1 ? 11 : 10);
        set_text_colour(pdf, heading.level == 1 ? kGreen : heading.level == 2 ? kTocLevel2 : kTocDeeper);
        // A long entry wraps under itself instead of running off the page.
        pdf.multi_cell(0, 7, _clean_text_for_pdf(heading.text), Align::Left);
        pdf.set_text_color(0);
    }
    pdf.add_page();
}

namespace {

// Draws the body's blocks in order.
class PdfBodyWriter {
public:
    PdfBodyWriter(VelmorPDF& pdf, const std::vector<QStringView>& lines, MarkdownConverter& converter)
        : pdf_(pdf), lines_(lines), converter_(converter), blocks_(lines, FenceRule::AfterIndent)
    {
    }

    void write()
    {
        for (MarkdownBlock block; blocks_.next(block);) {
            switch (block.kind) {
            case MarkdownBlock::Kind::Code:
                if (block.count > 0) {
                    draw_pdf_code_block(pdf_, code_text(block, lines_), code_language(block, lines_),
                                        converter_.syntax_style);
                    pdf_.set_font(Font::Helvetica, 11);
                }
                break;
            case MarkdownBlock::Kind::Table: converter_._add_pdf_table(pdf_, block.rows); break;
            case MarkdownBlock::Kind::Line: line(classify_body_line(lines_[block.first])); break;
            }
        }
    }

private:
    void line(const BodyLine& line)
    {
        switch (line.kind) {
        case BodyLine::Kind::Heading: heading(line); break;
        case BodyLine::Kind::Bullet: text(15, kIndentedWidth, line.text); break;
        case BodyLine::Kind::Rule:
            pdf_.ln(kRuleSpace);
            pdf_.line(20, pdf_.get_y(), 190, pdf_.get_y());
            pdf_.ln(kRuleSpace);
            break;
        case BodyLine::Kind::Paragraph: text(10, kBodyWidth, line.text); break;
        case BodyLine::Kind::Space: pdf_.ln(kBlankLineSpace); break;
        }
    }

    void text(double x, double width, const QString& text)
    {
        pdf_.set_font(Font::Helvetica, 11);
        pdf_.set_text_color(0);
        pdf_.set_x(x);
        pdf_.multi_cell(width, kTextLineHeight, text);
    }

    // Height of a heading's own lines.
    double heading_height(const BodyLine& line)
    {
        const HeadingStyle& style = heading_style(line.level);
        pdf_.set_font(Font::HelveticaBold, style.size);
        return pdf_.line_count(kBodyWidth, line.text) * style.line_height;
    }

    // How far below a heading's own lines the first line drawn after it ends, counting from the
    // block `ahead` places after the next one: the heading's `space_after`, blank lines between,
    // and that line; 0 when nothing is drawn after it. A heading that follows counts with
    // everything it keeps with it (`chain`), or with its first line alone. Stops counting beyond
    // `limit`.
    double following_height(std::size_t ahead, double space_after, double limit, bool chain)
    {
        double space = space_after;
        double kept = 0; // what stays when only blank lines follow
        for (std::size_t b = ahead; space <= limit; ++b) {
            const MarkdownBlock* peeked = blocks_.peek(b);
            if (!peeked)
                break;
            const MarkdownBlock& next = *peeked;
            if (next.kind == MarkdownBlock::Kind::Code) {
                if (next.count > 0)
                    return space + kCodeLineHeight;
                continue;
            }
            if (next.kind == MarkdownBlock::Kind::Table) {
                const TableLayout layout = table_layout(pdf_, next.rows);
                if (layout.widths.empty())
                    continue;
                pdf_.set_font(Font::HelveticaBold, layout.font_size);
                return space + pdf_.table_row_height(layout.widths, layout.header, kTableLineHeight, kTablePadding);
            }
            const BodyLine line = classify_body_line(lines_[next.first]);
            const HeadingStyle* style = line.kind == BodyLine::Kind::Heading ? &heading_style(line.level) : nullptr;
            switch (line.kind) {
            case BodyLine::Kind::Space: space += kBlankLineSpace; break;
            case BodyLine::Kind::Rule: return space + 2 * kRuleSpace;
            case BodyLine::Kind::Bullet:
            case BodyLine::Kind::Paragraph: return space + kTextLineHeight;
            case BodyLine::Kind::Heading:
                if (!chain)
                    return space + style->space_before + style->line_height;
                space += style->space_before + heading_height(line);
                kept = space;
                space += style->space_after;
                break;
            }
        }
        return space > limit ? space : kept;
    }

    void heading(const BodyLine& line)
    {
        const HeadingStyle& style = heading_style(line.level);
        pdf_.ln(style.space_before);
        // A heading is never the last thing on a page: it goes to the next page, with its
        // bookmark, unless the first line after it fits below it (and after headings that follow
        // directly, theirs). What would not fit on a fresh page is asked for less and less.
        const double room = pdf_.page_break_trigger() - kContentTop;
        const double own = heading_height(line);
        double needed = own + following_height(0, style.space_after, room, true);
        if (needed > room)
            needed = own + following_height(0, style.space_after, room, false);
        if (needed > room)
            needed = style.line_height;
        if (pdf_.would_break(needed))
            pdf_.add_page();
        pdf_.add_outline_entry(line.text, line.level - 1);
        pdf_.set_font(Font::HelveticaBold, style.size);
        if (style.colour)
            set_text_colour(pdf_, *style.colour);
        else
            pdf_.set_text_color(0);
        pdf_.set_x(10);
        pdf_.multi_cell(kBodyWidth, style.line_height, line.text);
        pdf_.set_text_color(0);
        pdf_.ln(style.space_after);
    }

    VelmorPDF& pdf_;
    const std::vector<QStringView>& lines_;
    MarkdownConverter& converter_;
    BlockSplitter blocks_;
};

} // namespace

void MarkdownConverter::_add_pdf_body(VelmorPDF& pdf, const std::vector<QStringView>& lines)
{
    PdfBodyWriter(pdf, lines, *this).write();
}

void MarkdownConverter::_add_pdf_table(VelmorPDF& pdf, const QStringList& rows)
{
    const TableLayout layout = table_layout(pdf, rows);
    if (layout.widths.empty())
        return;
    const qsizetype columns = static_cast<qsizetype>(layout.widths.size());

    pdf.set_font(Font::HelveticaBold, layout.font_size);
    pdf.set_fill_color(kGreen.r, kGreen.g, kGreen.b);
    pdf.set_text_color(255);
    pdf.set_x(kTableX);
    pdf.table_row(layout.widths, layout.header, kTableLineHeight, kTablePadding, Align::Center, true);

    pdf.set_font(Font::Helvetica, layout.font_size);
    pdf.set_text_color(0);
    pdf.set_fill_color(245);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const bool striped = (r - 1) % 2 == 0;
        pdf.set_x(kTableX);
        // A row with fewer cells ends short.
        pdf.table_row(layout.widths, cleaned_cells(rows.at(r), columns), kTableLineHeight, kTablePadding, Align::Left,
                      striped);
    }
    pdf.ln(4);
}

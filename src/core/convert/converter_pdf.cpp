// PDF output: cover, table of contents and a line-by-line body on the VelmorPDF page template.
#include "core/convert/converter.h"

#include "core/convert/markdown_rules.h"
#include "core/convert/pdf_text.h"
#include "core/convert/velmor_pdf.h"
#include "core/markdown/gfm_reader.h"

#include <QFileInfo>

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
        const QString md_content = read_markdown_file(input_file);
        const std::vector<QStringView> lines = split_line_views(md_content);
        report(20);
        VelmorPDF pdf(_header_logo_path(), footer_text);
        pdf.set_auto_page_break(true, 25);
        if (include_cover) {
            pdf.is_cover_page = true;
            _add_pdf_cover_page(pdf, input_file);
        }
        report(30);
        pdf.add_page();
        if (include_toc)
            _add_pdf_toc(pdf, lines, toc_depth);
        pdf.set_font(Font::Helvetica, 11);
        report(50);
        if (_reads_gfm())
            _add_gfm_pdf_body(pdf, markdown::read_gfm(md_content, QFileInfo(input_file).absolutePath()), lines);
        else
            _add_pdf_body(pdf, lines);
        report(90);
        pdf.save(output_file);
        report(100);
    });
}

void MarkdownConverter::_add_pdf_cover_page(VelmorPDF& pdf, const QString& input_file)
{
    pdf.add_page();
    pdf.ln(40);
    if (!logo_path.isEmpty() && QFileInfo(logo_path).isFile()) {
        try {
            pdf.image(logo_path, 60, 50, 30);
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
    const std::vector<TocHeading> headings = scan_toc_headings(lines, toc_depth);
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
        pdf.cell(0, 7, _clean_text_for_pdf(heading.text), false, Align::Left, false, true);
        pdf.set_text_color(0);
    }
    pdf.add_page();
}

void MarkdownConverter::_add_pdf_body(VelmorPDF& pdf, const std::vector<QStringView>& lines)
{
    bool in_code_block = false;
    TableBlockRule table;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QStringView raw = lines[i];
        const QString cleaned = _clean_text_for_pdf(raw.toString());

        if (raw.trimmed().startsWith(QLatin1String("```"))) {
            in_code_block = !in_code_block;
            continue;
        }
        if (in_code_block) {
            pdf.set_font(Font::Courier, 9);
            pdf.set_text_color(0);
            pdf.set_x(15);
            pdf.multi_cell(180, 5, cleaned.isEmpty() ? QStringLiteral(" ") : cleaned);
            pdf.set_font(Font::Helvetica, 11);
            continue;
        }

        const std::optional<QStringView> next =
            i + 1 < lines.size() ? std::optional<QStringView>(lines[i + 1]) : std::nullopt;
        const TableBlockRule::Step step = table.feed(raw, next);
        if (step == TableBlockRule::Step::Consumed)
            continue;
        if (step == TableBlockRule::Step::Closed)
            _add_pdf_table(pdf, table.take_rows());

        if (const int level = body_heading_level(raw)) {
            const HeadingStyle& style = heading_style(level);
            const QString text = _clean_text_for_pdf(raw.mid(level + 1).toString());
            pdf.ln(style.space_before);
            // A heading that will not fit goes to the next page first, so its bookmark points at it
            // rather than at the foot of the page before.
            if (pdf.would_break(style.line_height))
                pdf.add_page();
            pdf.add_outline_entry(text, level - 1);
            pdf.set_font(Font::HelveticaBold, style.size);
            if (style.colour)
                set_text_colour(pdf, *style.colour);
            else
                pdf.set_text_color(0);
            pdf.set_x(10);
            pdf.multi_cell(190, style.line_height, text);
            pdf.set_text_color(0);
            pdf.ln(style.space_after);
        } else if (raw.startsWith(QLatin1String("- ")) || raw.startsWith(QLatin1String("* "))) {
            pdf.set_font(Font::Helvetica, 11);
            pdf.set_text_color(0);
            pdf.set_x(15);
            pdf.multi_cell(180, 6, QStringLiteral("- ") + _clean_text_for_pdf(raw.mid(2).toString()));
        } else if (raw.startsWith(QLatin1String("---")) || raw.startsWith(QLatin1String("***"))) {
            pdf.ln(3);
            pdf.line(20, pdf.get_y(), 190, pdf.get_y());
            pdf.ln(3);
        } else if (!cleaned.isEmpty()) {
            pdf.set_font(Font::Helvetica, 11);
            pdf.set_text_color(0);
            pdf.set_x(10);
            pdf.multi_cell(190, 6, cleaned);
        } else {
            pdf.ln(4);
        }
    }
    if (table.is_open())
        _add_pdf_table(pdf, table.take_rows());
}

void MarkdownConverter::_add_pdf_table(VelmorPDF& pdf, const QStringList& rows)
{
    if (rows.isEmpty())
        return;
    const QStringList header = parse_row(rows.first());
    const qsizetype columns = header.size();
    if (columns == 0)
        return;
    const double width = 180.0 / static_cast<double>(columns);
    const double height = 8;

    pdf.set_font(Font::HelveticaBold, 10);
    pdf.set_fill_color(kGreen.r, kGreen.g, kGreen.b);
    pdf.set_text_color(255);
    pdf.set_x(15);
    for (const QString& cell : header)
        pdf.cell(width, height, _clean_text_for_pdf(cell), true, Align::Center, true);
    pdf.ln(height);

    pdf.set_font(Font::Helvetica, 10);
    pdf.set_text_color(0);
    pdf.set_fill_color(245);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList cells = parse_row(rows.at(r));
        const bool striped = (r - 1) % 2 == 0;
        pdf.set_x(15);
        for (qsizetype c = 0; c < cells.size() && c < columns; ++c)
            pdf.cell(width, height, _clean_text_for_pdf(cells.at(c)), true, Align::Left, striped);
        pdf.ln(height);
    }
    pdf.ln(4);
}

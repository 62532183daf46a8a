/*
 * Writes a code block into a DOCX paragraph or draws it on PDF pages. Both paths first ask for
 * highlighting, and a result without code sends them down a plain branch that returns early. DOCX
 * keeps the whole block in one paragraph, with line breaks inside the run texts, while PDF draws
 * line by line from the cursor and adds strips of padding above and below when the style has a
 * background.
 */
#include "core/render/code_block.h"

#include "core/docx/document.h"
#include "core/highlight/highlighted_code.h"
#include "core/logging/app_log.h"
#include "core/pdf/document.h"

namespace {

// Space above the first line and below the last inside a PDF block's shading.
constexpr double SHADING_PADDING = 1.5;

// A plain result is not an error for the callers: the reason goes to the debug log, and only when
// a logger exists, so the code also works without logging set up.
highlight::HighlightResult highlighted(const QString& code, const QString& language, const QString& style)
{
    highlight::HighlightResult result = highlight::highlight_code(code, language, style);
    if (!result.plain_reason.isEmpty() && Logger::exists())
        Logger::instance().get_logger().debug(QStringLiteral("Code block drawn plain: %1").arg(result.plain_reason));
    return result;
}

docx::Rgb docx_color(highlight::Color c)
{
    return {c.r, c.g, c.b};
}

pdf::Font courier(const highlight::TokenStyle& style)
{
    if (style.bold)
        return style.italic ? pdf::Font::CourierBoldOblique : pdf::Font::CourierBold;
    return style.italic ? pdf::Font::CourierOblique : pdf::Font::Courier;
}

// Tabs as spaces up to the next multiple of four columns, counting from `column`, which moves on.
QString expand_tabs(QStringView text, qsizetype& column)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            // From column 5 this gives 4 - 1 = 3 spaces, up to column 8; at column 4 a tab takes
            // four full spaces, never none.
            const qsizetype spaces = 4 - column % 4;
            out.append(QString(spaces, QLatin1Char(' ')));
            column += spaces;
        } else {
            out.append(c);
            // A surrogate pair is two code units but one character, so only its first half moves
            // the column.
            if (!c.isLowSurrogate())
                ++column;
        }
    }
    return out;
}

// A code line as written, tabs expanded; an empty line is one space, so it still takes its height.
QString plain_code_line(QStringView raw)
{
    if (raw.isEmpty())
        return QStringLiteral(" ");
    qsizetype column = 0;
    return expand_tabs(raw, column);
}

// The font and size of the format's runs, unless its paragraph style sets them.
docx::Run& code_run(docx::Paragraph& block, const QString& text, const DocxCodeBlockFormat& format)
{
    docx::Run& run = block.add_run(text);
    if (format.paragraph_style.isEmpty())
        run.set_font_name(format.font).set_size(format.size);
    return run;
}

void add_highlighted_docx_runs(docx::Paragraph& block, const highlight::HighlightedCode& code,
                               const DocxCodeBlockFormat& format)
{
    // Lines "a", "" and "b" become the runs "a", "\n" and "\nb". An empty first line adds no run,
    // since its break comes with the line after it.
    for (std::size_t l = 0; l < code.lines.size(); ++l) {
        // The line break goes in front of the next line's first run.
        QString line_break = l > 0 ? QStringLiteral("\n") : QString();
        if (code.lines[l].empty()) {
            if (!line_break.isEmpty())
                code_run(block, line_break, format);
            continue;
        }
        for (const highlight::StyledToken& token : code.lines[l]) {
            docx::Run& run = code_run(block, line_break + token.text, format);
            // Cleared after the first token, or every further token of the line would start a new
            // line too.
            line_break.clear();
            run.set_color(docx_color(token.style.color));
            if (token.style.bold)
                run.set_bold();
            if (token.style.italic)
                run.set_italic();
        }
    }
}

} // namespace

void add_docx_code_block(docx::Document& doc, const QString& code, const QString& language, const QString& style,
                         const DocxCodeBlockFormat& format)
{
    docx::Paragraph& block = doc.add_paragraph(QString(), format.paragraph_style);
    if (format.paragraph_style.isEmpty())
        block.set_left_indent(format.left_indent).set_space_before(format.space_before).set_space_after(format.space_after);
    add_docx_code_runs(block, code, language, style, format);
}

void add_docx_code_runs(docx::Paragraph& block, const QString& code, const QString& language, const QString& style,
                        const DocxCodeBlockFormat& format)
{
    const highlight::HighlightResult result = highlighted(code, language, style);
    if (!result.code) {
        // The text goes in as it is, line feeds and tabs included; only the PDF path expands tabs.
        code_run(block, code, format);
        return;
    }
    if (result.code->background) {
        block.format().shading = docx_color(*result.code->background);
        block.format().border = block.format().shading;  // the border's spacing pads the shading
    }
    add_highlighted_docx_runs(block, *result.code, format);
}

void draw_pdf_code_block(pdf::Document& pdf, const QString& code, const QString& language, const QString& style,
                         const PdfCodeBlockFormat& format)
{
    // Used by the plain branch only, as highlighted code brings its own lines. Splitting an empty
    // string still gives one element, so empty code draws one blank line, and a trailing line feed
    // adds another.
    const QStringList lines = code.split(QLatin1Char('\n'));
    const highlight::HighlightResult result = highlighted(code, language, style);
    if (!result.code) {
        for (const QString& line : lines) {
            pdf.set_font(pdf::Font::Courier, format.font_size);
            pdf.set_text_color(0);
            pdf.set_x(format.x);
            pdf.multi_cell(format.width, format.line_height, plain_code_line(line), pdf::Align::Left);
        }
        return;
    }

    const highlight::HighlightedCode& styled = *result.code;
    const bool shaded = styled.background.has_value();
    pdf.set_font(pdf::Font::Courier, format.font_size);
    if (shaded) {
        pdf.set_fill_color(styled.background->r, styled.background->g, styled.background->b);
        // The top padding stays with the first line.
        if (pdf.would_break(SHADING_PADDING + format.line_height))
            pdf.add_page();
        pdf.set_x(format.x);
        pdf.cell(format.width, SHADING_PADDING, QString(), false, pdf::Align::Left, true, true);
    }
    std::vector<pdf::Segment> segments;
    for (std::size_t l = 0; l < styled.lines.size(); ++l) {
        segments.clear();
        // The column runs on across the tokens of a line, because a tab's width depends on what
        // stands before it: after a token "ab", a tab at the start of the next one takes two
        // spaces.
        qsizetype column = 0;
        for (const highlight::StyledToken& token : styled.lines[l]) {
            const pdf::Rgb color{token.style.color.r, token.style.color.g, token.style.color.b};
            segments.push_back({expand_tabs(token.text, column), {courier(token.style), color}});
        }
        // A line without tokens gets a space in place of text, matching what plain_code_line does
        // on the plain path.
        if (segments.empty())
            segments.push_back({QStringLiteral(" "), {pdf::Font::Courier, {}}});
        // Set again for every line, so each starts at the block's left edge wherever the previous
        // one left the cursor.
        pdf.set_x(format.x);
        pdf.styled_multi_cell(format.width, format.line_height, segments, pdf::Align::Left, shaded);
    }
    // A bottom padding that would stand alone at the top of a page is left out.
    if (shaded && !pdf.would_break(SHADING_PADDING)) {
        pdf.set_x(format.x);
        pdf.cell(format.width, SHADING_PADDING, QString(), false, pdf::Align::Left, true, true);
    }
    // Token colours may have changed the text colour; the plain branch needs no such reset, as it
    // draws in 0 throughout.
    pdf.set_text_color(0);
}

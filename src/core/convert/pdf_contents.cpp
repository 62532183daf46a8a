/*
 * Builds a table of contents in two passes around the body. The first pass moves the cursor past
 * one fixed-height gap for each entry of a place and stores its page and y in lines_. The second
 * goes back to each stored spot and draws text, dots, number and link. It must run on the same
 * document, after the body has set its destinations.
 */
#include "core/convert/pdf_contents.h"

#include "core/pdf/document.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double ENTRY_HEIGHT = 7;
constexpr double RIGHT = 200;
constexpr int LEADER_GREY = 150;

struct Colour {
    int r, g, b;
};

const Colour GREEN{57, 167, 81};
const Colour LEVEL2{69, 143, 61};
const Colour DEEPER{80, 80, 80};

// `text` as it fits in `room` mm in the current font: whole, or cut with an ellipsis.
QString fitted(pdf::Document& pdf, const QString& text, double room)
{
    if (pdf.string_width(text) <= room)
        return text;
    const QString ellipsis = QStringLiteral("\u2026");
    // Binary search for the longest prefix that fits with the ellipsis; low is 0 or a length found
    // to fit. The middle is rounded up so that low = middle makes progress: with low 3 and high 4,
    // rounding down would give 3 again and never end.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (pdf.string_width(text.left(middle) + ellipsis) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    // A cut between the two halves of a surrogate pair would leave half a character, so the first
    // half goes too.
    if (low > 0 && text.at(low - 1).isHighSurrogate())
        --low;
    return text.left(low).trimmed() + ellipsis;
}

} // namespace

void PdfContents::draw_now(pdf::Document& pdf, const ContentsEntry& entry)
{
    const int level = std::clamp(entry.level, 1, 6);
    const Colour colour = level == 1 ? GREEN : level == 2 ? LEVEL2 : DEEPER;
    pdf.set_x(15 + 10 * (level - 1));
    pdf.set_font(pdf::Font::HelveticaBold, level == 1 ? 11 : 10);
    pdf.set_text_color(colour.r, colour.g, colour.b);
    // A long entry wraps under itself instead of running off the page.
    pdf.multi_cell(0, ENTRY_HEIGHT, entry.text, pdf::Align::Left);
    pdf.set_text_color(0);
}

void PdfContents::reserve(pdf::Document& pdf, const std::vector<ContentsEntry>& entries)
{
    // Lines kept by an earlier call are dropped even when there are no entries, so fill cannot
    // write them.
    lines_.clear();
    if (entries.empty())
        return;
    pdf.set_font(pdf::Font::HelveticaBold, 16);
    pdf.set_text_color(GREEN.r, GREEN.g, GREEN.b);
    pdf.cell(0, 10, QStringLiteral("Table of Contents"), false, pdf::Align::Left, false, true);
    pdf.set_text_color(0);
    pdf.ln(5);
    for (const ContentsEntry& entry : entries) {
        if (!entry.is_place) {
            draw_now(pdf, entry);
            continue;
        }
        // The page break comes before the position is stored, so page and y name the spot where
        // the line will stand.
        if (pdf.would_break(ENTRY_HEIGHT))
            pdf.add_page();
        ContentsEntry kept = entry;
        kept.text = kept.text.simplified();
        lines_.push_back({std::move(kept), pdf.page_number(), pdf.get_y()});
        pdf.ln(ENTRY_HEIGHT);
    }
    pdf.add_page();
}

void PdfContents::fill(pdf::Document& pdf) const
{
    for (const Line& line : lines_) {
        pdf.draw_on_page(line.page, [&pdf, &line] {
            const ContentsEntry& entry = line.entry;
            const int level = std::clamp(entry.level, 1, 6);
            const double x = 15 + 10 * (level - 1);
            const Colour colour = level == 1 ? GREEN : level == 2 ? LEVEL2 : DEEPER;
            pdf.set_font(pdf::Font::HelveticaBold, level == 1 ? 11 : 10);
            // Page 0 stands for no destination: the empty number leaves its width to the text and
            // skips dots and link.
            const int page = entry.anchor.isEmpty() ? 0 : pdf.destination_page(entry.anchor);
            const QString number = page > 0 ? QString::number(page) : QString();
            const double margin = pdf::Document::cell_margin;
            const double number_width = number.isEmpty() ? 0 : pdf.string_width(number) + 2 * margin;
            const double dot = pdf.string_width(QStringLiteral("."));
            // Four dot widths stay free, so a shortened text still leaves about three for the
            // leader after its one-dot gap.
            const QString text = fitted(pdf, entry.text, RIGHT - x - number_width - 2 * margin - 4 * dot);
            const double text_width = pdf.string_width(text) + 2 * margin;

            pdf.set_y(line.y);
            pdf.set_x(x);
            pdf.set_text_color(colour.r, colour.g, colour.b);
            pdf.cell(text_width, ENTRY_HEIGHT, text);
            if (!number.isEmpty()) {
                const double leader_end = RIGHT - number_width;
                const double leader_start = x + text_width + dot;
                // Whole dots only, set against the number: 10 mm with dots of 0.8 mm gives 12, and
                // the spare 0.4 mm falls after the text.
                const int dots = dot > 0 ? static_cast<int>(std::floor((leader_end - leader_start) / dot)) : 0;
                if (dots > 0) {
                    pdf.set_text_color(LEADER_GREY);
                    pdf.set_x(leader_end - dots * dot - margin);
                    pdf.cell(dots * dot + margin, ENTRY_HEIGHT, QString(dots, QLatin1Char('.')));
                }
                pdf.set_text_color(colour.r, colour.g, colour.b);
                pdf.set_x(leader_end);
                pdf.cell(number_width, ENTRY_HEIGHT, number, false, pdf::Align::Right);
                pdf::LinkTarget target;
                target.destination = entry.anchor;
                pdf.add_link(x, line.y, RIGHT - x, ENTRY_HEIGHT, target);
            }
            pdf.set_text_color(0);
        });
    }
}

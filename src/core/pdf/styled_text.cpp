// Text whose runs differ in face and colour. It is measured with string_width and drawn with
// cell, piece by piece, so every character takes the same way through the layer as plain text.
#include "core/pdf/document.h"
#include "core/pdf/line_breaker.h"

#include <QHash>

#include <algorithm>

namespace pdf {

namespace {

// Rounding in sums of widths must not push a line that fills the width exactly over it.
constexpr double width_tolerance = 1e-9;

} // namespace

std::vector<Document::StyledUnit> Document::measure_segments(const std::vector<Segment>& segments)
{
    const Font font = state_.font;
    QHash<quint64, double> widths;  // by face and character
    std::vector<StyledUnit> units;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const QString& text = segments[s].text;
        state_.font = segments[s].style.font;
        if (measure_shaped(segments[s], s, units))
            continue;
        for (qsizetype i = 0; i < text.size();) {
            StyledUnit unit;
            unit.segment = s;
            unit.at = i;
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            unit.length = pair ? 2 : 1;
            const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
            unit.line_feed = code == U'\n';
            unit.space = code == U' ';
            if (!unit.line_feed) {
                const quint64 key = (quint64(segments[s].style.font) << 32) | code;
                auto found = widths.constFind(key);
                if (found == widths.cend())
                    found = widths.insert(key, string_width(text.mid(i, unit.length)));
                unit.width = *found;
            }
            units.push_back(unit);
            i += unit.length;
        }
    }
    state_.font = font;
    return units;
}

const std::vector<Segment>& Document::composed(const std::vector<Segment>& segments)
{
    // Decomposed letters are composed (NFC) before they are measured, as PreparedText does, so
    // that the places measured are places in the text drawn.
    const auto decomposed = [](const Segment& s) {
        return std::any_of(s.text.begin(), s.text.end(), [](QChar c) { return c.unicode() >= 0x0300; })
            && s.text.normalized(QString::NormalizationForm_C) != s.text;
    };
    if (std::none_of(segments.begin(), segments.end(), decomposed))
        return segments;
    composed_ = segments;
    for (Segment& segment : composed_)
        segment.text = segment.text.normalized(QString::NormalizationForm_C);
    return composed_;
}

// break_lines on measured characters instead of bytes of one face.
void Document::break_styled_lines(const std::vector<StyledUnit>& units, double max_width,
                                  std::vector<StyledLine>& lines)
{
    struct Units {
        const std::vector<StyledUnit>& units;
        std::size_t size() const { return units.size(); }
        bool is_line_feed(std::size_t i) const { return units[i].line_feed; }
        bool is_space(std::size_t i) const { return units[i].space; }
        double width(std::size_t i) const { return units[i].width; }
    };
    std::vector<TextLine> broken;
    break_lines(Units{units}, max_width + width_tolerance, broken);
    lines.clear();
    lines.reserve(broken.size());
    for (const TextLine& line : broken) {
        StyledLine& styled = lines.emplace_back();
        styled.first = line.start;
        styled.end = line.start + line.length;
        styled.spaces = line.spaces;
        styled.breaks_at_space = line.breaks_at_space;
        for (std::size_t u = styled.first; u < styled.end; ++u)
            styled.width += units[u].width;
    }
}

int Document::styled_line_count(double w, const std::vector<Segment>& segments)
{
    if (w == 0)
        w = page_width - right_margin - x_;
    std::vector<StyledLine> lines;
    break_styled_lines(measure_segments(composed(segments)), w - 2 * cell_margin, lines);
    return static_cast<int>(lines.size());
}

void Document::styled_multi_cell(double w, double h, const std::vector<Segment>& given, Align align, bool fill)
{
    require_page();
    if (w == 0)
        w = page_width - right_margin - x_;
    const std::vector<Segment>& segments = composed(given);
    const std::vector<StyledUnit> units = measure_segments(segments);
    std::vector<StyledLine> lines;
    break_styled_lines(units, w - 2 * cell_margin, lines);

    const State saved = state_;
    const double left = x_;
    for (const StyledLine& line : lines) {
        if (would_break(h))
            add_page();
        x_ = left;
        if (fill) {
            cell(w, h, QString(), false, Align::Left, true);
            x_ = left;
        }
        draw_styled_line(segments, units, line, w, h, align);
        state_ = saved;
        x_ = left;
        y_ += h;
    }
    state_ = saved;
    x_ = left_margin;
    check();
}

void Document::draw_styled_line(const std::vector<Segment>& segments, const std::vector<StyledUnit>& units,
                                const StyledLine& line, double w, double h, Align align)
{
    const double left = x_;
    double x = left + cell_margin;
    double extra = 0;  // added after each space of a justified line
    if (align == Align::Center)
        x = left + (w - line.width) / 2;
    else if (align == Align::Right)
        x = left + w - cell_margin - line.width;
    else if (align == Align::Justify && line.breaks_at_space && line.spaces > 0)
        extra = (w - 2 * cell_margin - line.width) / line.spaces;

    // Pieces: the characters of one segment in a row; on a justified line each space ends one.
    for (std::size_t u = line.first; u < line.end;) {
        const std::size_t segment = units[u].segment;
        double width = 0;
        std::size_t v = u;
        bool ends_with_space = false;
        while (v < line.end && units[v].segment == segment) {
            width += units[v].width;
            ends_with_space = units[v].space;
            ++v;
            if (ends_with_space && extra > 0)
                break;
        }
        const qsizetype start = units[u].at;
        const qsizetype end = units[v - 1].at + units[v - 1].length;
        draw_styled_piece(segments[segment], segments[segment].text.mid(start, end - start), x, width, h);
        x += width + (ends_with_space ? extra : 0);
        u = v;
    }
}

void Document::draw_styled_piece(const Segment& segment, const QString& text, double x, double width, double h)
{
    const TextStyle& style = segment.style;
    state_.font = style.font;
    set_text_color(style.color.r, style.color.g, style.color.b);
    if (!text.trimmed().isEmpty()) {
        // cell draws its text one cell margin right of the cursor.
        x_ = x - cell_margin;
        cell(width + cell_margin, h, text);
    }
    if (style.underline || style.strike) {
        const double size = font_size_mm();
        const double baseline = y_ + 0.5 * h + 0.3 * size;  // where cell put the text
        set_draw_color(style.color.r, style.color.g, style.color.b);
        set_line_width(0.05 * size);
        if (style.underline)
            line(x, baseline + 0.12 * size, x + width, baseline + 0.12 * size);
        if (style.strike)
            line(x, baseline - 0.28 * size, x + width, baseline - 0.28 * size);
    }
}

} // namespace pdf

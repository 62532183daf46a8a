#include "core/pdf/prepared_text.h"

#include <numeric>

namespace pdf {

namespace {

// Unicode's default-ignorable code points: they change how text around them behaves but draw
// nothing, so no face is asked for them. The soft hyphen is left out: WinAnsi draws it.
bool is_default_ignorable(char32_t c)
{
    return c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5
        || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF
        || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3)
        || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Whether NFC could change the text: only characters from the combining marks on take part.
bool may_compose(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300)
            return true;
    }
    return false;
}

struct GlyphText {
    const std::vector<Glyph>& glyphs;
    std::size_t size() const { return glyphs.size(); }
    bool is_line_feed(std::size_t i) const { return glyphs[i].code == U'\n'; }
    bool is_space(std::size_t i) const { return glyphs[i].code == U' '; }
    double width(std::size_t i) const { return glyphs[i].advance; }
};

} // namespace

void PreparedText::prepare(FaceSet& faces, const TextSpan* spans, std::size_t count, LineFeeds line_feeds)
{
    glyphs_.clear();
    types_.clear();
    levels_.clear();
    codes_.clear();
    code_spans_.clear();
    spans_.assign(spans, spans + count);
    base_size_ = count > 0 ? spans[0].size : 12;

    bool right_to_left_possible = false;
    for (std::size_t k = 0; k < count; ++k) {
        QString composed;
        const QString* text = &spans[k].text;
        if (may_compose(*text)) {
            composed = text->normalized(QString::NormalizationForm_C);
            text = &composed;
        }
        const auto span = static_cast<std::uint16_t>(k);
        const QChar* units = text->constData();
        const qsizetype n = text->size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t c = units[i].unicode();
            if (c < 0xA0) {
                if (c >= 0x20 && c < 0x7F) {
                    codes_.push_back(c);
                } else if (c == U'\n') {
                    codes_.push_back(line_feeds == LineFeeds::Keep ? U'\n' : U' ');
                } else if (c == U'\t' || c == U'\v' || c == U'\f') {
                    codes_.push_back(U' ');
                } else {
                    continue; // carriage returns and other controls
                }
                code_spans_.push_back(span);
                continue;
            }
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= n || !units[i + 1].isLowSurrogate())
                    continue;
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), units[++i].unicode());
            } else if (QChar::isLowSurrogate(c)) {
                continue;
            }
            right_to_left_possible = right_to_left_possible || bidi::may_be_right_to_left(c);
            codes_.push_back(c);
            code_spans_.push_back(span);
        }
    }

    const std::size_t n = codes_.size();
    code_flags_.assign(n, 0);
    if (right_to_left_possible) {
        types_.resize(n);
        levels_.resize(n);
        // Each line of the text is a paragraph of its own.
        for (std::size_t start = 0; start < n;) {
            std::size_t end = start;
            while (end < n && codes_[end] != U'\n')
                ++end;
            if (bidi::resolve_paragraph(codes_.data() + start, end - start, types_.data() + start,
                                        levels_.data() + start))
                std::fill(code_flags_.begin() + static_cast<std::ptrdiff_t>(start),
                          code_flags_.begin() + static_cast<std::ptrdiff_t>(std::min(end + 1, n)),
                          Glyph::RightToLeft);
            start = end + 1;
        }
    }

    glyphs_.reserve(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = codes_[i];
        if (c >= 0x80 && is_default_ignorable(c))
            continue;
        Glyph glyph;
        glyph.code = c;
        glyph.span = code_spans_[i];
        glyph.flags = code_flags_[i];
        if (c != U'\n') {
            const TextSpan& style = spans_[glyph.span];
            const FaceSet::Choice choice = faces.choose(style.font, c);
            glyph.face = choice.face;
            glyph.advance = choice.width;
            if (style.size != base_size_)
                glyph.advance = static_cast<float>(choice.width * style.size / base_size_);
            if (choice.missing)
                glyph.flags |= Glyph::Missing;
        }
        glyphs_.push_back(glyph);
        if (!types_.empty()) {
            types_[kept] = types_[i];
            levels_[kept] = levels_[i];
        }
        ++kept;
    }
    if (!types_.empty()) {
        types_.resize(kept);
        levels_.resize(kept);
    }
}

double PreparedText::width(std::size_t start, std::size_t length) const
{
    double total = 0;
    for (std::size_t i = start; i < start + length; ++i)
        total += glyphs_[i].advance;
    return total;
}

void PreparedText::break_lines(double max_width, std::vector<TextLine>& lines) const
{
    pdf::break_lines(GlyphText{glyphs_}, max_width, lines);
}

bool PreparedText::right_to_left(const TextLine& line) const
{
    return line.start < glyphs_.size() && (glyphs_[line.start].flags & Glyph::RightToLeft) != 0;
}

void PreparedText::visual_order(const TextLine& line, std::vector<std::int32_t>& order) const
{
    if (types_.empty()) {
        order.resize(line.length);
        std::iota(order.begin(), order.end(), static_cast<std::int32_t>(line.start));
        return;
    }
    bidi::visual_order(types_.data(), levels_.data(), line.start, line.length, right_to_left(line), order);
}

} // namespace pdf

/*
 * Turns styled spans into the units that lines are broken into and drawn from, trying the cheapest
 * form first. prepare() tries WinAnsi bytes for a single span, then one glyph per character, and
 * falls back to prepare_shaped() when a character needs more. The query methods then branch on
 * plain_, reading either bytes_ and widths_ or the glyph arrays. Advances are in thousandths of
 * the first span's size, so those of differently sized spans can be added up. Each prepare()
 * overwrites the previous text, so views into it must not be kept across calls.
 */
#include "core/pdf/prepared_text.h"

#include "core/pdf/win_ansi.h"

#include <algorithm>
#include <numeric>

namespace pdf {

namespace {

// Whether NFC could change the text: only characters from the combining marks on take part.
bool may_compose(const QString& text)
{
    for (const QChar c : text) {
        // Ideographs and surrogate halves pass this test too; that costs a normalization but does
        // not change the result.
        if (c.unicode() >= 0x0300)
            return true;
    }
    return false;
}

// Borrows its bytes and width table; break_lines() builds one just for the length of a call.
struct PlainText {
    std::string_view bytes;
    const WidthTable& widths;
    std::size_t size() const { return bytes.size(); }
    bool is_line_feed(std::size_t i) const { return bytes[i] == '\n'; }
    bool is_space(std::size_t i) const { return bytes[i] == ' '; }
    // Where char is signed, a byte such as 0xE9 would index the table at -23 without the cast.
    double width(std::size_t i) const { return widths[static_cast<unsigned char>(bytes[i])]; }
};

struct GlyphText {
    const std::vector<Glyph>& glyphs;
    std::size_t size() const { return glyphs.size(); }
    bool is_line_feed(std::size_t i) const { return glyphs[i].is(U'\n'); }
    bool is_space(std::size_t i) const { return glyphs[i].is(U' '); }
    double width(std::size_t i) const { return glyphs[i].advance; }
    bool can_break_before(std::size_t i) const { return (glyphs[i].flags & Glyph::BreakBefore) != 0; }
    bool continues_cluster(std::size_t i) const { return (glyphs[i].flags & Glyph::Continues) != 0; }
};

} // namespace

PreparedText::PreparedText() = default;
PreparedText::~PreparedText() = default;

Glyph PreparedText::glyph(FaceSet& faces, char32_t c, std::uint16_t span) const
{
    return glyph(faces.choose(spans_[span].font, c), c, span);
}

Glyph PreparedText::glyph(const FaceSet::Choice& choice, char32_t c, std::uint16_t span) const
{
    const TextSpan& style = spans_[span];
    Glyph g;
    g.code = c;
    g.span = span;
    g.face = choice.face;
    // A choice 500 wide in a span of size 24 gets an advance of 1000 when the first span has size
    // 12.
    g.advance = style.size == base_size_ ? choice.width : static_cast<float>(choice.width * style.size / base_size_);
    g.flags = choice.missing ? Glyph::Missing : 0;
    return g;
}

bool PreparedText::prepare_plain(FaceSet& faces, const TextSpan& span, LineFeeds line_feeds)
{
    const auto core = static_cast<FaceId>(span.font);
    widths_ = &faces.core_widths(core);
    bytes_.clear();
    for (const QChar ch : span.text) {
        const char16_t c = ch.unicode();
        if (c >= 0x20 && c < 0x7F) {
            bytes_.push_back(static_cast<char>(c));
        } else if (c < 0xA0) {
            if (c == u'\n' && line_feeds == LineFeeds::Keep)
                bytes_.push_back('\n');
            else if (c == u'\n' || c == u'\t' || c == u'\v' || c == u'\f')
                bytes_.push_back(' ');
            // carriage returns and other controls vanish
        } else if (const unsigned char b = win_ansi_byte(c)) {
            // No WinAnsi character changes under NFC or takes part in composition by itself.
            bytes_.push_back(static_cast<char>(b));
        } else {
            // bytes_ keeps what was read so far, but plain_ becomes false, so size() and glyph()
            // turn to glyphs_ instead.
            return false;
        }
    }
    return true;
}

void PreparedText::prepare(FaceSet& faces, const TextSpan* spans, std::size_t count, LineFeeds line_feeds)
{
    glyphs_.clear();
    types_.clear();
    levels_.clear();
    sources_.clear();
    shaped_ = false;
    // The spans and the base size must be set before a form is tried, because glyph() reads both
    // to scale advances.
    spans_.assign(spans, spans + count);
    base_size_ = count > 0 ? spans[0].size : 12;
    plain_ = count == 1 && prepare_plain(faces, spans[0], line_feeds);
    if (plain_ || count == 0)
        return;

    // Decomposed letters are composed first (NFC), which can change a text's length either way.
    texts_.resize(count);
    // Each span is composed alone, so a letter that ends one span and a mark that starts the next
    // stay separate.
    for (std::size_t k = 0; k < count; ++k)
        texts_[k] = may_compose(spans[k].text) ? spans[k].text.normalized(QString::NormalizationForm_C) : spans[k].text;
    if (!prepare_simple(faces, line_feeds))
        prepare_shaped(faces, line_feeds);
}

bool PreparedText::prepare_simple(FaceSet& faces, LineFeeds line_feeds)
{
    std::size_t units = 0;
    for (const QString& text : texts_)
        units += static_cast<std::size_t>(text.size());
    // Room for one glyph per code unit; filled through a pointer, which keeps the loop tight.
    glyphs_.resize(units);
    // No code unit writes more than one glyph, so `out` cannot pass the end. After a return of
    // false the half-filled glyphs_ is cleared by prepare_shaped().
    Glyph* out = glyphs_.data();

    for (std::size_t k = 0; k < texts_.size(); ++k) {
        const auto span = static_cast<std::uint16_t>(k);
        const TextSpan& style = spans_[k];
        // Most text is ASCII: it takes the core face's widths straight from its table.
        const auto core = static_cast<FaceId>(style.font);
        const WidthTable& widths = faces.core_widths(core);
        const float scale = static_cast<float>(style.size / base_size_);
        const Glyph space{U' ', widths[' '] * scale, span, core, 0};

        const QChar* units_of_span = texts_[k].constData();
        const qsizetype n = texts_[k].size();
        for (qsizetype i = 0; i < n; ++i) {
            const char32_t c = units_of_span[i].unicode();
            if (c >= 0x20 && c < 0x7F) {
                *out++ = {c, widths[c] * scale, span, core, 0};
                continue;
            }
            if (c < 0xA0) {
                if (c == U'\n' && line_feeds == LineFeeds::Keep)
                    *out++ = {U'\n', 0, span, core, 0};
                else if (c == U'\n' || c == U'\t' || c == U'\v' || c == U'\f')
                    *out++ = space;
                continue; // carriage returns and other controls vanish
            }
            if (QChar::isSurrogate(c)) {
                // A pair is beyond the BMP: shaped. A lone half vanishes.
                if (QChar::isHighSurrogate(c) && i + 1 < n && units_of_span[i + 1].isLowSurrogate())
                    return false;
                continue;
            }
            // Tested before the ignorable characters are dropped, so that one which also bears on
            // direction sends the text to shaping instead of vanishing.
            if (bidi::may_be_right_to_left(c))
                return false;
            // Dropping it loses nothing if a later character returns false: prepare_shaped() reads
            // texts_ again from the start.
            if (script::is_default_ignorable(c))
                continue;
            const FaceSet::Choice choice = faces.choose(style.font, c);
            if (choice.shaping)
                return false;
            *out++ = glyph(choice, c, span);
        }
    }
    // With line feeds kept, "a\r\nb" has four code units but leaves three glyphs.
    glyphs_.resize(static_cast<std::size_t>(out - glyphs_.data()));
    mark_line_breaks();
    return true;
}

void PreparedText::mark_line_breaks()
{
    // Every glyph here is one character of the BMP, as drawn.
    utf16_.resize(glyphs_.size());
    for (std::size_t i = 0; i < glyphs_.size(); ++i)
        utf16_[i] = static_cast<char16_t>(glyphs_[i].code);
    if (!boundaries_)
        boundaries_ = std::make_unique<TextBoundaries>();
    // The marks come one per UTF-16 unit, and here unit i is glyph i, so they carry over by index.
    // This is why glyphs_ must already be cut to its final length.
    boundaries_->line_breaks(utf16_.data(), utf16_.size(), break_units_);
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        if (break_units_[i])
            glyphs_[i].flags |= Glyph::BreakBefore;
    }
}

void PreparedText::drop_ignorable()
{
    // Compacts in place: `kept` never passes `i`, so no entry is overwritten before it is read.
    // The arrays run in parallel and must shrink together, or later glyphs would be paired with
    // another glyph's source or level.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < glyphs_.size(); ++i) {
        if (glyphs_[i].flags & Glyph::Ignorable)
            continue;
        glyphs_[kept] = glyphs_[i];
        sources_[kept] = sources_[i];
        if (!types_.empty()) {
            types_[kept] = types_[i];
            levels_[kept] = levels_[i];
        }
        ++kept;
    }
    glyphs_.resize(kept);
    sources_.resize(kept);
    if (!types_.empty()) {
        types_.resize(kept);
        levels_.resize(kept);
    }
}

Glyph PreparedText::glyph(std::size_t index) const
{
    if (!plain_)
        return glyphs_[index];
    const auto b = static_cast<unsigned char>(bytes_[index]);
    // Plain text is a single span, so the table's widths already are in the base size and need no
    // scaling.
    return {win_ansi_character(b), static_cast<float>((*widths_)[b]), 0, static_cast<FaceId>(spans_[0].font), 0};
}

GlyphCluster PreparedText::cluster(const Glyph& glyph) const
{
    // `code` is an index into clusters_ only for a Shaped glyph, so the caller must check that
    // flag first. The result points into this object's arrays.
    const ClusterRecord& record = clusters_[glyph.code];
    return {shaped_glyphs_.data() + record.first_glyph, record.glyph_count,
            std::u16string_view(text_).substr(record.text_start, record.text_length), record.uncovered};
}

double PreparedText::width(std::size_t start, std::size_t length) const
{
    if (plain_) {
        long total = 0;
        for (std::size_t i = start; i < start + length; ++i)
            total += (*widths_)[static_cast<unsigned char>(bytes_[i])];
        return static_cast<double>(total);
    }
    double total = 0;
    for (std::size_t i = start; i < start + length; ++i)
        total += glyphs_[i].advance;
    return total;
}

void PreparedText::break_lines(double max_width, std::vector<TextLine>& lines) const
{
    // The pdf:: prefix is needed because the member of the same name hides the free function here.
    if (plain_)
        pdf::break_lines(PlainText{bytes_, *widths_}, max_width, lines);
    else
        pdf::break_lines_at_opportunities(GlyphText{glyphs_}, max_width, lines);
}

bool PreparedText::right_to_left(const TextLine& line) const
{
    // The line's first glyph answers for the whole line. An empty line at the very end of the text
    // has no such glyph; the bounds test makes it count as left-to-right.
    return !plain_ && line.start < glyphs_.size() && (glyphs_[line.start].flags & Glyph::RightToLeft) != 0;
}

void PreparedText::visual_order(const TextLine& line, std::vector<std::int32_t>& order) const
{
    // Without levels the drawing order is the logical one: start 5 and length 3 give 5, 6, 7. The
    // indices count from the start of the text, not of the line.
    if (!reordered()) {
        order.resize(line.length);
        std::iota(order.begin(), order.end(), static_cast<std::int32_t>(line.start));
        return;
    }
    bidi::visual_order(types_.data(), levels_.data(), line.start, line.length, right_to_left(line), order);
}

} // namespace pdf

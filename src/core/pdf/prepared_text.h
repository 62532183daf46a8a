// Text made ready for line breaking and drawing: every character resolved to the face that draws
// it and its width, right-to-left paragraphs shaped and ordered, characters that draw nothing
// left out.
#pragma once

#include "core/pdf/bidi.h"
#include "core/pdf/face_set.h"
#include "core/pdf/line_breaker.h"
#include "core/pdf/text_style.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// What happens to a line feed: kept for text that breaks lines at it, or turned into a space for
// text drawn on one line.
enum class LineFeeds { Keep, AsSpace };

struct Glyph {
    enum Flags : std::uint8_t { Missing = 1, RightToLeft = 2, Ignorable = 4 };

    char32_t code = 0;     // as drawn (Arabic letters joined, brackets mirrored); a missing one as written
    float advance = 0;     // thousandths of the first span's font size
    std::uint16_t span = 0;
    FaceId face = 0;
    std::uint8_t flags = 0; // RightToLeft: the glyph's paragraph is right-to-left
};

// Two forms inside: plain text (one span whose every character WinAnsi has, the common case) is
// kept as the core face's bytes and measured with its width table, as cheaply as before there
// were other faces; any other text becomes one glyph per character.
class PreparedText {
public:
    // Resolves `spans` into glyphs: tabs and other white-space controls become spaces, carriage
    // returns and other controls vanish, line feeds follow `line_feeds`, decomposed letters are
    // composed (NFC), and characters that never show (zero-width and direction marks, variation
    // selectors, the byte-order mark) are left out once the paragraph's direction is known.
    void prepare(FaceSet& faces, const TextSpan* spans, std::size_t count, LineFeeds line_feeds);
    void prepare(FaceSet& faces, const TextSpan& span, LineFeeds line_feeds) { prepare(faces, &span, 1, line_feeds); }

    std::size_t size() const { return plain_ ? bytes_.size() : glyphs_.size(); }
    Glyph glyph(std::size_t index) const;
    const TextSpan& span(std::size_t index) const { return spans_[index]; }
    // The size the advances are measured in: the first span's.
    double base_size() const { return base_size_; }

    // Plain text: one run of the first span's core face, its WinAnsi bytes.
    bool plain() const { return plain_; }
    std::string_view bytes(std::size_t start, std::size_t length) const { return std::string_view(bytes_).substr(start, length); }
    // The glyphs of text that is not plain.
    const std::vector<Glyph>& glyphs() const { return glyphs_; }

    // Width of glyphs [start, start + length), in thousandths of base_size().
    double width(std::size_t start, std::size_t length) const;
    double width() const { return width(0, size()); }

    void break_lines(double max_width, std::vector<TextLine>& lines) const;

    // Whether any glyph may be drawn out of its logical order.
    bool reordered() const { return !types_.empty(); }
    // Whether the paragraph a line belongs to is right-to-left.
    bool right_to_left(const TextLine& line) const;
    // The line's glyph indices in drawing order, left to right.
    void visual_order(const TextLine& line, std::vector<std::int32_t>& order) const;

private:
    // The plain form, when the text has it.
    bool prepare_plain(FaceSet& faces, const TextSpan& span, LineFeeds line_feeds);
    // Resolves the paragraphs by the bidirectional algorithm: shapes and mirrors the glyphs'
    // characters, choosing faces anew for those that changed. Returns whether one became a
    // character that never shows (the filler after a lam-alef ligature).
    bool resolve_bidi(FaceSet& faces);
    Glyph glyph(FaceSet& faces, char32_t c, std::uint16_t span) const;
    void drop_ignorable();

    std::vector<TextSpan> spans_;
    double base_size_ = 12;
    bool plain_ = false;
    std::string bytes_;                  // plain form
    const WidthTable* widths_ = nullptr; // plain form: the core face's widths
    std::vector<Glyph> glyphs_;          // any other form
    // Filled only for text with right-to-left characters; one entry per glyph.
    std::vector<bidi::Type> types_;
    std::vector<bidi::Level> levels_;
    std::vector<QString> texts_;  // scratch of prepare(): the spans' texts, composed
    std::vector<char32_t> codes_; // scratch of resolve_bidi()
};

} // namespace pdf

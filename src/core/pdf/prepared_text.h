// Text made ready for line breaking and drawing: every character resolved to the face that draws
// it and its width, text of scripts that need it shaped, right-to-left paragraphs ordered,
// characters that draw nothing left out.
#pragma once

#include "core/pdf/bidi.h"
#include "core/pdf/face_set.h"
#include "core/pdf/line_breaker.h"
#include "core/pdf/script_info.h"
#include "core/pdf/shaper.h"
#include "core/pdf/text_boundaries.h"
#include "core/pdf/text_style.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// What happens to a line feed: kept for text that breaks lines at it, or turned into a space for
// text drawn on one line.
enum class LineFeeds { Keep, AsSpace };

// One unit of prepared text: a character drawn in a face of its own, or a cluster of shaped
// glyphs (Shaped), the smallest piece a line can be broken into.
struct Glyph {
    enum Flags : std::uint8_t {
        Missing = 1,
        RightToLeft = 2,  // the glyph's paragraph is right-to-left
        Ignorable = 4,
        Shaped = 8,       // `code` numbers the cluster (PreparedText::cluster)
        BreakBefore = 16, // a line may begin here (by Unicode's rules)
        Continues = 32,   // part of the grapheme cluster before it: no line begins here
        ShapedRightToLeft = 64, // shaped as right-to-left text
    };

    char32_t code = 0;     // as drawn (brackets mirrored); a missing one as written
    float advance = 0;     // thousandths of the first span's font size
    std::uint16_t span = 0;
    FaceId face = 0;
    std::uint8_t flags = 0;

    bool is(char32_t c) const { return code == c && !(flags & Shaped); }
};

// Glyphs the shaper chose for one cluster of text, and the text they stand for.
struct GlyphCluster {
    const ShapedGlyph* glyphs = nullptr; // in drawing order; sizes in thousandths of the span's size
    std::size_t glyph_count = 0;
    std::u16string_view text;            // in logical order
    char32_t uncovered = 0;              // a character of it the face lacks, or 0
};

// Three forms inside: plain text (one span whose every character WinAnsi has, the common case) is
// kept as the core face's bytes and measured with its width table, as cheaply as before there
// were other faces; text of simple scripts becomes one glyph per character; text that needs
// shaping (marks, scripts with conjuncts or joining, right-to-left letters, emoji) is cut into
// grapheme clusters, each given a face, and shaped by HarfBuzz run by run. Plain text breaks into
// lines at spaces; the other two forms by Unicode's rules (after hyphens, between ideographs, not
// before closing punctuation, between words of Thai and its neighbours).
class PreparedText {
public:
    PreparedText();
    ~PreparedText();
    PreparedText(const PreparedText&) = delete;
    PreparedText& operator=(const PreparedText&) = delete;

    // Resolves `spans` into glyphs: tabs and other white-space controls become spaces, carriage
    // returns and other controls vanish, line feeds follow `line_feeds`, decomposed letters are
    // composed (NFC), and characters that never show (zero-width and direction marks, variation
    // selectors, the byte-order mark) are left out once the paragraph's direction and shaping
    // are done with them.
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
    // Whether the text was shaped.
    bool shaped() const { return shaped_; }
    // The cluster a Shaped glyph stands for.
    GlyphCluster cluster(const Glyph& glyph) const;
    // Where shaped text's glyph `index` begins in the spans' texts (composed, one after the
    // other), in UTF-16 code units.
    std::size_t source(std::size_t index) const { return sources_[index]; }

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
    struct ClusterRecord {
        std::uint32_t first_glyph = 0;
        std::uint32_t glyph_count = 0;
        std::uint32_t text_start = 0; // in text_
        std::uint32_t text_length = 0;
        char32_t uncovered = 0;
    };
    // One code point of text being shaped.
    struct Point {
        char32_t c = 0;
        std::uint32_t source = 0; // UTF-16 offset in the spans' composed texts
        std::uint16_t span = 0;
        script::Script script = 0; // common and inherited resolved from their neighbours
    };

    // The plain form, when the text has it.
    bool prepare_plain(FaceSet& faces, const TextSpan& span, LineFeeds line_feeds);
    // Text of simple scripts: one glyph per character; false (and nothing kept) when a character
    // needs shaping.
    bool prepare_simple(FaceSet& faces, LineFeeds line_feeds);
    // Marks where the simple form's lines may begin, by Unicode's rules.
    void mark_line_breaks();
    // Everything else (shaped_text.cpp).
    void prepare_shaped(FaceSet& faces, LineFeeds line_feeds);
    void read_points(LineFeeds line_feeds);
    void resolve_scripts();
    void resolve_levels();
    void add_cluster(FaceSet& faces, std::size_t first, std::size_t end);
    void add_unshaped(FaceSet& faces, std::size_t point, std::uint8_t flags);
    void add_run(FaceSet& faces, FaceId face, std::size_t first, std::size_t end);
    void flush_run(FaceSet& faces);
    void set_point_data(Glyph& glyph, std::size_t point);
    Glyph glyph(FaceSet& faces, char32_t c, std::uint16_t span) const;
    Glyph glyph(const FaceSet::Choice& choice, char32_t c, std::uint16_t span) const;
    void drop_ignorable();

    std::vector<TextSpan> spans_;
    double base_size_ = 12;
    bool plain_ = false;
    bool shaped_ = false;
    std::string bytes_;                  // plain form
    const WidthTable* widths_ = nullptr; // plain form: the core face's widths
    std::vector<Glyph> glyphs_;          // any other form
    // Filled only for text with right-to-left characters; one entry per glyph.
    std::vector<bidi::Type> types_;
    std::vector<bidi::Level> levels_;
    std::vector<QString> texts_;  // scratch of prepare(): the spans' texts, composed

    // Shaped text.
    std::vector<std::size_t> sources_; // per glyph
    std::vector<ClusterRecord> clusters_;
    std::vector<ShapedGlyph> shaped_glyphs_;
    std::u16string text_;
    // Scratch of prepare_shaped().
    std::vector<Point> points_;
    std::vector<char32_t> codes_;
    std::u16string utf16_;
    std::vector<std::uint32_t> unit_of_point_;
    std::vector<std::uint8_t> cluster_starts_;
    std::vector<std::uint8_t> break_units_;
    std::vector<std::uint8_t> breaks_;      // per point
    std::vector<bidi::Type> point_types_;
    std::vector<bidi::Level> point_levels_;
    std::vector<std::uint8_t> point_rtl_;
    std::vector<char32_t> shown_;
    std::vector<ShapedGlyph> run_glyphs_;
    struct PendingRun {
        FaceId face = 0;
        std::size_t first = 0;
        std::size_t end = 0;
        std::vector<std::pair<std::size_t, std::size_t>> clusters; // graphemes: points [first, end)
        std::vector<char32_t> uncovered;
    } run_;
    std::unique_ptr<TextBoundaries> boundaries_;
    std::unique_ptr<Shaper> shaper_;
};

} // namespace pdf

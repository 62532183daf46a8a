// Our PDF layout layer over libharu: an A4 page in millimetres from the top-left corner, a cursor,
// one-line and wrapped cells, images, lines, an outline, page hooks and automatic page breaks.
//
// Text of any script: each character is drawn in the core face that is asked for when its
// WinAnsi encoding has it, else in an embedded TrueType face chosen by coverage (FaceSet), else as
// a replacement mark, which missing_characters() reports. Right-to-left paragraphs are shaped and
// laid out in their visual order. Every text operation below measures and draws this way.
#pragma once

#include "core/pdf/font_files.h"
#include "core/pdf/missing_characters.h"
#include "core/pdf/text_style.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace pdf {

class PreparedText;
class TextOperators;
struct Glyph;
struct TextLine;
using FaceId = std::uint8_t;

// Left and Justify start each line at the left edge, or, for a line whose paragraph begins with
// a right-to-left letter (Hebrew, Arabic), at the right edge. Right ends each line at the right
// edge.
enum class Align { Left, Center, Justify, Right };

// One cell of a table row made of styled spans (see Document::table_row).
struct TableCell {
    std::vector<TextSpan> spans;
    Align align = Align::Left;
};

class Document {
public:
    static constexpr double page_width = 210.0;
    static constexpr double page_height = 297.0;
    static constexpr double left_margin = 10.0;
    static constexpr double top_margin = 10.0;
    static constexpr double right_margin = 10.0;
    // Inner padding between a cell's edge and left-aligned text.
    static constexpr double cell_margin = 1.0;
    static constexpr double default_line_width = 0.2;
    // Pages a document streamed to its file holds before they begin to go out.
    static constexpr int pages_held = 32;

    // Throws std::runtime_error when libharu cannot start a document. `fonts` are the files
    // that draw what the core fonts cannot; a face whose file is missing is passed over.
    explicit Document(const FontFiles& fonts = FontFiles::installed());
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- pages ----

    // Finishes the current page (running footer()), starts a new one with the cursor at the
    // top-left margins and runs header(). Font, colours and line width in force before the call
    // are in force again afterwards; the cursor header() leaves stays.
    void add_page();
    int page_count() const { return page_count_; }
    // The page being drawn on, from 1: the last one, except inside draw_on_page().
    int page_number() const { return page_number_; }
    // How far down a finished page's content went: the cursor's y when the next page began.
    // The current page's: the cursor's y.
    double page_bottom(int page) const;
    // Runs `draw` on an earlier page (from 1) with the cursor at the top-left margins: no hooks,
    // no automatic page breaks. The cursor, font, colours and the page drawn on are as before
    // afterwards. Not for a streamed document whose pages have begun to go out (logic_error).
    void draw_on_page(int page, const std::function<void()>& draw);

    // A cell that would end below page_height - bottom_margin first begins a new page.
    // On by default with a bottom margin of 20 mm.
    void set_auto_page_break(bool enabled, double bottom_margin);
    double page_break_trigger() const { return page_break_trigger_; }
    // True when a cell h high at the cursor would first begin a new page.
    bool would_break(double h) const;

    // ---- cursor (mm from the top-left corner) ----

    double get_x() const { return x_; }
    double get_y() const { return y_; }
    // A negative x counts from the right edge.
    void set_x(double x);
    // Also returns x to the left margin; a negative y counts up from the bottom edge.
    void set_y(double y);
    // x back to the left margin, y down by h. Never begins a page.
    void ln(double h);

    // ---- drawing state ----

    void set_font(Font font, double size_pt);
    Font font() const { return state_.font; }
    double font_size() const { return state_.font_size; }
    void set_text_color(int r, int g, int b);
    void set_text_color(int gray) { set_text_color(gray, gray, gray); }
    void set_fill_color(int r, int g, int b);
    void set_fill_color(int gray) { set_fill_color(gray, gray, gray); }
    void set_draw_color(int r, int g, int b);
    void set_draw_color(int gray) { set_draw_color(gray, gray, gray); }
    void set_line_width(double mm);
    Rgb text_color() const;
    Rgb fill_color() const;
    Rgb draw_color() const;
    double line_width() const { return state_.line_width; }

    // Width in mm of `text` in the current font, as it would be drawn.
    double string_width(const QString& text);
    // Width in mm of the widest character the current core font can draw.
    double widest_char_width();
    // How many lines multi_cell(w, ...) makes of `text` in the current font, or of `spans`.
    int line_count(double w, const QString& text);
    int line_count(double w, const std::vector<TextSpan>& spans);

    // ---- drawing ----

    // One line of text in a box of width w (0: up to the right margin) and height h at the cursor;
    // never wrapped or shortened. Afterwards the cursor stands right of the box, or with
    // next_line at the left margin below it. Align::Justify draws left-aligned.
    void cell(double w, double h, const QString& text = QString(), bool frame = false,
              Align align = Align::Left, bool fill = false, bool next_line = false);

    // Text wrapped into lines of width w (0: up to the right margin), each h high, starting at
    // the cursor's x. Justify widens the spaces of every line but the last (and those ended by a
    // line feed or inside a word); Center centres each line. Each line may begin a new page.
    // Afterwards the cursor is at the left margin below the last line.
    void multi_cell(double w, double h, const QString& text, Align align = Align::Justify);
    // The same for a paragraph made of spans, each in its own face, size and colour; the text
    // colour in force is left as it was. Lines are h high whatever the sizes.
    void multi_cell(double w, double h, const std::vector<TextSpan>& spans, Align align = Align::Justify);

    // multi_cell for text whose runs differ in face, colour and lines, all at the current font
    // size: the segments follow one another as one paragraph, wrapped like multi_cell's text (at
    // the last space that fits, wherever the segments meet; a word wider than the line where it
    // overflows; at every line feed). With `fill`, each line's box is first filled with the fill
    // colour, so lines one below the other form one shaded block. Each line may begin a new
    // page. Measured with string_width and drawn with cell, piece by piece, so every character
    // takes the same way as in those calls. Font and text colour are as before afterwards; the
    // cursor is at the left margin below the last line.
    void styled_multi_cell(double w, double h, const std::vector<Segment>& segments, Align align = Align::Justify,
                           bool fill = false);
    // How many lines styled_multi_cell(w, ...) makes of `segments`.
    int styled_line_count(double w, const std::vector<Segment>& segments);

    // The same for cells of styled spans, each cell aligned on its own (Left, Center or Right;
    // Justify draws left-aligned). `after_page_break` runs after every page the row begins,
    // before the row goes on there (a table repeats its header row with it); its drawing moves
    // the row down.
    void table_row(const std::vector<double>& column_widths, const std::vector<TableCell>& cells,
                   double line_height, double padding, bool fill,
                   const std::function<void()>& after_page_break = {});
    double table_row_height(const std::vector<double>& column_widths, const std::vector<TableCell>& cells,
                            double line_height, double padding);

    // A row of framed cells side by side from the cursor's x, cell i `column_widths[i]` wide and
    // holding texts[i] wrapped inside it (extra texts or widths are left out), in lines
    // `line_height` high with `padding` above the first line and below the last. The row is as
    // tall as its tallest cell. A row that does not fit on what is left of the page begins a new
    // page first; one taller than a whole page goes on over as many pages as it needs. Text is
    // left-aligned or centred. A row without cells only moves down. Afterwards the cursor is at
    // the left margin below the row.
    void table_row(const std::vector<double>& column_widths, const QStringList& texts, double line_height,
                   double padding, Align align, bool fill);
    // The height table_row would give those cells, page breaks aside.
    double table_row_height(const std::vector<double>& column_widths, const QStringList& texts,
                            double line_height, double padding);

    // An image file (any format QImage reads; alpha kept as a soft mask) with its top-left corner
    // at x, y, h high and as wide as its proportions give; with a `max_width` above 0, a wider
    // image is scaled down to that width. With an image resolution set, the picture is stored
    // with at most that many pixels per inch of the size it is drawn at (a vector picture drawn
    // at exactly that many); each file is stored once per such size. The cursor does not move.
    // Throws std::runtime_error for a file that cannot be read as an image.
    void image(const QString& path, double x, double y, double h, double max_width = 0);
    // The size in mm an image shows at when nothing else sets it: image::natural_size at the
    // image resolution (150 when none is set), at most `max_width` wide (0: no bound).
    QSizeF image_natural_size(const QString& path, double max_width = 0);
    // Pixels per inch of drawn size that images are stored at, at most; 0, the default, stores
    // them as read.
    void set_image_dpi(int dpi) { image_dpi_ = dpi; }

    void line(double x1, double y1, double x2, double y2);

    // ---- links ----

    // Names the current page and y as a place links can lead to. The first place given a name
    // keeps it.
    void add_destination(const QString& name);
    // The page (from 1) of a named place, or 0 when no place has that name.
    int destination_page(const QString& name) const;
    // A link annotation over an area of the current page (mm from the top-left corner), without
    // a border. A web address is stored with every byte outside printable ASCII percent-encoded;
    // a destination is looked up when the file is written, and a link to a name no place has is
    // left out (so a streamed document whose pages have begun to go out takes none).
    void add_link(double x, double y, double w, double h, const LinkTarget& target);
    // Whether a link to the web address `uri` can be made: a PDF string holds at most 65535 bytes.
    static bool can_link_to(const QString& uri);

    // A bookmark to the current page and y. Levels start at 0; an entry more than one level below
    // the previous one nests under the nearest open entry above it.
    void add_outline_entry(const QString& title, int level);

    // ---- output ----

    // Streams are compressed unless switched off; applies to pages begun afterwards.
    void set_compression(bool enabled);

    // The document information's title, author, subject and keywords.
    void set_title(const QString& title) { title_ = title; }
    void set_author(const QString& author) { author_ = author; }
    void set_subject(const QString& subject) { subject_ = subject; }
    void set_keywords(const QString& keywords) { keywords_ = keywords; }

    // The characters drawn so far that no face could draw.
    const MissingCharacters& missing_characters() const;
    // The same, which then start over: for reporting them part by part.
    MissingCharacters take_missing_characters();

    // Finishes the last page (running footer() once; a document without pages gets one) and
    // returns the file's bytes. Nothing can be drawn afterwards.
    QByteArray to_bytes();

    // to_bytes() written through a temporary file and a rename, so a failure leaves no file; a
    // document of more than `pages_held` pages is written as a streamed one is (the same
    // objects, in another order), its pages' contents compressed on another thread from the
    // time they were finished (again, for a page drawn on afterwards). After
    // stream_to(path), only that path: what is left of the file is written and it is put in
    // place.
    void save(const QString& path);

    // From now on the pages go out to a temporary file beside `path` as soon as they are
    // finished, and leave memory, so a long document is never held whole: once there are more
    // than `pages_held` pages (a shorter document's file has the very bytes to_bytes() gives;
    // a longer one's has the same objects in another order); save(path) ends the
    // file and renames it into place (until then, and on any failure, `path` stays as it was).
    // to_bytes() is then refused. Call it before the first page. When no temporary file can be
    // made there, the document stays in memory and save(path) reports the failure.
    void stream_to(const QString& path);

protected:
    // Run at the start of every page, and when a page is finished.
    virtual void header() {}
    virtual void footer() {}

private:
    struct Hpdf;
    class LineDrawer;
    struct State {
        Font font = Font::Helvetica;
        double font_size = 12.0;
        unsigned text_rgb = 0;
        unsigned fill_rgb = 0;
        unsigned draw_rgb = 0;
        double line_width = default_line_width;
    };
    enum class After { Right, NextLine, Below };

    void require_page() const;
    void check();
    void finish();
    // The last page finished, the title, fonts and page mode in place: ready to be written.
    void prepare_output();
    // After stream_to: the pages finished so far that are not out yet.
    void write_out_pages();
    // For a document not streamed: starts compressing the pages finished since the last call.
    void compress_finished_pages();
    TextSpan current_span(const QString& text) const;
    int line_count(double w, const TextSpan* spans, std::size_t count);
    // Prepares a paragraph and breaks it into lines for a cell `w` wide.
    void wrap(PreparedText& text, std::vector<TextLine>& lines, double w, const TextSpan* spans, std::size_t count);
    // The same for a table cell: its text on one line, broken only for width.
    void wrap_cell(PreparedText& text, std::vector<TextLine>& lines, double w, const QString& cell_text);
    void paragraph(double w, double h, const TextSpan* spans, std::size_t count, Align align);
    // One line in a box `w` wide at the cursor, as cell() and each line of multi_cell() draw it.
    void cell_line(double w, double h, const PreparedText& text, const TextLine& line, bool frame, Align align,
                   bool fill, After after, double word_space);
    // Where a line starts inside a box `w` wide: by the alignment and the line's direction.
    double line_offset(double w, const PreparedText& text, const TextLine& line, Align align, double word_space) const;
    // Draws the line's glyphs in visual order from x, one text object per run of one face and span.
    void draw_line(const PreparedText& text, const TextLine& line, double x, double baseline, double word_space);
    void draw_glyphs(const PreparedText& text, const Glyph* glyphs, std::size_t count, double x, double baseline,
                     double word_space);
    // A run of shaped glyphs of one embedded face and span, in drawing order, from x.
    void draw_shaped(const PreparedText& text, const Glyph* glyphs, std::size_t count, double x, double baseline);
    // A run of emoji: their pictures, and their text in invisible glyphs over them.
    void draw_emoji(const PreparedText& text, const Glyph* glyphs, std::size_t count, double x, double baseline);
    // The face and size in the text object being written, written only where they change.
    void use_text_state(TextOperators& ops, FaceId face, double size);
    // Underline, strike line, link area and destination of a span drawn from x, `width` wide.
    void decorate(const TextSpan& span, double x, double width, double baseline);
    // Where a raised or lowered span sits on a line whose baseline is `baseline`.
    static double raised_baseline(const TextSpan& span, double baseline);
    // A highlighted span's background, drawn before its text.
    void backdrop(const TextSpan& span, double x, double width, double baseline);
    // Writes out the link area that is still growing.
    void flush_link();
    // Makes the links to named places, now that every place is known.
    void resolve_internal_links();
    struct CellLines;
    void wrap_spans(PreparedText& text, std::vector<TextLine>& lines, double w, const std::vector<TextSpan>& spans);
    void draw_table_row(const std::vector<double>& column_widths, std::vector<CellLines>& content,
                        const std::vector<Align>& aligns, double line_height, double padding, bool fill,
                        const std::function<void()>& after_page_break);
    void draw_run(FaceId face, const TextSpan& style, double x, double baseline, std::string_view text,
                  double word_space);
    // draw_run's text itself: a core face's written directly, an embedded face's through libharu.
    void show_core_text(TextOperators& ops, FaceId face, double x, double baseline, std::string_view text);
    void show_embedded_text(double x, double baseline, std::string_view text);
    void draw_box(double w, double h, bool frame, bool fill);
    // styled_multi_cell's parts (styled_text.cpp).
    // One character of the paragraph: where it lies, and how wide it is drawn (mm).
    struct StyledUnit {
        std::size_t segment = 0;
        qsizetype at = 0;
        qsizetype length = 1;  // 2 for a surrogate pair; a shaped cluster's code units
        double width = 0;
        bool space = false;
        bool line_feed = false;
    };

    // Units [first, end) of the paragraph on one line.
    struct StyledLine {
        std::size_t first = 0;
        std::size_t end = 0;
        int spaces = 0;                // gaps a justified line widens
        bool breaks_at_space = false;  // ended by the width at a space: the only kind that is justified
        double width = 0;
    };
    std::vector<StyledUnit> measure_segments(const std::vector<Segment>& segments);
    // The units of a segment whose text is shaped, appended; false for any other text.
    bool measure_shaped(const Segment& segment, std::size_t index, std::vector<StyledUnit>& units);
    // The segments with their texts composed (NFC): `segments` itself when they are.
    const std::vector<Segment>& composed(const std::vector<Segment>& segments);
    static void break_styled_lines(const std::vector<StyledUnit>& units, double max_width,
                                   std::vector<StyledLine>& lines);
    void draw_styled_line(const std::vector<Segment>& segments, const std::vector<StyledUnit>& units,
                          const StyledLine& line, double w, double h, Align align);
    void draw_styled_piece(const Segment& segment, const QString& text, double x, double width, double h);
    void use_fill(unsigned rgb);
    void use_stroke();
    double font_size_mm() const;

    std::unique_ptr<Hpdf> hpdf_;
    State state_;
    int page_count_ = 0;
    int page_number_ = 0;
    double x_ = left_margin;
    double y_ = top_margin;
    bool auto_page_break_ = true;
    double page_break_trigger_ = page_height - 20.0;
    bool in_header_ = false;
    bool in_footer_ = false;
    bool finished_ = false;
    bool has_outline_ = false;
    int multi_cell_depth_ = 0;
    int image_dpi_ = 0;
    QString title_;
    QString author_;
    QString subject_;
    QString keywords_;
    std::vector<Segment> composed_;
};

} // namespace pdf

// Our PDF layout layer over libharu: an A4 page in millimetres from the top-left corner, a cursor,
// one-line and wrapped cells, images, lines, an outline, page hooks and automatic page breaks.
#pragma once

#include "core/pdf/line_breaker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

// The core faces this layer draws with; no font file is ever embedded.
enum class Font { Helvetica, HelveticaBold, HelveticaOblique, Courier };

enum class Align { Left, Center, Justify };

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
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

    // Throws std::runtime_error when libharu cannot start a document.
    Document();
    virtual ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- pages ----

    // Finishes the current page (running footer()), starts a new one with the cursor at the
    // top-left margins and runs header(). Font, colours and line width in force before the call
    // are in force again afterwards; the cursor header() leaves stays.
    void add_page();
    int page_count() const { return page_count_; }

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
    // Width in mm of the widest character the current font can draw.
    double widest_char_width();
    // How many lines multi_cell(w, ...) makes of `text` in the current font.
    int line_count(double w, const QString& text);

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
    // image is scaled down to that width. The cursor does not move.
    // Throws std::runtime_error for a file that cannot be read as an image.
    void image(const QString& path, double x, double y, double h, double max_width = 0);

    void line(double x1, double y1, double x2, double y2);

    // A bookmark to the current page and y. Levels start at 0; an entry more than one level below
    // the previous one nests under the nearest open entry above it.
    void add_outline_entry(const QString& title, int level);

    // ---- output ----

    // Streams are compressed unless switched off; applies to pages begun afterwards.
    void set_compression(bool enabled);

    // The document information's title (characters outside Latin-1 are left out).
    void set_title(const QString& title) { title_ = title; }

    // Finishes the last page (running footer() once; a document without pages gets one) and
    // returns the file's bytes. Nothing can be drawn afterwards.
    QByteArray to_bytes();

    // to_bytes() written through a temporary file and a rename, so a failure leaves no file.
    void save(const QString& path);

protected:
    // Run at the start of every page, and when a page is finished.
    virtual void header() {}
    virtual void footer() {}

private:
    struct Hpdf;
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
    void cell_bytes(double w, double h, std::string_view text, bool frame, Align align, bool fill,
                    After after, double word_space);
    void draw_text(double x, double baseline, std::string_view text, double word_space);
    void draw_box(double w, double h, bool frame, bool fill);
    void wrap(std::string_view bytes, double w, std::vector<TextLine>& lines);
    void use_fill(unsigned rgb);
    void use_stroke();
    const WidthTable& widths(Font font);
    double font_size_mm() const;

    std::unique_ptr<Hpdf> hpdf_;
    State state_;
    int page_count_ = 0;
    double x_ = left_margin;
    double y_ = top_margin;
    bool auto_page_break_ = true;
    double page_break_trigger_ = page_height - 20.0;
    bool in_header_ = false;
    bool in_footer_ = false;
    bool finished_ = false;
    bool has_outline_ = false;
    int multi_cell_depth_ = 0;
    QString title_;

    // Reused buffers: the converter draws one paragraph per source line.
    std::string paragraph_;
    std::string text_z_;
    std::vector<TextLine> lines_;
};

} // namespace pdf

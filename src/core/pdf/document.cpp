#include "core/pdf/document.h"

#include "core/pdf/win_ansi.h"
#include "core/io/text_io.h"

#include <QHash>
#include <QImage>
#include <QImageReader>

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace pdf {

namespace {

constexpr double points_per_mm = 72.0 / 25.4;
constexpr double page_height_pt = Document::page_height * points_per_mm;
// Rounding in the cursor arithmetic must not push a cell that ends on the break line over it.
constexpr double break_tolerance = 1e-6;

const char* const font_names[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Courier"};

unsigned pack_rgb(int r, int g, int b)
{
    auto clamp = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); };
    return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

Rgb unpack_rgb(unsigned rgb)
{
    return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
            static_cast<int>(rgb & 0xFF)};
}

HPDF_REAL channel(unsigned rgb, int shift)
{
    return static_cast<HPDF_REAL>((rgb >> shift) & 0xFF) / 255.0f;
}

HPDF_REAL pt(double mm)
{
    return static_cast<HPDF_REAL>(mm * points_per_mm);
}

// libharu's y axis points up from the bottom edge.
HPDF_REAL pt_y(double mm_from_top)
{
    return static_cast<HPDF_REAL>(page_height_pt - mm_from_top * points_per_mm);
}

QString describe_hpdf_error(HPDF_STATUS status, HPDF_STATUS detail)
{
    const char* what = nullptr;
    switch (status) {
    case HPDF_FAILD_TO_ALLOC_MEM: what = "out of memory"; break;
    case HPDF_INVALID_IMAGE: what = "invalid image"; break;
    case HPDF_INVALID_PARAMETER: what = "invalid parameter"; break;
    case HPDF_PAGE_OUT_OF_RANGE: what = "value out of range"; break;
    case HPDF_PAGE_INVALID_GMODE: what = "operation not allowed here"; break;
    case HPDF_STREAM_EOF: what = "unexpected end of stream"; break;
    case HPDF_FILE_IO_ERROR: what = "file input/output error"; break;
    case HPDF_INVALID_OUTLINE: what = "invalid outline entry"; break;
    case HPDF_INVALID_DESTINATION: what = "invalid destination"; break;
    case HPDF_STRING_OUT_OF_RANGE: what = "text too long"; break;
    default: break;
    }
    QString text = QStringLiteral("PDF writer error 0x%1").arg(status, 4, 16, QLatin1Char('0'));
    if (what)
        text += QStringLiteral(" (%1)").arg(QLatin1String(what));
    if (detail != 0)
        text += QStringLiteral(", detail %1").arg(detail);
    return text;
}

// Raw samples as libharu wants them: rows packed without padding.
QByteArray packed_rows(const QImage& image, int bytes_per_pixel)
{
    const int row = image.width() * bytes_per_pixel;
    QByteArray out(static_cast<qsizetype>(row) * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), row, out.data() + static_cast<qsizetype>(y) * row);
    return out;
}

// Samples for libharu: 8-bit RGB (or gray), plus an alpha plane when any pixel is see-through.
struct RawImage {
    QByteArray samples;
    QByteArray alpha;
    bool gray = false;
};

bool has_translucent_pixel(const QImage& rgba)
{
    for (int row = 0; row < rgba.height(); ++row) {
        const uchar* p = rgba.constScanLine(row);
        for (int col = 0; col < rgba.width(); ++col) {
            if (p[col * 4 + 3] != 255)
                return true;
        }
    }
    return false;
}

RawImage raw_image(const QImage& picture)
{
    RawImage raw;
    if (picture.hasAlphaChannel()) {
        const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
        if (has_translucent_pixel(rgba)) {
            const qsizetype pixels = static_cast<qsizetype>(rgba.width()) * rgba.height();
            raw.samples.resize(pixels * 3);
            raw.alpha.resize(pixels);
            char* colour = raw.samples.data();
            char* mask = raw.alpha.data();
            for (int row = 0; row < rgba.height(); ++row) {
                const uchar* p = rgba.constScanLine(row);
                for (int col = 0; col < rgba.width(); ++col, p += 4, colour += 3) {
                    colour[0] = static_cast<char>(p[0]);
                    colour[1] = static_cast<char>(p[1]);
                    colour[2] = static_cast<char>(p[2]);
                    *mask++ = static_cast<char>(p[3]);
                }
            }
            return raw;
        }
    } else if (picture.isGrayscale()) {
        raw.samples = packed_rows(picture.convertToFormat(QImage::Format_Grayscale8), 1);
        raw.gray = true;
        return raw;
    }
    raw.samples = packed_rows(picture.convertToFormat(QImage::Format_RGB888), 3);
    return raw;
}

} // namespace

// Everything that touches libharu.
struct Document::Hpdf {
    // Colours and state as last written into the current page's content stream.
    struct PageState {
        int font = -1;
        double font_size = -1;
        unsigned fill = 0;   // a new page starts black
        unsigned stroke = 0;
        double line_width = -1;
        double word_space = 0;
    };
    struct Image {
        HPDF_Image handle = nullptr;
        double width = 0;
        double height = 0;
        QString error; // set when the file could not be read; kept so a header does not retry
    };

    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    PageState page_state;
    std::array<HPDF_Font, 4> fonts{};
    std::array<WidthTable, 4> widths{};
    struct OpenEntry {
        int level = 0;
        HPDF_Outline entry = nullptr;
    };
    // The chain of open entries from the root down; after a jump, levels in it can skip.
    std::vector<OpenEntry> open_outline;
    QHash<QString, Image> images;
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS error_detail = 0;

    // Reads an image file into the document; an unreadable file gives an entry with an error.
    Image load_image(const QString& path, Document& owner);

    static void on_error(HPDF_STATUS status, HPDF_STATUS detail, void* user)
    {
        auto* self = static_cast<Hpdf*>(user);
        if (self->error == HPDF_OK) {
            self->error = status;
            self->error_detail = detail;
        }
    }

    ~Hpdf()
    {
        if (doc)
            HPDF_Free(doc);
    }
};

Document::Document() : hpdf_(std::make_unique<Hpdf>())
{
    hpdf_->doc = HPDF_New(&Hpdf::on_error, hpdf_.get());
    if (!hpdf_->doc)
        throw std::runtime_error("Cannot start a PDF document: out of memory");
    HPDF_SetCompressionMode(hpdf_->doc, HPDF_COMP_ALL);
    // A flat page tree stops at libharu's array limit of 32767 pages; nodes of 1000 lift it.
    HPDF_SetPagesConfiguration(hpdf_->doc, 1000);
    // Soft masks need PDF 1.4; libharu raises the header's version only for an ExtGState.
    HPDF_CreateExtGState(hpdf_->doc);
    check();
}

Document::~Document() = default;

void Document::check()
{
    if (hpdf_->error == HPDF_OK)
        return;
    const QString message = describe_hpdf_error(hpdf_->error, hpdf_->error_detail);
    hpdf_->error = HPDF_OK;
    hpdf_->error_detail = 0;
    HPDF_ResetError(hpdf_->doc);
    throw std::runtime_error(message.toStdString());
}

void Document::require_page() const
{
    if (finished_)
        throw std::runtime_error("The PDF document has already been written");
    if (!hpdf_->page)
        throw std::runtime_error("No page has been added to the PDF document yet");
}

// ---- pages ----

namespace {

// Sets a flag for the lifetime of a hook call, also when the hook throws.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

void Document::add_page()
{
    if (finished_)
        throw std::runtime_error("The PDF document has already been written");
    const State saved = state_;
    if (hpdf_->page) {
        FlagScope scope(in_footer_);
        footer();
    }
    state_ = saved;

    hpdf_->page = HPDF_AddPage(hpdf_->doc);
    check();
    HPDF_Page_SetWidth(hpdf_->page, pt(page_width));
    HPDF_Page_SetHeight(hpdf_->page, pt(page_height));
    check();
    hpdf_->page_state = Hpdf::PageState{};
    ++page_count_;
    x_ = left_margin;
    y_ = top_margin;

    {
        FlagScope scope(in_header_);
        header();
    }
    state_ = saved;
}

void Document::set_auto_page_break(bool enabled, double bottom_margin)
{
    auto_page_break_ = enabled;
    page_break_trigger_ = page_height - bottom_margin;
}

bool Document::would_break(double h) const
{
    return auto_page_break_ && !in_header_ && !in_footer_
           && y_ + h > page_break_trigger_ + break_tolerance;
}

// ---- cursor ----

void Document::set_x(double x)
{
    x_ = x >= 0 ? x : page_width + x;
}

void Document::set_y(double y)
{
    x_ = left_margin;
    y_ = y >= 0 ? y : page_height + y;
}

void Document::ln(double h)
{
    x_ = left_margin;
    y_ += h;
}

// ---- drawing state ----

void Document::set_font(Font font, double size_pt)
{
    state_.font = font;
    state_.font_size = size_pt;
}

void Document::set_text_color(int r, int g, int b)
{
    state_.text_rgb = pack_rgb(r, g, b);
}

void Document::set_fill_color(int r, int g, int b)
{
    state_.fill_rgb = pack_rgb(r, g, b);
}

void Document::set_draw_color(int r, int g, int b)
{
    state_.draw_rgb = pack_rgb(r, g, b);
}

void Document::set_line_width(double mm)
{
    state_.line_width = mm;
}

Rgb Document::text_color() const
{
    return unpack_rgb(state_.text_rgb);
}

Rgb Document::fill_color() const
{
    return unpack_rgb(state_.fill_rgb);
}

Rgb Document::draw_color() const
{
    return unpack_rgb(state_.draw_rgb);
}

const WidthTable& Document::widths(Font font)
{
    const auto index = static_cast<std::size_t>(font);
    if (!hpdf_->fonts[index]) {
        // Real metrics, in WinAnsi: the default encoding would measure other glyphs for quotes.
        HPDF_Font handle = HPDF_GetFont(hpdf_->doc, font_names[index], "WinAnsiEncoding");
        check();
        WidthTable& table = hpdf_->widths[index];
        for (int code = 0; code < 256; ++code) {
            const auto byte = static_cast<HPDF_BYTE>(code);
            table[code] = static_cast<std::uint16_t>(HPDF_Font_TextWidth(handle, &byte, 1).width);
        }
        check();
        hpdf_->fonts[index] = handle;
    }
    return hpdf_->widths[index];
}

double Document::font_size_mm() const
{
    return state_.font_size / points_per_mm;
}

double Document::string_width(const QString& text)
{
    std::string bytes;
    append_win_ansi(text, bytes, LineFeeds::AsSpace);
    return text_width(bytes, widths(state_.font)) * font_size_mm() / 1000.0;
}

double Document::widest_char_width()
{
    const WidthTable& table = widths(state_.font);
    return *std::max_element(table.begin() + ' ', table.end()) * font_size_mm() / 1000.0;
}

void Document::wrap(std::string_view bytes, double w, std::vector<TextLine>& lines)
{
    const double max_width = (w - 2 * cell_margin) * 1000.0 / font_size_mm();
    break_lines(bytes, widths(state_.font), max_width, lines);
}

int Document::line_count(double w, const QString& text)
{
    if (w == 0)
        w = page_width - right_margin - x_;
    std::string bytes;
    append_win_ansi(text, bytes, LineFeeds::Keep);
    std::vector<TextLine> lines;
    wrap(bytes, w, lines);
    return static_cast<int>(lines.size());
}

// ---- drawing ----

void Document::use_fill(unsigned rgb)
{
    if (hpdf_->page_state.fill == rgb)
        return;
    HPDF_Page_SetRGBFill(hpdf_->page, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
    hpdf_->page_state.fill = rgb;
}

void Document::use_stroke()
{
    Hpdf::PageState& page = hpdf_->page_state;
    if (page.stroke != state_.draw_rgb) {
        const unsigned rgb = state_.draw_rgb;
        HPDF_Page_SetRGBStroke(hpdf_->page, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
        page.stroke = rgb;
    }
    if (page.line_width != state_.line_width) {
        HPDF_Page_SetLineWidth(hpdf_->page, pt(state_.line_width));
        page.line_width = state_.line_width;
    }
}

void Document::draw_text(double x, double baseline, std::string_view text, double word_space)
{
    if (word_space * points_per_mm > HPDF_MAX_WORDSPACE) {
        // libharu refuses wider word spacing (a few words justified before a long one), so each
        // word goes where that spacing would have put it.
        const WidthTable& table = widths(state_.font);
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t space = text.find(' ', start);
            const std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
            const std::string_view word = text.substr(start, end - start);
            draw_text(x, baseline, word, 0);
            x += text_width(word, table) * font_size_mm() / 1000.0 + (word.back() == ' ' ? word_space : 0);
            start = end;
        }
        return;
    }
    const auto font_index = static_cast<int>(state_.font);
    widths(state_.font); // loads the face on first use
    HPDF_Page page = hpdf_->page;
    Hpdf::PageState& state = hpdf_->page_state;

    HPDF_Page_BeginText(page);
    if (state.font != font_index || state.font_size != state_.font_size) {
        HPDF_Page_SetFontAndSize(page, hpdf_->fonts[font_index],
                                 static_cast<HPDF_REAL>(state_.font_size));
        state.font = font_index;
        state.font_size = state_.font_size;
    }
    use_fill(state_.text_rgb);
    const double word_space_pt = word_space * points_per_mm;
    if (state.word_space != word_space_pt) {
        HPDF_Page_SetWordSpace(page, static_cast<HPDF_REAL>(word_space_pt));
        state.word_space = word_space_pt;
    }
    // libharu refuses longer strings; the pieces continue where the previous one ended.
    std::size_t piece = std::min<std::size_t>(text.size(), HPDF_LIMIT_MAX_STRING_LEN);
    text_z_.assign(text.substr(0, piece));
    HPDF_Page_TextOut(page, pt(x), pt_y(baseline), text_z_.c_str());
    for (std::size_t at = piece; at < text.size(); at += piece) {
        text_z_.assign(text.substr(at, piece));
        HPDF_Page_ShowText(page, text_z_.c_str());
    }
    HPDF_Page_EndText(page);
}

void Document::cell_bytes(double w, double h, std::string_view text, bool frame, Align align,
                          bool fill, After after, double word_space)
{
    if (w == 0)
        w = page_width - right_margin - x_;
    if (would_break(h)) {
        const double x = x_;
        add_page();
        x_ = x;
    }
    draw_box(w, h, frame, fill);

    if (!text.empty()) {
        double dx = cell_margin;
        if (align == Align::Center)
            dx = (w - text_width(text, widths(state_.font)) * font_size_mm() / 1000.0) / 2;
        // Baseline a little below the box's middle, so capitals sit centred in it.
        draw_text(x_ + dx, y_ + 0.5 * h + 0.3 * font_size_mm(), text, word_space);
    }

    switch (after) {
    case After::Right:
        x_ += w;
        break;
    case After::NextLine:
        y_ += h;
        x_ = left_margin;
        break;
    case After::Below:
        y_ += h;
        break;
    }
}

void Document::draw_box(double w, double h, bool frame, bool fill)
{
    if (!fill && !frame)
        return;
    if (fill)
        use_fill(state_.fill_rgb);
    if (frame)
        use_stroke();
    HPDF_Page_Rectangle(hpdf_->page, pt(x_), pt_y(y_ + h), pt(w), pt(h));
    if (fill && frame)
        HPDF_Page_FillStroke(hpdf_->page);
    else if (fill)
        HPDF_Page_Fill(hpdf_->page);
    else
        HPDF_Page_Stroke(hpdf_->page);
}

void Document::cell(double w, double h, const QString& text, bool frame, Align align, bool fill,
                    bool next_line)
{
    require_page();
    std::string bytes;
    append_win_ansi(text, bytes, LineFeeds::AsSpace);
    cell_bytes(w, h, bytes, frame, align, fill, next_line ? After::NextLine : After::Right, 0);
    check();
}

void Document::multi_cell(double w, double h, const QString& text, Align align)
{
    require_page();
    if (w == 0)
        w = page_width - right_margin - x_;

    // A hook that wraps text while a page breaks here must not overwrite this paragraph.
    std::string own_paragraph;
    std::vector<TextLine> own_lines;
    const bool nested = multi_cell_depth_ > 0;
    std::string& bytes = nested ? own_paragraph : paragraph_;
    std::vector<TextLine>& lines = nested ? own_lines : lines_;
    ++multi_cell_depth_;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{multi_cell_depth_};

    bytes.clear();
    append_win_ansi(text, bytes, LineFeeds::Keep);
    const WidthTable& table = widths(state_.font);
    wrap(bytes, w, lines);

    const std::string_view all(bytes);
    const double max_width = (w - 2 * cell_margin) * 1000.0 / font_size_mm();
    for (const TextLine& line : lines) {
        const std::string_view part = all.substr(line.start, line.length);
        double word_space = 0;
        if (align == Align::Justify && line.breaks_at_space && line.spaces > 0)
            word_space = (max_width - text_width(part, table)) / 1000.0 * font_size_mm() / line.spaces;
        cell_bytes(w, h, part, false, align == Align::Center ? Align::Center : Align::Left, false,
                   After::Below, word_space);
    }
    x_ = left_margin;
    check();
}

namespace {

// The wrapped lines of each cell of a table row.
struct CellLines {
    std::string bytes;
    std::vector<TextLine> lines;
};

} // namespace

void Document::table_row(const std::vector<double>& column_widths, const QStringList& texts, double line_height,
                         double padding, Align align, bool fill)
{
    require_page();
    const std::size_t cells = std::min(column_widths.size(), static_cast<std::size_t>(texts.size()));
    if (cells == 0) {
        ln(2 * padding + line_height);
        return;
    }
    std::vector<CellLines> content(cells);
    std::size_t tallest = 1;
    for (std::size_t c = 0; c < cells; ++c) {
        append_win_ansi(texts.at(static_cast<qsizetype>(c)), content[c].bytes, LineFeeds::AsSpace);
        wrap(content[c].bytes, column_widths[c], content[c].lines);
        tallest = std::max(tallest, content[c].lines.size());
    }

    const double row_x = x_;
    if (would_break(2 * padding + static_cast<double>(tallest) * line_height)) {
        add_page();
        x_ = row_x;
    }
    const WidthTable& table = widths(state_.font);
    // Line slots [done, done + fit) go on this page; a row taller than a page continues on the next.
    std::size_t done = 0;
    for (;;) {
        const double top_padding = done == 0 ? padding : 0;
        const std::size_t remaining = tallest - done;
        std::size_t fit = remaining;
        if (auto_page_break_) {
            const double room = page_break_trigger_ + break_tolerance - y_;
            if (top_padding + static_cast<double>(remaining) * line_height + padding > room) {
                const double free_lines = std::floor((room - top_padding) / line_height);
                fit = free_lines < 1 ? 1 : std::min(remaining, static_cast<std::size_t>(free_lines));
                if (fit == remaining && remaining > 1)
                    --fit; // the bottom padding did not fit: the last line goes on with it
            }
        }
        const bool last = done + fit == tallest;
        const double h = top_padding + static_cast<double>(fit) * line_height + (last ? padding : 0);

        x_ = row_x;
        for (std::size_t c = 0; c < cells; ++c) {
            const double w = column_widths[c];
            draw_box(w, h, true, fill);
            const std::string_view all(content[c].bytes);
            const std::vector<TextLine>& lines = content[c].lines;
            for (std::size_t l = done; l < done + fit && l < lines.size(); ++l) {
                const std::string_view part = all.substr(lines[l].start, lines[l].length);
                if (part.empty())
                    continue;
                double dx = cell_margin;
                if (align == Align::Center)
                    dx = (w - text_width(part, table) * font_size_mm() / 1000.0) / 2;
                const double slot_top = y_ + top_padding + static_cast<double>(l - done) * line_height;
                draw_text(x_ + dx, slot_top + 0.5 * line_height + 0.3 * font_size_mm(), part, 0);
            }
            x_ += w;
        }
        y_ += h;
        done += fit;
        if (last)
            break;
        add_page();
    }
    x_ = left_margin;
    check();
}

double Document::table_row_height(const std::vector<double>& column_widths, const QStringList& texts,
                                  double line_height, double padding)
{
    const std::size_t cells = std::min(column_widths.size(), static_cast<std::size_t>(texts.size()));
    std::size_t tallest = 1;
    std::string bytes;
    std::vector<TextLine> lines;
    for (std::size_t c = 0; c < cells; ++c) {
        bytes.clear();
        append_win_ansi(texts.at(static_cast<qsizetype>(c)), bytes, LineFeeds::AsSpace);
        wrap(bytes, column_widths[c], lines);
        tallest = std::max(tallest, lines.size());
    }
    return 2 * padding + static_cast<double>(tallest) * line_height;
}

void Document::image(const QString& path, double x, double y, double h, double max_width)
{
    require_page();
    auto found = hpdf_->images.find(path);
    if (found == hpdf_->images.end())
        found = hpdf_->images.insert(path, hpdf_->load_image(path, *this));
    if (!found->error.isEmpty())
        throw std::runtime_error(found->error.toStdString());

    double w = h * found->width / found->height;
    if (max_width > 0 && w > max_width) {
        h *= max_width / w;
        w = max_width;
    }
    HPDF_Page_DrawImage(hpdf_->page, found->handle, pt(x), pt_y(y + h), pt(w), pt(h));
    check();
}

Document::Hpdf::Image Document::Hpdf::load_image(const QString& path, Document& owner)
{
    Hpdf::Image entry;
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        entry.error = QStringLiteral("Cannot read image '%1': %2").arg(path, reader.errorString());
        return entry;
    }
    const RawImage raw = raw_image(picture);
    const auto width = static_cast<HPDF_UINT>(picture.width());
    const auto height = static_cast<HPDF_UINT>(picture.height());
    entry.handle = HPDF_LoadRawImageFromMem(
        doc, reinterpret_cast<const HPDF_BYTE*>(raw.samples.constData()), width, height,
        raw.gray ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
    owner.check();
    if (!raw.alpha.isEmpty()) {
        HPDF_Image mask = HPDF_LoadRawImageFromMem(
            doc, reinterpret_cast<const HPDF_BYTE*>(raw.alpha.constData()), width, height,
            HPDF_CS_DEVICE_GRAY, 8);
        owner.check();
        HPDF_Image_AddSMask(entry.handle, mask);
        owner.check();
    }
    entry.width = width;
    entry.height = height;
    return entry;
}

void Document::line(double x1, double y1, double x2, double y2)
{
    require_page();
    use_stroke();
    HPDF_Page_MoveTo(hpdf_->page, pt(x1), pt_y(y1));
    HPDF_Page_LineTo(hpdf_->page, pt(x2), pt_y(y2));
    HPDF_Page_Stroke(hpdf_->page);
    check();
}

void Document::add_outline_entry(const QString& title, int level)
{
    require_page();
    auto& open = hpdf_->open_outline;
    level = std::max(level, 0);
    // The parent is the nearest open entry above this level, so entries after a jump stay
    // siblings of each other rather than nesting one under the next.
    while (!open.empty() && open.back().level >= level)
        open.pop_back();
    HPDF_Outline parent = open.empty() ? nullptr : open.back().entry;

    std::string text;
    append_outline_text(title, text);
    if (text.size() > HPDF_LIMIT_MAX_STRING_LEN)
        text.resize(HPDF_LIMIT_MAX_STRING_LEN);
    HPDF_Outline entry = HPDF_CreateOutline(hpdf_->doc, parent, text.c_str(), nullptr);
    check();
    HPDF_Destination target = HPDF_Page_CreateDestination(hpdf_->page);
    check();
    // libharu rejects a zoom of 0 ("keep the reader's zoom"), so the entry opens at 100 %.
    HPDF_Destination_SetXYZ(target, 0, pt_y(y_), 1);
    HPDF_Outline_SetDestination(entry, target);
    check();
    open.push_back({level, entry});
    has_outline_ = true;
}

// ---- output ----

void Document::set_compression(bool enabled)
{
    HPDF_SetCompressionMode(hpdf_->doc, enabled ? HPDF_COMP_ALL : HPDF_COMP_NONE);
    check();
}

void Document::finish()
{
    if (finished_)
        return;
    if (!hpdf_->page)
        add_page();
    {
        FlagScope scope(in_footer_);
        footer();
    }
    finished_ = true;
}

QByteArray Document::to_bytes()
{
    finish();
    if (!title_.isEmpty()) {
        std::string title;
        append_outline_text(title_, title);
        if (title.size() > HPDF_LIMIT_MAX_STRING_LEN)
            title.resize(HPDF_LIMIT_MAX_STRING_LEN);
        HPDF_SetInfoAttr(hpdf_->doc, HPDF_INFO_TITLE, title.c_str());
    }
    // A reader opens the bookmarks beside the pages when there are any.
    if (has_outline_)
        HPDF_SetPageMode(hpdf_->doc, HPDF_PAGE_MODE_USE_OUTLINE);
    check();
    HPDF_SaveToStream(hpdf_->doc);
    check();
    HPDF_UINT32 size = HPDF_GetStreamSize(hpdf_->doc);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    HPDF_ResetStream(hpdf_->doc);
    check();
    HPDF_ReadFromStream(hpdf_->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    check();
    bytes.truncate(static_cast<qsizetype>(size));
    return bytes;
}

void Document::save(const QString& path)
{
    write_file_atomically(path, to_bytes());
}

} // namespace pdf

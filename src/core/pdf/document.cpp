/*
 * Lays out PDF pages through libharu: cells, wrapped paragraphs, table rows, pictures, links and
 * bookmarks, placed in millimetres from the page's top left corner. Setters such as set_font only
 * change state_; the drawing code compares it with page_state, what the page's content stream last
 * set, and writes the differences. Text goes from spans into a PreparedText, is broken into lines,
 * and draw_line hands its runs to core, embedded, shaped or emoji drawing. libharu reports errors
 * to a callback that records them, and check() throws them afterwards as exceptions. add_page
 * closes the page before it with a footer and starts the next with a header; save and to_bytes
 * call finish, after which drawing is refused.
 */
#include "core/pdf/document.h"

#include "core/pdf/cluster_text.h"
#include "core/pdf/early_contents.h"
#include "core/pdf/face_set.h"
#include "core/pdf/glyph_run.h"
#include "core/pdf/prepared_text.h"
#include "core/pdf/streamed_file.h"
#include "core/pdf/text_operators.h"
#include "core/pdf/win_ansi.h"
#include "core/image/picture.h"
#include "core/image/picture_codec.h"
#include "core/io/text_io.h"

#include <QHash>

#include <hpdf.h>
#include <hpdf_doc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace pdf {

namespace {

// A point is 1/72 inch and an inch 25.4 mm, so one millimetre is about 2.835 points.
constexpr double points_per_mm = 72.0 / 25.4;
constexpr double page_height_pt = Document::page_height * points_per_mm;
// Rounding in the cursor arithmetic must not push a cell that ends on the break line over it.
constexpr double break_tolerance = 1e-6;
// Marked text, as browsers and word processors show it.
constexpr unsigned HIGHLIGHT_YELLOW = 0xFFFF00;

// Each channel is clamped before it is shifted, so a value out of range cannot spill into its
// neighbour: (300, -5, 16) becomes 0xFF0010.
unsigned pack_rgb(int r, int g, int b)
{
    auto clamp = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 255)); };
    return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

unsigned pack_rgb(const Rgb& c)
{
    return pack_rgb(c.r, c.g, c.b);
}

// The inverse of pack_rgb. Bits above the lowest 24 are dropped.
Rgb unpack_rgb(unsigned rgb)
{
    return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
            static_cast<int>(rgb & 0xFF)};
}

// One channel as libharu takes it, from 0 to 1. `shift` is 16 for red, 8 for green and 0 for blue,
// so 0xFFFF00 gives 1, 1, 0.
HPDF_REAL channel(unsigned rgb, int shift)
{
    return static_cast<HPDF_REAL>((rgb >> shift) & 0xFF) / 255.0f;
}

// Millimetres to points for lengths and x positions. A y position must go through pt_y instead,
// which also turns the axis round.
HPDF_REAL pt(double mm)
{
    return static_cast<HPDF_REAL>(mm * points_per_mm);
}

// libharu's y axis points up from the bottom edge.
HPDF_REAL pt_y(double mm_from_top)
{
    // 0 mm gives the page's height in points, its top edge, and page_height gives 0, the bottom
    // edge.
    return static_cast<HPDF_REAL>(page_height_pt - mm_from_top * points_per_mm);
}

// The text of the exception check() throws. Codes without a name here are still reported by their
// number.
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
    // The status is padded to four hexadecimal digits: 0x25 reads 0x0025.
    QString text = QStringLiteral("PDF writer error 0x%1").arg(status, 4, 16, QLatin1Char('0'));
    if (what)
        text += QStringLiteral(" (%1)").arg(QLatin1String(what));
    if (detail != 0)
        text += QStringLiteral(", detail %1").arg(detail);
    return text;
}

// Prepared text and its lines, reused from paragraph to paragraph.
struct Scratch {
    PreparedText text;
    std::vector<TextLine> lines;
};

// Borrows the scratch buffers of the current nesting level for one paragraph.
class ScratchText {
public:
    // Takes the first pair of buffers not in use, adding one when nesting goes deeper than before,
    // and counts it as used. The pool holds pointers, so growing it leaves the Scratch of an outer
    // level where it is while that level still refers to it.
    ScratchText(std::vector<std::unique_ptr<Scratch>>& pool, std::size_t& in_use) : in_use_(in_use)
    {
        // With one level in use and a pool of one, the second level adds Scratch number two; later
        // paragraphs at that depth find it there.
        if (pool.size() <= in_use)
            pool.push_back(std::make_unique<Scratch>());
        scratch_ = pool[in_use++].get();
    }
    // Hands the level back but keeps its buffers' memory. Borrowers must end in the reverse order
    // of their start, which local variables do by themselves.
    ~ScratchText() { --in_use_; }
    ScratchText(const ScratchText&) = delete;
    ScratchText& operator=(const ScratchText&) = delete;

    PreparedText& text() { return scratch_->text; }
    std::vector<TextLine>& lines() { return scratch_->lines; }

private:
    // Refers to the document's own counter, so the Hpdf must outlive each borrower.
    std::size_t& in_use_;
    Scratch* scratch_;
};

} // namespace

// Everything that touches libharu.
struct Document::Hpdf {
    // Colours and state as last written into the current page's content stream.
    struct PageState {
        // -1 matches no face or size, so the first text of a page writes its font.
        int font = -1;
        double font_size = -1;
        unsigned fill = 0;   // a new page starts black
        unsigned stroke = 0;
        // No width equals -1, so the first stroke of a page writes its line width.
        double line_width = -1;
        double word_space = 0;
    };
    // An image file as read: its bytes and pixel size, or why it cannot be used (kept, so a
    // page header does not try again on every page).
    struct Source {
        QByteArray bytes;
        QSize pixels;
        // Empty when the file could be read. Callers test this before they use bytes or pixels.
        QString error;
    };
    // An image as the document holds it, once per file and number of pixels.
    struct Image {
        // Belongs to the libharu document and is freed with it.
        HPDF_Image handle = nullptr;
        double width = 0;
        double height = 0;
    };

    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    std::unique_ptr<StreamedFile> streamed;  // after stream_to
    // A long document not streamed: its finished pages' contents, compressed while it is drawn.
    std::unique_ptr<EarlyContents> early;
    PageState page_state;
    // The first libharu error since the last check(), or HPDF_OK.
    HpdfError error;
    std::unique_ptr<FaceSet> faces;
    struct OpenEntry {
        int level = 0;
        HPDF_Outline entry = nullptr;
    };
    // The chain of open entries from the root down; after a jump, levels in it can skip.
    std::vector<OpenEntry> open_outline;
    // Page n is at index n - 1, here and in `bottoms`; add_page lengthens both together.
    std::vector<HPDF_Page> pages;
    // The entry of a page stays 0 until the next page is added.
    std::vector<double> bottoms;  // per page: the cursor's y when it was left
    // Named places: page (from 1) and y.
    struct Place {
        // The y is in millimetres from the top, like the cursor's; it is turned into points when
        // the link is made.
        int page = 0;
        double y = 0;
    };
    // Filled by add_destination and by the anchors of text spans. The first place under a name
    // stays.
    QHash<QString, Place> places;
    // Links to named places, made when the file is written (the place may come later).
    struct InternalLink {
        HPDF_Page page = nullptr;
        HPDF_Rect rect{};
        QString destination;
    };
    std::vector<InternalLink> internal_links;
    // The link area being drawn: pieces of one link on one line join into one annotation.
    struct GrowingLink {
        // `top` and `bottom` are millimetres from the page's top, so `top` is the smaller of the
        // two.
        bool active = false;
        HPDF_Page page = nullptr;
        LinkTarget target;
        double x0 = 0, x1 = 0, top = 0, bottom = 0;
    };
    GrowingLink growing;
    QHash<QString, Source> sources;
    QHash<QString, Image> images;  // by path and pixels

    // One per nesting level: a hook that draws text while a page breaks inside a paragraph must
    // not overwrite that paragraph. The converter draws one paragraph per source line, so the
    // buffers are reused.
    std::vector<std::unique_ptr<Scratch>> scratch;
    std::size_t scratch_in_use = 0;
    // Filled anew by draw_line for each reordered line: `order` holds glyph indices and `visual`
    // the glyphs themselves in that order. draw_glyphs reads `visual` while it draws, so nothing
    // it calls may refill it.
    std::vector<std::int32_t> order;
    std::vector<Glyph> visual;
    // The bytes of the run draw_glyphs is collecting. draw_run gets a view of them, so they must
    // stay unchanged until it returns.
    std::string run_bytes;
    // A piece of text copied so that it ends in a null character, as libharu's text calls need.
    std::string text_z;
    // The memory behind the view that reversed() returns, good until the next call with this
    // buffer.
    std::u16string reversed;
    // The plan of the cluster being drawn, kept here so that its vectors are reused from cluster
    // to cluster.
    ClusterText cluster_text;

    // The file at `path`, read once.
    const Source& source(const QString& path);
    // A picture into the document: `target` pixels at most, or as read when it is empty.
    Image load_image(const Source& source, const QString& path, QSize target, Document& owner);

    // libharu calls this from inside its C code, so it records the error and does not throw; the
    // exception comes from check() once the call is back.
    static void on_error(HPDF_STATUS status, HPDF_STATUS detail, void* user)
    {
        auto* self = static_cast<Hpdf*>(user);
        // Later errors are often consequences of the first, so the first one is kept until check()
        // clears it.
        if (self->error.status == HPDF_OK)
            self->error = {status, detail};
    }

    // Members would be destroyed only after this body, when the document is already freed, so
    // those that work on it are released here by hand, before HPDF_Free.
    ~Hpdf()
    {
        streamed.reset();
        early.reset();  // before the document: its compressing thread reads libharu's memory
        faces.reset();
        if (doc)
            HPDF_Free(doc);
    }
};

// Sets up the libharu document without a page. Page settings such as auto page break and
// compression can be changed before the first add_page.
Document::Document(const FontFiles& fonts) : hpdf_(std::make_unique<Hpdf>())
{
    // The callback's user pointer is the Hpdf itself. It lives on the heap, so its address stays
    // the same for as long as the document exists.
    hpdf_->doc = HPDF_New(&Hpdf::on_error, hpdf_.get());
    if (!hpdf_->doc)
        throw std::runtime_error("Cannot start a PDF document: out of memory");
    hpdf_->faces = std::make_unique<FaceSet>(hpdf_->doc, hpdf_->error, fonts);
    HPDF_SetCompressionMode(hpdf_->doc, HPDF_COMP_ALL);
    // A flat page tree stops at libharu's array limit of 32767 pages; nodes of 1000 lift it.
    HPDF_SetPagesConfiguration(hpdf_->doc, 1000);
    // Soft masks need PDF 1.4; libharu raises the header's version only for an ExtGState.
    HPDF_CreateExtGState(hpdf_->doc);
    check();
}

// Defaulted here and not where the class is declared, because the unique_ptr needs the complete
// Hpdf to delete it.
Document::~Document() = default;

// Throws the recorded error as a std::runtime_error, or does nothing when there is none. Call it
// after libharu calls and before using a handle they returned, which may be null after an error.
void Document::check()
{
    if (hpdf_->error.status == HPDF_OK)
        return;
    // The message is made first, because the next lines clear the record in both places: ours and
    // libharu's, which would otherwise refuse further work.
    const QString message = describe_hpdf_error(hpdf_->error.status, hpdf_->error.detail);
    hpdf_->error = {};
    HPDF_ResetError(hpdf_->doc);
    throw std::runtime_error(message.toStdString());
}

// The precondition of the drawing calls: a page exists and finish() has not closed the document.
void Document::require_page() const
{
    if (finished_)
        throw std::runtime_error("The PDF document has already been written");
    if (!hpdf_->page)
        throw std::runtime_error("No page has been added to the PDF document yet");
}

// ---- pages ----

namespace {

// libharu lengthens its list of objects by a fixed step of 1024, so that of a document with a
// million objects (as many headings, their bookmarks and links) is copied a thousand times over
// as it grows, which takes longer than everything else. A step of half its length makes it grow
// by half each time; the document's bytes stay the same.
void grow_objects_by_half(HPDF_Doc doc)
{
    // Up to 2049 entries the step stays at 1024, as half the count is no more than that; with
    // 1,000,000 entries it is 500,000. The step never gets smaller. Call this before adding
    // objects.
    HPDF_List entries = doc->xref->entries;
    entries->items_per_block = std::max<HPDF_UINT>(entries->items_per_block, entries->count / 2);
}

// Sets a flag for the lifetime of a hook call, also when the hook throws.
class FlagScope {
public:
    // The flag becomes false at the end, not what it was before, so two scopes on the same flag
    // must not be nested.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

// Ends the current page, if there is one, and starts the next. The order matters: the link and the
// footer belong to the old page and must be drawn while hpdf_->page still points to it, and only
// then may its content be written out or compressed.
void Document::add_page()
{
    if (finished_)
        throw std::runtime_error("The PDF document has already been written");
    // Header and footer may change font and colours. The state is put back after each, so a
    // paragraph that breaks across pages goes on as it was.
    const State saved = state_;
    if (hpdf_->page) {
        // A link still growing belongs to the page being left, so it ends here.
        flush_link();
        // Taken before the footer runs, since the footer moves the cursor.
        hpdf_->bottoms.back() = y_;
        FlagScope scope(in_footer_);
        footer();
    }
    state_ = saved;
    // Nothing is handed over until pages_held pages exist. save() uses the same limit, so a
    // document with no more pages than that has none written out or compressed early.
    if (hpdf_->page && page_count_ >= pages_held) {
        if (hpdf_->streamed)
            write_out_pages();
        else
            compress_finished_pages();
    }

    // Each page adds objects to libharu's list, so its step is adjusted first.
    grow_objects_by_half(hpdf_->doc);
    hpdf_->page = HPDF_AddPage(hpdf_->doc);
    check();
    hpdf_->pages.push_back(hpdf_->page);
    // A placeholder, filled in when the page is left.
    hpdf_->bottoms.push_back(0);
    HPDF_Page_SetWidth(hpdf_->page, pt(page_width));
    HPDF_Page_SetHeight(hpdf_->page, pt(page_height));
    check();
    // A new page's content stream starts from the PDF defaults, so nothing remembered from the
    // page before holds any more.
    hpdf_->page_state = Hpdf::PageState{};
    ++page_count_;
    page_number_ = page_count_;
    x_ = left_margin;
    y_ = top_margin;

    {
        // The flag makes would_break() false, so a cell in the header cannot call add_page again
        // from within it.
        FlagScope scope(in_header_);
        header();
    }
    // Only font, colours and line width go back. The cursor stays where the header left it, so the
    // body starts below the header.
    state_ = saved;
}

// How far down a page was filled, in millimetres from the top: the live cursor for the current
// page, the value noted by add_page for an earlier one, and 0 for a page that does not exist.
double Document::page_bottom(int page) const
{
    if (page == page_number_)
        return y_;
    if (page < 1 || page > static_cast<int>(hpdf_->bottoms.size()))
        return 0;
    return hpdf_->bottoms[static_cast<std::size_t>(page - 1)];
}

// Runs `draw` with an earlier page as the current one, then puts back page, cursor, colours and
// break setting, also when `draw` throws. It is refused once pages of a streamed document have
// gone into the file.
void Document::draw_on_page(int page, const std::function<void()>& draw)
{
    require_page();
    if (page < 1 || page > page_count_)
        throw std::runtime_error("No such page in the PDF document");
    if (hpdf_->streamed && hpdf_->streamed->started())
        throw std::logic_error("The earlier pages of a streamed PDF document are in its file already");
    // Done before the switch, so that a link begun on the current page is finished there.
    flush_link();
    const State saved_state = state_;
    const Hpdf::PageState saved_page_state = hpdf_->page_state;
    const HPDF_Page saved_page = hpdf_->page;
    const int saved_number = page_number_;
    const double saved_x = x_;
    const double saved_y = y_;
    const bool saved_break = auto_page_break_;
    // Puts back all that is changed below. Both ways out use it, so a member changed here for the
    // drawing must be saved and restored too.
    auto restore = [&] {
        state_ = saved_state;
        hpdf_->page_state = saved_page_state;
        hpdf_->page = saved_page;
        page_number_ = saved_number;
        x_ = saved_x;
        y_ = saved_y;
        auto_page_break_ = saved_break;
    };

    hpdf_->page = hpdf_->pages[static_cast<std::size_t>(page - 1)];
    // What the page's content stream last set is not known here: everything is set anew.
    hpdf_->page_state = Hpdf::PageState{};
    // Colours are 24 bits wide, so 0xFFFFFFFF equals none of them and the next use writes its
    // colour. The default of 0 would pass for black already being set.
    hpdf_->page_state.fill = hpdf_->page_state.stroke = 0xFFFFFFFFu;
    // The default of 0 would count as already written, though the page may have ended with another
    // word spacing.
    hpdf_->page_state.word_space = -1;
    page_number_ = page;
    x_ = left_margin;
    y_ = top_margin;
    // Without this, text reaching the lower edge would call add_page in the middle of drawing on
    // an old page.
    auto_page_break_ = false;
    try {
        draw();
        // Inside the try block, because making the annotation can throw as well.
        flush_link();
    } catch (...) {
        // A link left half grown by the failed drawing is dropped, so that it does not turn up in
        // a later flush.
        hpdf_->growing.active = false;
        restore();
        throw;
    }
    restore();
}

void Document::write_out_pages()
{
    // The first time, the pages held so far; then each page as it is finished.
    const int from = hpdf_->streamed->started() ? page_count_ - 1 : 0;
    // The new page is not counted yet when add_page calls this, so page_count_ - 1 is the page
    // just finished. With 30 pages done and the file started, only index 29 is written.
    for (int i = from; i < page_count_; ++i) {
        hpdf_->streamed->write_page(HPDF_GetPageByIndex(hpdf_->doc, static_cast<HPDF_UINT>(i)));
        check();
    }
}

// Queues the pages finished since the last call. next_index() says where to go on, so the first
// call takes all the pages held so far and later ones take just the new page.
void Document::compress_finished_pages()
{
    if (!hpdf_->early)
        hpdf_->early = std::make_unique<EarlyContents>();
    for (int i = hpdf_->early->next_index(); i < page_count_; ++i)
        hpdf_->early->add(i, hpdf_->pages[static_cast<std::size_t>(i)]);
}

void Document::set_auto_page_break(bool enabled, double bottom_margin)
{
    auto_page_break_ = enabled;
    page_break_trigger_ = page_height - bottom_margin;
}

// Whether something `h` high, starting at the cursor, would cross the break line. It is false in a
// header or footer, which are drawn from add_page itself and would otherwise start page after
// page.
bool Document::would_break(double h) const
{
    return auto_page_break_ && !in_header_ && !in_footer_
           && y_ + h > page_break_trigger_ + break_tolerance;
}

// ---- cursor ----

void Document::set_x(double x)
{
    // A negative x counts from the right edge: -10 is 10 mm to the left of it.
    x_ = x >= 0 ? x : page_width + x;
}

void Document::set_y(double y)
{
    // Moves x to the left margin as well, so set_x has to come after set_y, not before it.
    x_ = left_margin;
    // A negative y counts from the bottom edge, as footers need it: -15 is 15 mm above it.
    y_ = y >= 0 ? y : page_height + y;
}

void Document::ln(double h)
{
    // Moves down without testing for a page break; the next cell does that.
    x_ = left_margin;
    y_ += h;
}

// ---- drawing state ----

void Document::set_font(Font font, double size_pt)
{
    // Only remembered here. The font operator is written when text is drawn, and only if the
    // page's font differs.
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
    // In millimetres; use_stroke converts it to points when a line or frame is drawn.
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

double Document::font_size_mm() const
{
    // 12 points are about 4.23 mm.
    return state_.font_size / points_per_mm;
}

// A span in the current font, size and text colour, with the other attributes at their defaults.
// The calls that take a plain string turn it into one of these.
TextSpan Document::current_span(const QString& text) const
{
    TextSpan span;
    span.text = text;
    span.font = state_.font;
    span.size = state_.font_size;
    span.colour = unpack_rgb(state_.text_rgb);
    return span;
}

const MissingCharacters& Document::missing_characters() const
{
    return hpdf_->faces->missing();
}

MissingCharacters Document::take_missing_characters()
{
    return hpdf_->faces->take_missing();
}

// The width of `text` on one line in millimetres, prepared as cell() prepares it, with line feeds
// as spaces, so it is the width cell() draws.
double Document::string_width(const QString& text)
{
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    PreparedText& prepared = scratch.text();
    prepared.prepare(*hpdf_->faces, current_span(text), LineFeeds::AsSpace);
    check();
    // Widths are in thousandths of the font size: 5000 at 12 points is 5 times 4.233 mm, about
    // 21.2 mm.
    return prepared.width() * font_size_mm() / 1000.0;
}

// Widest among the characters from the space on; the control codes below it are left out. The
// table is indexed by the character's byte.
double Document::widest_char_width()
{
    const WidthTable& table = hpdf_->faces->core_widths(static_cast<FaceId>(state_.font));
    check();
    return *std::max_element(table.begin() + ' ', table.end()) * font_size_mm() / 1000.0;
}

// Appends one unit for each glyph of the segment, with its position in the text and its width in
// millimetres. When the text needs no shaping it returns false and leaves `units` as it was, and
// the caller has to measure it another way.
bool Document::measure_shaped(const Segment& segment, std::size_t index, std::vector<StyledUnit>& units)
{
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    PreparedText& prepared = scratch.text();
    prepared.prepare(*hpdf_->faces, current_span(segment.text), LineFeeds::Keep);
    check();
    if (!prepared.shaped())
        return false;
    // Text that is shaped is measured cluster by cluster in its context, so that pieces drawn
    // on their own (cut at spaces or between clusters) take the room they were measured with.
    // The segments' texts are composed already (styled_multi_cell), as the sources count them.
    const double size_mm = prepared.base_size() / points_per_mm;
    // `units` may already hold those of earlier segments; the second loop must touch only the new
    // ones.
    const std::size_t first_unit = units.size();
    for (std::size_t g = 0; g < prepared.size(); ++g) {
        const Glyph& glyph = prepared.glyphs()[g];
        StyledUnit unit;
        unit.segment = index;
        // The first unit starts at 0 even if its glyph comes from further on, so that characters
        // left out at the front belong to it.
        unit.at = g == 0 ? 0 : static_cast<qsizetype>(prepared.source(g));
        unit.line_feed = glyph.is(U'\n');
        unit.space = glyph.is(U' ');
        unit.width = glyph.advance * size_mm / 1000.0;
        units.push_back(unit);
    }
    // Each unit runs to the next one's start: characters left out go with the one before.
    for (std::size_t u = first_unit; u < units.size(); ++u) {
        // Units at 0, 1 and 3 in a text of 5 get the lengths 1, 2 and 2: together they cover the
        // segment without gaps.
        const qsizetype end = u + 1 < units.size() ? units[u + 1].at : segment.text.size();
        units[u].length = end - units[u].at;
    }
    return true;
}

int Document::line_count(double w, const QString& text)
{
    const TextSpan span = current_span(text);
    return line_count(w, &span, 1);
}

int Document::line_count(double w, const std::vector<TextSpan>& spans)
{
    return line_count(w, spans.data(), spans.size());
}

// Wraps the text just as paragraph() does and counts the lines, without drawing. A width of 0
// means up to the right margin from the current x, so the answer then depends on the cursor.
int Document::line_count(double w, const TextSpan* spans, std::size_t count)
{
    if (w == 0)
        w = page_width - right_margin - x_;
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    wrap(scratch.text(), scratch.lines(), w, spans, count);
    return static_cast<int>(scratch.lines().size());
}

// Prepares the spans and fills `lines` for a box `w` wide. The lines refer to glyphs of `text` by
// position, so they are good only until `text` is prepared again.
void Document::wrap(PreparedText& text, std::vector<TextLine>& lines, double w, const TextSpan* spans,
                    std::size_t count)
{
    text.prepare(*hpdf_->faces, spans, count, LineFeeds::Keep);
    check();
    // The room between the cell margins in thousandths of the base font size, the unit of the
    // glyph widths. 100 mm of room at 10 points (3.528 mm) gives about 28346.
    const double max_width = (w - 2 * cell_margin) * 1000.0 / (text.base_size() / points_per_mm);
    text.break_lines(max_width, lines);
}

// ---- drawing ----

void Document::use_fill(unsigned rgb)
{
    // Text and filled boxes share the one fill colour of PDF, so both go through here. Setting it
    // elsewhere would make the remembered value wrong.
    if (hpdf_->page_state.fill == rgb)
        return;
    TextOperators(hpdf_->page).fill(channel(rgb, 16), channel(rgb, 8), channel(rgb, 0));
    hpdf_->page_state.fill = rgb;
}

// Writes the draw colour and line width where the page has others. Call it before a path is begun:
// PDF allows no such operators between building a path and painting it.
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

namespace {

// Writes one to three bytes, so `c` must be below 0x10000. U+20AC gives E2 82 AC.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// `text`'s characters (not code units) in reverse order, in `out`.
std::u16string_view reversed(std::u16string_view text, std::u16string& out)
{
    // The result is a view into `out`, so `out` must outlive it and stay unchanged.
    out.assign(text.rbegin(), text.rend());
    // A surrogate pair reversed is the wrong way round: put it back.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        // For "a" followed by the pair D83D DE00 the plain reversal is DE00 D83D "a"; the swap
        // makes it D83D DE00 "a". The step past the pair keeps its second half from being looked
        // at again.
        if (QChar::isLowSurrogate(out[i]) && QChar::isHighSurrogate(out[i + 1])) {
            std::swap(out[i], out[i + 1]);
            ++i;
        }
    }
    return out;
}

// Where a piece of at most `limit` bytes of UTF-8 text ends without cutting a character.
std::size_t utf8_piece(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    // text[end] is the first byte of the next piece, and a continuation byte (10xxxxxx) there
    // means the cut is inside a character. With 61 62 63 E2 82 AC and a limit of 4, byte 4 is 82,
    // so the piece ends at 3, before E2.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

// Draws text of one face and style in its own text object, with its left edge at `x`. `text` is
// one byte per character for a core face and UTF-8 for an embedded one. `word_space` is the extra
// room per space in millimetres.
void Document::draw_run(FaceId face, const TextSpan& style, double x, double baseline, std::string_view text,
                        double word_space)
{
    const double size_mm = style.size / points_per_mm;
    if (word_space * points_per_mm > HPDF_MAX_WORDSPACE) {
        // libharu refuses wider word spacing (a few words justified before a long one), so each
        // word goes where that spacing would have put it. Only core runs hold spaces.
        const WidthTable& table = hpdf_->faces->core_widths(face);
        // A word is cut after its space, so each piece has at least one character and the loop
        // moves on.
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t space = text.find(' ', start);
            const std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
            const std::string_view word = text.substr(start, end - start);
            // With a word spacing of 0 the call takes the normal way below, so this goes only one
            // level deep.
            draw_run(face, style, x, baseline, word, 0);
            long width = 0;
            for (const char c : word)
                width += table[static_cast<unsigned char>(c)];
            // The space's own width is in the sum already; the extra spacing is added only after a
            // word that ends in a space, which the last one may not.
            x += width * size_mm / 1000.0 + (word.back() == ' ' ? word_space : 0);
            start = end;
        }
        return;
    }
    // Fetched and checked before the text object is opened, so that an error here does not leave
    // one open in the page's content.
    HPDF_Font font = hpdf_->faces->font_for_drawing(face);
    check();
    HPDF_Page page = hpdf_->page;
    Hpdf::PageState& state = hpdf_->page_state;
    // A core face's text is written directly; an embedded face's goes through libharu, which
    // encodes it, inside a text object of libharu's own.
    const bool core = FaceSet::is_core(face);
    TextOperators ops(page);
    if (core)
        ops.begin();
    else
        HPDF_Page_BeginText(page);
    // Font and size stay set from one text object to the next in PDF, so a run like the one before
    // needs no font operator.
    if (state.font != face || state.font_size != style.size) {
        ops.font(font, static_cast<HPDF_REAL>(style.size));
        state.font = face;
        state.font_size = style.size;
    }
    use_fill(pack_rgb(style.colour));
    const double word_space_pt = word_space * points_per_mm;
    // Word spacing also outlasts the text object, so a run with none after a justified one has to
    // set it back to 0.
    if (state.word_space != word_space_pt) {
        ops.word_space(static_cast<HPDF_REAL>(word_space_pt));
        state.word_space = word_space_pt;
    }
    if (core) {
        show_core_text(ops, face, x, baseline, text);
        ops.end();
    } else {
        show_embedded_text(x, baseline, text);
        HPDF_Page_EndText(page);
    }
    check();
}

// Shows single-byte text inside the text object the caller has opened. Each byte is a character,
// so the text can be cut at any place.
void Document::show_core_text(TextOperators& ops, FaceId face, double x, double baseline, std::string_view text)
{
    // Pieces of at most libharu's string length, as its own operators would take them.
    const WidthTable& widths = hpdf_->faces->core_widths(face);
    // Tells the face set what is written in this face, since these operators do not pass through
    // libharu's own text calls.
    hpdf_->faces->note_core_text(face, text);
    ops.move(pt(x), pt_y(baseline));
    for (std::size_t at = 0; at < text.size(); at += HPDF_LIMIT_MAX_STRING_LEN)
        ops.show(text.substr(at, HPDF_LIMIT_MAX_STRING_LEN), widths);
}

// Shows UTF-8 text inside the text object draw_run has opened. Only the first piece is given a
// position.
void Document::show_embedded_text(double x, double baseline, std::string_view text)
{
    // libharu refuses longer strings; the pieces continue where the previous one ended.
    HPDF_Page page = hpdf_->page;
    std::string& piece = hpdf_->text_z;
    std::size_t length = utf8_piece(text, HPDF_LIMIT_MAX_STRING_LEN);
    piece.assign(text.substr(0, length));
    // TextOut places the text and ShowText goes on from the pen, so the pieces join without their
    // widths being added up here.
    HPDF_Page_TextOut(page, pt(x), pt_y(baseline), piece.c_str());
    for (std::size_t at = length; at < text.size(); at += length) {
        length = utf8_piece(text.substr(at), HPDF_LIMIT_MAX_STRING_LEN);
        piece.assign(text.substr(at, length));
        HPDF_Page_ShowText(page, piece.c_str());
    }
}

// Draws one line from `x` to the right, by the shortest way its text allows: plain text as a
// single run, text in reading order as a slice of the glyphs, and right-to-left text through a
// reordered copy.
void Document::draw_line(const PreparedText& text, const TextLine& line, double x, double baseline,
                         double word_space)
{
    // Plain text has one style, that of span 0, and its bytes can be passed on as they are,
    // without a look at each glyph.
    if (text.plain()) {
        const TextSpan& style = text.span(0);
        const double width =
            text.width(line.start, line.length) * text.base_size() / points_per_mm / 1000.0 + line.spaces * word_space;
        const double raised = raised_baseline(style, baseline);
        // The highlight is painted first, or it would cover the letters; lines and links come
        // after the run.
        backdrop(style, x, width, raised);
        draw_run(static_cast<FaceId>(style.font), style, x, raised, text.bytes(line.start, line.length), word_space);
        decorate(style, x, width, raised);
        return;
    }
    if (!text.reordered()) {
        draw_glyphs(text, text.glyphs().data() + line.start, line.length, x, baseline, word_space);
        return;
    }
    // Right-to-left text: the glyphs in the order they are drawn.
    std::vector<Glyph>& visual = hpdf_->visual;
    // The order refers to positions in the whole text, not in the line, so the loop below indexes
    // all the glyphs without adding line.start.
    text.visual_order(line, hpdf_->order);
    visual.clear();
    for (const std::int32_t i : hpdf_->order)
        visual.push_back(text.glyphs()[static_cast<std::size_t>(i)]);
    draw_glyphs(text, visual.data(), visual.size(), x, baseline, word_space);
}

// Splits the glyphs, already in drawing order, into runs and draws each with its backdrop and
// decorations, moving `x` on by the run's width. Shaped and unshaped glyphs never share a run, as
// they are written in different ways.
void Document::draw_glyphs(const PreparedText& text, const Glyph* glyphs, std::size_t count, double x,
                           double baseline, double word_space)
{
    FaceSet& faces = *hpdf_->faces;
    const double size_mm = text.base_size() / points_per_mm;
    std::string& bytes = hpdf_->run_bytes;

    // Glyphs of one face and span in a row make one run.
    for (std::size_t p = 0; p < count;) {
        const Glyph& first = glyphs[p];
        if (first.flags & Glyph::Shaped) {
            std::size_t end = p + 1;
            while (end < count && glyphs[end].face == first.face && glyphs[end].span == first.span
                   && (glyphs[end].flags & Glyph::Shaped))
                ++end;
            double advance = 0;
            for (std::size_t i = p; i < end; ++i)
                advance += glyphs[i].advance;
            // Advances are in thousandths of the text's base size, also for a span of another
            // size, so the base size gives the millimetres.
            const double width = advance * size_mm / 1000.0;
            const TextSpan& style = text.span(first.span);
            const double raised = raised_baseline(style, baseline);
            backdrop(style, x, width, raised);
            if (FaceSet::is_emoji(first.face))
                draw_emoji(text, glyphs + p, end - p, x, raised);
            else
                draw_shaped(text, glyphs + p, end - p, x, raised);
            decorate(style, x, width, raised);
            x += width;
            p = end;
            continue;
        }
        const bool core = FaceSet::is_core(first.face);
        bytes.clear();
        double advance = 0;
        int spaces = 0;
        // The first glyph matches itself and is not shaped, so at least one is taken and the outer
        // loop moves on. `first` still refers to the start of the run while p advances.
        for (; p < count; ++p) {
            const Glyph& g = glyphs[p];
            if (g.face != first.face || g.span != first.span || (g.flags & Glyph::Shaped))
                break;
            advance += g.advance;
            if (g.code < 0x80 && !(g.flags & Glyph::Missing)) {
                bytes.push_back(static_cast<char>(g.code)); // ASCII: the same byte in both encodings
                spaces += g.code == U' ' ? 1 : 0;
                continue;
            }
            const bool missing = (g.flags & Glyph::Missing) != 0;
            // The character that is really written, which can be another when the face lacks this
            // one.
            const char32_t drawn = FaceSet::drawn_code({g.face, missing, false, 0}, g.code);
            if (core) {
                bytes.push_back(static_cast<char>(drawn));
            } else {
                append_utf8(bytes, drawn);
                faces.note_drawn(g.face, drawn);
            }
            // The character that was asked for is reported, not the one drawn in its place.
            if (missing)
                faces.note_missing(g.code);
        }
        const TextSpan& style = text.span(first.span);
        // The widened spaces count too, so a highlight or underline reaches to the end of the run.
        const double width = advance * size_mm / 1000.0 + spaces * word_space;
        const double raised = raised_baseline(style, baseline);
        backdrop(style, x, width, raised);
        // PDF applies word spacing only to the single-byte code 32, so it has no use for an
        // embedded face's run.
        draw_run(first.face, style, x, raised, bytes, core ? word_space : 0);
        decorate(style, x, width, raised);
        x += width;
    }
}

// Sets the face and size inside an open text object if they differ. It shares page_state with
// draw_run, so the two ways of drawing text know what the other has set.
void Document::use_text_state(TextOperators& ops, FaceId face, double size)
{
    Hpdf::PageState& state = hpdf_->page_state;
    HPDF_Font font = hpdf_->faces->font_for_drawing(face);
    check();
    if (state.font != face || state.font_size != size) {
        ops.font(font, static_cast<HPDF_REAL>(size));
        state.font = face;
        state.font_size = size;
    }
}

// Draws a run of shaped glyphs of one face and span in one text object. Each glyph stands for a
// cluster, which may be drawn with several glyphs of the font; ClusterText plans their order and
// places, and GlyphRun collects the operators until the end.
void Document::draw_shaped(const PreparedText& text, const Glyph* glyphs, std::size_t count, double x,
                           double baseline)
{
    FaceSet& faces = *hpdf_->faces;
    const FaceId face = glyphs[0].face;
    const TextSpan& style = text.span(glyphs[0].span);
    TextOperators ops(hpdf_->page);
    ops.begin();
    use_text_state(ops, face, style.size);
    use_fill(pack_rgb(style.colour));
    ops.move(pt(x), pt_y(baseline));
    GlyphRun run(style.size);
    ClusterText& plan = hpdf_->cluster_text;
    // Turns base-size units into the span's: with a base of 10 points and a span of 20, an advance
    // of 600 becomes 300, and both are 6 points.
    const double scale = text.base_size() / style.size; // the glyphs' advance is in the base size
    double pen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphCluster cluster = text.cluster(glyphs[i]);
        plan.plan(cluster.glyphs, cluster.glyph_count);
        // Readers lay the characters a glyph or span stands for out from left to right across it,
        // and then put right-to-left text in reading order by where its pieces are: so the text
        // of a right-to-left cluster goes in the order it is seen, which they turn back.
        const std::u16string_view cluster_text =
            (glyphs[i].flags & Glyph::ShapedRightToLeft) ? reversed(cluster.text, hpdf_->reversed) : cluster.text;
        // Brackets the glyphs of a cluster of several with its text. A cluster of one glyph has no
        // such span, and its code carries the text.
        if (plan.in_span())
            run.begin_text(cluster_text);
        const std::vector<std::size_t>& order = plan.order();
        for (std::size_t k = 0; k < order.size(); ++k) {
            const ShapedGlyph& shaped = cluster.glyphs[order[k]];
            const FaceSet::Code code = faces.glyph_code(face, shaped.id, cluster_text, plan.in_span());
            const bool last = k + 1 == order.size();
            // Only the last glyph of a span is told the cluster's right edge, up to which it has
            // to reach; the others pass 0.
            run.add(code.code, code.width, pen + plan.x(order[k]), shaped.y_offset,
                    plan.in_span() && last ? pen + plan.width() : 0);
        }
        if (plan.in_span())
            run.end_text();
        // The cluster's character that no face covers, reported as missing; 0 when there is none.
        if (cluster.uncovered)
            faces.note_missing(cluster.uncovered);
        // Moves by the cluster's own advance, the one line breaking counted, not by the sum of
        // what was drawn.
        pen += glyphs[i].advance * scale;
    }
    // The operators are written in one go, after the loop has fetched the codes of all the glyphs.
    ops.write_operators(run.finish());
    ops.end();
    check();
}

// Draws each cluster's pictures and then its text in a separate text object. PDF allows no image
// inside a text object, so the two cannot share one.
void Document::draw_emoji(const PreparedText& text, const Glyph* glyphs, std::size_t count, double x,
                          double baseline)
{
    FaceSet& faces = *hpdf_->faces;
    const TextSpan& style = text.span(glyphs[0].span);
    const double per_thousandth = style.size / points_per_mm / 1000.0; // mm, in the span's size
    // The face that holds the space glyphs for the text. When this is the emoji face itself, the
    // text is left out below.
    const FaceId text_face = faces.text_layer_face(style.font);
    for (std::size_t i = 0; i < count; ++i) {
        const GlyphCluster cluster = text.cluster(glyphs[i]);
        double pen = x;
        double advance = 0;
        for (std::size_t g = 0; g < cluster.glyph_count; ++g) {
            const ShapedGlyph& shaped = cluster.glyphs[g];
            // A glyph without a picture draws nothing but still moves the pen.
            if (const EmojiPictures::Picture* picture = faces.emoji_picture(shaped.id)) {
                const double left = pen + (shaped.x_offset + picture->left) * per_thousandth;
                // y grows downwards here, so heights above the baseline are subtracted. With a top
                // of 800 and a height of 1000 the picture ends 200 thousandths below the baseline.
                // The image is placed by its lower left corner.
                const double bottom = baseline - (shaped.y_offset + picture->top - picture->height) * per_thousandth;
                HPDF_Page_DrawImage(hpdf_->page, picture->image, pt(left), pt_y(bottom), pt(picture->width * per_thousandth),
                                    pt(picture->height * per_thousandth));
            }
            check();
            pen += shaped.advance * per_thousandth;
            advance += shaped.advance;
        }
        // The text, in a space glyph as wide as the pictures, for copying and search.
        if (text_face != FaceSet::emoji_face) {
            // The width is rounded to whole thousandths, and the text starts at the cluster's left
            // edge `x`, not at the pen, which is past the pictures.
            const FaceSet::Code code = faces.text_code(text_face, cluster.text, static_cast<std::int16_t>(std::lround(advance)));
            TextOperators ops(hpdf_->page);
            ops.begin();
            use_text_state(ops, text_face, style.size);
            ops.move(pt(x), pt_y(baseline));
            GlyphRun run(style.size);
            run.add(code.code, code.width, 0, 0);
            ops.write_operators(run.finish());
            ops.end();
            check();
        }
        // The next cluster starts where the measured advance puts it, in the base size like the
        // line's other widths.
        x += glyphs[i].advance * text.base_size() / points_per_mm / 1000.0;
    }
}

// The distance from the box's left edge to the line's. With a box of 100, a margin of 1 and a text
// width of 30, Center gives 35 and Right 69. Centred text wider than its box gets a negative
// offset and sticks out equally on both sides.
double Document::line_offset(double w, const PreparedText& text, const TextLine& line, Align align,
                             double word_space) const
{
    const double size_mm = text.base_size() / points_per_mm;
    if (align == Align::Center)
        return (w - text.width(line.start, line.length) * size_mm / 1000.0) / 2;
    if (align == Align::Right)
        return w - cell_margin - text.width(line.start, line.length) * size_mm / 1000.0 - line.spaces * word_space;
    // A right-to-left line that is neither centred nor right-aligned starts from the right side,
    // where its reading begins.
    if (text.right_to_left(line))
        return w - cell_margin - text.width(line.start, line.length) * size_mm / 1000.0 - line.spaces * word_space;
    return cell_margin;
}

// Draws one prepared line in a box at the cursor, on a new page if the box would cross the break
// line, and then moves the cursor as `after` says. cell() uses it for its one line and paragraph()
// for each of its lines.
void Document::cell_line(double w, double h, const PreparedText& text, const TextLine& line, bool frame,
                         Align align, bool fill, After after, double word_space)
{
    if (w == 0)
        w = page_width - right_margin - x_;
    if (would_break(h)) {
        // add_page moves x to the left margin, and a header may move it again, so the column is
        // kept and put back. y stays where the new page starts.
        const double x = x_;
        add_page();
        x_ = x;
    }
    draw_box(w, h, frame, fill);

    // An empty line draws no text but still takes its height below.
    if (line.length > 0) {
        const double dx = line_offset(w, text, line, align, word_space);
        // Baseline a little below the box's middle, so capitals sit centred in it.
        draw_line(text, line, x_ + dx, y_ + 0.5 * h + 0.3 * text.base_size() / points_per_mm, word_space);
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

// Paints the cell's background, its frame, or both, with the cursor as the top left corner. The
// cursor does not move.
void Document::draw_box(double w, double h, bool frame, bool fill)
{
    if (!fill && !frame)
        return;
    // Colours and line width come before the rectangle: once a path is begun, only path and
    // painting operators may follow.
    if (fill)
        use_fill(state_.fill_rgb);
    if (frame)
        use_stroke();
    // libharu places a rectangle by its lower left corner, hence y_ + h.
    HPDF_Page_Rectangle(hpdf_->page, pt(x_), pt_y(y_ + h), pt(w), pt(h));
    if (fill && frame)
        HPDF_Page_FillStroke(hpdf_->page);
    else if (fill)
        HPDF_Page_Fill(hpdf_->page);
    else
        HPDF_Page_Stroke(hpdf_->page);
}

// One line in one box, never wrapped: text wider than the box runs out of it.
void Document::cell(double w, double h, const QString& text, bool frame, Align align, bool fill,
                    bool next_line)
{
    require_page();
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    PreparedText& prepared = scratch.text();
    prepared.prepare(*hpdf_->faces, current_span(text), LineFeeds::AsSpace);
    check();
    // All the glyphs as one line. Its count of spaces can be 0, as it is used only with a word
    // spacing, and that is 0 here.
    const TextLine whole{0, prepared.size(), 0, false};
    // A single line has nothing to stretch to, so Justify is taken as Left.
    cell_line(w, h, prepared, whole, frame, align == Align::Justify ? Align::Left : align, fill,
              next_line ? After::NextLine : After::Right, 0);
    check();
}

void Document::multi_cell(double w, double h, const QString& text, Align align)
{
    const TextSpan span = current_span(text);
    paragraph(w, h, &span, 1, align);
}

void Document::multi_cell(double w, double h, const std::vector<TextSpan>& spans, Align align)
{
    paragraph(w, h, spans.data(), spans.size(), align);
}

// Wraps the spans and draws each line as a cell `h` high under the one before. Page breaks happen
// line by line in cell_line.
void Document::paragraph(double w, double h, const TextSpan* spans, std::size_t count, Align align)
{
    require_page();
    if (w == 0)
        w = page_width - right_margin - x_;

    // Held until the last line is drawn. A page break runs header and footer code that may draw
    // text too, and that then gets the next level's buffers.
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    PreparedText& text = scratch.text();
    std::vector<TextLine>& lines = scratch.lines();
    wrap(text, lines, w, spans, count);

    const double size_mm = text.base_size() / points_per_mm;
    const double max_width = (w - 2 * cell_margin) * 1000.0 / size_mm;
    for (const TextLine& line : lines) {
        // The room left over is shared among the line's spaces: 1000 thousandths to spare at a
        // size of 4 mm with 4 spaces give 1 mm each. Lines with no spaces, or not broken at a
        // space, stay as they are, which also avoids dividing by 0.
        double word_space = 0;
        if (align == Align::Justify && line.breaks_at_space && line.spaces > 0)
            word_space = (max_width - text.width(line.start, line.length)) / 1000.0 * size_mm / line.spaces;
        cell_line(w, h, text, line, false, align == Align::Justify ? Align::Left : align, false,
                  After::Below, word_space);
    }
    // The lines were drawn with After::Below, which keeps x, so the return to the margin is made
    // here.
    x_ = left_margin;
    check();
}

// The wrapped lines of each cell of a table row.
struct Document::CellLines {
    // Each cell has a text of its own and not a borrowed scratch, because all cells of a row must
    // be wrapped before its height is known and the first can be drawn.
    PreparedText text;
    std::vector<TextLine> lines;
};

// A row of plain texts in the current style, line feeds taken as spaces. Columns without a text,
// or texts without a column, are ignored.
void Document::table_row(const std::vector<double>& column_widths, const QStringList& texts, double line_height,
                         double padding, Align align, bool fill)
{
    require_page();
    const std::size_t cells = std::min(column_widths.size(), static_cast<std::size_t>(texts.size()));
    std::vector<CellLines> content(cells);
    for (std::size_t c = 0; c < cells; ++c)
        wrap_cell(content[c].text, content[c].lines, column_widths[c], texts.at(static_cast<qsizetype>(c)));
    // In this form of the row only Center is kept; the other alignments become Left.
    const std::vector<Align> aligns(cells, align == Align::Center ? Align::Center : Align::Left);
    draw_table_row(column_widths, content, aligns, line_height, padding, fill, {});
}

// A row of styled cells, each with its own alignment; Justify becomes Left. `after_page_break`
// runs on each new page the row goes on to, before the row continues, for instance to repeat a
// heading row.
void Document::table_row(const std::vector<double>& column_widths, const std::vector<TableCell>& cells,
                         double line_height, double padding, bool fill,
                         const std::function<void()>& after_page_break)
{
    require_page();
    const std::size_t count = std::min(column_widths.size(), cells.size());
    std::vector<CellLines> content(count);
    std::vector<Align> aligns;
    for (std::size_t c = 0; c < count; ++c) {
        wrap_spans(content[c].text, content[c].lines, column_widths[c], cells[c].spans);
        aligns.push_back(cells[c].align == Align::Justify ? Align::Left : cells[c].align);
    }
    draw_table_row(column_widths, content, aligns, line_height, padding, fill, after_page_break);
}

// The height a row takes without a page break, wrapped as table_row wraps it: with a padding of 1,
// lines of 5 and a tallest cell of 3 lines it is 17. Cells without text count as one line.
double Document::table_row_height(const std::vector<double>& column_widths, const std::vector<TableCell>& cells,
                                  double line_height, double padding)
{
    const std::size_t count = std::min(column_widths.size(), cells.size());
    std::size_t tallest = 1;
    // One scratch serves all the cells, since only the number of lines is kept of each.
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    for (std::size_t c = 0; c < count; ++c) {
        wrap_spans(scratch.text(), scratch.lines(), column_widths[c], cells[c].spans);
        tallest = std::max(tallest, scratch.lines().size());
    }
    return 2 * padding + static_cast<double>(tallest) * line_height;
}

void Document::wrap_spans(PreparedText& text, std::vector<TextLine>& lines, double w,
                          const std::vector<TextSpan>& spans)
{
    // A cell without spans is prepared as an empty text in the current style, so that there is a
    // font size to divide by.
    if (spans.empty()) {
        wrap_cell(text, lines, w, QString());
        return;
    }
    // A line feed in a cell's spans is a line break the text asked for (<br>).
    text.prepare(*hpdf_->faces, spans.data(), spans.size(), LineFeeds::Keep);
    check();
    const double max_width = (w - 2 * cell_margin) * 1000.0 / (text.base_size() / points_per_mm);
    text.break_lines(max_width, lines);
}

// Draws a wrapped row, if possible on one page, with the frames of all cells as high as the
// tallest. A row that does not fit goes to the next page first, and is cut between lines only if
// that has no room for it either.
void Document::draw_table_row(const std::vector<double>& column_widths, std::vector<CellLines>& content,
                              const std::vector<Align>& aligns, double line_height, double padding, bool fill,
                              const std::function<void()>& after_page_break)
{
    const std::size_t cells = content.size();
    // A row without cells still takes the height of one line.
    if (cells == 0) {
        ln(2 * padding + line_height);
        return;
    }
    std::size_t tallest = 1;
    for (const CellLines& cell : content)
        tallest = std::max(tallest, cell.lines.size());

    const double row_x = x_;
    // The callback may draw rows of its own, which end at the left margin, so x is set before it
    // and again after it. y is left where the callback stops.
    auto next_page = [&] {
        add_page();
        if (after_page_break) {
            x_ = row_x;
            after_page_break();
        }
        x_ = row_x;
    };
    if (would_break(2 * padding + static_cast<double>(tallest) * line_height))
        next_page();
    // Line slots [done, done + fit) go on this page; a row taller than a page continues on the next.
    std::size_t done = 0;
    // Each turn draws the part of the row that fits on the current page. The top padding belongs
    // to the first part and the bottom padding to the last.
    for (;;) {
        const double top_padding = done == 0 ? padding : 0;
        const std::size_t remaining = tallest - done;
        std::size_t fit = remaining;
        if (auto_page_break_) {
            const double room = page_break_trigger_ + break_tolerance - y_;
            if (top_padding + static_cast<double>(remaining) * line_height + padding > room) {
                const double free_lines = std::floor((room - top_padding) / line_height);
                // At least one line is taken even when there is no room for it, or the loop would
                // add pages without end.
                fit = free_lines < 1 ? 1 : std::min(remaining, static_cast<std::size_t>(free_lines));
                // Example: room 52, padding 2, lines of 10, 5 remaining. They need 54, yet
                // floor(50 / 10) is 5, so one is taken back: this part has 4 lines and is 42 high,
                // and the next has 1 line and is 12 high.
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
            const PreparedText& text = content[c].text;
            const std::vector<TextLine>& lines = content[c].lines;
            // A cell with fewer lines than the tallest runs out earlier; its box is still drawn to
            // the full height.
            for (std::size_t l = done; l < done + fit && l < lines.size(); ++l) {
                if (lines[l].length == 0)
                    continue;
                const double dx = line_offset(w, text, lines[l], aligns[c], 0);
                // Slots count from the first line of this part, so on the next page the lines
                // start at the top again.
                const double slot_top = y_ + top_padding + static_cast<double>(l - done) * line_height;
                draw_line(text, lines[l], x_ + dx, slot_top + 0.5 * line_height + 0.3 * text.base_size() / points_per_mm, 0);
            }
            x_ += w;
        }
        y_ += h;
        done += fit;
        if (last)
            break;
        next_page();
    }
    x_ = left_margin;
    check();
}

// Wraps a plain text in the current style. There is only the one span, so the current font size is
// the text's base size.
void Document::wrap_cell(PreparedText& text, std::vector<TextLine>& lines, double w, const QString& cell_text)
{
    text.prepare(*hpdf_->faces, current_span(cell_text), LineFeeds::AsSpace);
    check();
    const double max_width = (w - 2 * cell_margin) * 1000.0 / font_size_mm();
    text.break_lines(max_width, lines);
}

double Document::table_row_height(const std::vector<double>& column_widths, const QStringList& texts,
                                  double line_height, double padding)
{
    const std::size_t cells = std::min(column_widths.size(), static_cast<std::size_t>(texts.size()));
    std::size_t tallest = 1;
    ScratchText scratch(hpdf_->scratch, hpdf_->scratch_in_use);
    for (std::size_t c = 0; c < cells; ++c) {
        wrap_cell(scratch.text(), scratch.lines(), column_widths[c], texts.at(static_cast<qsizetype>(c)));
        tallest = std::max(tallest, scratch.lines().size());
    }
    return 2 * padding + static_cast<double>(tallest) * line_height;
}

// Draws the picture with its top left corner at (x, y), `h` high and as wide as its proportions
// ask. A `max_width` above 0 limits the width.
void Document::image(const QString& path, double x, double y, double h, double max_width)
{
    require_page();
    // Refers into the hash of sources, where reading another path may move the entries, so it must
    // not be used past that.
    const Hpdf::Source& source = hpdf_->source(path);
    if (!source.error.isEmpty())
        throw std::runtime_error(source.error.toStdString());

    double w = h * source.pixels.width() / source.pixels.height();
    if (max_width > 0 && w > max_width) {
        // Both sides shrink by the same factor: a picture of 200 by 100 pixels at a height of 50
        // is 100 wide, and a limit of 80 makes it 80 by 40.
        h *= max_width / w;
        w = max_width;
    }
    // The picture is reduced to the pixels its printed size needs at image_dpi_. Without a
    // resolution the size is empty and the pixels are taken as read.
    const QSize target = image_dpi_ > 0 ? image::pixels_for(QSizeF(w, h) / 25.4, image_dpi_) : QSize();
    // The same file at another size in pixels is another entry. The path is filled in last, so a
    // "%1" in a file name is not taken for a place to fill.
    const QString key = QStringLiteral("%1x%2 %3").arg(target.width()).arg(target.height()).arg(path);
    auto found = hpdf_->images.find(key);
    if (found == hpdf_->images.end())
        found = hpdf_->images.insert(key, hpdf_->load_image(source, path, target, *this));
    HPDF_Page_DrawImage(hpdf_->page, found->handle, pt(x), pt_y(y + h), pt(w), pt(h));
    check();
}

QSizeF Document::image_natural_size(const QString& path, double max_width)
{
    const Hpdf::Source& source = hpdf_->source(path);
    if (!source.error.isEmpty())
        throw std::runtime_error(source.error.toStdString());
    // The picture code works in inches, so the limit goes in and the size comes out through 25.4.
    // Without a resolution set, 150 is assumed.
    const QSizeF inches =
        image::natural_size(source.bytes, path, image_dpi_ > 0 ? image_dpi_ : 150, max_width / 25.4);
    return inches * 25.4;
}

// Reads a file the first time it is asked for and answers from the hash after that, also for a
// file that failed.
const Document::Hpdf::Source& Document::Hpdf::source(const QString& path)
{
    auto found = sources.find(path);
    if (found != sources.end())
        return *found;
    Source source;
    try {
        source.bytes = read_file_bytes(path);
        source.pixels = image::picture_size(source.bytes, path);
    } catch (const std::exception& e) {
        // The failure is kept as text and not thrown here; image() and image_natural_size() throw
        // it each time the picture is wanted.
        source.error = QString::fromUtf8(e.what());
        source.bytes.clear();
    }
    return *sources.insert(path, source);
}

// Adds the picture's samples to the document, 8 bits per channel. The owner is passed in only for
// its check().
Document::Hpdf::Image Document::Hpdf::load_image(const Source& source, const QString& path, QSize target,
                                                 Document& owner)
{
    Hpdf::Image entry;
    const image::Samples raw = image::pictures().samples(source.bytes, path, target);
    const auto width = static_cast<HPDF_UINT>(raw.size.width());
    const auto height = static_cast<HPDF_UINT>(raw.size.height());
    entry.handle = HPDF_LoadRawImageFromMem(
        doc, reinterpret_cast<const HPDF_BYTE*>(raw.colour.constData()), width, height,
        raw.gray ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
    // The handle is used below for the mask, so an error has to stop here.
    owner.check();
    // The transparency becomes a second, gray image of the same size in pixels, attached to the
    // first as its soft mask. Opaque pictures have none.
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
    // Before MoveTo, because colour and width cannot change once the path is begun.
    use_stroke();
    HPDF_Page_MoveTo(hpdf_->page, pt(x1), pt_y(y1));
    HPDF_Page_LineTo(hpdf_->page, pt(x2), pt_y(y2));
    HPDF_Page_Stroke(hpdf_->page);
    check();
}

// ---- links ----

namespace {

// A web address as a PDF string holds it: printable ASCII as written, every other byte
// percent-encoded.
std::string encoded_uri(const QString& uri)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : uri.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        // "%" counts as printable and stays, so an address that is encoded already is not encoded
        // twice. A space becomes %20 and "é" becomes %C3%A9.
        if (b > 0x20 && b < 0x7F) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
        }
    }
    return out;
}

} // namespace

bool Document::can_link_to(const QString& uri)
{
    // A character takes at most 12 bytes encoded (4 UTF-8 bytes, each percent-encoded).
    if (uri.size() > HPDF_LIMIT_MAX_STRING_LEN)
        return false;
    // The first test settles short addresses without encoding them; only longer ones are encoded
    // to get their real length.
    return uri.size() * 12 <= HPDF_LIMIT_MAX_STRING_LEN || encoded_uri(uri).size() <= HPDF_LIMIT_MAX_STRING_LEN;
}

void Document::add_destination(const QString& name)
{
    require_page();
    // The first use of a name wins and later ones are ignored. An empty name marks nothing.
    if (!name.isEmpty() && !hpdf_->places.contains(name))
        hpdf_->places.insert(name, {page_number_, y_});
}

// Gives 0 for an unknown name, which no page has, as they count from 1.
int Document::destination_page(const QString& name) const
{
    const auto found = hpdf_->places.constFind(name);
    return found == hpdf_->places.cend() ? 0 : found->page;
}

// Starts a link area or lengthens the one being drawn. The annotation itself is made later by
// flush_link, when a piece that does not join, a page change or the end of the document closes the
// area.
void Document::add_link(double x, double y, double w, double h, const LinkTarget& target)
{
    require_page();
    // Written as !(w > 0) so that a width or height that is not a number is turned away too.
    if (target.empty() || !(w > 0) || !(h > 0))
        return;
    Hpdf::GrowingLink& growing = hpdf_->growing;
    constexpr double same = 0.01;
    // A piece joins if page, target, top and bottom agree and it starts no more than 0.5 mm after
    // the end of the area. An area from 10 to 30 and a piece at 30.2 that is 10 wide become one
    // from 10 to 40.2.
    if (growing.active && growing.page == hpdf_->page && growing.target == target
        && std::abs(growing.top - y) < same && std::abs(growing.bottom - (y + h)) < same
        && x >= growing.x0 - same && x <= growing.x1 + 0.5) {
        // The maximum, because a piece may lie inside the area and must not shorten it.
        growing.x1 = std::max(growing.x1, x + w);
        return;
    }
    flush_link();
    growing = {true, hpdf_->page, target, x, x + w, y, y + h};
}

// Closes the area being drawn, if any. A web address becomes an annotation at once; a link to a
// named place is only noted, for resolve_internal_links.
void Document::flush_link()
{
    Hpdf::GrowingLink& growing = hpdf_->growing;
    if (!growing.active)
        return;
    // Cleared before the calls that can throw, so a link that failed is not tried again by the
    // next flush.
    growing.active = false;
    const HPDF_Rect rect{pt(growing.x0), pt_y(growing.bottom), pt(growing.x1), pt_y(growing.top)};
    if (growing.target.uri.isEmpty()) {
        hpdf_->internal_links.push_back({growing.page, rect, growing.target.destination});
        return;
    }
    const std::string uri = encoded_uri(growing.target.uri);
    if (uri.size() > HPDF_LIMIT_MAX_STRING_LEN)
        return;  // longer than a PDF string may be (see can_link_to): no link
    HPDF_Annotation annotation = HPDF_Page_CreateURILinkAnnot(growing.page, rect, uri.c_str());
    check();
    // A width of 0 removes the frame that viewers otherwise draw round a link.
    HPDF_LinkAnnot_SetBorderStyle(annotation, 0, 0, 0);
    check();
}

// The rise is in points and positive upwards, while y grows downwards, so it is subtracted.
double Document::raised_baseline(const TextSpan& span, double baseline)
{
    return span.rise == 0 ? baseline : baseline - span.rise / points_per_mm;
}

void Document::backdrop(const TextSpan& span, double x, double width, double baseline)
{
    if (!span.highlight || width <= 0)
        return;
    // From the face's ascent to its descent, so that the marks of a highlighted line touch.
    const double size = span.size / points_per_mm;
    // This changes the page's fill colour; the text drawn next sets its own through use_fill
    // again.
    use_fill(HIGHLIGHT_YELLOW);
    // From 0.25 of the size below the baseline to 0.9 above it: at 4 mm, 1 mm below and 3.6 mm
    // above.
    HPDF_Page_Rectangle(hpdf_->page, pt(x), pt_y(baseline + 0.25 * size), pt(width), pt(1.15 * size));
    HPDF_Page_Fill(hpdf_->page);
    check();
}

// Adds what goes with a run once its place is known: the anchor's position, the underline, the
// strike-through line and the link area.
void Document::decorate(const TextSpan& span, double x, double width, double baseline)
{
    if (!span.underline && !span.strike && span.link.empty() && span.anchor.isEmpty())
        return;
    const double size = span.size / points_per_mm;
    // An anchor's span can be drawn in several runs; the first one fixes the place. The y is one
    // font size above the baseline, so a jump there shows the whole line.
    if (span.anchor.size() > 0 && !hpdf_->places.contains(span.anchor))
        hpdf_->places.insert(span.anchor, {page_number_, baseline - size});
    if (span.underline || span.strike) {
        // use_stroke reads state_, so the text's colour and a thin line are put there for the
        // moment and the caller's values restored after.
        const State saved = state_;
        state_.draw_rgb = pack_rgb(span.colour);
        state_.line_width = 0.05 * size;
        use_stroke();
        HPDF_Page page = hpdf_->page;
        // Both lines go into one path and are stroked together: the underline 0.12 of the size
        // below the baseline, the strike-through 0.28 above it.
        if (span.underline) {
            HPDF_Page_MoveTo(page, pt(x), pt_y(baseline + 0.12 * size));
            HPDF_Page_LineTo(page, pt(x + width), pt_y(baseline + 0.12 * size));
        }
        if (span.strike) {
            HPDF_Page_MoveTo(page, pt(x), pt_y(baseline - 0.28 * size));
            HPDF_Page_LineTo(page, pt(x + width), pt_y(baseline - 0.28 * size));
        }
        HPDF_Page_Stroke(page);
        state_ = saved;
    }
    // The area reaches from 0.8 of the size above the baseline to 0.25 below it. Runs of one link
    // on one line are joined by add_link.
    if (!span.link.empty())
        add_link(x, baseline - 0.8 * size, width, 1.05 * size, span.link);
}

// Adds a bookmark that leads to the cursor's place on the current page. `open` keeps the chain of
// ancestors, with levels rising from front to back. For levels 0, 2, 2, 1, the second 2 replaces
// the first as a sibling under 0, and 1 then removes it and goes under 0 too.
void Document::add_outline_entry(const QString& title, int level)
{
    require_page();
    auto& open = hpdf_->open_outline;
    level = std::max(level, 0);
    // The parent is the nearest open entry above this level, so entries after a jump stay
    // siblings of each other rather than nesting one under the next.
    while (!open.empty() && open.back().level >= level)
        open.pop_back();
    // With no open entry above it, the bookmark goes to the top level.
    HPDF_Outline parent = open.empty() ? nullptr : open.back().entry;
    // A bookmark and its destination add objects to the document, and there can be very many.
    grow_objects_by_half(hpdf_->doc);

    HPDF_Outline entry = nullptr;
    if (is_latin1_text(title)) {
        std::string text;
        append_outline_text(title, text);
        if (text.size() > HPDF_LIMIT_MAX_STRING_LEN)
            text.resize(HPDF_LIMIT_MAX_STRING_LEN);
        entry = HPDF_CreateOutline(hpdf_->doc, parent, text.c_str(), nullptr);
    } else {
        // Other scripts: a UTF-16 text string, which every reader shows as written.
        const std::string text = utf8_text_string(title, HPDF_LIMIT_MAX_STRING_LEN);
        entry = HPDF_CreateOutline(hpdf_->doc, parent, text.c_str(), hpdf_->faces->utf8_encoder());
    }
    check();
    HPDF_Destination target = HPDF_Page_CreateDestination(hpdf_->page);
    check();
    // libharu rejects a zoom of 0 ("keep the reader's zoom"), so the entry opens at 100 %.
    HPDF_Destination_SetXYZ(target, 0, pt_y(y_), 1);
    HPDF_Outline_SetDestination(entry, target);
    check();
    // Pushed only after the checks, so a failed entry cannot become a parent.
    open.push_back({level, entry});
    has_outline_ = true;
}

// ---- output ----

void Document::set_compression(bool enabled)
{
    HPDF_SetCompressionMode(hpdf_->doc, enabled ? HPDF_COMP_ALL : HPDF_COMP_NONE);
    check();
}

// Closes the last page and the document; a second call does nothing. A document without pages gets
// one, so that the file has a page.
void Document::finish()
{
    if (finished_)
        return;
    if (!hpdf_->page)
        add_page();
    flush_link();
    {
        FlagScope scope(in_footer_);
        footer();
    }
    // The footer may have drawn links of its own, which nothing after this would flush.
    flush_link();
    // Set only after the footer, whose drawing calls would be refused once this is true, and
    // before the links are resolved, which no longer needs a current page.
    finished_ = true;
    resolve_internal_links();
}

// Turns the noted links into annotations, now that all places are known. A link to a name that was
// never placed is dropped without an error.
void Document::resolve_internal_links()
{
    if (!hpdf_->internal_links.empty() && hpdf_->streamed && hpdf_->streamed->started())
        throw std::logic_error("Links to places need the pages of a streamed PDF document, which are out already");
    QHash<QString, HPDF_Destination> destinations;
    for (const Hpdf::InternalLink& link : hpdf_->internal_links) {
        const auto place = hpdf_->places.constFind(link.destination);
        if (place == hpdf_->places.cend())
            continue;
        grow_objects_by_half(hpdf_->doc);
        // One destination is made for each name and shared by its links; a name not met yet starts
        // out as null.
        HPDF_Destination& target = destinations[link.destination];
        if (!target) {
            // The destination belongs to the page of the place, while the annotation below goes on
            // the page of the link.
            target = HPDF_Page_CreateDestination(hpdf_->pages[static_cast<std::size_t>(place->page - 1)]);
            check();
            HPDF_Destination_SetXYZ(target, 0, pt_y(place->y), 1);
            check();
        }
        HPDF_Annotation annotation = HPDF_Page_CreateLinkAnnot(link.page, link.rect, target);
        check();
        HPDF_LinkAnnot_SetBorderStyle(annotation, 0, 0, 0);
        check();
    }
    hpdf_->internal_links.clear();
}

// All that must be in the document before it is written: the last page, links, document
// information, fonts and page mode. The pages come first, as their drawing decides what the fonts
// need.
void Document::prepare_output()
{
    finish();
    const std::pair<HPDF_InfoType, const QString*> fields[] = {
        {HPDF_INFO_TITLE, &title_}, {HPDF_INFO_AUTHOR, &author_}, {HPDF_INFO_SUBJECT, &subject_},
        {HPDF_INFO_KEYWORDS, &keywords_}};
    for (const auto& [field, text] : fields) {
        // An empty field is left out of the file altogether.
        if (text->isEmpty())
            continue;
        std::string value;
        if (is_latin1_text(*text)) {
            append_outline_text(*text, value);
            if (value.size() > HPDF_LIMIT_MAX_STRING_LEN)
                value.resize(HPDF_LIMIT_MAX_STRING_LEN);
        } else {
            // The information dictionary takes its strings through the current encoder.
            value = utf8_text_string(*text, HPDF_LIMIT_MAX_STRING_LEN);
            hpdf_->faces->utf8_encoder();
            HPDF_SetCurrentEncoder(hpdf_->doc, "UTF-8");
        }
        HPDF_SetInfoAttr(hpdf_->doc, field, value.c_str());
    }
    // After the last text, since the face set needs to know all that was drawn.
    hpdf_->faces->finish();
    // A reader opens the bookmarks beside the pages when there are any.
    if (has_outline_)
        HPDF_SetPageMode(hpdf_->doc, HPDF_PAGE_MODE_USE_OUTLINE);
    check();
}

// The whole document as bytes in memory. A streamed document has no such form and is refused.
QByteArray Document::to_bytes()
{
    if (hpdf_->streamed)
        throw std::logic_error("The PDF document goes to a file as it is made");
    hpdf_->early.reset();  // libharu compresses the contents itself here
    prepare_output();
    // libharu writes into a memory stream of its own. Its size is asked for first, then the stream
    // is set back to its start and read out.
    HPDF_SaveToStream(hpdf_->doc);
    check();
    HPDF_UINT32 size = HPDF_GetStreamSize(hpdf_->doc);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    HPDF_ResetStream(hpdf_->doc);
    check();
    HPDF_ReadFromStream(hpdf_->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    check();
    // ReadFromStream changes `size` to the number of bytes it gave, so the array is cut to that.
    bytes.truncate(static_cast<qsizetype>(size));
    return bytes;
}

// From here on the document is meant for the file at `path`, and save() must be given the same
// path. It has to be called before the first page.
void Document::stream_to(const QString& path)
{
    if (page_count_ > 0 || hpdf_->streamed)
        throw std::logic_error("A PDF document is streamed to its file from before its first page");
    try {
        hpdf_->streamed = std::make_unique<StreamedFile>(hpdf_->doc, path);
    } catch (const FileWriteError&) {
        // The document is then held in memory and save() meets the same refusal, where writing
        // errors are reported.
    }
}

// Writes the document in one of four ways: a short one from memory in one piece, a long one held
// in memory page by page, and a streamed one either by ending its file or, if no page has gone out
// yet, by writing it whole.
void Document::save(const QString& path)
{
    if (!hpdf_->streamed && page_count_ <= pages_held) {
        write_file_atomically(path, to_bytes());
        return;
    }
    if (!hpdf_->streamed) {
        // A long document held whole until now (it went back to earlier pages): it goes out as a
        // streamed one, so that its pages' contents are compressed on two threads.
        prepare_output();
        // Made only after prepare_output, because each page must have its footer and annotations
        // before it is written.
        StreamedFile file(hpdf_->doc, path);
        for (int i = 0; i < page_count_; ++i) {
            HPDF_Page page = HPDF_GetPageByIndex(hpdf_->doc, static_cast<HPDF_UINT>(i));
            // Uses the content compressed while the document was drawn, where there is some, and
            // otherwise leaves that to the file. The pages are asked for in order, from the first.
            file.write_page(page, hpdf_->early ? hpdf_->early->take(i, page) : std::nullopt);
            check();
        }
        file.finish();
        check();
        return;
    }
    if (path != hpdf_->streamed->path())
        throw std::logic_error("The PDF document is streamed to another file");
    prepare_output();
    // Pages already in the file leave only the rest of the document to write.
    if (hpdf_->streamed->started()) {
        hpdf_->streamed->finish();
    } else {
        // A short document was held whole: its file is the one HPDF_SaveToStream makes.
        HPDF_SaveToStream(hpdf_->doc);
        check();
        // The same steps as in to_bytes, which cannot be called here as it refuses a streamed
        // document.
        HPDF_UINT32 size = HPDF_GetStreamSize(hpdf_->doc);
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        HPDF_ResetStream(hpdf_->doc);
        HPDF_ReadFromStream(hpdf_->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
        check();
        bytes.truncate(static_cast<qsizetype>(size));
        hpdf_->streamed->finish_with(bytes);
    }
    check();
}

} // namespace pdf

/*
 * Draws a markdown document's blocks onto PDF pages, taking them one at a time from the block
 * source. A walk hands containers and leaves to the body; open containers sit on a stack of frames
 * that gives each leaf its indent, its waiting list marker and its quote colour. Inline spans are
 * first turned into styled text runs, then drawn, because headings and tables must be measured
 * before a page break is decided. Footnotes follow after the body, each in a context of its own.
 * Blocks of the line grammar take a separate, simpler path that ignores the stack and looks ahead
 * in the source to keep headings with their text.
 */
#include "core/render/pdf_body.h"

#include "core/render/alert_look.h"
#include "core/image/picture.h"
#include "core/render/block_walker.h"
#include "core/render/code_block.h"
#include "core/render/warning_texts.h"
#include "core/markdown/line_rules.h"
#include "core/markdown/local_image.h"
#include "core/pdf/document.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <optional>

using markdown::Block;
using markdown::BlockKind;
using markdown::Span;
using markdown::SpanKind;
using pdf::Align;
using pdf::Font;
using pdf::Rgb;
using pdf::TextSpan;

namespace {

// Layout in mm and points.
constexpr double LEFT = 10;
constexpr double RIGHT = 200;
constexpr double CONTENT_TOP = 22;            // where the page template's header leaves the cursor
// The limit is 105 mm. Quotes alone reach it after fifteen levels (10 + 15 * 6 = 100; one more
// would make 106), while lists stop earlier, at nine levels or 73 mm.
constexpr double MAX_INDENT = LEFT + 95;      // deeper levels keep their content but indent no further
constexpr double QUOTE_STEP = 6;
constexpr double LIST_STEP = 7;
constexpr double NOTE_STEP = 8;
constexpr int MAX_LIST_LEVELS = 9;
constexpr double BODY_SIZE = 11;
constexpr double BODY_LINE = 6;
constexpr double NOTE_SIZE = 10;
constexpr double NOTE_LINE = 5;
constexpr double PARAGRAPH_GAP = 2.5;
constexpr double CODE_INDENT = 5;
constexpr double TABLE_INDENT = 5;
constexpr double TABLE_SIZE = 10;
constexpr double TABLE_LINE = 5;
constexpr double TABLE_PADDING = 1.5;
constexpr double MIN_TABLE_SCALE = 0.6;  // how much smaller a table's text gets to keep its words whole
constexpr double RULE_SPACE = 3;
constexpr double SCRIPT_SCALE = 0.7;  // raised and lowered text
// A paragraph holds at most this many spans (the layer's limit is 65 535); more go on as a
// further paragraph.
constexpr std::size_t MAX_SPANS = 60000;

const Rgb BLACK{0, 0, 0};
const Rgb GREEN{57, 167, 81};
const Rgb HEADING_LEVEL2{45, 143, 61};
const Rgb LINK_BLUE{5, 99, 193};
const Rgb QUOTE_TEXT{80, 80, 80};
const Rgb QUOTE_BAR{190, 198, 206};
const Rgb RULE_GREY{204, 204, 204};
const Rgb WHITE{255, 255, 255};
constexpr int STRIPE_GREY = 245;

struct HeadingStyle {
    double space_before;
    double size;
    Rgb colour;
    double line_height;
    double space_after;
    bool italic;
};

// Levels 1 to 3 as the line grammar's; 4 to 6 smaller and plainer.
const HeadingStyle& heading_style(int level)
{
    // The level is clamped before it is used as an index, so a level of 0 takes the first look and
    // 7 the sixth instead of reading outside the table.
    static const HeadingStyle styles[] = {
        {4, 18, GREEN, 9, 2, false},       {3, 14, HEADING_LEVEL2, 7, 1, false}, {2, 12, BLACK, 6, 1, false},
        {2, 11, BLACK, 6, 1, false},       {2, 10, BLACK, 5, 1, false},          {2, 10, QUOTE_TEXT, 5, 1, true},
    };
    return styles[std::clamp(level, 1, 6) - 1];
}

// Code decides the family and the other two flags the variant, so bold and italic survive inside
// inline code.
Font face(bool bold, bool italic, bool code)
{
    if (code)
        return bold ? (italic ? Font::CourierBoldOblique : Font::CourierBold)
                    : (italic ? Font::CourierOblique : Font::Courier);
    return bold ? (italic ? Font::HelveticaBoldOblique : Font::HelveticaBold)
                : (italic ? Font::HelveticaOblique : Font::Helvetica);
}

// The three signs repeat with depth: level 1 and level 4 both get the first. The depth must be at
// least 1, since 0 would give the index -1.
QString bullet(int list_depth)
{
    static const QString bullets[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"), QStringLiteral("\u25AA")};
    return bullets[(list_depth - 1) % 3];
}

QString task_box(markdown::TaskState task)
{
    return task == markdown::TaskState::Checked ? QStringLiteral("\u2611") : QStringLiteral("\u2610");
}

// The name a footnote reference links to; draw_markers sets it where the note's number is drawn.
// The number is the footnote's index plus one, and both sides must build it the same way.
QString note_destination(int number)
{
    return QStringLiteral("note:%1").arg(number);
}

// The way back: add_spans anchors this name at a reference in the body, and the note's number
// links to it.
QString reference_destination(int number)
{
    return QStringLiteral("ref:%1").arg(number);
}

// A column or block without an alignment of its own takes the caller's default, which differs:
// justified for paragraphs, left for headings and body cells, centred for header cells.
Align align_of(markdown::Alignment alignment, Align otherwise)
{
    switch (alignment) {
    case markdown::Alignment::Left: return Align::Left;
    case markdown::Alignment::Center: return Align::Center;
    case markdown::Alignment::Right: return Align::Right;
    case markdown::Alignment::None: break;
    }
    return otherwise;
}

// Tells whether two runs can become one. A run with an anchor is never joined, in either position,
// because the anchor marks the place where that very run begins.
bool same_look(const TextSpan& a, const TextSpan& b)
{
    return a.font == b.font && a.size == b.size && a.colour == b.colour && a.underline == b.underline
           && a.strike == b.strike && a.rise == b.rise && a.highlight == b.highlight && a.link == b.link
           && a.anchor.isEmpty() && b.anchor.isEmpty();
}

// Adds a run, dropping it when it has no text and joining it to the last one when they look the
// same. This keeps the number of spans well below the limit when the source is cut into many small
// pieces. An anchor on an empty run would be lost here, so add_spans gives places only to runs
// with text.
void append(std::vector<TextSpan>& out, TextSpan span)
{
    if (span.text.isEmpty())
        return;
    if (!out.empty() && same_look(out.back(), span)) {
        out.back().text += span.text;
        return;
    }
    out.push_back(std::move(span));
}

// ---- the line grammar's layout ----

struct LineHeadingStyle {
    double space_before;
    double size;
    // Without a colour the heading is drawn in the default text colour, which line_heading sets
    // with 0.
    std::optional<Rgb> colour;
    double line_height;
    double space_after;
};

// Levels 1 to 3; deeper heading lines take the third level's look.
const LineHeadingStyle& line_heading_style(int level)
{
    static const LineHeadingStyle styles[] = {
        {4, 18, GREEN, 9, 2},
        {3, 14, HEADING_LEVEL2, 7, 1},
        {2, 12, std::nullopt, 6, 1},
    };
    return styles[std::clamp(level, 1, 3) - 1];
}

// From the left margin at 10 mm this reaches the right margin at 200 mm. Items, quote lines and
// tables start at 15 and end at 195.
constexpr double LINE_WIDTH = 190;
constexpr double ITEM_X = 15;
constexpr double ITEM_WIDTH = 180;
constexpr double LINE_TABLE_X = 15;
constexpr double LINE_TABLE_WIDTH = 180;
constexpr double CODE_LINE = 5;
constexpr double BLANK_LINE = 4;

// The cells of a table of the line grammar and how they are laid out: equal columns across the
// table's width, and a smaller font where a column could not hold a single character.
struct LineTableLayout {
    QStringList header;
    std::vector<double> widths;
    double font_size = TABLE_SIZE;
};

// Reduces the cells to plain text, so links and emphasis inside them leave no trace in the line
// grammar's tables.
QStringList cell_texts(const std::vector<markdown::Spans>& row)
{
    QStringList cells;
    for (const markdown::Spans& cell : row)
        cells << markdown::plain_text(cell);
    return cells;
}

// Computes the layout without drawing. A table with no rows or no columns gives empty widths,
// which callers take as the sign to skip it. The measuring changes the document's current font, so
// a caller has to set its own font afterwards.
LineTableLayout line_table_layout(pdf::Document& pdf, const markdown::Table& table)
{
    LineTableLayout layout;
    if (table.rows.empty())
        return layout;
    layout.header = cell_texts(table.rows.front());
    const qsizetype columns = layout.header.size();
    if (columns == 0)
        return layout;
    // The header row alone fixes the number of columns: four header cells give columns of 45 mm,
    // whatever the rows below hold.
    const double width = LINE_TABLE_WIDTH / static_cast<double>(columns);
    layout.widths.assign(static_cast<std::size_t>(columns), width);
    pdf.set_font(Font::HelveticaBold, TABLE_SIZE);
    const double inner = width - 2 * pdf::Document::cell_margin;
    const double widest = std::max(pdf.widest_char_width(), [&] {
        pdf.set_font(Font::Helvetica, TABLE_SIZE);
        return pdf.widest_char_width();
    }());
    // The size shrinks in proportion to the room: where the widest character needs 8 mm and a
    // column has 4 mm inside its margins, the font goes from 10 to 5 points.
    if (widest > inner)
        layout.font_size = TABLE_SIZE * inner / widest;
    return layout;
}

} // namespace

// What the layout adds to an open container. The marker fields serve items and the bar fields
// serve quotes; the indent serves both and is handed down to whatever opens inside.
struct PdfBody::Frame : render::Container {
    double indent = LEFT;  // where the content inside begins
    // items
    QString marker;
    double marker_x = LEFT;
    double marker_width = 0;
    pdf::LinkTarget marker_link;
    // A destination set at the moment the marker is drawn, so it lands on the page the marker
    // really ends up on. Only the notes fill it.
    QString marker_anchor;
    // quotes
    bool bar = false;
    double bar_x = 0;
    // The page and height where the quote began, kept until it closes, since the length of its bar
    // is known only then.
    int start_page = 0;
    double start_y = 0;
};

// The state of one walk. The body has one context and each footnote gets a fresh one, so an indent
// or text size never leaks from one into the other. With no open container the accessors fall back
// to the left margin and to no quote or alert.
struct PdfBody::Context {
    render::ContainerStack<Frame> frames;  // open containers
    bool in_footnote = false;
    double size = BODY_SIZE;
    double line_height = BODY_LINE;
    Align align = Align::Justify;  // of the paragraph being drawn; centres its pictures too

    Frame* top() { return frames.top(); }
    markdown::AlertKind alert() const { return frames.empty() ? markdown::AlertKind::None : frames.top()->alert; }
    double indent() const { return frames.empty() ? LEFT : frames.top()->indent; }
    int quote_depth() const { return frames.empty() ? 0 : frames.top()->quote_depth; }
    // Only the innermost container counts: a paragraph inside a quote inside a tight item is
    // spaced like an ordinary one.
    bool tight() const
    {
        return !frames.empty() && frames.top()->kind == BlockKind::ItemStart && frames.top()->tight;
    }
};

// Hands each block of one walk to the body, in one context.
struct PdfBody::Walk {
    PdfBody& body;
    Context& context;
    void open_container(const Block& block) { body.open_container(block, context); }
    void close_container(const Block& block) { body.close_container(block, context); }
    void leaf(const Block& block) { body.render_leaf(block, context); }
};

// How the text of a block looks before inline formatting.
struct PdfBody::Look {
    double size = BODY_SIZE;
    Rgb colour;
    bool bold = false;
    bool italic = false;
    Rgb code_colour = GREEN;  // inline code: green in text, the heading's or header row's colour there
    bool links = true;      // links coloured and underlined (not on the header row's green)
    bool pictures = true;   // local pictures drawn (not inside table cells)
};

// Wraps a document held in memory as a block source, so both ways of construction share the same
// drawing code.
PdfBody::PdfBody(markdown::Document document, QString syntax_style, Warn warn)
    : PdfBody(std::make_unique<markdown::WholeDocument>(std::move(document)), std::move(syntax_style), std::move(warn))
{
}

PdfBody::PdfBody(std::unique_ptr<markdown::BlockSource> source, QString syntax_style, Warn warn)
    : source_(std::move(source)), syntax_style_(std::move(syntax_style)), warnings_(std::move(warn))
{
}

bool PdfBody::draws_on_earlier_pages() const
{
    // Headings are places links lead to, and a link's place is looked up once every place is
    // known; quotes draw their bars down every page they run over; notes lead back to their
    // references. The line grammar has none of them.
    const markdown::Document& model = document();
    if (model.line_grammar)
        return false;
    if (!model.links.empty() || !model.footnotes.empty())
        return true;
    // The block list is flat, with containers as start and end blocks, so this one loop also finds
    // quotes nested in lists. The notes' own blocks need no look, as a document with notes has
    // already returned true.
    for (const Block& block : model.blocks) {
        if (block.kind == BlockKind::Heading || block.kind == BlockKind::QuoteStart)
            return true;
    }
    return false;
}

// Draws everything once. The source is given up at the end, so neither this method nor another
// that reads the document may be called afterwards.
void PdfBody::render(pdf::Document& pdf)
{
    pdf_ = &pdf;
    in_body_ = true;
    Context context;
    Walk walk{*this, context};
    render::walk_source(*source_, walk);
    // Containers the source never closed are closed here, innermost first; otherwise their quote
    // bars would not be drawn and an empty item would lose its marker.
    while (!context.frames.empty())
        close_container(render::closing_block(context.frames.top()->kind), context);
    // Cleared before the notes are drawn, so that block_after stops looking into the source: what
    // it would peek at does not follow a note's text. The notes live in the document itself and
    // are read after the body's blocks are released.
    in_body_ = false;
    source_->release_blocks();
    footnotes();
    warn_missing_characters_of_part();
    source_.reset();
    // Leaves the plain body font and black text for whatever is drawn after the body.
    pdf.set_font(Font::Helvetica, BODY_SIZE);
    pdf.set_text_color(0);
    pdf_ = nullptr;
}

void PdfBody::render_leaf(const Block& block, Context& context)
{
    // Line blocks are told apart first because they are placed at fixed positions and take nothing
    // from the context.
    if (markdown::is_line_block(block.kind)) {
        line(block);
        return;
    }
    switch (block.kind) {
    case BlockKind::Paragraph:
        paragraph(block.spans, context, block.align);
        break;
    case BlockKind::Heading:
        heading(block, context);
        break;
    case BlockKind::CodeBlock:
        preformatted(block.text, block.info, context);
        break;
    case BlockKind::ThematicBreak:
        rule(context);
        break;
    case BlockKind::PartStart:
        part_start(block);
        break;
    case BlockKind::Table:
        if (const markdown::Table* table = table_of(block))
            this->table(*table, context);
        break;
    default:
        break;  // containers come through the walk apart
    }
}

// Looks up a block's table by index. An index that is negative or past the end gives null, and
// callers then draw nothing for the block.
const markdown::Table* PdfBody::table_of(const Block& block) const
{
    if (block.table < 0 || block.table >= static_cast<int>(document().tables.size()))
        return nullptr;
    return &document().tables[static_cast<std::size_t>(block.table)];
}

// Prepares a frame and pushes it. Until the push, the context still describes the parent, which is
// why the indent and the owning list can be read from it here.
void PdfBody::open_container(const Block& block, Context& context)
{
    Frame frame = context.frames.open(block);
    frame.indent = context.indent();
    // Indents by the whole amount or not at all. At 101 mm a list step of 7 would give 108, past
    // the limit of 105, so the content stays at 101 and the caller learns that no room was made.
    auto step = [&frame](double amount) {
        if (frame.indent + amount > MAX_INDENT)
            return false;
        frame.indent += amount;
        return true;
    };
    switch (block.kind) {
    case BlockKind::QuoteStart:
        // The bar stands 1 mm inside the parent's indent, in the room the step opens for it. When
        // the step is refused there is no bar, since it would run through the text.
        frame.bar_x = frame.indent + 1;
        frame.bar = step(QUOTE_STEP);
        frame.start_page = pdf_->page_number();
        frame.start_y = pdf_->get_y();
        break;
    case BlockKind::ItemStart:
        frame.marker_x = frame.indent;
        // Past the ninth level the marker and the text start at the same place, and the marker
        // keeps a width of 1 mm. Normally it gets 6 of the 7 mm, which leaves 1 mm before the
        // text.
        if (frame.list_depth <= MAX_LIST_LEVELS)
            step(LIST_STEP);
        frame.marker_width = std::max(frame.indent - frame.marker_x - 1, 1.0);
        if (frame.ordered) {
            // The delimiter belongs to the list, so an ordered item relies on its list being the
            // innermost open frame. Number 3 with a full stop and a done task gives "3." followed
            // by the ticked box.
            const Frame& owner = *context.top();
            frame.marker = QString::number(frame.number) + QLatin1Char(owner.list.delimiter);
            if (block.task != markdown::TaskState::None)
                frame.marker += QLatin1Char(' ') + task_box(block.task);
        } else {
            frame.marker = block.task != markdown::TaskState::None ? task_box(block.task) : bullet(frame.list_depth);
        }
        break;
    default:
        break;
    }
    context.frames.push(std::move(frame));
    // The title is drawn only after the push, so it takes the quote's indent and stands beside the
    // bar.
    if (block.kind == BlockKind::QuoteStart && block.alert != markdown::AlertKind::None)
        alert_title(block.alert, context);
}

void PdfBody::alert_title(markdown::AlertKind alert, Context& context)
{
    const render::AlertLook look = render::alert_look(alert);
    TextSpan title;
    title.text = look.title;
    title.font = face(true, false, false);
    title.size = context.size;
    title.colour = Rgb{look.red, look.green, look.blue};
    std::vector<TextSpan> spans{title};
    draw_text(spans, context, Align::Left);
    pdf_->ln(1);
}

// Finishes the innermost container. An end without an open container is ignored.
void PdfBody::close_container(const Block& block, Context& context)
{
    Frame* top = context.top();
    if (!top)
        return;
    // This has to happen before the pop, because draw_markers finds the marker on the stack. The
    // line feed then makes up for the text line that never came.
    if (block.kind == BlockKind::ItemEnd && top->marker_pending) {
        // An empty item still shows its marker.
        draw_markers(context, context.line_height);
        pdf_->ln(context.line_height);
    }
    // The frame is taken off before the spacing is decided, so context.tight() below speaks of the
    // container around the closed one.
    const Frame closed = context.frames.pop();
    if (closed.kind == BlockKind::QuoteStart) {
        if (closed.bar)
            quote_bars(closed);
        pdf_->ln(1);
    } else if (closed.kind == BlockKind::ListStart && closed.list.tight && !context.tight()) {
        pdf_->ln(PARAGRAPH_GAP);
    }
}

void PdfBody::part_start(const Block& block)
{
    // The characters missing so far belong to the part before; those of the cover and the
    // contents go with the first part, those of the notes at the end with the last.
    if (parts_begun_ > 0)
        warn_missing_characters_of_part();
    // The name changes only after the warnings of the part before have been given, so they still
    // carry that part's name.
    warnings_.name_file(block.text);
    if (parts_begun_++ > 0)
        pdf_->add_page();
    // Set after the page break, so that links to the part lead to its new page and not to the end
    // of the one before.
    if (!block.anchor.isEmpty())
        pdf_->add_destination(block.anchor);
}

void PdfBody::warn_missing_characters_of_part()
{
    if (parts_begun_ == 0)
        return;  // a document of one file: its converter names them all at once
    const pdf::MissingCharacters missing = pdf_->take_missing_characters();
    if (missing.count > 0)
        warnings_.say(missing_characters_warning(missing));
}

// Draws the bar when the quote closes, one piece per page. A quote from height 200 on page 2 to
// height 60 on page 4 gets a piece from 200 to the bottom of page 2, one from 22 to the bottom of
// page 3, and one from 22 to 60 on page 4.
void PdfBody::quote_bars(const Frame& quote)
{
    pdf::Document& pdf = *pdf_;
    const int end_page = pdf.page_number();
    const render::AlertLook alert = render::alert_look(quote.alert);
    const Rgb colour = quote.alert == markdown::AlertKind::None ? QUOTE_BAR : Rgb{alert.red, alert.green, alert.blue};
    // Skips a piece without height, and puts the line colour and width back so that later lines
    // are not drawn in the quote's look.
    auto bar = [&pdf, &quote, colour](double top, double bottom) {
        if (bottom <= top)
            return;
        pdf.set_draw_color(colour.r, colour.g, colour.b);
        pdf.set_line_width(0.8);
        pdf.line(quote.bar_x, top, quote.bar_x, bottom);
        pdf.set_draw_color(0);
        pdf.set_line_width(pdf::Document::default_line_width);
    };
    for (int page = quote.start_page; page < end_page; ++page) {
        const double top = page == quote.start_page ? quote.start_y : CONTENT_TOP;
        const double bottom = pdf.page_bottom(page);
        pdf.draw_on_page(page, [&] { bar(top, bottom); });
    }
    bar(end_page == quote.start_page ? quote.start_y : CONTENT_TOP, pdf.get_y());
}

// Shows the markers that still wait, on the line about to be written. Every method that draws
// content calls it before its first line, with that line's height; once drawn, a marker is not
// repeated for the item's further blocks.
void PdfBody::draw_markers(Context& context, double h)
{
    Frame* top = context.top();
    if (!top || top->kind != BlockKind::ItemStart || !top->marker_pending)
        return;
    pdf::Document& pdf = *pdf_;
    // Breaking here, before the height is read, keeps the marker on the same page as the line it
    // belongs to.
    if (pdf.would_break(h))
        pdf.add_page();
    const double y = pdf.get_y();
    pdf.set_font(Font::Helvetica, context.size);
    pdf.set_text_color(0);
    // Items that begin with another list or a quote show their markers on the same line; each
    // frame is looked at once while its marker waits, however deep the nesting.
    for (auto frame = context.frames.rbegin(); frame != context.frames.rend(); ++frame) {
        if (frame->kind != BlockKind::ItemStart)
            continue;
        if (!frame->marker_pending)
            break;
        // Markers are drawn from the inside out. For an item that opens directly with another
        // list's item, the inner marker goes to 17 mm and the outer one to 10 mm on the same line.
        frame->marker_pending = false;
        if (!frame->marker_anchor.isEmpty())
            pdf.add_destination(frame->marker_anchor);
        pdf.set_x(frame->marker_x);
        pdf.cell(frame->marker_width, h, frame->marker, false, Align::Right);
        pdf.add_link(frame->marker_x, y, frame->marker_width, h, frame->marker_link);
    }
    pdf.set_x(context.indent());
}

// Turns a link index into a target with either a destination inside the document or an address,
// never both. An index of no link gives an empty target, which leaves the text unlinked.
pdf::LinkTarget PdfBody::link_target(int link) const
{
    pdf::LinkTarget target;
    if (link < 0 || link >= static_cast<int>(document().links.size()))
        return target;
    const markdown::Link& to = document().links[static_cast<std::size_t>(link)];
    if (to.is_internal())
        target.destination = to.anchor;
    else
        target.uri = to.url;
    return target;
}

// Turns inline spans into styled runs at the end of `out`. With `flush` it may draw what has
// gathered so far, to place a picture between lines or to stay below the span limit. Headings and
// table cells pass none, since they are measured as a whole first; their pictures become
// descriptions and their callers cut the runs at the limit.
void PdfBody::add_spans(std::vector<TextSpan>& out, const markdown::Spans& spans, const Look& look,
                           const std::function<void(std::vector<TextSpan>&)>& flush, Context* context)
{
    bool after_picture = false;
    QString place;  // a place named just before: it goes with the next text drawn
    for (const Span& span : spans) {
        // Joined runs count once, so this looks at the runs really gathered, not at the spans
        // read.
        if (out.size() >= MAX_SPANS && flush)
            flush(out);
        if (span.kind == SpanKind::Anchor) {
            // Of several places in a row only the last waits for the text. The earlier ones are
            // set at the current position, so none is lost.
            if (!place.isEmpty())
                pdf_->add_destination(place);
            place = span.text;
            continue;
        }
        TextSpan text;
        text.size = look.size;
        text.colour = look.colour;
        const bool code = span.kind == SpanKind::Code || (span.style & markdown::Monospace);
        text.font = face(look.bold || (span.style & markdown::Strong), look.italic || (span.style & markdown::Emphasis), code);
        text.strike = (span.style & markdown::Strikethrough) != 0;
        text.underline = (span.style & markdown::Underline) != 0;
        text.highlight = (span.style & markdown::Highlight) != 0;
        // At 11 points a superscript is set in 7.7 points and raised by about 3.7; a subscript is
        // lowered by about 1.6.
        if (span.style & (markdown::Superscript | markdown::Subscript)) {
            // As word processors set them: a smaller face, a third up or a seventh down.
            text.size = look.size * SCRIPT_SCALE;
            text.rise = (span.style & markdown::Superscript) ? look.size / 3 : -look.size / 7;
        }
        if (code)
            text.colour = look.code_colour;
        text.link = link_target(span.link);
        // A link the document cannot hold is dropped with a warning, while its text stays. This
        // comes before the colouring, so such text does not look like a link.
        if (!text.link.uri.isEmpty() && !pdf::Document::can_link_to(text.link.uri)) {
            warnings_.once(text.link.uri, long_link_warning(text.link.uri));
            text.link = {};
        }
        if (!text.link.empty() && look.links) {
            text.colour = LINK_BLUE;
            text.underline = true;
        }
        switch (span.kind) {
        case SpanKind::Text:
        case SpanKind::Code:
            text.text = span.text;
            break;
        case SpanKind::Anchor:
            break;
        case SpanKind::SoftBreak:
            text.text = QStringLiteral(" ");
            break;
        case SpanKind::HardBreak:
            text.text = QStringLiteral("\n");
            break;
        // A reference leads to its note even inside another link, so the link set above is
        // replaced. It takes the link colour but no underline.
        case SpanKind::FootnoteRef: {
            const int number = span.index + 1;
            text.text = QLatin1Char('[') + span.text + QLatin1Char(']');
            text.link.uri.clear();
            text.link.destination = note_destination(number);
            if (look.links)
                text.colour = LINK_BLUE;
            text.underline = false;
            // References inside notes get no anchor: the note's number is meant to lead back into
            // the body.
            if (context && !context->in_footnote)
                text.anchor = reference_destination(number);
            break;
        }
        case SpanKind::Image: {
            // An index outside the document's images leaves the text empty, and append then drops
            // the run.
            if (span.index < 0 || span.index >= static_cast<int>(document().images.size()))
                break;
            const markdown::Image& image = document().images[static_cast<std::size_t>(span.index)];
            // The description, or the source where there is none, is prepared for every kind of
            // picture, as a local one may still fail to be drawn.
            text.text = span.text.isEmpty() ? shown_image_source(image.source) : span.text;
            switch (image.kind) {
            case markdown::ImageKind::Remote:
                warnings_.once(image.source, remote_image_warning(image.source, image.problem));
                // A picture that already stands inside a link keeps that link; otherwise its
                // description links to the picture.
                if (text.link.empty())
                    text.link.uri = image.source;
                break;
            case markdown::ImageKind::Data:
                warnings_.once(image.source, data_image_warning(image.source, image.problem));
                break;
            case markdown::ImageKind::Missing:
                warnings_.once(image.source, missing_image_warning(image.source));
                break;
            case markdown::ImageKind::Local:
                if (look.pictures && context && flush) {
                    // The text before the picture is drawn first so that it stands above. When the
                    // picture is drawn the span is done; when it fails, the description goes on as
                    // ordinary text.
                    flush(out);
                    if (picture(image, text.link, *context)) {
                        after_picture = true;
                        continue;
                    }
                } else {
                    warnings_.once(image.source,
                              unembedded_image_warning(image.source, QStringLiteral("inside a heading or a table cell")));
                }
                break;
            }
            // Asked a second time because a remote picture may have gained its link only just now.
            if (!text.link.empty() && look.links) {
                text.colour = LINK_BLUE;
                text.underline = true;
            }
            break;
        }
        }
        // Text that goes on below a picture starts at the margin, not with the space after it.
        if (after_picture && out.empty()) {
            qsizetype lead = 0;
            while (lead < text.text.size() && text.text.at(lead) == QLatin1Char(' '))
                ++lead;
            text.text.remove(0, lead);
        }
        // The flag stays up while runs come out empty, so spaces spread over several spans after a
        // picture are all removed. The first visible text ends it.
        after_picture = after_picture && text.text.isEmpty();
        // A footnote reference already carries an anchor of its own, so a waiting place passes
        // over it to the next text.
        if (!place.isEmpty() && !text.text.isEmpty() && text.anchor.isEmpty())
            text.anchor = std::exchange(place, QString());
        append(out, std::move(text));
    }
    // A place with no text after it is where the block begins.
    if (!place.isEmpty())
        pdf_->add_destination(place);
}

// Draws a picture on lines of its own and moves below it. False means that nothing was drawn and a
// warning was given; the caller then shows the description.
bool PdfBody::picture(const markdown::Image& image, const pdf::LinkTarget& link, Context& context)
{
    pdf::Document& pdf = *pdf_;
    // Where the text of the lines around it begins.
    double x = context.indent() + pdf::Document::cell_margin;
    const double max_width = RIGHT - pdf::Document::cell_margin - x;
    QString problem = markdown::local_image_problem(image.path);
    QSizeF size;
    if (problem.isEmpty()) {
        try {
            size = pdf.image_natural_size(image.path, max_width);
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
    }
    // Written as a negation so that a size that is not a number is refused along with zero and
    // negative ones.
    if (problem.isEmpty() && !(size.width() > 0 && size.height() > 0))
        problem = QStringLiteral("no size");
    if (!problem.isEmpty()) {
        warnings_.once(image.source, unembedded_image_warning(image.source, problem));
        return false;
    }
    // The size HTML asks for, in CSS pixels of 1/96 inch, within the text's width.
    const QSizeF asked =
        image::asked_size(QSize(qRound(size.width() * 1000), qRound(size.height() * 1000)), image.width, image.height);
    if (!asked.isEmpty()) {
        // CSS pixels become millimetres: 480 pixels give 127 mm. Without an asked size the natural
        // one stays. Scaling the whole size by the width's ratio keeps the proportions.
        size = asked * (25.4 / 96.0);
        if (size.width() > max_width)
            size *= max_width / size.width();
    }
    // Never taller than most of a page.
    const double max_height = (pdf.page_break_trigger() - CONTENT_TOP) * 0.9;
    // With 250 mm between the header and the page break, a picture is held to 225 mm, and its
    // width shrinks along with its height.
    if (size.height() > max_height)
        size *= max_height / size.height();
    if (context.align == Align::Center)
        x += (max_width - size.width()) / 2;
    else if (context.align == Align::Right)
        x += max_width - size.width();
    // The break comes before the marker and before the height is read, so an item's marker and its
    // picture share a page.
    if (pdf.would_break(size.height()))
        pdf.add_page();
    draw_markers(context, context.line_height);
    const double y = pdf.get_y();
    // A file that could be measured may still fail when it is embedded, so this step has a handler
    // of its own. The cursor has not moved below a picture at that point.
    try {
        pdf.image(image.path, x, y, size.height(), size.width() + 0.001);
    } catch (const std::exception& e) {
        warnings_.once(image.source, unembedded_image_warning(image.source, QString::fromUtf8(e.what())));
        return false;
    }
    pdf.add_link(x, y, size.width(), size.height(), link);
    pdf.ln(size.height() + 1);
    return true;
}

// Draws the gathered runs and empties the list, so the caller can go on filling it. With nothing
// to draw it returns before the markers, which leaves an item's marker waiting for a picture that
// comes first.
void PdfBody::draw_text(std::vector<TextSpan>& spans, Context& context, Align align)
{
    if (spans.empty())
        return;
    pdf::Document& pdf = *pdf_;
    draw_markers(context, context.line_height);
    // Needed even after draw_markers, which leaves the position alone when no marker was waiting.
    pdf.set_x(context.indent());
    pdf.multi_cell(RIGHT - context.indent(), context.line_height, spans, align);
    spans.clear();
}

void PdfBody::paragraph(const markdown::Spans& spans, Context& context, markdown::Alignment alignment)
{
    // A paragraph of places alone ("<a id>" on a line of its own) takes no room.
    if (std::all_of(spans.begin(), spans.end(), [](const Span& span) { return span.kind == SpanKind::Anchor; })) {
        // A paragraph with no spans at all also comes this way, as all_of holds for an empty
        // range. It leaves no gap and does not use up an item's marker.
        for (const Span& span : spans)
            pdf_->add_destination(span.text);
        return;
    }
    Look look;
    look.size = context.size;
    // An alert's text is the body's; its bar and title carry its colour.
    look.colour = context.quote_depth() > 0 && context.alert() == markdown::AlertKind::None ? QUOTE_TEXT : BLACK;
    std::vector<TextSpan> text;
    // Kept in the context because picture() reads it to place pictures in the same paragraph; it
    // is set back to justified at the end.
    context.align = align_of(alignment, Align::Justify);
    const auto flush = [this, &context](std::vector<TextSpan>& pending) {
        draw_text(pending, context, context.align);
    };
    add_spans(text, spans, look, flush, &context);
    // Draws what came after the last flush; in a paragraph without pictures this is usually the
    // whole text.
    draw_text(text, context, context.align);
    context.align = Align::Justify;
    if (!context.tight())
        pdf_->ln(PARAGRAPH_GAP);
}

void PdfBody::heading(const Block& block, Context& context)
{
    pdf::Document& pdf = *pdf_;
    const HeadingStyle& style = heading_style(block.level);
    Look look;
    look.size = style.size;
    look.colour = style.colour;
    look.code_colour = style.colour;
    look.bold = true;
    look.italic = style.italic;
    look.pictures = false;
    std::vector<TextSpan> spans;
    // The runs are built before anything is placed, since the number of lines decides whether the
    // heading moves to the next page.
    add_spans(spans, block.spans, look, {}, &context);
    if (spans.size() > MAX_SPANS)
        spans.resize(MAX_SPANS);

    pdf.ln(style.space_before);
    const double width = RIGHT - context.indent();
    const int lines = spans.empty() ? 1 : pdf.line_count(width, spans);
    // A heading stays with the first line after it.
    const double own = lines * style.line_height;
    // One line of a level 1 heading asks for 9 + 2 + 6 = 17 mm. A heading that would not fit even
    // on an empty page causes no break, as a new page would gain nothing.
    if (own + style.space_after + BODY_LINE <= pdf.page_break_trigger() - CONTENT_TOP
        && pdf.would_break(own + style.space_after + BODY_LINE))
        pdf.add_page();
    draw_markers(context, style.line_height);
    // Destination and outline entry come after the page break, so they point to the page where the
    // heading stands. The outline takes levels 1 to 3 as 0 to 2 and leaves out headings inside
    // notes.
    pdf.add_destination(block.anchor);
    if (!context.in_footnote && block.level <= 3)
        pdf.add_outline_entry(markdown::plain_text(block.spans).simplified(), block.level - 1);
    pdf.set_x(context.indent());
    // A heading without text still takes one line, the same as was counted for it above.
    if (spans.empty())
        pdf.ln(style.line_height);
    else
        pdf.multi_cell(width, style.line_height, spans, align_of(block.align, Align::Left));
    pdf.ln(style.space_after);
}

void PdfBody::preformatted(const QString& text, const QString& info, Context& context)
{
    pdf::Document& pdf = *pdf_;
    draw_markers(context, 5);
    PdfCodeBlockFormat format;
    format.x = context.indent() + CODE_INDENT;
    format.width = RIGHT - format.x;
    // Only the first word of the info string names the language: "cpp numbered" gives "cpp", and
    // an empty string gives no language.
    const QString language = info.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    draw_pdf_code_block(pdf, text, language, syntax_style_, format);
    pdf.ln(context.tight() ? 1 : PARAGRAPH_GAP);
}

void PdfBody::rule(Context& context)
{
    pdf::Document& pdf = *pdf_;
    draw_markers(context, context.line_height);
    pdf.ln(RULE_SPACE);
    pdf.set_draw_color(RULE_GREY.r, RULE_GREY.g, RULE_GREY.b);
    pdf.set_line_width(0.4);
    // The line stops 10 mm short of the text on both sides, and its left end follows the indent of
    // the container.
    pdf.line(context.indent() + 10, pdf.get_y(), RIGHT - 10, pdf.get_y());
    pdf.set_draw_color(0);
    pdf.set_line_width(pdf::Document::default_line_width);
    pdf.ln(RULE_SPACE);
}

void PdfBody::table(const markdown::Table& table, Context& context)
{
    // The alignments fix the number of columns. A shorter row is filled up with empty cells and
    // the extra cells of a longer one are not drawn.
    const std::size_t columns = table.alignments.size();
    if (columns == 0 || table.rows.empty())
        return;
    pdf::Document& pdf = *pdf_;
    draw_markers(context, context.line_height);

    // Builds the cells of one row at a given size. The header row is bold and white on the green
    // fill, so its links and code keep white instead of their usual colours.
    auto row_cells = [&](std::size_t r, double size) {
        const bool header = r == 0;
        Look look;
        look.size = size;
        look.colour = header ? WHITE : BLACK;
        look.code_colour = header ? WHITE : GREEN;
        look.bold = header;
        look.links = !header;
        look.pictures = false;
        std::vector<pdf::TableCell> cells(columns);
        for (std::size_t c = 0; c < columns; ++c) {
            if (c < table.rows[r].size())
                add_spans(cells[c].spans, table.rows[r][c], look, {}, &context);
            if (cells[c].spans.size() > MAX_SPANS)
                cells[c].spans.resize(MAX_SPANS);
            cells[c].align = align_of(table.alignments[c], header ? Align::Center : Align::Left);
        }
        return cells;
    };
    auto all_rows = [&](double size) {
        std::vector<std::vector<pdf::TableCell>> rows;
        rows.reserve(table.rows.size());
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            rows.push_back(row_cells(r, size));
        return rows;
    };
    // The rows are first built at full size, since only measured text shows whether the table has
    // to shrink.
    std::vector<std::vector<pdf::TableCell>> rows = all_rows(TABLE_SIZE);

    const double x = context.indent() + TABLE_INDENT;
    const double available = std::max(RIGHT - TABLE_INDENT - x, 20.0);
    ColumnWidths columns_laid = column_widths(rows, available);
    double line = TABLE_LINE;
    // Where even the longest words do not fit side by side, the table's text gets smaller (down to
    // six tenths) before a word breaks.
    if (columns_laid.words > available) {
        // The margins do not shrink with the text, so they are taken out on both sides. Three
        // columns with margins of 3 mm, longest words of 249 mm together and 180 mm of room give
        // (180 - 9) / (249 - 9) = 0.71, hence text of about 7.1 points. A result below 0.6 is
        // raised to 0.6, and words then break.
        const double margins = static_cast<double>(columns) * columns_laid.margins;
        const double scale = std::max(MIN_TABLE_SCALE, (available - margins) / (columns_laid.words - margins));
        rows = all_rows(TABLE_SIZE * scale);
        line = TABLE_LINE * scale;
        // The widths have to be measured again, because the rows now hold smaller text.
        columns_laid = column_widths(rows, available);
    }
    const std::vector<double>& widths = columns_laid.widths;

    // This refers into `rows`, so it may be taken only after the last rebuilding; assigning `rows`
    // again would leave it dangling. draw_header uses it for every page.
    const std::vector<pdf::TableCell>& header = rows.front();
    auto draw_header = [&] {
        pdf.set_fill_color(GREEN.r, GREEN.g, GREEN.b);
        pdf.set_x(x);
        pdf.table_row(widths, header, line, TABLE_PADDING, true);
        // When this runs in the middle of a row, at a page break, the row that goes on needs the
        // stripe colour and the left edge back.
        pdf.set_fill_color(STRIPE_GREY);
        pdf.set_x(x);
    };
    // The header row stays with the first row below it.
    double first_rows = pdf.table_row_height(widths, header, line, TABLE_PADDING);
    // A first row taller than 50 mm counts as 50, so a long cell does not push the whole table to
    // a new page.
    if (table.rows.size() > 1)
        first_rows += std::min(pdf.table_row_height(widths, rows[1], line, TABLE_PADDING), 50.0);
    if (first_rows <= pdf.page_break_trigger() - CONTENT_TOP && pdf.would_break(first_rows))
        pdf.add_page();
    draw_header();
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        pdf.set_fill_color(STRIPE_GREY);
        pdf.set_x(x);
        // On every page the table goes on to, the header row comes first.
        pdf.table_row(widths, rows[r], line, TABLE_PADDING, (r - 1) % 2 == 0, draw_header);
    }
    // Black is set again as the fill colour, so the stripe grey does not reach what is drawn next.
    pdf.set_fill_color(0);
    pdf.ln(context.tight() ? 1 : 4);
}

namespace {

// The widest word of a span (cut short at a length no column could hold), in its face.
double widest_word(pdf::Document& pdf, const TextSpan& span)
{
    // Finds the word with the most characters, the first of equals, and measures just that one, so
    // a long text costs a single measurement.
    qsizetype best_start = 0;
    qsizetype best_length = 0;
    const QString& text = span.text;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text.at(i).isSpace())
            ++i;
        if (i - start > best_length) {
            best_start = start;
            best_length = i - start;
        }
    }
    // A span of spaces alone, or an empty one, asks for no width.
    if (best_length == 0)
        return 0;
    pdf.set_font(span.font, span.size);
    return pdf.string_width(text.mid(best_start, std::min<qsizetype>(best_length, 200)));
}

} // namespace

// Divides the room among the columns. It returns, beside the widths, the sum of the longest words
// and the margin per column, from which table() decides whether to shrink the text. There must be
// at least one row, and each row must have as many cells as the first.
PdfBody::ColumnWidths PdfBody::column_widths(const std::vector<std::vector<pdf::TableCell>>& rows, double available)
{
    // Each column as wide as its widest text where the page allows. Else every column is at least
    // as wide as its longest word, and the room left goes first to the columns that want the
    // least more, so a short column never wraps where a long one could give way; only where even
    // the longest words do not fit side by side do they break.
    pdf::Document& pdf = *pdf_;
    const std::size_t columns = rows.front().size();
    const double margins = 2 * pdf::Document::cell_margin + 1;
    // No column starts narrower than 8 mm, so empty columns stay visible.
    std::vector<double> natural(columns, 8.0);
    std::vector<double> word(columns, 8.0);
    for (const std::vector<pdf::TableCell>& row : rows) {
        for (std::size_t c = 0; c < columns; ++c) {
            double width = 0;
            qsizetype measured = 0;
            for (const TextSpan& span : row[c].spans) {
                word[c] = std::max(word[c], widest_word(pdf, span) + margins);
                // Past 400 characters the natural width no longer matters, but the longest word is
                // still sought in every span, as it may come late.
                if (measured > 400)
                    continue;  // wider than any page already
                pdf.set_font(span.font, span.size);
                width += pdf.string_width(span.text.left(400));
                measured += span.text.size();
            }
            natural[c] = std::max(natural[c], width + margins);
        }
    }
    double natural_total = 0;
    double word_total = 0;
    double widest = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        // A word in a span skipped above may be wider than the measured text. The cap keeps the
        // lower bound from passing the upper one, which std::clamp requires.
        word[c] = std::min(word[c], natural[c]);
        natural_total += natural[c];
        word_total += word[c];
        widest = std::max(widest, natural[c]);
    }
    // A table that fits keeps its natural widths and is not stretched to the margin.
    if (natural_total <= available)
        return {natural, word_total, margins};
    // The level every column is filled to so that together they take the room there is: each
    // between its longest word and its widest text, or, where the longest words are too wide
    // together, at most its longest word (only the widest words then break).
    const bool words_fit = word_total <= available;
    // Columns with words of 20 and 30 mm and texts of 40 and 200 mm in 120 mm of room meet at
    // level 80: the first stops at 40 and the second takes 80. Words of 30, 100 and 110 mm in 180
    // mm meet at 75, which gives 30, 75 and 75.
    const auto width_at = [&](std::size_t c, double level) {
        return words_fit ? std::clamp(level, word[c], natural[c]) : std::min(level, word[c]);
    };
    double low = 0;
    double high = widest;
    // The total grows with the level, so halving the interval closes in on the right one. `low`
    // always stands for a total that fits, from its start at 0 on, so the widths taken from it
    // never exceed the room.
    for (int step = 0; step < 50; ++step) {
        const double middle = (low + high) / 2;
        double total = 0;
        for (std::size_t c = 0; c < columns; ++c)
            total += width_at(c, middle);
        (total <= available ? low : high) = middle;
    }
    std::vector<double> widths(columns);
    for (std::size_t c = 0; c < columns; ++c)
        widths[c] = width_at(c, low);
    return {widths, word_total, margins};
}

void PdfBody::footnotes()
{
    const std::vector<markdown::Footnote>& notes = document().footnotes;
    if (notes.empty())
        return;
    pdf::Document& pdf = *pdf_;
    pdf.ln(4);
    // The separating line needs 13 mm below it, its space and two lines of notes, so that it does
    // not stand alone at the foot of a page.
    if (pdf.would_break(RULE_SPACE + 2 * NOTE_LINE))
        pdf.add_page();
    pdf.set_draw_color(RULE_GREY.r, RULE_GREY.g, RULE_GREY.b);
    pdf.set_line_width(0.4);
    pdf.line(LEFT, pdf.get_y(), LEFT + 60, pdf.get_y());
    pdf.set_draw_color(0);
    pdf.set_line_width(pdf::Document::default_line_width);
    pdf.ln(RULE_SPACE);

    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        // A new context for every note, so nothing left open in one can indent the next.
        Context context;
        context.in_footnote = true;
        context.size = NOTE_SIZE;
        context.line_height = NOTE_LINE;
        // Each note is an item whose marker, its number, leads back to the first reference.
        Frame note;
        // The frame is filled by hand, as no block opens it: the number gets 7 mm at the left
        // margin and the text begins at 18 mm.
        note.kind = BlockKind::ItemStart;
        note.marker_x = LEFT;
        note.indent = LEFT + NOTE_STEP;
        note.marker_width = NOTE_STEP - 1;
        note.marker = QString::number(number) + QLatin1Char('.');
        note.marker_pending = true;
        note.marker_link.destination = reference_destination(number);
        note.marker_anchor = note_destination(number);
        context.frames.push(note);
        Walk walk{*this, context};
        render::walk_blocks(notes[i].blocks, walk);
        // The frame pushed by hand has no end block among the note's blocks, so it is closed here.
        // A note without content still shows its number that way.
        while (!context.frames.empty())
            close_container(render::closing_block(context.frames.top()->kind), context);
    }
}

// ---- the line grammar's blocks ----

void PdfBody::line(const Block& block)
{
    pdf::Document& pdf = *pdf_;
    switch (block.kind) {
    case BlockKind::HeadingLine:
        // A heading line whose text field is filled is drawn as an ordinary body line, without
        // outline entry; following_height counts it the same way.
        if (block.text.isEmpty())
            line_heading(block);
        else
            line_text(LEFT, LINE_WIDTH, block.text);
        break;
    case BlockKind::TextLine:
        line_text(LEFT, LINE_WIDTH, markdown::plain_text(block.spans));
        break;
    // A start above zero sets the count back to 1, whatever number it gives, and zero counts on
    // from the item before. The count lives in the object, since the items are separate blocks
    // with no list around them.
    case BlockKind::ItemLine: {
        // The marker as the line grammar writes it: a dash, or the item's number in its list.
        if (block.list.ordered)
            line_item_number_ = block.list.start > 0 ? 1 : line_item_number_ + 1;
        const QString marker =
            block.list.ordered ? QString::number(line_item_number_) + QStringLiteral(". ") : QStringLiteral("- ");
        line_text(ITEM_X, ITEM_WIDTH, marker + markdown::plain_text(block.spans));
        break;
    }
    case BlockKind::QuoteLine:
        // Here the text is passed as a plain string, which takes the current font and colour, so
        // both must be set before it is drawn.
        pdf.set_font(Font::HelveticaOblique, BODY_SIZE);
        pdf.set_text_color(0);
        pdf.set_x(ITEM_X);
        pdf.multi_cell(ITEM_WIDTH, BODY_LINE, markdown::plain_text(block.spans));
        break;
    case BlockKind::BlankLine:
        pdf.ln(BLANK_LINE);
        break;
    case BlockKind::CodeLines:
        draw_pdf_code_block(pdf, block.text, fence_language(block.info), syntax_style_);
        pdf.set_font(Font::Helvetica, BODY_SIZE);
        break;
    case BlockKind::TableLines:
        if (const markdown::Table* table = table_of(block))
            line_table(*table);
        break;
    case BlockKind::RuleLine:
        pdf.ln(RULE_SPACE);
        pdf.line(20, pdf.get_y(), 190, pdf.get_y());
        pdf.ln(RULE_SPACE);
        break;
    default:
        break;
    }
}

// Sets font, colour and position itself, so it does not depend on what the block before left
// behind.
void PdfBody::line_text(double x, double width, const QString& text)
{
    pdf::Document& pdf = *pdf_;
    pdf.set_font(Font::Helvetica, BODY_SIZE);
    pdf.set_text_color(0);
    pdf.set_x(x);
    pdf.multi_cell(width, BODY_LINE, text);
}

// Gives the height of the wrapped text without the space around it: a level 1 heading on two lines
// takes 18 mm. It leaves the heading's font set, so callers choose theirs again before drawing.
double PdfBody::line_heading_height(const Block& block)
{
    const LineHeadingStyle& style = line_heading_style(block.level);
    pdf_->set_font(Font::HelveticaBold, style.size);
    return pdf_->line_count(LINE_WIDTH, markdown::plain_text(block.spans)) * style.line_height;
}

// Looks ahead only while the body is being walked. At the end of the source, or in the notes,
// there is nothing to follow and the answer is null.
const Block* PdfBody::block_after(std::size_t ahead)
{
    return in_body_ ? source_->peek(ahead) : nullptr;
}

// Tells how much room a heading must find below itself: the space after it and the first line of
// what follows. Blank lines count on the way. With `chain`, headings that follow count in full and
// the search goes on behind them; without it, the first line of the next heading is enough. The
// search stops once it passes `limit`.
double PdfBody::following_height(double space_after, double limit, bool chain)
{
    double space = space_after;
    double kept = 0;  // what stays when only blank lines follow
    for (std::size_t ahead = 0; space <= limit; ++ahead) {
        const Block* next = block_after(ahead);
        if (!next)
            break;
        switch (next->kind) {
        case BlockKind::CodeLines:
            return space + CODE_LINE;
        case BlockKind::TableLines: {
            // A table that would draw nothing is passed over, and the search goes on to the block
            // after it. Of any other table the header row has to fit.
            const markdown::Table* table = table_of(*next);
            if (!table)
                continue;
            const LineTableLayout layout = line_table_layout(*pdf_, *table);
            if (layout.widths.empty())
                continue;
            pdf_->set_font(Font::HelveticaBold, layout.font_size);
            return space + pdf_->table_row_height(layout.widths, layout.header, TABLE_LINE, TABLE_PADDING);
        }
        case BlockKind::BlankLine:
            space += BLANK_LINE;
            break;
        case BlockKind::RuleLine:
            return space + 2 * RULE_SPACE;
        case BlockKind::HeadingLine: {
            if (!next->text.isEmpty())
                return space + BODY_LINE;
            // For a level 1 heading followed by a level 2 heading and text, the chain asks for 2 +
            // 3 + 7 + 1 + 6 = 19 mm, and without the chain the answer is 2 + 3 + 7 = 12 mm.
            const LineHeadingStyle& style = line_heading_style(next->level);
            if (!chain)
                return space + style.space_before + style.line_height;
            space += style.space_before + line_heading_height(*next);
            // Noted before the space after that heading is added, so that nothing is asked for
            // below the last heading of a document.
            kept = space;
            space += style.space_after;
            break;
        }
        default:
            return space + BODY_LINE;
        }
    }
    // At the end of the source the blank lines do not count, so they cannot push a last heading to
    // a new page. A sum past the limit is returned as it is and tells the caller that it would not
    // fit on any page.
    return space > limit ? space : kept;
}

void PdfBody::line_heading(const Block& block)
{
    pdf::Document& pdf = *pdf_;
    const LineHeadingStyle& style = line_heading_style(block.level);
    const QString text = markdown::plain_text(block.spans);
    // The space above is taken first, so the question whether the page would break is asked from
    // where the text will stand.
    pdf.ln(style.space_before);
    // A heading is never the last thing on a page: it goes to the next page, with its bookmark,
    // unless the first line after it fits below it (and after headings that follow directly,
    // theirs). What would not fit on a fresh page is asked for less and less.
    const double room = pdf.page_break_trigger() - CONTENT_TOP;
    const double own = line_heading_height(block);
    // A level 1 heading on one line, followed by a blank line and text, needs 9 + 2 + 4 + 6 = 21
    // mm. If the whole chain is taller than a page, only the next heading's first line counts, and
    // in the end just one line of this heading.
    double needed = own + following_height(style.space_after, room, true);
    if (needed > room)
        needed = own + following_height(style.space_after, room, false);
    if (needed > room)
        needed = style.line_height;
    if (pdf.would_break(needed))
        pdf.add_page();
    // Entered after a possible page break, so the bookmark leads to the heading's page. Levels
    // beyond 3 are entered as the third.
    pdf.add_outline_entry(text, std::clamp(block.level, 1, 3) - 1);
    // Set again because measuring this heading and the blocks after it has changed the current
    // font.
    pdf.set_font(Font::HelveticaBold, style.size);
    if (style.colour)
        pdf.set_text_color(style.colour->r, style.colour->g, style.colour->b);
    else
        pdf.set_text_color(0);
    pdf.set_x(LEFT);
    pdf.multi_cell(LINE_WIDTH, style.line_height, text);
    pdf.set_text_color(0);
    pdf.ln(style.space_after);
}

void PdfBody::line_table(const markdown::Table& table)
{
    pdf::Document& pdf = *pdf_;
    const LineTableLayout layout = line_table_layout(pdf, table);
    if (layout.widths.empty())
        return;

    // The font comes after the layout, which leaves the one it measured with; both the header and
    // the rows use the size it found.
    pdf.set_font(Font::HelveticaBold, layout.font_size);
    pdf.set_fill_color(GREEN.r, GREEN.g, GREEN.b);
    pdf.set_text_color(255);
    pdf.set_x(LINE_TABLE_X);
    pdf.table_row(layout.widths, layout.header, TABLE_LINE, TABLE_PADDING, Align::Center, true);

    // Header colours give way to the rows' black text and grey stripe, which is used for the first
    // row below the header and every second one after it.
    pdf.set_font(Font::Helvetica, layout.font_size);
    pdf.set_text_color(0);
    pdf.set_fill_color(STRIPE_GREY);
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        const bool striped = (r - 1) % 2 == 0;
        pdf.set_x(LINE_TABLE_X);
        // A row with fewer cells ends short.
        pdf.table_row(layout.widths, cell_texts(table.rows[r]), TABLE_LINE, TABLE_PADDING, Align::Left, striped);
    }
    pdf.ln(4);
}

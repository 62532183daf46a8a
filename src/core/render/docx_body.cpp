#include "core/render/docx_body.h"

#include "core/render/alert_look.h"

#include "core/render/block_walker.h"
#include "core/render/code_block.h"
#include "core/render/warning_texts.h"
#include "core/markdown/line_rules.h"
#include "core/docx/document.h"
#include "core/image/picture.h"
#include "core/io/text_io.h"
#include "core/markdown/local_image.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <optional>

using docx::Length;
using docx::Rgb;
using markdown::Block;
using markdown::BlockKind;
using markdown::Span;
using markdown::SpanKind;

namespace {

// Layout in twentieths of a point.
constexpr qint64 QUOTE_STEP = 288;     // each quote level indents 0.2 in
constexpr qint64 LIST_STEP = 360;      // each list level indents 0.25 in
constexpr qint64 HANGING = 360;        // the marker's room before an item's text
constexpr qint64 CODE_INDENT = 432;    // code blocks 0.3 in in, as the line grammar's
constexpr int MAX_LIST_LEVELS = 9;     // Word numbers nine levels; deeper items show their marker as text

constexpr Rgb GREEN{57, 167, 81};
constexpr Rgb LINK_BLUE{5, 99, 193};
constexpr Rgb RULE_GREY{204, 204, 204};
constexpr Rgb QUOTE_GREY{190, 198, 206};

const QString HYPERLINK_STYLE = QStringLiteral("Hyperlink");
const QString CODE_CHAR_STYLE = QStringLiteral("Verbatim Char");
const QString CODE_BLOCK_STYLE = QStringLiteral("Source Code");
const QString NOTE_TEXT_STYLE = QStringLiteral("footnote text");
const QString NOTE_REFERENCE_STYLE = QStringLiteral("footnote reference");
const QString CODE_FONT = QStringLiteral("Consolas");
const QString BULLET_STYLE = QStringLiteral("List Bullet");
const QString NUMBER_STYLE = QStringLiteral("List Number");

docx::Style character_style(const QString& id, const QString& name)
{
    docx::Style style;
    style.type = docx::StyleType::Character;
    style.id = id;
    style.name = name;
    style.based_on = QStringLiteral("DefaultParagraphFont");
    style.ui_priority = 99;
    return style;
}

docx::Style paragraph_style(const QString& id, const QString& name)
{
    docx::Style style;
    style.type = docx::StyleType::Paragraph;
    style.id = id;
    style.name = name;
    style.based_on = QStringLiteral("Normal");
    style.ui_priority = 99;
    return style;
}

// Word takes bookmark names of up to 40 letters, digits, "_" and "-" that begin with a letter.
bool is_word_bookmark_name(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]{0,39}$"));
    return pattern.match(name).hasMatch();
}

QString task_box(markdown::TaskState task)
{
    return task == markdown::TaskState::Checked ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ");
}

docx::ListFormat list_format(const markdown::ListInfo& list)
{
    if (!list.ordered)
        return docx::ListFormat::Bullet;
    return list.delimiter == ')' ? docx::ListFormat::DecimalParenthesis : docx::ListFormat::Decimal;
}

Rgb alert_colour(markdown::AlertKind alert)
{
    const render::AlertLook look = render::alert_look(alert);
    return Rgb{static_cast<quint8>(look.red), static_cast<quint8>(look.green), static_cast<quint8>(look.blue)};
}

void align(docx::Paragraph& paragraph, markdown::Alignment alignment)
{
    switch (alignment) {
    case markdown::Alignment::Left: paragraph.set_alignment(docx::Alignment::Left); break;
    case markdown::Alignment::Center: paragraph.set_alignment(docx::Alignment::Center); break;
    case markdown::Alignment::Right: paragraph.set_alignment(docx::Alignment::Right); break;
    case markdown::Alignment::None: break;
    }
}

docx::BorderStyle quote_border(int depth)
{
    // One line per level: nested quotes stack their lines at the left edge.
    return depth == 1 ? docx::BorderStyle::Single : depth == 2 ? docx::BorderStyle::Double : docx::BorderStyle::Triple;
}

// The first of `names` that a reference document defines as a style of `type`.
const docx::Style* reference_style(docx::Document& doc, docx::StyleType type, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString n = QString::fromLatin1(name);
        if (doc.has_style(n) && doc.style(n).type == type && doc.style(n).from_reference)
            return &doc.style(n);
    }
    return nullptr;
}

// The id of a style the document has by that name; empty when it has none.
QString style_id(docx::Document& doc, const QString& name)
{
    return doc.has_style(name) ? doc.style(name).id : QString();
}

} // namespace

struct DocxBody::Frame : render::Container {
    qint64 indent = 0;  // where the content inside begins
    // lists: the numbering instance once its first item shows; 0: markers as text
    int num_id = -1;
};

struct DocxBody::Context {
    render::ContainerStack<Frame> frames;  // open containers
    bool in_footnote = false;
    bool note_mark_pending = false;
    docx::Paragraph* last_paragraph = nullptr;  // the open block, while it is a paragraph
    qint64 text_width = 0;
    qint64 max_indent = 0;

    Frame* top() { return frames.top(); }
    qint64 indent() const { return frames.empty() ? 0 : frames.top()->indent; }
};

// Hands each block of one walk to the body, in one context.
struct DocxBody::Walk {
    DocxBody& body;
    Context& context;
    void open_container(const Block& block) { body.open_container(block, context); }
    void close_container(const Block& block) { body.close_container(block, context); }
    void leaf(const Block& block) { body.add_leaf(block, context); }
};

struct DocxBody::InlineOptions {
    bool bold = false;
    bool in_footnote = false;
    qint64 max_width = 0;  // twips a picture may take
};

DocxBody::DocxBody(markdown::Document document, int dpi, QString syntax_style, Warn warn)
    : DocxBody(std::make_unique<markdown::WholeDocument>(std::move(document)), dpi, std::move(syntax_style),
               std::move(warn))
{
}

DocxBody::DocxBody(std::unique_ptr<markdown::BlockSource> source, int dpi, QString syntax_style, Warn warn)
    : source_(std::move(source)), body_blocks_(source_->document().blocks.size()), dpi_(dpi > 0 ? dpi : 150),
      syntax_style_(std::move(syntax_style)), warnings_(std::move(warn))
{
    int generated = 0;
    auto name = [&](const QString& anchor) {
        if (!bookmarks_.contains(anchor))
            bookmarks_.insert(anchor, is_word_bookmark_name(anchor) ? anchor
                                                                    : QStringLiteral("_Heading%1").arg(++generated));
    };
    // Places named in the text (<a id>) are bookmarks too.
    auto name_places = [&](const markdown::Spans& spans) {
        for (const Span& span : spans)
            if (span.kind == SpanKind::Anchor && !span.text.isEmpty())
                name(span.text);
    };
    auto name_headings = [&](const std::vector<Block>& blocks) {
        for (const Block& block : blocks) {
            if (block.kind == BlockKind::Heading || (block.kind == BlockKind::PartStart && !block.anchor.isEmpty())) {
                name(block.anchor);
                heading_bookmarks_.insert(bookmarks_.value(block.anchor));
            }
            if (block.kind == BlockKind::Paragraph || block.kind == BlockKind::Heading)
                name_places(block.spans);
        }
    };
    name_headings(document().blocks);
    for (const markdown::Footnote& note : document().footnotes)
        name_headings(note.blocks);
    for (const markdown::Table& table : document().tables)
        for (const auto& row : table.rows)
            for (const markdown::Spans& cell : row)
                name_places(cell);
    first_note_id_.assign(document().footnotes.size(), 0);
}

void DocxBody::add_styles(docx::Document& doc) const
{
    // The line grammar's blocks are drawn in direct formatting on Word's built-in styles.
    if (document().line_grammar)
        return;
    // A reference document's style of the same name is kept: its look wins, as for the line
    // grammar's blocks.
    auto add = [&doc](const docx::Style& style) {
        if (!doc.has_style(style.name))
            doc.add_style(style);
    };
    docx::Style link = character_style(QStringLiteral("Hyperlink"), HYPERLINK_STYLE);
    link.font.color = LINK_BLUE;
    link.font.underline = true;
    add(link);

    // Inline code looks as in a line of the line grammar.
    docx::Style code = character_style(QStringLiteral("VerbatimChar"), CODE_CHAR_STYLE);
    code.font.font_name = CODE_FONT;
    code.font.color = GREEN;
    add(code);

    // Code blocks as the line grammar's: 0.3 in in, 6 pt before and after, Consolas 9 pt.
    docx::Style block = paragraph_style(QStringLiteral("SourceCode"), CODE_BLOCK_STYLE);
    block.paragraph.left_indent = Length::emu(CODE_INDENT * 635);
    block.paragraph.space_before = Length::pt(6);
    block.paragraph.space_after = Length::pt(6);
    block.font.font_name = CODE_FONT;
    block.font.size = Length::pt(9);
    add(block);

    docx::Style note_text = paragraph_style(QStringLiteral("FootnoteText"), NOTE_TEXT_STYLE);
    note_text.paragraph.space_after = Length::emu(0);
    note_text.paragraph.line_240ths = 240;
    note_text.font.size = Length::pt(10);
    add(note_text);

    docx::Style note_reference = character_style(QStringLiteral("FootnoteReference"), NOTE_REFERENCE_STYLE);
    note_reference.font.superscript = true;
    add(note_reference);
}


QString DocxBody::bookmark_of(const QString& anchor) const
{
    return bookmarks_.value(anchor);
}

void DocxBody::render(docx::Document& doc)
{
    doc_ = &doc;
    // By name: a reference document's styles of these names keep their own ids.
    link_style_ = style_id(doc, HYPERLINK_STYLE);
    code_style_ = style_id(doc, CODE_CHAR_STYLE);
    note_reference_style_ = style_id(doc, NOTE_REFERENCE_STYLE);
    // Lines of the line grammar take a reference document's own styles for links, inline code and
    // code blocks in the place of their direct formatting.
    line_styles_ = LineStyles();
    if (doc.has_reference()) {
        if (const docx::Style* style = reference_style(doc, docx::StyleType::Character, {"Hyperlink"}))
            line_styles_.link = style->id;
        if (const docx::Style* style = reference_style(doc, docx::StyleType::Character, {"Verbatim Char", "HTML Code"}))
            line_styles_.inline_code = style->id;
        if (const docx::Style* style =
                reference_style(doc, docx::StyleType::Paragraph, {"Source Code", "HTML Preformatted"}))
            line_styles_.code_block = style->name;
    }
    line_list_num_id_ = 0;
    Context context;
    context.text_width = doc.sections().back().page().text_width().twips();
    context.max_indent = context.text_width / 2;
    Walk walk{*this, context};
    render::walk_source(*source_, walk);
    if (!pending_places_.isEmpty())
        start_paragraph(context);
    write_pending_footnotes();
    doc_ = nullptr;
}

void DocxBody::add_leaf(const Block& block, Context& context)
{
    if (markdown::is_line_block(block.kind)) {
        add_line(block);
        return;
    }
    switch (block.kind) {
    case BlockKind::Paragraph:
        add_paragraph(block, context);
        break;
    case BlockKind::Heading:
        add_heading(block, context);
        break;
    case BlockKind::CodeBlock:
        add_preformatted(block.text, context, fence_language(block.info));
        break;
    case BlockKind::ThematicBreak:
        add_rule(context);
        break;
    case BlockKind::PartStart:
        add_part_start(block);
        break;
    case BlockKind::Table:
        if (const markdown::Table* table = table_of(block))
            add_table(*table, context);
        break;
    default:
        break;  // containers come through the walk apart
    }
}

const markdown::Table* DocxBody::table_of(const Block& block) const
{
    if (block.table < 0 || block.table >= static_cast<int>(document().tables.size()))
        return nullptr;
    return &document().tables[static_cast<std::size_t>(block.table)];
}

void DocxBody::open_container(const Block& block, Context& context)
{
    // A quote or list that opens a list item comes after the item's marker.
    if (block.kind != BlockKind::ItemStart)
        show_pending_marker(context);

    Frame frame = context.frames.open(block);
    frame.indent = context.indent();
    // Levels beyond half the text width keep their content but indent no further.
    auto step = [&context, &frame](qint64 amount) {
        if (frame.indent + amount <= context.max_indent)
            frame.indent += amount;
    };
    if (block.kind == BlockKind::QuoteStart)
        step(QUOTE_STEP);
    else if (block.kind == BlockKind::ItemStart)
        step(LIST_STEP);
    context.frames.push(std::move(frame));
    if (block.kind == BlockKind::QuoteStart && block.alert != markdown::AlertKind::None)
        add_alert_title(block.alert, context);
}

void DocxBody::add_alert_title(markdown::AlertKind alert, Context& context)
{
    const render::AlertLook look = render::alert_look(alert);
    docx::Paragraph& title = start_paragraph(context, text_style(context));
    title.set_space_after(Length::pt(4));
    title.add_run(look.title).set_bold().set_color(alert_colour(alert));
}

void DocxBody::close_container(const Block& block, Context& context)
{
    Frame* top = context.top();
    if (!top)
        return;
    if (block.kind == BlockKind::ItemEnd && top->marker_pending)
        start_paragraph(context, text_style(context));  // an empty item still shows its marker
    const bool tight_list = block.kind == BlockKind::ListEnd && top->list.tight;
    context.frames.pop();
    // After a tight list the next block keeps its distance, unless the list sat in a tight one.
    const Frame* outer = context.top();
    if (tight_list && context.last_paragraph && !(outer && outer->kind == BlockKind::ItemStart && outer->tight))
        context.last_paragraph->set_space_after(Length::pt(8));
}

docx::Paragraph& DocxBody::start_paragraph(Context& context, const QString& style, qint64 extra_indent)
{
    if (!context.in_footnote)
        write_pending_footnotes();
    docx::Paragraph& paragraph = doc_->add_paragraph(QString(), style);
    context.last_paragraph = &paragraph;
    for (const QString& place : std::exchange(pending_places_, {}))
        add_place(paragraph, place);
    docx::ParagraphFormat& format = paragraph.format();

    if (context.note_mark_pending) {
        paragraph.add_run().set_style(note_reference_style_).set_footnote_mark();
        paragraph.add_run(QStringLiteral(" "));
        context.note_mark_pending = false;
    }

    Frame* top = context.top();
    if (top && top->kind == BlockKind::ItemStart && top->marker_pending) {
        top->marker_pending = false;
        Frame& list = context.frames.at(context.frames.size() - 2);
        if (list.num_id < 0) {
            list.num_id = list.list_depth <= MAX_LIST_LEVELS
                ? doc_->add_list_numbering(list_format(list.list), list.list_depth - 1,
                                           list.list.ordered ? list.list.start : 1)
                : 0;
        }
        // The numbering level places the item where it belongs unless quotes (or the cap on
        // indentation) move it; only then does the paragraph say where.
        bool placed = false;
        if (list.num_id > 0) {
            format.num_id = list.num_id;
            format.num_level = list.list_depth - 1;
            placed = top->indent == LIST_STEP * list.list_depth;
        } else {
            const QString marker = list.list.ordered
                ? QString::number(top->number) + QLatin1Char(list.list.delimiter)
                : QStringLiteral("\u2022");
            paragraph.add_run(marker + QLatin1Char('\t'));
        }
        if (!placed) {
            format.left_indent = Length::emu(top->indent * 635);
            format.hanging_indent = Length::emu(HANGING * 635);
        }
        if (top->task != markdown::TaskState::None)
            paragraph.add_run(task_box(top->task));
    } else {
        // Further blocks of a list item: no marker of their own, yet part of the item.
        if (top && top->in_item)
            format.num_id = 0;
        if (context.indent() + extra_indent > 0)
            format.left_indent = Length::emu((context.indent() + extra_indent) * 635);
    }
    if (top && top->quote_depth > 0) {
        docx::Border border;
        border.style = quote_border(top->quote_depth);
        border.eighths_of_point = 12;
        // The line stays where the quote's other lines are, however far this block is indented.
        border.space_points = static_cast<int>(std::min<qint64>(31, 6 + extra_indent / 20));
        border.color = top->alert == markdown::AlertKind::None ? QUOTE_GREY : alert_colour(top->alert);
        format.left_border = border;
    }
    if (top && top->kind == BlockKind::ItemStart && top->tight)
        format.space_after = Length::emu(0);
    return paragraph;
}

QString DocxBody::text_style(const Context& context)
{
    return context.in_footnote ? NOTE_TEXT_STYLE : QString();
}

void DocxBody::show_pending_marker(Context& context)
{
    const Frame* top = context.top();
    if ((top && top->kind == BlockKind::ItemStart && top->marker_pending) || context.note_mark_pending)
        start_paragraph(context, text_style(context));
}

void DocxBody::add_paragraph(const Block& block, Context& context)
{
    // A paragraph of places alone ("<a id>" on a line of its own) shows nothing: its places go
    // with the paragraph that follows, most often the heading they name.
    if (std::all_of(block.spans.begin(), block.spans.end(), [](const Span& span) { return span.kind == SpanKind::Anchor; })) {
        for (const Span& span : block.spans)
            pending_places_ << span.text;
        return;
    }
    docx::Paragraph& paragraph = start_paragraph(context, text_style(context));
    align(paragraph, block.align);
    InlineOptions options;
    options.in_footnote = context.in_footnote;
    options.max_width = context.text_width - context.indent();
    add_spans(paragraph, block.spans, options);
}

void DocxBody::add_heading(const Block& block, Context& context)
{
    docx::Paragraph& paragraph = start_paragraph(context, QStringLiteral("Heading %1").arg(std::clamp(block.level, 1, 6)));
    const QString bookmark = bookmarks_.value(block.anchor);
    if (!bookmark.isEmpty() && placed_.insert(bookmark).second)
        paragraph.set_bookmark(bookmark);
    align(paragraph, block.align);
    InlineOptions options;
    options.in_footnote = context.in_footnote;
    options.max_width = context.text_width - context.indent();
    add_spans(paragraph, block.spans, options);
}

void DocxBody::add_preformatted(const QString& text, Context& context, const QString& language)
{
    docx::Paragraph& paragraph = start_paragraph(context, CODE_BLOCK_STYLE, CODE_INDENT);
    // Every character kept: line feeds become line breaks, tabs stay tabs. The style sets the font.
    DocxCodeBlockFormat format;
    format.paragraph_style = CODE_BLOCK_STYLE;
    add_docx_code_runs(paragraph, text, language, syntax_style_, format);
}

void DocxBody::add_part_start(const Block& block)
{
    write_pending_footnotes();
    warnings_.name_file(block.text);
    if (parts_begun_++ > 0)
        doc_->add_page_break();
    if (!block.anchor.isEmpty())
        doc_->add_paragraph().set_bookmark(bookmarks_.value(block.anchor));
}

void DocxBody::add_rule(Context& context)
{
    add_rule_paragraph(start_paragraph(context, text_style(context)));
}

void DocxBody::add_rule_paragraph(docx::Paragraph& rule)
{
    rule.set_space_before(Length::pt(12)).set_space_after(Length::pt(12));
    rule.add_run(QString(50, QChar(0x2500))).set_color(RULE_GREY);
}

void DocxBody::add_table(const markdown::Table& table, Context& context)
{
    const int columns = static_cast<int>(table.alignments.size());
    if (columns == 0 || table.rows.empty())
        return;
    show_pending_marker(context);
    write_pending_footnotes();

    // Columns as wide as their longest cell, within the room there is; the text wraps when the
    // content is wider than the page.
    const qint64 available = std::max<qint64>(context.text_width - context.indent(), 1440);
    std::vector<qint64> weights(static_cast<std::size_t>(columns), 1);
    for (const auto& row : table.rows) {
        for (int c = 0; c < columns; ++c) {
            const qint64 length = markdown::plain_text(row[static_cast<std::size_t>(c)]).size();
            weights[static_cast<std::size_t>(c)] = std::max(weights[static_cast<std::size_t>(c)], std::min<qint64>(length, 60));
        }
    }
    constexpr qint64 AVERAGE_CHARACTER = 115;   // an average character of 11 pt Calibri
    constexpr qint64 CELL_MARGINS = 216; // left and right cell margins of "Table Grid"
    std::vector<qint64> widths;
    qint64 natural_total = 0;
    for (qint64 weight : weights) {
        widths.push_back(weight * AVERAGE_CHARACTER + CELL_MARGINS);
        natural_total += widths.back();
    }
    if (natural_total > available) {
        qint64 weight_total = 0;
        for (qint64 weight : weights)
            weight_total += weight;
        const qint64 floor = std::min<qint64>(720, available / columns);
        const qint64 spare = available - floor * columns;
        for (int c = 0; c < columns; ++c)
            widths[static_cast<std::size_t>(c)] = floor + spare * weights[static_cast<std::size_t>(c)] / weight_total;
    }

    docx::Table& grid = doc_->add_table(0, widths, QStringLiteral("Table Grid"));
    grid.set_header_rows(1);
    if (context.indent() > 0)
        grid.set_indent(Length::emu(context.indent() * 635));
    context.last_paragraph = nullptr;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        docx::TableRow& row = grid.add_row();
        for (int c = 0; c < columns; ++c) {
            docx::Paragraph& cell = row[static_cast<std::size_t>(c)].paragraphs().front();
            align(cell, table.alignments[static_cast<std::size_t>(c)]);
            InlineOptions options;
            options.bold = r == 0;
            options.in_footnote = context.in_footnote;
            options.max_width = widths[static_cast<std::size_t>(c)] - CELL_MARGINS;
            add_spans(cell, table.rows[r][static_cast<std::size_t>(c)], options);
        }
        doc_->write_table_rows();
    }
    // As after the line grammar's tables, an empty paragraph follows (it also keeps two tables apart).
    start_paragraph(context, text_style(context));
}

std::optional<docx::Hyperlink> DocxBody::hyperlink(int link) const
{
    if (link < 0 || link >= static_cast<int>(document().links.size()))
        return std::nullopt;
    const markdown::Link& target = document().links[static_cast<std::size_t>(link)];
    if (target.is_internal()) {
        if (target.url.size() < 2)
            return std::nullopt;
        const QString bookmark = bookmarks_.value(target.anchor);
        return docx::Hyperlink{bookmark.isEmpty() ? target.url.mid(1) : bookmark, true};
    }
    if (target.url.isEmpty())
        return std::nullopt;
    return docx::Hyperlink{target.url, false};
}

void DocxBody::add_spans(docx::Paragraph& paragraph, const markdown::Spans& spans, const InlineOptions& options)
{
    // Text of the same look and link goes into one run.
    struct Look {
        std::uint8_t style;
        bool code;
        int link;
        bool operator==(const Look& o) const { return style == o.style && code == o.code && link == o.link; }
    };
    std::optional<Look> last;

    auto add_text = [&](const QString& text, const Span& span, bool code) {
        const Look look{span.style, code, span.link};
        if (last && *last == look && !paragraph.runs().empty()) {
            docx::Run& run = paragraph.runs().back();
            run.set_text(run.text() + text);
            return;
        }
        docx::Run& run = paragraph.add_run(text);
        if ((span.style & markdown::Strong) || options.bold)
            run.set_bold();
        if (span.style & markdown::Emphasis)
            run.set_italic();
        if (span.style & markdown::Strikethrough)
            run.set_strike();
        if (span.style & markdown::Underline)
            run.set_underline();
        run.format().superscript = span.style & markdown::Superscript;
        run.format().subscript = !(span.style & markdown::Superscript) && (span.style & markdown::Subscript);
        run.format().highlight = span.style & markdown::Highlight;
        code = code || (span.style & markdown::Monospace);
        const std::optional<docx::Hyperlink> link = hyperlink(span.link);
        if (code) {
            run.set_style(code_style_);
            if (link)
                run.set_color(LINK_BLUE).set_underline();
        } else if (link) {
            run.set_style(link_style_);
        }
        if (link)
            run.set_link(*link);
        last = look;
    };

    for (const Span& span : spans) {
        switch (span.kind) {
        case SpanKind::Text:
            add_text(span.text, span, false);
            break;
        case SpanKind::Anchor:
            add_place(paragraph, span.text);
            break;
        case SpanKind::Code:
            add_text(span.text, span, true);
            break;
        case SpanKind::SoftBreak:
            add_text(QStringLiteral(" "), span, false);
            break;
        case SpanKind::HardBreak:
            add_text(QStringLiteral("\n"), span, false);
            break;
        case SpanKind::Image:
            add_image(paragraph, span, options);
            last.reset();
            break;
        case SpanKind::FootnoteRef:
            add_footnote_reference(paragraph, span, options);
            last.reset();
            break;
        }
    }
}

void DocxBody::add_place(docx::Paragraph& paragraph, const QString& place)
{
    // A place named as a heading is (GitHub's "<a name>" before it) is the heading's.
    if (const QString bookmark = bookmarks_.value(place);
        !bookmark.isEmpty() && !heading_bookmarks_.contains(bookmark) && placed_.insert(bookmark).second)
        paragraph.add_place(bookmark);
}

const DocxBody::LoadedPicture& DocxBody::load_picture(const QString& path)
{
    // A picture used many times (a badge on every page) is read, checked and decoded once.
    if (const auto found = loaded_pictures_.constFind(path); found != loaded_pictures_.cend())
        return *found;
    LoadedPicture loaded;
    loaded.problem = markdown::local_image_problem(path, nullptr, &loaded.vector);
    if (loaded.problem.isEmpty()) {
        try {
            if (loaded.vector) {
                // Its own size can be far more pixels than any page shows (100 000 wide).
                const QByteArray bytes = read_file_bytes(path);
                loaded.media = docx::Media{bytes, QStringLiteral("png"), image::picture_size(bytes, path), 0};
            } else {
                loaded.media = docx::load_media(path);
            }
        } catch (const std::exception& e) {
            loaded.problem = QString::fromUtf8(e.what());
        }
    }
    return *loaded_pictures_.insert(path, std::move(loaded));
}

void DocxBody::add_image(docx::Paragraph& paragraph, const Span& span, const InlineOptions& options)
{
    if (span.index < 0 || span.index >= static_cast<int>(document().images.size()))
        return;
    const markdown::Image& image = document().images[static_cast<std::size_t>(span.index)];
    const QString alt = span.text.isEmpty() ? shown_image_source(image.source) : span.text;
    std::optional<docx::Hyperlink> link = hyperlink(span.link);

    auto show_alt = [&](const std::optional<docx::Hyperlink>& target) {
        docx::Run& run = paragraph.add_run(alt);
        if (target)
            run.set_style(link_style_).set_link(*target);
    };

    switch (image.kind) {
    case markdown::ImageKind::Remote:
        warnings_.once(image.source, remote_image_warning(image.source, image.problem));
        show_alt(link ? link : std::optional<docx::Hyperlink>(docx::Hyperlink{image.source, false}));
        return;
    case markdown::ImageKind::Data:
        warnings_.once(image.source, data_image_warning(image.source, image.problem));
        show_alt(link);
        return;
    case markdown::ImageKind::Missing:
        warnings_.once(image.source, missing_image_warning(image.source));
        show_alt(link);
        return;
    case markdown::ImageKind::Local:
        break;
    }

    const LoadedPicture& loaded = load_picture(image.path);
    docx::Media media = loaded.media;
    if (!loaded.problem.isEmpty()) {
        warnings_.once(image.source, unembedded_image_warning(image.source, loaded.problem));
        show_alt(link);
        return;
    }

    // Its own resolution, else the configured one; never wider than the text nor taller than a page.
    const double dpi = media.dots_per_inch >= 1 ? media.dots_per_inch : dpi_;
    double width = media.pixels.width() / dpi * 1440.0;
    double height = media.pixels.height() / dpi * 1440.0;
    // The size HTML asks for, in CSS pixels of 1/96 inch; one side alone keeps the proportions.
    const QSizeF asked = image::asked_size(media.pixels, image.width, image.height);
    if (!asked.isEmpty()) {
        width = asked.width() / 96.0 * 1440.0;
        height = asked.height() / 96.0 * 1440.0;
    }
    const docx::PageSetup& page = doc_->sections().back().page();
    const double max_width = std::max<qint64>(options.max_width, 720);
    const double max_height = std::max<double>(
        (page.height.twips() - page.margin_top.twips() - page.margin_bottom.twips()) * 0.9, 720);
    const double scale = std::min({1.0, max_width / width, max_height / height});
    width *= scale;
    height *= scale;
    const qint64 width_emu = std::max<qint64>(static_cast<qint64>(width * 635), 635);
    const qint64 height_emu = std::max<qint64>(static_cast<qint64>(height * 635), 635);
    // Stored with at most `dpi` pixels per inch of the size it shows at.
    const QSize target = image::pixels_for(QSizeF(width / 1440.0, height / 1440.0), dpi_);
    if (loaded.vector || media.pixels.width() > target.width() || media.pixels.height() > target.height()) {
        const QString key = QStringLiteral("%1\n%2x%3").arg(image.path).arg(target.width()).arg(target.height());
        if (const auto scaled = scaled_pictures_.constFind(key); scaled != scaled_pictures_.cend()) {
            media = *scaled;
        } else {
            try {
                // From the bytes read already (a PNG of the same pixels when the file was converted).
                media = docx::media_from_bytes(media.bytes, image.path, target);
            } catch (const std::exception& e) {
                // A raster picture as read stays: larger, but every pixel of it there. A vector
                // picture has no pixels but these, and is remembered as not drawn.
                if (loaded.vector) {
                    media = {};
                    warnings_.once(image.source, unembedded_image_warning(image.source, QString::fromUtf8(e.what())));
                }
            }
            scaled_pictures_.insert(key, media);
        }
        if (media.bytes.isEmpty()) {
            show_alt(link);
            return;
        }
    }
    docx::InlinePicture picture =
        doc_->add_picture(std::move(media), Length::emu(width_emu), Length::emu(height_emu));
    picture.description = alt;
    docx::Run& run = paragraph.add_run();
    run.set_picture(picture);
    if (link)
        run.set_link(*link);
}

void DocxBody::add_footnote_reference(docx::Paragraph& paragraph, const Span& span, const InlineOptions& options)
{
    if (options.in_footnote) {
        // Word nests no notes: a note's reference to a note shows its number.
        docx::Run& run = paragraph.add_run(span.text);
        run.format().superscript = true;
        return;
    }
    const int id = doc_->reserve_footnote();
    paragraph.add_run().set_style(note_reference_style_).set_footnote_reference(id);
    pending_notes_.emplace_back(id, span.index);
}

void DocxBody::write_pending_footnotes()
{
    if (pending_notes_.empty())
        return;
    const std::vector<std::pair<int, int>> notes = std::move(pending_notes_);
    pending_notes_.clear();
    for (const auto& [id, index] : notes)
        render_footnote(id, index);
}

void DocxBody::render_footnote(int id, int index)
{
    const markdown::Footnote& note = document().footnotes.at(static_cast<std::size_t>(index));
    int& first = first_note_id_[static_cast<std::size_t>(index)];
    // Each reference gets a note of its own; repeats of long notes are bounded, so a short input
    // that refers to one long note a thousand times cannot blow the document up.
    const qint64 budget = std::max<qint64>(20000, static_cast<qint64>(body_blocks_));
    const bool repeat = first != 0;
    const bool in_full = !repeat || repeated_note_blocks_ + static_cast<qint64>(note.blocks.size()) <= budget;
    if (!repeat)
        first = id;
    else if (in_full)
        repeated_note_blocks_ += static_cast<qint64>(note.blocks.size());

    doc_->begin_footnote(id);
    Context context;
    context.in_footnote = true;
    context.note_mark_pending = true;
    context.text_width = doc_->sections().back().page().text_width().twips();
    context.max_indent = context.text_width / 2;
    if (in_full) {
        Walk walk{*this, context};
        render::walk_blocks(note.blocks, walk);
    } else {
        docx::Paragraph& paragraph = start_paragraph(context, NOTE_TEXT_STYLE);
        paragraph.add_run(QStringLiteral("See note %1.").arg(first));
    }
    if (context.note_mark_pending)
        start_paragraph(context, NOTE_TEXT_STYLE);
    doc_->end_footnote();
}

// ---- the line grammar's blocks ----

void DocxBody::add_line(const Block& block)
{
    docx::Document& doc = *doc_;
    switch (block.kind) {
    case BlockKind::HeadingLine:
        if (block.text.isEmpty())
            doc.add_paragraph(markdown::plain_text(block.spans),
                              QStringLiteral("Heading %1").arg(std::clamp(block.level, 1, 6)));
        else
            doc.add_paragraph(block.text);
        break;
    case BlockKind::TextLine:
        add_line_spans(doc.add_paragraph(), block.spans);
        break;
    case BlockKind::ItemLine:
        if (block.list.ordered) {
            // Each list counts from 1 on its own; an item that goes on with a list keeps its numbering.
            if (block.list.start > 0 || line_list_num_id_ == 0)
                line_list_num_id_ = doc.restart_numbering(NUMBER_STYLE);
            doc.add_paragraph(markdown::plain_text(block.spans), NUMBER_STYLE).format().num_id = line_list_num_id_;
        } else {
            docx::Paragraph& item = doc.add_paragraph(markdown::plain_text(block.spans), BULLET_STYLE);
            // A reference's bullet style without numbering of its own gets the template's bullets.
            item.format().num_id = doc.list_numbering(BULLET_STYLE);
        }
        break;
    case BlockKind::QuoteLine: {
        docx::Paragraph& quote = doc.add_paragraph();
        quote.set_left_indent(Length::inches(0.5));
        const QString text = markdown::plain_text(block.spans);
        if (!text.isEmpty())
            quote.add_run(text).set_italic();
        break;
    }
    case BlockKind::BlankLine:
        break;
    case BlockKind::CodeLines: {
        DocxCodeBlockFormat format;
        format.paragraph_style = line_styles_.code_block;
        add_docx_code_block(doc, block.text, fence_language(block.info), syntax_style_, format);
        break;
    }
    case BlockKind::TableLines:
        if (const markdown::Table* table = table_of(block))
            add_line_table(*table);
        break;
    case BlockKind::RuleLine:
        add_rule_paragraph(doc.add_paragraph());
        break;
    default:
        break;
    }
}

void DocxBody::add_line_spans(docx::Paragraph& paragraph, const markdown::Spans& spans)
{
    // One run per inline kind the line holds, each formatted on its own.
    for (const Span& span : spans) {
        docx::Run& run = paragraph.add_run(span.text);
        if (span.kind == SpanKind::Code) {
            if (!line_styles_.inline_code.isEmpty())
                run.set_style(line_styles_.inline_code);
            else
                run.set_font_name(CODE_FONT).set_size(Length::pt(10)).set_color(GREEN);
        } else if (span.link >= 0) {
            if (!line_styles_.link.isEmpty())
                run.set_style(line_styles_.link);
            else
                run.set_color(GREEN).set_underline();
        } else {
            if (span.style & markdown::Strong)
                run.set_bold();
            if (span.style & markdown::Emphasis)
                run.set_italic();
        }
    }
}

void DocxBody::add_line_table(const markdown::Table& table)
{
    const int columns = static_cast<int>(table.alignments.size());
    if (columns == 0 || table.rows.empty())
        return;
    docx::Document& doc = *doc_;
    // Columns of equal width across the text width; cells hold their text as typed.
    docx::Table& grid = doc.add_table(1, columns, QStringLiteral("Table Grid"));
    // The header row repeats on each page the table runs onto, and readers know it as one.
    grid.set_header_rows(1);
    const std::vector<markdown::Spans>& header = table.rows.front();
    for (int c = 0; c < columns && c < static_cast<int>(header.size()); ++c) {
        docx::TableCell& cell = grid.cell(0, c);
        cell.set_text(markdown::plain_text(header[static_cast<std::size_t>(c)]));
        for (docx::Paragraph& p : cell.paragraphs()) {
            for (docx::Run& run : p.runs())
                run.set_bold();
        }
    }
    for (std::size_t r = 1; r < table.rows.size(); ++r) {
        docx::TableRow& row = grid.add_row();
        const std::vector<markdown::Spans>& cells = table.rows[r];
        for (std::size_t c = 0; c < cells.size() && c < static_cast<std::size_t>(columns); ++c)
            row[c].set_text(markdown::plain_text(cells[c]));
        doc.write_table_rows();
    }
    doc.add_paragraph();
}

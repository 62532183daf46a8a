/*
 * Turns HTML found in Markdown into the document's blocks and spans, with gumbo doing the parsing.
 * HtmlBlockReader::read takes one block of HTML, parses it in pieces and has a BlockBuilder walk
 * each tree, appending to the caller's blocks while links, images and tables go to lists in the
 * shared document and are referred to by index. Aligning elements left open at the end of one read
 * are opened again in the next, so blocks must be read in document order. For HTML within a line,
 * parse_html_tag reads one tag, and InlineHtml keeps the stack of tags still open.
 */
#include "core/markdown/html_reader.h"

#include "core/markdown/emoji_shortcodes.h"
#include "core/markdown/local_image.h"

#include <gumbo.h>

#include <QSet>

#include <algorithm>
#include <memory>

namespace markdown {

namespace {

// gumbo's tree building takes time in proportion to the square of the nesting, so HTML of more
// tags than this is read in pieces of at most this many tags (each piece's elements closed at its
// end): however deep or long the HTML, the time stays in proportion to its length.
constexpr qsizetype MAX_TAGS_PER_PARSE = 400;

// ---- gumbo ----

struct Parsed {
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput* output = nullptr;
    QByteArray utf8;  // gumbo points into it

    explicit Parsed(const QString& html) : utf8(html.toUtf8())
    {
        // Parsing as the content of a body element keeps gumbo from adding a head and body of its
        // own around the fragment. No parse errors are collected, since none are read.
        options.fragment_context = GUMBO_TAG_BODY;
        options.max_errors = 0;
        output = gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    ~Parsed()
    {
        if (output)
            gumbo_destroy_output(&options, output);
    }
    // A copy would destroy the same output twice.
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;

    GumboNode* root() const { return output ? output->root : nullptr; }
};

QString piece(const GumboStringPiece& text)
{
    return QString::fromUtf8(text.data, static_cast<qsizetype>(text.length));
}

// An element's name in lower case: gumbo's for the elements it knows, the source's for others
// (a JSX-like <PagesOnly> is "pagesonly").
QString element_name(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    return piece(original).toLower();
}

QHash<QString, QString> attributes_of(const GumboElement& element)
{
    QHash<QString, QString> out;
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out.insert(QString::fromUtf8(attribute->name).toLower(), QString::fromUtf8(attribute->value));
    }
    return out;
}

HtmlTag tag_of(const GumboElement& element)
{
    return {element_name(element), false, false, attributes_of(element)};
}

std::vector<GumboNode*> children_of(const GumboNode* node)
{
    std::vector<GumboNode*> out;
    // The node's v is a union: its element member may be read just for elements and templates, so
    // nodes of other types give an empty list.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return out;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        out.push_back(static_cast<GumboNode*>(children.data[i]));
    return out;
}

// Every character of text below `node`, as written (for <pre>).
void append_text_content(const GumboNode* node, QString& out)
{
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        out += QString::fromUtf8(node->v.text.text);
        return;
    case GUMBO_NODE_ELEMENT:
        if (node->v.element.tag == GUMBO_TAG_BR) {
            out += QLatin1Char('\n');
            return;
        }
        for (const GumboNode* child : children_of(node))
            append_text_content(child, out);
        return;
    default:
        return;
    }
}

// Runs of HTML white space as one space.
QString collapsed(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        // A no-break space is not in this list and stays as written. "a \n b" becomes "a b"; a run
        // split over two text nodes is joined later, in add_text.
        const bool is_space = c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t')
                              || c == QLatin1Char('\r') || c == QLatin1Char('\f');
        if (is_space) {
            if (!space)
                out += QLatin1Char(' ');
            space = true;
        } else {
            out += c;
            space = false;
        }
    }
    return out;
}

int pixels_of(const QString& value)
{
    // "200", "200px"; a percentage or anything else asks for nothing.
    const QString v = value.trimmed();
    qsizetype digits = 0;
    while (digits < v.size() && v.at(digits).isDigit())
        ++digits;
    // Digits followed by anything but "px" give 0: "50%" and "12.5" both do.
    if (digits == 0 || (digits < v.size() && v.mid(digits).trimmed().compare(QLatin1String("px"), Qt::CaseInsensitive) != 0))
        return 0;
    // toInt gives 0 for a number too large for an int, so a huge value asks for nothing, while
    // "200000" is cut to 100000.
    return std::min(v.left(digits).toInt(), 100000);
}

// Elements that hold blocks: they end the paragraph before them and the one inside them.
bool is_block_box(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_LI:
        return true;
    default:
        return false;
    }
}

bool aligns(const GumboElement& element)
{
    return element.tag == GUMBO_TAG_CENTER
           || (is_block_box(element.tag) && html_alignment(tag_of(element)) != Alignment::None);
}

// The start tag that opens an element again in front of the next block: its name and the
// attribute that aligns.
QString start_tag_again(const GumboElement& element)
{
    const HtmlTag tag = tag_of(element);
    QString out = QLatin1Char('<') + tag.name;
    // Just the alignment is carried over; class, id and the rest are left out. Escaping keeps a
    // quote in the value from ending the attribute early.
    if (tag.attributes.contains(QStringLiteral("align")))
        out += QStringLiteral(" align=\"%1\"").arg(tag.attributes.value(QStringLiteral("align")).toHtmlEscaped());
    return out + QLatin1Char('>');
}

// ---- the blocks of one piece of HTML ----

class BlockBuilder {
public:
    BlockBuilder(HtmlBlockReader::Context& context, std::vector<Block>& out) : context_(context), out_(out) {}

    void walk(const GumboNode* node)
    {
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            for (const GumboNode* child : children_of(node))
                walk(child);
            return;
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            add_text(QString::fromUtf8(node->v.text.text));
            return;
        case GUMBO_NODE_ELEMENT:
            element(node);
            return;
        case GUMBO_NODE_COMMENT:
        case GUMBO_NODE_TEMPLATE:
            return;
        }
    }

    // Must follow the walk: a paragraph still open at the end of the HTML is trimmed, and removed
    // if empty, just here.
    void finish() { close_paragraph(); }

private:
    void walk_children(const GumboNode* node)
    {
        for (const GumboNode* child : children_of(node))
            walk(child);
    }

    void element(const GumboNode* node)
    {
        const GumboElement& e = node->v.element;
        const QString name = element_name(e);
        if (is_dropped_with_content(name))
            return;
        switch (e.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
            walk_children(node);
            return;
        case GUMBO_TAG_BR:
            add_span(SpanKind::HardBreak, QString());
            return;
        case GUMBO_TAG_IMG:
            image(tag_of(e));
            return;
        case GUMBO_TAG_A:
            anchor_or_link(node);
            return;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            // A heading or cell holds spans, not blocks, so a heading within one gives just its
            // text. Lists, tables, quotes and pre below follow the same rule, and an hr is left
            // out.
            if (inline_target_) {
                walk_children(node);
                return;
            }
            // H1 to H6 stand in a row in gumbo's enum: for H3 the difference is 2 and the level 3.
            heading(node, static_cast<int>(e.tag - GUMBO_TAG_H1) + 1);
            return;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
            if (inline_target_) {
                walk_children(node);
                return;
            }
            list(node);
            return;
        case GUMBO_TAG_TABLE:
            if (inline_target_) {
                walk_children(node);
                return;
            }
            table(node);
            return;
        case GUMBO_TAG_BLOCKQUOTE:
            if (inline_target_) {
                walk_children(node);
                return;
            }
            // The open paragraph ends before each marker; otherwise text on the two sides of a
            // marker would land in one paragraph.
            close_paragraph();
            add_block(BlockKind::QuoteStart);
            walk_children(node);
            close_paragraph();
            add_block(BlockKind::QuoteEnd);
            return;
        case GUMBO_TAG_PRE:
            if (inline_target_) {
                walk_children(node);
                return;
            }
            preformatted(node);
            return;
        case GUMBO_TAG_HR:
            if (inline_target_)
                return;
            close_paragraph();
            add_block(BlockKind::ThematicBreak);
            return;
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_DT:
            // A bold line of its own.
            close_paragraph();
            styles_.push_back(Strong);
            walk_children(node);
            styles_.pop_back();
            close_paragraph();
            return;
        default:
            break;
        }
        // Two p elements in a cell, "a" and "b", give "a", a hard break and "b". At the start of
        // the target no break is added, so the cell does not open with an empty line.
        if (is_block_box(e.tag) && inline_target_) {
            // Paragraphs within a cell or heading: one line each.
            if (!at_line_start())
                add_span(SpanKind::HardBreak, QString());
            walk_children(node);
            return;
        }
        if (is_block_box(e.tag)) {
            close_paragraph();
            const Alignment align = html_alignment(tag_of(e));
            // None is not pushed, so a div without an alignment leaves that of the elements around
            // it in force. The pop below tests the same value to keep the stack in step.
            if (align != Alignment::None)
                aligns_.push_back(align);
            walk_children(node);
            close_paragraph();
            if (align != Alignment::None)
                aligns_.pop_back();
            return;
        }
        // Inline elements, and every element this reader does not know: their text, in the look
        // the element gives it.
        const std::uint8_t style = html_style_of(name);
        // Pushed even when it is 0, so that the pop below matches a push. Blocks inside an inline
        // element are still walked as blocks.
        styles_.push_back(style);
        walk_children(node);
        styles_.pop_back();
    }

    // Reads both uses of an a element: a place to link to, a link, or both at once. The place
    // comes first, so its span does not carry this element's own link.
    void anchor_or_link(const GumboNode* node)
    {
        const HtmlTag tag = tag_of(node->v.element);
        for (const char* name : {"id", "name"}) {
            const QString place = tag.attributes.value(QString::fromLatin1(name)).trimmed();
            if (!place.isEmpty()) {
                // id wins over name, as the loop stops at the first that is not blank. trim() does
                // not remove an Anchor span, so a paragraph holding nothing but this place
                // survives close_paragraph.
                add_span(SpanKind::Anchor, place);
                if (context_.place)
                    context_.place(place);
                break;
            }
        }
        const auto href = tag.attributes.constFind(QStringLiteral("href"));
        if (href == tag.attributes.cend()) {
            walk_children(node);
            return;
        }
        Link link;
        link.url = href->trimmed();
        link.title = tag.attributes.value(QStringLiteral("title"));
        context_.document->links.push_back(std::move(link));
        // Spans refer to a link by its index, so the link is added to the document first and size
        // - 1 is its place. While the index is on top of links_, spans added inside the element
        // get it.
        links_.push_back(static_cast<int>(context_.document->links.size()) - 1);
        walk_children(node);
        links_.pop_back();
    }

    void image(const HtmlTag& tag)
    {
        Image picture = html_image(tag, context_.folder);
        if (picture.source.isEmpty())
            return;
        // A centred picture that begins a paragraph centres it.
        if (!inline_target_ && !paragraph_ && html_alignment(tag) == Alignment::Center)
            open_paragraph(Alignment::Center);
        context_.document->images.push_back(std::move(picture));
        add_span(SpanKind::Image, tag.attributes.value(QStringLiteral("alt")));
        spans().back().index = static_cast<int>(context_.document->images.size()) - 1;
    }

    void heading(const GumboNode* node, int level)
    {
        close_paragraph();
        Block heading;
        heading.kind = BlockKind::Heading;
        heading.level = level;
        heading.align = current_alignment(tag_of(node->v.element));
        // The heading is still a local here and enters out_ once complete, so nothing in its
        // content can move the spans that inline_target_ points to.
        with_inline_target(heading.spans, [&] { walk_children(node); });
        trim(heading.spans);
        // An id in the HTML is used as it stands, apart from outer white space, and reported as a
        // place. heading_id is asked just when there is none, with the text left after trimming.
        // Both callbacks are optional.
        const QString id = tag_of(node->v.element).attributes.value(QStringLiteral("id")).trimmed();
        if (!id.isEmpty()) {
            heading.anchor = id;
            if (context_.place)
                context_.place(id);
        } else if (context_.heading_id) {
            heading.anchor = context_.heading_id(plain_text(heading.spans));
        }
        out_.push_back(std::move(heading));
    }

    void list(const GumboNode* node)
    {
        close_paragraph();
        Block start;
        start.kind = BlockKind::ListStart;
        start.list.ordered = node->v.element.tag == GUMBO_TAG_OL;
        const QString first = tag_of(node->v.element).attributes.value(QStringLiteral("start"));
        bool number = false;
        const int from = first.toInt(&number);
        start.list.start = number ? from : 1;
        start.list.tight = true;
        out_.push_back(std::move(start));
        for (const GumboNode* child : children_of(node)) {
            const bool item = child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_LI;
            if (!item && child->type != GUMBO_NODE_ELEMENT)
                continue;  // white space between the items
            // An element directly in a list that is no li, such as a nested ul, gets an item of
            // its own, so ItemStart and ItemEnd stay paired around all content of the list.
            add_block(BlockKind::ItemStart);
            if (item)
                walk_children(child);
            else
                walk(child);
            // Without this the item's last paragraph would stay open past ItemEnd and take in text
            // of the next item.
            close_paragraph();
            add_block(BlockKind::ItemEnd);
        }
        add_block(BlockKind::ListEnd);
    }

    // Rows come in source order, also across head, body and foot. Cells are not entered, so rows
    // of a table nested in a cell stay out.
    void collect_rows(const GumboNode* node, std::vector<const GumboNode*>& rows)
    {
        for (const GumboNode* child : children_of(node)) {
            if (child->type != GUMBO_NODE_ELEMENT)
                continue;
            switch (child->v.element.tag) {
            case GUMBO_TAG_TR: rows.push_back(child); break;
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT: collect_rows(child, rows); break;
            default: break;
            }
        }
    }

    void table(const GumboNode* node)
    {
        close_paragraph();
        for (const GumboNode* child : children_of(node)) {
            // A caption is a line of its own above the table.
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_CAPTION) {
                walk_children(child);
                close_paragraph();
            }
        }
        std::vector<const GumboNode*> row_nodes;
        collect_rows(node, row_nodes);
        Table table;
        for (const GumboNode* row : row_nodes) {
            std::vector<Spans> cells;
            for (const GumboNode* cell : children_of(row)) {
                if (cell->type != GUMBO_NODE_ELEMENT
                    || (cell->v.element.tag != GUMBO_TAG_TD && cell->v.element.tag != GUMBO_TAG_TH))
                    continue;
                Spans spans;
                with_inline_target(spans, [&] { walk_children(cell); });
                trim(spans);
                cells.push_back(std::move(spans));
                // A cell over several columns keeps its text in the first; the others stay empty.
                bool number = false;
                const int span = tag_of(cell->v.element).attributes.value(QStringLiteral("colspan")).toInt(&number);
                // A colspan of 3 adds two empty cells. The cap bounds what one attribute can make,
                // at 63 extra cells; a missing, zero or negative value adds none.
                for (int extra = 1; number && extra < std::min(span, 64); ++extra)
                    cells.emplace_back();
            }
            table.rows.push_back(std::move(cells));
        }
        std::size_t columns = 0;
        for (const std::vector<Spans>& row : table.rows)
            columns = std::max(columns, row.size());
        if (columns == 0)
            return;
        // Short rows are filled with empty cells, so that all rows have the same length: rows of 2
        // and 3 cells both end with 3.
        for (std::vector<Spans>& row : table.rows)
            row.resize(columns);
        table.alignments.assign(columns, Alignment::None);
        Block block;
        block.kind = BlockKind::Table;
        block.table = static_cast<int>(context_.document->tables.size());
        context_.document->tables.push_back(std::move(table));
        out_.push_back(std::move(block));
    }

    void preformatted(const GumboNode* node)
    {
        close_paragraph();
        QString text;
        // Taken straight from the nodes, not through add_text, so spaces and line ends stay as
        // written and no emoji are put in.
        append_text_content(node, text);
        // The line end right after <pre> is no part of its text, nor are the last ones.
        if (text.startsWith(QLatin1Char('\n')))
            text.remove(0, 1);
        while (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        Block code;
        code.kind = BlockKind::CodeBlock;
        code.text = text;
        // "language-python" on the <pre> or the <code> inside it names the language.
        const GumboNode* holder = node;
        // The single child counts just when it is an element. With text beside it, holder stays
        // the pre itself and the loop reads the same class twice, without effect.
        const std::vector<GumboNode*> children = children_of(node);
        if (children.size() == 1 && children.front()->type == GUMBO_NODE_ELEMENT)
            holder = children.front();
        for (const GumboNode* with_class : {node, holder}) {
            const QString classes = tag_of(with_class->v.element).attributes.value(QStringLiteral("class"));
            for (const QString& name : classes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // 9 is the length of "language-": "language-cpp" gives "cpp". The pre comes first,
                // and the first name found stays.
                if (name.startsWith(QLatin1String("language-")) && code.info.isEmpty())
                    code.info = name.mid(9);
            }
        }
        out_.push_back(std::move(code));
    }

    // ---- inline content ----

    template <typename Walk>
    void with_inline_target(Spans& target, Walk walk)
    {
        // The former target is put back afterwards, which ends the redirection. While a target is
        // set no paragraph is open: heading() and table() close theirs first, and spans() opens
        // none.
        Spans* outer = inline_target_;
        inline_target_ = &target;
        walk();
        inline_target_ = outer;
    }

    void open_paragraph(Alignment align)
    {
        Block paragraph;
        paragraph.kind = BlockKind::Paragraph;
        paragraph.align = align;
        out_.push_back(std::move(paragraph));
        paragraph_ = out_.size() - 1;
    }

    // Where inline content goes: the heading or cell being read, else the open paragraph (one
    // opens, in the alignment in force, when none is).
    Spans& spans()
    {
        if (inline_target_)
            return *inline_target_;
        if (!paragraph_)
            open_paragraph(aligns_.empty() ? Alignment::None : aligns_.back());
        return out_[*paragraph_].spans;
    }

    // Nothing is on the current line yet.
    bool at_line_start() const
    {
        // Asks without calling spans(), which would open a paragraph as a side effect.
        const Spans* target = inline_target_ ? inline_target_ : (paragraph_ ? &out_[*paragraph_].spans : nullptr);
        return !target || target->empty() || target->back().kind == SpanKind::HardBreak;
    }

    std::uint8_t style() const
    {
        std::uint8_t bits = 0;
        for (std::uint8_t s : styles_)
            bits |= s;
        return bits;
    }

    void add_text(const QString& raw)
    {
        QString text = collapsed(raw);
        // No line begins with white space, so white space alone opens no paragraph.
        if (at_line_start() && text.startsWith(QLatin1Char(' ')))
            text.remove(0, 1);
        // This has to come before spans() below, or white space between two blocks would open an
        // empty paragraph.
        if (text.isEmpty())
            return;
        if (!(style() & Monospace))
            text = with_emoji(text);
        Spans& target = spans();
        const int link = links_.empty() ? -1 : links_.back();
        if (!target.empty()) {
            Span& last = target.back();
            // Text that goes on with the same look and link extends the last span: "a" followed by
            // "b" from an element without a look becomes one span "ab". Breaks, images and anchors
            // end such a run.
            if (last.kind == SpanKind::Text && last.style == style() && last.link == link) {
                // One space where two runs of white space meet.
                if (last.text.endsWith(QLatin1Char(' ')) && text.startsWith(QLatin1Char(' ')))
                    text.remove(0, 1);
                last.text += text;
                return;
            }
        }
        Span span;
        span.style = style();
        span.link = link;
        span.text = text;
        target.push_back(std::move(span));
    }

    void add_span(SpanKind kind, const QString& text)
    {
        Span span;
        span.kind = kind;
        span.style = style();
        span.link = links_.empty() ? -1 : links_.back();
        span.text = text;
        // Unlike white space, a span of any kind opens a paragraph when none is open. A br alone
        // thus makes one, which close_paragraph trims to nothing and removes.
        spans().push_back(std::move(span));
    }

    // Spaces at the ends of inline content go.
    static void trim(Spans& spans)
    {
        // Text spans emptied by the cut are dropped, so spaces are followed back across changes of
        // style: "a" and a bold " " leave just "a". White space at the beginning is left to
        // add_text.
        while (!spans.empty() && spans.back().kind == SpanKind::Text) {
            QString& text = spans.back().text;
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            if (!text.isEmpty())
                break;
            spans.pop_back();
        }
        while (!spans.empty() && spans.back().kind == SpanKind::HardBreak)
            spans.pop_back();
    }

    // Other blocks are appended after a call to this, so the open paragraph is the last block of
    // out_ and erasing it moves no other. With none open it does nothing.
    void close_paragraph()
    {
        if (paragraph_) {
            Spans& spans = out_[*paragraph_].spans;
            trim(spans);
            if (spans.empty())
                out_.erase(out_.begin() + static_cast<std::ptrdiff_t>(*paragraph_));
        }
        paragraph_.reset();
    }

    Alignment current_alignment(const HtmlTag& tag) const
    {
        const Alignment own = html_alignment(tag);
        if (own != Alignment::None)
            return own;
        return aligns_.empty() ? Alignment::None : aligns_.back();
    }

    Block& add_block(BlockKind kind)
    {
        out_.emplace_back();
        out_.back().kind = kind;
        return out_.back();
    }

    HtmlBlockReader::Context& context_;
    std::vector<Block>& out_;
    // An index, since growth of out_ would leave a pointer dangling.
    std::optional<std::size_t> paragraph_;  // the open paragraph in out_
    Spans* inline_target_ = nullptr;        // a heading's or a cell's content, while it is read
    std::vector<std::uint8_t> styles_;
    std::vector<int> links_;
    std::vector<Alignment> aligns_;
};

// The parts of `html` to parse one at a time: cut before a "<" once a part holds enough tags.
QStringList pieces_of(const QString& html)
{
    // Each "<" counts, in start and end tags alike, so 1000 of them give parts of 400, 400 and
    // 200. The parts joined give html again, and html without a "<" is one part.
    QStringList pieces;
    qsizetype start = 0;
    qsizetype tags = 0;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html.at(i) != QLatin1Char('<'))
            continue;
        if (++tags > MAX_TAGS_PER_PARSE) {
            pieces << html.mid(start, i - start);
            start = i;
            tags = 1;
        }
    }
    pieces << html.mid(start);
    return pieces;
}

} // namespace

namespace {

bool is_tag_name_char(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
           || c == QLatin1Char(':');
}

bool is_html_space(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
           || c == QLatin1Char('\f');
}

// A start tag's attributes, read as written (cmark hands over whole, well-formed tags). Values
// with character references are left to gumbo.
void read_attributes(const QString& text, qsizetype i, HtmlTag& tag)
{
    // The caller has checked that the text ends with ">"; stopping in front of it keeps it out of
    // the last value.
    const qsizetype end = text.size() - 1;  // the ">"
    while (i < end) {
        while (i < end && (is_html_space(text.at(i)) || text.at(i) == QLatin1Char('/')))
            ++i;
        const qsizetype name_start = i;
        while (i < end && !is_html_space(text.at(i)) && text.at(i) != QLatin1Char('=') && text.at(i) != QLatin1Char('/'))
            ++i;
        // Nothing was consumed: the end is reached or a "=" stands without a name. Leaving here
        // also keeps the loop from running on the spot.
        if (i == name_start)
            break;
        const QString name = text.mid(name_start, i - name_start).toLower();
        while (i < end && is_html_space(text.at(i)))
            ++i;
        QString value;
        if (i < end && text.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < end && is_html_space(text.at(i)))
                ++i;
            if (i < end && (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\''))) {
                const QChar quote = text.at(i++);
                const qsizetype close = text.indexOf(quote, i);
                const qsizetype value_end = close < 0 || close > end ? end : close;
                value = text.mid(i, value_end - i);
                i = value_end + 1;
            } else {
                const qsizetype value_start = i;
                // Just white space ends an unquoted value; a "/" belongs to it, so href=/a/b is
                // read whole.
                while (i < end && !is_html_space(text.at(i)))
                    ++i;
                value = text.mid(value_start, i - value_start);
            }
        }
        // The first of two attributes with the same name counts, as in HTML.
        if (!tag.attributes.contains(name))
            tag.attributes.insert(name, value);
    }
}

} // namespace

// A comment or declaration gives nothing, as the name must begin with a letter. The two ends are
// checked for "<" and ">" but not what lies between, so html should hold a single tag.
std::optional<HtmlTag> parse_html_tag(const QString& html)
{
    const QString text = html.trimmed();
    if (text.size() < 3 || text.at(0) != QLatin1Char('<') || !text.endsWith(QLatin1Char('>')))
        return std::nullopt;
    HtmlTag tag;
    qsizetype i = 1;
    if (text.at(1) == QLatin1Char('/')) {
        tag.end = true;
        i = 2;
    }
    if (i >= text.size() || !text.at(i).isLetter())
        return std::nullopt;
    const qsizetype name_start = i;
    while (i < text.size() && is_tag_name_char(text.at(i)))
        ++i;
    tag.name = text.mid(name_start, i - name_start).toLower();
    if (tag.end)
        return tag;
    tag.self_closing = text.endsWith(QLatin1String("/>"));
    if (!text.contains(QLatin1Char('&'))) {
        read_attributes(text, i, tag);
        return tag;
    }
    // Character references in values, decoded as a browser does.
    const Parsed parsed(text);
    if (const GumboNode* root = parsed.root()) {
        for (const GumboNode* child : children_of(root)) {
            if (child->type == GUMBO_NODE_ELEMENT) {
                // Name and flags stay as read above; gumbo supplies the attributes alone. A value
                // like "?a=1&amp;b=2" comes out as "?a=1&b=2".
                tag.attributes = attributes_of(child->v.element);
                break;
            }
        }
    }
    return tag;
}

// Elements that have no end tag, so nothing may wait for one. The name must be in lower case, as
// element_name and parse_html_tag give it.
bool is_void_element(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("area"), QStringLiteral("base"),  QStringLiteral("br"),     QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),   QStringLiteral("img"),    QStringLiteral("input"),
        QStringLiteral("link"), QStringLiteral("meta"),  QStringLiteral("source"), QStringLiteral("track"),
        QStringLiteral("wbr"),
    };
    return names.contains(name);
}

bool is_dropped_with_content(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("script"), QStringLiteral("style"),  QStringLiteral("template"), QStringLiteral("noscript"),
        QStringLiteral("head"),   QStringLiteral("title"),  QStringLiteral("iframe"),   QStringLiteral("object"),
        QStringLiteral("svg"),    QStringLiteral("math"),   QStringLiteral("select"),   QStringLiteral("textarea"),
    };
    return names.contains(name);
}

bool InlineHtml::open(const QString& name, std::uint8_t style, bool link, bool drops)
{
    // However many tags a paragraph leaves open, each end tag looks back this far at most.
    constexpr std::size_t MAX_OPEN = 512;
    // A refused tag leaves no entry, so its end tag may later find no match, or an outer element
    // of the same name.
    if (open_.size() >= MAX_OPEN)
        return false;
    // The entry stores the look in force before it joined with its own: an i opened in a b holds
    // both Emphasis and Strong. Dropping is passed on inwards in the same way.
    open_.push_back({name, static_cast<std::uint8_t>(this->style() | style), link, drops || dropping()});
    return true;
}

// Looks from the innermost entry outwards and not below floor, so an end tag cannot close what was
// opened beneath it. Elements opened after the match close with it: with b and i open, closing b
// removes both. With no match nothing changes. The result is the number of links closed.
int InlineHtml::close(const QString& name, std::size_t floor)
{
    for (std::size_t i = open_.size(); i-- > floor;) {
        if (open_[i].name == name)
            return close_to(i);
    }
    return 0;
}

int InlineHtml::close_to(std::size_t depth)
{
    int links = 0;
    while (open_.size() > depth) {
        links += open_.back().link ? 1 : 0;
        open_.pop_back();
    }
    return links;
}

std::uint8_t html_style_of(const QString& name)
{
    static const QHash<QString, std::uint8_t> styles = {
        {QStringLiteral("b"), Strong},           {QStringLiteral("strong"), Strong},
        {QStringLiteral("i"), Emphasis},         {QStringLiteral("em"), Emphasis},
        {QStringLiteral("cite"), Emphasis},      {QStringLiteral("var"), Emphasis},
        {QStringLiteral("dfn"), Emphasis},       {QStringLiteral("u"), Underline},
        {QStringLiteral("ins"), Underline},      {QStringLiteral("s"), Strikethrough},
        {QStringLiteral("del"), Strikethrough},  {QStringLiteral("strike"), Strikethrough},
        {QStringLiteral("mark"), Highlight},     {QStringLiteral("code"), Monospace},
        {QStringLiteral("kbd"), Monospace},      {QStringLiteral("samp"), Monospace},
        {QStringLiteral("tt"), Monospace},       {QStringLiteral("sub"), Subscript},
        {QStringLiteral("sup"), Superscript},    {QStringLiteral("summary"), Strong},
    };
    return styles.value(name, 0);
}

Image html_image(const HtmlTag& img, const QDir& folder)
{
    const QString source = img.attributes.value(QStringLiteral("src")).trimmed();
    if (source.isEmpty())
        return {};
    Image image = resolve_image(source, img.attributes.value(QStringLiteral("title")), folder);
    image.width = pixels_of(img.attributes.value(QStringLiteral("width")));
    image.height = pixels_of(img.attributes.value(QStringLiteral("height")));
    return image;
}

// The name center decides before any align attribute. "middle" counts as centre, and a value such
// as "justify" gives None, which leaves the alignment around the element in force.
Alignment html_alignment(const HtmlTag& element)
{
    if (element.name == QLatin1String("center"))
        return Alignment::Center;
    const QString align = element.attributes.value(QStringLiteral("align")).trimmed().toLower();
    if (align == QLatin1String("center") || align == QLatin1String("middle"))
        return Alignment::Center;
    if (align == QLatin1String("right"))
        return Alignment::Right;
    if (align == QLatin1String("left"))
        return Alignment::Left;
    return Alignment::None;
}

namespace {

bool is_comments_alone(const QString& html)
{
    qsizetype at = 0;
    const qsizetype n = html.size();
    while (at < n) {
        if (html.at(at).isSpace()) {
            ++at;
            continue;
        }
        if (!QStringView(html).mid(at).startsWith(QLatin1String("<!--")))
            return false;
        // Searching from at + 4 keeps the dashes of "<!--" from serving as part of the end.
        const qsizetype end = html.indexOf(QLatin1String("-->"), at + 4);
        if (end < 0)
            return true;  // an unclosed comment runs to the end
        at = end + 3;
    }
    return true;
}

} // namespace

HtmlBlockReader::HtmlBlockReader(Context context) : context_(std::move(context)) {}

// Appends to blocks and leaves open_ ready for the next call. Comments alone return before open_
// is touched, so an element left open earlier stays open across them.
void HtmlBlockReader::read(const QString& html, std::vector<Block>& blocks)
{
    // Blocks of comments alone (pages keep their metadata in them) need no parser.
    if (is_comments_alone(html))
        return;
    // The elements left open by the blocks before open again in front of this one, so that its
    // end tags close them.
    QString reopened;
    // open_ runs from the outermost element inwards, so the tags nest as they did.
    for (const OpenElement& open : open_)
        reopened += open.start_tag;
    const QStringList pieces = pieces_of(html);
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const bool last = p + 1 == pieces.size();
        const Parsed parsed(p == 0 ? reopened + pieces[p] : pieces[p]);
        if (!parsed.root())
            continue;
        BlockBuilder builder(context_, blocks);
        builder.walk(parsed.root());
        builder.finish();
        if (!last)
            continue;
        // What stays open at the end: the elements on the way down to the last node that were
        // not closed by an end tag of their own.
        open_.clear();
        const GumboNode* node = parsed.root();
        // A node can be open at the end just if it is the last child of its parent, so one path
        // down is enough. With an unclosed centred div and a line end after its start tag, the div
        // is the root's last child and is kept; the white space inside it then ends the walk.
        while (true) {
            const std::vector<GumboNode*> children = children_of(node);
            if (children.empty() || children.back()->type != GUMBO_NODE_ELEMENT)
                break;
            node = children.back();
            const GumboElement& e = node->v.element;
            // The flag marks elements whose end tag did not appear in the source. One that was
            // closed, a reopened one included, is not kept, which is how an end tag in a later
            // block ends the alignment.
            if ((node->parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) && aligns(e))
                open_.push_back({start_tag_again(e), html_alignment(tag_of(e))});
        }
        // However many blocks leave an aligning element open, the next opens a few of them again:
        // the innermost decide the alignment.
        constexpr std::size_t MAX_REOPENED = 32;
        // The outermost elements stand first, so the cut takes them from the front.
        if (open_.size() > MAX_REOPENED)
            open_.erase(open_.begin(), open_.end() - MAX_REOPENED);
    }
}

} // namespace markdown

/*
 * Turns UTF-8 Markdown into the Document model. Front matter is taken off the top first, cmark-gfm
 * parses the rest into a syntax tree, and Reader walks that tree once, appending blocks, spans,
 * links, images, tables and footnotes in the order it meets them. During the walk Reader keeps a
 * pointer to the spans being filled, counters for open emphasis and stacks for open links, which
 * Markdown links and inline HTML share. Links are resolved, and unsuitable targets turned into
 * text, after the walk, when headings, anchors and footnotes are known. Block parsing may run on
 * several threads at once, but the inline pass is taken in turns under one mutex.
 */
#include "core/markdown/gfm_reader.h"

#include "core/markdown/emoji_shortcodes.h"
#include "core/markdown/heading_slugs.h"
#include "core/markdown/html_reader.h"
#include "core/markdown/local_image.h"
#include "core/config/yaml_io.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cmark-gfm.h>
#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace markdown {

namespace {

// ---- cmark-gfm ----

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
// Frees a node with its whole subtree and unlinks it from its parent, so a tree can be freed child
// by child and the root still freed at the end.
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// Each name has to be one that cmark-gfm's core extensions register, since make_parser throws at
// the first it cannot find.
const char* const EXTENSIONS[] = {"table", "strikethrough", "autolink", "tasklist"};

std::unique_ptr<cmark_parser, ParserDeleter> make_parser()
{
    // Registration changes a list shared by the whole process, so it runs once, however many
    // threads make their first parser together.
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Raw HTML is kept (we show it as text, never as markup); footnotes on.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES));
    if (!parser)
        throw std::runtime_error("The Markdown parser cannot be created");
    // A missing extension is an error, not a silent loss: without "table", for instance, a table
    // would be read as a paragraph full of bars. The parser is already owned here, so the throw
    // frees it.
    for (const char* name : EXTENSIONS) {
        cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension))
            throw std::runtime_error(std::string("The Markdown parser lacks its extension '") + name + "'");
    }
    return parser;
}

// Both a null and an empty literal give an empty string, so callers need no check of their own.
QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

QString text_of(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The node kinds of the extensions, told apart by their names (their type numbers are handed out
// at registration and are not part of the library's interface).
enum class ExtensionKind { Other, Table, TableRow, TableCell, Strikethrough };

// Gives Other for a node without a type name and for names not listed here, and the walk then
// passes over the node itself but still visits its children.
ExtensionKind extension_kind(cmark_node* node)
{
    const char* name = cmark_node_get_type_string(node);
    if (!name)
        return ExtensionKind::Other;
    if (std::strcmp(name, "table_cell") == 0)
        return ExtensionKind::TableCell;
    // The header row has a type name of its own but is stored like the others, so it becomes row 0
    // of the table.
    if (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0)
        return ExtensionKind::TableRow;
    if (std::strcmp(name, "table") == 0)
        return ExtensionKind::Table;
    if (std::strcmp(name, "strikethrough") == 0)
        return ExtensionKind::Strikethrough;
    return ExtensionKind::Other;
}

// ---- alerts ----

// The alert a quote's first line names ("[!NOTE]", any letter case), or None.
AlertKind alert_of_marker(QStringView text)
{
    static const struct {
        const char* marker;
        AlertKind kind;
    } alerts[] = {{"[!NOTE]", AlertKind::Note},
                  {"[!TIP]", AlertKind::Tip},
                  {"[!IMPORTANT]", AlertKind::Important},
                  {"[!WARNING]", AlertKind::Warning},
                  {"[!CAUTION]", AlertKind::Caution}};
    // The whole text has to be the marker: "[!note] " matches after trimming, while "[!NOTE] Read
    // this" gives None and the quote stays a plain quote.
    const QStringView marker = text.trimmed();
    for (const auto& alert : alerts)
        if (marker.compare(QLatin1String(alert.marker), Qt::CaseInsensitive) == 0)
            return alert.kind;
    return AlertKind::None;
}

bool is_break(const Span& span)
{
    return span.kind == SpanKind::SoftBreak || span.kind == SpanKind::HardBreak;
}

// Shortcodes become their emoji in text, never in code.
void add_emoji(Spans& spans)
{
    // Runs when a paragraph, heading or cell is complete. By then add_text has joined neighbouring
    // text nodes, so a shortcode that cmark-gfm split over several nodes is in one piece again.
    // Markdown code has its own span kind; the Monospace test covers text that an inline HTML
    // element has set as code.
    for (Span& span : spans)
        if (span.kind == SpanKind::Text && !(span.style & Monospace) && span.text.contains(QLatin1Char(':')))
            span.text = with_emoji(span.text);
}

// ---- the walk ----

class Reader {
public:
    // The two callbacks hold this Reader's address, so a Reader must not be copied or moved after
    // construction. Through them, ids found in HTML blocks land in the same slugs_ as those of
    // headings.
    Reader(Document& document, const QString& folder)
        : doc_(document), folder_(folder),
          html_blocks_({&document, QDir(folder), [this](const QString& text) { return slugs_.add(text); },
                        [this](const QString& name) { slugs_.add_place(name); }})
    {
    }

    // Reads the children of the document one by one and frees each once read, so the syntax
    // tree shrinks while the model grows.
    void read(cmark_node* root)
    {
        // The iterator starts at a child, not at the root, so the document node is not entered
        // during the walk. State such as an open HTML alignment carries over from one child to the
        // next.
        cmark_node* child = cmark_node_first_child(root);
        while (child) {
            // Has to be read before the child is freed, since freeing unlinks it and the sibling
            // would be lost.
            cmark_node* next = cmark_node_next(child);
            {
                // The inner scope ends the iterator before cmark_node_free below, because it
                // points into the subtree that is about to go.
                std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(child));
                cmark_event_type event;
                while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
                    cmark_node* node = cmark_iter_get_node(iter.get());
                    if (event == CMARK_EVENT_ENTER)
                        enter(node);
                    else if (event == CMARK_EVENT_EXIT)
                        exit(node);
                }
            }
            cmark_node_free(child);
            child = next;
        }
        // Both steps wait for the end of the walk: a link may point to a heading further down, and
        // the footnotes come after the text that refers to them.
        resolve_internal_links();
        disarm_unsafe_links();
    }

private:
    // Picks the list that new blocks go to: the open footnote's own, or the body's. With footnote_
    // at 2 that is doc_.footnotes[1].blocks.
    std::vector<Block>& blocks() { return footnote_ ? doc_.footnotes[static_cast<std::size_t>(footnote_ - 1)].blocks : doc_.blocks; }

    // The reference returned holds only until the next block is added to the same list, which may
    // move the blocks.
    Block& add_block(BlockKind kind)
    {
        std::vector<Block>& target = blocks();
        target.emplace_back();
        target.back().kind = kind;
        return target.back();
    }

    void enter(cmark_node* node)
    {
        // The core node kinds are handled here and return; what falls through to the second switch
        // is a node kind of an extension.
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_DOCUMENT:
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            add_block(BlockKind::QuoteStart);
            return;
        case CMARK_NODE_LIST: {
            Block& block = add_block(BlockKind::ListStart);
            block.list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            block.list.start = cmark_node_get_list_start(node);
            // A bullet list has no delimiter and so gets '.', which means something only when
            // `ordered` is set.
            block.list.delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
            block.list.tight = cmark_node_get_list_tight(node) != 0;
            return;
        }
        case CMARK_NODE_ITEM: {
            Block& block = add_block(BlockKind::ItemStart);
            // The tasklist extension keeps an item's node type and changes only its type name, so
            // the name is what tells a task from a plain item.
            const char* kind = cmark_node_get_type_string(node);
            if (kind && std::strcmp(kind, "tasklist") == 0)
                block.task = cmark_gfm_extensions_get_tasklist_item_checked(node) ? TaskState::Checked
                                                                                  : TaskState::Unchecked;
            return;
        }
        case CMARK_NODE_PARAGRAPH:
            // enter_inline keeps a pointer into the block list. That holds because no block is
            // added between the start and the end of a paragraph or heading.
            if (!in_table_) {
                Block& block = add_block(BlockKind::Paragraph);
                block.align = html_blocks_.alignment();
                enter_inline(&block);
            }
            return;
        case CMARK_NODE_HEADING: {
            Block& block = add_block(BlockKind::Heading);
            block.level = cmark_node_get_heading_level(node);
            block.align = html_blocks_.alignment();
            enter_inline(&block);
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            Block& block = add_block(BlockKind::CodeBlock);
            block.text = literal(node);
            // cmark-gfm ends a code block's text with a line end. Only one is removed, so blank
            // lines typed at the end of the block stay: "a\n\n" becomes "a\n".
            if (block.text.endsWith(QLatin1Char('\n')))
                block.text.chop(1);
            block.info = text_of(cmark_node_get_fence_info(node));
            return;
        }
        case CMARK_NODE_HTML_BLOCK:
            // One HTML block can add several blocks or none. They go to the list being filled now,
            // so HTML inside a footnote stays in that footnote.
            html_blocks_.read(literal(node), blocks());
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            add_block(BlockKind::ThematicBreak);
            return;
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            // Definitions come last, in the order of their numbers.
            doc_.footnotes.emplace_back();
            footnote_ = static_cast<int>(doc_.footnotes.size());
            return;
        case CMARK_NODE_TEXT:
            add_text(SpanKind::Text, literal(node));
            return;
        case CMARK_NODE_CODE:
            add_text(SpanKind::Code, literal(node));
            return;
        case CMARK_NODE_SOFTBREAK:
            add_text(SpanKind::SoftBreak, QString());
            return;
        case CMARK_NODE_LINEBREAK:
            add_text(SpanKind::HardBreak, QString());
            return;
        case CMARK_NODE_HTML_INLINE:
            inline_html(literal(node));
            return;
        case CMARK_NODE_EMPH:
            ++emphasis_;
            return;
        case CMARK_NODE_STRONG:
            ++strong_;
            return;
        case CMARK_NODE_LINK:
            enter_link(node);
            return;
        case CMARK_NODE_IMAGE:
            enter_image(node);
            return;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            add_footnote_reference(literal(node));
            return;
        default:
            break;
        }
        switch (extension_kind(node)) {
        case ExtensionKind::Table:
            enter_table(node);
            break;
        case ExtensionKind::TableRow:
            doc_.tables.back().rows.emplace_back();
            break;
        case ExtensionKind::TableCell:
            doc_.tables.back().rows.back().emplace_back();
            // The null block tells add_html_image that there is no paragraph to centre; the next
            // line then points spans_ at the new cell, which enter_inline cannot do from a Block.
            enter_inline(nullptr);
            spans_ = &doc_.tables.back().rows.back().back();
            break;
        case ExtensionKind::Strikethrough:
            ++strike_;
            break;
        case ExtensionKind::Other:
            break;
        }
    }

    void exit(cmark_node* node)
    {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            add_block(BlockKind::QuoteEnd);
            return;
        case CMARK_NODE_LIST:
            add_block(BlockKind::ListEnd);
            return;
        case CMARK_NODE_ITEM:
            add_block(BlockKind::ItemEnd);
            return;
        case CMARK_NODE_PARAGRAPH:
            if (!in_table_)
                exit_paragraph();
            return;
        case CMARK_NODE_HEADING: {
            // Still the block that enter added for this heading, since inline content adds spans
            // and no blocks.
            Block& heading = blocks().back();
            exit_inline();
            // The id is taken from the text as typed, shortcodes and all, before they become emoji.
            heading.anchor = slugs_.add(plain_text(heading.spans));
            add_emoji(heading.spans);
            return;
        }
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            footnote_ = 0;
            return;
        case CMARK_NODE_EMPH:
            --emphasis_;
            return;
        case CMARK_NODE_STRONG:
            --strong_;
            return;
        case CMARK_NODE_LINK:
            exit_link();
            return;
        case CMARK_NODE_IMAGE:
            exit_image();
            return;
        default:
            break;
        }
        switch (extension_kind(node)) {
        case ExtensionKind::Table:
            exit_table();
            break;
        case ExtensionKind::TableCell:
            if (spans_)
                add_emoji(*spans_);
            exit_inline();
            break;
        case ExtensionKind::Strikethrough:
            --strike_;
            break;
        case ExtensionKind::TableRow:
        case ExtensionKind::Other:
            break;
        }
    }

    std::uint8_t style() const
    {
        // Markdown's styles and those of open HTML elements are joined, so "<b>*x*</b>" gives a
        // span with both.
        return static_cast<std::uint8_t>((emphasis_ > 0 ? Emphasis : 0) | (strong_ > 0 ? Strong : 0) |
                                         (strike_ > 0 ? Strikethrough : 0) | inline_html_.style());
    }

    void add_text(SpanKind kind, const QString& text)
    {
        // Text outside inline content, or inside an HTML element whose content is dropped, leaves
        // no span.
        if (!spans_ || inline_html_.dropping())
            return;
        if (image_depth_ > 0) {
            // Inside an image everything is its alt text.
            Span& image = spans_->back();
            // For "![a *b* c](u)" the image's span gathers "a ", "b" and " c" into "a b c", with
            // the emphasis lost. The image's span stays the last one because nothing adds spans
            // while image_depth_ is above 0.
            image.text += kind == SpanKind::SoftBreak || kind == SpanKind::HardBreak ? QStringLiteral(" ") : text;
            return;
        }
        const int link = links_.empty() ? -1 : links_.back();
        const std::uint8_t look = style();
        // Read and cleared in one step, so that a comment affects only the next span added. "a
        // <!-- x --> b" arrives as "a " and " b" and becomes "a b".
        const bool after_comment = std::exchange(after_comment_, false);
        if (kind == SpanKind::Text && !spans_->empty()) {
            Span& last = spans_->back();
            // cmark-gfm may give one run of text as several nodes. Joining those with equal style
            // and link gives one span, which the emoji and the alert marker rely on: "[", "!NOTE"
            // and "]" have to become "[!NOTE]".
            if (last.kind == SpanKind::Text && last.style == look && last.link == link) {
                // A comment between two spaces leaves one, as a browser shows it.
                const bool doubled = after_comment && last.text.endsWith(QLatin1Char(' ')) &&
                    text.startsWith(QLatin1Char(' '));
                last.text += doubled ? QStringView(text).mid(1) : QStringView(text);
                return;
            }
        }
        Span span;
        span.kind = kind;
        span.style = look;
        span.link = link;
        span.text = text;
        spans_->push_back(std::move(span));
    }

    void enter_link(cmark_node* node)
    {
        // Links in an image's description are ignored. exit_link makes the same test, and the
        // image depth is equal at both ends of a link, so the stacks stay in step.
        if (image_depth_ > 0)
            return;
        Link link;
        link.url = text_of(cmark_node_get_url(node));
        link.title = text_of(cmark_node_get_title(node));
        doc_.links.push_back(std::move(link));
        links_.push_back(static_cast<int>(doc_.links.size()) - 1);
        // Remembers how many HTML elements are open now, so that exit_link can close those opened
        // inside the link's text and leave the outer ones open.
        link_floors_.push_back(inline_html_.depth());
    }

    void exit_link()
    {
        if (image_depth_ > 0 || link_floors_.empty())
            return;
        // What HTML opened inside the link's text ends with it.
        close_html_to(link_floors_.back());
        link_floors_.pop_back();
        if (!links_.empty())
            links_.pop_back();
    }

    // ---- inline content and the HTML within it ----

    void enter_inline(Block* block)
    {
        inline_block_ = block;
        spans_ = block ? &block->spans : nullptr;
    }

    void exit_inline()
    {
        // An element left open, such as "<b>" without its end tag, ends with its paragraph,
        // heading or cell and does not style the next one.
        close_html_to(0);
        spans_ = nullptr;
        inline_block_ = nullptr;
    }

    void exit_paragraph()
    {
        // Kept before exit_inline, which resets inline_block_.
        Block* paragraph = inline_block_;
        exit_inline();
        if (!paragraph)
            return;
        add_emoji(paragraph->spans);
        take_alert_marker();
    }

    // "> [!NOTE]" alone on the first line of a quote makes the quote an alert; the marker goes.
    void take_alert_marker()
    {
        std::vector<Block>& list = blocks();
        // Only a paragraph directly after the start of its quote can hold the marker. At this
        // moment the paragraph is the last block of the list, so the quote's start has to be the
        // one before it.
        if (list.size() < 2 || list[list.size() - 2].kind != BlockKind::QuoteStart)
            return;
        Spans& spans = list.back().spans;
        if (spans.empty() || spans.front().kind != SpanKind::Text || spans.front().link >= 0)
            return;
        const AlertKind alert = alert_of_marker(spans.front().text);
        // The marker has to be alone on its line: either nothing follows it or a line break does.
        // "[!NOTE] **x**" has a second span that is no break and stays as written.
        if (alert == AlertKind::None || (spans.size() > 1 && !is_break(spans[1])))
            return;
        list[list.size() - 2].alert = alert;
        // Removes the marker and the break after it, if there is one. A paragraph that held only
        // the marker is then empty and is taken out, so the alert starts with the block that
        // follows.
        spans.erase(spans.begin(), spans.begin() + std::min<std::size_t>(spans.size(), 2));
        if (spans.empty())
            list.pop_back();
    }

    void close_html_to(std::size_t depth)
    {
        pop_links(inline_html_.close_to(depth));
    }

    // `count` is the number of HTML links that inline_html_ reports as closed; links_ drops as
    // many so that later text no longer belongs to them.
    void pop_links(int count)
    {
        for (; count > 0 && !links_.empty(); --count)
            links_.pop_back();
    }

    void inline_html(const QString& html)
    {
        if (html.startsWith(QLatin1String("<!--"))) {
            after_comment_ = true;
            return;
        }
        // Inside a picture's description tags are left out; outside inline content there is
        // nothing to add to.
        if (!spans_ || image_depth_ > 0)
            return;
        const std::optional<HtmlTag> tag = parse_html_tag(html);
        if (!tag)
            return;
        const QString& name = tag->name;
        // End tags come before the dropping test below, because the end tag of a dropped element
        // is what makes text appear again.
        if (tag->end) {
            // Inside a Markdown link the floor is the depth at its start, so an end tag there is
            // matched against elements opened since then and the nesting of links_ holds.
            const std::size_t floor = link_floors_.empty() ? 0 : link_floors_.back();
            pop_links(inline_html_.close(name, floor));
            return;
        }
        const bool holds_nothing = tag->self_closing || is_void_element(name);
        // Elements nested in dropped content are still opened, without a style, so that their end
        // tags are matched with them and not with the element that started the dropping.
        if (inline_html_.dropping()) {
            if (!holds_nothing)
                inline_html_.open(name, 0, false, true);
            return;
        }
        if (name == QLatin1String("br")) {
            add_text(SpanKind::HardBreak, QString());
        } else if (name == QLatin1String("img")) {
            add_html_image(*tag);
        } else if (name == QLatin1String("a")) {
            enter_html_anchor(*tag);
        } else if (!holds_nothing) {
            inline_html_.open(name, html_style_of(name), false, is_dropped_with_content(name));
        }
    }

    void add_html_image(const HtmlTag& img)
    {
        // A centred picture first in its paragraph centres the paragraph, as GitHub shows it.
        if (inline_block_ && spans_->empty() && html_alignment(img) == Alignment::Center)
            inline_block_->align = Alignment::Center;
        doc_.images.push_back(html_image(img, folder_));
        add_text(SpanKind::Image, img.attributes.value(QStringLiteral("alt")));
        spans_->back().index = static_cast<int>(doc_.images.size()) - 1;
    }

    void enter_html_anchor(const HtmlTag& a)
    {
        // The first non-empty attribute wins: id="x" with name="y" marks only the place x. The
        // anchor is added before the link below is pushed, so it is not part of that link.
        for (const QString& attribute : {QStringLiteral("id"), QStringLiteral("name")}) {
            const QString place = a.attributes.value(attribute);
            if (place.isEmpty())
                continue;
            slugs_.add_place(place);
            add_text(SpanKind::Anchor, place);
            break;
        }
        if (a.self_closing)
            return;
        const QString href = a.attributes.value(QStringLiteral("href"));
        const bool is_link = !href.isEmpty();
        // An "a" without href is opened as well, so that its end tag finds it, but it is not
        // counted as a link and adds nothing to links_.
        if (!inline_html_.open(QStringLiteral("a"), 0, is_link, false) || !is_link)
            return;
        Link link;
        link.url = href.trimmed();
        link.title = a.attributes.value(QStringLiteral("title"));
        doc_.links.push_back(std::move(link));
        links_.push_back(static_cast<int>(doc_.links.size()) - 1);
    }

    void enter_image(cmark_node* node)
    {
        // An image inside an image's description only lends it its own description.
        if (image_depth_ == 0 && spans_) {
            doc_.images.push_back(
                resolve_image(text_of(cmark_node_get_url(node)), text_of(cmark_node_get_title(node)),
                              folder_));
            add_text(SpanKind::Image, QString());
            spans_->back().index = static_cast<int>(doc_.images.size()) - 1;
        }
        // Counted for nested images too, since exit_image takes one off for each. Only at 0 does
        // text go back to spans of its own.
        ++image_depth_;
    }

    void exit_image()
    {
        --image_depth_;
    }

    void add_footnote_reference(const QString& number)
    {
        if (image_depth_ > 0 || !spans_)
            return;
        add_text(SpanKind::FootnoteRef, number);
        spans_->back().index = number.toInt() - 1;
    }

    void enter_table(cmark_node* node)
    {
        Table table;
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        // One byte for each column: 'l', 'c', 'r', or 0 where the delimiter row gives no
        // alignment.
        const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(node);
        for (int c = 0; c < columns; ++c) {
            const uint8_t a = alignments ? alignments[c] : 0;
            table.alignments.push_back(a == 'l'   ? Alignment::Left
                                       : a == 'c' ? Alignment::Center
                                       : a == 'r' ? Alignment::Right
                                                  : Alignment::None);
        }
        doc_.tables.push_back(std::move(table));
        in_table_ = true;
    }

    void exit_table()
    {
        Table& table = doc_.tables.back();
        // Gives each row as many cells as the table has columns: with 3 columns, a row of 2 gets
        // one empty cell at its end. Code that reads cells by column can then rely on the width.
        for (std::vector<Spans>& row : table.rows)
            row.resize(table.alignments.size());
        in_table_ = false;
        // The block is added only at the table's end and holds the index of its table. Tables of
        // footnotes sit in the same doc_.tables, while their blocks go to the footnote's list.
        add_block(BlockKind::Table).table = static_cast<int>(doc_.tables.size()) - 1;
    }

    // Links that could run something or reach outside the web (javascript:, data:, file:, a
    // network share) are no links in our documents: their text stays, followed by the target in
    // brackets, and one problem says so.
    void disarm_unsafe_links()
    {
        // One flag for each link by its index, since several spans can share one link, for example
        // when part of its text is bold.
        std::vector<char> unsafe(doc_.links.size(), 0);
        int count = 0;
        QString first;
        for (std::size_t i = 0; i < doc_.links.size(); ++i) {
            if (is_live_link_target(doc_.links[i].url))
                continue;
            unsafe[i] = 1;
            if (count++ == 0)
                first = doc_.links[i].url;
        }
        if (count == 0)
            return;
        const auto disarm = [&](Spans& spans) {
            for (std::size_t k = 0; k < spans.size(); ++k) {
                const int link = spans[k].link;
                if (link < 0 || !unsafe[static_cast<std::size_t>(link)])
                    continue;
                spans[k].link = -1;
                // The target goes after the last span of the link. With link 0 on "see " and a
                // bold "this", the first only loses its link, and the second is followed by "
                // (file:x)".
                if (k + 1 < spans.size() && spans[k + 1].link == link)
                    continue;
                Span target;
                target.text = QStringLiteral(" (%1)").arg(doc_.links[static_cast<std::size_t>(link)].url);
                spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(k) + 1, std::move(target));
                // Steps over the span just inserted, so that the loop goes on with the one after
                // it.
                ++k;
            }
        };
        for (Block& block : doc_.blocks)
            disarm(block.spans);
        for (Footnote& note : doc_.footnotes)
            for (Block& block : note.blocks)
                disarm(block.spans);
        for (Table& table : doc_.tables)
            for (auto& row : table.rows)
                for (Spans& cell : row)
                    disarm(cell);
        const QString shown = first.size() > 80 ? first.left(80) + QStringLiteral("\u2026") : first;
        // The last three values go in with a single arg call, which replaces their markers in one
        // pass. With separate calls, a "%2F" in the shown address could be taken for a marker.
        doc_.problems << QStringLiteral("%1 link%2 shown as text, not made live: %3%4 (only web, mail, ftp and "
                                        "phone addresses, places in the document and relative paths are)")
                             .arg(count)
                             .arg(count == 1 ? QString() : QStringLiteral("s"), shown,
                                  count > 1 ? QStringLiteral(", \u2026") : QString());
    }

    void resolve_internal_links()
    {
        for (Link& link : doc_.links) {
            // A target of one character, such as a bare "#", names no place and is left without an
            // anchor.
            if (!link.is_internal() || link.url.size() < 2)
                continue;
            // Fragments may be percent-encoded while ids are kept as text: "#caf%C3%A9" is looked
            // up as "café".
            const QString fragment = QUrl::fromPercentEncoding(link.url.mid(1).toUtf8());
            link.anchor = slugs_.resolve(fragment);
        }
        // Footnote references beyond the definitions (never expected) would index nothing.
        const int notes = static_cast<int>(doc_.footnotes.size());
        // An index is the reference's number less one, so a text that is no number gives -1. Such
        // a span keeps its text and becomes plain, and code that follows a FootnoteRef can index
        // doc_.footnotes without a check.
        auto check = [notes](std::vector<Block>& blocks) {
            for (Block& block : blocks)
                for (Span& span : block.spans)
                    if (span.kind == SpanKind::FootnoteRef && (span.index < 0 || span.index >= notes))
                        span.kind = SpanKind::Text;
        };
        check(doc_.blocks);
        for (Footnote& note : doc_.footnotes)
            check(note.blocks);
        for (Table& table : doc_.tables)
            for (auto& row : table.rows)
                for (Spans& cell : row)
                    for (Span& span : cell)
                        if (span.kind == SpanKind::FootnoteRef && (span.index < 0 || span.index >= notes))
                            span.kind = SpanKind::Text;
    }

    Document& doc_;
    const QDir folder_;  // where relative image paths start
    // Declared before html_blocks_, whose callbacks use it, so it is built earlier and destroyed
    // later.
    HeadingSlugs slugs_;
    HtmlBlockReader html_blocks_;
    InlineHtml inline_html_;  // the HTML elements open in the current inline content
    Spans* spans_ = nullptr;  // where inline content goes, or null outside inline content
    Block* inline_block_ = nullptr;  // the paragraph or heading being read, null in a table cell
    std::vector<int> links_;  // open links (Markdown's and HTML's), innermost last
    std::vector<std::size_t> link_floors_;  // per open Markdown link: the HTML depth at its start
    // Counts and not flags, because these elements nest: in "*a _b_ c*" the inner end brings the
    // count from 2 to 1, and "c" is still emphasised.
    int emphasis_ = 0;
    int strong_ = 0;
    int strike_ = 0;
    int image_depth_ = 0;
    int footnote_ = 0;        // 1 + the index of the footnote being read, or 0 for the body
    bool in_table_ = false;
    bool after_comment_ = false;  // the last inline was an HTML comment, which is dropped
};

// ---- front matter ----

struct FrontMatter {
    QByteArray yaml;
    qsizetype body_start = 0;  // where the Markdown after it begins
};

// One line of `utf8` from `from`: its text without the line end, and where the next begins.
QByteArrayView line_at(const QByteArray& utf8, qsizetype from, qsizetype* next)
{
    // A last line without a line end gives the end of the text as the next start, which ends the
    // callers' loops. An empty line still moves on by its '\n'.
    qsizetype end = utf8.indexOf('\n', from);
    *next = end < 0 ? utf8.size() : end + 1;
    if (end < 0)
        end = utf8.size();
    QByteArrayView line(utf8.constData() + from, end - from);
    // Drops the '\r' of Windows line ends and trailing blanks, so that "--- \r\n" still counts as
    // "---".
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.chop(1);
    return line;
}

// A YAML block between a first line "---" and a line "---" or "...", as static site generators
// and pandoc take it. The line after the opening one may not be blank (then it is a rule).
std::optional<FrontMatter> front_matter_of(const QByteArray& utf8)
{
    // A UTF-8 byte order mark may stand before the opening line; its three bytes are skipped for
    // the comparison.
    const qsizetype start = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype next = 0;
    if (line_at(utf8, start, &next) != QByteArrayView("---"))
        return std::nullopt;
    const qsizetype yaml_start = next;
    for (qsizetype at = yaml_start; at < utf8.size();) {
        const QByteArrayView line = line_at(utf8, at, &next);
        if (at == yaml_start && line.trimmed().isEmpty())
            return std::nullopt;
        // For "---\ntitle: A\n---\nText" the YAML starts at 4, the closing line at 13 and the body
        // at 17, so the YAML is "title: A\n" with its line end.
        if (line == QByteArrayView("---") || line == QByteArrayView("..."))
            return FrontMatter{utf8.mid(yaml_start, at - yaml_start), next};
        at = next;
    }
    // Without a closing line there is no front matter, and the opening "---" is left to Markdown
    // as a rule.
    return std::nullopt;
}

QString text_of_value(const QVariant& value)
{
    // Lists are joined with commas and empty items left out. A map gives only its "name", so an
    // author written as a name with further fields yields the name, and a map without one yields
    // nothing.
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << text_of_value(item);
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return map.contains(QStringLiteral("name")) ? text_of_value(map.value(QStringLiteral("name"))) : QString();
    }
    if (is_yaml_null(value))
        return {};
    return value.toString().trimmed();
}

// A list's items, or a text's comma-separated parts when `split` is set.
QStringList texts_of_value(const QVariant& value, bool split)
{
    QStringList texts;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList())
            texts << text_of_value(item);
    } else if (split) {
        // Only a plain text is split, so the items of a list may hold commas. Keywords "a, b,,c"
        // give a, b and c; authors are read without splitting, so "Doe, Jane" stays one author.
        texts = text_of_value(value).split(QLatin1Char(','));
    } else {
        texts << text_of_value(value);
    }
    for (QString& text : texts)
        text = text.trimmed();
    texts.removeAll(QString());
    return texts;
}

QVariant first_of(const QVariantMap& map, std::initializer_list<const char*> keys)
{
    // The order of the keys is their rank. A key that is present wins even with a null value, and
    // the later names are tried only when the earlier ones are absent.
    for (const char* key : keys)
        if (const auto it = map.find(QLatin1String(key)); it != map.end())
            return it.value();
    return {};
}

Metadata metadata_of(const QVariantMap& map)
{
    Metadata meta;
    meta.title = text_of_value(first_of(map, {"title"}));
    meta.subtitle = text_of_value(first_of(map, {"subtitle"}));
    meta.authors = texts_of_value(first_of(map, {"author", "authors"}), false);
    meta.date = text_of_value(first_of(map, {"date"}));
    meta.description = text_of_value(first_of(map, {"description", "subject", "summary", "abstract"}));
    meta.keywords = texts_of_value(first_of(map, {"keywords", "tags"}), true);
    meta.lang = text_of_value(first_of(map, {"lang", "language"}));
    return meta;
}

// Whether text that is no YAML was still meant as front matter: its first line names a key.
bool looks_like_mapping(const QByteArray& yaml)
{
    static const QRegularExpression key(QStringLiteral("^\\s*[A-Za-z_][\\w .-]*:(\\s|$)"));
    qsizetype next = 0;
    for (qsizetype at = 0; at < yaml.size(); at = next) {
        const QByteArrayView line = line_at(yaml, at, &next);
        // Blank lines and YAML comments are passed over; the first other line decides alone.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        return key.match(QString::fromUtf8(line)).hasMatch();
    }
    return false;
}

// Takes the front matter off the top of `utf8` into `document`: a mapping becomes its metadata;
// one meant as front matter that is no YAML is shown as a YAML code block, with a problem
// noted. Anything else stays Markdown. Returns where the Markdown to read begins.
qsizetype take_front_matter(const QByteArray& utf8, Document& document)
{
    const std::optional<FrontMatter> front = front_matter_of(utf8);
    if (!front)
        return 0;
    try {
        const QVariant value = parse_yaml(front->yaml);
        // Valid YAML that is no mapping, such as a sentence between two rules, is ordinary
        // Markdown. Returning 0 leaves it, with its rules, to the parser.
        if (value.typeId() != QMetaType::QVariantMap)
            return 0;
        document.meta = metadata_of(value.toMap());
        return front->body_start;
    } catch (const std::exception& e) {
        // Text that is neither YAML nor like a mapping was probably just placed between two rules,
        // so it is read as Markdown and no problem is noted.
        if (!looks_like_mapping(front->yaml))
            return 0;
        Block block;
        block.kind = BlockKind::CodeBlock;
        block.info = QStringLiteral("yaml");
        block.text = QString::fromUtf8(front->yaml);
        if (block.text.endsWith(QLatin1Char('\n')))
            block.text.chop(1);
        // Added before Reader runs, which only appends to the list, so the front matter stays the
        // first block of the document.
        document.blocks.push_back(std::move(block));
        document.problems << QStringLiteral("Front matter is not valid YAML (%1); it is shown as written")
                                 .arg(QString::fromUtf8(e.what()));
        return front->body_start;
    }
}

} // namespace

Document read_gfm(const QString& text, const QString& folder)
{
    return read_gfm(text.toUtf8(), folder);
}

Document read_gfm(const QByteArray& utf8, const QString& folder)
{
    Document document;
    // About one block per 70 bytes of real documents; reserved, not touched, so a guess on the
    // high side costs address space only.
    document.blocks.reserve(static_cast<std::size_t>(utf8.size() / 48) + 16);
    const qsizetype body = take_front_matter(utf8, document);
    cmark_node* root = nullptr;
    {
        const auto parser = make_parser();
        // Feeding parses blocks only and is done before the lock is taken, so that other threads
        // wait just for the inline pass. The size leaves out the front matter already taken.
        cmark_parser_feed(parser.get(), utf8.constData() + body, static_cast<size_t>(utf8.size() - body));
        // The inline pass turns the extensions' characters on in a table the whole process
        // shares, and off when it ends: on several threads at once, one parse ending would take
        // strike-through and autolinks from another. Block parsing shares nothing.
        static std::mutex inline_pass;
        const std::lock_guard<std::mutex> lock(inline_pass);
        // The tree now belongs to this function and outlives the parser, which is freed at the end
        // of this scope, after the lock is released.
        root = cmark_parser_finish(parser.get());
    }
    if (!root)
        throw std::runtime_error("The Markdown parser gave no document");
    // Frees the root and whatever is left under it, also when the walk throws. Children that
    // Reader has already freed are unlinked from the root and are not freed twice.
    const std::unique_ptr<cmark_node, NodeDeleter> tree(root);
    Reader(document, folder).read(root);
    return document;
}

} // namespace markdown

#include "core/markdown/gfm_reader.h"

#include "core/markdown/heading_slugs.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cmark-gfm.h>
#include <cmark-gfm-core-extensions.h>

#include <cstring>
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
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

const char* const EXTENSIONS[] = {"table", "strikethrough", "autolink", "tasklist"};

std::unique_ptr<cmark_parser, ParserDeleter> make_parser()
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });

    // Raw HTML is kept (we show it as text, never as markup); footnotes on.
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES));
    if (!parser)
        throw std::runtime_error("The Markdown parser cannot be created");
    for (const char* name : EXTENSIONS) {
        cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension))
            throw std::runtime_error(std::string("The Markdown parser lacks its extension '") + name + "'");
    }
    return parser;
}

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

ExtensionKind extension_kind(cmark_node* node)
{
    const char* name = cmark_node_get_type_string(node);
    if (!name)
        return ExtensionKind::Other;
    if (std::strcmp(name, "table_cell") == 0)
        return ExtensionKind::TableCell;
    if (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0)
        return ExtensionKind::TableRow;
    if (std::strcmp(name, "table") == 0)
        return ExtensionKind::Table;
    if (std::strcmp(name, "strikethrough") == 0)
        return ExtensionKind::Strikethrough;
    return ExtensionKind::Other;
}

// ---- HTML ----

bool is_line_break_tag(const QString& tag)
{
    // <br>, <br/>, <br />, in any case.
    if (tag.size() < 4 || !tag.startsWith(QLatin1String("<br"), Qt::CaseInsensitive) || !tag.endsWith(QLatin1Char('>')))
        return false;
    QStringView rest = QStringView(tag).mid(3, tag.size() - 4).trimmed();
    return rest.isEmpty() || rest == QLatin1String("/");
}

// The text without its HTML comments; an unclosed comment runs to the end.
QString without_comments(const QString& html)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = html.indexOf(QLatin1String("<!--"), from);
        if (open < 0) {
            out += QStringView(html).mid(from);
            return out;
        }
        out += QStringView(html).mid(from, open - from);
        const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
        if (close < 0)
            return out;
        from = close + 3;
    }
}

bool is_blank(const QString& text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// Drops the line ends (and lines left blank by removed comments) at both ends of a block.
QString trim_blank_lines(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Whole blank lines at the start; indentation of the first kept line stays.
    for (qsizetype i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            start = i + 1;
        else if (!text.at(i).isSpace())
            break;
    }
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

// ---- images ----

Image resolve_image(const QString& source, const QString& title, const QDir& base)
{
    Image image;
    image.source = source;
    image.title = title;
    const QUrl url(source);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        image.kind = ImageKind::Remote;
        return image;
    }
    if (scheme == QLatin1String("data")) {
        image.kind = ImageKind::Data;
        return image;
    }
    QString path;
    if (scheme == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (scheme.isEmpty() || (scheme.size() == 1 && QDir::separator() == QLatin1Char('\\'))) {
        // A path as written, else percent-decoded ("my%20picture.png" for "my picture.png").
        path = source;
        if (!QFileInfo(base.filePath(path)).isFile())
            path = QUrl::fromPercentEncoding(source.toUtf8());
    } else {
        image.kind = ImageKind::Missing;  // ftp:, ...: nothing to read here
        return image;
    }
    // Whatever stands there is the picture meant: one that is no file is named as what it is.
    const QFileInfo file(base.filePath(path));
    if (!path.isEmpty() && file.exists()) {
        image.kind = ImageKind::Local;
        image.path = file.absoluteFilePath();
    } else {
        image.kind = ImageKind::Missing;
    }
    return image;
}

// ---- the walk ----

class Reader {
public:
    Reader(Document& document, const QString& folder) : doc_(document), folder_(folder) {}

    // Reads the children of the document one by one and frees each once read, so the syntax
    // tree shrinks while the model grows.
    void read(cmark_node* root)
    {
        cmark_node* child = cmark_node_first_child(root);
        while (child) {
            cmark_node* next = cmark_node_next(child);
            {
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
        resolve_internal_links();
    }

private:
    std::vector<Block>& blocks() { return footnote_ ? doc_.footnotes[static_cast<std::size_t>(footnote_ - 1)].blocks : doc_.blocks; }

    Block& add_block(BlockKind kind)
    {
        std::vector<Block>& target = blocks();
        target.emplace_back();
        target.back().kind = kind;
        return target.back();
    }

    void enter(cmark_node* node)
    {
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
            block.list.delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
            block.list.tight = cmark_node_get_list_tight(node) != 0;
            return;
        }
        case CMARK_NODE_ITEM: {
            Block& block = add_block(BlockKind::ItemStart);
            const char* kind = cmark_node_get_type_string(node);
            if (kind && std::strcmp(kind, "tasklist") == 0)
                block.task = cmark_gfm_extensions_get_tasklist_item_checked(node) ? TaskState::Checked
                                                                                  : TaskState::Unchecked;
            return;
        }
        case CMARK_NODE_PARAGRAPH:
            if (!in_table_) {
                spans_ = &add_block(BlockKind::Paragraph).spans;
            }
            return;
        case CMARK_NODE_HEADING: {
            Block& block = add_block(BlockKind::Heading);
            block.level = cmark_node_get_heading_level(node);
            spans_ = &block.spans;
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            Block& block = add_block(BlockKind::CodeBlock);
            block.text = literal(node);
            if (block.text.endsWith(QLatin1Char('\n')))
                block.text.chop(1);
            block.info = text_of(cmark_node_get_fence_info(node));
            return;
        }
        case CMARK_NODE_HTML_BLOCK: {
            const QString html = trim_blank_lines(without_comments(literal(node)));
            if (!is_blank(html))
                add_block(BlockKind::HtmlBlock).text = html;
            return;
        }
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
        case CMARK_NODE_HTML_INLINE: {
            const QString html = literal(node);
            if (html.startsWith(QLatin1String("<!--"))) {
                after_comment_ = true;
                return;
            }
            if (is_line_break_tag(html))
                add_text(SpanKind::HardBreak, QString());
            else
                add_text(SpanKind::RawHtml, html);
            return;
        }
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
                spans_ = nullptr;
            return;
        case CMARK_NODE_HEADING: {
            Block& heading = blocks().back();
            heading.anchor = slugs_.add(plain_text(heading.spans));
            spans_ = nullptr;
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
            if (image_depth_ == 0 && !links_.empty())
                links_.pop_back();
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
            spans_ = nullptr;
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
        return static_cast<std::uint8_t>((emphasis_ > 0 ? Emphasis : 0) | (strong_ > 0 ? Strong : 0) |
                                         (strike_ > 0 ? Strikethrough : 0));
    }

    void add_text(SpanKind kind, const QString& text)
    {
        if (!spans_)
            return;
        if (image_depth_ > 0) {
            // Inside an image everything is its alt text.
            Span& image = spans_->back();
            image.text += kind == SpanKind::SoftBreak || kind == SpanKind::HardBreak ? QStringLiteral(" ") : text;
            return;
        }
        const int link = links_.empty() ? -1 : links_.back();
        const std::uint8_t look = style();
        const bool after_comment = std::exchange(after_comment_, false);
        if (kind == SpanKind::Text && !spans_->empty()) {
            Span& last = spans_->back();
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
        if (image_depth_ > 0)
            return;
        Link link;
        link.url = text_of(cmark_node_get_url(node));
        link.title = text_of(cmark_node_get_title(node));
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
        for (std::vector<Spans>& row : table.rows)
            row.resize(table.alignments.size());
        in_table_ = false;
        add_block(BlockKind::Table).table = static_cast<int>(doc_.tables.size()) - 1;
    }

    void resolve_internal_links()
    {
        for (Link& link : doc_.links) {
            if (!link.is_internal() || link.url.size() < 2)
                continue;
            const QString fragment = QUrl::fromPercentEncoding(link.url.mid(1).toUtf8());
            link.anchor = slugs_.resolve(fragment);
        }
        // Footnote references beyond the definitions (never expected) would index nothing.
        const int notes = static_cast<int>(doc_.footnotes.size());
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
    HeadingSlugs slugs_;
    Spans* spans_ = nullptr;  // where inline content goes, or null outside inline content
    std::vector<int> links_;  // open links, innermost last
    int emphasis_ = 0;
    int strong_ = 0;
    int strike_ = 0;
    int image_depth_ = 0;
    int footnote_ = 0;        // 1 + the index of the footnote being read, or 0 for the body
    bool in_table_ = false;
    bool after_comment_ = false;  // the last inline was an HTML comment, which is dropped
};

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
    cmark_node* root = nullptr;
    {
        const auto parser = make_parser();
        cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
        // The inline pass turns the extensions' characters on in a table the whole process
        // shares, and off when it ends: on several threads at once, one parse ending would take
        // strike-through and autolinks from another. Block parsing shares nothing.
        static std::mutex inline_pass;
        const std::lock_guard<std::mutex> lock(inline_pass);
        root = cmark_parser_finish(parser.get());
    }
    if (!root)
        throw std::runtime_error("The Markdown parser gave no document");
    const std::unique_ptr<cmark_node, NodeDeleter> tree(root);
    Reader(document, folder).read(root);
    return document;
}

} // namespace markdown

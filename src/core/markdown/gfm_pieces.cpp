/*
 * Splits a long Markdown text into pieces, each with a cmark parser of its own, so that each can
 * be finished separately and still resolve notes and links defined in the others. The constructor
 * cuts the text after top-level headings, then copies footnotes and, after them, link definitions
 * between the parsers; finish() then gives a piece's tree. When the text is not cut or its
 * footnotes cannot be shared, one parser reads it whole. Sharing has to come before finish(),
 * because cmark resolves references while finishing.
 */
#include "core/markdown/gfm_pieces.h"

#include <cmark-gfm.h>
// The parser's block tree and reference map, which no function of the library's interface gives:
// where a piece may end, and the definitions pieces share.
#include <cmark-gfm/parser.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace markdown {

struct GfmPieces::Piece {
    // Owned by the piece until finish() frees it and sets it to null.
    cmark_parser* parser = nullptr;
    qsizetype start = 0;
    qsizetype end = 0;
    // Set by cut(), so it leaves out the closing heading and the notes fed later; it stays 0 for a
    // text read whole.
    int lines = 0;  // lines of the text's own

    ~Piece()
    {
        if (parser)
            cmark_parser_free(parser);
    }
};

namespace {

// Bytes `from` to `from + size` of `text` (to its end when `size` is negative).
QByteArrayView part(QByteArrayView text, qsizetype from, qsizetype size = -1)
{
    return size < 0 ? text.sliced(from) : text.sliced(from, size);
}

// A last line without its LF counts too: "a\nb" and "a\nb\n" both give 2, and an empty text gives
// 0.
int lines_in(QByteArrayView text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + (!text.isEmpty() && !text.endsWith('\n') ? 1 : 0);
}

void feed(cmark_parser* parser, QByteArrayView text)
{
    cmark_parser_feed(parser, text.data(), static_cast<size_t>(text.size()));
}

// The innermost block still open, or the document.
cmark_node* open_leaf(cmark_parser* parser)
{
    // Only the last child of a block can still be open, so following the last children down while
    // they are open ends at the innermost one.
    cmark_node* node = parser->root;
    while (node->last_child && (node->last_child->flags & CMARK_NODE__OPEN))
        node = node->last_child;
    return node;
}

bool is_open_code_or_html(cmark_parser* parser)
{
    const cmark_node_type type = cmark_node_get_type(open_leaf(parser));
    return type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK;
}

// Lines `first` to `last` (from 1) of `text`, each with its LF.
QByteArray lines_of(QByteArrayView text, int first, int last)
{
    qsizetype from = 0;
    for (int line = 1; line < first && from < text.size(); ++line) {
        const qsizetype end = text.indexOf('\n', from);
        from = end < 0 ? text.size() : end + 1;
    }
    qsizetype to = from;
    for (int line = first; line <= last && to < text.size(); ++line) {
        const qsizetype end = text.indexOf('\n', to);
        to = end < 0 ? text.size() : end + 1;
    }
    QByteArray lines = part(text, from, to - from).toByteArray();
    // The last line of the text may lack its LF; without one, whatever is fed next would run on in
    // the same line.
    if (!lines.endsWith('\n'))
        lines += '\n';
    return lines;
}

unsigned char* copy_bytes(cmark_mem* mem, const unsigned char* data, qsizetype size)
{
    // The extra zeroed byte ends the copy with a NUL, which labels need, as their length is taken
    // with strlen. Empty data may be a null pointer, so it is not handed to memcpy.
    auto* copy = static_cast<unsigned char*>(mem->calloc(static_cast<size_t>(size) + 1, 1));
    if (size > 0)
        std::memcpy(copy, data, static_cast<size_t>(size));
    return copy;
}

cmark_chunk copy_chunk(cmark_mem* mem, const cmark_chunk& chunk)
{
    cmark_chunk copy;
    copy.data = copy_bytes(mem, chunk.data, chunk.len);
    copy.len = chunk.len;
    // A value above 0 tells cmark that the chunk owns its bytes and must free them with the map.
    copy.alloc = chunk.len + 1;
    return copy;
}

// A map's definitions in the order they were made (their age).
std::vector<cmark_reference*> references_of(cmark_map* map)
{
    std::vector<cmark_reference*> references;
    for (cmark_map_entry* entry = map->refs; entry; entry = entry->next)
        references.push_back(reinterpret_cast<cmark_reference*>(entry));
    std::stable_sort(references.begin(), references.end(),
                     [](const cmark_reference* a, const cmark_reference* b) { return a->entry.age < b->entry.age; });
    return references;
}

} // namespace

GfmPieces::GfmPieces(QByteArrayView text, qsizetype piece_size, const std::function<cmark_parser*()>& make_parser)
{
    // A cut that yields a single piece needs no sharing, and that piece is kept as it is.
    if (cut(text, piece_size, make_parser) && pieces_.size() > 1) {
        if (share_footnotes(text)) {
            share_references();
            return;
        }
        // These parsers have already been fed closing headings, and perhaps notes of other pieces,
        // so none can be reused: the text is read again from the start.
        pieces_.clear();
    }
    if (pieces_.empty()) {
        auto whole = std::make_unique<Piece>();
        whole->parser = make_parser();
        whole->end = text.size();
        feed(whole->parser, text);
        pieces_.push_back(std::move(whole));
    }
}

GfmPieces::~GfmPieces() = default;

bool GfmPieces::cut(QByteArrayView text, qsizetype piece_size, const std::function<cmark_parser*()>& make_parser)
{
    // Lines are counted by LF alone here, while cmark also ends a line at a CR; with CRs in the
    // text the line numbers compared below could differ.
    if (text.size() < 2 * piece_size || text.contains('\r'))
        return false;
    auto piece = std::make_unique<Piece>();
    piece->parser = make_parser();
    qsizetype fed = 0;
    int lines_fed = 0;  // of the piece
    bool blank_before = true;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        const QByteArrayView line = part(text, at, next - at);
        // With a piece_size of 1000 and 2600 bytes, a heading line at 1200 to 1210 qualifies, as
        // 1390 bytes follow it. The next would have to start at 2210 or later, which leaves under
        // 500, so the rest stays one piece.
        const bool candidate = blank_before && line.startsWith('#') && at - piece->start >= piece_size &&
            text.size() - next >= piece_size / 2 && next < text.size();
        blank_before = line.trimmed().isEmpty();
        // Text is fed only up to a candidate, since the parser's tree is what decides. If the line
        // proves to be no heading, a "#" inside fenced code for instance, the same parser reads on
        // and the piece grows.
        if (candidate) {
            const QByteArrayView chunk = part(text, fed, next - fed);
            feed(piece->parser, chunk);
            lines_fed += static_cast<int>(std::count(chunk.begin(), chunk.end(), '\n'));
            fed = next;
            // Read as the document's own heading: then nothing before it is open any more.
            cmark_node* last = cmark_node_last_child(piece->parser->root);
            // The chunk ends with the candidate's LF, so lines_fed is the number of that very line
            // in the piece. The heading becomes the last line of the piece it closes.
            if (last && cmark_node_get_type(last) == CMARK_NODE_HEADING && cmark_node_get_start_line(last) == lines_fed) {
                piece->end = next;
                piece->lines = lines_fed;
                pieces_.push_back(std::move(piece));
                piece = std::make_unique<Piece>();
                piece->parser = make_parser();
                piece->start = next;
                lines_fed = 0;
            }
        }
        at = next;
    }
    feed(piece->parser, part(text, fed));
    piece->end = text.size();
    piece->lines = lines_in(part(text, piece->start));
    pieces_.push_back(std::move(piece));
    return true;
}

bool GfmPieces::share_footnotes(QByteArrayView text)
{
    // Every piece's last paragraph is closed, its definitions made, by a heading of no text
    // after its own lines (skipped when read). A piece that ends in open code or HTML has none.
    for (const auto& piece : pieces_)
        if (!is_open_code_or_html(piece->parser))
            feed(piece->parser, "\n\n#\n");

    std::vector<QByteArray> notes(pieces_.size());
    bool any = false;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        const Piece& piece = *pieces_[k];
        const QByteArrayView own = part(text, piece.start, piece.end - piece.start);
        cmark_iter* iter = cmark_iter_new(piece.parser->root);
        bool shareable = true;
        cmark_event_type event;
        while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (event != CMARK_EVENT_ENTER || cmark_node_get_type(node) != CMARK_NODE_FOOTNOTE_DEFINITION)
                continue;
            const int first = cmark_node_get_start_line(node);
            // The end is held to the piece's own lines because the closing heading was fed after
            // them. A note that starts beyond them gives no lines and fails the next test.
            const QByteArray lines =
                first <= piece.lines ? lines_of(own, first, std::min(cmark_node_get_end_line(node), piece.lines))
                                     : QByteArray();
            // Only a note at the margin of the text is the same wherever its lines are read.
            if (cmark_node_parent(node) != piece.parser->root || !lines.startsWith("[^")) {
                shareable = false;
                break;
            }
            // A note that refers to notes, or defines links, counts and defines where it stands.
            const qsizetype label_end = lines.indexOf("]:");
            // The first search starts after the label's own "[^", the second after its "]:".
            // "[^1]: See [^2]." has its label end at 3 and another "[^" at 10, so the text is not
            // shared; "[^1]: See below." passes.
            if (lines.indexOf("[^", label_end) >= 0 || lines.indexOf("]:", label_end + 2) >= 0) {
                shareable = false;
                break;
            }
            // The blank line keeps a note from running on from the block fed before it.
            notes[k] += "\n\n" + lines;
            any = true;
        }
        // The walk is left with break rather than return so that the iterator is freed on every
        // way out.
        cmark_iter_free(iter);
        if (!shareable)
            return false;
    }
    if (!any)
        return true;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        // Notes fed into open code or HTML would become part of it. Earlier pieces may have taken
        // their notes by now; the constructor drops them all on false.
        if (is_open_code_or_html(pieces_[k]->parser))
            return false;
        for (std::size_t other = 0; other < pieces_.size(); ++other)
            if (other != k)
                feed(pieces_[k]->parser, notes[other]);
    }
    return true;
}

void GfmPieces::share_references()
{
    struct Definition {
        cmark_reference* reference;
        std::size_t piece;
    };
    // Gathered in full before any map changes; otherwise copies put into one map would be
    // collected again from it. The order is that of the text: by piece, then by age.
    std::vector<Definition> all;
    for (std::size_t k = 0; k < pieces_.size(); ++k)
        for (cmark_reference* reference : references_of(pieces_[k]->parser->refmap))
            if (reference)
                all.push_back({reference, k});
    if (all.empty())
        return;
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
        cmark_map* map = pieces_[k]->parser->refmap;
        // Copies are allocated with the receiving map's allocator, as that map frees them; sharing
        // the pointers would free them twice.
        cmark_mem* mem = map->mem;
        unsigned int age = 0;
        for (const Definition& definition : all) {
            if (definition.piece == k) {
                // When a label is defined twice, cmark takes the definition with the lowest age.
                // Numbering across all pieces lets the first in the text win everywhere: with two
                // definitions in piece 0 and one in piece 1, both maps hold ages 0, 1 and 2.
                definition.reference->entry.age = age++;
                continue;
            }
            const cmark_reference& from = *definition.reference;
            auto* copy = static_cast<cmark_reference*>(mem->calloc(1, sizeof(cmark_reference)));
            copy->entry.label = copy_bytes(mem, from.entry.label, static_cast<qsizetype>(std::strlen(reinterpret_cast<const char*>(from.entry.label))));
            copy->entry.age = age++;
            copy->url = copy_chunk(mem, from.url);
            copy->title = copy_chunk(mem, from.title);
            copy->entry.next = map->refs;
            map->refs = &copy->entry;
        }
        map->size = age;
    }
}

cmark_node* GfmPieces::finish(std::size_t k)
{
    Piece& piece = *pieces_.at(k);
    // Inline content is parsed here, with the shared definitions. The tree outlives its parser and
    // passes to the caller, who frees it; as the parser is gone afterwards, each piece can be
    // finished only once.
    cmark_node* root = cmark_parser_finish(piece.parser);
    cmark_parser_free(piece.parser);
    piece.parser = nullptr;
    if (!root)
        throw std::runtime_error("The Markdown parser gave no document");
    return root;
}

QString footnote_label(cmark_node* definition)
{
    const cmark_chunk& label = definition->as.literal;
    // The length is passed along, so the label need not end in a NUL.
    return QString::fromUtf8(reinterpret_cast<const char*>(label.data), label.len);
}

int GfmPieces::own_lines(std::size_t k) const
{
    // Blocks of the finished tree that start after this line come from the closing heading or from
    // other pieces' notes.
    return pieces_.at(k)->lines;
}

} // namespace markdown

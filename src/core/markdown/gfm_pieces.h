// A GitHub-flavoured text parsed by cmark-gfm in pieces, so that the inline pass of one piece
// can run while the trees of the pieces before it are read into the model.
//
// The blocks of every piece are parsed first, one piece after the other. A piece ends after an
// ATX heading that cmark-gfm itself has read as a heading of the document (not code, not inside
// a list or a quote): such a line closed every block before it, and nothing after it can reach
// back, so the pieces' blocks are the whole text's. Then each piece is given what the others
// define: their link reference definitions (copied into its reference map, in the order of the
// text, so the first definition of a label wins as in the whole text) and their footnotes (their
// text parsed after the piece's own). The inline pass of each piece then gives the whole text's
// inlines, and footnotes numbered within the piece, told apart by their labels.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct cmark_node;
struct cmark_parser;

namespace markdown {

class GfmPieces {
public:
    // Parses the blocks of `text` in pieces of at least `piece_size` bytes, each with a parser
    // from `make_parser`. One piece when the text is shorter, has no such headings, or has a
    // footnote that pieces cannot share (one inside a container, or one that refers to a note).
    GfmPieces(QByteArrayView text, qsizetype piece_size, const std::function<cmark_parser*()>& make_parser);
    ~GfmPieces();

    GfmPieces(const GfmPieces&) = delete;
    GfmPieces& operator=(const GfmPieces&) = delete;

    std::size_t count() const { return pieces_.size(); }

    // Runs the inline pass of piece `k` and hands its tree over (free it with cmark_node_free).
    // Top-level nodes other than footnote definitions that start after line `own_lines(k)` are
    // not the text's and are to be skipped. One piece at a time, as any cmark_parser_finish.
    cmark_node* finish(std::size_t k);
    int own_lines(std::size_t k) const;

private:
    struct Piece;

    bool cut(QByteArrayView text, qsizetype piece_size, const std::function<cmark_parser*()>& make_parser);
    bool share_footnotes(QByteArrayView text);
    void share_references();

    std::vector<std::unique_ptr<Piece>> pieces_;
};

// The label of a footnote definition's node, which cmark-gfm's interface does not give.
QString footnote_label(cmark_node* definition);

} // namespace markdown

// Deflating a large part while it is still being written.
#pragma once

#include "core/work/helped_worker.h"

#include <QByteArray>

#include <cstddef>
#include <deque>
#include <optional>

namespace docx {

// Raw deflate data of `size` bytes of content whose CRC-32 is `crc`.
struct DeflatedContent {
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
};

// One segment of a deflate stream made of separately compressed pieces, as pigz makes them: it
// ends on a byte boundary (a sync flush), or, when `last`, ends the stream. With a `dictionary`
// (up to 32 KB of the content just before the piece) the piece compresses as well as it would
// inside one stream; the dictionary must be exactly what precedes the piece in the content.
DeflatedContent deflate_segment(const QByteArray& piece, const QByteArray& dictionary, bool last, int level);

// Segments one after the other as one deflated content: the data joined, the CRCs combined.
void append_segment(DeflatedContent& content, const DeflatedContent& segment);

// Compresses pieces of a part on a thread of its own while the part's writer goes on: the text of
// a piece leaves memory once it is compressed. A writer that waits for a segment compresses
// pieces still queued itself, so both work on the last pieces. Each piece's segment depends only
// on the piece and its dictionary: which thread made it never changes the bytes.
class PieceDeflater {
public:
    explicit PieceDeflater(int level);

    // Adds a piece; with `follows_previous`, it comes right after the previous piece in the part,
    // whose end then serves as its dictionary. Returns the piece's number.
    std::size_t add(QByteArray piece, bool follows_previous);
    // The segment of piece `index`, once compressed (waits for it); kept for later calls. Throws
    // std::runtime_error when the piece could not be compressed.
    const DeflatedContent& segment(std::size_t index);
    // The last 32 KB of the last piece added: the dictionary of what follows it.
    const QByteArray& last_tail() const { return previous_tail_; }

private:
    struct Piece {
        QByteArray text;
        QByteArray dictionary;
    };

    QByteArray previous_tail_;
    // By piece, once taken from the worker; empty for a piece that could not be compressed.
    std::deque<std::optional<DeflatedContent>> segments_;
    std::size_t taken_ = 0;  // segments_ holds what was taken of pieces below this
    HelpedWorker<Piece, DeflatedContent> worker_;
};

} // namespace docx

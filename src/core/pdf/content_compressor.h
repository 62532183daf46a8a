// Page contents compressed on a thread of their own while the next pages are laid out.
#pragma once

#include "core/work/helped_worker.h"

#include <QByteArray>

#include <cstddef>
#include <string_view>
#include <vector>

namespace pdf {

// Compresses what it is given, as libharu compresses a stream (zlib format, default level), so
// the bytes are those libharu would write; contents are taken back in the order they were added.
// A caller waiting in take() compresses contents still queued itself, so both work.
class ContentCompressor {
public:
    ContentCompressor();

    void add(QByteArray content);
    // A content lying in pieces of memory that its owner leaves as they are until it is taken
    // (or the compressor is gone), read on the other thread without being copied first.
    void add_pieces(std::vector<std::string_view> pieces);
    // Whether the oldest content not taken yet is compressed.
    bool ready();
    // The oldest content not taken yet, compressed (waits for it). Throws std::runtime_error
    // when it could not be compressed, std::logic_error when there is none.
    QByteArray take();
    bool empty() const { return taken_ == added_; }

private:
    struct Content {
        std::vector<std::string_view> pieces;  // what is compressed
        QByteArray bytes;                      // the memory they lie in, when it is ours
    };
    std::size_t added_ = 0;
    std::size_t taken_ = 0;
    HelpedWorker<Content, QByteArray> worker_;
};

// The content in zlib format as libharu writes a compressed stream; empty when zlib fails.
QByteArray compress_content(const QByteArray& content);
// The same for a content in pieces, one after the other.
QByteArray compress_content(const std::vector<std::string_view>& pieces);

} // namespace pdf

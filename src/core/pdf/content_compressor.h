// Page contents compressed on a thread of their own while the next pages are laid out.
#pragma once

#include "core/work/helped_worker.h"

#include <QByteArray>

#include <cstddef>

namespace pdf {

// Compresses what it is given, as libharu compresses a stream (zlib format, default level), so
// the bytes are those libharu would write; contents are taken back in the order they were added.
// A caller waiting in take() compresses contents still queued itself, so both work.
class ContentCompressor {
public:
    ContentCompressor();

    void add(QByteArray content);
    // Whether the oldest content not taken yet is compressed.
    bool ready();
    // The oldest content not taken yet, compressed (waits for it). Throws std::runtime_error
    // when it could not be compressed, std::logic_error when there is none.
    QByteArray take();
    bool empty() const { return taken_ == added_; }

private:
    std::size_t added_ = 0;
    std::size_t taken_ = 0;
    HelpedWorker<QByteArray, QByteArray> worker_;
};

// The content in zlib format as libharu writes a compressed stream.
QByteArray compress_content(const QByteArray& content);

} // namespace pdf

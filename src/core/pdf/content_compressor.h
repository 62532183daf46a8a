// Page contents compressed on a thread of their own while the next pages are laid out.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pdf {

// Compresses what it is given in order, as libharu compresses a stream (zlib format, default
// level), so the bytes are those libharu would write.
class ContentCompressor {
public:
    ContentCompressor();
    ~ContentCompressor();
    ContentCompressor(const ContentCompressor&) = delete;
    ContentCompressor& operator=(const ContentCompressor&) = delete;

    void add(QByteArray content);
    // Whether the oldest content not taken yet is compressed.
    bool ready();
    // The oldest content not taken yet, compressed (waits for it). Throws std::runtime_error
    // when it could not be compressed.
    QByteArray take();
    bool empty();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> queue_;
    std::deque<QByteArray> done_;  // an empty entry: that content failed
    std::size_t pending_ = 0;      // added and not taken
    bool stopping_ = false;
    std::thread worker_;
};

// The content in zlib format as libharu writes a compressed stream.
QByteArray compress_content(const QByteArray& content);

} // namespace pdf

// Page contents compressed on a thread of their own while the next pages are laid out.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pdf {

// Compresses what it is given, as libharu compresses a stream (zlib format, default level), so
// the bytes are those libharu would write; contents are taken back in the order they were added.
// A caller waiting in take() compresses contents still queued itself, so both work.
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
    struct Job {
        std::size_t index = 0;
        QByteArray content;
    };
    struct Slot {
        bool ready = false;
        QByteArray compressed;  // empty: the content could not be compressed
    };
    void run();
    // Compresses the queue's first content with the lock released; called with `lock` held.
    void compress_next(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::deque<Slot> slots_;  // one per content added and not taken, the oldest first
    std::size_t taken_ = 0;   // contents taken: the index of slots_.front()
    std::size_t added_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// The content in zlib format as libharu writes a compressed stream.
QByteArray compress_content(const QByteArray& content);

} // namespace pdf

#include "core/pdf/content_compressor.h"

#include <zlib.h>

#include <stdexcept>

namespace pdf {

QByteArray compress_content(const QByteArray& content)
{
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.constData()),
                  static_cast<uLong>(content.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return {};
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

ContentCompressor::ContentCompressor() : worker_([this] { run(); }) {}

ContentCompressor::~ContentCompressor()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ContentCompressor::add(QByteArray content)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({added_++, std::move(content)});
        slots_.emplace_back();
    }
    changed_.notify_all();
}

bool ContentCompressor::ready()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !slots_.empty() && slots_.front().ready;
}

bool ContentCompressor::empty()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.empty();
}

QByteArray ContentCompressor::take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (slots_.empty())
        throw std::logic_error("No page content to take");
    while (!slots_.front().ready) {
        if (queue_.empty())
            changed_.wait(lock);
        else
            compress_next(lock);
    }
    QByteArray compressed = std::move(slots_.front().compressed);
    slots_.pop_front();
    ++taken_;
    if (compressed.isEmpty())
        throw std::runtime_error("Cannot compress a page of the PDF document");
    return compressed;
}

void ContentCompressor::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Contents nobody takes any more are not worth compressing.
        if (stopping_)
            return;
        compress_next(lock);
    }
}

void ContentCompressor::compress_next(std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    QByteArray compressed = compress_content(job.content);
    job.content = QByteArray();
    lock.lock();
    // Its slot is still there: a slot is taken only once it is ready.
    Slot& slot = slots_[job.index - taken_];
    slot.compressed = std::move(compressed);
    slot.ready = true;
    changed_.notify_all();
}

} // namespace pdf

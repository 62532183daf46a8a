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
        queue_.push_back(std::move(content));
        ++pending_;
    }
    changed_.notify_all();
}

bool ContentCompressor::ready()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !done_.empty();
}

bool ContentCompressor::empty()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_ == 0;
}

QByteArray ContentCompressor::take()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !done_.empty(); });
    QByteArray compressed = std::move(done_.front());
    done_.pop_front();
    --pending_;
    if (compressed.isEmpty())
        throw std::runtime_error("Cannot compress a page of the PDF document");
    return compressed;
}

void ContentCompressor::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        QByteArray content = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        QByteArray compressed = compress_content(content);
        content = QByteArray();
        lock.lock();
        done_.push_back(std::move(compressed));
        changed_.notify_all();
    }
}

} // namespace pdf

#include "core/docx/piece_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace docx {

namespace {

constexpr qsizetype window = 32 * 1024;

} // namespace

DeflatedContent deflate_segment(const QByteArray& piece, const QByteArray& dictionary, bool last, int level)
{
    z_stream stream{};
    // Raw deflate with the largest window and memory, as the zip library compresses.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Cannot compress a part of the document");
    if (!dictionary.isEmpty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.constData()),
                             static_cast<uInt>(dictionary.size()));
    DeflatedContent out;
    out.size = piece.size();
    out.crc = static_cast<quint32>(
        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(piece.constData()), static_cast<z_size_t>(piece.size())));
    out.data.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(piece.size()))) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
    stream.avail_in = static_cast<uInt>(piece.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data.data());
    stream.avail_out = static_cast<uInt>(out.data.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool complete = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
    out.data.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    if (!complete)
        throw std::runtime_error("Cannot compress a part of the document");
    return out;
}

void append_segment(DeflatedContent& content, const DeflatedContent& segment)
{
    content.data += segment.data;
    content.crc = static_cast<quint32>(crc32_combine(content.crc, segment.crc, static_cast<z_off_t>(segment.size)));
    content.size += segment.size;
}

PieceDeflater::PieceDeflater(int level) : level_(level), worker_([this] { run(); }) {}

PieceDeflater::~PieceDeflater()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

std::size_t PieceDeflater::add(QByteArray piece, bool follows_previous)
{
    Job job;
    job.index = added_;
    if (follows_previous)
        job.dictionary = previous_tail_;
    previous_tail_ = piece.right(window);
    job.piece = std::move(piece);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace_back();
        queue_.push_back(std::move(job));
    }
    changed_.notify_all();
    return added_++;
}

const DeflatedContent& PieceDeflater::segment(std::size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_.at(index).ready) {
        if (queue_.empty())
            changed_.wait(lock);
        else
            compress_next(lock);
    }
    if (!done_[index].result)
        throw std::runtime_error("Cannot compress a part of the document");
    return *done_[index].result;
}

void PieceDeflater::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Pieces nobody asked for by now are never needed.
        if (stopping_)
            return;
        compress_next(lock);
    }
}

void PieceDeflater::compress_next(std::unique_lock<std::mutex>& lock)
{
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::unique_ptr<DeflatedContent> result;
    try {
        // Never the last segment: the part ends with what its writer still holds.
        result = std::make_unique<DeflatedContent>(deflate_segment(job.piece, job.dictionary, false, level_));
    } catch (const std::exception&) {
        // segment() reports it.
    }
    const std::size_t index = job.index;
    job = Job{};
    lock.lock();
    done_[index].ready = true;
    done_[index].result = std::move(result);
    changed_.notify_all();
}

} // namespace docx

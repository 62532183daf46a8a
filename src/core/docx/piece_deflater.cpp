#include "core/docx/piece_deflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace docx {

namespace {

constexpr qsizetype window = 32 * 1024;

std::size_t level_buffer_size(int level)
{
    switch (level) {
    case 0: return ISAL_DEF_LVL0_DEFAULT;
    case 1: return ISAL_DEF_LVL1_DEFAULT;
    case 2: return ISAL_DEF_LVL2_DEFAULT;
    case 3: return ISAL_DEF_LVL3_DEFAULT;
    default: throw std::runtime_error("Cannot compress a part of the document: no deflate level " + std::to_string(level));
    }
}

[[noreturn]] void fail()
{
    throw std::runtime_error("Cannot compress a part of the document");
}

} // namespace

DeflatedContent deflate_segment(const QByteArray& piece, const QByteArray& dictionary, bool last, int level)
{
    std::vector<std::uint8_t> level_buffer(level_buffer_size(level));
    // The stream's state holds its hash tables: too large for a worker thread's stack.
    auto stream = std::make_unique<isal_zstream>();
    isal_deflate_init(stream.get());
    stream->level = static_cast<std::uint32_t>(level);
    stream->level_buf = level_buffer.empty() ? nullptr : level_buffer.data();
    stream->level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
    if (!dictionary.isEmpty()
        && isal_deflate_set_dict(stream.get(), reinterpret_cast<std::uint8_t*>(const_cast<char*>(dictionary.constData())),
                                 static_cast<std::uint32_t>(dictionary.size()))
            != COMP_OK)
        fail();
    stream->end_of_stream = last ? 1 : 0;
    stream->flush = last ? NO_FLUSH : SYNC_FLUSH;
    stream->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.constData()));
    stream->avail_in = static_cast<std::uint32_t>(piece.size());

    DeflatedContent out;
    out.size = piece.size();
    out.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(piece.constData()),
                              static_cast<std::uint64_t>(piece.size()));
    // Room for stored blocks in the worst case; more is made if that ever runs out.
    out.data.resize(piece.size() + piece.size() / 8 + 1024);
    qsizetype written = 0;
    for (;;) {
        stream->next_out = reinterpret_cast<std::uint8_t*>(out.data.data() + written);
        stream->avail_out = static_cast<std::uint32_t>(out.data.size() - written);
        if (isal_deflate(stream.get()) != COMP_OK)
            fail();
        written = out.data.size() - stream->avail_out;
        const bool complete = last ? stream->internal_state.state == ZSTATE_END
                                   : stream->avail_in == 0 && stream->avail_out > 0;
        if (complete)
            break;
        if (stream->avail_out > 0)
            fail();
        out.data.resize(out.data.size() * 2);
    }
    out.data.truncate(written);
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

#include "core/docx/piece_deflater.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace docx {

namespace {

constexpr qsizetype window = 32 * 1024;
// Pieces waiting for the worker at most: past that the writer compresses pieces itself, so a
// writer quicker than the worker (a busy machine) keeps a few pieces in memory, not the part.
constexpr std::size_t QUEUED_PIECES = 4;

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
    out.data.squeeze();  // segments are kept until the part is written: not at the bound's size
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

PieceDeflater::PieceDeflater(int level)
    : worker_([level](Piece& piece) {
          // Never the last segment: the part ends with what its writer still holds.
          return deflate_segment(piece.text, piece.dictionary, false, level);
      })
{
}

std::size_t PieceDeflater::add(QByteArray piece, bool follows_previous)
{
    Piece job;
    if (follows_previous)
        job.dictionary = previous_tail_;
    previous_tail_ = piece.right(window);
    job.text = std::move(piece);
    const std::size_t number = worker_.add(std::move(job));
    worker_.help_while_queued_over(QUEUED_PIECES);
    return number;
}

const DeflatedContent& PieceDeflater::segment(std::size_t index)
{
    // The worker's results are taken in piece order and kept here, for a part written again.
    for (; taken_ <= index; ++taken_)
        segments_.push_back(worker_.take(taken_));
    if (!segments_[index])
        throw std::runtime_error("Cannot compress a part of the document");
    return *segments_[index];
}

} // namespace docx

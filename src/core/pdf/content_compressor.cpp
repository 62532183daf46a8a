#include "core/pdf/content_compressor.h"

#include <zlib.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace pdf {

namespace {

// A zlib stream kept for the thread's next content: starting one allocates and clears a few
// hundred kilobytes of tables, more than compressing a page costs. Reset, it compresses exactly
// as a new one would.
class ThreadDeflater {
public:
    ThreadDeflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~ThreadDeflater()
    {
        if (ready_)
            deflateEnd(&stream_);
    }
    ThreadDeflater(const ThreadDeflater&) = delete;
    ThreadDeflater& operator=(const ThreadDeflater&) = delete;

    // The stream, reset; nullptr when zlib could not start one.
    z_stream* fresh()
    {
        if (!ready_ || deflateReset(&stream_) != Z_OK)
            return nullptr;
        return &stream_;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

} // namespace

QByteArray compress_content(const QByteArray& content)
{
    return compress_content(std::vector<std::string_view>{std::string_view(content.constData(), content.size())});
}

QByteArray compress_content(const std::vector<std::string_view>& pieces)
{
    thread_local ThreadDeflater deflater;
    z_stream* stream = deflater.fresh();
    if (!stream)
        return {};
    std::size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    // As compress2 does it (zlib format, default level), with room for all: how the input is
    // split does not change zlib's output.
    QByteArray out(static_cast<qsizetype>(deflateBound(stream, static_cast<uLong>(size))), Qt::Uninitialized);
    stream->next_out = reinterpret_cast<Bytef*>(out.data());
    stream->avail_out = static_cast<uInt>(out.size());
    for (std::size_t i = 0; i <= pieces.size(); ++i) {
        const bool last = i == pieces.size();
        const std::string_view piece = last ? std::string_view() : pieces[i];
        if (!last && piece.empty())
            continue;  // zlib calls a step without input an error
        stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        stream->avail_in = static_cast<uInt>(piece.size());
        const int result = deflate(stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (last ? result != Z_STREAM_END : result != Z_OK || stream->avail_in != 0)
            return {};
    }
    out.truncate(static_cast<qsizetype>(stream->total_out));
    return out;
}

ContentCompressor::ContentCompressor()
    : worker_([](Content& content) {
          QByteArray compressed = compress_content(content.pieces);
          if (compressed.isEmpty())
              throw std::runtime_error("compress2 failed");
          return compressed;
      })
{
}

void ContentCompressor::add(QByteArray content)
{
    // A QByteArray keeps its data where it is when moved: the view stays good in the queue.
    std::vector<std::string_view> pieces{std::string_view(content.constData(), static_cast<std::size_t>(content.size()))};
    worker_.add({std::move(pieces), std::move(content)});
    ++added_;
}

void ContentCompressor::add_pieces(std::vector<std::string_view> pieces)
{
    worker_.add({std::move(pieces), {}});
    ++added_;
}

bool ContentCompressor::ready()
{
    return !empty() && worker_.ready(taken_);
}

QByteArray ContentCompressor::take()
{
    if (empty())
        throw std::logic_error("No page content to take");
    std::optional<QByteArray> compressed = worker_.take(taken_++);
    if (!compressed)
        throw std::runtime_error("Cannot compress a page of the PDF document");
    return std::move(*compressed);
}

} // namespace pdf

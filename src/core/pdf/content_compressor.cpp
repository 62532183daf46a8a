#include "core/pdf/content_compressor.h"

#include <zlib.h>

#include <optional>
#include <stdexcept>
#include <utility>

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

ContentCompressor::ContentCompressor()
    : worker_([](QByteArray& content) {
          QByteArray compressed = compress_content(content);
          if (compressed.isEmpty())
              throw std::runtime_error("compress2 failed");
          return compressed;
      })
{
}

void ContentCompressor::add(QByteArray content)
{
    worker_.add(std::move(content));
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

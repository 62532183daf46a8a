// Page contents come back in the order they were added, whichever thread compressed them.
#include "core/pdf/content_compressor.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

using pdf::compress_content;
using pdf::ContentCompressor;

TEST(ContentCompressor, contents_come_back_in_their_order_while_the_taker_compresses_too)
{
    // Many small contents taken only after all are added: the taker compresses queued ones
    // itself, so they finish out of order; each must still come back in its own place.
    std::vector<QByteArray> contents;
    for (int p = 0; p < 40; ++p) {
        QByteArray content;
        for (int i = 0; content.size() < 20 * 1000; ++i)
            content += "BT /F1 11 Tf 10 " + QByteArray::number(700 - i) + " Td (page " + QByteArray::number(p) + ") Tj ET\n";
        contents.push_back(content);
    }
    ContentCompressor compressor;
    for (const QByteArray& content : contents)
        compressor.add(content);
    for (std::size_t p = 0; p < contents.size(); ++p) {
        EXPECT_FALSE(compressor.empty());
        EXPECT_EQ(compressor.take(), compress_content(contents[p])) << "content " << p;
    }
    EXPECT_TRUE(compressor.empty());
    EXPECT_THROW(compressor.take(), std::logic_error);
}

TEST(ContentCompressor, compresses_as_zlib_does_a_whole_stream_content_after_content)
{
    // libharu writes compress2's bytes; one thread's stream, reused from content to content,
    // must give them for each, whatever came before it.
    auto zlib = [](const QByteArray& content) {
        uLongf size = compressBound(static_cast<uLong>(content.size()));
        QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(content.constData()), static_cast<uLong>(content.size()),
                            Z_DEFAULT_COMPRESSION),
                  Z_OK);
        out.truncate(static_cast<qsizetype>(size));
        return out;
    };
    QByteArray large;  // beyond zlib's window, with repeats far apart
    for (int i = 0; large.size() < 200 * 1000; ++i)
        large += "0 0 0 rg " + QByteArray::number(i * 7919 % 100003) + " 1 Td (" + QByteArray::number(i % 97) + ") Tj\n";
    QByteArray noise;
    for (int i = 0; i < 70000; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 24);
    const QByteArray contents[] = {"BT /F1 11 Tf (a) Tj ET\n", large, {}, noise, "q 0.2 w 10 10 m 20 20 l S Q\n", large};
    // Split as libharu keeps a content: blocks of 4096 bytes, the last one partly filled; also
    // with empty and one-byte pieces.
    auto pieces = [](const QByteArray& content, qsizetype block) {
        std::vector<std::string_view> out;
        for (qsizetype at = 0; at < content.size(); at += block)
            out.emplace_back(content.constData() + at, std::min(block, content.size() - at));
        return out;
    };
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.size());
        const QByteArray expected = zlib(content);
        EXPECT_EQ(compress_content(content), expected);
        EXPECT_EQ(compress_content(pieces(content, 4096)), expected);
        // The first byte alone, then two pieces, with empty ones around.
        const std::string_view whole(content.constData(), static_cast<std::size_t>(content.size()));
        const std::size_t third = std::min(whole.size(), 1 + whole.size() / 3);
        const std::vector<std::string_view> uneven{{}, whole.substr(0, std::min<std::size_t>(1, whole.size())),
                                                   whole.substr(std::min<std::size_t>(1, whole.size()), third),
                                                   whole.substr(std::min(whole.size(), 1 + third)), {}};
        EXPECT_EQ(compress_content(uneven), expected);
    }
}

// Page contents come back in the order they were added, whichever thread compressed them.
#include "core/pdf/content_compressor.h"

#include <gtest/gtest.h>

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

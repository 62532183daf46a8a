// A large body deflated piece by piece while it is written: the pieces make one deflate stream
// that any reader unpacks to the same XML, with section breaks and notes where they were added.
#include "core/docx/document.h"
#include "core/docx/package.h"
#include "core/docx/piece_deflater.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

using namespace docx;
using docx_probe::Package;

namespace {

QByteArray inflate_all(const QByteArray& raw, qint64 size)
{
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    inflateEnd(&stream);
    return out;
}

quint32 crc_of(const QByteArray& bytes)
{
    return static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

} // namespace

TEST(PieceDeflater, pieces_with_and_without_dictionaries_join_into_one_stream)
{
    QByteArray text;
    for (int i = 0; text.size() < 3 * 1000 * 1000; ++i)
        text += "<w:p><w:r><w:t>line " + QByteArray::number(i % 977) + " of the body</w:t></w:r></w:p>";
    const qsizetype third = text.size() / 3;
    const QByteArray a = text.left(third), b = text.mid(third, third), c = text.mid(2 * third);

    DeflatedContent joined;
    PieceDeflater deflater(3);
    const std::size_t first = deflater.add(a, false);
    const std::size_t second = deflater.add(b, true);
    append_segment(joined, deflater.segment(first));
    append_segment(joined, deflater.segment(second));
    append_segment(joined, deflate_segment(c, deflater.last_tail(), true, 3));

    EXPECT_EQ(joined.size, text.size());
    EXPECT_EQ(joined.crc, crc_of(text));
    EXPECT_EQ(inflate_all(joined.data, joined.size), text);
    // The dictionaries keep the pieces about as small as one stream of the whole.
    const DeflatedContent whole = deflate_segment(text, {}, true, 3);
    EXPECT_LT(joined.data.size(), whole.data.size() * 101 / 100);
}

TEST(PieceDeflater, segments_asked_for_in_any_order_are_those_of_their_own_pieces)
{
    // The caller compresses queued pieces itself while it waits: many small pieces, asked for
    // last first, make each piece's segment land in another slot if indexes got mixed up.
    std::vector<QByteArray> pieces;
    for (int p = 0; p < 24; ++p) {
        QByteArray piece;
        for (int i = 0; piece.size() < 40 * 1000; ++i)
            piece += "<w:t>piece " + QByteArray::number(p) + " line " + QByteArray::number(i) + "</w:t>";
        pieces.push_back(piece);
    }
    PieceDeflater deflater(3);
    std::vector<std::size_t> indexes;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        indexes.push_back(deflater.add(pieces[p], p % 3 != 0));
    for (std::size_t p = pieces.size(); p-- > 0;) {
        const QByteArray dictionary = p % 3 != 0 ? pieces[p - 1].right(32 * 1024) : QByteArray();
        const DeflatedContent expected = deflate_segment(pieces[p], dictionary, false, 3);
        const DeflatedContent& segment = deflater.segment(indexes[p]);
        EXPECT_EQ(segment.data, expected.data) << "piece " << p;
        EXPECT_EQ(segment.crc, expected.crc) << "piece " << p;
    }
}

TEST(PieceDeflater, a_large_body_with_a_section_break_and_notes_reads_back_whole)
{
    // Enough text for several pieces before the section break and after it, in few paragraphs:
    // pandoc's time, which the check below waits for, grows with their number.
    const int paragraphs = 4000;
    const QString filler = QStringLiteral(" with some text in it, long enough that the body passes a few megabytes").repeated(9);
    Document doc;
    doc.reserve_body(64 * 1024 * 1024);
    for (int i = 0; i < paragraphs; ++i) {
        Paragraph& p = doc.add_paragraph(QStringLiteral("Paragraph %1").arg(i) + filler);
        if (i % 1500 == 5) {
            const int note = doc.reserve_footnote();
            p.add_run().set_footnote_reference(note);
            doc.begin_footnote(note);
            doc.add_paragraph(QStringLiteral("note %1").arg(i));
            doc.end_footnote();
        }
        if (i == paragraphs / 2)
            doc.add_section(SectionStart::NewPage);
    }
    const std::vector<PackageEntry> parts = doc.parts();
    const auto document = std::find_if(parts.begin(), parts.end(),
                                       [](const PackageEntry& e) { return e.name == "word/document.xml"; });
    ASSERT_NE(document, parts.end());
    ASSERT_TRUE(document->deflated);
    EXPECT_GT(document->deflated->size, 5 * 1024 * 1024 / 2) << "pieces before the break and after it";

    QTemporaryDir dir;
    const QString file = dir.filePath("large.docx");
    doc.save(file);
    const Package package(file);
    const std::vector<docx_probe::Node> body = package.body();
    // Every paragraph in order, the break's properties inside the paragraph that ends the first
    // section, the last section's properties at the end.
    int seen = 0;
    int breaks = 0;
    for (const docx_probe::Node& node : body) {
        if (node.name != "w:p")
            continue;
        if (node.child("w:pPr") && node.child("w:pPr")->child("w:sectPr")) {
            ++breaks;
            EXPECT_EQ(seen, paragraphs / 2);
        }
        EXPECT_TRUE(docx_probe::text_of(node).startsWith(QStringLiteral("Paragraph %1 ").arg(seen)))
            << docx_probe::text_of(node).toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, paragraphs);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(body.back().name, "w:sectPr");
    const QString pandoc = QString::fromUtf8(
        testing_support::run_process("pandoc", {"-f", "docx", "-t", "plain", file}).out);
    EXPECT_TRUE(pandoc.contains("Paragraph 0 with")) << pandoc.left(200).toStdString();
    EXPECT_TRUE(pandoc.contains(QStringLiteral("Paragraph %1 with").arg(paragraphs - 1)));
    EXPECT_TRUE(pandoc.contains("note 3005"));
}

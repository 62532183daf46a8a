// Pictures read for a size and a resolution, and the size a picture shows at by itself.
#include "core/image/picture.h"
#include "core/image/picture_codec.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>

#include <sys/stat.h>

namespace {

// Makes picture files in memory, sound and damaged ones, and checks what the picture code does
// with them: the pixel size it decodes to, the size in inches it shows at, and the reason it gives
// for refusing one. encoded() and filled() produce ordinary pictures of one known colour;
// deflated_zeros(), png_chunk() and svg_showing() put together files that an image library would
// not write. The hostile cases go through probe(), decode_error(), faded_png() and samples(),
// because a file stopped by one way of reading must be stopped by the others too.
QByteArray encoded(const QImage& image, const char* format, int dots_per_inch = 0)
{
    QImage copy = image;
    if (dots_per_inch > 0) {
        // The resolution is stored in dots per metre as a whole number: 300 dpi becomes 11811.
        // Reading it back gives a value slightly off, so the tests compare with a tolerance.
        copy.setDotsPerMeterX(qRound(dots_per_inch / 0.0254));
        copy.setDotsPerMeterY(qRound(dots_per_inch / 0.0254));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(copy));
    return buffer.data();
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The three channels differ widely, so swapped or shifted channels show up in the colour
    // check.
    image.fill(QColor(10, 120, 200));
    return image;
}

const QByteArray SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                       "<rect width=\"40\" height=\"20\" fill=\"#39a751\"/></svg>";

TEST(Picture, pixels_for_a_size_round_up)
{
    EXPECT_EQ(image::pixels_for({1.5, 0.4}, 150), QSize(225, 60));
    EXPECT_EQ(image::pixels_for({30 / 25.4, 10 / 25.4}, 300), QSize(355, 119));
    EXPECT_EQ(image::pixels_for({0.001, 2}, 72), QSize(1, 144));
}

TEST(Picture, larger_pictures_are_scaled_down_smaller_ones_kept_and_vectors_drawn_at_the_size)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize target;
        QSize expected;
    };
    // The target is a box to fit into, with proportions kept: 1200 x 400 in 300 x 300 gives 300 x
    // 100. Pixels are not enlarged, so the 200 x 100 JPEG keeps its size, while an SVG has no
    // pixels of its own and is drawn at the target. The names matter: the loop takes a case for an
    // SVG if its name begins with "svg".
    const std::vector<Case> cases = {
        {"larger png", encoded(filled(1200, 400), "png"), {300, 100}, {300, 100}},
        {"larger, other proportions", encoded(filled(1200, 400), "png"), {300, 300}, {300, 100}},
        {"smaller jpeg", encoded(filled(200, 100), "jpeg"), {300, 300}, {200, 100}},
        {"svg drawn larger than its own size", SVG, {400, 200}, {400, 200}},
        {"svg drawn smaller", SVG, {20, 10}, {20, 10}},
    };
    image::PictureCodec& pictures = image::pictures();
    for (const Case& c : cases) {
        EXPECT_EQ(pictures.format(c.bytes).startsWith("svg"), QByteArray(c.name).startsWith("svg")) << c.name;
        const image::Samples picture = pictures.samples(c.bytes, c.name, c.target);
        EXPECT_EQ(picture.size, c.expected) << c.name;
        ASSERT_FALSE(picture.gray) << c.name;
        // Without the gray flag a picture has three bytes for each pixel, with no padding at the
        // ends of the rows. The index below relies on that.
        ASSERT_EQ(picture.colour.size(), 3LL * picture.size.width() * picture.size.height()) << c.name;
        // Colours survive (a JPEG's within its loss).
        const qsizetype middle = 3 * (static_cast<qsizetype>(picture.size.height() / 2) * picture.size.width()
                                      + picture.size.width() / 2);
        // The cast through uchar is needed where char is signed; a channel of 200 would otherwise
        // read as -56.
        const auto channel = [&](int i) { return static_cast<int>(static_cast<uchar>(picture.colour[middle + i])); };
        const QColor expected = QByteArray(c.name).startsWith("svg") ? QColor(0x39, 0xa7, 0x51) : QColor(10, 120, 200);
        // The differences of the three channels are added up and may reach 12 together, which
        // leaves room for JPEG loss.
        EXPECT_LE(std::abs(channel(0) - expected.red()) + std::abs(channel(1) - expected.green())
                      + std::abs(channel(2) - expected.blue()),
                  12)
            << c.name;
    }
    EXPECT_THROW(pictures.samples("no picture", "bad.png", {10, 10}), std::runtime_error);
}

TEST(Picture, a_picture_shows_at_its_own_resolution_or_the_given_one_within_the_width)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int dpi;
        double max_width;
        QSizeF inches;
    };
    // A resolution stated in the file wins over the given one: 600 pixels at 300 dpi are 2 inches
    // although 150 is passed. The given one applies where the file states none. A width of 0 sets
    // no limit; with 6, the picture of 10 x 2 inches shrinks in both directions to 6 x 1.2.
    const std::vector<Case> cases = {
        {"png stating 300 dpi", encoded(filled(600, 300), "png", 300), 150, 0, {2, 1}},
        {"jpeg stating 200 dpi", encoded(filled(400, 200), "jpeg", 200), 72, 0, {2, 1}},
        {"a picture stating nothing", encoded(filled(300, 150), "bmp"), 150, 0, {2, 1}},
        {"too wide for the text", encoded(filled(1500, 300), "bmp"), 150, 6, {6, 1.2}},
        {"svg", SVG, 40, 0, {1, 0.5}},
    };
    for (const Case& c : cases) {
        const QSizeF inches = image::natural_size(c.bytes, c.name, c.dpi, c.max_width);
        EXPECT_NEAR(inches.width(), c.inches.width(), 0.01) << c.name;
        EXPECT_NEAR(inches.height(), c.inches.height(), 0.01) << c.name;
    }
    EXPECT_FALSE(image::stated_dpi(encoded(filled(10, 10), "bmp")));
    // 96 dpi is stored as 3780 dots per metre, which reads back as 96.01.
    EXPECT_NEAR(*image::stated_dpi(encoded(filled(10, 10), "png", 96)), 96, 0.1);
}

// `zeros` zero bytes deflated; `gzip` for a gzip stream, else zlib's.
QByteArray deflated_zeros(qint64 zeros, bool gzip, const QByteArray& head = {}, const QByteArray& tail = {})
{
    z_stream stream{};
    // The window bits choose the wrapper: 15 is the largest window with a zlib header, and adding
    // 16 gives a gzip header instead.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, gzip ? 31 : 15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    // For gzip the filler is spaces, not zero bytes, because it ends up inside an SVG comment and
    // XML allows no zero bytes. One block of 1 MB is fed again and again, so the unpacked data is
    // never held in memory as a whole.
    const QByteArray block(1 << 20, gzip ? ' ' : '\0');
    auto feed = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = static_cast<uInt>(in.size());
        // zlib has taken in the whole input once it returns with room left in the output buffer. A
        // full buffer may mean that more is waiting, so the loop goes round again.
        char buffer[65536];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (qint64 left = zeros; left > 0; left -= block.size())
        feed(left >= block.size() ? block : block.left(left), Z_NO_FLUSH);
    // Runs even with an empty tail, since Z_FINISH is what writes the end of the stream and its
    // checksum.
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// A chunk is the length, a type of exactly four letters, the data and a CRC, with both numbers
// stored highest byte first. The length counts the data alone, while the CRC covers type and data.
QByteArray png_chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = static_cast<quint32>(data.size());
    chunk += char(length >> 24), chunk += char(length >> 16), chunk += char(length >> 8), chunk += char(length);
    chunk += QByteArray(type, 4) + data;
    const quint32 crc = static_cast<quint32>(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4),
                                                   reinterpret_cast<const Bytef*>(data.constData()),
                                                   static_cast<uInt>(data.size())));
    chunk += char(crc >> 24), chunk += char(crc >> 16), chunk += char(crc >> 8), chunk += char(crc);
    return chunk;
}

// A 10 x 10 RGBA PNG (410 bytes of pixel data) whose compressed data unpacks to `unpacked` bytes.
QByteArray png_unpacking_to(qint64 unpacked)
{
    // Width 10, height 10, 8 bits for a channel, colour type 6 for RGBA, then three zero bytes.
    // The length 13 is passed explicitly, as the text would otherwise end at its first zero byte.
    // The 410 bytes are 10 rows of 40 with one filter byte each.
    const QByteArray header("\0\0\0\x0a\0\0\0\x0a\x08\x06\0\0\0", 13);
    return QByteArray("\x89PNG\r\n\x1a\n") + png_chunk("IHDR", header) + png_chunk("IDAT", deflated_zeros(unpacked, false))
           + png_chunk("IEND", {});
}

// A PNG whose pixel data lost one bit on the way: its chunk's checksum no longer matches.
QByteArray flipped_last_idat_byte(QByteArray png)
{
    // IEND is found by its type, which follows 4 bytes of length; going back 4 more passes the
    // checksum of the chunk before. So end is just behind the pixel data, and end - 1 is its last
    // byte.
    const qsizetype end = png.indexOf("IEND") - 8;  // the IDAT before it ends with 4 bytes of checksum
    png[end - 1] = static_cast<char>(png[end - 1] ^ 0x01);
    return png;
}

// The reference goes in unescaped, so it must hold no quotes or markup. The attribute can be
// switched because SVG files use both xlink:href and plain href.
QByteArray svg_showing(const QByteArray& reference, const char* attribute = "xlink:href")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
           "height=\"20\"><image " + QByteArray(attribute) + "=\"" + reference + "\" width=\"40\" height=\"20\"/></svg>";
}

// Hostile picture files finish at once with one reason that names what is wrong, in every way
// the engine reads pictures: a pipe never blocks, nothing unpacks without a bound, and an SVG
// shows no file beyond its own folder.
TEST(Picture, hostile_files_are_refused_at_once_with_the_reason)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    d.mkdir("pictures");
    const QDir in(d.filePath("pictures"));
    // Opening a pipe that has no writer for reading blocks, so code that opened this file would
    // hang the test and not just fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(in.filePath("pipe.png")).constData(), 0600), 0);
    // Lies in the temporary folder but one level above "pictures", where the SVGs are. The link to
    // it has a name inside that folder, so a check on the path as written would let it through;
    // the link has to be followed.
    testing_support::write_file(d.filePath("outside.png"), encoded(filled(4, 4), "png"));
    ASSERT_TRUE(QFile::link(d.filePath("outside.png"), in.filePath("link.png")));
    testing_support::write_file(in.filePath("inner.svg"), SVG);
    testing_support::write_file(in.filePath("bomb.png"), png_unpacking_to(32 * 1024 * 1024));
    // Each reason is a fragment that must appear in the message. The PNG needs 410 bytes of pixel
    // data and unpacks to 33554432, and the gzip stream holds 40 MB against a limit of 32. The SVG
    // cases try a file beside the picture, paths out of the folder, a web address, and data held
    // in the picture itself, including an SVG inside an SVG.
    const struct {
        const char* name;
        QByteArray bytes;  // written as the file `name`; empty: the file is there already
        const char* reason;
    } cases[] = {
        {"pipe.png", {}, "is not a regular file but a named pipe (FIFO), which is never read"},
        {"png-bomb.png", png_unpacking_to(32 * 1024 * 1024), "is far more than its 10 x 10 pixels need"},
        {"svgz-bomb.svgz",
         deflated_zeros(40 * 1024 * 1024, true, "<svg xmlns=\"http://www.w3.org/2000/svg\"><!--", "--></svg>"),
         "it unpacks to more than 32 MB"},
        {"gzip-of-nothing.svgz", deflated_zeros(1000, true), "it is compressed data that holds no SVG picture"},
        // Its header tells a size, so only a walk over its chunks finds the damage.
        {"cut-short.png", encoded(filled(40, 30), "png").chopped(20), "it is cut short after"},
        {"wrong-checksum.png", flipped_last_idat_byte(encoded(filled(40, 30), "png")),
         "its IDAT chunk at byte"},
        {"shows-a-pipe.svg", svg_showing("pipe.png"), "it shows 'pipe.png', which is a named pipe (FIFO), not a picture file"},
        {"shows-a-pipe-as-href.svg", svg_showing("pipe.png", "href"), "which is a named pipe (FIFO)"},
        {"shows-a-file-outside.svg", svg_showing("../outside.png"), "which lies outside its folder"},
        {"shows-an-absolute-path.svg", svg_showing(QFile::encodeName(d.filePath("outside.png"))),
         "which lies outside its folder"},
        {"shows-a-link-leading-out.svg", svg_showing("link.png"), "which lies outside its folder"},
        {"shows-a-file-url.svg", svg_showing("file:///etc/passwd"), "which lies outside its folder"},
        {"shows-the-web.svg", svg_showing("https://example.com/a.png"), "which is not a file beside it"},
        {"shows-an-svg.svg", svg_showing("inner.svg"), "an SVG picture, which an SVG may not show"},
        {"shows-a-bomb.svg", svg_showing("bomb.png"), "a PNG picture that cannot be used"},
        {"holds-a-bomb.svg", svg_showing("data:image/png;base64," + png_unpacking_to(32 * 1024 * 1024).toBase64()),
         "it holds a PNG picture as data that cannot be used"},
        {"holds-an-svg.svg", svg_showing("data:image/svg+xml;base64," + svg_showing("pipe.png").toBase64()),
         "it holds an SVG picture as data"},
    };
    image::PictureCodec& pictures = image::pictures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = in.filePath(c.name);
        if (!c.bytes.isEmpty())
            testing_support::write_file(path, c.bytes);
        // probe() reports a problem in its result, decode_error() returns it and the other two
        // throw, so the reason is checked in the form each of them uses.
        const image::Probe probe = pictures.probe(path);
        EXPECT_FALSE(probe.readable);
        EXPECT_TRUE(probe.problem.contains(c.reason)) << probe.problem.toStdString();
        const std::optional<QString> error = pictures.decode_error(path);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(c.reason)) << error->toStdString();
        EXPECT_THROW(pictures.faded_png(path, 0.4, 60), std::runtime_error);
        // The pipe has no bytes to pass, and samples() works on bytes already read.
        if (c.bytes.isEmpty())
            continue;
        // An invalid QSize stands for no target size, so refusal is checked with and without
        // scaling.
        for (const QSize target : {QSize(), QSize(40, 20)}) {
            try {
                pictures.samples(c.bytes, path, target);
                ADD_FAILURE() << "decoded";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
                // The message has to name the file as well as the reason. The path passed to
                // samples() beside the bytes supplies that name, and for an SVG it also tells
                // which folder its references are relative to.
                EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
            }
        }
    }
}

// A picture file beside an SVG is drawn in it (taken in as data, so the image library opens no
// file); a compressed SVG within the limit reads as the SVG it holds.
TEST(Picture, an_svg_shows_picture_files_of_its_own_folder_and_compressed_svg_reads_as_svg)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    d.mkdir("sub");
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    testing_support::write_file(d.filePath("sub/red.png"), encoded(red, "png"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"beside.svg", svg_showing("sub/red.png")},
        {"compressed.svgz", deflated_zeros(0, true, SVG, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = d.filePath(c.name);
        testing_support::write_file(path, c.bytes);
        EXPECT_TRUE(image::pictures().probe(path).readable) << image::pictures().probe(path).problem.toStdString();
        EXPECT_FALSE(image::pictures().decode_error(path));
        // An exact target of 40 x 20, the SVG's own size, puts the middle pixel at row 10, column
        // 20.
        const image::Samples picture = image::pictures().samples(c.bytes, path, {40, 20});
        ASSERT_EQ(picture.size, QSize(40, 20));
        const qsizetype middle = 3 * (10 * 40 + 20);
        // The expected colour goes by the start of the case's name: green from the SVG's own
        // rectangle, or the red that can only come from sub/red.png. Nothing here is lossy, so the
        // comparison is exact.
        const QColor expected = QByteArray(c.name).startsWith("compressed") ? QColor(0x39, 0xa7, 0x51) : QColor(Qt::red);
        EXPECT_EQ(QColor(quint8(picture.colour[middle]), quint8(picture.colour[middle + 1]),
                         quint8(picture.colour[middle + 2])),
                  expected);
    }
}

} // namespace

/*
 * Turns the bytes of an image file into the Media a package stores, either unchanged or encoded
 * anew. The leading bytes, not the file name, decide whether it is a PNG or a JPEG; such a picture
 * is kept when it fits the target, and its density is then read from its header. Anything else
 * goes through the image library's encoder and comes out as a PNG, or as a JPEG when it was a JPEG
 * larger than the target.
 */
#include "core/docx/media.h"

#include "core/image/picture.h"
#include "core/image/picture_codec.h"
#include "core/io/text_io.h"

namespace docx {

namespace {

bool is_png(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

bool is_jpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xff\xd8\xff");
}

Media encoded(const QByteArray& bytes, const QString& path, QSize target, bool as_jpeg)
{
    image::Encoded picture = image::pictures().encoded(bytes, path, target, as_jpeg);
    // The density is left at its default of 0: a picture encoded anew states none.
    return {std::move(picture.bytes), as_jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"), picture.size};
}

quint32 big_endian_32(const QByteArray& bytes, qsizetype at)
{
    return (static_cast<quint32>(static_cast<uchar>(bytes.at(at))) << 24) |
        (static_cast<quint32>(static_cast<uchar>(bytes.at(at + 1))) << 16) |
        (static_cast<quint32>(static_cast<uchar>(bytes.at(at + 2))) << 8) |
        static_cast<quint32>(static_cast<uchar>(bytes.at(at + 3)));
}

quint16 big_endian_16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<quint16>((static_cast<uchar>(bytes.at(at)) << 8) | static_cast<uchar>(bytes.at(at + 1)));
}

// The horizontal density of a PNG's pHYs chunk (which comes before the image data), in dpi.
double png_dots_per_inch(const QByteArray& bytes)
{
    // Chunks follow the 8-byte signature: 4 bytes of length, 4 of type, the data, 4 of CRC. The
    // length counts the data alone, so the next chunk is 12 + length bytes on.
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = big_endian_32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > static_cast<quint32>(bytes.size()))
            return 0;
        if (type == "pHYs" && length >= 9 && at + 8 + 9 <= bytes.size()) {
            const quint32 per_unit = big_endian_32(bytes, at + 8);
            // The unit byte follows the two 4-byte densities; 1 means per metre, so 11811 gives
            // 11811 * 0.0254, about 300 dpi. Any other unit gives only a ratio of the sides, hence
            // 0.
            const bool metres = bytes.at(at + 16) == 1;
            return metres ? per_unit * 0.0254 : 0;
        }
        at += 12 + static_cast<qsizetype>(length);
    }
    return 0;
}

// The horizontal density of a JPEG's JFIF header, in dpi.
double jpeg_dots_per_inch(const QByteArray& bytes)
{
    // FF D8, then FF E0 (APP0) with its length, "JFIF\0", version, units and densities.
    if (bytes.size() < 18 || static_cast<uchar>(bytes.at(2)) != 0xFF || static_cast<uchar>(bytes.at(3)) != 0xE0 ||
        bytes.mid(6, 5) != QByteArray("JFIF\0", 5))
        return 0;
    const int units = static_cast<uchar>(bytes.at(13));
    const quint16 density = big_endian_16(bytes, 14);
    if (units == 1)
        return density;
    // Dots per centimetre: 118 gives 118 * 2.54, about 300 dpi.
    if (units == 2)
        return density * 2.54;
    return 0;
}

} // namespace

Media load_media(const QString& path, std::optional<QSize> target)
{
    return media_from_bytes(read_file_bytes(path), path, target);
}

Media media_from_bytes(const QByteArray& bytes, const QString& path, std::optional<QSize> target)
{
    const bool kept_as_is = is_png(bytes) || is_jpeg(bytes);
    if (kept_as_is) {
        const QSize size = image::picture_size(bytes, path);
        // Both sides must fit: with a target of 600 x 600, a picture of 600 x 500 is kept and one
        // of 800 x 500 is encoded anew.
        if (!target || (size.width() <= target->width() && size.height() <= target->height()))
            return {bytes, is_png(bytes) ? QStringLiteral("png") : QStringLiteral("jpeg"), size,
                    is_png(bytes) ? png_dots_per_inch(bytes) : jpeg_dots_per_inch(bytes)};
    }
    if (target)
        return encoded(bytes, path, *target, is_jpeg(bytes));
    return encoded(bytes, path, QSize(), false);
}

} // namespace docx

#include "core/docx/media.h"

#include "core/io/text_io.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <stdexcept>

namespace docx {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("Cannot read image '%1': %2").arg(path, reason).toStdString());
}

bool is_png(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

bool is_jpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xff\xd8\xff");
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
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = big_endian_32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > static_cast<quint32>(bytes.size()))
            return 0;
        if (type == "pHYs" && length >= 9 && at + 8 + 9 <= bytes.size()) {
            const quint32 per_unit = big_endian_32(bytes, at + 8);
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
    if (units == 2)
        return density * 2.54;
    return 0;
}

} // namespace

Media load_media(const QString& path)
{
    Media media;
    const QByteArray bytes = read_file_bytes(path);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);

    if (is_png(bytes) || is_jpeg(bytes)) {
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            fail(path, reader.errorString());
        media.bytes = bytes;
        media.extension = is_png(bytes) ? QStringLiteral("png") : QStringLiteral("jpeg");
        media.pixels = size;
        media.dots_per_inch = is_png(bytes) ? png_dots_per_inch(bytes) : jpeg_dots_per_inch(bytes);
        return media;
    }

    QImage image;
    if (!reader.read(&image))
        fail(path, reader.errorString());
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        fail(path, QStringLiteral("the picture is empty"));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "PNG"))
        fail(path, QStringLiteral("cannot convert it to PNG"));
    media.bytes = png.data();
    media.extension = QStringLiteral("png");
    media.pixels = image.size();
    return media;
}

} // namespace docx

#include "core/image/picture.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <stdexcept>

namespace image {

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("Cannot read image '%1': %2").arg(path, reason).toStdString());
}

// Reads big-endian numbers out of a file's header, or 0 past its end.
quint32 be32(const QByteArray& b, qsizetype at)
{
    if (at + 4 > b.size())
        return 0;
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

quint16 be16(const QByteArray& b, qsizetype at)
{
    if (at + 2 > b.size())
        return 0;
    return static_cast<quint16>((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

std::optional<double> png_dpi(const QByteArray& b)
{
    // Chunks follow the 8-byte signature: length, type, data, CRC. pHYs comes before the image data.
    for (qsizetype at = 8; at + 8 <= b.size();) {
        const quint32 length = be32(b, at);
        const QByteArray type = b.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(b.size()))
            break;
        if (type == "pHYs" && length >= 9 && quint8(b[at + 8 + 8]) == 1) {
            const quint32 x = be32(b, at + 8);
            if (x > 0)
                return x * 0.0254;
        }
        at += 12 + static_cast<qsizetype>(length);
    }
    return std::nullopt;
}

std::optional<double> jpeg_dpi(const QByteArray& b)
{
    // The JFIF segment (APP0) comes first: "JFIF\0", version, units, x density, y density.
    if (b.size() < 18 || be16(b, 2) != 0xFFE0 || b.mid(6, 5) != QByteArray("JFIF\0", 5))
        return std::nullopt;
    const int units = quint8(b[13]);
    const quint16 x = be16(b, 14);
    if (x == 0)
        return std::nullopt;
    if (units == 1)
        return double(x);
    if (units == 2)
        return x * 2.54;
    return std::nullopt;  // a ratio only
}

} // namespace

QSize pixels_for(QSizeF inches, int dpi)
{
    auto pixels = [dpi](double length) { return std::max(1, static_cast<int>(std::ceil(length * dpi - 1e-3))); };
    return {pixels(inches.width()), pixels(inches.height())};
}

bool is_vector(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format().startsWith("svg");
}

QSize picture_size(const QByteArray& bytes, const QString& path)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        // Some formats only tell their size once read.
        const QImage picture = reader.read();
        if (picture.isNull())
            fail(path, reader.errorString());
        size = picture.size();
    }
    return size;
}

QImage read_picture(const QByteArray& bytes, const QString& path, QSize target)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format().startsWith("svg"))
        reader.setScaledSize(target);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        fail(path, reader.errorString());
    if (picture.width() > target.width() || picture.height() > target.height())
        picture = picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

std::optional<double> stated_dpi(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return png_dpi(bytes);
    if (bytes.startsWith("\xff\xd8\xff"))
        return jpeg_dpi(bytes);
    return std::nullopt;
}

QSizeF natural_size(const QByteArray& bytes, const QString& path, int dpi, double max_width)
{
    const QSize pixels = picture_size(bytes, path);
    const double resolution = stated_dpi(bytes).value_or(dpi);
    QSizeF inches(pixels.width() / resolution, pixels.height() / resolution);
    if (max_width > 0 && inches.width() > max_width)
        inches = QSizeF(max_width, inches.height() * max_width / inches.width());
    return inches;
}

} // namespace image

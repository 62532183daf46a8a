/*
 * Works out how large a picture is drawn, in inches or pixels. The pixel size comes from the
 * picture codec, while the resolution is read straight from the PNG or JPEG header bytes;
 * natural_size joins the two and falls back on the caller's dpi when the header states none.
 */
#include "core/image/picture.h"

#include "core/image/picture_codec.h"

#include <cmath>

namespace image {

namespace {

// Reads big-endian numbers out of a file's header, or 0 past its end.
quint32 be32(const QByteArray& b, qsizetype at)
{
    if (at + 4 > b.size())
        return 0;
    // Each byte goes through quint8 first, as a signed char above 0x7F would otherwise extend its
    // sign over the higher bytes.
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
        // A length beyond the whole file marks a damaged chunk, and stopping there keeps the step
        // below from leaping by it.
        if (type == "IDAT" || type == "IEND" || length > quint32(b.size()))
            break;
        if (type == "pHYs" && length >= 9 && quint8(b[at + 8 + 8]) == 1) {
            const quint32 x = be32(b, at + 8);
            // Dots per metre become dots per inch: 2835 gives about 72. Only the horizontal
            // density counts.
            if (x > 0)
                return x * 0.0254;
        }
        // The 12 covers the length, type and CRC fields, which the stated length leaves out.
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
    // Rounds up, but takes off a thousandth first so that floating-point noise adds no pixel:
    // 300.0000001 stays 300, while 300.5 becomes 301.
    auto pixels = [dpi](double length) { return std::max(1, static_cast<int>(std::ceil(length * dpi - 1e-3))); };
    return {pixels(inches.width()), pixels(inches.height())};
}

QSize picture_size(const QByteArray& bytes, const QString& path)
{
    return pictures().size(bytes, path);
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
    // Shrinks in proportion and never enlarges: 8 by 4 inches under a limit of 6 becomes 6 by 3. A
    // limit of 0 or less means none.
    if (max_width > 0 && inches.width() > max_width)
        inches = QSizeF(max_width, inches.height() * max_width / inches.width());
    return inches;
}

QSizeF asked_size(QSize pixels, int width, int height)
{
    // An empty picture has no aspect to divide by, so it too yields the invalid size.
    if ((width <= 0 && height <= 0) || pixels.isEmpty())
        return {};
    const double aspect = static_cast<double>(pixels.height()) / pixels.width();
    if (width > 0 && height > 0)
        return QSizeF(width, height);
    if (width > 0)
        return QSizeF(width, width * aspect);
    return QSizeF(height / aspect, height);
}

} // namespace image

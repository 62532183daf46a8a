// Pictures as the package stores them.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace docx {

struct Media {
    QByteArray bytes;
    QString extension;  // "png" or "jpeg"
    QSize pixels;
    // The resolution the file states (PNG pHYs, JPEG JFIF density) in dots per inch, or 0 when
    // it states none.
    double dots_per_inch = 0;
};

// PNG and JPEG files are kept byte for byte; any other format the image library reads (SVG,
// GIF, BMP, WebP, ...) is converted to PNG. With `target`, a picture is stored with at most that
// many pixels each way: an SVG drawn at that size, a larger raster picture scaled down (a JPEG
// stays a JPEG, anything else becomes a PNG), a smaller PNG or JPEG kept as it is. Throws
// std::runtime_error naming the file when it cannot be read or is no picture.
Media load_media(const QString& path, std::optional<QSize> target = std::nullopt);

// load_media for a file already read.
Media media_from_bytes(const QByteArray& bytes, const QString& path, std::optional<QSize> target = std::nullopt);

} // namespace docx

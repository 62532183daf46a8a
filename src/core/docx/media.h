// Pictures as the package stores them.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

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
// GIF, BMP, WebP, ...) is converted to PNG. Throws std::runtime_error naming the file when it
// cannot be read or is no picture.
Media load_media(const QString& path);

} // namespace docx

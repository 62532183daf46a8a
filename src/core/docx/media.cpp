#include "core/docx/media.h"

#include "core/image/picture.h"
#include "core/io/text_io.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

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

Media encoded(const QImage& image, const QString& path, bool as_jpeg)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        fail(path, QStringLiteral("the picture is empty"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, as_jpeg ? "jpeg" : "png");
    if (as_jpeg)
        writer.setQuality(90);
    if (!writer.write(image))
        fail(path, QStringLiteral("cannot convert it to %1").arg(as_jpeg ? "JPEG" : "PNG"));
    return {out.data(), as_jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"), image.size()};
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
        if (!target || (size.width() <= target->width() && size.height() <= target->height()))
            return {bytes, is_png(bytes) ? QStringLiteral("png") : QStringLiteral("jpeg"), size};
    }
    if (target)
        return encoded(image::read_picture(bytes, path, *target), path, is_jpeg(bytes));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image))
        fail(path, reader.errorString());
    return encoded(image, path, false);
}

} // namespace docx

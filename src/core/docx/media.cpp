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

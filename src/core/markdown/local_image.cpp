#include "core/markdown/local_image.h"

#include "core/image/picture_codec.h"
#include "core/io/text_io.h"

#include <QFileInfo>
#include <QUrl>

namespace markdown {

QString local_image_problem(const QString& path, QSize* pixels, bool* vector)
{
    const QFileInfo file(path);
    if (const QString kind = non_regular_kind(path); !kind.isEmpty())
        return kind + QStringLiteral(", not a picture file");
    if (!file.isFile())
        return QStringLiteral("not found");
    if (file.size() > MAX_IMAGE_FILE_BYTES)
        return QStringLiteral("file above %1 MB").arg(MAX_IMAGE_FILE_BYTES / (1024 * 1024));
    image::PictureCodec& pictures = image::pictures();
    const image::Probe probe = pictures.probe(path);
    if (!probe.readable)
        return probe.problem.isEmpty() ? QStringLiteral("not a picture the program can read") : probe.problem;
    // Drawing an SVG may need fonts, which only a GUI application has.
    const bool svg = probe.format.startsWith("svg");
    if (svg && !pictures.draws_vectors())
        return QStringLiteral("an SVG picture, which this process cannot draw");
    if (vector)
        *vector = svg;
    // A format that cannot tell its size before decoding is decoded under the image library's
    // own allocation limit.
    const QSize size = probe.size;
    if (!size.isValid())
        return {};
    if (size.isEmpty())
        return QStringLiteral("an empty picture");
    if (static_cast<qint64>(size.width()) * size.height() > MAX_IMAGE_PIXELS)
        return QStringLiteral("above %1 megapixels (%2 x %3 pixels)")
            .arg(MAX_IMAGE_PIXELS / 1'000'000)
            .arg(size.width())
            .arg(size.height());
    if (pixels)
        *pixels = size;
    return {};
}

Image resolve_image(const QString& source, const QString& title, const QDir& base)
{
    Image image;
    image.source = source;
    image.title = title;
    const QUrl url(source);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        image.kind = ImageKind::Remote;
        return image;
    }
    if (scheme == QLatin1String("data")) {
        image.kind = ImageKind::Data;
        return image;
    }
    QString path;
    if (scheme == QLatin1String("file")) {
        path = url.toLocalFile();
    } else if (scheme.isEmpty() || (scheme.size() == 1 && QDir::separator() == QLatin1Char('\\'))) {
        // A path as written, else percent-decoded ("my%20picture.png" for "my picture.png").
        path = source;
        if (!QFileInfo(base.filePath(path)).isFile())
            path = QUrl::fromPercentEncoding(source.toUtf8());
    } else {
        image.kind = ImageKind::Missing;  // ftp:, ...: nothing to read here
        return image;
    }
    // Whatever stands there is the picture meant: one that is no file is named as what it is.
    const QFileInfo file(base.filePath(path));
    if (!path.isEmpty() && file.exists()) {
        image.kind = ImageKind::Local;
        image.path = file.absoluteFilePath();
    } else {
        image.kind = ImageKind::Missing;
    }
    return image;
}

} // namespace markdown

// The picture module: Qt's image readers and writers behind image::PictureModule, on bytes only.
#include "core/image/picture_codec.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("Cannot read image '%1': %2").arg(path, reason).toStdString());
}

// A reader of `bytes`, which must outlive it.
class BytesReader {
public:
    explicit BytesReader(const QByteArray& bytes)
    {
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        reader_.setDevice(&buffer_);
    }
    QImageReader& operator*() { return reader_; }
    QImageReader* operator->() { return &reader_; }

private:
    // Declared before the reader, which keeps a pointer to it, so it is destroyed after the
    // reader.
    QBuffer buffer_;
    QImageReader reader_;
};

// The picture with at most `target` pixels each way, or as read when `target` is empty.
QImage read_picture(const QByteArray& bytes, const QString& path, QSize target)
{
    BytesReader reader(bytes);
    const bool fit = !target.isEmpty();
    // A vector picture is drawn at the target size directly, which keeps it sharp. The prefix also
    // matches svgz.
    if (fit && reader->format().startsWith("svg"))
        reader->setScaledSize(target);
    QImage picture;
    if (!reader->read(&picture) || picture.isNull())
        fail(path, reader->errorString());
    // Only shrinks: 4000 by 3000 with a target of 800 by 800 becomes 800 by 600, while a smaller
    // picture keeps its size.
    if (fit && (picture.width() > target.width() || picture.height() > target.height()))
        picture = picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// Rows packed without padding.
QByteArray packed_rows(const QImage& image, int bytes_per_pixel)
{
    // QImage aligns scan lines to four bytes, so the rows are copied one by one: at 3 bytes a
    // pixel, a width of 5 gives 15 bytes here against 16 in the image. bytes_per_pixel must be
    // that of the image's format.
    const int row = image.width() * bytes_per_pixel;
    QByteArray out(static_cast<qsizetype>(row) * image.height(), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), row, out.data() + static_cast<qsizetype>(y) * row);
    return out;
}

bool has_translucent_pixel(const QImage& rgba)
{
    for (int row = 0; row < rgba.height(); ++row) {
        const uchar* p = rgba.constScanLine(row);
        for (int col = 0; col < rgba.width(); ++col) {
            if (p[col * 4 + 3] != 255)
                return true;
        }
    }
    return false;
}

// Gives RGB with a separate alpha plane when a pixel is translucent, one gray byte per pixel for a
// gray picture without an alpha channel, and plain RGB otherwise. An alpha channel that is opaque
// throughout is dropped, and such a picture goes out as RGB even when it is gray.
image::Samples samples_of(const QImage& picture)
{
    image::Samples raw;
    raw.size = picture.size();
    if (picture.hasAlphaChannel()) {
        const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
        if (has_translucent_pixel(rgba)) {
            const qsizetype pixels = static_cast<qsizetype>(rgba.width()) * rgba.height();
            raw.colour.resize(pixels * 3);
            raw.alpha.resize(pixels);
            char* colour = raw.colour.data();
            char* mask = raw.alpha.data();
            for (int row = 0; row < rgba.height(); ++row) {
                const uchar* p = rgba.constScanLine(row);
                for (int col = 0; col < rgba.width(); ++col, p += 4, colour += 3) {
                    colour[0] = static_cast<char>(p[0]);
                    colour[1] = static_cast<char>(p[1]);
                    colour[2] = static_cast<char>(p[2]);
                    *mask++ = static_cast<char>(p[3]);
                }
            }
            return raw;
        }
    } else if (picture.isGrayscale()) {
        raw.colour = packed_rows(picture.convertToFormat(QImage::Format_Grayscale8), 1);
        raw.gray = true;
        return raw;
    }
    raw.colour = packed_rows(picture.convertToFormat(QImage::Format_RGB888), 3);
    return raw;
}

class QtPictureModule : public image::PictureModule {
public:
    // The limit is static in QImageReader, so it holds for the whole process from the first call
    // of velmor_picture_module() on, not just for the readers made here.
    QtPictureModule()
    {
        // The same bound whatever the environment says (QT_IMAGEIO_MAXALLOC).
        QImageReader::setAllocationLimit(image::MAX_DECODED_MEGABYTES);
    }

    // Asks the reader without decoding the pixels, so a picture reported readable may still fail
    // in decode_error(). The size stays unset when nothing can read the bytes.
    image::Probe probe(const QByteArray& bytes) override
    {
        BytesReader reader(bytes);
        image::Probe probe;
        probe.readable = reader->canRead();
        probe.format = reader->format();
        if (probe.readable)
            probe.size = reader->size();
        return probe;
    }

    QByteArray format(const QByteArray& bytes) override { return BytesReader(bytes)->format(); }

    QSize size(const QByteArray& bytes, const QString& path) override
    {
        BytesReader reader(bytes);
        QSize size = reader->size();
        if (!size.isValid() || size.isEmpty()) {
            // Some formats only tell their size once read.
            const QImage picture = reader->read();
            if (picture.isNull())
                fail(path, reader->errorString());
            size = picture.size();
        }
        return size;
    }

    image::Samples samples(const QByteArray& bytes, const QString& path, QSize target) override
    {
        return samples_of(read_picture(bytes, path, target));
    }

    // The size returned is that of the picture written, which may be smaller than target because
    // read_picture() keeps the proportions and does not enlarge raster pictures.
    image::Encoded encoded(const QByteArray& bytes, const QString& path, QSize target, bool as_jpeg) override
    {
        const QImage image = read_picture(bytes, path, target);
        if (image.isNull() || image.width() < 1 || image.height() < 1)
            fail(path, QStringLiteral("the picture is empty"));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, as_jpeg ? "jpeg" : "png");
        if (as_jpeg)
            writer.setQuality(90);
        if (!writer.write(image))
            fail(path, QStringLiteral("cannot convert it to %1").arg(as_jpeg ? "JPEG" : "PNG"));
        return {out.data(), image.size()};
    }

    // Decodes the whole picture, since damage past the header may show only then; no value means
    // it decoded.
    std::optional<QString> decode_error(const QByteArray& bytes) override
    {
        BytesReader reader(bytes);
        if (reader->read().isNull())
            return reader->errorString();
        return std::nullopt;
    }

    QByteArray faded_png(const QByteArray& bytes, const QString& path, double opacity, int vector_height) override
    {
        BytesReader reader(bytes);
        // The width bound of 1048576 is so wide that the height normally decides: a 200 by 100
        // drawing with a vector_height of 400 is drawn at 800 by 400. Raster pictures keep their
        // size.
        if (reader->format().startsWith("svg") && reader->size().isValid() && !reader->size().isEmpty())
            reader->setScaledSize(reader->size().scaled(QSize(1 << 20, vector_height), Qt::KeepAspectRatio));
        QImage image;
        if (!reader->read(&image))
            fail(path, reader->errorString());
        // This format keeps colours unmultiplied, so changing alpha alone is enough, and it gives
        // a picture without an alpha channel one to change.
        if (image.format() != QImage::Format_RGBA8888)
            image = image.convertToFormat(QImage::Format_RGBA8888);

        // The new value of each possible alpha is worked out once. An opacity of 0.5 turns 255
        // into 127, since the cast drops the fraction, and the clamp keeps the result within a
        // byte when the opacity is above 1 or below 0.
        uchar scaled[256];
        for (int a = 0; a < 256; ++a)
            scaled[a] = static_cast<uchar>(std::clamp(static_cast<int>(a * opacity), 0, 255));
        for (int y = 0; y < image.height(); ++y) {
            uchar* pixel = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, pixel += 4)
                pixel[3] = scaled[pixel[3]];
        }

        QBuffer png;
        png.open(QIODevice::WriteOnly);
        QImageWriter writer(&png, "png");
        if (!writer.write(image))
            throw std::runtime_error(
                QStringLiteral("Cannot write '%1' as PNG: %2").arg(path, writer.errorString()).toStdString());
        return png.data();
    }

    bool writes_png() override { return QImageWriter::supportedImageFormats().contains("png"); }

    // False also under a plain QCoreApplication or with no application at all.
    bool draws_vectors() override { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

    // QGuiApplication keeps referring to argc and argv, so both must outlive the object returned.
    std::unique_ptr<QCoreApplication> gui_application(int& argc, char** argv) override
    {
        return std::make_unique<QGuiApplication>(argc, argv);
    }
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up as written. The module is
// static: the caller gets a pointer it must not delete, and repeated calls give the same one.
extern "C" Q_DECL_EXPORT image::PictureModule* velmor_picture_module()
{
    // The SVG reader's complaints (a line per parse of one damaged path) would reach the console
    // beside our own one warning per picture.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.svg.warning=false"));
        return true;
    }();
    Q_UNUSED(quiet);
    static QtPictureModule module;
    return &module;
}

// What the program does with pictures through Qt's image readers and writers, which live in Qt
// Gui. The work is done by a module of its own (src/pictures), loaded the first time a picture is
// met, so that a conversion without pictures never loads Qt Gui and the thirty libraries behind
// it (about a tenth of a short conversion's time). The engine reads and checks the files; the
// module only decodes bytes.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QCoreApplication;

namespace image {

// The memory one decoded picture may take; the module's readers refuse larger pictures.
inline constexpr int MAX_DECODED_MEGABYTES = 256;

// A picture as 8-bit samples, rows packed without padding.
struct Samples {
    QSize size;
    QByteArray colour;  // 3 bytes a pixel (RGB), 1 when `gray`
    QByteArray alpha;   // 1 byte a pixel; empty when no pixel is see-through
    bool gray = false;
};

// A picture written as PNG or JPEG.
struct Encoded {
    QByteArray bytes;
    QSize size;
};

// What a picture file tells before it is decoded.
struct Probe {
    bool readable = false;
    QByteArray format;  // "png", "svg", …
    QSize size;         // invalid when the format tells it only once decoded
    QString problem;    // why the program refuses the file, when it does
};

// The picture module's work, on bytes the engine has read and checked (decodable_picture):
// it never opens a file itself.
class PictureModule {
public:
    virtual ~PictureModule() = default;

    // Format and size as the bytes' header tells them.
    virtual Probe probe(const QByteArray& bytes) = 0;
    virtual QByteArray format(const QByteArray& bytes) = 0;
    // The size in pixels of the picture in `bytes` (a vector picture's own size).
    virtual QSize size(const QByteArray& bytes, const QString& path) = 0;
    // The picture with at most `target` pixels each way: a vector picture drawn at exactly
    // `target`, a larger raster picture scaled down smoothly (proportions kept), a smaller one as
    // it is; as read when `target` is empty.
    virtual Samples samples(const QByteArray& bytes, const QString& path, QSize target) = 0;
    // The same picture written as JPEG (quality 90) or PNG.
    virtual Encoded encoded(const QByteArray& bytes, const QString& path, QSize target, bool as_jpeg) = 0;
    // Why `bytes` cannot be decoded; nothing when they can.
    virtual std::optional<QString> decode_error(const QByteArray& bytes) = 0;
    // The picture as PNG with every pixel's alpha scaled by `opacity`; a vector picture is drawn
    // `vector_height` pixels high.
    virtual QByteArray faded_png(const QByteArray& bytes, const QString& path, double opacity, int vector_height) = 0;
    virtual bool writes_png() = 0;
    // Whether this process can draw SVG pictures (it needs a GUI application, for fonts).
    virtual bool draws_vectors() = 0;
    // An application that can draw them; it needs no display on the offscreen platform.
    virtual std::unique_ptr<QCoreApplication> gui_application(int& argc, char** argv) = 0;
};

// What the engine asks of pictures: files read as every file is (regular files within
// MAX_PICTURE_FILE_BYTES), the bytes checked by decodable_picture, then decoded by the module.
// Failures throw std::runtime_error naming the file.
class PictureCodec {
public:
    explicit PictureCodec(PictureModule& module) : module_(module) {}

    // What the file at `path` tells before it is decoded; `problem` says why it cannot be read
    // when the program refuses it (not a regular file, too large, a decompression bomb).
    Probe probe(const QString& path);
    QByteArray format(const QByteArray& bytes);
    QSize size(const QByteArray& bytes, const QString& path);
    Samples samples(const QByteArray& bytes, const QString& path, QSize target);
    Encoded encoded(const QByteArray& bytes, const QString& path, QSize target, bool as_jpeg);
    // Why the file at `path` cannot be decoded; nothing when it can.
    std::optional<QString> decode_error(const QString& path);
    QByteArray faded_png(const QString& path, double opacity, int vector_height);
    bool writes_png() { return module_.writes_png(); }
    bool draws_vectors() { return module_.draws_vectors(); }
    std::unique_ptr<QCoreApplication> gui_application(int& argc, char** argv);

private:
    PictureModule& module_;
};

// The codec, its module loaded on the first call from any thread. Throws std::runtime_error
// when the module cannot be loaded.
PictureCodec& pictures();

} // namespace image

// The module's one entry point.
extern "C" image::PictureModule* velmor_picture_module();

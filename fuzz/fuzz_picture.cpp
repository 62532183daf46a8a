// libFuzzer target: the fuzzed bytes as a picture file, read every way the engine reads one: what
// it tells before decoding, its samples at a size (the PDF), as PNG or JPEG (the DOCX), the
// faded header logo. Its folder also holds a picture, an SVG and a pipe for an SVG to show. Each
// read must end (a pipe never waits, nothing unpacks without bound) with a picture or a refusal,
// and a picture must hold the pixels it says it has, at no more than the size asked for.
#include "fuzz_support.h"

#include "core/image/picture_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace {

// A 2 x 2 PNG, for an SVG to show from its folder.
const QByteArray SMALL_PNG = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==");

struct Workspace {
    Workspace()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notes on each broken picture ("qt.svg: ...") would bury libFuzzer's report.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static int argc = 1;
        static char name[] = "velmor_fuzz_picture";
        static char* argv[] = {name, nullptr};
        app = image::pictures().gui_application(argc, argv);  // SVG needs fonts
        if (!dir.isValid())
            fuzz_support::fail(QStringLiteral("no temporary folder"));
        write(QStringLiteral("beside.png"), SMALL_PNG);
        write(QStringLiteral("inner.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
        if (::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600) != 0)
            fuzz_support::fail(QStringLiteral("no pipe"));
    }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fuzz_support::fail(QStringLiteral("cannot write ") + name);
    }
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
};

void check_samples(const image::Samples& s, QSize target, bool vector)
{
    const qint64 pixels = static_cast<qint64>(s.size.width()) * s.size.height();
    if (s.size.isEmpty() || s.colour.size() != pixels * (s.gray ? 1 : 3)
        || (!s.alpha.isEmpty() && s.alpha.size() != pixels))
        fuzz_support::fail(QStringLiteral("samples do not hold the pixels they say"));
    if (!target.isEmpty() && (vector ? s.size != target : (s.size.width() > target.width() || s.size.height() > target.height())))
        fuzz_support::fail(QStringLiteral("a picture larger than asked for"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace w;
    if (size == 0)
        return 0;
    // The first byte picks the file's name and how it is read; the rest is the file.
    static const char* const extensions[] = {"png", "svg", "svgz", "jpg", "gif", "bmp", "webp", "ico"};
    const std::uint8_t options = data[0];
    const QString path = w.dir.filePath(QStringLiteral("picture.") + QLatin1String(extensions[options & 7]));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    w.write(QFileInfo(path).fileName(), bytes);

    image::PictureCodec& pictures = image::pictures();
    const image::Probe probe = pictures.probe(path);
    pictures.decode_error(path);
    const bool vector = probe.format.startsWith("svg");
    const QSize target(120, 80);
    try {
        switch ((options >> 3) & 3) {
        case 0:
            check_samples(pictures.samples(bytes, path, target), target, vector);
            break;
        case 1:
            if (pictures.encoded(bytes, path, target, false).bytes.isEmpty())
                fuzz_support::fail(QStringLiteral("an empty PNG"));
            break;
        case 2:
            if (!vector)
                check_samples(pictures.samples(bytes, path, QSize()), QSize(), false);
            else if (pictures.encoded(bytes, path, target, true).bytes.isEmpty())
                fuzz_support::fail(QStringLiteral("an empty JPEG"));
            break;
        default:
            if (pictures.faded_png(path, 0.4, 60).isEmpty())
                fuzz_support::fail(QStringLiteral("an empty faded logo"));
            break;
        }
    } catch (const std::runtime_error&) {
        // A refusal, with its reason: what the engine turns into one warning.
    }
    return 0;
}

/*
 * Puts a check in front of the picture module: picture bytes pass decodable_picture first, and
 * what it returns goes to the module. Methods given only a path read the file themselves, up to
 * MAX_PICTURE_FILE_BYTES. probe, format and decode_error turn a refused file into a return value,
 * while the others let the exception through.
 */
#include "core/image/picture_codec.h"

#include "core/image/picture_limits.h"
#include "core/io/text_io.h"
#include "core/utils/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace image {

namespace {

const QString MODULE = QStringLiteral("libvelmor-pictures.so");

// Beside the program (in the build tree), else where the installation puts it, relative to the
// program's folder: never a folder the program does not own.
QString module_path()
{
    const QString dir = executable_dir();
    const QString beside = QDir(dir).filePath(MODULE);
    if (QFileInfo(beside).isFile())
        return beside;
    // Existence is not checked here, so a module missing from both places shows up as a dlopen
    // failure.
    return QDir::cleanPath(dir + QStringLiteral("/" VELMOR_BIN_TO_MODULES "/") + MODULE);
}

} // namespace

PictureCodec& pictures()
{
    static std::once_flag once;
    static PictureCodec* codec = nullptr;
    static std::string error;
    // A failed load returns normally and so uses up the flag: it is not tried again, and later
    // calls throw with the same stored error.
    std::call_once(once, [] {
        // Never unloaded: Qt Gui keeps state of its own until the process ends.
        void* module = dlopen(QFile::encodeName(module_path()).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = dlerror();
            return;
        }
        auto* entry = reinterpret_cast<PictureModule* (*)()>(dlsym(module, "velmor_picture_module"));
        if (!entry) {
            error = dlerror();
            return;
        }
        static PictureCodec checked(*entry());
        codec = &checked;
    });
    if (!codec)
        throw std::runtime_error("Pictures cannot be read or written: the picture module did not load (" + error + ")");
    return *codec;
}

Probe PictureCodec::probe(const QString& path)
{
    Probe probe;
    try {
        probe = module_.probe(decodable_picture(read_file_bytes(path, MAX_PICTURE_FILE_BYTES), path));
    } catch (const PictureRefused& e) {
        probe.readable = false;
        // PictureRefused is itself a std::exception, so its handler has to come first to give the
        // reason without the path prefix in what().
        probe.problem = e.reason();
    } catch (const std::exception& e) {
        probe.readable = false;
        probe.problem = QString::fromUtf8(e.what());
    }
    return probe;
}

QByteArray PictureCodec::format(const QByteArray& bytes)
{
    try {
        // With no path there is no folder to look in, so an SVG that shows picture files is
        // refused and gives an empty result.
        return module_.format(decodable_picture(bytes, QString()));
    } catch (const std::exception&) {
        return {};
    }
}

QSize PictureCodec::size(const QByteArray& bytes, const QString& path)
{
    return module_.size(decodable_picture(bytes, path), path);
}

Samples PictureCodec::samples(const QByteArray& bytes, const QString& path, QSize target)
{
    return module_.samples(decodable_picture(bytes, path), path, target);
}

Encoded PictureCodec::encoded(const QByteArray& bytes, const QString& path, QSize target, bool as_jpeg)
{
    return module_.encoded(decodable_picture(bytes, path), path, target, as_jpeg);
}

std::optional<QString> PictureCodec::decode_error(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = decodable_picture(read_file_bytes(path, MAX_PICTURE_FILE_BYTES), path);
    } catch (const PictureRefused& e) {
        return e.reason();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // Outside the try block: an exception from the module itself reaches the caller.
    return module_.decode_error(bytes);
}

QByteArray PictureCodec::faded_png(const QString& path, double opacity, int vector_height)
{
    return module_.faded_png(decodable_picture(read_file_bytes(path, MAX_PICTURE_FILE_BYTES), path), path, opacity,
                             vector_height);
}

std::unique_ptr<QCoreApplication> PictureCodec::gui_application(int& argc, char** argv)
{
    // Qt keeps using argc and argv, so both must outlive the returned application.
    return module_.gui_application(argc, argv);
}

} // namespace image

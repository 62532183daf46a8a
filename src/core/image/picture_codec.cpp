#include "core/image/picture_codec.h"

#include "core/utils/helpers.h"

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
    return QDir::cleanPath(dir + QStringLiteral("/" VELMOR_BIN_TO_MODULES "/") + MODULE);
}

} // namespace

PictureCodec& pictures()
{
    static std::once_flag once;
    static PictureCodec* codec = nullptr;
    static std::string error;
    std::call_once(once, [] {
        // Never unloaded: Qt Gui keeps state of its own until the process ends.
        void* module = dlopen(QFile::encodeName(module_path()).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = dlerror();
            return;
        }
        auto* entry = reinterpret_cast<PictureCodec* (*)()>(dlsym(module, "velmor_picture_codec"));
        if (!entry) {
            error = dlerror();
            return;
        }
        codec = entry();
    });
    if (!codec)
        throw std::runtime_error("Pictures cannot be read or written: the picture module did not load (" + error + ")");
    return *codec;
}

} // namespace image

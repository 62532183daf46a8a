#include "core/image/picture_codec.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace image {

namespace {

// The module's file name; the programs' run path says where it is (beside them in the build
// tree, in the library folder of the installation).
constexpr const char* MODULE = "libvelmor-pictures.so";

} // namespace

PictureCodec& pictures()
{
    static std::once_flag once;
    static PictureCodec* codec = nullptr;
    static std::string error;
    std::call_once(once, [] {
        // Never unloaded: Qt Gui keeps state of its own until the process ends.
        void* module = dlopen(MODULE, RTLD_NOW | RTLD_LOCAL);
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

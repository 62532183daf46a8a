#include "core/logging/throw_trace.h"

#if defined(__GLIBCXX__) && defined(__linux__) && !defined(VELMOR_NO_THROW_TRACE)
#include <dlfcn.h>
#include <execinfo.h>
#include <typeinfo>

namespace {
constexpr int kMaxFrames = 48;
thread_local void* t_frames[kMaxFrames];
thread_local int t_frame_count = 0;
} // namespace

// Records the stack at every throw, so an error caught far away (by the event loop's guard) can
// still say where it came from. The runtime's own thrower does the rest.
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*))
{
    t_frame_count = backtrace(t_frames, kMaxFrames);
    using Thrower = void (*)(void*, std::type_info*, void (*)(void*));
    static const Thrower real = reinterpret_cast<Thrower>(dlsym(RTLD_NEXT, "__cxa_throw"));
    real(object, type, destructor);
    __builtin_unreachable();
}

std::vector<void*> last_throw_frames()
{
    // Frame 0 is the hook itself.
    if (t_frame_count <= 1)
        return {};
    return std::vector<void*>(t_frames + 1, t_frames + t_frame_count);
}
#else
std::vector<void*> last_throw_frames()
{
    return {};
}
#endif

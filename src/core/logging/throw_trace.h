// The stack of the most recent throw on the calling thread (Linux with libstdc++ only).
#pragma once

#include <vector>

// Return addresses recorded when this thread last threw, innermost first; empty elsewhere.
std::vector<void*> last_throw_frames();

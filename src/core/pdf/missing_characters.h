// The characters of a document that no face could draw.
#pragma once

#include <vector>

namespace pdf {

// Each was drawn as one replacement mark; `count` counts every one drawn.
struct MissingCharacters {
    long long count = 0;
    std::vector<char32_t> first; // the first few different ones, in the order they came
    bool more = false;           // others, different from these, came after them
};

} // namespace pdf

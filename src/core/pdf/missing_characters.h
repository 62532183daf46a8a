// The characters of a document that no face could draw.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace pdf {

// Each was drawn as one replacement mark; `count` counts every one drawn.
struct MissingCharacters {
    long long count = 0;
    std::vector<char32_t> first; // the first few different ones, in the order they came
    bool more = false;           // others, different from these, came after them
    // The scripts they belong to, in the order they came: writing systems (Devanagari, Thai)
    // that no font here has, so all of their text is marks. Symbols and emoji belong to none.
    std::vector<QChar::Script> scripts;
};

// The English names of `missing.scripts` ("Devanagari", "Thai"); a script without a common name
// here is "another script", named once.
QStringList script_names(const MissingCharacters& missing);

} // namespace pdf

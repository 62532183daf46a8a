// Real Markdown documents that GitHub-flavoured mode is tried on: the feature document, READMEs
// and Node.js's API pages installed with the packages of scripts/deps.
#pragma once

#include <QString>

#include <ostream>

class QTemporaryDir;

namespace testing_support {

struct RealDocument {
    const char* name;  // a test name
    const char* path;  // absolute, under tests/data, or a Node.js page ("node_" names); ".gz" is decompressed
};

void PrintTo(const RealDocument& document, std::ostream* os);

// The feature document, READMEs and Node.js pages, in that order.
extern const RealDocument REAL_DOCUMENTS[15];

// The Markdown file to read for `document`, decompressed into `dir` when it comes compressed;
// empty when it cannot be unpacked.
QString markdown_file(const RealDocument& document, const QTemporaryDir& dir);

} // namespace testing_support

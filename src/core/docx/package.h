// The zip container of a DOCX file.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <map>
#include <vector>

namespace docx {

struct PackageEntry {
    QString name;        // path inside the package, without a leading "/"
    QByteArrayList data; // the content, in pieces stored one after the other (large parts need no copy)
    bool compress = true; // false for data that is compressed already (PNG, JPEG)

    QByteArray content() const { return data.join(); }
};

// Deflate level of the XML parts. Deflate is most of a large document's writing time; on 15 MB
// of XML level 3 takes about the time of level 1 for a file 10 % smaller, while level 6 takes
// twice as long for a file 16 % smaller still.
inline constexpr int DEFAULT_DEFLATE_LEVEL = 3;

// The zip file holding `entries` in order, every entry stamped with the same fixed date so that
// the same document gives the same bytes anywhere. Throws std::runtime_error on failure.
QByteArray write_package(const std::vector<PackageEntry>& entries, int deflate_level = DEFAULT_DEFLATE_LEVEL);

// Every file of a zip package by name. Throws std::runtime_error when it is no readable zip.
std::map<QString, QByteArray> read_package(const QByteArray& zip_bytes);

} // namespace docx

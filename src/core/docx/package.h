// The zip container of a DOCX file.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include "core/docx/piece_deflater.h"

#include <map>
#include <memory>
#include <vector>

struct zip;

namespace docx {

struct PackageEntry {
    QString name;        // path inside the package, without a leading "/"
    QByteArrayList data; // the content, in pieces stored one after the other (large parts need no copy)
    bool compress = true; // false for data that is compressed already (PNG, JPEG)
    // When set, the content deflated already (`data` is then empty): stored as it is.
    std::shared_ptr<const DeflatedContent> deflated{};

    // The content, inflated when it is deflated already.
    QByteArray content() const;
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

// Single parts of a zip package written by anyone, unpacked within bounds: a part larger than
// `max_part_bytes` once unpacked, or parts that together pass `max_total_bytes`, are refused
// before or while they are unpacked (whatever sizes the package claims), so a small file that
// would unpack to gigabytes does no harm.
class PackageReader {
public:
    // Throws std::runtime_error when `zip_bytes` is no zip package.
    PackageReader(QByteArray zip_bytes, qint64 max_part_bytes, qint64 max_total_bytes);
    ~PackageReader();
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    // Part names are compared without regard to case, as the package format says.
    bool has(const QString& name) const;
    // Throws std::runtime_error naming the part when it is missing, too large or damaged.
    QByteArray read(const QString& name);

private:
    QByteArray bytes_;
    ::zip* archive_ = nullptr;
    qint64 max_part_bytes_;
    qint64 max_total_bytes_;
    qint64 total_ = 0;
};

} // namespace docx

/*
 * Writes and reads the zip container of a DOCX through libzip, in memory throughout. For writing,
 * each entry becomes a libzip source over the caller's bytes, plain or already deflated, and
 * closing the archive produces the package in a buffer that is then read back. For reading,
 * read_package unpacks all entries at once, while PackageReader keeps the archive open and unpacks
 * single parts within size limits. Sources and archives have strict owners: a source belongs to
 * the caller until libzip accepts it, and the error paths follow that rule. Failures are thrown as
 * std::runtime_error.
 */
#include "core/docx/package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>
#include <stdexcept>

namespace docx {

namespace {

// 1 January 2000, 00:00, in MS-DOS form.
constexpr zip_uint16_t FIXED_DOS_DATE = ((2000 - 1980) << 9) | (1 << 5) | 1;
// Midnight. Each entry gets this fixed date and time, so the moment of writing leaves no trace in
// the package.
constexpr zip_uint16_t FIXED_DOS_TIME = 0;

// The reason is copied into the exception before the stack unwinds, so it outlives the archive or
// source that holds the error.
[[noreturn]] void fail(const QString& what, zip_error_t* error)
{
    const QString reason = error ? QString::fromUtf8(zip_error_strerror(error)) : QStringLiteral("unknown error");
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
}

[[noreturn]] void fail(const QString& what, zip_t* archive)
{
    fail(what, zip_get_error(archive));
}

[[noreturn]] void fail_source(const QString& what, zip_source_t* source)
{
    fail(what, zip_source_error(source));
}

struct SourceDeleter {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceDeleter>;

// Discarding drops an archive without writing it, which is what an exception on the way to
// zip_close needs.
struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscarder>;

// Reads a source from its start to its end; write_package uses it to fetch the finished zip once
// the archive is closed.
QByteArray read_whole_source(zip_source_t* source)
{
    if (zip_source_open(source) < 0)
        fail_source(QStringLiteral("Cannot read the zip package"), source);
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size only serves to reserve memory. When the source states none, the loop still reads
    // everything and the array grows as needed.
    if (zip_source_stat(source, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
        out.reserve(static_cast<qsizetype>(st.size));
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_source_read(source, chunk, sizeof chunk);
        if (n < 0) {
            zip_source_close(source);
            fail_source(QStringLiteral("Cannot read the zip package"), source);
        }
        if (n == 0)
            break;
        out.append(chunk, static_cast<qsizetype>(n));
    }
    zip_source_close(source);
    return out;
}

// The state of one deflated source: a share in the content, which keeps the bytes alive for as
// long as libzip may read them, and the offset of the next read.
struct DeflatedReading {
    std::shared_ptr<const DeflatedContent> content;
    zip_uint64_t at = 0;
};

// Deflated content handed to the zip library as it is: the stat's method, sizes and CRC tell it
// that nothing is left to compress.
zip_int64_t deflated_source(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* reading = static_cast<DeflatedReading*>(user);
    switch (command) {
    // Going back to 0 lets the source be opened again and read from the start.
    case ZIP_SOURCE_OPEN: reading->at = 0; return 0;
    case ZIP_SOURCE_READ: {
        const auto size = static_cast<zip_uint64_t>(reading->content->data.size());
        // The last read gets what is left, and the one after it gets 0, which libzip takes as the
        // end of the data.
        const zip_uint64_t n = std::min(length, size - reading->at);
        std::copy_n(reading->content->data.constData() + reading->at, n, static_cast<char*>(data));
        reading->at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        // size is the length once unpacked, comp_size the length of the deflated bytes. The CRC is
        // that of the unpacked data, as the zip format requires.
        st->size = static_cast<zip_uint64_t>(reading->content->size);
        st->comp_size = static_cast<zip_uint64_t>(reading->content->data.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = reading->content->crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
    // libzip sends this when it lets go of the source; it is the counterpart of the new in
    // deflated_source_for.
    case ZIP_SOURCE_FREE: delete reading; return 0;
    case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_READABLE;
    default: return -1;
    }
}

// Wraps deflated content as a libzip source. On success the source owns the reading state and
// deletes it by ZIP_SOURCE_FREE; when creation fails no such command comes, so the state is
// deleted here. A null result is left to the caller to report.
zip_source_t* deflated_source_for(zip_t* archive, std::shared_ptr<const DeflatedContent> content)
{
    auto* reading = new DeflatedReading{std::move(content), 0};
    zip_source_t* source = zip_source_function(archive, deflated_source, reading);
    if (!source)
        delete reading;
    return source;
}

} // namespace

// Returns the entry's plain bytes: the pieces joined, or the deflated content unpacked. The output
// is allocated at the stated size, so a single inflate call has to finish the stream.
QByteArray PackageEntry::content() const
{
    if (!deflated)
        return data.join();
    QByteArray out(static_cast<qsizetype>(deflated->size), Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits mean a raw deflate stream without zlib header and checksum, the form
    // zip entries use.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::runtime_error("Cannot read a deflated part");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated->data.constData()));
    stream.avail_in = static_cast<uInt>(deflated->data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    // The stream has to end and fill the buffer exactly; otherwise part of the uninitialized array
    // would be returned as content.
    if (result != Z_STREAM_END || stream.total_out != static_cast<uLong>(out.size()))
        throw std::runtime_error("Cannot read a deflated part");
    return out;
}

// Builds the package in the order of the entries. libzip reads their data only in zip_close, and
// the sources point into the entries without copying, so the entries must stay unchanged until
// then.
QByteArray write_package(const std::vector<PackageEntry>& entries, int deflate_level)
{
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        fail(QStringLiteral("Cannot create the zip package"), &error);
    // ZIP_TRUNCATE starts an empty archive. On failure the source still belongs to target, which
    // frees it.
    ArchivePtr archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
    if (!archive)
        fail(QStringLiteral("Cannot create the zip package"), &error);
    // The archive owns the source from here; keep it alive for reading the result after closing.
    zip_source_keep(target.get());

    for (const PackageEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        std::vector<zip_buffer_fragment_t> fragments;
        // Empty pieces are left out; an entry with nothing left gets an empty buffer as its
        // source, so the part still exists with zero bytes.
        for (const QByteArray& piece : entry.data) {
            if (!piece.isEmpty()) {
                fragments.push_back({reinterpret_cast<zip_uint8_t*>(const_cast<char*>(piece.constData())),
                                     static_cast<zip_uint64_t>(piece.size())});
            }
        }
        zip_source_t* data = entry.deflated ? deflated_source_for(archive.get(), entry.deflated)
            : fragments.empty()
            ? zip_source_buffer(archive.get(), nullptr, 0, 0)
            : zip_source_buffer_fragment(archive.get(), fragments.data(), fragments.size(), 0);
        if (!data)
            fail(QStringLiteral("Cannot add %1 to the zip package").arg(entry.name), archive.get());
        const zip_int64_t index = zip_file_add(archive.get(), name.constData(), data, ZIP_FL_ENC_UTF_8);
        // zip_file_add takes the source over only when it succeeds. After a failure it must be
        // freed here, after a success it must not.
        if (index < 0) {
            zip_source_free(data);
            fail(QStringLiteral("Cannot add %1 to the zip package").arg(entry.name), archive.get());
        }
        const zip_int32_t method = entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        const zip_uint32_t level = entry.compress ? static_cast<zip_uint32_t>(deflate_level) : 0;
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), method, level) < 0
            || zip_file_set_dostime(archive.get(), static_cast<zip_uint64_t>(index), FIXED_DOS_TIME,
                                    FIXED_DOS_DATE, 0) < 0)
            fail(QStringLiteral("Cannot add %1 to the zip package").arg(entry.name), archive.get());
    }

    // A failed close leaves the archive allocated, so ArchivePtr still discards it as the
    // exception passes.
    if (zip_close(archive.get()) < 0)
        fail(QStringLiteral("Cannot write the zip package"), archive.get());
    archive.release();  // zip_close freed it
    return read_whole_source(target.get());
}

// Unpacks every entry into a map by name. Names are kept as written, case included, and a later
// entry with the same name replaces an earlier one.
std::map<QString, QByteArray> read_package(const QByteArray& zip_bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip_bytes.constData(),
                                                    static_cast<zip_uint64_t>(zip_bytes.size()), 0, &error);
    if (!source)
        fail(QStringLiteral("Cannot open the zip package"), &error);
    ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        // A failed open does not take the source, so it is freed here; after a successful one the
        // archive frees it.
        zip_source_free(source);
        fail(QStringLiteral("Cannot open the zip package"), &error);
    }

    std::map<QString, QByteArray> files;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) < 0)
            fail(QStringLiteral("Cannot read the zip package"), archive.get());
        zip_file_t* file = zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!file)
            fail(QStringLiteral("Cannot read %1 in the zip package").arg(QString::fromUtf8(st.name)), archive.get());
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        // A short read counts as a failure too, since the rest of the array would be
        // uninitialized.
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
            fail(QStringLiteral("Cannot read %1 in the zip package").arg(QString::fromUtf8(st.name)), archive.get());
        files[QString::fromUtf8(st.name)] = data;
    }
    return files;
}

// Opens the package and keeps it open for has and read. The source points into bytes_ without a
// copy, so that member must not change while the archive is open. When the constructor throws, the
// destructor does not run, which is why the source is freed by hand.
PackageReader::PackageReader(QByteArray zip_bytes, qint64 max_part_bytes, qint64 max_total_bytes)
    : bytes_(std::move(zip_bytes)), max_part_bytes_(max_part_bytes), max_total_bytes_(max_total_bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes_.constData(), static_cast<zip_uint64_t>(bytes_.size()), 0, &error);
    if (!source)
        fail(QStringLiteral("not a zip package"), &error);
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        zip_source_free(source);
        fail(QStringLiteral("not a zip package"), &error);
    }
}

PackageReader::~PackageReader()
{
    if (archive_)
        zip_discard(archive_);
}

// The case of the name is ignored, as in read, so a part found here is also found there.
bool PackageReader::has(const QString& name) const
{
    return zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

// Unpacks one part within two limits: the size of a single part and the sum over all reads so far.
// With 50 MB per part, 100 MB in total and 70 MB already read, the next part may have 30 MB.
// Reading the same part again counts again.
QByteArray PackageReader::read(const QString& name)
{
    const zip_int64_t index = zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        throw std::runtime_error(QStringLiteral("it has no part %1").arg(name).toStdString());
    const auto too_large = [&] {
        return std::runtime_error(QStringLiteral("its part %1 unpacks to more than %2 MB")
                                      .arg(name)
                                      .arg(std::min(max_part_bytes_, max_total_bytes_ - total_) / (1024 * 1024))
                                      .toStdString());
    };
    zip_stat_t st;
    // A part whose stated size is already over a limit is refused before anything is unpacked.
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
        && (st.size > static_cast<zip_uint64_t>(max_part_bytes_)
            || st.size > static_cast<zip_uint64_t>(max_total_bytes_ - total_)))
        throw too_large();
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        fail(QStringLiteral("cannot unpack its part %1").arg(name), archive_);
    // The size a package states may be false: the limit holds for what actually comes out.
    const qint64 limit = std::min(max_part_bytes_, max_total_bytes_ - total_);
    QByteArray out;
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            zip_fclose(file);
            fail(QStringLiteral("cannot unpack its part %1").arg(name), archive_);
        }
        if (n == 0)
            break;
        // Checked before appending, so out never grows past the limit; a part of exactly the limit
        // still passes.
        if (out.size() + n > limit) {
            zip_fclose(file);
            throw too_large();
        }
        out.append(chunk, static_cast<qsizetype>(n));
    }
    zip_fclose(file);
    // Only a part read to its end counts towards the total; a failed read leaves it as it was.
    total_ += out.size();
    return out;
}

} // namespace docx

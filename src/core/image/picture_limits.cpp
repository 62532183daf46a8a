#include "core/image/picture_limits.h"

#include "core/io/text_io.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace image {

namespace {

[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw PictureRefused(path, reason);
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

bool is_gzip(const QByteArray& bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}

bool is_png(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

// Whether the bytes are XML (an SVG, as the image library would read them): a '<' first, after
// white space and a byte-order mark.
bool is_xml(const QByteArray& bytes)
{
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at < bytes.size() && bytes[at] == '<';
}

// A gzip stream unpacked, refused past MAX_SVG_BYTES; a stream cut short gives what it holds.
QByteArray gunzip(const QByteArray& bytes, const QString& path)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        refuse(path, QStringLiteral("it cannot be unpacked"));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    QByteArray out;
    char buffer[65536];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(sizeof buffer - stream.avail_out);
        if (out.size() + produced > MAX_SVG_BYTES) {
            inflateEnd(&stream);
            refuse(path, QStringLiteral("it unpacks to more than %1 MB").arg(MAX_SVG_BYTES / (1024 * 1024)));
        }
        out.append(buffer, produced);
        if (result == Z_STREAM_END || (result == Z_BUF_ERROR && stream.avail_in == 0))
            break;
        if (result != Z_OK) {
            inflateEnd(&stream);
            refuse(path, QStringLiteral("its compressed data is damaged"));
        }
    }
    inflateEnd(&stream);
    return out;
}

// The bytes a PNG's pixels take unpacked (with each row's filter byte), from its header; 0 when
// the header does not tell (the image library then judges the file).
double png_unpacked_bytes(const QByteArray& b)
{
    if (b.size() < 33 || b.mid(12, 4) != "IHDR")
        return 0;
    const double width = be32(b, 16);
    const double height = be32(b, 20);
    const int depth = quint8(b[24]);
    const int colour = quint8(b[25]);
    const bool interlaced = quint8(b[28]) == 1;
    int channels = 0;
    switch (colour) {
    case 0: case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
    }
    const double bits = channels * depth;
    auto rows = [&](double w, double h) { return w > 0 && h > 0 ? h * (1 + std::ceil(w * bits / 8)) : 0.0; };
    if (!interlaced)
        return rows(width, height);
    // Adam7: seven passes over parts of the rows and columns.
    static const int start_x[] = {0, 4, 0, 2, 0, 1, 0}, start_y[] = {0, 0, 4, 0, 2, 0, 1};
    static const int step_x[] = {8, 8, 4, 4, 2, 2, 1}, step_y[] = {8, 8, 8, 4, 4, 2, 2};
    double total = 0;
    for (int pass = 0; pass < 7; ++pass)
        total += rows(std::ceil((width - start_x[pass]) / step_x[pass]), std::ceil((height - start_y[pass]) / step_y[pass]));
    return total;
}

// Why the chunks of the PNG `b` cannot all be read, or nothing: the image library stops at a
// chunk cut short or a critical chunk whose checksum is wrong, after the file's header told its
// size — so only a walk over every chunk judges a file the same way for every use of it. Adds up
// the length of its compressed pixel data (IDAT) on the way.
QString png_chunk_problem(const QByteArray& b, double& compressed)
{
    for (qsizetype at = 8; at + 12 <= b.size();) {
        const quint32 length = be32(b, at);
        if (length > 0x7FFFFFFFu || static_cast<qint64>(length) > b.size() - at - 12)
            break;
        const char* type = b.constData() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0)
            compressed += length;
        // Critical chunks (IHDR, PLTE, IDAT, IEND) have an upper-case first letter.
        if ((type[0] & 0x20) == 0) {
            const auto* data = reinterpret_cast<const Bytef*>(type);
            const quint32 stored = be32(b, at + 8 + static_cast<qsizetype>(length));
            if (quint32(crc32(crc32(0L, Z_NULL, 0), data, 4 + static_cast<uInt>(length))) != stored)
                return QStringLiteral("its %1 chunk at byte %2 is damaged (wrong checksum)")
                    .arg(QString::fromLatin1(type, 4))
                    .arg(at);
            if (std::memcmp(type, "IEND", 4) == 0)
                return {};
        }
        at += 12 + static_cast<qsizetype>(length);
    }
    return QStringLiteral("it is cut short after %1 bytes").arg(b.size());
}

// Deflate never makes data much larger than it was (stored blocks add 5 bytes in 65535), so
// compressed pixel data well beyond what the pixels need is there to be unpacked for nothing.
// Why the PNG `b` is refused, or nothing.
QString png_problem(const QByteArray& b)
{
    double compressed = 0;
    if (const QString damaged = png_chunk_problem(b, compressed); !damaged.isEmpty())
        return damaged;
    const double unpacked = png_unpacked_bytes(b);
    if (unpacked <= 0 || compressed <= unpacked * 1.05 + 16384)
        return {};
    return QStringLiteral("its compressed pixel data (%1 bytes) is far more than its %2 x %3 pixels need, as in "
                          "a decompression bomb")
        .arg(static_cast<qint64>(compressed))
        .arg(be32(b, 16))
        .arg(be32(b, 20));
}

// A picture an SVG shows, taken in as data: a regular raster picture file in `folder` or below.
QByteArray shown_file(const QString& reference, const QString& folder, const QString& path)
{
    const QString shown = QStringLiteral("it shows '%1', ").arg(reference);
    const QUrl url(reference);
    QString file = reference;
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        file = url.toLocalFile();
    else if (!url.scheme().isEmpty() && url.scheme().size() > 1)
        refuse(path, shown + QStringLiteral("which is not a file beside it"));
    if (folder.isEmpty() || file.isEmpty())
        refuse(path, shown + QStringLiteral("which is not a file beside it"));
    const QString candidate = QDir(folder).filePath(file);
    const QString kind = non_regular_kind(candidate);
    if (!kind.isEmpty())
        refuse(path, shown + QStringLiteral("which is %1, not a picture file").arg(kind));
    const QString real = QFileInfo(candidate).canonicalFilePath();
    if (real.isEmpty())
        refuse(path, shown + QStringLiteral("which does not exist"));
    if (!real.startsWith(folder + QLatin1Char('/')))
        refuse(path, shown + QStringLiteral("which lies outside its folder '%1'").arg(folder));
    QByteArray bytes;
    try {
        bytes = read_file_bytes(real, MAX_SVG_BYTES);
    } catch (const std::exception& e) {
        refuse(path, shown + QStringLiteral("which cannot be read: %1").arg(QString::fromUtf8(e.what())));
    }
    if (is_xml(bytes) || is_gzip(bytes))
        refuse(path, shown + QStringLiteral("an SVG picture, which an SVG may not show"));
    if (const QString problem = is_png(bytes) ? png_problem(bytes) : QString(); !problem.isEmpty())
        refuse(path, shown + QStringLiteral("a PNG picture that cannot be used: ") + problem);
    return bytes;
}

// A picture an SVG holds as data ("data:image/png;base64,..."): no SVG inside it, and a PNG
// within the limits.
void check_data(const QString& reference, const QString& path)
{
    const qsizetype base64 = reference.indexOf(QLatin1String("base64,"));
    if (base64 < 0)
        return;
    const QByteArray bytes = QByteArray::fromBase64(reference.mid(base64 + 7).toLatin1());
    if (is_xml(bytes) || is_gzip(bytes))
        refuse(path, QStringLiteral("it holds an SVG picture as data, which an SVG may not show"));
    if (const QString problem = is_png(bytes) ? png_problem(bytes) : QString(); !problem.isEmpty())
        refuse(path, QStringLiteral("it holds a PNG picture as data that cannot be used: ") + problem);
}

bool names_href(const QStringView name)
{
    return name == QLatin1String("href");
}

bool shows_picture(const QXmlStreamReader& reader)
{
    return reader.name() == QLatin1String("image") || reader.name() == QLatin1String("feImage");
}

bool is_data(const QString& reference)
{
    return reference.trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// An SVG whose pictures are all data or none: what it is. Otherwise the same SVG with each
// picture file it shows taken in as data.
QByteArray with_pictures_as_data(const QByteArray& svg, const QString& path)
{
    bool refers_to_files = false;
    {
        QXmlStreamReader reader(svg);
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement || !shows_picture(reader))
                continue;
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (!names_href(a.name()))
                    continue;
                const QString reference = a.value().toString();
                if (is_data(reference))
                    check_data(reference, path);
                else
                    refers_to_files = true;
            }
        }
    }
    if (!refers_to_files)
        return svg;

    // Positions are counted in characters of the text the reader reads, so it reads the text.
    if (utf8_error_offset(svg) >= 0)
        refuse(path, QStringLiteral("it shows picture files, and its text is not UTF-8"));
    const QString text = QString::fromUtf8(svg);
    const QString folder = path.isEmpty() ? QString() : QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    static const QRegularExpression href_attribute(
        QStringLiteral(R"((?:^|\s)(?!xmlns:)(?:[\w.-]+:)?href\s*=\s*("[^"]*"|'[^']*'))"));
    struct Replacement {
        qsizetype at;
        qsizetype length;
        QString value;
    };
    std::vector<Replacement> replacements;
    qsizetype added = 0;
    QXmlStreamReader reader(text);
    qsizetype token_start = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qsizetype token_end = static_cast<qsizetype>(reader.characterOffset());
        if (token == QXmlStreamReader::StartDocument && !reader.documentEncoding().isEmpty()
            && reader.documentEncoding().compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
            refuse(path, QStringLiteral("it shows picture files, and its text is not UTF-8"));
        if (token == QXmlStreamReader::StartElement && shows_picture(reader)) {
            std::vector<QString> references;
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (names_href(a.name()))
                    references.push_back(a.value().toString());
            }
            const QString tag = text.mid(token_start, token_end - token_start);
            std::size_t index = 0;
            for (auto it = href_attribute.globalMatch(tag); it.hasNext(); ++index) {
                const QRegularExpressionMatch match = it.next();
                if (index >= references.size())
                    refuse(path, QStringLiteral("the files it shows cannot be told apart"));
                if (is_data(references[index]))
                    continue;
                const QByteArray bytes = shown_file(references[index], folder, path);
                const QString value = QStringLiteral("\"data:;base64,%1\"").arg(QString::fromLatin1(bytes.toBase64()));
                added += value.size() - match.capturedLength(1);
                if (svg.size() + added > MAX_SVG_BYTES)
                    refuse(path, QStringLiteral("it and the pictures it shows are larger than %1 MB together")
                                     .arg(MAX_SVG_BYTES / (1024 * 1024)));
                replacements.push_back({token_start + match.capturedStart(1), match.capturedLength(1), value});
            }
            if (index != references.size())
                refuse(path, QStringLiteral("the files it shows cannot be told apart"));
        }
        token_start = token_end;
    }
    QString out = text;
    for (auto r = replacements.rbegin(); r != replacements.rend(); ++r)
        out.replace(r->at, r->length, r->value);
    return out.toUtf8();
}

} // namespace

PictureRefused::PictureRefused(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Cannot read image '%1': %2").arg(path, reason).toStdString()), reason_(reason)
{
}

QByteArray decodable_picture(const QByteArray& bytes, const QString& path)
{
    if (is_png(bytes)) {
        if (const QString problem = png_problem(bytes); !problem.isEmpty())
            refuse(path, problem);
        return bytes;
    }
    // Compressed SVG (.svgz): the image library would unpack it whole, without a limit.
    const QByteArray plain = is_gzip(bytes) ? gunzip(bytes, path) : bytes;
    if (!is_xml(plain)) {
        if (is_gzip(bytes))
            refuse(path, QStringLiteral("it is compressed data that holds no SVG picture"));
        return bytes;
    }
    if (plain.size() > MAX_SVG_BYTES)
        refuse(path, QStringLiteral("it is larger than %1 MB").arg(MAX_SVG_BYTES / (1024 * 1024)));
    return with_pictures_as_data(plain, path);
}

} // namespace image

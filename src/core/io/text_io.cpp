/*
 * Reads whole files in two stages: open_regular_file decides whether a path may be read at all,
 * then the UTF-8 and UTF-16 checks decide whether its bytes are text. Data flows from the open
 * file through read_file_bytes, which applies the size limit again while reading, into
 * read_text_file_utf8, which picks the encoding by the leading mark, and on to read_utf8_file as a
 * QString. Refusals leave through fail as a std::runtime_error, so a reader never hands back a
 * partial result. No state is kept between calls.
 */
#include "core/io/text_io.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Being noreturn, it lets callers put it where a value would otherwise have to be returned. The
// message is stored as UTF-8, so what() has to be read back as UTF-8.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

#if defined(Q_OS_UNIX)
// The folder on the way to `path` that refuses to be searched: the deepest one that can still
// be looked at.
QString closed_folder(const QString& path)
{
    QString folder = QFileInfo(path).path();
    for (;;) {
        struct stat st {};
        const QString parent = QFileInfo(folder).path();
        // A folder can be looked at when its parent can be searched, so the first success while
        // climbing is the one that blocks. For /a/b/c/f with b closed, /a/b/c fails and /a/b is
        // returned. The root, or "." for a relative path, is its own parent and ends the loop.
        if (::stat(QFile::encodeName(folder).constData(), &st) == 0 || parent == folder)
            return folder;
        folder = parent;
    }
}
#endif

#if defined(Q_OS_UNIX)
QString kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}
#endif

// Whole megabytes are shown as such: 268435456 gives "256 MB", while 1000 gives "1000 bytes".
QString too_large_message(const QString& path, qint64 max_bytes)
{
    const qint64 mb = 1024 * 1024;
    const QString limit = max_bytes % mb == 0 ? QStringLiteral("%1 MB").arg(max_bytes / mb)
                                              : QStringLiteral("%1 bytes").arg(max_bytes);
    return QStringLiteral("'%1' is larger than %2 and is not read").arg(path, limit);
}

// Why `path` cannot be reached, as the system tells it: a loop of links, a link to nothing, a
// folder on the way that cannot be opened or is a file.
QString unreachable_reason(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return {};
    // Saved at once, because the QFileInfo calls below may make system calls that overwrite errno.
    const int error = errno;
    const QFileInfo info(path);
    switch (error) {
    case ELOOP:
        return QStringLiteral("its symbolic links form a loop");
    case EACCES:
        return QStringLiteral("no permission to open the folder '%1'").arg(closed_folder(path));
    case ENOTDIR:
        return QStringLiteral("a part of the path before '%1' is a file, not a folder").arg(info.fileName());
    case ENAMETOOLONG:
        return QStringLiteral("the path is too long");
    case ENOENT:
        if (info.isSymLink())
            return QStringLiteral("it is a symbolic link to '%1', which does not exist").arg(info.symLinkTarget());
        // Empty means there is nothing to add, and open_regular_file then reports a plain "No such
        // file". The same happens when the path has become reachable since the caller looked.
        return {};
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
#else
    Q_UNUSED(path);
    return {};
#endif
}

} // namespace

qsizetype utf8_error_offset(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned min_cp;
        unsigned cp;
        // The lead byte gives the length, the smallest code point that needs that length, and the
        // first payload bits. E2 82 AC starts with cp 0x02, becomes 0x82, then 0x20AC, which is
        // above the 0x800 minimum. C0 80 yields 0, below 0x80, and is rejected as overlong.
        if ((c & 0xE0) == 0xC0) {
            len = 2, min_cp = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, min_cp = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, min_cp = 0x10000, cp = c & 0x07;
        } else {
            // A continuation byte without a lead (80 to BF), or F8 and above, which cannot start a
            // sequence.
            return i;
        }
        // Keeps the loop below inside the buffer; a sequence cut off by the end is reported at its
        // lead byte.
        if (i + len > n)
            return i;
        for (int k = 1; k < len; ++k) {
            if (!is_continuation(s[i + k]))
                return i;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if (cp < min_cp || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return i;
        i += len;
    }
    return -1;
}

QString decode_utf8_strict(const QByteArray& bytes, const QString& what)
{
    // Checked before decoding because fromUtf8 does not fail on bad input: it puts replacement
    // characters in its place, and the damage would go unnoticed.
    const qsizetype bad = utf8_error_offset(bytes);
    if (bad >= 0) {
        fail(QStringLiteral("%1 is not valid UTF-8 (byte 0x%2 at offset %3)")
                 .arg(what)
                 .arg(static_cast<unsigned char>(bytes.at(bad)), 2, 16, QLatin1Char('0'))
                 .arg(bad));
    }
    QString text = QString::fromUtf8(bytes);
    // fromUtf8 drops a leading byte-order mark, but the text keeps it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

QString non_regular_kind(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat st {};
    // A failed look also gives an empty result, whatever its cause, so empty does not prove that
    // the path can be read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return kind_of(st.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return {};
    return info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a file");
#endif
}

qint64 open_regular_file(const QString& path, QFile& file, qint64 max_bytes)
{
    const QFileInfo info(path); // follows links: a link to /dev/zero is a device
    if (!info.exists()) {
        // exists() is also false for a dangling link or a path behind a closed folder, so the
        // cause is looked up before the file is called missing.
        const QString reason = unreachable_reason(path);
        if (reason.isEmpty())
            fail(QStringLiteral("No such file: '%1'").arg(path));
        fail(QStringLiteral("Cannot read '%1': %2").arg(path, reason));
    }
    if (info.isDir())
        fail(QStringLiteral("'%1' is a folder, not a file").arg(path));
    const QString too_large = too_large_message(path, max_bytes);
    qint64 size = 0;
#if defined(Q_OS_UNIX)
    // Opened without waiting and looked at through the open descriptor: whatever the path names
    // by now is what gets read, and a pipe cannot block the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Cannot read '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const QString kind = kind_of(st.st_mode);
        ::close(fd);
        fail(QStringLiteral("'%1' is not a regular file but %2, which is never read").arg(path, kind));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Taken from the descriptor, not from `info`, so that it belongs to the file actually opened.
    size = st.st_size;
    if (size > max_bytes) {
        ::close(fd);
        fail(too_large);
    }
    // Once this succeeds, `file` owns the descriptor and closes it; until then every way out has
    // to close it here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    }
#else
    if (!info.isFile())
        fail(QStringLiteral("'%1' is not a regular file (a device, pipe or socket is never read)").arg(path));
    size = info.size();
    if (size > max_bytes)
        fail(too_large);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
#endif
    return size;
}

QByteArray read_file_bytes(const QString& path, qint64 max_bytes)
{
    QFile file;
    const qint64 size = open_regular_file(path, file, max_bytes);
    const QString too_large = too_large_message(path, max_bytes);
    // Read in pieces up to the limit: the file may have grown since it was measured.
    QByteArray bytes;
    // Only a hint to avoid reallocation. The loop runs until read returns 0, so a file that shrank
    // or grew in the meantime is still read to its real end.
    bytes.reserve(static_cast<qsizetype>(size));
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            fail(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
        if (n == 0)
            return bytes;
        // Tested before appending, so `bytes` never exceeds the limit; a file of exactly max_bytes
        // is accepted.
        if (bytes.size() + n > max_bytes)
            fail(too_large);
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
}

namespace {

// UTF-16 of the given byte order, its mark included, as UTF-8 (the mark becoming UTF-8's).
QByteArray utf16_to_utf8(const QByteArray& bytes, bool little_endian, const QString& what)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    auto unit_at = [&](qsizetype i) {
        // Both orders turn their mark into U+FEFF: FF FE read low byte first, FE FF read high byte
        // first.
        return little_endian ? char16_t(s[i] | (s[i + 1] << 8)) : char16_t((s[i] << 8) | s[i + 1]);
    };
    auto bad = [&](qsizetype at, const char* why) {
        fail(QStringLiteral("%1 is not valid UTF-16 (%2 at offset %3)").arg(what, QLatin1String(why)).arg(at));
    };
    // Must come before the loop, since unit_at reads two bytes and relies on an even length.
    if (n % 2 != 0)
        bad(n - 1, "a lone byte at the end");
    // Left uninitialized because the loop fills every slot: one per single unit, two per surrogate
    // pair.
    QString text(n / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; i += 2) {
        const char16_t unit = unit_at(i);
        if (QChar::isHighSurrogate(unit)) {
            // The low half occupies bytes i + 2 and i + 3, so both must exist. In little-endian
            // order 3D D8 00 DE is the pair D83D DE00, which is U+1F600.
            if (i + 3 >= n || !QChar::isLowSurrogate(unit_at(i + 2)))
                bad(i, "an unpaired surrogate");
            text[i / 2] = QChar(unit);
            text[i / 2 + 1] = QChar(unit_at(i + 2));
            // Skips the low half; with the loop's own step, a pair advances four bytes.
            i += 2;
            continue;
        }
        if (QChar::isLowSurrogate(unit))
            bad(i, "an unpaired surrogate");
        text[i / 2] = QChar(unit);
    }
    // The mark (U+FEFF) is the first character; toUtf8 writes it as EF BB BF.
    return text.toUtf8();
}

} // namespace

QByteArray read_text_file_utf8(const QString& path)
{
    QByteArray bytes = read_file_bytes(path);
    const QString what = QStringLiteral("'%1'").arg(path);
    // Neither FF nor FE can occur in valid UTF-8, so testing for these marks first cannot misread
    // a UTF-8 file.
    if (bytes.startsWith("\xFF\xFE"))
        return utf16_to_utf8(bytes, true, what);
    if (bytes.startsWith("\xFE\xFF"))
        return utf16_to_utf8(bytes, false, what);
    // Decoding is what names the offending byte; it throws here.
    if (utf8_error_offset(bytes) >= 0)
        decode_utf8_strict(bytes, what);
    return bytes;
}

QString read_utf8_file(const QString& path)
{
    // The bytes are valid by now, so this second check does not throw; the function is used
    // because it keeps the mark that fromUtf8 alone would drop.
    return decode_utf8_strict(read_text_file_utf8(path), QStringLiteral("'%1'").arg(path));
}

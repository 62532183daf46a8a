/*
 * Mounts a size-limited tmpfs over a private temporary folder and fills it on demand, so that a
 * test can meet a disk that is really full. The constructor records a failed mount instead of
 * throwing. The other methods work on whatever file system holds the folder, so a test must check
 * mounted() before it calls fill_leaving, which would otherwise write to the ordinary disk.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testing_support {

SmallDisk::SmallDisk(const char* size)
{
    const QByteArray options = QByteArray("size=") + size + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0)
        mounted_ = true;
    else
        failure_ = QStringLiteral("cannot mount a small tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while a file there is still open. This body runs before dir_ is
    // destroyed, so the temporary folder is removed after the mount is gone.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QString SmallDisk::path(const QString& name) const
{
    return name.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(name);
}

qint64 SmallDisk::free_bytes() const
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(dir_.path()).constData(), &s) != 0)
        throw std::runtime_error("statvfs failed");
    // f_bavail counts blocks of f_frsize bytes that an unprivileged user may still take.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

void SmallDisk::fill_leaving(qint64 free)
{
    QFile filler(path(QStringLiteral("filler")));
    // Unbuffered, so that each page has reached the file system before free_bytes() is asked
    // again.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw std::runtime_error("cannot open the filler file");
    // One page at a time until the disk has no more than `free` bytes left.
    const QByteArray page(4096, 'f');
    while (free_bytes() > free) {
        // A short or failed write means that the disk filled up before the loop's condition saw
        // it.
        if (filler.write(page) != page.size())
            break;
    }
}

} // namespace testing_support

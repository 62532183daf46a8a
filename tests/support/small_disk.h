// A real full disk for tests: a tmpfs of a few kilobytes mounted on a private folder. Mounting
// needs root (or CAP_SYS_ADMIN); where it is not allowed, mounted() is false and the test skips.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class SmallDisk {
public:
    explicit SmallDisk(const char* size = "64k");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Why mounting failed, for the skip message.
    const QString& failure() const { return failure_; }
    QString path(const QString& name = QString()) const;
    // Fills the disk with a filler file so that at most `free_bytes` stay free.
    void fill_leaving(qint64 free_bytes);
    qint64 free_bytes() const;

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString failure_;
};

} // namespace testing_support

// Why the last attempt to write each output file failed, shared by the workers of one converter.
#pragma once

#include <QMap>
#include <QString>

#include <mutex>

class FailureReasons {
public:
    FailureReasons() = default;
    // A copy takes the reasons known at that moment and a lock of its own.
    FailureReasons(const FailureReasons& other);
    FailureReasons& operator=(const FailureReasons& other);

    // The last attempt to write `output_file` failed for `reason`.
    void failed(const QString& output_file, const QString& reason);
    // The last attempt to write `output_file` succeeded.
    void succeeded(const QString& output_file);
    // Empty when the last attempt succeeded or none was made.
    QString reason(const QString& output_file) const;

private:
    QMap<QString, QString> snapshot() const;

    mutable std::mutex mutex_;
    QMap<QString, QString> reasons_;
};

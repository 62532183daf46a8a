/*
 * Keeps, per output file, the reason its last attempt failed, with a mutex taken around each
 * access to the map so that workers can share it. A success removes the entry, so an absent one
 * reads as an empty reason.
 */
#include "core/convert/failure_reasons.h"

FailureReasons::FailureReasons(const FailureReasons& other) : reasons_(other.snapshot()) {}

FailureReasons& FailureReasons::operator=(const FailureReasons& other)
{
    if (this != &other) {
        // The other's reasons are copied before this lock is taken, so two locks are never held at
        // once and crosswise assignments cannot deadlock.
        QMap<QString, QString> reasons = other.snapshot();
        std::lock_guard<std::mutex> lock(mutex_);
        reasons_ = std::move(reasons);
    }
    return *this;
}

QMap<QString, QString> FailureReasons::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reasons_;
}

void FailureReasons::failed(const QString& output_file, const QString& reason)
{
    std::lock_guard<std::mutex> lock(mutex_);
    reasons_.insert(output_file, reason);
}

void FailureReasons::succeeded(const QString& output_file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    reasons_.remove(output_file);
}

QString FailureReasons::reason(const QString& output_file) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reasons_.value(output_file);
}

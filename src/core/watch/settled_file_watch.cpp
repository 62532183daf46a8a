/*
 * Hands a handler for one file to a notifier on its folder, then stops, joins and releases that
 * notifier at the end.
 */
#include "core/watch/settled_file_watch.h"

#include <QFileInfo>

SettledFileWatch::SettledFileWatch(const QString& file_path, double delay_seconds, WatchCallback settled,
                                   FilePresenceCallbacks presence, const ObserverFactory& make_observer)
    : file_path_(file_path)
{
    auto handler =
        std::make_shared<MarkdownFileHandler>(file_path, std::move(settled), delay_seconds, std::move(presence));
    std::unique_ptr<FileSystemObserver> observer = make_observer(std::move(handler), QFileInfo(file_path).path());
    // Stored only after it has started: if start() throws, the exception reaches the caller and no
    // watch exists.
    observer->start();
    observer_ = std::move(observer);
}

SettledFileWatch::~SettledFileWatch()
{
    stop();
}

void SettledFileWatch::stop(double timeout_seconds)
{
    if (!observer_)
        return;
    observer_->stop();
    observer_->join(timeout_seconds);
    observer_.reset();
}

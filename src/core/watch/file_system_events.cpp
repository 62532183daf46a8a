/*
 * Routes an event to the on_* member for its kind and gives those members empty bodies, so a
 * handler overrides only what it needs.
 */
#include "core/watch/file_system_events.h"

void FileSystemEventHandler::dispatch(const FileSystemEvent& event)
{
    switch (event.kind) {
    case FileSystemEventKind::Modified: on_modified(event); break;
    case FileSystemEventKind::Created: on_created(event); break;
    case FileSystemEventKind::Deleted: on_deleted(event); break;
    case FileSystemEventKind::Moved: on_moved(event); break;
    }
}

void FileSystemEventHandler::on_modified(const FileSystemEvent&) {}
void FileSystemEventHandler::on_created(const FileSystemEvent&) {}
void FileSystemEventHandler::on_deleted(const FileSystemEvent&) {}
void FileSystemEventHandler::on_moved(const FileSystemEvent&) {}

std::optional<SteadyTime> FileSystemEventHandler::next_wake() const
{
    // No moment named: the notifier has no wake-up to time for this handler.
    return std::nullopt;
}

void FileSystemEventHandler::on_wake() {}

// The terminal side of velmor-md-convert: a progress bar on standard error, which the engine's
// console lines clear before they go to standard error.
#pragma once

#include <QString>

#include <mutex>
#include <string>

// Safe to use from several threads: the job reports progress on one while the workers of a batch
// write their lines from others.
class ProgressBar {
public:
    // Draws on the file descriptor `fd` only when `enabled`.
    ProgressBar(int fd, bool enabled);

    void set_percent(int percent);
    void set_status(const QString& text);
    // Takes the bar off its line so that a line of text can go there; the next change draws it again.
    void clear();
    // Clears the bar and writes `line` and a line end to standard error in its place, with no
    // drawing between.
    void write_line(const std::string& line);

    // "[#########---------------------]  30% Converting a.md...", cut to `width` columns.
    static QString render(int percent, const QString& status, int width);

private:
    // Both with mutex_ held.
    void draw();
    void clear_line();
    int columns() const;

    std::mutex mutex_;
    int fd_;
    bool enabled_;
    int percent_ = 0;
    QString status_;
    bool shown_ = false;
};

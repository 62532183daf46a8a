// The terminal side of velmor-md-convert: a progress bar on standard error, and the engine's
// console lines sent to standard error without running into the bar.
#pragma once

#include <QString>

#include <mutex>
#include <streambuf>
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
    // Clears the bar and writes `line` to standard error in its place, with no drawing between.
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

// While it lives, everything written to std::cout goes to standard error line by line, with the
// progress bar cleared before each line. One writer at a time: the engine's workers take turns
// through write_console_line.
class EngineLines : public std::streambuf {
public:
    explicit EngineLines(ProgressBar& bar);
    ~EngineLines() override;
    EngineLines(const EngineLines&) = delete;
    EngineLines& operator=(const EngineLines&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void write_line();

    ProgressBar& bar_;
    std::string line_;
    std::streambuf* previous_;
};

/*
 * Draws a one-line progress bar on a terminal and lets other lines of text take its place without
 * mixing with it. Each change of percent or status redraws the whole line under a mutex. A stream
 * buffer put in place of std::cout's own gathers characters into lines and sends them through the
 * same bar.
 */
#include "cli/console.h"

#include "core/logging/printable.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#define velmor_write _write
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define velmor_write ::write
#endif

namespace {

constexpr int kBarWidth = 30;

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may accept only part of the bytes, so the loop carries on from where it stopped.
        const auto n = velmor_write(fd, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0)
            return;  // a terminal that went away takes no progress
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

ProgressBar::ProgressBar(int fd, bool enabled) : fd_(fd), enabled_(enabled) {}

void ProgressBar::set_percent(int percent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    percent_ = std::clamp(percent, 0, 100);
    draw();
}

void ProgressBar::set_status(const QString& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = printable(text);
    draw();
}

void ProgressBar::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    clear_line();
}

// Calls clear_line, not clear(), because the mutex is already held and can't be locked twice.
// Flushing stderr first keeps earlier buffered text ahead of this line.
void ProgressBar::write_line(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clear_line();
    std::fflush(stderr);
    write_all(2, line);
}

void ProgressBar::clear_line()
{
    if (!shown_)
        return;
    write_all(fd_, "\r\033[K");
    shown_ = false;
}

QString ProgressBar::render(int percent, const QString& status, int width)
{
    // Rounds down, so the bar is full only at 100: 30% gives 9 of 30 marks, 99% gives 29.
    const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
    // The status goes in last, so a "%1" inside a file name is not taken for a place marker.
    const QString line = QStringLiteral("[%1%2] %3% %4")
                             .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
                             .arg(percent, 3)
                             .arg(status);
    // A negative width must become 0, since left() returns the whole text for a negative count.
    return line.left(std::max(width, 0));
}

void ProgressBar::draw()
{
    if (!enabled_)
        return;
    // One column short of the width, so the terminal never wraps the line.
    write_all(fd_, "\r" + render(percent_, status_, columns() - 1).toStdString() + "\033[K");
    shown_ = true;
}

// Asked at every draw, so a resized terminal is followed; 80 is used when the width is unknown.
int ProgressBar::columns() const
{
#ifndef _WIN32
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

EngineLines::EngineLines(ProgressBar& bar) : bar_(bar), previous_(std::cout.rdbuf(this)) {}

// Writes out an unfinished last line, then gives std::cout its buffer back, which must happen
// before this object is gone.
EngineLines::~EngineLines()
{
    if (!line_.empty())
        write_line();
    std::cout.rdbuf(previous_);
}

EngineLines::int_type EngineLines::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    line_.push_back(traits_type::to_char_type(c));
    if (c == '\n')
        write_line();
    return c;
}

// A flush does not send a partial line; it waits for its line end.
int EngineLines::sync()
{
    return 0;
}

void EngineLines::write_line()
{
    // The engine's lines name files and quote their text: control characters are shown, not obeyed.
    const bool ended = !line_.empty() && line_.back() == '\n';
    // The line end is taken off before printable sees the text and put back afterwards.
    if (ended)
        line_.pop_back();
    bar_.write_line(printable(QString::fromStdString(line_)).toStdString() + (ended ? "\n" : ""));
    line_.clear();
}

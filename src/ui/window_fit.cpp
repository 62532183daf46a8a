/*
 * Limits a window to what its screen can hold: fit_window takes the limit from window_room,
 * adjusts minimum and size to it, then moves a visible window if its frame sticks out.
 */
#include "ui/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// A title bar and a thin border, for a window whose frame the platform has not told yet.
constexpr QSize kUsualFrame(16, 48);

} // namespace

QSize window_room(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (!window->isVisible() || frame.width() <= 0 || frame.height() <= 0)
        frame = frame.expandedTo(kUsualFrame);
    return (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
}

void fit_window(QWidget* window, QSize wanted)
{
    const QSize room = window_room(window);
    // Comes before resize(), which cannot make a window smaller than its minimum.
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    window->resize(wanted.expandedTo(window->minimumSize()).boundedTo(room));
    if (!window->isVisible())
        return;
    const QRect free = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    // On a free area 1920 wide from 0, an 800-wide frame at 1500 moves to 1120. qMax keeps a
    // too-wide frame at the left edge.
    const int x = qBound(free.left(), frame.left(), qMax(free.left(), free.right() + 1 - frame.width()));
    const int y = qBound(free.top(), frame.top(), qMax(free.top(), free.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft())
        window->move(x, y);
}

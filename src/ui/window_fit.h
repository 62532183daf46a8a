// Windows that fit their screen whatever its size and scale factor.
#pragma once

#include <QSize>

class QWidget;

// The room a window has on its screen: the screen's free area less the window's frame (as the
// platform reports it once shown, else a usual title bar and border).
QSize window_room(const QWidget* window);

// Gives `window` the size `wanted` (at least its minimum), at most its room, and lowers its minimum
// to the room where the screen is smaller than that; a shown window is moved back onto its screen.
void fit_window(QWidget* window, QSize wanted);

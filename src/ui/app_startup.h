// The program's start-up and shutdown sequence, run by main().
#pragma once

#include <QVariantMap>

#include <functional>
#include <optional>

class MainWindow;

struct StartupHooks {
    // Called once the main window is shown, before the event loop runs (tests drive it from here).
    std::function<void(MainWindow&)> window_shown;
};

// Brings the program up in its fixed order, runs the event loop and returns its exit code.
// Throws when start-up cannot complete (for example when the log cannot be opened).
int run_application(int& argc, char** argv, const StartupHooks& hooks = {});

// The update check's callback, on its background thread: logs and announces a newer release to the
// main window while there is one; a result after the window has gone is dropped.
void _on_update_check(const std::optional<QVariantMap>& update_info);

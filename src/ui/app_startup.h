// The program's start-up and shutdown sequence, run by main().
#pragma once

#include <functional>

class MainWindow;

struct StartupHooks {
    // Called once the main window is shown, before the event loop runs (tests drive it from here).
    std::function<void(MainWindow&)> window_shown;
};

// Brings the program up in its fixed order, runs the event loop and returns its exit code.
// Throws when start-up cannot complete (for example when the log cannot be opened).
int run_application(int& argc, char** argv, const StartupHooks& hooks = {});

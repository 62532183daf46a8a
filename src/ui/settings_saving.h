// Writing the settings file from the window: a failure is logged and shown, never fatal.
#pragma once

#include <functional>

class QWidget;

// Runs `save` (a save or a reset of the settings). When it fails: logs the error, tells the user
// in a warning box on `parent` and returns false; the settings stay in effect in memory.
bool save_settings_or_report(QWidget* parent, const std::function<void()>& save);

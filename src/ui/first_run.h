// The first-run gate of start-up: the welcome dialog until the user has gone through it once.
#pragma once

class ConfigManager;

// When the welcome has not been completed, runs the welcome dialog. Accepted: stores the usage-data
// answer and the completion, writes the settings file and logs the answer. Rejected: changes
// nothing. Returns whether the dialog was shown and accepted. A failed save is shown in a box and
// the answer kept in memory.
bool run_first_run_gate(ConfigManager& config);

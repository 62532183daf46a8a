// The log level the user chose in the settings (advanced.log_level).
#pragma once

#include "core/logging/app_log.h"

class ConfigManager;

// DEBUG, INFO, WARNING or ERROR as written in `advanced.log_level` (case ignored; the aliases
// parse_log_level knows count too); INFO for a missing key or any other value.
LogLevel configured_log_level(const ConfigManager& config);

// Makes configured_log_level the threshold of the application log.
void apply_configured_log_level(const ConfigManager& config);

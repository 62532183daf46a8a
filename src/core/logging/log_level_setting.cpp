/*
 * Reads the log level from the settings, with INFO as the fallback, and passes it on to the
 * process log.
 */
#include "core/logging/log_level_setting.h"

#include "core/config/config_manager.h"

LogLevel configured_log_level(const ConfigManager& config)
{
    return parse_log_level(config.get_string(QStringLiteral("advanced.log_level"), QStringLiteral("INFO")))
        .value_or(LogLevel::Info);
}

void apply_configured_log_level(const ConfigManager& config)
{
    set_process_log_level(configured_log_level(config));
}

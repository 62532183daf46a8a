/*
 * Shows the welcome dialog until it has been accepted once, then stores the answer and the
 * completion and saves them. It runs before the main window exists, so the save report gets no
 * parent widget.
 */
#include "ui/first_run.h"

#include "core/config/config_manager.h"
#include "core/logging/app_log.h"
#include "ui/modal_dialogs.h"
#include "ui/oobe_dialog.h"
#include "ui/settings_saving.h"

bool run_first_run_gate(ConfigManager& config)
{
    // Only a boolean true counts as done; 1 or 'true' in quotes shows the welcome again.
    if (config.get_bool(QStringLiteral("privacy.oobe_completed"), false))
        return false;

    OOBEDialog dialog;
    if (modal::exec(dialog) != QDialog::Accepted)
        return false;

    config.set(QStringLiteral("privacy.telemetry_enabled"), dialog.telemetry_accepted);
    // Set whatever the answer is: a refusal is stored as false and the welcome still counts as
    // done.
    config.set(QStringLiteral("privacy.oobe_completed"), true);
    save_settings_or_report(nullptr, [&config] { config.save_config(); });
    Logger::instance().get_logger().info(QStringLiteral("OOBE completed. Telemetry: %1")
                                             .arg(dialog.telemetry_accepted ? QStringLiteral("True")
                                                                            : QStringLiteral("False")));
    return true;
}

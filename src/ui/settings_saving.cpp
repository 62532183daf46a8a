/*
 * Failure here means an exception: whatever `save` throws becomes a reason text, and the log entry
 * and the warning box are both made from it after the catch blocks.
 */
#include "ui/settings_saving.h"

#include "core/logging/app_log.h"
#include "ui/modal_dialogs.h"

#include <exception>

bool save_settings_or_report(QWidget* parent, const std::function<void()>& save)
{
    QString reason;
    try {
        save();
        return true;
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to show.
        reason = QStringLiteral("unknown error");
    }
    Logger::instance().get_logger().error(QStringLiteral("Settings could not be saved: %1").arg(reason));
    modal::warning(parent, QStringLiteral("Settings Not Saved"),
                   QStringLiteral("Your settings could not be saved:\n\n%1\n\n"
                                  "They stay in effect until the program is closed.")
                       .arg(reason));
    return false;
}

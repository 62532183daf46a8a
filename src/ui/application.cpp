/*
 * Catches whatever a Qt event handler or a given action throws, calls report_uncaught_exception
 * while the exception is still current, and turns the failure into a false result.
 */
#include "ui/application.h"

#include "core/logging/app_log.h"

VelmorApplication::VelmorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VelmorApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report_uncaught_exception();
        return false;
    }
}

bool run_guarded(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (...) {
        report_uncaught_exception();
        return false;
    }
}

#include "core/logger.h"
#include "ui/app_startup.h"

int main(int argc, char** argv)
{
    try {
        return run_application(argc, argv);
    } catch (...) {
        // Logged when the log is open, printed on standard error otherwise.
        report_uncaught_exception();
        return 1;
    }
}

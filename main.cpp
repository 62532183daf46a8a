#include "core/logging/app_log.h"
#include "ui/app_startup.h"
#include "core/utils/process_setup.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    prepare_process();
    int exit_code = 1;
    try {
        exit_code = run_application(argc, argv);
    } catch (...) {
        // Logged when the log is open, printed on standard error otherwise.
        report_uncaught_exception();
    }
    // Background requests still waiting for the network are abandoned here: ending without
    // destructors or exit handlers means none of them can trip over a library being torn down.
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

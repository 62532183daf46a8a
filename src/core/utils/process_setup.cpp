#include "core/utils/process_setup.h"

#include "core/utils/helpers.h"

#include <QFile>
#include <QtGlobal>

#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

void prepare_process()
{
#if defined(Q_OS_UNIX)
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one, as those below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("HOME")) {
        try {
            qputenv("HOME", QFile::encodeName(home_folder()));
        } catch (const std::runtime_error&) {
            // Nothing to set; whatever needs the home folder reports it.
        }
    }
#endif
}

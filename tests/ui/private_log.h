// The process log for dialog tests: created under the build tree's test home (in a folder whose
// path holds blanks), never in the folders of the user running the tests.
#pragma once

#include "core/logging/app_log.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QFile>

// Returns whether this call created the log (false when it already existed).
inline bool start_private_log()
{
    if (Logger::exists())
        return false;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(testing_support::build_path("tests/home/config with blanks")));
    Logger::instance();
    qputenv("XDG_CONFIG_HOME", previous);
    return true;
}

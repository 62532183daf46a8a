// What the window tells the user about a conversion that failed: the status line, the lines for
// the log and the list for a box.
#pragma once

#include <QString>
#include <QStringList>

struct ConversionOutcome;

struct ConversionFailure {
    // "Conversion failed: ..." for the status line (the widget puts the cross in front).
    QString status;
    // One "{file name}: {reason}" per file that was not converted; empty when the job failed as a
    // whole (an unreadable file to merge, a folder that cannot be made) or on the single-file path,
    // whose status already gives the reason.
    QStringList files;
};

// `single_file`: the job took the single-file path (one file, no merge).
ConversionFailure describe_conversion_failure(const ConversionOutcome& outcome, bool single_file);

// The names of a batch's separate documents.
#pragma once

#include <QString>
#include <QStringList>

// One name per input, in order: the input's file name without its suffix ("notes.md" -> "notes"),
// and for an input whose name an earlier input already gives, the first of "notes (2)",
// "notes (3)", ... that no input and no earlier document has. Names are compared as a file system
// that folds case and Unicode forms compares them, so no two documents of one batch land in one
// file on any system.
QStringList unique_output_names(const QStringList& inputs);

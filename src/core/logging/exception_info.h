// What the log says about an error: its type, its message and where it was thrown.
#pragma once

#include <QString>
#include <QStringList>

struct ExceptionInfo {
    QString type;        // demangled type name, e.g. "std::runtime_error"
    QString message;     // what(), or empty for exceptions that carry none
    QStringList stack;   // frames at the throw site, innermost first; empty when unknown
};

// Describes the exception being handled; call it only inside a catch block.
ExceptionInfo describe_current_exception();

// The multi-line description written under a log record that carries an error.
QString format_exception_info(const ExceptionInfo& info);

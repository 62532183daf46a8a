// Settings files for the tests: Python's reading of a YAML file as the outside judge, and a file
// whose aliases blow up when expanded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace testing_support {

// The whole document as Python's yaml.safe_load reads the file, through JSON (a failure is
// reported to the running test).
QVariant python_yaml_reading(const QString& file);

// Nine levels of nine aliases, a few hundred bytes that stand for 9^9 texts; the first level is
// stored under `first_key`.
QByteArray yaml_alias_bomb(const QByteArray& first_key = "a");

} // namespace testing_support

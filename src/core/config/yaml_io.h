// Reading and writing the settings file's YAML: plain data only (maps, lists, text, numbers,
// booleans, null), plain scalars resolved by the YAML 1.1 rules, output in block style with sorted
// keys and quoting wherever a text would read back as something else.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// A YAML null; distinct from an invalid QVariant, which stands for "absent".
QVariant yaml_null();
bool is_yaml_null(const QVariant& value);

// What a plain (unquoted) scalar means under YAML 1.1: bool, integer, real, null or text.
QVariant resolve_plain_scalar(const QString& text);

// Parses one UTF-8 YAML document into QVariantMap / QVariantList / scalars. Throws
// std::runtime_error for invalid UTF-8, YAML syntax errors and tags that ask for other objects.
QVariant parse_yaml(const QByteArray& utf8);

// Writes a map as a YAML block document (keys sorted at every level, UTF-8 unescaped).
QByteArray emit_yaml(const QVariantMap& root);

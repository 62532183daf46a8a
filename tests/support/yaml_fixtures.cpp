/*
 * Gets an outside reading of a YAML file from a python3 child process, and builds a small document
 * of nested aliases for tests of expansion.
 */
#include "support/yaml_fixtures.h"

#include "support/test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace testing_support {

QVariant python_yaml_reading(const QString& file)
{
    const auto result = run_process("python3", {"-c",
                                                "import json,sys,yaml\n"
                                                "print(json.dumps(yaml.safe_load(open(sys.argv[1], encoding='utf-8'))))",
                                                file});
    if (result.exit_code != 0)
        ADD_FAILURE() << result.err.toStdString();
    return QJsonDocument::fromJson(result.out).toVariant();
}

QByteArray yaml_alias_bomb(const QByteArray& first_key)
{
    QByteArray yaml = first_key + ": &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    // Level 'b' becomes "b: &b [*a, ..., *a]" with nine aliases, eight from repeated() and a last
    // one without a comma. Each level multiplies by nine: 'b' stands for 81 texts and 'i' for 9^9.
    // The first anchor is "a" whatever first_key is, so these references hold.
    for (char level = 'b'; level <= 'i'; ++level) {
        const QByteArray alias = QByteArray("*") + char(level - 1);
        yaml += QByteArray(1, level) + ": &" + level + " [" + (alias + ", ").repeated(8) + alias + "]\n";
    }
    return yaml;
}

} // namespace testing_support

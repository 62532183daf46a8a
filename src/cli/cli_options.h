// Command-line arguments of velmor-md-convert.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct CliOptions {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;
    QString input_file;
    QString output_file;
    bool include_toc = true;
    int toc_depth = 3;
    bool include_cover = true;
    std::optional<QString> logo_path;    // the converter's default when absent
    std::optional<QString> footer_text;  // the converter's default when absent
};

struct CliParseResult {
    CliOptions options;
    QString error;  // empty when the arguments are usable
    bool ok() const { return error.isEmpty(); }
};

// Parses the arguments that follow the program name. Long options take their value as the next
// argument or after "="; "--" ends the options.
CliParseResult parse_cli_arguments(const QStringList& arguments);

// The --help text.
QString cli_usage(const QString& program_name);

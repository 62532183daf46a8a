// Command-line arguments of velmor-md-convert.
#pragma once

#include "core/convert/conversion_options.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CliOptions {
    enum class Action { Convert, Help, Version };
    Action action = Action::Convert;
    QStringList input_files;
    QString output_dir;   // where the documents go
    QString output_file;  // one input converted into this document (-o ending .docx or .pdf); else empty
    QString output_format = QStringLiteral("docx");  // "docx", "pdf" or "both"
    bool merge = false;
    QString merge_name;  // empty: the merged document keeps the name "merged"
    bool include_toc = true;
    int toc_depth = 3;
    bool include_cover = true;
    std::optional<QString> logo_path;    // the user's settings, or the converter's default, when absent
    std::optional<QString> footer_text;  // the same
    std::optional<QString> syntax_style;   // the same, else "default"
    std::optional<QString> reference_doc;  // the same, else none
    std::optional<int> dpi;                // the same, else 150
    std::optional<MarkdownMode> markdown;  // the same, else classic
    bool fetch_remote_pictures = true;     // false: never, whatever the settings say
    bool quiet = false;
    int jobs = 0;  // documents of a batch made at once; 0: one per core
};

struct CliParseResult {
    CliOptions options;
    QString error;  // empty when the arguments are usable
    bool ok() const { return error.isEmpty(); }
};

// Parses the arguments that follow the program name. Long options take their value as the next
// argument or after "="; "--" ends the options. "--merge" takes a name only after "=" or as the
// next argument when that does not start with "-" and is not a Markdown file name.
CliParseResult parse_cli_arguments(const QStringList& arguments);

// The --help text.
QString cli_usage(const QString& program_name);

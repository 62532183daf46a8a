#include "cli/cli_options.h"

namespace {

QString missing_value(const QString& option)
{
    return QStringLiteral("option '%1' needs a value").arg(option);
}

} // namespace

CliParseResult parse_cli_arguments(const QStringList& arguments)
{
    CliParseResult result;
    CliOptions& o = result.options;
    QStringList positional;
    bool options_ended = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (options_ended || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            positional.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            options_ended = true;
            continue;
        }

        QString name = arg;
        std::optional<QString> inline_value;
        if (arg.startsWith(QLatin1String("--"))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            if (eq > 0) {
                name = arg.left(eq);
                inline_value = arg.mid(eq + 1);
            }
        }
        // The value of an option that takes one: after "=" or as the next argument.
        auto take_value = [&]() -> std::optional<QString> {
            if (inline_value)
                return inline_value;
            if (i + 1 < arguments.size())
                return arguments.at(++i);
            return std::nullopt;
        };
        auto refuse_value = [&]() {
            if (inline_value)
                result.error = QStringLiteral("option '%1' takes no value").arg(name);
        };

        if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
            refuse_value();
            o.action = CliOptions::Action::Help;
        } else if (name == QLatin1String("--version")) {
            refuse_value();
            o.action = CliOptions::Action::Version;
        } else if (name == QLatin1String("--no-toc")) {
            refuse_value();
            o.include_toc = false;
        } else if (name == QLatin1String("--no-cover")) {
            refuse_value();
            o.include_cover = false;
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            const auto value = take_value();
            if (!value)
                result.error = missing_value(name);
            else
                o.output_file = *value;
        } else if (name == QLatin1String("--toc-depth")) {
            const auto value = take_value();
            bool number = false;
            const int depth = value ? value->toInt(&number) : 0;
            if (!value)
                result.error = missing_value(name);
            else if (!number)
                result.error = QStringLiteral("--toc-depth needs a whole number, not '%1'").arg(*value);
            else
                o.toc_depth = depth;
        } else if (name == QLatin1String("--logo")) {
            const auto value = take_value();
            if (!value)
                result.error = missing_value(name);
            else
                o.logo_path = *value;
        } else if (name == QLatin1String("--footer")) {
            const auto value = take_value();
            if (!value)
                result.error = missing_value(name);
            else
                o.footer_text = *value;
        } else {
            result.error = QStringLiteral("unknown option '%1'").arg(arg);
        }
        if (!result.ok())
            return result;
    }

    if (o.action != CliOptions::Action::Convert)
        return result;
    if (positional.isEmpty())
        result.error = QStringLiteral("no input file given");
    else if (positional.size() > 1)
        result.error = QStringLiteral("one input file expected, got %1").arg(positional.size());
    else if (o.output_file.isEmpty())
        result.error = QStringLiteral("no output file given (-o OUTPUT.docx)");
    else
        o.input_file = positional.first();
    return result;
}

QString cli_usage(const QString& program_name)
{
    return QStringLiteral(
               "Usage: %1 INPUT.md -o OUTPUT.docx [options]\n"
               "\n"
               "Converts a Markdown file into a DOCX document.\n"
               "\n"
               "Options:\n"
               "  -o, --output PATH   the document to write (replaced when it exists)\n"
               "  --no-toc            leave out the table of contents\n"
               "  --toc-depth N       deepest heading level in the table of contents (default 3)\n"
               "  --no-cover          leave out the cover page\n"
               "  --logo PATH         logo for the cover page and the page header\n"
               "  --footer TEXT       page footer text (default \"Velmor Code\"; \\n starts a new line)\n"
               "  -h, --help          show this help\n"
               "  --version           show the program's version\n"
               "\n"
               "Exit status: 0 when the document was written, 1 when the conversion failed,\n"
               "2 on bad arguments.\n")
        .arg(program_name);
}

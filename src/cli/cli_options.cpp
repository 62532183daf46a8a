/*
 * Turns the program's arguments into a CliOptions, or into the text of the first error found. A
 * table holds one rule per option: its spellings, whether it takes a value, and a function that
 * checks the value and stores it. The parser walks the arguments once, finds the rule, settles
 * where the value comes from and only then runs the function. What depends on several arguments
 * together, such as the output path against the number of inputs, waits until the walk is over.
 * The help text is written by hand beside the table, so a new option has to be added to both.
 */
#include "cli/cli_options.h"

#include "core/convert/conversion_job.h"
#include "core/convert/converter.h"
#include "core/utils/helpers.h"

#include <QFileInfo>

#include <functional>
#include <vector>

namespace {

// Decides how the parser treats "=" and the next argument. Nothing refuses "--quiet=yes", Value
// must find a value in one of the two places, and OptionalValue takes the next argument only when
// it can't be an option or an input.
enum class Takes { Nothing, Value, OptionalValue };

// What an option does with its value; returns an error text, empty when the value is usable.
using Apply = std::function<QString(CliOptions&, const std::optional<QString>&)>;

// The parser runs apply only after the takes rule is met. A function under Takes::Value may
// therefore read *v without testing it, while one under OptionalValue must be ready for an absent
// value.
struct OptionRule {
    // Compared whole and with case, so "--form" does not stand for "--format", nor "-qh" for "-q
    // -h".
    QStringList names;
    Takes takes;
    Apply apply;
};

// The table is built on the first call and not changed afterwards, which keeps the pointers handed
// out by find_option valid.
const std::vector<OptionRule>& option_rules()
{
    static const std::vector<OptionRule> rules = {
        {{"-h", "--help"}, Takes::Nothing, [](CliOptions& o, auto&) {
             // Parsing goes on after this, so a bad option later in the line still gives an error,
             // and of "--help" and "--version" the later one wins.
             o.action = CliOptions::Action::Help;
             return QString();
         }},
        {{"--version"}, Takes::Nothing, [](CliOptions& o, auto&) {
             o.action = CliOptions::Action::Version;
             return QString();
         }},
        {{"-q", "--quiet"}, Takes::Nothing, [](CliOptions& o, auto&) {
             o.quiet = true;
             return QString();
         }},
        {{"--no-toc"}, Takes::Nothing, [](CliOptions& o, auto&) {
             o.include_toc = false;
             return QString();
         }},
        {{"--no-cover"}, Takes::Nothing, [](CliOptions& o, auto&) {
             o.include_cover = false;
             return QString();
         }},
        {{"--no-remote-pictures"}, Takes::Nothing, [](CliOptions& o, auto&) {
             o.fetch_remote_pictures = false;
             return QString();
         }},
        {{"-o", "--output"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             // Kept here as typed, whether folder or document. The inputs may still follow, so
             // resolve_output tells the two apart at the end.
             o.output_dir = *v;
             return QString();
         }},
        {{"--format"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             // Case matters: "PDF" is refused here, although an output file may end in ".PDF".
             static const QStringList formats = {"docx", "pdf", "both"};
             if (!formats.contains(*v))
                 return QStringLiteral("--format must be docx, pdf or both, not '%1'").arg(*v);
             o.output_format = *v;
             return QString();
         }},
        {{"--merge"}, Takes::OptionalValue, [](CliOptions& o, const std::optional<QString>& v) {
             o.merge = true;
             // Both "--merge" and "--merge=" leave the name empty, which stands for the default
             // name and so skips the name check below.
             o.merge_name = v.value_or(QString());
             if (!o.merge_name.isEmpty() && !ConversionJob::is_acceptable_merge_name(o.merge_name))
                 return QStringLiteral("--merge needs a plain file name, without '/', '\\', '.' or '..': '%1'")
                     .arg(o.merge_name);
             return QString();
         }},
        {{"--toc-depth"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             bool number = false;
             // toInt clears the flag for text such as "3.5", "three" or an empty value, so a
             // failed conversion is not mistaken for a depth of 0.
             const int depth = v->toInt(&number);
             if (!number)
                 return QStringLiteral("--toc-depth needs a whole number, not '%1'").arg(*v);
             o.toc_depth = depth;
             return QString();
         }},
        {{"--jobs"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             bool number = false;
             const int jobs = v->toInt(&number);
             // 0 can't be asked for, because in CliOptions::jobs it already means one per core.
             if (!number || jobs < 1)
                 return QStringLiteral("--jobs needs a whole number of at least 1, not '%1'").arg(*v);
             o.jobs = jobs;
             return QString();
         }},
        {{"--logo"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             // An empty value still counts as given: "--logo=" stores an empty path, which then
             // replaces the logo from the settings. The footer below works the same way.
             o.logo_path = *v;
             return QString();
         }},
        {{"--footer"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             o.footer_text = *v;
             return QString();
         }},
        {{"--syntax-style"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             // The names come from the converter, so a new style is accepted here at once; the
             // list in cli_usage has to be extended by hand.
             const QStringList names = MarkdownConverter::syntax_style_names();
             if (!names.contains(*v))
                 return QStringLiteral("--syntax-style must be one of %1, not '%2'").arg(names.join(", "), *v);
             o.syntax_style = *v;
             return QString();
         }},
        {{"--reference-doc"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             o.reference_doc = *v;
             return QString();
         }},
        {{"--dpi"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             bool number = false;
             const int dpi = v->toInt(&number);
             // Both limits are allowed values. The help text repeats them as plain numbers, so a
             // change to the constants must be made there too.
             if (!number || dpi < ConversionOptions::MIN_DPI || dpi > ConversionOptions::MAX_DPI)
                 return QStringLiteral("--dpi needs a whole number from %1 to %2, not '%3'")
                     .arg(ConversionOptions::MIN_DPI)
                     .arg(ConversionOptions::MAX_DPI)
                     .arg(*v);
             o.dpi = dpi;
             return QString();
         }},
        {{"--markdown"}, Takes::Value, [](CliOptions& o, const std::optional<QString>& v) {
             // An unknown mode leaves the field empty, and the test below turns that into an
             // error.
             o.markdown = parse_markdown_mode(*v);
             if (!o.markdown)
                 return QStringLiteral("--markdown must be classic or gfm, not '%1'").arg(*v);
             return QString();
         }},
    };
    return rules;
}

// Returns nullptr for an unknown name. The name must come without its "=value" part, which the
// parser cuts off first.
const OptionRule* find_option(const QString& name)
{
    for (const OptionRule& rule : option_rules())
        if (rule.names.contains(name))
            return &rule;
    return nullptr;
}

// An output ending in .docx or .pdf names one document, unless it is an existing folder.
std::optional<QString> document_format(const QString& output)
{
    if (QFileInfo(output).isDir())
        return std::nullopt;
    // The dot is part of the comparison, so "Report.PDF" gives "pdf" but "mypdf" gives nothing.
    // The lower-case constant is returned, not the typed ending, so that it can be compared with
    // output_format.
    for (const QString& format : {QStringLiteral("docx"), QStringLiteral("pdf")})
        if (output.endsWith(QLatin1Char('.') + format, Qt::CaseInsensitive))
            return format;
    return std::nullopt;
}

// Settles where the documents go, once every argument is known.
QString resolve_output(CliOptions& o, bool format_given)
{
    // Called only for a conversion. The checks run in order and the first that fails is the one
    // reported.
    if (o.input_files.isEmpty())
        return QStringLiteral("no input file given");
    if (o.output_dir.isEmpty())
        return QStringLiteral("no output file or folder given (-o DIR, or -o OUTPUT.docx for one input)");
    const std::optional<QString> format = document_format(o.output_dir);
    // The path is a folder: output_dir and output_format stay as parsed, and output_file stays
    // empty.
    if (!format)
        return {};
    if (o.input_files.size() > 1)
        return QStringLiteral("one input file expected with the output file '%1', got %2; give -o a folder for several")
            .arg(o.output_dir)
            .arg(o.input_files.size());
    if (o.merge)
        return QStringLiteral("--merge writes into a folder; give -o a folder, not '%1'").arg(o.output_dir);
    // Without format_given, a plain "-o a.pdf" would be refused, since output_format starts as
    // "docx". An explicit "--format both" never matches a single document.
    if (format_given && o.output_format != *format)
        return QStringLiteral("--format %1 does not match the output file '%2'").arg(o.output_format, o.output_dir);
    o.output_format = *format;
    // The full path must be saved before output_dir is cut down to its folder: "out/a.pdf" leaves
    // "out", and "a.pdf" leaves ".".
    o.output_file = o.output_dir;
    o.output_dir = QFileInfo(o.output_file).path();
    return {};
}

} // namespace

// Stops at the first error. The options are then only partly filled, so callers test ok() before
// they use them. When an option is repeated, the last value stands.
CliParseResult parse_cli_arguments(const QStringList& arguments)
{
    CliParseResult result;
    CliOptions& o = result.options;
    bool options_ended = false;
    bool format_given = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // A lone "-" counts as an input name, and after "--" so does anything else, for example a
        // file called "-notes.md".
        if (options_ended || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            o.input_files.append(arg);
            continue;
        }
        if (arg == QLatin1String("--")) {
            options_ended = true;
            continue;
        }

        QString name = arg;
        std::optional<QString> value;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // Only long options are split, at the first "=": "--footer=a=b" gives the value "a=b",
        // while "-o=dir" is looked up whole and is unknown.
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        const OptionRule* rule = find_option(name);
        if (!rule) {
            result.error = QStringLiteral("unknown option '%1'").arg(arg);
            return result;
        }
        const bool next_exists = i + 1 < arguments.size();
        switch (rule->takes) {
        case Takes::Nothing:
            if (value)
                result.error = QStringLiteral("option '%1' takes no value").arg(name);
            break;
        case Takes::Value:
            // The next argument is taken even when it starts with "-", so a footer such as "-
            // draft -" works. Moving i forward keeps the value from being read again as an input.
            if (!value && next_exists)
                value = arguments.at(++i);
            if (!value)
                result.error = QStringLiteral("option '%1' needs a value").arg(name);
            break;
        case Takes::OptionalValue:
            // In "--merge a.md b.md" both files stay inputs, while "--merge report a.md" takes
            // "report" as the name. A name given after "=" skips these tests.
            if (!value && next_exists && !arguments.at(i + 1).startsWith(QLatin1Char('-')) &&
                !is_markdown_file(arguments.at(i + 1)))
                value = arguments.at(++i);
            break;
        }
        // Runs only if the switch found no error; otherwise a missing value would be dereferenced
        // in the rule's function.
        if (result.ok())
            result.error = rule->apply(o, value);
        if (!result.ok())
            return result;
        // Remembers that the format was typed, which the value alone can't show when it is "docx".
        format_given = format_given || name == QLatin1String("--format");
    }

    // Skipped for help and version, which need neither an input nor an output.
    if (o.action == CliOptions::Action::Convert)
        result.error = resolve_output(o, format_given);
    return result;
}

QString cli_usage(const QString& program_name)
{
    // arg() fills both places marked %1, so the text must hold no other "%" followed by a digit.
    // The defaults quoted here are plain text and must follow those in CliOptions.
    return QStringLiteral(
               "Usage: %1 INPUT.md -o OUTPUT.docx|OUTPUT.pdf [options]\n"
               "       %1 [options] FILE... -o DIR\n"
               "\n"
               "Converts Markdown files into DOCX and PDF documents: each file into a document of\n"
               "its own named after it (\"notes.md\" -> \"notes.docx\"), or all of them, in order,\n"
               "into one merged document.\n"
               "\n"
               "Options:\n"
               "  -o, --output PATH   folder for the documents (created when missing), or, for one\n"
               "                      input, the document to write (a name ending .docx or .pdf)\n"
               "  --format FORMAT     docx, pdf or both (default docx, or the output file's)\n"
               "  --merge [NAME]      join all files, in order, into one document \"NAME.docx\" /\n"
               "                      \"NAME.pdf\" (default \"merged\"); the next argument is NAME\n"
               "                      unless it starts with \"-\" or is a Markdown file name\n"
               "  --no-toc            leave out the table of contents\n"
               "  --toc-depth N       deepest heading level in the table of contents (default 3)\n"
               "  --no-cover          leave out the cover page\n"
               "  --logo PATH         logo for the cover page and the page header\n"
               "  --footer TEXT       page footer text (\\n starts a new line)\n"
               "  --syntax-style NAME\n"
               "                      colours of fenced code that names its language: default\n"
               "                      (plain), monokai, github, vs, atom-one-dark, dracula, nord,\n"
               "                      solarized, pygments, tango, espresso, zenburn, kate,\n"
               "                      monochrome (plain), breezedark or haddock\n"
               "  --reference-doc PATH\n"
               "                      a .docx or .dotx whose styles, fonts, numbering, page size\n"
               "                      and margins the DOCX documents take\n"
               "  --dpi N             resolution of pictures, 72 to 600 pixels per inch (default 150)\n"
               "  --markdown MODE     classic (line by line) or gfm (GitHub-flavoured Markdown:\n"
               "                      nested lists, links, images, tables, footnotes, ...)\n"
               "  --no-remote-pictures\n"
               "                      never fetch pictures from the web (gfm): their descriptions\n"
               "                      link to them instead\n"
               "  --jobs N            make up to N documents at once (default: one per core;\n"
               "                      1 makes them one after another)\n"
               "  -q, --quiet         no progress bar and no summary; warnings and errors still show\n"
               "  -h, --help          show this help\n"
               "  --version           show the program's version\n"
               "\n"
               "Without --logo, --footer, --syntax-style, --reference-doc, --dpi and --markdown\n"
               "the desktop program's settings are used when its settings file exists (it is only\n"
               "read), else no logo, the footer \"Velmor Code\", plain code, the default template,\n"
               "150 dpi and classic Markdown. Existing documents of the same names are replaced\n"
               "(read-only ones are kept and reported). Inputs that share a name each get their\n"
               "own documents: the later ones are numbered (\"notes (2).docx\") and a note names\n"
               "them. An input that an output would replace (the same file, also through a link)\n"
               "is refused before anything is written.\n"
               "\n"
               "Progress is shown on standard error when it is a terminal; a one-line summary of\n"
               "what was written goes to standard output, and errors to standard error.\n"
               "\n"
               "Exit status: 0 when every document was written, 1 when any was not, 2 on bad\n"
               "arguments or an input that an output would replace.\n")
        .arg(program_name);
}

// velmor-md-convert: the command-line converter, running the same conversion job as the desktop
// program's worker thread.
#include "cli/cli_options.h"
#include "cli/console.h"
#include "cli/large_heap.h"
#include "core/app/app_info.h"
#include "core/config/config_manager.h"
#include "core/convert/conversion_job.h"
#include "core/convert/conversion_options.h"
#include "core/convert/converter.h"
#include "core/convert/output_names.h"
#include "core/image/picture_codec.h"
#include "core/io/text_io.h"
#include "core/logging/printable.h"
#include "core/utils/helpers.h"
#include "core/utils/process_setup.h"

#include <QByteArrayMatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#define velmor_isatty _isatty
#else
#include <unistd.h>
#define velmor_isatty isatty
#endif

namespace {

const char* const PROGRAM_NAME = "velmor-md-convert";

// File names and reasons come from outside: their control characters are shown, not obeyed.
void print_error(const QString& text)
{
    std::cerr << PROGRAM_NAME << ": " << printable(text).toStdString() << std::endl;
}

// Start-up notes of the platform layer (such as a missing XDG_RUNTIME_DIR) are no concern of a
// converter; real errors still show.
void quiet_start_up(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

// Whether any of the files names an SVG picture (".svg" or an SVG data: address in any case,
// anywhere; with `web`, also any address on the web, which may serve one): read in pieces, and
// erring on the side of yes.
bool mention_svg(const QStringList& files, bool web)
{
    const QByteArrayMatcher svg(".svg");
    const QByteArrayMatcher svg_data("svg+xml");
    const QByteArrayMatcher address("http");
    for (const QString& path : files) {
        // Only what the conversion will read: a pipe or device here would block or never end.
        QFile file;
        try {
            open_regular_file(path, file);
        } catch (const std::runtime_error&) {
            continue;
        }
        QByteArray tail;
        while (!file.atEnd()) {
            const QByteArray piece = tail + file.read(1 << 20).toLower();
            if (svg.indexIn(piece) >= 0 || svg_data.indexIn(piece) >= 0 || (web && address.indexIn(piece) >= 0))
                return true;
            tail = piece.right(6);
        }
    }
    return false;
}

// Whether the logo is an SVG picture; one that cannot be looked at is not. A logo file that is
// not there (the settings' default, run from another folder) does not load the picture module.
bool logo_is_svg(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    try {
        return image::pictures().probe(path).format.startsWith("svg");
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<QCoreApplication> make_application(const QString& logo_path, bool svg_pictures)
{
    // Qt sees only the program name, so no argument is taken for one of its own options.
    static int qt_argc = 1;
    static char program[] = "velmor-md-convert";
    static char* qt_argv[] = {program, nullptr};
    // Drawing an SVG logo or picture needs a GUI application (fonts), which costs a noticeable
    // part of a run; it needs no display. Other picture formats do without.
    // The picture module (and Qt Gui with it) is loaded only then.
    if (svg_pictures || (!logo_path.isEmpty() && logo_is_svg(logo_path))) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const QtMessageHandler previous = qInstallMessageHandler(quiet_start_up);
        std::unique_ptr<QCoreApplication> app;
        try {
            app = image::pictures().gui_application(qt_argc, qt_argv);
        } catch (const std::exception&) {
            // Without the module no picture is drawn; each one is reported where it is met.
        }
        qInstallMessageHandler(previous);
        if (app)
            return app;
    }
    return std::make_unique<QCoreApplication>(qt_argc, qt_argv);
}

// The options that shape the documents: the desktop program's settings when its file exists (read
// only: the file and its folder are never created or written), else our defaults; the arguments
// over them.
ConversionOptions conversion_options(const CliOptions& cli)
{
    ConversionOptions options;
    QString settings_file;
    try {
        settings_file = QDir(app_data_path()).filePath(QStringLiteral("user_config.yaml"));
    } catch (const std::runtime_error&) {
        // No home folder: there are no settings to read, and the converter needs none.
    }
    if (!settings_file.isEmpty() && QFileInfo::exists(settings_file))
        options = ConversionOptions::from_settings(ConfigManager(settings_file, print_error));
    // The page options are the arguments' own, with their defaults.
    options.include_toc = cli.include_toc;
    options.toc_depth = cli.toc_depth;
    options.include_cover = cli.include_cover;
    if (cli.logo_path)
        options.logo_path = *cli.logo_path;
    if (cli.footer_text)
        options.footer_text = *cli.footer_text;
    if (cli.syntax_style)
        options.syntax_style = *cli.syntax_style;
    if (cli.reference_doc)
        options.reference_doc = *cli.reference_doc;
    if (cli.dpi)
        options.set_dpi(*cli.dpi);
    if (cli.markdown)
        options.set_markdown(*cli.markdown);
    if (!cli.fetch_remote_pictures)
        options.fetch_remote_pictures = false;
    return options;
}

// Documents are named after their input; an input whose name an earlier one already gives gets a
// numbered name instead, and the user is told which.
void note_renamed_documents(const CliOptions& options)
{
    if (options.merge || !options.output_file.isEmpty())
        return;
    const QStringList names = unique_output_names(options.input_files);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& file = options.input_files.at(i);
        if (names.at(i) != file_stem(file))
            print_error(QStringLiteral("note: '%1' has the name of an earlier input; its documents are named \"%2\"")
                            .arg(file, names.at(i)));
    }
}

ConversionRequest request_for(const CliOptions& o)
{
    ConversionRequest request;
    request.files = o.input_files;
    request.output_dir = o.output_dir;
    request.output_format = o.output_format;
    request.merge = o.merge;
    request.include_toc = o.include_toc;
    request.toc_depth = o.toc_depth;
    request.include_cover = o.include_cover;
    if (o.merge)
        request.merge_filename = o.merge_name;
    request.output_file = o.output_file;
    request.jobs = o.jobs;
    return request;
}

// Names every document that was not written; returns the summary of those that were.
QString report(const ConversionOutcome& outcome, const CliOptions& options)
{
    if (!outcome.success && outcome.documents.isEmpty()) {
        print_error(outcome.result);
        return {};
    }
    QSet<QString> all;
    QSet<QString> written;
    QString last_written;
    for (const DocumentResult& d : outcome.documents) {
        all.insert(d.output);
        if (d.written) {
            written.insert(d.output);
            last_written = d.output;
            continue;
        }
        if (d.input.isEmpty())
            print_error(QStringLiteral("the merged document '%1' was not written").arg(d.output));
        else
            print_error(QStringLiteral("'%1' was not converted into '%2'").arg(d.input, d.output));
    }
    if (written.isEmpty())
        return {};
    if (written.size() == all.size())
        return written.size() == 1 ? QStringLiteral("Wrote %1").arg(last_written)
                                   : QStringLiteral("Wrote %1 documents to %2").arg(written.size()).arg(options.output_dir);
    return QStringLiteral("Wrote %1 of %2 documents to %3").arg(written.size()).arg(all.size()).arg(options.output_dir);
}

int convert(const CliOptions& cli)
{
    ProgressBar bar(2, !cli.quiet && velmor_isatty(2));
    // The engine's console lines (warnings, failed documents) go to standard error, clear of the
    // bar; standard output keeps only the summary.
    // The engine's lines name files and quote their text: control characters are shown, not obeyed.
    const MessageCallback engine_line = [&bar](const QString& line) {
        bar.write_line(printable(line).toStdString());
    };

    const ConversionOptions options = conversion_options(cli);
    // GitHub-flavoured mode draws the pictures the documents show.
    const auto app = make_application(options.logo_path,
                                      options.markdown == MarkdownMode::Gfm &&
                                          mention_svg(cli.input_files, options.fetch_remote_pictures));
    try {
        make_folder(cli.output_dir);
    } catch (const std::runtime_error& e) {
        print_error(QString::fromUtf8(e.what()));
        return 1;
    }
    note_renamed_documents(cli);

    MarkdownConverter converter(options, engine_line);
    for (const QString& warning : converter.warnings())
        print_error(QStringLiteral("warning: ") + warning);
    ConversionJob job(converter, request_for(cli),
                      {[&bar](int percent) { bar.set_percent(percent); },
                       [&bar](const QString& text) { bar.set_status(text); }, engine_line});
    const ConversionOutcome outcome = job.run();
    bar.clear();

    const QString summary = report(outcome, cli);
    if (!summary.isEmpty() && !cli.quiet)
        std::cout << printable(summary).toStdString() << std::endl;
    return outcome.success ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    prepare_process();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const CliParseResult parsed = parse_cli_arguments(arguments);
    if (!parsed.ok()) {
        print_error(parsed.error);
        std::cerr << "Try '" << PROGRAM_NAME << " --help' for more information." << std::endl;
        return 2;
    }
    switch (parsed.options.action) {
    case CliOptions::Action::Help:
        std::cout << cli_usage(QString::fromLatin1(PROGRAM_NAME)).toStdString() << std::flush;
        return 0;
    case CliOptions::Action::Version:
        std::cout << PROGRAM_NAME << ' ' << APP_VERSION << std::endl;
        return 0;
    case CliOptions::Action::Convert:
        break;
    }
    // An input that an output would replace is a mistake in the arguments: refuse before any
    // document is written.
    const QString clash = ConversionJob::input_overwritten_by_output(request_for(parsed.options));
    if (!clash.isEmpty()) {
        print_error(clash);
        return 2;
    }
    prepare_heap_for_large_documents();
    return convert(parsed.options);
}

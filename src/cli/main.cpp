// velmor-md-convert: the command-line converter, on the same engine as the desktop program.
#include "cli/cli_options.h"
#include "core/app_info.h"
#include "core/converter.h"

#include <QGuiApplication>
#include <QImageReader>

#include <cstdio>
#include <memory>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#define velmor_dup2 _dup2
#define velmor_fileno _fileno
#else
#include <unistd.h>
#define velmor_dup2 dup2
#define velmor_fileno fileno
#endif

namespace {

const char* const PROGRAM_NAME = "velmor-md-convert";

// Start-up notes of the platform layer (such as a missing XDG_RUNTIME_DIR) are no concern of a
// converter; real errors still show.
void quiet_start_up(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << std::endl;
}

int convert(const CliOptions& options)
{
    // Qt sees only the program name, so no argument is taken for one of its own options.
    int qt_argc = 1;
    char program[] = "velmor-md-convert";
    char* qt_argv[] = {program, nullptr};
    // Drawing an SVG logo needs a GUI application (fonts), which costs a noticeable part of a
    // run; it needs no display. Other picture formats do without.
    std::unique_ptr<QCoreApplication> app;
    if (options.logo_path && QImageReader::imageFormat(*options.logo_path).startsWith("svg")) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        const QtMessageHandler previous = qInstallMessageHandler(quiet_start_up);
        app = std::make_unique<QGuiApplication>(qt_argc, qt_argv);
        qInstallMessageHandler(previous);
    } else {
        app = std::make_unique<QCoreApplication>(qt_argc, qt_argv);
    }

    QVariantMap config;
    if (options.logo_path)
        config.insert(QStringLiteral("logo_path"), *options.logo_path);
    if (options.footer_text)
        config.insert(QStringLiteral("footer_text"), *options.footer_text);

    // The engine's console lines (errors and warnings) belong on standard error here.
    std::cout.flush();
    std::fflush(stdout);
    velmor_dup2(velmor_fileno(stderr), velmor_fileno(stdout));

    MarkdownConverter converter(config);
    const bool ok = converter.convert_to_docx(options.input_file, options.output_file, options.include_toc,
                                              options.toc_depth, options.include_cover);
    std::cout.flush();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    const CliParseResult parsed = parse_cli_arguments(arguments);
    if (!parsed.ok()) {
        std::cerr << PROGRAM_NAME << ": " << parsed.error.toStdString() << "\n"
                  << "Try '" << PROGRAM_NAME << " --help' for more information." << std::endl;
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
    return convert(parsed.options);
}

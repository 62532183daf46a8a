#include "core/convert/converter.h"

#include "core/docx/package.h"
#include "core/docx/reference_document.h"
#include "core/highlight/palette.h"
#include "core/image/picture_codec.h"
#include "core/markdown/gfm_reader.h"
#include "core/io/file_writer.h"
#include "core/logging/app_log.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>

const QStringList MarkdownConverter::SYNTAX_STYLES = highlight::window_style_names();

QStringList MarkdownConverter::syntax_style_names()
{
    QStringList names = SYNTAX_STYLES;
    for (const QString& name : highlight::settings_style_names()) {
        if (!names.contains(name))
            names << name;
    }
    return names;
}

const QString MarkdownConverter::CLASSIC_MARKDOWN = QStringLiteral("classic");
const QString MarkdownConverter::GFM_MARKDOWN = QStringLiteral("gfm");

namespace {

const char* const TRANSPARENT_LOGO_NAME = "velmor_logo_transparent.png";

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

QString current_month_and_year()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, "%B %Y", &local);
    return QString::fromLocal8Bit(buf, static_cast<qsizetype>(n));
}

void write_console_line(const QString& line)
{
    static std::mutex console;
    const std::string text = line.toStdString();
    std::lock_guard<std::mutex> lock(console);
    std::cout << text << std::endl;
}

MarkdownConverter::MarkdownConverter(const QVariantMap& converter_config) : config(converter_config)
{
    bool dpi_is_number = false;
    const int configured_dpi = config.value(QStringLiteral("dpi"), 150).toInt(&dpi_is_number);
    dpi = dpi_is_number ? std::clamp(configured_dpi, MIN_DPI, MAX_DPI) : 150;
    syntax_style = config.value(QStringLiteral("syntax_style"), QStringLiteral("default")).toString();
    if (config.contains(QStringLiteral("reference_doc")))
        reference_doc = config.value(QStringLiteral("reference_doc")).toString();
    logo_path = config.value(QStringLiteral("logo_path"), QLatin1String("")).toString();
    footer_text = config.contains(QStringLiteral("footer_text"))
        ? config.value(QStringLiteral("footer_text")).toString()
        : QStringLiteral("Velmor Code");

    const QString mode = config.value(QStringLiteral("markdown"), CLASSIC_MARKDOWN).toString().trimmed();
    if (mode.compare(GFM_MARKDOWN, Qt::CaseInsensitive) == 0) {
        markdown = GFM_MARKDOWN;
    } else {
        markdown = CLASSIC_MARKDOWN;
        if (mode.compare(CLASSIC_MARKDOWN, Qt::CaseInsensitive) != 0) {
            markdown_warning = QStringLiteral("Unknown Markdown mode '%1' (classic or gfm); classic is used").arg(mode);
            if (Logger::exists())
                Logger::instance().get_logger().warning(markdown_warning);
        }
    }

    // The settings' default logo ("resources/logo.png") is one of the program's resources: found
    // where the program is installed when the working folder has none.
    if (logo_path.startsWith(QLatin1String("resources/")) && !QFileInfo::exists(logo_path)
        && QFileInfo::exists(get_resource_path(logo_path)))
        logo_path = get_resource_path(logo_path);

    // A logo that cannot be used is one warning, and nothing tries it again.
    logo_warning = logo_problem(logo_path);
    if (!logo_warning.isEmpty()) {
        logo_path.clear();
        if (Logger::exists())
            Logger::instance().get_logger().warning(logo_warning);
    } else if (!logo_path.isEmpty()) {
        _transparent_logo_path = _create_transparent_logo(logo_path, 0.4);
    }

    if (!reference_doc.isEmpty()) {
        try {
            _reference = std::make_shared<const docx::ReferenceDocument>(docx::read_reference_document(reference_doc));
            if (!_reference->warnings.isEmpty()) {
                reference_warning = QStringLiteral("Reference document partly used: %1 (%2); our template stands in")
                                        .arg(reference_doc, _reference->warnings.join(QStringLiteral("; ")));
                if (Logger::exists())
                    Logger::instance().get_logger().warning(reference_warning);
            }
        } catch (const std::exception& e) {
            reference_warning = QStringLiteral("Reference document not used: %1 (%2); DOCX documents are made on the "
                                               "default template")
                                    .arg(reference_doc, QString::fromUtf8(e.what()));
            if (Logger::exists())
                Logger::instance().get_logger().warning(reference_warning);
        }
    }
}

QString MarkdownConverter::logo_problem(const QString& logo_path)
{
    if (logo_path.isEmpty())
        return {};
    const QString fallback = QStringLiteral("; the documents are made without it");
    if (!QFileInfo::exists(logo_path))
        return QStringLiteral("Logo not found: %1").arg(logo_path) + fallback;
    std::optional<QString> error;
    try {
        error = image::pictures().decode_error(logo_path);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error)
        return QStringLiteral("Logo cannot be read: %1 (%2)").arg(logo_path, *error) + fallback;
    return {};
}

MarkdownConverter::~MarkdownConverter() = default;

QString MarkdownConverter::_create_transparent_logo(const QString& logo_path, double opacity)
{
    try {
        // A vector logo is drawn large enough for the tallest page header (0.4 in) at `dpi`.
        const QByteArray png =
            image::pictures().faded_png(logo_path, opacity, static_cast<int>(std::ceil(0.4 * dpi)));

        // A folder of our own (mode 0700), so nothing planted in the shared temporary folder can
        // redirect the write and two converters never share the file.
        if (!_temp_dir)
            _temp_dir = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("velmor-logo-XXXXXX")));
        if (!_temp_dir->isValid())
            fail(QStringLiteral("Cannot create a temporary folder: %1").arg(_temp_dir->errorString()));
        const QString path = _temp_dir->filePath(QLatin1String(TRANSPARENT_LOGO_NAME));
        // A full temporary folder must not leave a cut-off picture for the documents to embed.
        write_file_atomically(path, png);
        return path;
    } catch (const std::exception& e) {
        write_console_line(QStringLiteral("Could not create transparent logo: %1").arg(QString::fromStdString(e.what())));
        return logo_path;
    }
}

bool MarkdownConverter::_run_conversion(const QString& error_label, const QString& output_file,
                                        const std::function<void()>& steps)
{
    QString error;
    try {
        steps();
        _failures.succeeded(output_file);
        return true;
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    write_console_line(QStringLiteral("%1: %2").arg(error_label, error));
    _failures.failed(output_file, error);
    return false;
}

QString MarkdownConverter::failure_reason(const QString& output_file) const
{
    return _failures.reason(output_file);
}

void MarkdownConverter::_warn(const QString& warning)
{
    write_console_line(warning);
    if (Logger::exists())
        Logger::instance().get_logger().warning(warning);
}

markdown::SourceFolders MarkdownConverter::_source_folders(const QString& input_file) const
{
    if (input_file != _merge_file || _merged_folders.empty())
        return markdown::SourceFolders(QFileInfo(input_file).absolutePath());
    markdown::SourceFolders folders;
    for (const auto& [first_line, folder] : _merged_folders)
        folders.add(first_line, folder);
    return folders;
}

QString MarkdownConverter::_header_logo_path() const
{
    return _transparent_logo_path.isNull() ? logo_path : _transparent_logo_path;
}

std::pair<bool, QString> MarkdownConverter::check_dependencies()
{
    QStringList missing;
    try {
        docx::write_package({{QStringLiteral("check.xml"), {QByteArrayLiteral("<check/>")}}});
    } catch (const std::exception& e) {
        missing << QStringLiteral("DOCX writer (libzip): %1").arg(QString::fromStdString(e.what()));
    }
    try {
        if (!image::pictures().writes_png())
            missing << QStringLiteral("PNG image writer");
    } catch (const std::exception& e) {
        missing << QStringLiteral("PNG image writer: %1").arg(QString::fromUtf8(e.what()));
    }
    if (HPDF_Doc pdf = HPDF_New(nullptr, nullptr)) {
        HPDF_Free(pdf);
    } else {
        missing << QStringLiteral("PDF writer (libharu)");
    }
    if (missing.isEmpty())
        return {true, QStringLiteral("All dependencies OK")};
    return {false, QStringLiteral("Missing dependencies: %1").arg(missing.join(QStringLiteral("; ")))};
}

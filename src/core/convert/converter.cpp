#include "core/convert/converter.h"

#include "core/docx/package.h"
#include "core/docx/reference_document.h"
#include "core/highlight/palette.h"
#include "core/image/picture.h"
#include "core/image/picture_codec.h"
#include "core/image/picture_limits.h"
#include "core/io/file_writer.h"
#include "core/io/text_io.h"
#include "core/logging/app_log.h"
#include "core/utils/helpers.h"
#include "core/web/remote_pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <hpdf.h>

#include <cmath>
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

namespace {

const char* const TRANSPARENT_LOGO_NAME = "velmor_logo_transparent.png";

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

void log_warning(const QString& warning)
{
    if (Logger::exists())
        Logger::instance().get_logger().warning(warning);
}

// One console line on standard output, flushed; lines from several threads come out whole.
void write_console_line(const QString& line)
{
    static std::mutex console;
    const std::string text = line.toStdString();
    std::lock_guard<std::mutex> lock(console);
    std::cout << text << std::endl;
}

// False also when the picture module cannot be had: the decode check then says why.
bool is_vector_picture(const QString& path)
{
    try {
        return image::pictures().probe(path).format.startsWith("svg");
    } catch (const std::exception&) {
        return false;
    }
}

// Why a logo path cannot give a logo (missing, or no picture the image library reads), as a
// warning that names the file; empty for an empty path or a readable picture. `vector` tells
// whether it is a vector picture, which is checked by drawing it instead.
QString logo_problem(const QString& logo_path, bool vector)
{
    if (logo_path.isEmpty())
        return {};
    const QString fallback = QStringLiteral("; the documents are made without it");
    if (!QFileInfo::exists(logo_path))
        return QStringLiteral("Logo not found: %1").arg(logo_path) + fallback;
    std::optional<QString> error;
    try {
        // A vector logo is checked by drawing it, once (see _draw_vector_logo).
        if (!vector)
            error = image::pictures().decode_error(logo_path);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error)
        return QStringLiteral("Logo cannot be read: %1 (%2)").arg(logo_path, *error) + fallback;
    return {};
}

} // namespace

// The callback that takes the console lines, if any; the workers of a batch take turns.
struct MarkdownConverter::Console {
    std::mutex mutex;
    MessageCallback callback;
    QSet<QString> warned;
};

MarkdownConverter::MarkdownConverter(const QVariantMap& converter_config, MessageCallback messages)
    : MarkdownConverter(ConversionOptions::from_converter_config(converter_config), std::move(messages))
{
}

MarkdownConverter::MarkdownConverter(ConversionOptions options, MessageCallback messages)
    : options_(std::move(options)),
      console_(std::make_shared<Console>()),
      remote_pictures_(std::make_shared<web::RemotePictures>(options_.fetch_remote_pictures, options_.fetch_limits))
{
    console_->callback = std::move(messages);
    if (!options_.markdown_warning.isEmpty())
        log_warning(options_.markdown_warning);

    QString& logo_path = options_.logo_path;
    // The settings' default logo ("resources/logo.png") is one of the program's resources: found
    // where the program is installed when the working folder has none.
    if (logo_path.startsWith(QLatin1String("resources/")) && !QFileInfo::exists(logo_path)
        && QFileInfo::exists(get_resource_path(logo_path)))
        logo_path = get_resource_path(logo_path);

    // A logo that cannot be used is one warning, and nothing tries it again.
    const bool vector_logo = !logo_path.isEmpty() && QFileInfo::exists(logo_path) && is_vector_picture(logo_path);
    logo_warning_ = logo_problem(logo_path, vector_logo);
    if (!logo_warning_.isEmpty()) {
        logo_path.clear();
        log_warning(logo_warning_);
    } else if (!logo_path.isEmpty()) {
        if (vector_logo) {
            drawn_logo_path_ = _draw_vector_logo(logo_path);
            if (drawn_logo_path_.isEmpty()) {
                logo_path.clear();
                log_warning(logo_warning_);
            }
        }
        if (!logo_path.isEmpty())
            transparent_logo_path_ =
                _create_transparent_logo(drawn_header_logo_path_.isEmpty() ? logo_path : drawn_header_logo_path_, 0.4);
    }

    if (!options_.reference_doc.isEmpty()) {
        try {
            reference_ =
                std::make_shared<const docx::ReferenceDocument>(docx::read_reference_document(options_.reference_doc));
            if (!reference_->warnings.isEmpty()) {
                reference_warning_ = QStringLiteral("Reference document partly used: %1 (%2); our template stands in")
                                         .arg(options_.reference_doc, reference_->warnings.join(QStringLiteral("; ")));
                log_warning(reference_warning_);
            }
        } catch (const std::exception& e) {
            reference_warning_ = QStringLiteral("Reference document not used: %1 (%2); DOCX documents are made on the "
                                                "default template")
                                     .arg(options_.reference_doc, QString::fromUtf8(e.what()));
            log_warning(reference_warning_);
        }
    }
}

MarkdownConverter::~MarkdownConverter() = default;

void MarkdownConverter::set_message_callback(MessageCallback messages)
{
    std::lock_guard<std::mutex> lock(console_->mutex);
    console_->callback = std::move(messages);
}

QStringList MarkdownConverter::warnings() const
{
    QStringList all;
    for (const QString& warning : {options_.markdown_warning, logo_warning_, reference_warning_}) {
        if (!warning.isEmpty())
            all << warning;
    }
    return all;
}

QString MarkdownConverter::_draw_vector_logo(const QString& logo_path)
{
    try {
        image::PictureCodec& pictures = image::pictures();
        const QByteArray bytes = read_file_bytes(logo_path, image::MAX_PICTURE_FILE_BYTES);
        const QSize own = pictures.size(bytes, logo_path);
        if (own.isEmpty())
            throw std::runtime_error("it has no size");
        // The DOCX cover's 1.5 in, at most a page wide.
        const double aspect = static_cast<double>(own.width()) / own.height();
        QSizeF inches(1.5 * aspect, 1.5);
        if (inches.width() > 8.27)
            inches *= 8.27 / inches.width();
        const QByteArray png = pictures.encoded(bytes, logo_path, image::pixels_for(inches, options_.dpi), false).bytes;
        const QString cover = write_private_file(QStringLiteral("velmor_logo.png"), png);
        // The page headers' 0.4 in, scaled down from that drawing.
        const QSize header = image::pixels_for(inches * (0.4 / 1.5), options_.dpi);
        drawn_header_logo_path_ =
            write_private_file(QStringLiteral("velmor_logo_header.png"), pictures.encoded(png, cover, header, false).bytes);
        return cover;
    } catch (const std::exception& e) {
        logo_warning_ = QStringLiteral("Logo cannot be read: %1 (%2); the documents are made without it")
                            .arg(logo_path, QString::fromUtf8(e.what()));
        return {};
    }
}

QString MarkdownConverter::write_private_file(const QString& name, const QByteArray& bytes)
{
    // A folder of our own (mode 0700), so nothing planted in the shared temporary folder can
    // redirect the write and two converters never share the file.
    if (!temp_dir_)
        temp_dir_ = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("velmor-logo-XXXXXX")));
    if (!temp_dir_->isValid())
        fail(QStringLiteral("Cannot create a temporary folder: %1").arg(temp_dir_->errorString()));
    const QString path = temp_dir_->filePath(name);
    // A full temporary folder must not leave a cut-off picture for the documents to embed.
    write_file_atomically(path, bytes);
    return path;
}

QString MarkdownConverter::cover_logo_path() const
{
    return drawn_logo_path_.isEmpty() ? options_.logo_path : drawn_logo_path_;
}

QString MarkdownConverter::_create_transparent_logo(const QString& logo_path, double opacity)
{
    try {
        // A vector logo is drawn large enough for the tallest page header (0.4 in) at `dpi`.
        const QByteArray png =
            image::pictures().faded_png(logo_path, opacity, static_cast<int>(std::ceil(0.4 * options_.dpi)));

        return write_private_file(QLatin1String(TRANSPARENT_LOGO_NAME), png);
    } catch (const std::exception& e) {
        _message(QStringLiteral("Could not create transparent logo: %1").arg(QString::fromStdString(e.what())));
        return logo_path;
    }
}

bool MarkdownConverter::_run_conversion(const QString& error_label, const QString& output_file,
                                        const std::function<void()>& steps)
{
    QString error;
    try {
        steps();
        failures_.succeeded(output_file);
        return true;
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    _message(QStringLiteral("%1: %2").arg(error_label, error));
    failures_.failed(output_file, error);
    return false;
}

QString MarkdownConverter::failure_reason(const QString& output_file) const
{
    return failures_.reason(output_file);
}

void MarkdownConverter::_message(const QString& line) const
{
    std::lock_guard<std::mutex> lock(console_->mutex);
    if (console_->callback)
        console_->callback(line);
    else
        write_console_line(line);
}

void MarkdownConverter::_warn(const QString& warning) const
{
    {
        std::lock_guard<std::mutex> lock(console_->mutex);
        if (console_->warned.contains(warning))
            return;
        console_->warned.insert(warning);
    }
    _message(warning);
    log_warning(warning);
}

QString MarkdownConverter::header_logo_path() const
{
    return transparent_logo_path_.isNull() ? cover_logo_path() : transparent_logo_path_;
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

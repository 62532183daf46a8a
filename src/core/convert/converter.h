// MarkdownConverter: one conversion's settings and the documents it makes from Markdown files,
// one at a time or as a batch. Reading goes to the reader the options' mode picks
// (document_reading.h), the body to the model's writer of each format (core/render), and the
// frame around it to docx_frame.h and pdf_frame.h.
#pragma once

#include "core/convert/conversion_options.h"
#include "core/convert/failure_reasons.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTemporaryDir;
struct ReadDocument;

namespace docx {
struct ReferenceDocument;
}
namespace web {
class RemotePictures;
}

// Receives a conversion's progress in percent, on the thread that runs the conversion.
using ProgressCallback = std::function<void(int)>;
// Receives one console line of the engine: a warning, or the line of a document that failed.
using MessageCallback = std::function<void(const QString&)>;

// Result of a batch: input path (or "merged") -> whether that document was written.
using BatchResult = QMap<QString, bool>;
// Receives a batch's progress: the input path (or "merged") and the percentage.
using BatchProgressCallback = std::function<void(const QString&, int)>;

class MarkdownConverter {
public:
    // The syntax style names offered to the user; any text is accepted as syntax_style.
    static const QStringList SYNTAX_STYLES;
    // Every style name with colours of its own or plain code: SYNTAX_STYLES, then the settings
    // dialog's names.
    static QStringList syntax_style_names();

    // Prepares the semi-transparent header logo when the logo exists and reads the reference
    // document when one is named; what cannot be used is said in warnings(). Never fails. Console
    // lines go to `messages`, or, without it, to standard output (warnings also to the log).
    explicit MarkdownConverter(ConversionOptions options = {}, MessageCallback messages = {});
    // The same from a `converter_config` map (ConversionOptions::from_converter_config).
    explicit MarkdownConverter(const QVariantMap& converter_config, MessageCallback messages = {});
    ~MarkdownConverter();
    MarkdownConverter(const MarkdownConverter&) = default;
    MarkdownConverter& operator=(const MarkdownConverter&) = default;

    const ConversionOptions& options() const { return options_; }

    // Where the engine's console lines go from now on (none: standard output and the log).
    void set_message_callback(MessageCallback messages);

    // Why something the options name cannot be used, one line each naming it: an unknown Markdown
    // mode, a logo that is missing or unreadable, a reference document that is not used.
    QStringList warnings() const;

    // The logo of page headers: the semi-transparent copy when it could be made, else the logo;
    // empty without a logo.
    QString header_logo_path() const;

    // One Markdown file to one DOCX file. Returns false after writing "Conversion error: {error}"
    // to the console lines when anything fails; an existing output file then stays as it was.
    // Progress: 10, 20, 25, 30, 40, 90, 100.
    bool convert_to_docx(const QString& input_file, const QString& output_file, bool include_toc = true,
                         int toc_depth = 3, bool include_cover = true,
                         const ProgressCallback& progress_callback = {});

    // One Markdown file to one A4 PDF file. Returns false after writing "PDF conversion error:
    // {error}" to the console lines when anything fails; an existing output file then stays as
    // it was. Progress: 10, 20, 30, 50, 90, 100.
    bool convert_to_pdf(const QString& input_file, const QString& output_file, bool include_toc = true,
                        int toc_depth = 3, bool include_cover = true,
                        const ProgressCallback& progress_callback = {});

    // Many files into `output_dir` (created when missing): each into "{stem}.{output_format}", or,
    // with `merge`, all of them in order into one document "{merged_name}.{output_format}" (a book
    // in GitHub-flavoured mode: each file read on its own, on a page of its own; the line
    // grammar joins their texts). The options reach every document. Errors reading the files to
    // merge or creating the folder are thrown to the caller; a document that cannot be made is
    // recorded as false. The only files written in `output_dir` are the documents.
    //
    // Separate documents are made by up to `workers` threads at once (0: one per core; 1: one
    // after another on the calling thread), each holding one document at a time. Progress is
    // reported on the calling thread as files finish, with the share of files done so far. Inputs
    // that make the same output file are converted one after another in list order, so the later
    // one's document is the one that stays.
    BatchResult batch_convert(const QStringList& input_files, const QString& output_dir, bool merge = false,
                              const QString& output_format = QStringLiteral("docx"), bool include_toc = true,
                              int toc_depth = 3, const BatchProgressCallback& progress_callback = {},
                              bool include_cover = true, const QString& merged_name = QStringLiteral("merged"),
                              int workers = 0);

    // Why the last attempt to write `output_file` failed: the error's message, as on the console
    // line. Empty when that attempt succeeded or none was made by this converter.
    QString failure_reason(const QString& output_file) const;

    // (true, "All dependencies OK") when the DOCX and PDF writers work, else (false, what is missing).
    static std::pair<bool, QString> check_dependencies();

private:
    struct Console;

    // A copy of the logo with every alpha value scaled by `opacity`, written as PNG into this
    // converter's private temporary folder; the path of `logo_path` itself when that fails.
    QString _create_transparent_logo(const QString& logo_path, double opacity = 0.4);
    // A vector logo drawn once, as a PNG at the largest size a document shows it (the DOCX
    // cover), which every cover takes, and scaled down from it for the page headers: a complex
    // drawing takes seconds each time.
    // Empty, with logo_warning_ set, when it cannot be drawn.
    QString _draw_vector_logo(const QString& logo_path);
    // `bytes` as the file `name` in this converter's private temporary folder; its path.
    QString write_private_file(const QString& name, const QByteArray& bytes);
    // The logo the covers show: the drawn copy of a vector logo, else the logo itself.
    QString cover_logo_path() const;

    // The document `read` gives (called once the conversion has begun) as DOCX or PDF.
    bool _make_docx(const std::function<ReadDocument()>& read, const QString& output_file, bool include_toc,
                    int toc_depth, bool include_cover, const ProgressCallback& progress_callback);
    bool _make_pdf(const std::function<ReadDocument()>& read, const QString& output_file, bool include_toc,
                   int toc_depth, bool include_cover, const ProgressCallback& progress_callback);

    // Runs the steps that make `output_file`. Any error ends them: "{error_label}: {error}" on
    // the console lines, the error kept as the file's failure_reason, and false.
    bool _run_conversion(const QString& error_label, const QString& output_file, const std::function<void()>& steps);

    // "docx" goes to convert_to_docx, any other format to convert_to_pdf.
    bool convert_to(const QString& output_format, const QString& input_file, const QString& output_file,
                    bool include_toc, int toc_depth, bool include_cover);

    // One console line; a warning also goes to the log when no callback takes the lines. A
    // warning is given once by a converter, whatever the documents that meet it (a DOCX and a
    // PDF of one file meet the same).
    void _message(const QString& line) const;
    void _warn(const QString& warning) const;

    ConversionOptions options_;
    // Why the logo or the reference document cannot be used; empty when they can or none is named.
    QString logo_warning_;
    QString reference_warning_;
    // The semi-transparent copy of the logo for page headers; null without a usable logo, the
    // logo itself when the copy could not be made.
    QString transparent_logo_path_;
    // A vector logo drawn as PNG (in temp_dir_) at the covers' and at the headers' size; empty
    // for any other logo.
    QString drawn_logo_path_;
    QString drawn_header_logo_path_;

    // failure_reason of each output file whose last attempt failed; written by every worker.
    FailureReasons failures_;
    // Where console lines go, shared by the workers of a batch (one line at a time).
    std::shared_ptr<Console> console_;
    // Private folder of the semi-transparent logo; removed with the last copy of this converter.
    std::shared_ptr<QTemporaryDir> temp_dir_;
    // The pictures from the web and data: addresses of every document this converter makes, each
    // had once.
    std::shared_ptr<web::RemotePictures> remote_pictures_;
    // The reference document as read at construction; null without a usable one.
    std::shared_ptr<const docx::ReferenceDocument> reference_;
};

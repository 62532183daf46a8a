// MarkdownConverter: the conversion engine's settings and its document builders.
#pragma once

#include "core/convert/failure_reasons.h"

#include <QString>
#include <QStringList>
#include <QMap>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/convert/contents_entry.h"

class QTemporaryDir;
class VelmorPDF;

namespace markdown {
struct Document;
class SourceFolders;
} // namespace markdown

namespace docx {
class Document;
class Paragraph;
struct ReferenceDocument;
} // namespace docx

// Receives a conversion's progress in percent, on the thread that runs the conversion.
using ProgressCallback = std::function<void(int)>;

// Writes one console line of the engine to standard output and flushes it. Lines written from
// several threads at once come out whole, one after another.
void write_console_line(const QString& line);

// The cover date: the full month name and the year ("%B %Y") in the process's locale.
QString current_month_and_year();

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

    // The range of `dpi`, the resolution pictures are embedded at.
    static constexpr int MIN_DPI = 72;
    static constexpr int MAX_DPI = 600;

    // How Markdown is read: the line-by-line classic grammar, or GitHub-flavoured Markdown.
    static const QString CLASSIC_MARKDOWN;  // "classic"
    static const QString GFM_MARKDOWN;      // "gfm"

    // Reads "dpi", "syntax_style", "reference_doc", "logo_path", "footer_text" and "markdown" from
    // the map, prepares the semi-transparent header logo when the logo exists and reads the
    // reference document when one is named. Never fails.
    explicit MarkdownConverter(const QVariantMap& converter_config = {});
    ~MarkdownConverter();
    MarkdownConverter(const MarkdownConverter&) = default;
    MarkdownConverter& operator=(const MarkdownConverter&) = default;

    // One Markdown file to one DOCX file. Returns false after writing "Conversion error: {error}"
    // to standard output when anything fails; an existing output file then stays as it was.
    // Progress: 10, 20, 25, 30, 40, 90, 100.
    bool convert_to_docx(const QString& input_file, const QString& output_file, bool include_toc = true,
                         int toc_depth = 3, bool include_cover = true,
                         const ProgressCallback& progress_callback = {});

    // One Markdown file to one A4 PDF file. Returns false after writing "PDF conversion error:
    // {error}" to standard output when anything fails; an existing output file then stays as it was.
    // Progress: 10, 20, 30, 50, 90, 100.
    bool convert_to_pdf(const QString& input_file, const QString& output_file, bool include_toc = true,
                        int toc_depth = 3, bool include_cover = true,
                        const ProgressCallback& progress_callback = {});

    // Many files into `output_dir` (created when missing): each into "{stem}.{output_format}", or,
    // with `merge`, all of them joined in order into "{merged_name}.{output_format}". The options
    // reach every document. Errors reading the files to merge, creating the folder or handling the
    // merge file are thrown to the caller; a document that cannot be made is recorded as false.
    // The merge file lives in a private temporary folder: the only files written in `output_dir`
    // are the documents.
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

    // Why a logo path cannot give a logo (missing, or no picture the image library reads), as a
    // warning that names the file; empty for an empty path or a readable picture.
    static QString logo_problem(const QString& logo_path);

    // ---- settings ----
    QVariantMap config;
    // Pixels per inch of drawn size that pictures are embedded at, at most (72 to 600; a value
    // outside is pulled into the range, one that is no number gives 150).
    int dpi = 150;
    QString syntax_style;
    QString reference_doc;  // null when absent
    QString logo_path;
    QString footer_text;
    // CLASSIC_MARKDOWN or GFM_MARKDOWN, for every document this converter makes.
    QString markdown;
    // Why the configured mode was not taken ("Unknown Markdown mode ..."); empty when it was.
    // Construction also writes it to standard output.
    // Why the configured mode was not taken ("Unknown Markdown mode ..."); empty when it was.
    // Construction also logs it as a warning.
    QString markdown_warning;
    // The semi-transparent copy of the logo for page headers; null without a usable logo, the
    // logo itself when the copy could not be made.
    QString _transparent_logo_path;
    // Why the configured logo cannot be used ("Logo not found: ..."), naming the file; empty when
    // it can, or when none is configured. Construction also logs it as a warning.
    QString logo_warning;
    // Why the reference document cannot be used, naming the file and the reason; empty when it
    // can, or when none is named. Construction also logs it as a warning; the DOCX documents are
    // then made on the default template.
    QString reference_warning;

    // ---- internal steps, public for the tests ----

    // A copy of the logo with every alpha value scaled by `opacity`, written as PNG into this
    // converter's private temporary folder; the path of `logo_path` itself when that fails.
    QString _create_transparent_logo(const QString& logo_path, double opacity = 0.4);

    // The logo of page headers: the semi-transparent copy when there is one, else the logo.
    QString _header_logo_path() const;

    // DOCX document assembly. The branded heading and body styles are set only on the default
    // template: a document built on a reference document keeps the reference's own.
    void _setup_styles(docx::Document& doc);
    void _add_cover_page(docx::Document& doc, const QString& input_file);
    void _add_header_with_logo(docx::Document& doc);
    void _add_footer(docx::Document& doc);
    void _add_toc_to_docx(docx::Document& doc, const QString& md_content, int toc_depth = 3);
    // The table of contents of either mode: nothing without entries.
    void _add_docx_contents(docx::Document& doc, const std::vector<ContentsEntry>& entries);

    // A reference document's styles that take the place of the body's direct formatting: the
    // character styles of links and inline code (ids), the paragraph style of code blocks (name).
    // Found for each body (batch workers write several at once); empty on the default template.
    struct ReferenceBodyStyles {
        QString link;
        QString inline_code;
        QString code_block;
    };
    static ReferenceBodyStyles _reference_body_styles(docx::Document& doc);

    // DOCX body.
    void _parse_markdown_to_docx(docx::Document& doc, const QString& md_content);
    void _add_formatted_text(docx::Paragraph& paragraph, QStringView text, const ReferenceBodyStyles& styles = {});
    // One code block; `language` is what its fence names (highlighted in `syntax_style`).
    void _add_code_block(docx::Document& doc, const QString& code, const QString& language = QString(),
                         const ReferenceBodyStyles& styles = {});
    void _add_table(docx::Document& doc, const QStringList& rows);

    // PDF document assembly and body.
    void _add_pdf_cover_page(VelmorPDF& pdf, const QString& input_file);
    void _add_pdf_toc(VelmorPDF& pdf, const std::vector<QStringView>& lines, int toc_depth);
    void _add_pdf_body(VelmorPDF& pdf, const std::vector<QStringView>& lines);
    void _add_pdf_table(VelmorPDF& pdf, const QStringList& rows);
    static QString _clean_text_for_pdf(const QString& text);

    // A warning of a conversion that goes on (an image left out): on standard output and in the log.
    static void _warn(const QString& warning);

    // GitHub-flavoured mode is on.
    bool _reads_gfm() const { return markdown == GFM_MARKDOWN; }

    // Where the relative image paths of `input_file` start: its folder, or, for the merge file
    // of a batch, each merged file's folder from the line where its text begins.
    markdown::SourceFolders _source_folders(const QString& input_file) const;

private:
    // Runs the steps that make `output_file`. Any error ends them: "{error_label}: {error}" on
    // standard output, the error kept as the file's failure_reason, and false.
    bool _run_conversion(const QString& error_label, const QString& output_file, const std::function<void()>& steps);

    // "docx" goes to convert_to_docx, any other format to convert_to_pdf.
    bool convert_to(const QString& output_format, const QString& input_file, const QString& output_file,
                    bool include_toc, int toc_depth, bool include_cover);

    void _add_toc_to_docx(docx::Document& doc, const std::vector<QStringView>& lines, int toc_depth);
    void _parse_markdown_to_docx(docx::Document& doc, const std::vector<QStringView>& lines);
    // One line outside code blocks and tables. `list_num_id` is the numbering of the numbered
    // list being written (0: none): a numbered item continues or starts it, a blank or indented
    // line leaves it open, any other line ends it.
    void _add_docx_line(docx::Document& doc, QStringView line, int& list_num_id, const ReferenceBodyStyles& styles);

    // While a merged document is made: the merge file, and where each input's text begins in it.
    QString _merge_file;
    std::vector<std::pair<int, QString>> _merged_folders;

    // failure_reason of each output file whose last attempt failed; written by every worker.
    FailureReasons _failures;

    // Private folder of the semi-transparent logo; removed with the last copy of this converter.
    std::shared_ptr<QTemporaryDir> _temp_dir;
    // The reference document as read at construction; null without a usable one.
    std::shared_ptr<const docx::ReferenceDocument> _reference;
};

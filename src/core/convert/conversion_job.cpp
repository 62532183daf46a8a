#include "core/convert/conversion_job.h"

#include "core/convert/converter.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

ConversionJob::ConversionJob(MarkdownConverter& converter, ConversionRequest request, Callbacks callbacks)
    : converter_(converter), request_(std::move(request)), callbacks_(std::move(callbacks))
{
}

void ConversionJob::emit_progress(int value) const
{
    if (callbacks_.progress)
        callbacks_.progress(value);
}

void ConversionJob::emit_status(const QString& text) const
{
    if (callbacks_.status)
        callbacks_.status(text);
}

DocumentResult ConversionJob::document(const QString& input, const QString& output, bool written) const
{
    return {input, output, written, written ? QString() : converter_.failure_reason(output)};
}

bool ConversionJob::is_acceptable_merge_name(const QString& name)
{
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

ConversionOutcome ConversionJob::run()
{
    try {
        if (request_.files.size() == 1 && !request_.merge)
            return run_single_file();
        return run_batch();
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what()), {}};
    } catch (...) {
        return {false, QStringLiteral("Unknown error"), {}};
    }
}

ConversionOutcome ConversionJob::run_single_file()
{
    const auto& r = request_;
    const QString input = r.files.first();
    emit_status(QStringLiteral("Converting %1...").arg(QFileInfo(input).fileName()));
    const QDir out(r.output_dir);
    const QString stem = file_stem(input);
    QString docx_path = out.filePath(stem + QStringLiteral(".docx"));
    QString pdf_path = out.filePath(stem + QStringLiteral(".pdf"));
    if (!r.output_file.isEmpty()) {
        if (r.output_format == QLatin1String("pdf")) {
            pdf_path = r.output_file;
        } else {
            docx_path = r.output_file;
            pdf_path = split_extension(r.output_file).first + QStringLiteral(".pdf");
        }
    }
    ConversionOutcome outcome;

    if (r.output_format == QLatin1String("docx") || r.output_format == QLatin1String("pdf")) {
        const bool docx = r.output_format == QLatin1String("docx");
        const QString output = docx ? docx_path : pdf_path;
        const ProgressCallback forward = [this](int p) { emit_progress(p); };
        outcome.success = docx ? converter_.convert_to_docx(input, output, r.include_toc, r.toc_depth,
                                                            r.include_cover, forward)
                               : converter_.convert_to_pdf(input, output, r.include_toc, r.toc_depth,
                                                           r.include_cover, forward);
        outcome.documents.append(document(input, output, outcome.success));
        outcome.result = outcome.success ? output : outcome.documents.last().error;
        return outcome;
    }

    const bool docx_ok = converter_.convert_to_docx(input, docx_path, r.include_toc, r.toc_depth, r.include_cover,
                                                    [this](int p) { emit_progress(p / 2); });
    outcome.documents.append(document(input, docx_path, docx_ok));
    if (docx_ok) {
        emit_status(QStringLiteral("Converting to PDF..."));
        outcome.success = converter_.convert_to_pdf(input, pdf_path, r.include_toc, r.toc_depth, r.include_cover,
                                                    [this](int p) { emit_progress(50 + p / 2); });
        outcome.documents.append(document(input, pdf_path, outcome.success));
    }
    outcome.result = outcome.success ? docx_path : outcome.documents.last().error;
    return outcome;
}

namespace {

bool all_written(const BatchResult& results)
{
    for (bool ok : results)
        if (!ok)
            return false;
    return true;
}

// Gives this job's merged document its chosen name, replacing an earlier file of that name.
QString rename_merged(const QDir& out, const QString& name, const QString& extension)
{
    const QString merged = out.filePath(QStringLiteral("merged.") + extension);
    const QString target = out.filePath(name + QLatin1Char('.') + extension);
    // The same file, also when only the letter case differs on a file system that ignores it:
    // removing the "other" file would remove the new document.
    if (QFileInfo(merged) == QFileInfo(target))
        return target;
    if (QFileInfo::exists(target) && !QFile::remove(target))
        throw std::runtime_error(QStringLiteral("Cannot replace '%1'").arg(target).toStdString());
    if (!QFile::rename(merged, target))
        throw std::runtime_error(
            QStringLiteral("Cannot rename '%1' to '%2'").arg(merged, target).toStdString());
    return target;
}

} // namespace

ConversionOutcome ConversionJob::run_batch()
{
    const auto& r = request_;
    emit_status(QStringLiteral("Batch converting %1 files...").arg(r.files.size()));
    const bool both = r.output_format == QLatin1String("both");
    const QString batch_format = (r.output_format == QLatin1String("docx") || both) ? QStringLiteral("docx")
                                                                                   : QStringLiteral("pdf");
    std::optional<QString> merge_name;
    if (r.merge && r.merge_filename && !r.merge_filename->isEmpty()) {
        if (!is_acceptable_merge_name(*r.merge_filename))
            throw std::runtime_error(
                QStringLiteral("The merged file name \"%1\" must be a plain file name, without folders")
                    .arg(*r.merge_filename)
                    .toStdString());
        merge_name = *r.merge_filename;
    }

    // With both formats the bar runs through both passes: the DOCX files fill its first half, the
    // PDF files its second.
    const bool pdf_pass = both;
    const BatchProgressCallback forward = [this, pdf_pass](const QString&, int p) {
        emit_progress(pdf_pass ? p / 2 : p);
    };
    const BatchResult first = converter_.batch_convert(r.files, r.output_dir, r.merge, batch_format, r.include_toc,
                                                       r.toc_depth, forward, r.include_cover);
    BatchResult second;
    if (pdf_pass) {
        emit_status(QStringLiteral("Converting to PDF..."));
        second = converter_.batch_convert(r.files, r.output_dir, r.merge, QStringLiteral("pdf"), r.include_toc,
                                          r.toc_depth, [this](const QString&, int p) { emit_progress(50 + p / 2); },
                                          r.include_cover);
    }

    ConversionOutcome outcome;
    const QDir out(r.output_dir);
    if (r.merge) {
        const bool docx_or_first = first.value(QStringLiteral("merged"), false);
        const bool pdf_ok = second.value(QStringLiteral("merged"), false);
        // Only documents this job made get the chosen name; a failed merge renames nothing.
        QString first_path = out.filePath(QStringLiteral("merged.") + batch_format);
        if (merge_name && docx_or_first)
            first_path = rename_merged(out, *merge_name, batch_format);
        outcome.documents.append(document(QString(), first_path, docx_or_first));
        if (pdf_pass) {
            QString pdf_path = out.filePath(QStringLiteral("merged.pdf"));
            if (merge_name && pdf_ok)
                pdf_path = rename_merged(out, *merge_name, QStringLiteral("pdf"));
            outcome.documents.append(document(QString(), pdf_path, pdf_ok));
        }
        outcome.success = !first.isEmpty() && docx_or_first && (!pdf_pass || pdf_ok);
    } else {
        auto list_pass = [&](const BatchResult& results, const QString& extension) {
            for (const QString& file : r.files)
                outcome.documents.append(document(
                    file, out.filePath(file_stem(file) + QLatin1Char('.') + extension), results.value(file, false)));
        };
        list_pass(first, batch_format);
        if (pdf_pass)
            list_pass(second, QStringLiteral("pdf"));
        outcome.success = !first.isEmpty() && all_written(first) && (!pdf_pass || all_written(second));
    }
    outcome.result = r.output_dir;
    return outcome;
}

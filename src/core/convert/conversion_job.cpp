/*
 * Turns one request into calls on the converter and records what came of each document. run()
 * first compares the planned outputs with the inputs, then takes the single-file path for exactly
 * one unmerged file and the batch path for everything else; an exception from either becomes a
 * failed outcome. Planning and converting share single_file_outputs() and merged_name(), so a
 * change to the naming reaches the overwrite check and the written files together.
 */
#include "core/convert/conversion_job.h"

#include "core/convert/converter.h"
#include "core/convert/output_names.h"
#include "core/utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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
    // The converter is asked for the reason by output path, so this must be called after the
    // conversion, with the path that the document was meant for.
    return {input, output, written, written ? QString() : converter_.failure_reason(output)};
}

bool ConversionJob::is_acceptable_merge_name(const QString& name)
{
    // Both separators are refused on every platform. An empty name passes here; merged_name() has
    // already replaced it with "merged" before it asks.
    return name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\'));
}

namespace {

// Where a document written to `path` really lands: links are followed (the atomic write replaces
// a link's target), and a file that does not exist yet is named within its resolved folder.
QString landing_path(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // Qt gives an empty canonical path for a file that does not exist, which is the usual case for
    // an output.
    if (!canonical.isEmpty())
        return canonical;
    // Resolving the folder alone still catches links above the file: with /out linked to /data, a
    // new /out/a.docx becomes /data/a.docx. When the folder does not exist either, the cleaned
    // absolute path has to do, with its links unresolved.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
}

bool is_single_file(const ConversionRequest& r)
{
    // One file with merge set counts as a batch, so it takes the merge name and output_file plays
    // no part.
    return r.files.size() == 1 && !r.merge;
}

} // namespace

std::pair<QString, QString> ConversionJob::single_file_outputs(const ConversionRequest& r)
{
    const QString input = r.files.value(0);
    const QDir out(r.output_dir);
    const QString stem = file_stem(input);
    QString docx_path = out.filePath(stem + QStringLiteral(".docx"));
    QString pdf_path = out.filePath(stem + QStringLiteral(".pdf"));
    // With "both" and output_file /x/report.docx the pair is /x/report.docx and /x/report.pdf.
    // With "pdf" only the PDF path is replaced; the DOCX path keeps its default, which the callers
    // then leave alone.
    if (!r.output_file.isEmpty()) {
        if (r.output_format == QLatin1String("pdf")) {
            pdf_path = r.output_file;
        } else {
            docx_path = r.output_file;
            pdf_path = split_extension(r.output_file).first + QStringLiteral(".pdf");
        }
    }
    return {docx_path, pdf_path};
}

QString ConversionJob::merged_name(const ConversionRequest& r)
{
    // Without merge the name is not even checked, so a bad one left in the request does no harm to
    // an ordinary batch, which also calls this.
    if (!r.merge || !r.merge_filename || r.merge_filename->isEmpty())
        return QStringLiteral("merged");
    if (!is_acceptable_merge_name(*r.merge_filename))
        throw std::runtime_error(QStringLiteral("The merged file name \"%1\" must be a plain file name, without folders")
                                     .arg(*r.merge_filename)
                                     .toStdString());
    return *r.merge_filename;
}

QStringList ConversionJob::planned_outputs(const ConversionRequest& r)
{
    // Each flag excludes only the other format, so "both" sets the two of them.
    const bool docx = r.output_format != QLatin1String("pdf");
    const bool pdf = r.output_format != QLatin1String("docx");
    QStringList outputs;
    if (is_single_file(r)) {
        const auto [docx_path, pdf_path] = single_file_outputs(r);
        if (docx)
            outputs << docx_path;
        if (pdf)
            outputs << pdf_path;
        return outputs;
    }
    const QDir out(r.output_dir);
    QStringList stems;
    // An unacceptable merge name leaves the list empty instead of throwing. The overwrite check
    // then finds nothing to compare, and the error comes from merged_name() in run_batch().
    if (!r.merge) {
        stems = unique_output_names(r.files);
    } else if (!r.merge_filename || r.merge_filename->isEmpty() || is_acceptable_merge_name(*r.merge_filename)) {
        stems << merged_name(r);
    }
    for (const QString& stem : stems) {
        if (docx)
            outputs << out.filePath(stem + QStringLiteral(".docx"));
        if (pdf)
            outputs << out.filePath(stem + QStringLiteral(".pdf"));
    }
    return outputs;
}

QString ConversionJob::input_overwritten_by_output(const ConversionRequest& r)
{
    const QStringList outputs = planned_outputs(r);
    if (outputs.isEmpty())
        return {};
    // Keyed by where each output lands, with the path as planned kept as the value for the
    // message.
    QHash<QString, QString> output_at;
    for (const QString& output : outputs)
        output_at.insert(landing_path(output), output);
    for (const QString& input : r.files) {
        const QFileInfo info(input);
        if (!info.exists())
            continue; // reading it reports that
        const auto found = output_at.constFind(landing_path(input));
        if (found != output_at.cend())
            return QStringLiteral("The input '%1' is the same file as the output '%2' and would be overwritten; "
                                  "nothing was converted")
                .arg(input, *found);
    }
    return {};
}

ConversionOutcome ConversionJob::run()
{
    if (callbacks_.warning)
        converter_.set_message_callback(callbacks_.warning);
    try {
        const QString clash = input_overwritten_by_output(request_);
        // Caught just below, so a clash ends like any other error: no success, the message as the
        // result and no documents.
        if (!clash.isEmpty())
            throw std::runtime_error(clash.toStdString());
        if (is_single_file(request_))
            return run_single_file();
        return run_batch();
    } catch (const std::exception& e) {
        // toStdString() encodes as UTF-8, so messages thrown in this file survive the way back.
        // Documents recorded before the exception are lost with the local outcome of the step that
        // threw.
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
    const auto [docx_path, pdf_path] = single_file_outputs(r);
    ConversionOutcome outcome;

    // A single format has the whole progress range to itself; its result is the output path, or
    // the converter's reason when it failed.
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

    // With both formats the DOCX fills 0 to 50 and the PDF 50 to 100: a PDF progress of 40 is
    // reported as 70. The PDF is tried only after the DOCX was written; otherwise success stays
    // false and the DOCX is the only document listed, so its error becomes the result.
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
    // An empty result passes as all written, which is why run_batch() also asks whether the first
    // pass came back empty.
    for (bool ok : results)
        if (!ok)
            return false;
    return true;
}

} // namespace

ConversionOutcome ConversionJob::run_batch()
{
    const auto& r = request_;
    emit_status(QStringLiteral("Batch converting %1 files...").arg(r.files.size()));
    const bool both = r.output_format == QLatin1String("both");
    const QString batch_format = (r.output_format == QLatin1String("docx") || both) ? QStringLiteral("docx")
                                                                                   : QStringLiteral("pdf");
    // Worked out before the first pass, so that a bad merge name throws before any document is
    // converted.
    const QString merged = merged_name(r);

    // With both formats the bar runs through both passes: the DOCX files fill its first half, the
    // PDF files its second.
    const bool pdf_pass = both;
    const BatchProgressCallback forward = [this, pdf_pass](const QString&, int p) {
        emit_progress(pdf_pass ? p / 2 : p);
    };
    const BatchResult first = converter_.batch_convert(r.files, r.output_dir, r.merge, batch_format, r.include_toc,
                                                       r.toc_depth, forward, r.include_cover, merged, r.jobs);
    BatchResult second;
    // Unlike the single-file path, the PDF pass runs whatever became of the DOCX files.
    if (pdf_pass) {
        emit_status(QStringLiteral("Converting to PDF..."));
        second = converter_.batch_convert(r.files, r.output_dir, r.merge, QStringLiteral("pdf"), r.include_toc,
                                          r.toc_depth, [this](const QString&, int p) { emit_progress(50 + p / 2); },
                                          r.include_cover, merged, r.jobs);
    }

    ConversionOutcome outcome;
    const QDir out(r.output_dir);
    // The result is looked up under the fixed key "merged" whatever the file is called: with the
    // name "report" the path is report.docx, but the key stays the same. Without a PDF pass
    // `second` is empty and pdf_ok false, so pdf_ok counts only together with pdf_pass.
    if (r.merge) {
        // The merged documents are written under their final names; nothing is renamed afterwards.
        const bool docx_or_first = first.value(QStringLiteral("merged"), false);
        const bool pdf_ok = second.value(QStringLiteral("merged"), false);
        outcome.documents.append(
            document(QString(), out.filePath(merged + QLatin1Char('.') + batch_format), docx_or_first));
        if (pdf_pass)
            outcome.documents.append(document(QString(), out.filePath(merged + QStringLiteral(".pdf")), pdf_ok));
        outcome.success = !first.isEmpty() && docx_or_first && (!pdf_pass || pdf_ok);
    } else {
        // Names go with files by position, results by input path. A file without an entry in the
        // results is therefore listed as not written, and a path given twice shows the same result
        // both times.
        const QStringList names = unique_output_names(r.files);
        auto list_pass = [&](const BatchResult& results, const QString& extension) {
            for (qsizetype i = 0; i < r.files.size(); ++i)
                outcome.documents.append(document(r.files[i], out.filePath(names[i] + QLatin1Char('.') + extension),
                                                  results.value(r.files[i], false)));
        };
        list_pass(first, batch_format);
        if (pdf_pass)
            list_pass(second, QStringLiteral("pdf"));
        outcome.success = !first.isEmpty() && all_written(first) && (!pdf_pass || all_written(second));
    }
    // The folder is the result even when documents failed; their reasons are in outcome.documents.
    outcome.result = r.output_dir;
    return outcome;
}

// Batch conversion: many Markdown files into one folder, separately or merged into one document.
#include "core/convert/converter.h"

#include "core/convert/document_reading.h"
#include "core/convert/output_names.h"
#include "core/convert/worker_pool.h"
#include "core/utils/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <vector>

namespace {

// One lane per file written: outputs that are links to one file take turns on it. Names that differ
// only in case or Unicode normal form share a lane too, since they are one file where the file
// system folds them (Windows, macOS).
std::vector<int> same_file_lanes(const QStringList& outputs)
{
    std::vector<int> lanes;
    QHash<QString, int> lane_of;
    for (const QString& output : outputs) {
        const QFileInfo info(output);
        const QString target = info.canonicalFilePath();
        const QString key = (target.isEmpty() ? info.absoluteFilePath() : target)
                                .normalized(QString::NormalizationForm_C)
                                .toCaseFolded();
        auto found = lane_of.constFind(key);
        if (found == lane_of.cend())
            found = lane_of.insert(key, static_cast<int>(lane_of.size()));
        lanes.push_back(*found);
    }
    return lanes;
}

} // namespace

bool MarkdownConverter::convert_to(const QString& output_format, const QString& input_file,
                                   const QString& output_file, bool include_toc, int toc_depth, bool include_cover)
{
    if (output_format == QLatin1String("docx"))
        return convert_to_docx(input_file, output_file, include_toc, toc_depth, include_cover);
    return convert_to_pdf(input_file, output_file, include_toc, toc_depth, include_cover);
}

BatchResult MarkdownConverter::batch_convert(const QStringList& input_files, const QString& output_dir, bool merge,
                                             const QString& output_format, bool include_toc, int toc_depth,
                                             const BatchProgressCallback& progress_callback, bool include_cover,
                                             const QString& merged_name, int workers)
{
    BatchResult results;
    make_folder(output_dir);
    const QDir out(output_dir);

    if (merge) {
        // The files are read before any document is made: one that cannot be read ends the batch.
        const QString output = out.filePath(merged_name + QLatin1Char('.') + output_format);
        const bool docx = output_format == QLatin1String("docx");
        auto book = std::make_shared<ReadDocument>(read_book(
            input_files, merged_name, options_.markdown, docx ? markdown::ClassicRules::Docx : markdown::ClassicRules::Pdf,
            remote_pictures_.get()));
        const auto read = [book] { return std::move(*book); };
        results.insert(QStringLiteral("merged"), docx ? _make_docx(read, output, include_toc, toc_depth, include_cover, {})
                                                      : _make_pdf(read, output, include_toc, toc_depth, include_cover, {}));
        if (progress_callback)
            progress_callback(QStringLiteral("merged"), 100);
        return results;
    }

    const qsizetype total = input_files.size();
    QStringList outputs;
    for (const QString& name : unique_output_names(input_files))
        outputs << out.filePath(name + QLatin1Char('.') + output_format);
    // Each item keeps its own slot, written by its worker and read once it is handed back.
    std::vector<char> written(static_cast<std::size_t>(total), 0);
    int done = 0;
    run_in_lanes(
        same_file_lanes(outputs), worker_count(workers),
        [&](std::size_t i) {
            const auto at = static_cast<qsizetype>(i);
            written[i] = convert_to(output_format, input_files.at(at), outputs.at(at), include_toc, toc_depth,
                                    include_cover);
        },
        [&](std::size_t i) {
            const QString& file = input_files.at(static_cast<qsizetype>(i));
            results.insert(file, written[i] != 0);
            ++done;
            if (progress_callback)
                progress_callback(file, static_cast<int>((static_cast<double>(done) / static_cast<double>(total)) * 100.0));
        });
    return results;
}

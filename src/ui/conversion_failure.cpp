#include "ui/conversion_failure.h"

#include "core/convert/conversion_job.h"

#include <QFileInfo>

namespace {

// A document is named by its Markdown file; a merged document has none and goes by its own name.
QString file_name_of(const DocumentResult& document)
{
    return QFileInfo(document.input.isEmpty() ? document.output : document.input).fileName();
}

} // namespace

ConversionFailure describe_conversion_failure(const ConversionOutcome& outcome, bool single_file)
{
    const QString prefix = QStringLiteral("Conversion failed: ");
    if (single_file)
        return {prefix + outcome.result, {}};

    QStringList files;
    QStringList names;
    for (const DocumentResult& document : outcome.documents) {
        if (document.written)
            continue;
        // A file that cannot be read fails both formats for the same reason: one line says it.
        const QString line = file_name_of(document) + QStringLiteral(": ") + document.error;
        if (!files.contains(line))
            files << line;
        if (!names.contains(file_name_of(document)))
            names << file_name_of(document);
    }
    if (files.isEmpty())
        return {prefix + outcome.result, {}};
    if (files.size() == 1)
        return {prefix + files.first(), files};
    return {prefix + names.join(QStringLiteral(", ")), files};
}

// libFuzzer target: the fuzzed bytes as a reference document (.docx), and a Markdown file with
// every kind of block converted to DOCX on it. Reading must end for every input, the conversion
// must succeed (a reference that cannot serve is a warning, never a failure), and the document
// must be sound (fuzz_support.h) and carry no document type declaration.
#include "fuzz_support.h"

#include "core/convert/converter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <memory>

namespace {

const QByteArray BODY = "# Heading one\n\nText with a [link](https://example.com), `code` and a note[^1].\n\n"
                        "- first bullet\n  - nested bullet\n\n1. step one\n2. step two\n\n## Heading two\n\n"
                        "> a quote\n\n```python\nx = 1\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n[^1]: The note.\n";

struct Workspace {
    Workspace()
    {
        static int argc = 1;
        static char name[] = "velmor_fuzz_reference";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        if (!dir.isValid())
            fuzz_support::fail(QStringLiteral("no temporary folder"));
        QFile body(dir.filePath(QStringLiteral("in.md")));
        if (!body.open(QIODevice::WriteOnly) || body.write(BODY) != BODY.size())
            fuzz_support::fail(QStringLiteral("cannot write the Markdown file"));
        fuzz_support::silence_standard_output();
    }
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
};

// Every part of the package, for the DTD check.
bool carries_doctype(const QString& docx)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(docx).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    bool found = false;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0) && !found; ++i) {
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (!file)
            continue;
        QByteArray bytes;
        char buffer[65536];
        for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<qsizetype>(n));
        zip_fclose(file);
        found = bytes.contains("<!DOCTYPE");
    }
    zip_close(archive);
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace w;
    const QString reference = w.dir.filePath(QStringLiteral("reference.docx"));
    const QString output = w.dir.filePath(QStringLiteral("out.docx"));
    QFile::remove(output);
    {
        QFile file(reference);
        const auto length = static_cast<qint64>(size);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), length) != length)
            fuzz_support::fail(QStringLiteral("cannot write the reference document"));
    }
    // Both readings of Markdown build on it: the input's size picks one.
    MarkdownConverter converter(QVariantMap{{QStringLiteral("logo_path"), QString()},
                                            {QStringLiteral("reference_doc"), reference},
                                            {QStringLiteral("syntax_style"), QStringLiteral("github")},
                                            {QStringLiteral("markdown"), size % 2 ? QStringLiteral("gfm")
                                                                                  : QStringLiteral("classic")}});
    // One our template serves instead is made by every other test; only a reference in use is of
    // interest here.
    for (const QString& warning : converter.warnings())
        if (warning.startsWith(QLatin1String("Reference document not used")))
            return 0;
    if (!converter.convert_to_docx(w.dir.filePath(QStringLiteral("in.md")), output))
        fuzz_support::fail(QStringLiteral("no document on the reference: ") + converter.failure_reason(output));
    if (const QString problem = fuzz_support::docx_problem(output); !problem.isEmpty())
        fuzz_support::fail(problem);
    if (carries_doctype(output))
        fuzz_support::fail(QStringLiteral("a document type declaration reached the document"));
    return 0;
}

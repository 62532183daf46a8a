#include "fuzz_support.h"

#include "core/convert/converter.h"
#include "core/io/text_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz_support {
namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "\n==== FUZZ CHECK FAILED: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::abort();
}

struct Workspace {
    Workspace()
    {
        static int argc = 1;
        static char name[] = "velmor_fuzz";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        if (!dir.isValid())
            fail(QStringLiteral("no temporary folder"));
        // The engine reports failures on standard output, once per rejected input; libFuzzer
        // reports on standard error.
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::close(null_fd);
        }
    }
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    // No logo: the fuzzed part is the Markdown, and pictures would only slow every run down.
    MarkdownConverter converter{QVariantMap{{QStringLiteral("logo_path"), QString()}}};
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

QByteArray read_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size)
{
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return {};
    const zip_int64_t got = zip_fread(file, bytes.data(), size);
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != size)
        return {};
    return bytes;
}

class IgnoreTokens : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

} // namespace

Case make_case(const std::uint8_t* data, std::size_t size)
{
    Case c;
    if (size == 0)
        return c;
    const std::uint8_t options = data[0];
    c.include_toc = options & 1;
    c.include_cover = options & 2;
    c.toc_depth = 1 + (options >> 2) % 6;
    c.markdown = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    return c;
}

QString docx_problem(const QString& docx_path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(docx_path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return QStringLiteral("not a zip package (libzip error %1)").arg(error);
    QString problem;
    bool has_document = false;
    bool has_types = false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && problem.isEmpty(); ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            problem = QStringLiteral("entry %1 unreadable").arg(i);
            break;
        }
        const QString name = QString::fromUtf8(st.name);
        has_document |= name == QLatin1String("word/document.xml");
        has_types |= name == QLatin1String("[Content_Types].xml");
        if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
            continue;
        const QByteArray xml = read_entry(archive, static_cast<zip_uint64_t>(i), st.size);
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError())
            problem = QStringLiteral("%1: %2 at line %3, column %4")
                          .arg(name, reader.errorString())
                          .arg(reader.lineNumber())
                          .arg(reader.columnNumber());
    }
    zip_close(archive);
    if (problem.isEmpty() && !(has_document && has_types))
        problem = QStringLiteral("word/document.xml or [Content_Types].xml missing");
    return problem;
}

QString pdf_problem(const QString& pdf_path)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processFile(QFile::encodeName(pdf_path).constData());
        IgnoreTokens tokens;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
            page.parseContents(&tokens);
        // Writing every object with its streams decoded reads the whole file once more.
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.write();
        if (pdf.anyWarnings()) {
            QString text;
            for (const QPDFExc& warning : pdf.getWarnings())
                text += QString::fromStdString(warning.what()) + QLatin1Char('\n');
            return QStringLiteral("warnings: ") + text;
        }
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

void convert_and_check(const Case& input, Format format)
{
    Workspace& w = workspace();
    const QString source = w.dir.filePath(QStringLiteral("input.md"));
    const QString output = w.dir.filePath(format == Format::Docx ? QStringLiteral("output.docx")
                                                                  : QStringLiteral("output.pdf"));
    QFile::remove(output);
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input.markdown) != input.markdown.size())
            fail(QStringLiteral("cannot write the input file"));
    }
    const bool ok = format == Format::Docx
                        ? w.converter.convert_to_docx(source, output, input.include_toc, input.toc_depth,
                                                      input.include_cover)
                        : w.converter.convert_to_pdf(source, output, input.include_toc, input.toc_depth,
                                                     input.include_cover);
    const bool valid_text = utf8_error_offset(input.markdown) < 0;
    if (!valid_text) {
        if (ok || QFile::exists(output))
            fail(QStringLiteral("input that is not UTF-8 was converted"));
        return;
    }
    if (!ok)
        fail(QStringLiteral("valid UTF-8 input was not converted"));
    const QString problem = format == Format::Docx ? docx_problem(output) : pdf_problem(output);
    if (!problem.isEmpty())
        fail(problem);
}

} // namespace fuzz_support

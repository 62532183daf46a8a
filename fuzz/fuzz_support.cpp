/*
 * Turns one fuzzed input into a conversion and aborts the process if the outcome breaks a rule.
 * make_case splits the raw bytes into options and Markdown; convert_and_check writes the Markdown
 * to a temporary folder, runs the classic or GFM converter on it, and compares the outcome with
 * is_text: text must yield a document, anything else must yield none. A finished document then
 * goes to docx_problem or pdf_problem, which return an empty string when they find nothing wrong.
 * The application, folder and both converters are made on the first run and shared by the later
 * ones, so state left by one input must not reach the next.
 */
#include "fuzz_support.h"

#include "core/convert/converter.h"
#include "core/io/text_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSet>
#include <QXmlStreamReader>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz_support {

// Does not return: abort() raises the signal libFuzzer records as a crash, keeping the input that
// caused it. No destructors run, so the temporary folder stays on disk.
void fail(const QString& what)
{
    // Goes to stderr because silence_standard_output sends descriptor 1 to /dev/null.
    std::fprintf(stderr, "\n==== FUZZ CHECK FAILED: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::abort();
}

// Works on the descriptor rather than on a stream object, so printf, std::cout and direct writes
// to descriptor 1 are all silenced. If /dev/null cannot be opened, output stays as it was.
void silence_standard_output()
{
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        ::dup2(null_fd, 1);
        ::close(null_fd);
    }
}

// Decides whether convert_and_check expects a document. Without a UTF-16 mark the bytes must be
// valid UTF-8, which a negative error offset means; empty input takes that path.
bool is_text(const QByteArray& bytes)
{
    const bool little = bytes.startsWith("\xFF\xFE");
    if (!little && !bytes.startsWith("\xFE\xFF"))
        return utf8_error_offset(bytes) < 0;
    // UTF-16 with its mark: whole code units, every surrogate in a pair.
    if (bytes.size() % 2 != 0)
        return false;
    // True while the previous unit was a high surrogate still waiting for its low half. For FF FE
    // 3D D8 00 DE the units are FEFF, D83D, DE00: the mark leaves it false, D83D sets it, and DE00
    // is the low half it waits for and clears it.
    bool expect_low = false;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        const unsigned unit = little ? (a | (b << 8)) : ((a << 8) | b);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low != expect_low || (expect_low && high))
            return false;
        expect_low = high;
    }
    // A high surrogate as the last unit has no partner, and the loop alone would not notice.
    return !expect_low;
}

namespace {

struct Workspace {
    Workspace()
    {
        // QCoreApplication keeps references to argc and argv, so they must outlive it; hence
        // static.
        static int argc = 1;
        static char name[] = "velmor_fuzz";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        if (!dir.isValid())
            fail(QStringLiteral("no temporary folder"));
        silence_standard_output();
    }
    // Declared first, so destroyed last, after the converters and the folder. The converters'
    // initialisers run before the constructor body creates the application.
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir dir;
    // No logo: the fuzzed part is the Markdown, and pictures would only slow every run down.
    MarkdownConverter converter{QVariantMap{{QStringLiteral("logo_path"), QString()}}};
    MarkdownConverter gfm_converter{
        QVariantMap{{QStringLiteral("logo_path"), QString()}, {QStringLiteral("markdown"), QStringLiteral("gfm")}}};
};

Workspace& workspace()
{
    // Built on first use and reused, which spares each run the cost of new converters and a new
    // folder.
    static Workspace w;
    return w;
}

// Returns the entry only if exactly `size` bytes were read; otherwise an empty array. For an XML
// part docx_problem then reports a document that ends too early.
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

// Parsing a content stream needs a receiver, but only the parser's complaints matter here; those
// end up as warnings or exceptions in pdf_problem.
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
    // Bits 0 to 2 are switches and bits 3 to 7 give a depth from 1 to 6. For example 0x2D (binary
    // 00101101) sets the contents and GFM, leaves the cover off, and gives depth 1 + 5 % 6 = 6.
    // Changing this layout changes what a saved corpus input means.
    const std::uint8_t options = data[0];
    c.include_toc = options & 1;
    c.include_cover = options & 2;
    c.gfm = options & 4;
    c.toc_depth = 1 + (options >> 3) % 6;
    c.markdown = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    return c;
}

namespace {

const char* const RELATIONSHIPS_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The relationship ids a .rels part declares.
QSet<QString> declared_ids(const QByteArray& rels)
{
    // A broken .rels part ends the loop early with the ids read so far; its own error is reported
    // when docx_problem reaches it as a part.
    QSet<QString> ids;
    QXmlStreamReader reader(rels);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Relationship"))
            ids.insert(reader.attributes().value(QLatin1String("Id")).toString());
    }
    return ids;
}

// What [Content_Types].xml covers: extensions and part names.
std::pair<QSet<QString>, QSet<QString>> content_types(const QByteArray& xml)
{
    // Extensions are lowercased to match the lookup in docx_problem. Part names lose their leading
    // slash, because zip entries have none: "/word/document.xml" becomes "word/document.xml".
    QSet<QString> extensions, parts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("Default"))
            extensions.insert(reader.attributes().value(QLatin1String("Extension")).toString().toLower());
        else if (reader.name() == QLatin1String("Override"))
            parts.insert(reader.attributes().value(QLatin1String("PartName")).toString().mid(1));
    }
    return {extensions, parts};
}

// "word/document.xml" gives "word/_rels/document.xml.rels". Without a slash lastIndexOf returns
// -1, so the folder is empty and the result starts with "_rels/".
QString rels_of(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

} // namespace

QString docx_problem(const QString& docx_path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(docx_path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return QStringLiteral("not a zip package (libzip error %1)").arg(error);
    // All entries are read before any check, since a part's check also needs its .rels part,
    // wherever that lies in the archive.
    std::map<QString, QByteArray> parts;
    QString problem;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && problem.isEmpty(); ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            problem = QStringLiteral("entry %1 unreadable").arg(i);
            break;
        }
        parts[QString::fromUtf8(st.name)] = read_entry(archive, static_cast<zip_uint64_t>(i), st.size);
    }
    zip_close(archive);
    if (!problem.isEmpty())
        return problem;
    // Must come before the at() below, which throws if the key is absent.
    if (!parts.count(QStringLiteral("word/document.xml")) || !parts.count(QStringLiteral("[Content_Types].xml")))
        return QStringLiteral("word/document.xml or [Content_Types].xml missing");

    const auto [extensions, overrides] = content_types(parts.at(QStringLiteral("[Content_Types].xml")));
    for (const auto& [name, xml] : parts) {
        const QString extension = name.section(QLatin1Char('.'), -1).toLower();
        if (name != QLatin1String("[Content_Types].xml") && !overrides.contains(name) && !extensions.contains(extension))
            return QStringLiteral("%1 has no content type").arg(name);
        if (extension != QLatin1String("xml") && extension != QLatin1String("rels"))
            continue;
        // Well-formed, and every relationship a word part uses is declared in its own .rels.
        const QSet<QString> declared = parts.count(rels_of(name)) ? declared_ids(parts.at(rels_of(name))) : QSet<QString>();
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement() || !name.startsWith(QLatin1String("word/")))
                continue;
            // Attributes are matched by namespace, not prefix, so r:id and r:embed both count. The
            // Id attributes inside .rels parts have no namespace and are passed over.
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (a.namespaceUri() == QLatin1String(RELATIONSHIPS_NS) && !declared.contains(a.value().toString()))
                    return QStringLiteral("%1 uses relationship %2, not declared in %3")
                        .arg(name, a.value().toString(), rels_of(name));
            }
        }
        // atEnd() also becomes true on an error, so only this test tells a malformed part from a
        // finished one.
        if (reader.hasError())
            return QStringLiteral("%1: %2 at line %3, column %4")
                .arg(name, reader.errorString())
                .arg(reader.lineNumber())
                .arg(reader.columnNumber());
    }
    return {};
}

QString pdf_problem(const QString& pdf_path)
{
    try {
        QPDF pdf;
        // Warnings are no longer printed but still collected, for getWarnings() below.
        pdf.setSuppressWarnings(true);
        // With recovery on, qpdf would rebuild a damaged cross-reference table; off, it throws,
        // and the catch below makes that the problem.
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
        // Asked only after parsing and writing, because both can add warnings.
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
    // The path is the same on each run, so an earlier document left here would pass for this run's
    // output.
    QFile::remove(output);
    {
        // The inner scope closes the file, and so flushes it, before the converter reads it.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input.markdown) != input.markdown.size())
            fail(QStringLiteral("cannot write the input file"));
    }
    MarkdownConverter& converter = input.gfm ? w.gfm_converter : w.converter;
    const bool ok = format == Format::Docx
                        ? converter.convert_to_docx(source, output, input.include_toc, input.toc_depth,
                                                    input.include_cover)
                        : converter.convert_to_pdf(source, output, input.include_toc, input.toc_depth,
                                                   input.include_cover);
    const bool valid_text = is_text(input.markdown);
    if (!valid_text) {
        // A refusal must be complete: the converter reports failure and leaves no output file
        // behind.
        if (ok || QFile::exists(output))
            fail(QStringLiteral("input that is not text was converted"));
        return;
    }
    if (!ok)
        fail(QStringLiteral("text was not converted"));
    const QString problem = format == Format::Docx ? docx_problem(output) : pdf_problem(output);
    if (!problem.isEmpty())
        fail(problem);
}

} // namespace fuzz_support

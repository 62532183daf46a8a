/*
 * Turns an entry of a fixed table into a Markdown file on disk that a test can open. The table
 * holds short or absolute locations; markdown_file resolves one to a full path, unpacks it with
 * gzip where needed and returns the path to read. An unpacked copy lives in the caller's temporary
 * folder, so that folder must outlive the use of the path.
 */
#include "support/real_documents.h"

#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace testing_support {

namespace {

// Node's pages: present in every release the packages ship (Debian's nodejs-doc compresses
// them, other builds of nodejs do not).
const char* const NODE_PAGES = "/usr/share/doc/nodejs/api/";

} // namespace

const RealDocument REAL_DOCUMENTS[15] = {
    {"feature_document", "gfm_features.md"},
    {"readme_with_html", "readme_html.md"},
    {"docs_page_with_front_matter", "docs_page.md"},
    {"pandoc_readme", "/usr/share/doc/pandoc/README.md.gz"},
    {"qpdf_readme", "/usr/share/doc/libqpdf-dev/README.md.gz"},
    {"benchmark_user_guide", "/usr/share/doc/libbenchmark-dev/benchmark/user_guide.md.gz"},
    {"pngquant_readme", "/usr/share/doc/pngquant/README.md"},
    {"node_fs", "fs"},
    {"node_http", "http"},
    {"node_stream", "stream"},
    {"node_errors", "errors"},
    {"node_buffer", "buffer"},
    {"node_child_process", "child_process"},
    {"node_url", "url"},
    {"node_events", "events"},
};

// GoogleTest finds this overload by the argument's type and prints the name instead of the
// struct's raw bytes.
void PrintTo(const RealDocument& document, std::ostream* os)
{
    *os << document.name;
}

QString markdown_file(const RealDocument& document, const QTemporaryDir& dir)
{
    QString path = QString::fromUtf8(document.path);
    // The name's prefix decides here, not the path: "fs" becomes /usr/share/doc/nodejs/api/fs.md,
    // or fs.md.gz when the plain page is not there.
    if (QString::fromUtf8(document.name).startsWith(QLatin1String("node_"))) {
        const QString base = QString::fromLatin1(NODE_PAGES) + path + QStringLiteral(".md");
        path = QFileInfo::exists(base) ? base : base + QStringLiteral(".gz");
    } else if (!QDir::isAbsolutePath(path)) {
        return data_path(path);
    }
    if (!path.endsWith(QLatin1String(".gz")))
        return path;
    const auto unpacked = run_process(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    // A missing archive ends here too, as gzip then exits with an error. An uncompressed path was
    // returned above without a check that it exists.
    if (unpacked.exit_code != 0)
        return {};
    // Only the last suffix is dropped, so README.md.gz becomes README.md. Use one folder per
    // document: the pandoc and qpdf entries both unpack to that name.
    const QString target = dir.filePath(QFileInfo(path).completeBaseName());
    write_file(target, unpacked.out);
    return target;
}

} // namespace testing_support

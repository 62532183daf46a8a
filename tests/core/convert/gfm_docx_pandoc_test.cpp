// GitHub-flavoured mode judged by pandoc: reading our DOCX it must find the structure it finds
// reading the Markdown source as GFM (tests/support/gfm_structure.py says what is compared).
// On the feature document, which has every element, and on real documents installed with the
// packages of scripts/deps: READMEs and Node.js's API pages.
#include "core/convert/converter.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::run_process;

namespace {

struct Source {
    const char* name;  // a test name
    const char* path;  // absolute, or under tests/data; ".gz" is decompressed first
};

// Node's pages: present in every release the packages ship (Debian's nodejs-doc compresses
// them, other builds of nodejs do not).
const char* const NODE_PAGES = "/usr/share/doc/nodejs/api/";

const Source SOURCES[] = {
    {"feature_document", "gfm_features.md"},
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

void PrintTo(const Source& source, std::ostream* os)
{
    *os << source.name;
}

// The Markdown file to convert, decompressed into `dir` when it comes compressed.
QString markdown_file(const Source& source, const QTemporaryDir& dir)
{
    QString path = QString::fromUtf8(source.path);
    if (QString::fromUtf8(source.name).startsWith(QLatin1String("node_"))) {
        const QString base = QString::fromLatin1(NODE_PAGES) + path + QStringLiteral(".md");
        path = QFileInfo::exists(base) ? base : base + QStringLiteral(".gz");
    } else if (!QDir::isAbsolutePath(path)) {
        return testing_support::data_path(path);
    }
    if (!path.endsWith(QLatin1String(".gz")))
        return path;
    const auto unpacked = run_process(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    if (unpacked.exit_code != 0)
        return {};
    const QString target = dir.filePath(QFileInfo(path).completeBaseName());
    testing_support::write_file(target, unpacked.out);
    return target;
}

class GfmDocxAgainstPandoc : public ::testing::TestWithParam<Source> {};

TEST_P(GfmDocxAgainstPandoc, pandoc_finds_the_structure_of_the_source)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = markdown_file(GetParam(), dir);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(QFileInfo(source).isFile()) << source.toStdString() << " is missing (see scripts/deps)";

    const QString docx = dir.filePath(QStringLiteral("out.docx"));
    MarkdownConverter converter(QVariantMap{{QStringLiteral("markdown"), QStringLiteral("gfm")}});
    {
        // Only around the conversion: a failure below must reach the test's own output.
        testing_support::StreamCapture console;
        ASSERT_TRUE(converter.convert_to_docx(source, docx, false, 3, false)) << console.text();
    }

    const auto compared = run_process(
        QStringLiteral("python3"),
        {QStringLiteral(VELMOR_SOURCE_DIR "/tests/support/gfm_structure.py"), source, docx}, {}, 240000);
    EXPECT_EQ(compared.exit_code, 0) << compared.out.toStdString() << compared.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Documents, GfmDocxAgainstPandoc, ::testing::ValuesIn(SOURCES),
                         [](const ::testing::TestParamInfo<Source>& info) { return std::string(info.param.name); });

} // namespace

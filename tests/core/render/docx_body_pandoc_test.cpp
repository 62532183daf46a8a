// GitHub-flavoured mode judged by pandoc: reading our DOCX it must find the structure it finds
// reading the Markdown source as GFM (tests/support/gfm_structure.py says what is compared).
// On the feature document, which has every element, and on real documents installed with the
// packages of scripts/deps: READMEs and Node.js's API pages.
#include "core/convert/converter.h"
#include "support/real_documents.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::RealDocument;
using testing_support::run_process;

namespace {

class GfmDocxAgainstPandoc : public ::testing::TestWithParam<RealDocument> {};

TEST_P(GfmDocxAgainstPandoc, pandoc_finds_the_structure_of_the_source)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = testing_support::markdown_file(GetParam(), dir);
    ASSERT_FALSE(source.isEmpty());
    ASSERT_TRUE(QFileInfo(source).isFile()) << source.toStdString() << " is missing (see scripts/deps)";

    const QString docx = dir.filePath(QStringLiteral("out.docx"));
    // Without the web: the documents' pictures on it stay links.
    MarkdownConverter converter(QVariantMap{{QStringLiteral("markdown"), QStringLiteral("gfm")},
                                            {QStringLiteral("fetch_remote_pictures"), false}});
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

INSTANTIATE_TEST_SUITE_P(Documents, GfmDocxAgainstPandoc, ::testing::ValuesIn(testing_support::REAL_DOCUMENTS),
                         [](const ::testing::TestParamInfo<RealDocument>& info) { return std::string(info.param.name); });

} // namespace

// batch_convert: separate and merged documents, their names, progress and failures.
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using docx_probe::Package;
using testing_support::StreamCapture;
using testing_support::write_file;

namespace {

using Reports = QList<std::pair<QString, int>>;

class BatchConvert : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString input(const QString& name, const QByteArray& markdown)
    {
        const QString path = dir.filePath(QStringLiteral("in/") + name);
        write_file(path, markdown);
        return path;
    }
    QString out(const QString& name = QString()) const { return dir.filePath(QStringLiteral("out/") + name); }

    // Runs a batch, keeping its progress reports and its console lines.
    BatchResult batch(const QStringList& files, bool merge, const QString& format = QStringLiteral("docx"))
    {
        StreamCapture capture;
        const BatchResult result = converter.batch_convert(
            files, out(), merge, format, true, 3, [this](const QString& key, int p) { reports.append({key, p}); });
        console = capture.text();
        return result;
    }

    // The body text of a written DOCX, one entry per paragraph or table.
    static QStringList body(const QString& docx) { return docx_probe::describe_body(Package(docx)); }

    QTemporaryDir dir;
    MarkdownConverter converter;
    Reports reports;
    std::string console;
};

const QString kRule = QStringLiteral("P[] ") + QString(50, QChar(0x2500));

TEST_F(BatchConvert, separate_mode_reports_the_share_of_files_done_after_each_file)
{
    struct Case {
        int files;
        QList<int> percents;
    };
    const std::vector<Case> cases = {
        {1, {100}},
        {3, {33, 66, 100}},
        {7, {14, 28, 42, 57, 71, 85, 100}},
    };
    for (const Case& c : cases) {
        QStringList files;
        for (int i = 0; i < c.files; ++i)
            files << input(QStringLiteral("f%1.md").arg(i), "# Heading\ntext\n");
        reports.clear();
        const BatchResult result = batch(files, false);
        Reports expected;
        for (int i = 0; i < c.files; ++i)
            expected.append({files[i], c.percents[i]});
        EXPECT_EQ(reports, expected) << c.files << " files";
        EXPECT_EQ(result.size(), c.files);
        for (const QString& file : files) {
            EXPECT_TRUE(result.value(file)) << file.toStdString();
            EXPECT_TRUE(QFileInfo::exists(out(QFileInfo(file).completeBaseName() + ".docx")));
        }
    }
}

TEST_F(BatchConvert, separate_mode_names_documents_by_stem_and_format_and_keys_results_by_input_path)
{
    const QStringList files = {input("alpha.md", "# A\n"), input("beta.notes.markdown", "# B\n")};
    const BatchResult result = batch(files, false, "pdf");
    EXPECT_EQ(result, (BatchResult{{files[0], true}, {files[1], true}}));
    EXPECT_EQ(QDir(out()).entryList(QDir::Files, QDir::Name), QStringList({"alpha.pdf", "beta.notes.pdf"}));
    EXPECT_TRUE(console.empty()) << console;
}

TEST_F(BatchConvert, a_failing_file_is_recorded_and_the_others_still_convert_with_progress)
{
    const QStringList files = {input("one.md", "# One\n"), input("bad.md", "bad \xff byte\n"),
                               input("three.md", "# Three\n")};
    const BatchResult result = batch(files, false);
    EXPECT_EQ(result, (BatchResult{{files[0], true}, {files[1], false}, {files[2], true}}));
    EXPECT_EQ(reports, (Reports{{files[0], 33}, {files[1], 66}, {files[2], 100}}));
    EXPECT_TRUE(QString::fromStdString(console).startsWith("Conversion error: ")) << console;
    EXPECT_TRUE(QFileInfo::exists(out("three.docx")));
    EXPECT_FALSE(QFileInfo::exists(out("bad.docx")));
}

TEST_F(BatchConvert, separate_mode_without_files_creates_the_folder_and_reports_nothing)
{
    const QString nested = out("deeper/still");
    const BatchResult result = converter.batch_convert({}, nested, false, "docx", true, 3,
                                                       [this](const QString& key, int p) { reports.append({key, p}); });
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(BatchConvert, an_output_folder_that_cannot_be_created_is_an_error)
{
    write_file(dir.filePath("blocked"), "a file where the folder should go");
    const QString file = input("a.md", "text\n");
    for (bool merge : {false, true}) {
        try {
            converter.batch_convert({file}, dir.filePath("blocked/out"), merge);
            ADD_FAILURE() << "no error, merge " << merge;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.filePath("blocked"))) << e.what();
        }
    }
}

TEST_F(BatchConvert, same_stem_inputs_both_convert_and_the_later_replaces_the_earlier)
{
    const QStringList files = {input("x/report.md", "first file\n"), input("y/report.markdown", "second file\n")};
    const BatchResult result = batch(files, false);
    EXPECT_EQ(result, (BatchResult{{files[0], true}, {files[1], true}}));
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList({"report.docx"}));
    const QStringList text = body(out("report.docx"));
    EXPECT_TRUE(text.contains("P[] second file"));
    EXPECT_FALSE(text.contains("P[] first file"));
}

TEST_F(BatchConvert, merge_joins_files_in_order_under_the_merge_files_title_with_a_rule_after_each)
{
    const QStringList files = {input("first.md", "# First heading\nfirst body"),
                               input("second.md", "# Second heading\r\nsecond body\r\n")};
    const BatchResult result = batch(files, true);
    EXPECT_EQ(result, (BatchResult{{"merged", true}}));
    EXPECT_EQ(reports, (Reports{{"merged", 100}}));
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList({"merged.docx"}));

    const QStringList text = body(out("merged.docx"));
    const qsizetype title = text.indexOf("P[]  Merged Temp{b sz=72 color=39A751}");
    ASSERT_GE(title, 0) << text.join('\n').toStdString();
    const qsizetype toc = text.indexOf("P[] Table of Contents{b sz=32 color=39A751}");
    ASSERT_GT(toc, title);
    EXPECT_EQ(text.mid(toc + 2, 2), QStringList({"P[] First heading{b sz=24 color=39A751}",
                                                 "P[] Second heading{b sz=24 color=39A751}"}));
    const qsizetype first = text.indexOf("P[Heading1] First heading");
    ASSERT_GT(first, toc);
    const QStringList rest = text.mid(first);
    ASSERT_GE(rest.size(), 6);
    EXPECT_EQ(rest.mid(0, 2), QStringList({"P[Heading1] First heading", "P[] first body"}));
    EXPECT_TRUE(rest[2].startsWith(kRule)) << rest[2].toStdString();
    EXPECT_EQ(rest.mid(3, 2), QStringList({"P[Heading1] Second heading", "P[] second body"}));
    EXPECT_TRUE(rest[5].startsWith(kRule)) << rest[5].toStdString();
}

TEST_F(BatchConvert, byte_order_marks_of_merged_files_hide_no_heading)
{
    const QString first = input("first.md", "\xEF\xBB\xBF# First\none\n");
    const QString second = input("second.md", "\xEF\xBB\xBF# Second\ntwo\n");
    ASSERT_TRUE(batch({first, second}, true).value("merged"));
    const QStringList text = body(out("merged.docx"));
    EXPECT_TRUE(text.contains("P[Heading1] First")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("P[Heading1] Second")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("P[] Second{b sz=24 color=39A751}")) << "listed in the contents";
    EXPECT_FALSE(text.join('\n').contains(QChar(0xFEFF)));

    ASSERT_TRUE(batch({first, second}, true, "pdf").value("merged"));
    const auto outline = testing_support::run_process(
        "qpdf", {"--json=2", "--json-key=outlines", out("merged.pdf")});
    EXPECT_TRUE(outline.out.contains("\"title\": \"First\"")) << outline.out.toStdString();
    EXPECT_TRUE(outline.out.contains("\"title\": \"Second\"")) << outline.out.toStdString();
}

TEST_F(BatchConvert, a_file_listed_twice_is_merged_twice)
{
    const QString file = input("twice.md", "only line\n");
    ASSERT_TRUE(batch({file, file}, true).value("merged"));
    EXPECT_EQ(body(out("merged.docx")).count("P[] only line"), 2);
}

TEST_F(BatchConvert, merge_without_files_makes_a_document_of_cover_and_empty_content)
{
    const BatchResult result = batch({}, true);
    EXPECT_EQ(result, (BatchResult{{"merged", true}}));
    EXPECT_EQ(reports, (Reports{{"merged", 100}}));
    const Package package(out("merged.docx"));
    EXPECT_EQ(package.bytes("word/document.xml").count("<w:sectPr>"), 2) << "cover section and content section";
    EXPECT_FALSE(docx_probe::describe_body(package).join('\n').contains("Table of Contents"));
}

TEST_F(BatchConvert, a_missing_or_undecodable_file_to_merge_stops_the_batch_before_anything_is_written)
{
    const QString good = input("good.md", "text\n");
    const std::vector<std::pair<QString, QString>> cases = {
        {dir.filePath("in/missing.md"), "missing.md"},
        {input("latin1.md", "caf\xe9\n"), "latin1.md"},
    };
    for (const auto& [bad, name] : cases) {
        try {
            batch({good, bad}, true);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(name)) << e.what();
        }
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::Hidden), QStringList()) << name.toStdString();
    }
}

// A user's own "_merged_temp.md", in the output folder and even among the inputs, is never touched;
// the merge file itself lives in a private folder and is gone afterwards, also after a failure.
TEST_F(BatchConvert, merge_file_never_touches_a_users_file_of_that_name_and_is_always_removed)
{
    QTemporaryDir temp_root;
    ASSERT_TRUE(temp_root.isValid());
    const QByteArray saved_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp_root.path().toUtf8());

    const QByteArray users_text = "# The user's own notes\n";
    write_file(out("_merged_temp.md"), users_text);
    const QString other = input("other.md", "# Other\n");

    const BatchResult made = batch({out("_merged_temp.md"), other}, true);
    // A folder where the document should go makes the merged conversion fail.
    QDir().mkpath(out("merged.pdf"));
    const BatchResult failed = batch({other}, true, "pdf");

    qputenv("TMPDIR", saved_tmpdir);
    if (saved_tmpdir.isNull())
        qunsetenv("TMPDIR");

    EXPECT_EQ(made, (BatchResult{{"merged", true}}));
    EXPECT_EQ(failed, (BatchResult{{"merged", false}}));
    EXPECT_EQ(testing_support::read_file(out("_merged_temp.md")), users_text);
    const QStringList text = body(out("merged.docx"));
    EXPECT_TRUE(text.contains("P[Heading1] The user's own notes"));
    EXPECT_TRUE(text.contains("P[Heading1] Other"));
    EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"_merged_temp.md", "merged.docx", "merged.pdf"}));
    EXPECT_EQ(QDir(temp_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace

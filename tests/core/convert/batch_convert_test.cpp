// batch_convert: separate and merged documents, their names, progress and failures.
#include "core/convert/converter.h"
#include "core/convert/document_title.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using docx_probe::Package;
using testing_support::StreamCapture;
using testing_support::write_file;

namespace {

using Reports = QList<std::pair<QString, int>>;

// Each test gets its own temporary folder, with sources under in/ and documents under out/, and a
// fresh converter. `reports` grows over all batches of a test, so a test that runs several has to
// clear it in between, while `console` holds the text of the latest batch alone.
class BatchConvert : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test writes to an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The returned path is also the key under which a separate batch records the file's result. A
    // name may contain folders, such as "x/report.md"; nothing here creates them, so this relies
    // on write_file to do it.
    QString input(const QString& name, const QByteArray& markdown)
    {
        const QString path = dir.filePath(QStringLiteral("in/") + name);
        write_file(path, markdown);
        return path;
    }
    // Without a name this is the output folder itself, with a trailing slash. It only builds the
    // path and creates nothing.
    QString out(const QString& name = QString()) const { return dir.filePath(QStringLiteral("out/") + name); }

    // Runs a batch on `workers` threads (0: one per core), keeping its progress reports and its
    // console lines.
    BatchResult batch(const QStringList& files, bool merge, const QString& format = QStringLiteral("docx"),
                      int workers = 0)
    {
        // The capture must be in place before the conversion starts. If batch_convert throws,
        // `console` is not assigned and keeps the text of the batch before.
        StreamCapture capture;
        // The callback appends to `reports` without a lock, so it relies on batch_convert never
        // making two progress calls at the same time. "merged" names the merged document and is
        // also its key in the results and reports.
        const BatchResult result = converter.batch_convert(
            files, out(), merge, format, true, 3, [this](const QString& key, int p) { reports.append({key, p}); },
            true, QStringLiteral("merged"), workers);
        console = capture.text();
        return result;
    }

    // Progress reports come as files finish: with one worker in list order, with more in any order.
    static void expect_reports(const Reports& reports, const QStringList& files, const QList<int>& percents,
                               int workers)
    {
        QList<int> seen_percents;
        QStringList seen_files;
        for (const auto& [file, percent] : reports) {
            seen_files << file;
            seen_percents << percent;
        }
        // Percents are compared in order for any number of workers, because they count the files
        // done and not which file it was: three files give 33, 66, 100 whichever ends first.
        EXPECT_EQ(seen_percents, percents);
        if (workers == 1) {
            EXPECT_EQ(seen_files, files);
        } else {
            QStringList sorted = files;
            // Sorting keeps duplicates, so a file reported twice in place of another still fails
            // the comparison.
            sorted.sort();
            seen_files.sort();
            EXPECT_EQ(seen_files, sorted);
        }
    }

    // The body text of a written DOCX, one entry per paragraph or table.
    static QStringList body(const QString& docx) { return docx_probe::describe_body(Package(docx)); }

    QTemporaryDir dir;
    MarkdownConverter converter;
    Reports reports;
    std::string console;
};

// How the probe shows a rule: an unstyled paragraph of fifty U+2500 characters. Tests compare it
// with startsWith, since the probe may append formatting in braces.
const QString kRule = QStringLiteral("P[] ") + QString(50, QChar(0x2500));

TEST_F(BatchConvert, separate_mode_reports_the_share_of_files_done_after_each_file)
{
    struct Case {
        int files;
        QList<int> percents;
    };
    // Percents are cut, not rounded: 2 of 3 files is 66.67 and gives 66, and 6 of 7 is 85.71 and
    // gives 85.
    const std::vector<Case> cases = {
        {1, {100}},
        {3, {33, 66, 100}},
        {7, {14, 28, 42, 57, 71, 85, 100}},
    };
    for (const int workers : {1, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.files << " files, " << workers << " workers");
            QStringList files;
            for (int i = 0; i < c.files; ++i)
                files << input(QStringLiteral("f%1.md").arg(i), "# Heading\ntext\n");
            // Without this the reports of the previous round would be counted again.
            reports.clear();
            const BatchResult result = batch(files, false, "docx", workers);
            expect_reports(reports, files, c.percents, workers);
            EXPECT_EQ(result.size(), c.files);
            for (const QString& file : files) {
                EXPECT_TRUE(result.value(file)) << file.toStdString();
                EXPECT_TRUE(QFileInfo::exists(out(QFileInfo(file).completeBaseName() + ".docx")));
            }
        }
    }
}

TEST_F(BatchConvert, separate_mode_names_documents_by_stem_and_format_and_keys_results_by_input_path)
{
    // Only the last suffix is dropped from a name, so "beta.notes.markdown" becomes
    // "beta.notes.pdf" and keeps its inner dot.
    const QStringList files = {input("alpha.md", "# A\n"), input("beta.notes.markdown", "# B\n")};
    const BatchResult result = batch(files, false, "pdf");
    EXPECT_EQ(result, (BatchResult{{files[0], true}, {files[1], true}}));
    // The whole listing is compared, so an extra file left beside the two documents fails the test
    // as well.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files, QDir::Name), QStringList({"alpha.pdf", "beta.notes.pdf"}));
    EXPECT_TRUE(console.empty()) << console;
}

TEST_F(BatchConvert, a_failing_file_is_recorded_and_the_others_still_convert_with_progress)
{
    // The byte 0xFF never occurs in UTF-8, so the second file cannot be decoded. It stands in the
    // middle to show that the file after it is still converted.
    const QStringList files = {input("one.md", "# One\n"), input("bad.md", "bad \xff byte\n"),
                               input("three.md", "# Three\n")};
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        // Documents from the round with one worker would otherwise satisfy the existence check in
        // the round with three.
        QDir(out()).removeRecursively();
        reports.clear();
        const BatchResult result = batch(files, false, "docx", workers);
        EXPECT_EQ(result, (BatchResult{{files[0], true}, {files[1], false}, {files[2], true}}));
        // A failed file counts as done: the percents are the same as for three good files.
        expect_reports(reports, files, {33, 66, 100}, workers);
        EXPECT_TRUE(QString::fromStdString(console).startsWith("Conversion error: ")) << console;
        EXPECT_TRUE(QFileInfo::exists(out("three.docx")));
        EXPECT_FALSE(QFileInfo::exists(out("bad.docx")));
    }
}

// Several workers, failures scattered among many files: every good file is written, every bad one
// is recorded with its own console line, and the count of files done reaches 100 step by step.
TEST_F(BatchConvert, failures_among_many_files_on_several_workers_stop_nothing)
{
    QStringList files;
    BatchResult expected;
    QList<int> percents;
    const int total = 24;
    for (int i = 0; i < total; ++i) {
        // Bad are the files 2, 7, 12, 17 and 22, five in all, which is the number of console lines
        // expected below. In "caf\xe9\n" the byte 0xE9 opens a three-byte UTF-8 sequence, but a
        // newline follows.
        const bool bad = i % 5 == 2;
        files << input(QStringLiteral("f%1.md").arg(i), bad ? QByteArray("caf\xe9\n") : QByteArray("# Fine\ntext\n"));
        expected.insert(files.last(), !bad);
        // Cut to whole percents like the reports: of 24 files the first gives 4 (from 4.17), the
        // third 12 (from 12.5) and the last 100.
        percents << static_cast<int>(static_cast<double>(i + 1) / total * 100.0);
    }
    for (const QString& format : {QStringLiteral("docx"), QStringLiteral("pdf")}) {
        SCOPED_TRACE(format.toStdString());
        reports.clear();
        const BatchResult result = batch(files, false, format, 4);
        EXPECT_EQ(result, expected);
        expect_reports(reports, files, percents, 4);
        const QString label = format == "docx" ? "Conversion error: " : "PDF conversion error: ";
        const QStringList lines = QString::fromStdString(console).split('\n', Qt::SkipEmptyParts);
        // One line for each failure. Since every line must also begin with the label and carry the
        // reason, messages of different workers running into one another would be noticed.
        EXPECT_EQ(lines.size(), 5) << console;
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith(label) && line.contains("not valid UTF-8")) << line.toStdString();
        // The folder is not emptied between the two formats; the suffix in the name keeps the DOCX
        // files of the first round out of the PDF check.
        for (int i = 0; i < total; ++i)
            EXPECT_EQ(QFileInfo::exists(out(QStringLiteral("f%1.%2").arg(i).arg(format))), i % 5 != 2) << i;
    }
}

TEST_F(BatchConvert, separate_mode_without_files_creates_the_folder_and_reports_nothing)
{
    // Two levels are missing here, so the batch has to create the parent folder too.
    const QString nested = out("deeper/still");
    const BatchResult result = converter.batch_convert({}, nested, false, "docx", true, 3,
                                                       [this](const QString& key, int p) { reports.append({key, p}); });
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(BatchConvert, an_output_folder_that_cannot_be_created_is_an_error)
{
    // A plain file takes the place of a parent folder, so "blocked/out" cannot be created whatever
    // rights the user running the test has.
    write_file(dir.filePath("blocked"), "a file where the folder should go");
    const QString file = input("a.md", "text\n");
    for (bool merge : {false, true}) {
        try {
            converter.batch_convert({file}, dir.filePath("blocked/out"), merge);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "no error, merge " << merge;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.filePath("blocked"))) << e.what();
        }
    }
}

TEST_F(BatchConvert, same_stem_inputs_each_get_a_document_of_their_own)
{
    // Different folders and suffixes, but the same stem "report", so both inputs would claim
    // report.docx.
    const QStringList files = {input("x/report.md", "first file\n"), input("y/report.markdown", "second file\n")};
    const BatchResult result = batch(files, false);
    EXPECT_EQ(result, (BatchResult{{files[0], true}, {files[1], true}}));
    // The first input in the list keeps the plain name and the next gets "(2)". The numbered name
    // is listed first because a space sorts before a dot.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList({"report (2).docx", "report.docx"}));
    EXPECT_TRUE(body(out("report.docx")).contains("P[] first file"));
    EXPECT_TRUE(body(out("report (2).docx")).contains("P[] second file"));
}

// On several workers too, every input of a shared name ends in its own document, numbered in list
// order, and one that cannot be converted leaves no document under its name.
TEST_F(BatchConvert, same_stem_inputs_on_several_workers_keep_their_own_documents)
{
    // This local list holds the sources and hides the fixture's `reports`, which still collects
    // the progress of the batch.
    const QList<QByteArray> reports = {"report 0\n", "report 1\n", "caf\xe9\n", "report 3\n"};
    QStringList files;
    BatchResult expected;
    for (int i = 0; i < reports.size(); ++i) {
        // Other documents between them keep every worker busy.
        files << input(QStringLiteral("other%1.md").arg(i), "other\n");
        expected.insert(files.last(), true);
        files << input(QStringLiteral("r%1/report.md").arg(i), reports[i]);
        expected.insert(files.last(), !reports[i].contains('\xe9'));
    }
    EXPECT_EQ(batch(files, false, "docx", 4), expected);
    EXPECT_TRUE(body(out("report.docx")).contains("P[] report 0"));
    EXPECT_TRUE(body(out("report (2).docx")).contains("P[] report 1"));
    // The failed third input keeps its number: the names go report, (2), (3), (4), the document
    // for (3) is absent, and the fourth input does not move up into its place.
    EXPECT_FALSE(QFileInfo::exists(out("report (3).docx")));
    EXPECT_TRUE(body(out("report (4).docx")).contains("P[] report 3"));
}

// Documents made by several workers are the very bytes one worker makes, logo and all.
TEST_F(BatchConvert, several_workers_write_the_same_bytes_as_one)
{
    // An alpha of 200 makes the logo partly transparent, so its transparency has to come out the
    // same on every run as well.
    QImage logo(40, 20, QImage::Format_RGBA8888);
    logo.fill(QColor(20, 160, 60, 200));
    const QString logo_path = dir.filePath("logo.png");
    ASSERT_TRUE(logo.save(logo_path));
    QVariantMap config;
    config["logo_path"] = logo_path;
    // The doubled backslash puts a backslash and the letter n into the setting, not a line break.
    config["footer_text"] = "Footer\\nsecond line";
    converter = MarkdownConverter(config);

    QStringList files;
    const QDir data(testing_support::data_path(QString()));
    // The prefix c0_, c1_ or c2_ keeps the copies apart; without it each round would overwrite the
    // inputs of the one before and list the same paths again.
    for (int copy = 0; copy < 3; ++copy) {
        for (const QString& name : data.entryList({"*.md"}, QDir::Files, QDir::Name))
            files << input(QStringLiteral("c%1_").arg(copy) + name, testing_support::read_file(data.filePath(name)));
    }
    // Three copies of at least four sample files. An empty or missing data folder stops the test
    // here instead of letting it compare nothing.
    ASSERT_GE(files.size(), 12);

    // Noted before the first batch and compared after each pair of runs, because covers made in
    // different months differ for a reason that has nothing to do with the workers.
    const QString month = current_month_and_year();
    for (const QString& format : {QStringLiteral("docx"), QStringLiteral("pdf")}) {
        SCOPED_TRACE(format.toStdString());
        // Worker count, then file name, then the bytes of that document.
        std::map<int, std::map<QString, QByteArray>> made;
        for (const int workers : {1, 4}) {
            // Both runs use the same names, so the folder is emptied to make sure that the bytes
            // read below come from this run.
            QDir(out()).removeRecursively();
            const BatchResult result = batch(files, false, format, workers);
            EXPECT_EQ(result.size(), files.size());
            EXPECT_FALSE(result.values().contains(false)) << console;
            for (const QString& name : QDir(out()).entryList(QDir::Files))
                made[workers][name] = testing_support::read_file(out(name));
        }
        if (current_month_and_year() != month)
            GTEST_SKIP() << "the month on the covers changed during the test";
        ASSERT_EQ(made[4].size(), static_cast<std::size_t>(files.size()));
        // A name that four workers did not produce yields empty bytes from the map and so counts
        // as different. Comparing inside EXPECT_TRUE keeps a failure from printing whole
        // documents.
        for (const auto& [name, bytes] : made[1])
            EXPECT_TRUE(made[4][name] == bytes) << name.toStdString() << " differs";
    }
}

TEST_F(BatchConvert, merge_joins_files_in_order_under_the_merge_files_title_with_a_rule_after_each)
{
    // The first file ends without a newline and the second uses CRLF. The second heading must
    // still begin a line of its own, and no carriage return may stay in the text.
    const QStringList files = {input("first.md", "# First heading\nfirst body"),
                               input("second.md", "# Second heading\r\nsecond body\r\n")};
    const BatchResult result = batch(files, true);
    // A merged batch has the single key "merged"; the input paths do not appear in the results.
    EXPECT_EQ(result, (BatchResult{{"merged", true}}));
    EXPECT_EQ(reports, (Reports{{"merged", 100}}));
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList({"merged.docx"}));

    const QStringList text = body(out("merged.docx"));
    // The title is " Merged Temp" with a leading space, which is why two spaces follow the probe's
    // "P[]".
    const qsizetype title = text.indexOf("P[]  Merged Temp{b sz=72 color=39A751}");
    ASSERT_GE(title, 0) << text.join('\n').toStdString();
    const qsizetype toc = text.indexOf("P[] Table of Contents{b sz=32 color=39A751}");
    ASSERT_GT(toc, title);
    // The entries begin two places after the contents heading, so the one body item between them
    // is passed over.
    EXPECT_EQ(text.mid(toc + 2, 2), QStringList({"P[] First heading{b sz=24 color=39A751}",
                                                 "P[] Second heading{b sz=24 color=39A751}"}));
    // The style in the brackets tells the real heading from the contents entry with the same
    // words.
    const qsizetype first = text.indexOf("P[Heading1] First heading");
    ASSERT_GT(first, toc);
    const QStringList rest = text.mid(first);
    // Heading, text and rule for each of two files make six entries, and the lines below index up
    // to rest[5].
    ASSERT_GE(rest.size(), 6);
    EXPECT_EQ(rest.mid(0, 2), QStringList({"P[Heading1] First heading", "P[] first body"}));
    EXPECT_TRUE(rest[2].startsWith(kRule)) << rest[2].toStdString();
    EXPECT_EQ(rest.mid(3, 2), QStringList({"P[Heading1] Second heading", "P[] second body"}));
    EXPECT_TRUE(rest[5].startsWith(kRule)) << rest[5].toStdString();
}

TEST_F(BatchConvert, byte_order_marks_of_merged_files_hide_no_heading)
{
    const QString first = input("first.md", "\xEF\xBB\xBF# First\none\n");
    // This mark ends up in the middle of the joined text, where dropping a mark at the very start
    // would not reach it. Left in place, it would stand before the "#" and turn the heading into
    // plain text.
    const QString second = input("second.md", "\xEF\xBB\xBF# Second\ntwo\n");
    ASSERT_TRUE(batch({first, second}, true).value("merged"));
    const QStringList text = body(out("merged.docx"));
    EXPECT_TRUE(text.contains("P[Heading1] First")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("P[Heading1] Second")) << text.join('\n').toStdString();
    EXPECT_TRUE(text.contains("P[] Second{b sz=24 color=39A751}")) << "listed in the contents";
    EXPECT_FALSE(text.join('\n').contains(QChar(0xFEFF)));

    ASSERT_TRUE(batch({first, second}, true, "pdf").value("merged"));
    // For the PDF the headings are looked up in the outline, which qpdf prints as JSON.
    const auto outline = testing_support::run_process(
        "qpdf", {"--json=2", "--json-key=outlines", out("merged.pdf")});
    EXPECT_TRUE(outline.out.contains("\"title\": \"First\"")) << outline.out.toStdString();
    EXPECT_TRUE(outline.out.contains("\"title\": \"Second\"")) << outline.out.toStdString();
}

TEST_F(BatchConvert, a_file_listed_twice_is_merged_twice)
{
    const QString file = input("twice.md", "only line\n");
    ASSERT_TRUE(batch({file, file}, true).value("merged"));
    // Repeated paths are not folded into one: the line appears once for each mention in the list.
    EXPECT_EQ(body(out("merged.docx")).count("P[] only line"), 2);
}

TEST_F(BatchConvert, merge_without_files_makes_a_document_of_cover_and_empty_content)
{
    const BatchResult result = batch({}, true);
    // Unlike a separate batch without files, which reports nothing, an empty merge succeeds and
    // reports 100.
    EXPECT_EQ(result, (BatchResult{{"merged", true}}));
    EXPECT_EQ(reports, (Reports{{"merged", 100}}));
    const Package package(out("merged.docx"));
    EXPECT_EQ(package.bytes("word/document.xml").count("<w:sectPr>"), 2) << "cover section and content section";
    EXPECT_FALSE(docx_probe::describe_body(package).join('\n').contains("Table of Contents"));
}

TEST_F(BatchConvert, a_missing_or_undecodable_file_to_merge_stops_the_batch_before_anything_is_written)
{
    const QString good = input("good.md", "text\n");
    // The first path is never written and the second file is not valid UTF-8. Both follow a good
    // file, so the error arises when there is already something to merge.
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
        // A folder that does not exist lists as empty too, so this holds whether or not the batch
        // got as far as creating it.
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
    // On Unix, Qt takes its temporary path from TMPDIR, so temporary folders made through Qt
    // during the two batches land in temp_root, where leftovers can be listed.
    qputenv("TMPDIR", temp_root.path().toUtf8());

    const QByteArray users_text = "# The user's own notes\n";
    write_file(out("_merged_temp.md"), users_text);
    const QString other = input("other.md", "# Other\n");

    const BatchResult made = batch({out("_merged_temp.md"), other}, true);
    // A folder where the document should go makes the merged conversion fail.
    QDir().mkpath(out("merged.pdf"));
    const BatchResult failed = batch({other}, true, "pdf");

    // Restored before any expectation is checked, and nothing since the change can return early,
    // so later tests do not inherit a deleted folder. qgetenv gives a null array for an unset
    // variable, which is then removed again instead of staying set but empty.
    qputenv("TMPDIR", saved_tmpdir);
    if (saved_tmpdir.isNull())
        qunsetenv("TMPDIR");

    EXPECT_EQ(made, (BatchResult{{"merged", true}}));
    EXPECT_EQ(failed, (BatchResult{{"merged", false}}));
    EXPECT_EQ(testing_support::read_file(out("_merged_temp.md")), users_text);
    const QStringList text = body(out("merged.docx"));
    EXPECT_TRUE(text.contains("P[Heading1] The user's own notes"));
    EXPECT_TRUE(text.contains("P[Heading1] Other"));
    // The "merged.pdf" in this list is the folder made above, still there after the failed
    // conversion. Hidden entries are included, so a leftover dot file would show.
    EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"_merged_temp.md", "merged.docx", "merged.pdf"}));
    EXPECT_EQ(QDir(temp_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace

// The conversion job on its thread: the signals it emits, in order, and the documents it leaves.
#include "core/convert/conversion_job.h"
#include "core/convert/conversion_thread.h"
#include "core/convert/converter.h"
#include "core/markdown/source_text.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"
#include "support/write_faults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

using testing_support::write_file;

// Drives the real thread once from start to end, with the output going beside the input.
TEST(ConversionThreadSmoke, one_file_both_formats_reports_in_order_and_writes_both)
{
    QTemporaryDir dir;
    write_file(dir.filePath("in/notes.md"), "# Title\n\nSome *text*.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    // Shared ownership lets the job keep the converter alive while its thread runs.
    auto converter = std::make_shared<MarkdownConverter>();
    ConversionThread job(converter, {dir.filePath("in/notes.md")}, dir.filePath("in"), "both", false, true, 3);
    // The spies are attached before start(), so even the first signal of a fast job is recorded.
    QSignalSpy progress(&job, &ConversionThread::progress);
    QSignalSpy status(&job, &ConversionThread::status);
    QSignalSpy finished(&job, &ConversionThread::finished_signal);
    job.start();
    // Joining the thread rather than QSignalSpy::wait: a fast job can emit before wait() starts
    // counting, which then waits for a second signal that never comes.
    ASSERT_TRUE(job.wait(20000));
    QList<int> values;
    for (const auto& args : progress)
        values << args.at(0).toInt();
    // The DOCX fills the lower half of the bar and the PDF the upper half, and 50 appears once
    // where they meet.
    EXPECT_EQ(values, QList<int>({5, 10, 12, 15, 20, 45, 50, 55, 60, 65, 75, 95, 100}));
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status[0].at(0).toString(), "Converting notes.md...");
    EXPECT_EQ(status[1].at(0).toString(), "Converting to PDF...");
    EXPECT_TRUE(finished[0].at(0).toBool());
    // With both formats the result names the DOCX; the PDF has to be looked for separately.
    EXPECT_EQ(finished[0].at(1).toString(), dir.filePath("in/notes.docx"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/notes.pdf")));
    job.wait();
}

namespace {

// A file to create before the job: its path relative to the test folder and its bytes. A path
// ending in "/" is a folder (it stands where a document should go and makes that document fail).
struct Entry {
    QString path;
    // Ignored for a folder. In the lists of inputs, null bytes mean that the file is named to the
    // job but never created; that differs from an empty file.
    QByteArray bytes;
};

const QByteArray kGood = "# Heading\n\nSome *text*.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
// In UTF-8 the byte E9 opens a three-byte sequence and needs two continuation bytes; here a space
// follows, so decoding must fail.
const QByteArray kNotUtf8 = "caf\xe9 au lait\n";

// Every signal of one job, in the order the window receives them: "progress 10",
// "status Converting a.md...", "finished true|false {text}".
struct Signals {
    QStringList events;
    // Counted apart from the list, so that a second final signal is noticed even by tests that
    // look only at the last event.
    int finished_count = 0;
};

// Shared by the plain and the parameterised tests below. Inputs go to "in" and documents to "out",
// both inside one temporary folder.
class JobOnThread : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& relative) const { return dir.filePath(relative); }

    // Creates entries in the order given, relative to the test folder.
    void create(const std::vector<Entry>& entries) const
    {
        for (const Entry& e : entries) {
            if (e.path.endsWith('/')) {
                QDir().mkpath(path(e.path));
                // The file inside keeps the folder from being empty, so it cannot be cleared away
                // by simply removing an empty directory.
                write_file(path(e.path + "inside.txt"), "kept");
            } else {
                write_file(path(e.path), e.bytes);
            }
        }
    }

    // Runs one job to its end and returns its signals. Relative inputs are resolved here, and an
    // empty output folder stands for "out". The folder is not created, because whether the job
    // does that itself is one of the things under test.
    Signals run(const QStringList& files, const QString& format, bool merge = false,
                const std::optional<QString>& merge_name = std::nullopt, const QString& output_dir = QString())
    {
        QStringList paths;
        for (const QString& f : files)
            paths << path(f);
        ConversionThread job(std::make_shared<MarkdownConverter>(), paths,
                             output_dir.isEmpty() ? path("out") : output_dir, format, merge, true, 3, true,
                             merge_name);
        // The lambdas below write into this by reference, so everything queued must be delivered
        // before the function returns.
        Signals seen;
        QObject receiver;  // lives on this thread, so every signal arrives queued
        QObject::connect(&job, &ConversionThread::progress, &receiver,
                         [&](int value) { seen.events << QStringLiteral("progress %1").arg(value); });
        QObject::connect(&job, &ConversionThread::status, &receiver,
                         [&](const QString& text) { seen.events << QStringLiteral("status ") + text; });
        QObject::connect(&job, &ConversionThread::finished_signal, &receiver, [&](bool ok, const QString& text) {
            seen.events << QStringLiteral("finished %1 %2").arg(ok ? "true" : "false", text);
            ++seen.finished_count;
        });
        // A second count of the final signal, independent of the receiver's own.
        QSignalSpy finished(&job, &ConversionThread::finished_signal);
        job.start();
        // This blocks the receiver's thread, so the queued signals pile up until the next line
        // hands them over in the order they were emitted.
        EXPECT_TRUE(job.wait(60000));
        QCoreApplication::sendPostedEvents();  // delivers the queued signals to `receiver`
        EXPECT_EQ(finished.size(), 1);
        return seen;
    }

    // Names in the output folder, folders marked with "/"; empty when it does not exist.
    QStringList listing() const
    {
        // Hidden entries are included so that a leftover temporary file would show up. Sorting is
        // by character code: "Report.pdf" comes before "merged.docx", and "report (2).docx" before
        // "report.docx", since a space precedes a dot. Expected lists have to follow this order.
        QStringList names;
        for (const QFileInfo& info :
             QDir(path("out")).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
            names << info.fileName() + (info.isDir() ? "/" : "");
        return names;
    }

    QTemporaryDir dir;
};

// Writes numbers in the same form as the events recorded by run(), so that both can be joined with
// status lines into one expected list.
QStringList progress_events(std::initializer_list<int> values)
{
    QStringList events;
    for (int v : values)
        events << QStringLiteral("progress %1").arg(v);
    return events;
}

// ---- single-file path ----

struct SingleCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique within its suite.
    const char* name;
    QString format;
    QByteArray input;
    QStringList events;  // without the final "finished"
    bool success;
    QString result;      // success: the output, relative to the test folder; failure: part of the reason
    // Sorted as listing() sorts; empty when the conversion fails.
    QStringList written;
};

// GoogleTest finds this through the argument's namespace; without it, a failing case would be
// printed as raw bytes.
void PrintTo(const SingleCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleFileJob : public JobOnThread, public ::testing::WithParamInterface<SingleCase> {};

// Compares the full sequence of signals, then the final one by itself, because its text is an
// exact path on success and a message known only in part on failure.
TEST_P(SingleFileJob, reports_stages_and_scaled_progress_then_one_result)
{
    const SingleCase& c = GetParam();
    write_file(path("in/notes.md"), c.input);
    // The single-file path does not create its output folder, so the test has to.
    QDir().mkpath(path("out"));
    const Signals seen = run({"in/notes.md"}, c.format);
    // Fatal, since last() below must not be called on an empty list.
    ASSERT_FALSE(seen.events.isEmpty());
    EXPECT_EQ(seen.events.mid(0, seen.events.size() - 1), c.events);
    if (c.success) {
        EXPECT_EQ(seen.events.last(), "finished true " + path(c.result));
    } else {
        // The converter's reason, naming the file, rather than an empty text.
        EXPECT_TRUE(seen.events.last().startsWith("finished false ")) << seen.events.last().toStdString();
        EXPECT_TRUE(seen.events.last().contains(c.result)) << seen.events.last().toStdString();
        EXPECT_TRUE(seen.events.last().contains(path("in/notes.md"))) << seen.events.last().toStdString();
    }
    EXPECT_EQ(seen.finished_count, 1);
    // For the failing cases this expects an empty folder, so not even a partly written file may
    // remain.
    EXPECT_EQ(listing(), c.written);
}

// In "both", each format's own percentages are halved and the PDF's are moved up by 50. The DOCX
// steps 10, 20, 25, 30, 40, 90, 100 become 5, 10, 12, 15, 20, 45, 50, with 25 / 2 rounded down to
// 12; the PDF steps 10, 20, 30, 50, 90, 100 become 55, 60, 65, 75, 95, 100.
INSTANTIATE_TEST_SUITE_P(
    Formats, SingleFileJob,
    ::testing::Values(
        SingleCase{"docx", "docx", kGood,
                   QStringList{"status Converting notes.md..."} + progress_events({10, 20, 25, 30, 40, 90, 100}),
                   true, "out/notes.docx", {"notes.docx"}},
        SingleCase{"pdf", "pdf", kGood,
                   QStringList{"status Converting notes.md..."} + progress_events({10, 20, 30, 50, 90, 100}), true,
                   "out/notes.pdf", {"notes.pdf"}},
        SingleCase{"both", "both", kGood,
                   QStringList{"status Converting notes.md..."} + progress_events({5, 10, 12, 15, 20, 45, 50}) +
                       QStringList{"status Converting to PDF..."} + progress_events({55, 60, 65, 75, 95, 100}),
                   true, "out/notes.docx", {"notes.docx", "notes.pdf"}},
        // The DOCX fails on reading, so no PDF is attempted.
        SingleCase{"both_not_utf8", "both", kNotUtf8,
                   QStringList{"status Converting notes.md..."} + progress_events({5}), false, "not valid UTF-8", {}},
        SingleCase{"pdf_not_utf8", "pdf", kNotUtf8,
                   QStringList{"status Converting notes.md..."} + progress_events({10}), false, "not valid UTF-8",
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- batch path ----

struct BatchCase {
    const char* name;
    std::vector<Entry> inputs;  // created before the job unless their bytes are null
    QString format;
    bool merge;
    // Unset and empty both lead to the name "merged".
    std::optional<QString> merge_name;
    // Paths relative to the test folder, so they begin with "out/".
    std::vector<Entry> existing;  // already in the output folder before the job
    QStringList events;           // without the final "finished"
    bool success;
    // A batch in which some documents fail still reports its output folder, so a failing case may
    // leave this empty. It is set when the whole job stops with a message.
    QString error;       // the result text contains this when set; otherwise it is the output folder
    QStringList listing; // the output folder afterwards
    // Written with the leading "out/", unlike the bare names in `listing`.
    QStringList kept;    // files of `existing` that must keep their bytes
    // Defaults to false so that the cases can leave it out.
    bool no_folder = false;  // the output folder must not even be created
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class BatchJob : public JobOnThread, public ::testing::WithParamInterface<BatchCase> {};

// Checks three things for every mode: the signals, the names in the output folder and who wrote
// the contents.
TEST_P(BatchJob, reports_and_writes_exactly_this_jobs_documents)
{
    const BatchCase& c = GetParam();
    QStringList files;
    for (const Entry& e : c.inputs) {
        // A missing input is still passed to the job; only its creation is skipped.
        if (!e.bytes.isNull())
            create({e});
        files << e.path;
    }
    create(c.existing);

    const Signals seen = run(files, c.format, c.merge, c.merge_name);
    EXPECT_EQ(seen.finished_count, 1);
    ASSERT_FALSE(seen.events.isEmpty());
    EXPECT_EQ(seen.events.mid(0, seen.events.size() - 1), c.events);
    const QString finished = seen.events.last();
    // With no expected error the whole text is compared, so "finished false" followed by the
    // output folder is a valid ending for a batch with a failed document.
    if (c.error.isEmpty()) {
        EXPECT_EQ(finished, QStringLiteral("finished %1 %2").arg(c.success ? "true" : "false", path("out")));
    } else {
        EXPECT_TRUE(finished.startsWith("finished false ")) << finished.toStdString();
        EXPECT_TRUE(finished.contains(c.error)) << finished.toStdString();
    }
    EXPECT_EQ(listing(), c.listing);
    // listing() is empty both for an empty folder and for none, so the absence of the folder needs
    // a check of its own.
    if (c.no_folder) {
        EXPECT_FALSE(QFileInfo::exists(path("out")));
    }

    // Stale files keep their bytes; every other document is one this job wrote.
    for (const Entry& e : c.existing) {
        if (c.kept.contains(e.path)) {
            EXPECT_EQ(testing_support::read_file(path(e.path)), e.bytes) << e.path.toStdString();
        }
    }
    for (const QString& name : c.listing) {
        const QString relative = "out/" + name;
        // Folders have no bytes to read, and kept files hold placeholder text that would not pass
        // as a document.
        if (name.endsWith('/') || c.kept.contains(relative))
            continue;
        // A DOCX is a ZIP archive and starts with PK\x03\x04; a PDF starts with %PDF. This also
        // proves replacement: had "an earlier report" stayed in place, its first bytes would be
        // "an e".
        const QByteArray head = testing_support::read_file(path(relative)).left(4);
        if (name.endsWith(".docx")) {
            EXPECT_EQ(head, "PK\x03\x04") << name.toStdString();
        } else if (name.endsWith(".pdf")) {
            EXPECT_EQ(head, "%PDF") << name.toStdString();
        }
    }
    // Nothing besides the documents appears beside the inputs either.
    for (const QFileInfo& info : QDir(path("in")).entryInfoList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(info.fileName().endsWith(".md")) << info.fileName().toStdString();
}

const QStringList kBatchOf1 = {"status Batch converting 1 files..."};
const QStringList kBatchOf2 = {"status Batch converting 2 files..."};
const QStringList kBatchOf3 = {"status Batch converting 3 files..."};
const QStringList kToPdf = {"status Converting to PDF..."};
const std::vector<Entry> kThree = {{"in/a.md", kGood}, {"in/b.md", kGood}, {"in/c.md", kGood}};
// Short inputs are enough for merging, since these cases look at the names and first bytes of the
// results and not at their text.
const std::vector<Entry> kTwo = {{"in/a.md", "# From a\n"}, {"in/b.md", "# From b\n"}};
// Part of the refusal used for the names "." and "..". Searching for the name itself would prove
// little, as a dot turns up in almost any message that mentions a file.
const QString kBadName = "plain file name";

// Progress is the share of documents dealt with, rounded down: three PDFs give 33, 66, 100, and
// three files in both formats make six steps, 16, 33, 50, 66, 83, 100. A merged document is one
// step per format, hence 100 alone or 50 and 100. A document that fails still counts as a step,
// but a merge that cannot read an input or refuses its name ends before any progress. Without
// files, a separate batch fails while a merge writes an empty document.
INSTANTIATE_TEST_SUITE_P(
    Modes, BatchJob,
    ::testing::Values(
        // One file with merge on still takes the batch path.
        BatchCase{"one_file_merged", {{"in/a.md", kGood}}, "docx", true, std::nullopt, {},
                  kBatchOf1 + progress_events({100}), true, "", {"merged.docx"}, {}},
        BatchCase{"three_pdf", kThree, "pdf", false, std::nullopt, {}, kBatchOf3 + progress_events({33, 66, 100}),
                  true, "", {"a.pdf", "b.pdf", "c.pdf"}, {}},
        BatchCase{"three_pdf_one_fails", {{"in/a.md", kGood}, {"in/b.md", kNotUtf8}, {"in/c.md", kGood}}, "pdf",
                  false, std::nullopt, {}, kBatchOf3 + progress_events({33, 66, 100}), false, "",
                  {"a.pdf", "c.pdf"}, {}},
        // With both formats the bar runs through both passes, one step per document.
        BatchCase{"three_both", kThree, "both", false, std::nullopt, {},
                  kBatchOf3 + progress_events({16, 33, 50}) + kToPdf + progress_events({66, 83, 100}), true, "",
                  {"a.docx", "a.pdf", "b.docx", "b.pdf", "c.docx", "c.pdf"}, {}},
        BatchCase{"three_both_one_pdf_fails", kThree, "both", false, std::nullopt, {{"out/b.pdf/", {}}},
                  kBatchOf3 + progress_events({16, 33, 50}) + kToPdf + progress_events({66, 83, 100}), false, "",
                  {"a.docx", "a.pdf", "b.docx", "b.pdf/", "c.docx", "c.pdf"}, {}},
        BatchCase{"no_files_separate", {}, "docx", false, std::nullopt, {}, {"status Batch converting 0 files..."},
                  false, "", {}, {}},
        BatchCase{"merge_no_files", {}, "docx", true, QString("Empty"), {},
                  QStringList{"status Batch converting 0 files..."} + progress_events({100}), true, "",
                  {"Empty.docx"}, {}},
        BatchCase{"merge_without_name", kTwo, "docx", true, std::nullopt, {}, kBatchOf2 + progress_events({100}),
                  true, "", {"merged.docx"}, {}},
        BatchCase{"merge_with_empty_name", kTwo, "pdf", true, QString(""), {}, kBatchOf2 + progress_events({100}),
                  true, "", {"merged.pdf"}, {}},
        BatchCase{"merge_with_name_replaces_earlier_file", kTwo, "docx", true, QString("Report"),
                  {{"out/Report.docx", "an earlier report"}}, kBatchOf2 + progress_events({100}), true, "",
                  {"Report.docx"}, {}},
        BatchCase{"merge_named_merged", kTwo, "docx", true, QString("merged"), {},
                  kBatchOf2 + progress_events({100}), true, "", {"merged.docx"}, {}},
        BatchCase{"merge_missing_input", {{"in/a.md", kGood}, {"in/missing.md", {}}}, "docx", true,
                  QString("Report"), {}, kBatchOf2, false, "missing.md", {}, {}},
        // The user's own "_merged_temp.md" survives, even as an input.
        BatchCase{"merge_keeps_users_merge_file",
                  {{"out/_merged_temp.md", "# Mine\n"}, {"in/a.md", kGood}},
                  "docx", true, std::nullopt, {}, kBatchOf2 + progress_events({100}), true, "",
                  {"_merged_temp.md", "merged.docx"}, {"out/_merged_temp.md"}},
        // "Both" with merge makes both merged documents, both under the merge name.
        BatchCase{"both_merged", kTwo, "both", true, std::nullopt, {},
                  kBatchOf2 + progress_events({50}) + kToPdf + progress_events({100}), true, "", {"merged.docx", "merged.pdf"}, {}},
        BatchCase{"both_merged_named", kTwo, "both", true, QString("Book"),
                  {{"out/Book.pdf", "an earlier book"}}, kBatchOf2 + progress_events({50}) + kToPdf +
                      progress_events({100}), true, "",
                  {"Book.docx", "Book.pdf"}, {}},
        // A named merge writes only its own documents: the user's "merged" files keep their bytes.
        BatchCase{"named_merge_beside_users_merged_files", kTwo, "both", true, QString("Report"),
                  {{"out/merged.docx", "the user's merged.docx"}, {"out/merged.pdf", "the user's merged.pdf"}},
                  kBatchOf2 + progress_events({50}) + kToPdf + progress_events({100}), true, "",
                  {"Report.docx", "Report.pdf", "merged.docx", "merged.pdf"}, {"out/merged.docx", "out/merged.pdf"}},
        BatchCase{"failed_named_merge_writes_nothing_else", kTwo, "docx", true, QString("Report"),
                  {{"out/Report.docx/", {}}, {"out/merged.docx", "the user's merged.docx"}},
                  kBatchOf2 + progress_events({100}), false, "", {"Report.docx/", "merged.docx"}, {"out/merged.docx"}},
        BatchCase{"failed_merged_pdf_keeps_the_docx", kTwo, "both", true, QString("Report"),
                  {{"out/Report.pdf/", {}}}, kBatchOf2 + progress_events({50}) + kToPdf + progress_events({100}), false, "",
                  {"Report.docx", "Report.pdf/"}, {}},
        BatchCase{"stale_merged_docx_of_pdf_merge_stays", kTwo, "pdf", true, QString("Report"),
                  {{"out/merged.docx", "stale"}, {"out/Report.docx", "the user's report"}},
                  kBatchOf2 + progress_events({100}), true, "", {"Report.docx", "Report.pdf", "merged.docx"},
                  {"out/Report.docx", "out/merged.docx"}},
        // A merge name that is not a plain file name fails at once; nothing is written.
        BatchCase{"merge_name_with_slash", kTwo, "docx", true, QString("a/b"), {}, kBatchOf2, false, "\"a/b\"", {},
                  {}, true},
        BatchCase{"merge_name_dot_dot", kTwo, "both", true, QString(".."), {}, kBatchOf2, false, kBadName, {}, {}, true},
        BatchCase{"merge_name_dot", kTwo, "pdf", true, QString("."), {}, kBatchOf2, false, kBadName, {}, {}, true},
        BatchCase{"merge_name_with_backslash", kTwo, "docx", true, QString("x\\y"), {}, kBatchOf2, false,
                  "\"x\\y\"", {}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The message must reach the window unchanged, whatever its wording.
TEST_F(JobOnThread, a_missing_merge_input_ends_with_the_reading_errors_message)
{
    write_file(path("in/a.md"), kGood);
    QString expected;
    // Obtains the expected text from the reader itself, so this test need not be edited when the
    // wording changes.
    try {
        read_markdown_file(path("in/missing.md"));
    } catch (const std::runtime_error& e) {
        expected = QString::fromUtf8(e.what());
    }
    // If the reader did not throw, the text would still be empty; stopping here says so plainly.
    ASSERT_FALSE(expected.isEmpty());
    const Signals seen = run({"in/a.md", "in/missing.md"}, "docx", true);
    EXPECT_EQ(seen.events.last(), "finished false " + expected);
}

// A document the user made read-only is kept, whichever mode would write it, and the refusal
// reads the same.
TEST_F(JobOnThread, read_only_document_is_kept_alike_in_every_mode)
{
    write_file(path("in/a.md"), "# From a\n");
    write_file(path("in/b.md"), "# From b\n");
    // The target is the document each mode would write. For "separate" it is the second of two, so
    // the first can still be written while the batch as a whole counts as failed.
    const struct {
        const char* name;
        QStringList files;
        bool merge;
        std::optional<QString> merge_name;
        QString target;
    } cases[] = {
        {"one file", {"in/a.md"}, false, std::nullopt, "out/a.docx"},
        {"separate", {"in/a.md", "in/b.md"}, false, std::nullopt, "out/b.docx"},
        {"merged", {"in/a.md", "in/b.md"}, true, std::nullopt, "out/merged.docx"},
        {"merged under a name", {"in/a.md", "in/b.md"}, true, QString("Report"), "out/Report.docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty output folder, so the protected file of the case before
        // cannot influence this one.
        QDir(path("out")).removeRecursively();
        write_file(path(c.target), "the user's own document");
        // Read permissions alone, without a write bit for anybody.
        ASSERT_TRUE(QFile::setPermissions(path(c.target),
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Must exist before the job runs, because the refusal is looked for in what is printed to
        // the console.
        testing_support::StreamCapture console;
        const Signals seen = run(c.files, "docx", c.merge, c.merge_name);
        const std::string printed = console.text();
        EXPECT_TRUE(seen.events.last().startsWith("finished false")) << seen.events.last().toStdString();
        EXPECT_EQ(testing_support::read_file(path(c.target)), "the user's own document");
        const std::string refusal =
            QStringLiteral("Conversion error: Cannot write '%1': the file is read-only").arg(path(c.target)).toStdString();
        // Searched for and not compared whole, since other lines may be printed around it.
        EXPECT_NE(printed.find(refusal), std::string::npos) << printed;
    }
}

// The window's job refuses like the command line: an output that is a link to an input would
// write the document over the Markdown file.
TEST_F(JobOnThread, an_output_landing_on_an_input_ends_the_job_before_anything_is_written)
{
    write_file(path("in/a.md"), "# From a\n");
    ASSERT_TRUE(QDir().mkpath(path("out")));
    // The first argument is the file pointed to and the second the link, so "out/a.pdf" leads to
    // the Markdown file itself.
    ASSERT_TRUE(QFile::link(path("in/a.md"), path("out/a.pdf")));
    const Signals seen = run({"in/a.md"}, "both");
    // Not even a status line may come before the refusal, which shows that the check happens
    // before the work begins.
    ASSERT_EQ(seen.events.size(), 1) << seen.events.join(" | ").toStdString();
    EXPECT_TRUE(seen.events.last().startsWith("finished false The input '" + path("in/a.md") + "' is the same file"))
        << seen.events.last().toStdString();
    EXPECT_EQ(testing_support::read_file(path("in/a.md")), "# From a\n");
    // The link is all there is: the DOCX was not written either, although nothing stood in its
    // way.
    EXPECT_EQ(listing(), QStringList({"a.pdf"}));
}

TEST_F(JobOnThread, same_stem_inputs_get_distinct_documents_that_the_outcome_names)
{
    write_file(path("in/x/report.md"), "# First\n");
    write_file(path("in/y/report.md"), "# Second\n");
    MarkdownConverter converter;
    ConversionRequest request;
    request.files = {path("in/x/report.md"), path("in/y/report.md")};
    request.output_dir = path("out");
    request.output_format = "both";
    // Run directly, without a thread, so that the outcome with its list of documents can be
    // examined.
    const ConversionOutcome outcome = ConversionJob(converter, request, {}).run();
    EXPECT_TRUE(outcome.success) << outcome.result.toStdString();
    EXPECT_EQ(listing(), QStringList({"report (2).docx", "report (2).pdf", "report.docx", "report.pdf"}));
    QStringList outputs;
    for (const DocumentResult& d : outcome.documents)
        outputs << QFileInfo(d.input).dir().dirName() + " -> " + QFileInfo(d.output).fileName();
    // Documents are listed pass by pass, every DOCX before the first PDF. Both formats of the
    // second file carry the same "(2)".
    EXPECT_EQ(outputs, QStringList({"x -> report.docx", "y -> report (2).docx", "x -> report.pdf", "y -> report (2).pdf"}));
    // The plan goes file by file instead, DOCX then PDF for each, so the two lists hold the same
    // documents in a different order.
    EXPECT_EQ(ConversionJob::planned_outputs(request),
              QStringList({path("out/report.docx"), path("out/report.pdf"), path("out/report (2).docx"),
                           path("out/report (2).pdf")}));
    // The names alone would not show a mix-up; the text proves that each document came from its
    // own input.
    EXPECT_TRUE(pdf_probe::page_texts(path("out/report.pdf")).join('\n').contains("First"));
    EXPECT_TRUE(pdf_probe::page_texts(path("out/report (2).pdf")).join('\n').contains("Second"));
}

// The request's `jobs` decides which threads write a batch's documents: one keeps every write on the
// job's own thread; more spread them over at most that many workers.
TEST_F(JobOnThread, jobs_decides_how_many_threads_write_the_documents)
{
    ConversionRequest request;
    for (int i = 0; i < 6; ++i) {
        write_file(path(QStringLiteral("in/f%1.md").arg(i)), kGood);
        request.files << path(QStringLiteral("in/f%1.md").arg(i));
    }
    request.output_format = "pdf";
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        std::mutex mutex;
        std::set<std::thread::id> writers;
        // Returning 0 lets the step go ahead, so the hook only watches. It is declared after the
        // mutex and the set it captures and is therefore removed before they are destroyed.
        testing_support::FaultGuard record([&](WriteStep step, const QString&) {
            // Several workers may call the hook at the same time, and the set is not made for
            // concurrent inserts.
            std::lock_guard<std::mutex> lock(mutex);
            if (step == WriteStep::Rename)
                writers.insert(std::this_thread::get_id());
            return 0;
        });
        // A folder per round, so the second round does not meet the documents of the first.
        request.output_dir = path(QStringLiteral("out%1").arg(jobs));
        request.jobs = jobs;
        MarkdownConverter converter;
        EXPECT_TRUE(ConversionJob(converter, request, {}).run().success);
        const std::thread::id caller = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_GE(writers.size(), 1u);
        // With one job the caller writes everything. With two, the caller writes nothing and one
        // or two workers do: a single fast worker might take all six files, so exactly two cannot
        // be demanded.
        if (jobs == 1) {
            EXPECT_EQ(writers, std::set<std::thread::id>{caller});
        } else {
            EXPECT_EQ(writers.count(caller), 0u);
            EXPECT_LE(writers.size(), 2u);
        }
    }
}

// The window creates the folder for the single-file path; the batch path creates it itself.
TEST_F(JobOnThread, single_file_path_creates_no_folder_and_batch_path_does)
{
    write_file(path("in/a.md"), kGood);
    const Signals single = run({"in/a.md"}, "docx");
    EXPECT_TRUE(single.events.last().startsWith("finished false ")) << single.events.last().toStdString();
    // The reason must name the document that could not be written, not the input.
    EXPECT_TRUE(single.events.last().contains(path("out/a.docx"))) << single.events.last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out")));

    // Turning merge on sends even a single file through the batch path, which here has to create
    // two levels of folders.
    const Signals batch = run({"in/a.md"}, "docx", true, std::nullopt, path("out/deeper"));
    EXPECT_EQ(batch.events.last(), "finished true " + path("out/deeper"));
    EXPECT_TRUE(QFileInfo::exists(path("out/deeper/merged.docx")));
}

// ---- why a document was not written ----

struct FailedDocumentsCase {
    const char* name;
    // As in BatchCase, null bytes leave the input out so that reading it fails.
    std::vector<Entry> inputs;  // created before the job unless their bytes are null
    QString format;
    bool merge;
    std::vector<Entry> existing;  // in the output folder before the job
    // Each document that was not written: its output file name and a part of its reason.
    std::vector<std::pair<QString, QString>> failed;
};

void PrintTo(const FailedDocumentsCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailedDocuments : public JobOnThread, public ::testing::WithParamInterface<FailedDocumentsCase> {};

// Calls the job directly to see the reason kept for each document, which the final signal of a
// batch does not carry.
TEST_P(FailedDocuments, carry_the_converters_reason)
{
    const FailedDocumentsCase& c = GetParam();
    ConversionRequest request;
    for (const Entry& e : c.inputs) {
        if (!e.bytes.isNull())
            create({e});
        request.files << path(e.path);
    }
    create(c.existing);
    request.output_dir = path("out");
    request.output_format = c.format;
    request.merge = c.merge;
    MarkdownConverter converter;
    const ConversionOutcome outcome = ConversionJob(converter, request, {}).run();

    EXPECT_FALSE(outcome.success);
    std::vector<std::pair<QString, QString>> failed;
    for (const DocumentResult& d : outcome.documents) {
        // A written document must not carry a reason, so an error left over from another file
        // would be noticed here.
        if (d.written) {
            EXPECT_TRUE(d.error.isEmpty()) << d.output.toStdString();
            continue;
        }
        failed.push_back({QFileInfo(d.output).fileName(), d.error});
    }
    // Fatal, because the loop below indexes both lists with the same counter; the order of the
    // failures counts as well.
    ASSERT_EQ(failed.size(), c.failed.size());
    for (std::size_t i = 0; i < failed.size(); ++i) {
        EXPECT_EQ(failed[i].first, c.failed[i].first);
        EXPECT_TRUE(failed[i].second.contains(c.failed[i].second))
            << failed[i].first.toStdString() << ": " << failed[i].second.toStdString();
    }
}

// A missing input appears once per format, first as DOCX and then as PDF. Where a folder stands in
// the way, the expected reason is just the document's name, which leaves the rest of the wording
// to the converter.
INSTANTIATE_TEST_SUITE_P(
    Batches, FailedDocuments,
    ::testing::Values(
        FailedDocumentsCase{"deleted_input_fails_both_formats",
                            {{"in/a.md", kGood}, {"in/gone.md", {}}, {"in/c.md", kGood}}, "both", false, {},
                            {{"gone.docx", "No such file"}, {"gone.pdf", "No such file"}}},
        FailedDocumentsCase{"each_file_its_own_reason",
                            {{"in/a.md", kNotUtf8}, {"in/b.md", kGood}, {"in/c.md", {}}}, "pdf", false, {},
                            {{"a.pdf", "not valid UTF-8"}, {"c.pdf", "No such file"}}},
        FailedDocumentsCase{"only_the_pdf_cannot_be_written", {{"in/a.md", kGood}, {"in/b.md", kGood}}, "both", false,
                            {{"out/b.pdf/", {}}}, {{"b.pdf", "b.pdf"}}},
        FailedDocumentsCase{"merged_document_in_the_way", {{"in/a.md", kGood}, {"in/b.md", kGood}}, "docx", true,
                            {{"out/merged.docx/", {}}}, {{"merged.docx", "merged.docx"}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

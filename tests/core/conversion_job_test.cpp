/*
 * Runs one Markdown file through ConversionThread with format "both" and checks the progress
 * values, the status texts, the finished signal and the files on disk.
 */
#include "core/conversion_thread.h"
#include "core/converter.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::write_file;

TEST(ConversionThreadSmoke, one_file_both_formats_reports_in_order_and_writes_both)
{
    QTemporaryDir dir;
    write_file(dir.filePath("in/notes.md"), "# Title\n\nSome *text*.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    auto converter = std::make_shared<MarkdownConverter>();
    ConversionThread job(converter, {dir.filePath("in/notes.md")}, dir.filePath("in"), "both", false, true, 3);
    // All three spies are attached before start(), so early reports are recorded too.
    QSignalSpy progress(&job, &ConversionThread::progress);
    QSignalSpy status(&job, &ConversionThread::status);
    QSignalSpy finished(&job, &ConversionThread::finished_signal);
    job.start();
    ASSERT_TRUE(finished.wait(20000));
    QList<int> values;
    for (const auto& args : progress)
        values << args.at(0).toInt();
    EXPECT_EQ(values, QList<int>({5, 10, 12, 15, 20, 45, 50, 55, 60, 65, 75, 95, 100}));
    // An assertion, because the next two lines index the list.
    ASSERT_EQ(status.size(), 2);
    EXPECT_EQ(status[0].at(0).toString(), "Converting notes.md...");
    EXPECT_EQ(status[1].at(0).toString(), "Converting to PDF...");
    EXPECT_TRUE(finished[0].at(0).toBool());
    EXPECT_EQ(finished[0].at(1).toString(), dir.filePath("in/notes.docx"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/notes.pdf")));
    // The signal may arrive while the thread is still running; waiting here keeps job from being
    // destroyed under it.
    job.wait();
}

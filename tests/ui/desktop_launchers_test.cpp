/*
 * Checks the commands that reveal or open a file, first as plain values per platform, then through
 * a recording launcher, and last by starting real processes. The launcher behind
 * open_file_location is swapped just for that one call and then put back.
 */
#include "ui/desktop_launchers.h"

#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Desktop, reveal_commands_per_platform)
{
    const LaunchCommand linux_cmd = location_command("/home/user/out/report.docx", DesktopPlatform::Other);
    EXPECT_EQ(linux_cmd.program, "xdg-open");
    EXPECT_EQ(linux_cmd.arguments, QStringList{"/home/user/out"});

    // The path is tidied first: the doubled slash and sub/.. fold away, and slashes become
    // backslashes.
    const LaunchCommand windows_cmd = location_command("C:/out//sub/../report.docx", DesktopPlatform::Windows);
    EXPECT_EQ(windows_cmd.program, "explorer");
    EXPECT_EQ(windows_cmd.arguments, QStringList({"/select,", "C:\\out\\report.docx"}));

    const LaunchCommand mac_cmd = location_command("/Users/me/My Docs/a.pdf", DesktopPlatform::MacOS);
    EXPECT_EQ(mac_cmd.program, "open");
    EXPECT_EQ(mac_cmd.arguments, QStringList({"-R", "/Users/me/My Docs/a.pdf"}));

    EXPECT_EQ(open_command("/tmp/a b.docx", DesktopPlatform::Other).arguments, QStringList{"/tmp/a b.docx"});
}

TEST(Desktop, open_file_location_hands_the_folder_to_the_launcher_as_one_argument)
{
    LaunchCommand seen;
    const LauncherFn previous = set_launcher_for_testing([&seen](const LaunchCommand& c) { seen = c; });
    open_file_location("/tmp/with space; rm -rf x/report.docx");
    // The lambda refers to the local seen, so the former launcher must be back before this test
    // returns.
    set_launcher_for_testing(previous);
    EXPECT_EQ(seen.program, "xdg-open");
    EXPECT_EQ(seen.arguments, QStringList{"/tmp/with space; rm -rf x"});
}

TEST(Desktop, a_launcher_that_cannot_start_fails_the_call)
{
    EXPECT_THROW(run_launcher({"velmor-no-such-program", {"x"}}), std::runtime_error);
}

TEST(Desktop, a_detached_launcher_that_cannot_start_fails_the_call)
{
    EXPECT_THROW(run_launcher_detached({"velmor-no-such-program", {"x"}}), std::runtime_error);
}

TEST(Desktop, a_detached_launcher_gets_its_argument_whole)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("seen.txt");
    const QString folder = dir.filePath("log folder; with blanks");
    // After the script, sh takes the next argument as $0 and the one after as $1, so the folder
    // arrives as data and its semicolon is not parsed.
    run_launcher_detached({"/bin/sh", {"-c", "printf '%s' \"$1\" > \"$0\"", out, folder}});
    // The shell creates the file before printf fills it, so waiting for mere existence could read
    // it empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(out).size() > 0; }, 10000));
    EXPECT_EQ(QString::fromUtf8(testing_support::read_file(out)), folder);
}

// WatchModeManager with the platform's notifier, real files and real timing.
#include "core/watch/watcher.h"

#include "core/watch/watch_test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace {

using namespace watch_test;

// Time allowed for events that should not lead to a call to show up anyway.
constexpr double kQuietCheck = 0.4;

// Gives each test a folder, an existing file and an empty log, but no manager. Tests create
// managers as locals, so these are destroyed before the folder is removed.
class WatchModeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        notes = folder + QStringLiteral("/notes.md");
        write_in_place(notes, "# first\n");
        log = std::make_shared<CallLog>();
    }

    QTemporaryDir dir;
    QString folder;
    QString notes;
    std::shared_ptr<CallLog> log;
};

TEST_F(WatchModeManagerTest, status_follows_start_and_stop)
{
    WatchModeManager manager;
    EXPECT_FALSE(manager.observer);
    EXPECT_EQ(manager.get_status().value("is_watching"), QVariant(false));
    EXPECT_TRUE(manager.get_status().value("watched_file").isNull());

    // Stopping before a start must be harmless, so callers need not check the state first.
    manager.stop_watching(); // nothing watched: no effect
    EXPECT_FALSE(manager.is_watching);

    // Has two redundant parts, so the status check below can tell the given text from its
    // normalised form "/notes.md".
    const QString given = folder + QStringLiteral("//./notes.md");
    manager.start_watching(given, CallLog::recorder(log));
    const QVariantMap watching = manager.get_status();
    EXPECT_EQ(watching.value("is_watching"), QVariant(true));
    EXPECT_EQ(watching.value("watched_file"), QVariant(given)); // as given, not normalised
    EXPECT_TRUE(manager.observer);
    EXPECT_TRUE(manager._callback);

    manager.stop_watching();
    const QVariantMap stopped = manager.get_status();
    EXPECT_EQ(stopped.value("is_watching"), QVariant(false));
    // QVariantMap::value() returns a null QVariant for a missing key as well. This line makes sure
    // the key is still there and that its value, not its absence, is null.
    EXPECT_TRUE(stopped.contains("watched_file"));
    EXPECT_TRUE(stopped.value("watched_file").isNull());
    EXPECT_FALSE(manager.observer);
    // Clearing the callback matters beyond the status: whatever it captured would otherwise live
    // as long as the manager.
    EXPECT_FALSE(manager._callback);
    EXPECT_FALSE(manager.watched_file.has_value());
}

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class SaveStyleTest : public WatchModeManagerTest,
                      public ::testing::WithParamInterface<SaveStyle> {};

TEST_P(SaveStyleTest, one_save_gives_one_call_after_the_file_is_complete)
{
    WatchModeManager manager;
    manager.start_watching(notes, CallLog::recorder(log), 1.0);
    // 8 + 200000 + 1 = 200009 bytes, large enough that a call made too early could find a partly
    // written file.
    const QByteArray saved = QByteArray("# saved\n") + QByteArray(200000, 'x') + "\n";
    GetParam().save(notes, saved);

    ASSERT_TRUE(log->wait_for_count(1));
    pause_s(kQuietCheck);
    const auto calls = log->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, QDir::cleanPath(notes));
    // Compared inside EXPECT_TRUE so that a mismatch does not print 200 KB of text twice.
    EXPECT_TRUE(calls[0].content == saved) << "the callback saw a file still being written";
}

INSTANTIATE_TEST_SUITE_P(Editors, SaveStyleTest, ::testing::ValuesIn(save_styles()),
    [](const ::testing::TestParamInfo<SaveStyle>& info) { return std::string(info.param.name); });

struct Spelling {
    const char* name;
    const char* suffix; // appended to the temporary folder
};

void PrintTo(const Spelling& c, std::ostream* os)
{
    *os << c.name;
}

class SpellingTest : public WatchModeManagerTest,
                     public ::testing::WithParamInterface<Spelling> {};

TEST_P(SpellingTest, watched_path_written_loosely_still_matches)
{
    // Makes "/sub/../notes.md" a path that the file system can follow too, not just one that is
    // right as text.
    QDir(folder).mkdir(QStringLiteral("sub"));
    WatchModeManager manager;
    manager.start_watching(folder + QString::fromUtf8(GetParam().suffix), CallLog::recorder(log));
    write_in_place(notes, "# changed\n");
    ASSERT_TRUE(log->wait_for_count(1));
    // The call carries the normalised path whichever spelling the watch was started with.
    EXPECT_EQ(log->calls()[0].path, notes);
}

INSTANTIATE_TEST_SUITE_P(Paths, SpellingTest,
    ::testing::Values(Spelling{"DoubledSeparator", "//notes.md"},
                      Spelling{"DotSegment", "/./notes.md"},
                      Spelling{"DotDotSegment", "/sub/../notes.md"}),
    [](const ::testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

TEST_F(WatchModeManagerTest, saves_inside_the_delay_give_one_call_with_the_last_save)
{
    WatchModeManager manager;
    manager.start_watching(notes, CallLog::recorder(log), 1.0);
    write_in_place(notes, "# one\n");
    // The second save falls 0.3 s into the 1 s delay and starts it again, so the one call is due
    // about 1.3 s after the first save and finds "# two".
    pause_s(0.3);
    write_in_place(notes, "# two\n");
    ASSERT_TRUE(log->wait_for_count(1, 10.0));
    // Longer than the delay, so a separate call for the second save would have shown up by now.
    pause_s(1.5);
    auto calls = log->calls();
    ASSERT_EQ(calls.size(), 1u) << "a save inside the delay was reported on its own";
    EXPECT_EQ(calls[0].content, QByteArray("# two\n"));

    // The earlier quiet period is over, so this save starts a new one and earns its own call.
    write_in_place(notes, "# three\n");
    ASSERT_TRUE(log->wait_for_count(2, 10.0));
    pause_s(kQuietCheck);
    calls = log->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].content, QByteArray("# three\n"));
}

TEST_F(WatchModeManagerTest, changes_of_other_entries_give_no_call)
{
    QDir(folder).mkdir(QStringLiteral("sub"));
    // The nested file has the same name as the watched one, so a match on the name alone would be
    // caught. It is created before the watch starts, so only its later change and removal are
    // under test.
    write_in_place(folder + QStringLiteral("/sub/notes.md"), "# nested\n");
    WatchModeManager manager;
    // With no delay, a wrongly matched event leads to its own call. A longer delay could merge it
    // into the call for the sentinel and hide the mistake.
    manager.start_watching(notes, CallLog::recorder(log), 0.0);

    write_in_place(folder + QStringLiteral("/other.md"), "# other\n");
    write_then_rename(folder + QStringLiteral("/other.md"), "# other again\n");
    write_in_place(folder + QStringLiteral("/sub/notes.md"), "# nested, changed\n");
    QFile::remove(folder + QStringLiteral("/sub/notes.md"));
    QDir(folder).mkdir(QStringLiteral("newdir"));
    QDir(folder).rmdir(QStringLiteral("newdir"));
    QFile(folder).setPermissions(QFile(folder).permissions()); // the folder's own metadata
    pause_s(kQuietCheck);

    // Events arrive in order, so a call caused by the changes above comes before this one.
    write_in_place(notes, "# sentinel\n");
    ASSERT_TRUE(log->wait_for_count(1));
    pause_s(kQuietCheck);
    // A call caused by an earlier change would have read "# first" from the watched file. The
    // number of calls is left open, since one save may be reported more than once when there is no
    // delay.
    for (const Call& call : log->calls())
        EXPECT_EQ(call.content, QByteArray("# sentinel\n"));
}

struct Removal {
    const char* name;
    void (*remove)(const QString& path);
};

void PrintTo(const Removal& c, std::ostream* os)
{
    *os << c.name;
}

// Covers the two ways a file can leave its path. Both must stay silent on the save callback, since
// there is no new content to read.
class RemovalTest : public WatchModeManagerTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalTest, file_leaving_its_path_gives_no_call_until_it_returns)
{
    WatchModeManager manager;
    manager.start_watching(notes, CallLog::recorder(log), 0.0);
    GetParam().remove(notes);
    pause_s(kQuietCheck);
    // Checked before the file is written again, so a call made for the removal cannot be confused
    // with one for the return.
    EXPECT_EQ(log->count(), 0u);

    write_in_place(notes, "# back\n");
    ASSERT_TRUE(log->wait_for_count(1));
    // Looks at every call rather than an exact count, because without a delay the return may be
    // reported more than once.
    for (const Call& call : log->calls()) {
        EXPECT_TRUE(call.file_existed);
        EXPECT_EQ(call.content, QByteArray("# back\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RemovalTest,
    ::testing::Values(Removal{"Deleted", [](const QString& p) { QFile::remove(p); }},
                      Removal{"RenamedAway", [](const QString& p) { QFile::rename(p, p + ".bak"); }}),
    [](const ::testing::TestParamInfo<Removal>& info) { return std::string(info.param.name); });

TEST_F(WatchModeManagerTest, restart_on_second_file_reports_only_it_and_at_once)
{
    const QString second = folder + QStringLiteral("/second.md");
    write_in_place(second, "# second\n");
    // Keeps a separate log for each watch, so a late call can be traced to the watch that made it.
    auto first_log = log;
    auto second_log = std::make_shared<CallLog>();

    WatchModeManager manager;
    manager.start_watching(notes, CallLog::recorder(first_log), 1.0);
    write_in_place(notes, "# first, saved\n");
    // The first save has to be reported before the restart. Otherwise the restart could drop its
    // pending call, and the count of 1 checked at the end would not hold.
    ASSERT_TRUE(first_log->wait_for_count(1));

    // The first watch ends at once: its file's later saves are no longer reported.
    manager.start_watching(second, CallLog::recorder(second_log), 1.0);
    EXPECT_EQ(manager.watched_file, second);
    // Written before the second file and with the same delay, so a first watch that was still
    // running would have its call due before the one waited for below.
    write_in_place(notes, "# first, saved again\n");
    write_in_place(second, "# second, saved\n");
    ASSERT_TRUE(second_log->wait_for_count(1));
    pause_s(kQuietCheck);
    EXPECT_EQ(first_log->count(), 1u);
    ASSERT_EQ(second_log->count(), 1u);
    EXPECT_EQ(second_log->calls()[0].path, second);
}

TEST_F(WatchModeManagerTest, stopped_and_destroyed_managers_report_nothing)
{
    auto stopped_log = std::make_shared<CallLog>();
    auto destroyed_log = std::make_shared<CallLog>();
    // This manager stays alive to the end of the test, so its silence comes from stop_watching()
    // and not from its destructor.
    WatchModeManager stopped;
    stopped.start_watching(notes, CallLog::recorder(stopped_log), 0.0);
    stopped.stop_watching();
    {
        // Never stopped explicitly: leaving the scope has to end the watch.
        WatchModeManager destroyed;
        destroyed.start_watching(notes, CallLog::recorder(destroyed_log), 0.0);
    }

    // A live watch on the same file tells when the save has been seen.
    WatchModeManager live;
    live.start_watching(notes, CallLog::recorder(log), 0.0);
    write_in_place(notes, "# saved\n");
    ASSERT_TRUE(log->wait_for_count(1));
    pause_s(kQuietCheck);
    EXPECT_EQ(stopped_log->count(), 0u);
    EXPECT_EQ(destroyed_log->count(), 0u);
}

struct Unwatchable {
    const char* name;
    const char* relative_file; // under the temporary folder
};

void PrintTo(const Unwatchable& c, std::ostream* os)
{
    *os << c.name;
}

class UnwatchableTest : public WatchModeManagerTest,
                        public ::testing::WithParamInterface<Unwatchable> {};

TEST_P(UnwatchableTest, start_throws_naming_the_folder_and_leaves_not_watching)
{
    // Puts a regular file where the second case needs a folder, so "/plain.txt/notes.md" has a
    // parent that exists but cannot be watched as one. The missing-folder case does not use it.
    write_in_place(folder + QStringLiteral("/plain.txt"), "not a folder");
    const QString file = folder + QString::fromUtf8(GetParam().relative_file);
    // Taken from the text of the path, so it works for a folder that does not exist:
    // "/missing/notes.md" gives the part ending in "/missing".
    const QString bad_folder = QFileInfo(file).path();

    WatchModeManager manager;
    manager.start_watching(notes, CallLog::recorder(log)); // a running watch is replaced anyway
    // Written as try and catch because the message is checked too: it has to name the folder that
    // could not be watched.
    try {
        manager.start_watching(file, CallLog::recorder(log));
        FAIL() << "no error for " << file.toStdString();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(bad_folder.toStdString()), std::string::npos) << e.what();
    }
    // A failed start leaves the same state as a stop, not the state of the watch that ran before.
    EXPECT_FALSE(manager.is_watching);
    EXPECT_FALSE(manager.observer);
    EXPECT_FALSE(manager._callback);
    EXPECT_TRUE(manager.get_status().value("watched_file").isNull());

    // The earlier watch has ended too.
    write_in_place(notes, "# saved\n");
    pause_s(kQuietCheck);
    EXPECT_EQ(log->count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwatchableTest,
    ::testing::Values(Unwatchable{"Missing", "/missing/notes.md"},
                      Unwatchable{"RegularFile", "/plain.txt/notes.md"}),
    [](const ::testing::TestParamInfo<Unwatchable>& info) { return std::string(info.param.name); });

TEST_F(WatchModeManagerTest, start_throws_for_a_folder_without_permission)
{
    // Root may enter a folder whatever its permission bits say, so the expected error would not
    // occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const QString locked = folder + QStringLiteral("/locked");
    QDir(folder).mkdir(QStringLiteral("locked"));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    WatchModeManager manager;
    // EXPECT rather than ASSERT, so that a failure still reaches the last line, which gives the
    // permissions back. Without them the temporary folder might not be removable.
    EXPECT_THROW(manager.start_watching(locked + QStringLiteral("/notes.md"), CallLog::recorder(log)),
                 std::runtime_error);
    EXPECT_FALSE(manager.is_watching);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(WatchModeManagerTest, stop_returns_in_bounded_time_while_the_callback_blocks)
{
    auto gate = std::make_shared<Gate>();
    WatchCallback blocking = [gate](const QString&) { gate->wait(); };
    // Watches the gate without keeping it alive, which later shows whether the last copy of the
    // callback is gone.
    std::weak_ptr<Gate> held_by_watch = gate;

    WatchModeManager manager;
    manager.start_watching(notes, blocking, 0.0);
    // Drops the test's own copy of the callback, and with it one owner of the gate. If it stayed,
    // the weak pointer could not expire.
    blocking = nullptr;
    write_in_place(notes, "# saved\n");
    // Makes sure the callback is already blocked when stop_watching() is called; otherwise the
    // stop might meet an idle thread and prove nothing.
    ASSERT_TRUE(gate->wait_entered(5.0));

    QElapsedTimer timer;
    timer.start();
    // The gate is still closed here, so a stop that waited for the callback to return would hang
    // the test.
    manager.stop_watching();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(manager.is_watching);

    // The abandoned thread ends once its callback returns and lets go of the callback.
    gate->open();
    // Must follow open(), which needs the pointer. From here on only the watch's side can own the
    // gate.
    gate.reset();
    // The manager is still alive, so expiry shows that it has released the callback as well as the
    // thread.
    EXPECT_TRUE(wait_until([&] { return held_by_watch.expired(); }, 5.0));
}

TEST_F(WatchModeManagerTest, callback_error_does_not_end_the_watch)
{
    // Shared and atomic, because the callback counts on the watch's thread while the test reads,
    // and may still hold the counter when the test body ends.
    auto calls = std::make_shared<std::atomic<int>>(0);
    WatchModeManager manager;
    manager.start_watching(notes, [calls](const QString&) {
        if (++*calls == 1)
            throw std::runtime_error("conversion could not start");
    }, 0.0);
    write_in_place(notes, "# one\n");
    ASSERT_TRUE(wait_until([&] { return *calls >= 1; }));
    // Gives the throwing call a moment to unwind before the next save arrives.
    pause_s(0.05);
    write_in_place(notes, "# two\n");
    // Reaching a second call shows that the exception neither ended the watch's thread nor stopped
    // it from reporting.
    EXPECT_TRUE(wait_until([&] { return *calls >= 2; }));
}

} // namespace

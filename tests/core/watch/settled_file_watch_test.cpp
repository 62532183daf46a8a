// SettledFileWatch on each notifier with real files and real writers: a save is reported once,
// complete, after its last write; a file or folder that goes away is reported gone.
#include "core/watch/settled_file_watch.h"

#include "core/watch/watch_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace watch_test;

// Generous on purpose: the machine may be busy, and nothing here measures speed.
constexpr double kDelay = 0.8;
constexpr double kReportTimeout = 15.0;
// After a report, how long to look for a second one that must not come.
constexpr double kQuietCheck = kDelay + 0.7;

// Keeps the gone and back reports in one list in arrival order, so a test can check their sequence
// as well as their number. The lock is there because reports may come from a notifier's thread
// while the test thread reads.
class PresenceLog {
public:
    // The lambdas capture self, not this: each callback shares ownership of the log, so a late
    // report still has a live object even if the test has let go of its pointer. The pointer
    // passed in has to be the one that owns this object, or the reports land in another log.
    FilePresenceCallbacks callbacks(const std::shared_ptr<PresenceLog>& self)
    {
        return {[self](const QString&, const QString& reason) { self->add("gone: " + reason); },
                [self](const QString&) { self->add("back"); }};
    }
    // Returns a copy made under the lock, so callers can loop over it while new reports are being
    // added.
    QStringList entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    // Matches by prefix, so "gone: its folder" is enough to find the full reason. It goes through
    // entries() and must not take mutex_ itself, because std::mutex is not recursive and the
    // nested lock would hang.
    bool wait_for(const QString& prefix, double timeout_s = kReportTimeout) const
    {
        return wait_until([&] {
            for (const QString& e : entries())
                if (e.startsWith(prefix))
                    return true;
            return false;
        }, timeout_s);
    }

private:
    void add(const QString& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_ << entry;
    }
    mutable std::mutex mutex_;
    QStringList entries_;
};

// Runs once per notifier backend, with a new folder and new logs for every test. Watches are
// locals of the test bodies, so they end before the fixture removes its directory.
class SettledWatchTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A subfolder is watched rather than the temporary root, so that a test can delete or
        // rename it while the root stays in place for cleanup.
        folder = dir.filePath(QStringLiteral("watched"));
        ASSERT_TRUE(QDir().mkpath(folder));
        notes = folder + QStringLiteral("/notes.md");
        // Written before a watch is started, so the tests begin with a file that already exists.
        write_in_place(notes, "# first\n");
        saves = std::make_shared<CallLog>();
        presence = std::make_shared<PresenceLog>();
    }

    // Binds the logs that saves and presence point to at this moment. A test that wants a new log
    // must assign it before the call, since a running watch keeps the old one.
    std::unique_ptr<SettledFileWatch> watch(double delay = kDelay)
    {
        return std::make_unique<SettledFileWatch>(notes, delay, CallLog::recorder(saves),
                                                  presence->callbacks(presence), GetParam().make);
    }

    QTemporaryDir dir;
    QString folder;
    QString notes;
    std::shared_ptr<CallLog> saves;
    std::shared_ptr<PresenceLog> presence;
};

// ---- a save written in pieces ----

struct Writer {
    // Becomes the second half of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Writes `pieces` one after another, `gap_s` apart.
    void (*write)(const QString& path, const std::vector<QByteArray>& pieces, double gap_s);
};

// GoogleTest finds this overload by argument type and shows the name instead of the raw bytes of
// the struct.
void PrintTo(const Writer& w, std::ostream* os)
{
    *os << w.name;
}

// Keeps the file open from the first piece to the last, as a program streaming its output does.
void write_held_open(const QString& path, const std::vector<QByteArray>& pieces, double gap_s)
{
    QFile file(path);
    // Unbuffered sends each piece to the system as it is written. With QFile's own buffer, pieces
    // of about 2 KB could be held back and written together, and the slow save would not look slow
    // to the notifier.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw std::runtime_error("cannot open " + path.toStdString());
    for (const QByteArray& piece : pieces) {
        file.write(piece);
        pause_s(gap_s);
    }
}

// Opens, appends and closes for every piece, as an editor that saves in chunks does.
void write_appending(const QString& path, const std::vector<QByteArray>& pieces, double gap_s)
{
    // Empties the old file first, because Append would otherwise keep its content in front of the
    // new pieces.
    write_in_place(path, {});
    for (const QByteArray& piece : pieces) {
        QFile file(path);
        // A short write counts as an error too, so a failing writer is not mistaken for a watch
        // that reported too early.
        if (!file.open(QIODevice::Append) || file.write(piece) != piece.size())
            throw std::runtime_error("cannot append to " + path.toStdString());
        file.close();
        pause_s(gap_s);
    }
}

// Combines two parameters, which SettledWatchTest cannot carry, so the test sets up its own
// directory and log.
class SlowSaveTest : public ::testing::TestWithParam<std::tuple<Backend, Writer>> {};

TEST_P(SlowSaveTest, save_written_in_pieces_over_two_seconds_is_reported_once_and_whole)
{
    const auto& [backend, writer] = GetParam();
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.md"));
    write_in_place(notes, "# old\n");
    auto saves = std::make_shared<CallLog>();
    SettledFileWatch watch(notes, kDelay, CallLog::recorder(saves), {}, backend.make);

    std::vector<QByteArray> pieces;
    QByteArray whole;
    // Twenty pieces 0.1 s apart take about 2 s, longer than the 0.8 s delay, while a single gap is
    // far shorter. A delay counted from the first write would therefore end in mid-save. The
    // filler runs from 'a' to 't', so a lost or swapped piece changes the content.
    for (int i = 0; i < 20; ++i) {
        pieces.push_back("## Piece " + QByteArray::number(i) + "\n\n" + QByteArray(2000, 'a' + i % 26) + "\n\n");
        whole += pieces.back();
    }
    writer.write(notes, pieces, 0.1);

    ASSERT_TRUE(saves->wait_for_count(1, kReportTimeout));
    // The wait is 0.8 + 0.7 = 1.5 s, which leaves room for a late event to run through a whole
    // quiet period and show up as a second call.
    pause_s(kQuietCheck);
    const auto calls = saves->calls();
    ASSERT_EQ(calls.size(), 1u) << "a save in progress was reported";
    // Comparing sizes first gives a short, readable failure, and EXPECT_TRUE on the next line
    // keeps some 40 KB of text out of the message.
    EXPECT_EQ(calls[0].content.size(), whole.size());
    EXPECT_TRUE(calls[0].content == whole);
}

INSTANTIATE_TEST_SUITE_P(Writers, SlowSaveTest,
    ::testing::Combine(::testing::ValuesIn(backends()),
                       ::testing::Values(Writer{"HeldOpen", write_held_open}, Writer{"Appending", write_appending})),
    [](const ::testing::TestParamInfo<std::tuple<Backend, Writer>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// ---- bursts, and files and folders that go away ----

TEST_P(SettledWatchTest, burst_of_saves_reports_the_last_one_once)
{
    auto w = watch();
    // The five saves span about half a second with gaps well under the 0.8 s delay, so none of the
    // first four has time to settle.
    for (int i = 1; i <= 5; ++i) {
        write_then_rename(notes, "# save " + QByteArray::number(i) + "\n");
        pause_s(0.1);
    }
    ASSERT_TRUE(saves->wait_for_count(1, kReportTimeout));
    pause_s(kQuietCheck);
    const auto calls = saves->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].content, QByteArray("# save 5\n"));
    EXPECT_EQ(calls[0].path, notes);

    // A later save, after the quiet period, is reported too.
    write_in_place(notes, "# later\n");
    ASSERT_TRUE(saves->wait_for_count(2, kReportTimeout));
    EXPECT_EQ(saves->calls()[1].content, QByteArray("# later\n"));
    // Every save of the burst replaces the file, so this also checks that a replacement is not
    // taken for a loss.
    EXPECT_TRUE(presence->entries().isEmpty()) << presence->entries().join(", ").toStdString();
}

struct FolderLoss {
    const char* name;
    bool (*lose)(const QString& folder);
};

// Both kinds of loss run in one test body, so each turn has to rebuild the folder and the file
// that the turn before took away.
TEST_P(SettledWatchTest, folder_deleted_or_renamed_is_reported_gone_at_once)
{
    for (const FolderLoss& loss :
         {FolderLoss{"Deleted", [](const QString& f) { return QDir(f).removeRecursively(); }},
          FolderLoss{"Renamed", [](const QString& f) { return QDir().rename(f, f + QStringLiteral("-renamed")); }}}) {
        SCOPED_TRACE(loss.name);
        QDir().mkpath(folder);
        write_in_place(notes, "# first\n");
        // Must come before watch(), which binds the current log. Without a new one, the report of
        // the first turn would satisfy the wait of the second.
        presence = std::make_shared<PresenceLog>();
        auto w = watch(5.0); // far longer than the test waits: the folder's loss needs no delay
        ASSERT_TRUE(loss.lose(folder));
        // The 4 s limit is below the 5 s delay on purpose: a report that sat out the quiet period
        // would arrive too late and fail here.
        EXPECT_TRUE(presence->wait_for("gone: its folder", 4.0)) << presence->entries().join(", ").toStdString();
        // Ends this watch before its entries are counted and before the next turn reuses the same
        // folder name.
        w.reset();
        EXPECT_EQ(presence->entries().size(), 1) << presence->entries().join(", ").toStdString();
        QDir(folder + QStringLiteral("-renamed")).removeRecursively();
    }
    EXPECT_EQ(saves->count(), 0u);
}

TEST_P(SettledWatchTest, file_gone_for_good_is_reported_and_its_return_is_a_save)
{
    auto w = watch();
    ASSERT_TRUE(QFile::remove(notes));
    // The return has to wait for this report. Written back sooner, the file would count as
    // replaced within the delay, which gives a save and neither "gone" nor "back".
    ASSERT_TRUE(presence->wait_for("gone: it was deleted"));
    EXPECT_EQ(saves->count(), 0u);

    write_in_place(notes, "# back again\n");
    ASSERT_TRUE(saves->wait_for_count(1, kReportTimeout));
    EXPECT_EQ(saves->calls()[0].content, QByteArray("# back again\n"));
    // The order matters: "back" is reported when the file reappears and the save only after the
    // quiet period, so both entries are present once the save has been counted.
    EXPECT_EQ(presence->entries(), QStringList({"gone: it was deleted or moved away", "back"}));
}

TEST_P(SettledWatchTest, file_replaced_within_the_delay_is_a_save_not_a_loss)
{
    auto w = watch();
    // Deletion and re-creation have to fall within the 0.8 s delay, or a "gone" report would be
    // right.
    delete_then_create(notes, "# recreated\n");
    ASSERT_TRUE(saves->wait_for_count(1, kReportTimeout));
    pause_s(kQuietCheck);
    EXPECT_EQ(saves->count(), 1u);
    EXPECT_EQ(saves->calls()[0].content, QByteArray("# recreated\n"));
    EXPECT_TRUE(presence->entries().isEmpty()) << presence->entries().join(", ").toStdString();
}

TEST_P(SettledWatchTest, stopped_watch_reports_nothing_and_unwatchable_folder_throws)
{
    // With no delay, a save that slipped past stop() would be reported almost at once, so half a
    // second is enough to look for it. The object stays alive, which tests stop() apart from
    // destruction.
    auto w = watch(0.0);
    w->stop();
    write_in_place(notes, "# after stop\n");
    pause_s(0.5);
    EXPECT_EQ(saves->count(), 0u);

    // The error comes from the constructor itself, so a caller never holds a watch that could not
    // start.
    EXPECT_THROW(SettledFileWatch(folder + QStringLiteral("/missing/notes.md"), 1.0, CallLog::recorder(saves), {},
                                  GetParam().make),
                 std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Backends, SettledWatchTest, ::testing::ValuesIn(backends()), backend_name);

} // namespace

// The notifiers (inotify on Linux and the portable QFileSystemWatcher one) with real files.
#include "core/watch/file_system_observer.h"
#include "core/watch/watcher.h"
#if defined(__linux__)
#include "core/watch/inotify_observer.h"
#endif

#include "core/watch/watch_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace watch_test;
using Kind = FileSystemEventKind;

// Seconds to wait before concluding that nothing more is coming. A shorter pause could miss a late
// event and let a test pass wrongly; a longer one slows every test that uses it.
constexpr double kQuietCheck = 0.4;

// Runs each test once per notifier. The note is written before any observer starts, so tests begin
// with a file that already exists. The observer is a local of the test body and is therefore
// destroyed before the temporary folder is removed.
class ObserverTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        notes = folder + QStringLiteral("/notes.md");
        write_in_place(notes, "# first\n");
        events = std::make_shared<EventLog>();
    }

    // Takes the handler as an argument so that a test can pass the shared log or a handler of its
    // own. The caller owns the running observer.
    std::unique_ptr<FileSystemObserver> start(std::shared_ptr<FileSystemEventHandler> handler)
    {
        auto observer = GetParam().make(std::move(handler), folder);
        observer->start();
        return observer;
    }

    QTemporaryDir dir;
    QString folder;
    QString notes;
    std::shared_ptr<EventLog> events;
};

// The error must come from start(), not from construction, and leave the observer as if it had not
// run: not alive, and joined at once even with a timeout of zero.
TEST_P(ObserverTest, start_fails_for_folders_that_cannot_be_watched)
{
    write_in_place(folder + QStringLiteral("/plain.txt"), "x");
    for (const QString& bad : {folder + QStringLiteral("/missing"), folder + QStringLiteral("/plain.txt"),
                               QString()}) {
        auto observer = GetParam().make(events, bad);
        try {
            observer->start();
            // Not FAIL, which would return from the test and skip the state checks below and the
            // remaining folders.
            ADD_FAILURE() << "no error for \"" << bad.toStdString() << "\"";
        } catch (const std::runtime_error& e) {
            // The quotes are part of the search. Without them the empty path would be found in any
            // message; with them the message must contain "" itself.
            EXPECT_NE(std::string(e.what()).find("\"" + bad.toStdString() + "\""), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(observer->is_alive());
        EXPECT_TRUE(observer->join(0.0));
    }
}

TEST_P(ObserverTest, reports_entries_of_the_folder_but_not_of_subfolders)
{
    QDir(folder).mkdir(QStringLiteral("sub"));
    const QString nested = folder + QStringLiteral("/sub/nested.md");
    write_in_place(nested, "# nested\n");
    auto observer = start(events);
    EXPECT_TRUE(observer->is_alive());

    // The nested change comes first, so an event wrongly sent for it has the whole of the later
    // waits to appear in.
    write_in_place(nested, "# nested, changed\n");
    const QString created = folder + QStringLiteral("/new.md");
    write_in_place(created, "# new\n");
    // Each change is awaited before the next one: a file created and removed in quick succession
    // could go unnoticed by a notifier that compares folder listings.
    EXPECT_TRUE(events->wait_for(Kind::Created, created));
    QFile::remove(created);
    EXPECT_TRUE(events->wait_for(Kind::Deleted, created));
    write_in_place(notes, "# changed\n");
    EXPECT_TRUE(events->wait_for(Kind::Modified, notes));

    EXPECT_FALSE(events->mentions(nested));
    for (const FileSystemEvent& e : events->events()) {
        EXPECT_EQ(e.is_directory, e.src_path == folder || e.src_path == folder + "/sub")
            << e.src_path.toStdString();
    }
}

TEST_P(ObserverTest, stop_ends_the_thread_and_silences_it)
{
    auto observer = start(events);
    observer->stop();
    EXPECT_TRUE(observer->join(2.0));
    EXPECT_FALSE(observer->is_alive());
    // Written after the join, when no thread is left to report it. The empty log also shows that
    // starting reports nothing about files already there.
    write_in_place(notes, "# after stop\n");
    pause_s(kQuietCheck);
    EXPECT_TRUE(events->events().empty());
}

// A handler that blocks in its first event until the test opens the gate.
class BlockingHandler : public FileSystemEventHandler {
public:
    explicit BlockingHandler(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    void on_modified(const FileSystemEvent&) override { gate_->wait(); }

private:
    // Shared, because the abandoned thread may still be waiting on the gate after the observer
    // object is gone.
    std::shared_ptr<Gate> gate_;
};

TEST_P(ObserverTest, blocked_thread_is_abandoned_safely)
{
    auto gate = std::make_shared<Gate>();
    auto handler = std::make_shared<BlockingHandler>(gate);
    // A weak pointer tells when the handler dies without keeping it alive. The strong one is moved
    // into the observer, so afterwards just the observer's side holds it.
    std::weak_ptr<BlockingHandler> handler_alive = handler;
    auto observer = start(std::move(handler));

    write_in_place(notes, "# blocks\n");
    // The thread must be inside the handler before stop() is called; otherwise it could end in
    // time and the join below would succeed.
    ASSERT_TRUE(gate->wait_entered(5.0));
    observer->stop();
    EXPECT_FALSE(observer->join(0.2));
    EXPECT_TRUE(observer->is_alive());
    observer.reset(); // must neither block nor pull the state from under the thread

    // With the gate open the thread can return and end. The handler's expiry proves that it let go
    // of its last reference.
    gate->open();
    EXPECT_TRUE(wait_until([&] { return handler_alive.expired(); }, 5.0));
}

TEST_P(ObserverTest, handler_error_does_not_end_the_watch)
{
    struct Throwing : FileSystemEventHandler {
        // Atomic, since the observer's thread counts while the test's thread reads.
        std::atomic<int> calls{0};
        void on_modified(const FileSystemEvent& e) override
        {
            // Folder events are skipped before the count, so the first file event makes it 1 and
            // throws, and from 2 on the calls return normally.
            if (!e.is_directory && ++calls == 1)
                throw std::runtime_error("handler failed");
        }
    };
    auto handler = std::make_shared<Throwing>();
    auto observer = start(handler);
    write_in_place(notes, "# one\n");
    ASSERT_TRUE(wait_until([&] { return handler->calls >= 1; }));
    // The count rises before the throw, so this gives the exception time to leave the handler
    // before the next write.
    pause_s(0.05);
    write_in_place(notes, "# two\n");
    EXPECT_TRUE(wait_until([&] { return handler->calls >= 2; }));
}

INSTANTIATE_TEST_SUITE_P(Backends, ObserverTest, ::testing::ValuesIn(backends()), backend_name);

// Every way an editor saves reaches MarkdownFileHandler as one reported change, on each notifier.
class ObserverSaveTest
    : public ::testing::TestWithParam<std::tuple<Backend, SaveStyle>> {};

// One save may take several steps on disk, yet must end in a single call. The pause after the
// first call gives a surplus one time to arrive, and the content check rules out a report of the
// old or a half-written file.
TEST_P(ObserverSaveTest, save_reaches_the_markdown_handler)
{
    const auto& [backend, style] = GetParam();
    QTemporaryDir dir;
    const QString notes = dir.path() + QStringLiteral("/notes.md");
    write_in_place(notes, "# first\n");
    auto log = std::make_shared<CallLog>();
    auto observer = backend.make(
        std::make_shared<MarkdownFileHandler>(notes, CallLog::recorder(log), 1.0), dir.path());
    observer->start();

    style.save(notes, "# saved\n");
    ASSERT_TRUE(log->wait_for_count(1));
    pause_s(kQuietCheck);
    ASSERT_EQ(log->count(), 1u);
    EXPECT_EQ(log->calls()[0].content, QByteArray("# saved\n"));
}

INSTANTIATE_TEST_SUITE_P(Editors, ObserverSaveTest,
    ::testing::Combine(::testing::ValuesIn(backends()), ::testing::ValuesIn(save_styles())),
    [](const ::testing::TestParamInfo<std::tuple<Backend, SaveStyle>>& info) {
        // GoogleTest needs unique names of letters, digits and underscores, so notifier and save
        // style are joined with an underscore.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

#if defined(__linux__)

class InotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid() && outside.isValid());
        folder = dir.path();
        notes = folder + QStringLiteral("/notes.md");
        write_in_place(notes, "# first\n");
        events = std::make_shared<EventLog>();
        observer = std::make_unique<InotifyObserver>(events, folder);
        observer->start();
    }

    QTemporaryDir dir;
    // A second folder that is not watched, for moves that cross the border of the watched one.
    QTemporaryDir outside;
    QString folder;
    QString notes;
    std::shared_ptr<EventLog> events;
    // Declared last and so destroyed first, while the log and both folders still exist.
    std::unique_ptr<InotifyObserver> observer;
};

// Inotify reports a rename as two halves. Both lie in the folder for the first rename, giving one
// Moved event; the move away shows just the departure, reported as Deleted, and the move back just
// the arrival, reported as Created.
TEST_F(InotifyTest, renames_are_paired_or_seen_as_arrivals_and_departures)
{
    const QString renamed = folder + QStringLiteral("/renamed.md");
    ASSERT_TRUE(QFile::rename(notes, renamed));
    EXPECT_TRUE(events->wait_for(Kind::Moved, notes, renamed));

    const QString away = outside.path() + QStringLiteral("/away.md");
    ASSERT_TRUE(QFile::rename(renamed, away));
    EXPECT_TRUE(events->wait_for(Kind::Deleted, renamed));

    ASSERT_TRUE(QFile::rename(away, notes));
    EXPECT_TRUE(events->wait_for(Kind::Created, notes));
    EXPECT_FALSE(events->mentions(away));
    EXPECT_TRUE(events->has(Kind::Modified, folder)); // the folder's entries changed
}

TEST_F(InotifyTest, write_is_reported_once_the_writer_closes_the_file)
{
    auto log = std::make_shared<CallLog>();
    // Ends the fixture's observer, leaving a single watch on the folder.
    observer.reset();
    auto watch = std::make_unique<InotifyObserver>(
        std::make_shared<MarkdownFileHandler>(notes, CallLog::recorder(log), 0.0), folder);
    watch->start();

    QFile file(notes);
    // Unbuffered, so the first half reaches the disk at once. With buffering both halves could be
    // written at close, and the check in between would prove nothing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    file.write("# first half\n");
    pause_s(0.2);
    EXPECT_EQ(log->count(), 0u) << "reported while the file was still being written";
    file.write("second half\n");
    file.close();

    ASSERT_TRUE(log->wait_for_count(1));
    pause_s(kQuietCheck);
    ASSERT_EQ(log->count(), 1u);
    EXPECT_EQ(log->calls()[0].content, QByteArray("# first half\nsecond half\n"));
}

TEST_F(InotifyTest, write_left_open_is_reported_after_a_while)
{
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    file.write("more\n");
    // The file is still open here, so the event cannot stem from its closing.
    EXPECT_TRUE(events->wait_for(Kind::Modified, notes, QString(), 3.0));
    file.close();
}

TEST_F(InotifyTest, deleted_folder_is_reported_and_stop_still_works)
{
    // The contents go before the folder itself, so the folder's own deletion is the last event in
    // the log.
    QDir(folder).removeRecursively();
    EXPECT_TRUE(events->wait_for(Kind::Deleted, folder));
    const auto seen = events->events();
    EXPECT_TRUE(seen.back().is_directory);
    // The watched folder is gone by now, and the thread must still notice the request to stop and
    // end within two seconds.
    observer->stop();
    EXPECT_TRUE(observer->join(2.0));
}

#endif

} // namespace

// MarkdownFileHandler fed with events directly, on a clock and a file stamp the test sets: which
// events count as a save of the watched file, the trailing-edge quiet period, and the reports of
// a file that is gone and back.
#include "core/watch/watcher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Kind = FileSystemEventKind;
using namespace std::chrono_literals;

const SteadyTime kStart = SteadyTime{} + 1000h;

double offset_of(SteadyTime t)
{
    return std::chrono::duration<double>(t - kStart).count();
}

// A handler whose clock and view of the file the test sets. `run_until` does what a notifier
// does between events: it wakes the handler at each moment it asked for.
class ClockedHandler : public MarkdownFileHandler {
public:
    ClockedHandler(const QString& path, double debounce, std::vector<std::string>* log)
        : MarkdownFileHandler(
              path, [this, log](const QString& p) { log->push_back(tagged("save", p)); }, debounce,
              {[this, log](const QString& p, const QString& reason) {
                   log->push_back(tagged("gone", p) + " " + reason.toStdString());
               },
               [this, log](const QString& p) { log->push_back(tagged("back", p)); }})
    {
    }

    SteadyTime now = kStart;
    FileStamp stamp{true, 10, 1};

    void run_until(SteadyTime until)
    {
        for (std::optional<SteadyTime> due = next_wake(); due && *due <= until; due = next_wake()) {
            now = std::max(now, *due);
            on_wake();
        }
        now = until;
    }

protected:
    SteadyTime current_time() const override { return now; }
    FileStamp current_stamp() const override { return stamp; }

private:
    std::string tagged(const char* what, const QString& path) const
    {
        char at[32];
        std::snprintf(at, sizeof at, "@%.2f", offset_of(now));
        EXPECT_EQ(path, QStringLiteral("/w/notes.md"));
        return what + std::string(at);
    }
};

struct NormalizeCase {
    const char* input;
    const char* expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.input;
}

class NormalizeWatchPath : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeWatchPath, collapses_segments_by_text_alone)
{
    EXPECT_EQ(normalize_watch_path(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeWatchPath,
    ::testing::Values(NormalizeCase{"/w/notes.md", "/w/notes.md"},
                      NormalizeCase{"/w//notes.md", "/w/notes.md"},
                      NormalizeCase{"/w/./notes.md", "/w/notes.md"},
                      NormalizeCase{"/w/sub/../notes.md", "/w/notes.md"},
                      NormalizeCase{"./notes.md", "notes.md"},
                      NormalizeCase{"w/", "w"},
                      // letter case is kept and nothing is looked up on disk
                      NormalizeCase{"/no/such/Dir/../Notes.MD", "/no/such/Notes.MD"}));

TEST(MarkdownFileHandler, construction_normalizes_the_path_and_waits_for_nothing)
{
    const MarkdownFileHandler handler(QStringLiteral("/w//./notes.md"), [](const QString&) {});
    EXPECT_EQ(handler.file_path, QStringLiteral("/w/notes.md"));
    EXPECT_DOUBLE_EQ(handler.debounce, 1.0);
    EXPECT_FALSE(handler.next_wake());
}

struct EventCase {
    const char* name;
    Kind kind;
    const char* src;
    const char* dest;
    bool is_directory;
    bool reported;
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandlerEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(HandlerEvents, only_saves_of_the_watched_file_start_the_quiet_period)
{
    const EventCase& c = GetParam();
    std::vector<std::string> log;
    ClockedHandler handler(QStringLiteral("/w/./notes.md"), 0.5, &log);
    handler.dispatch(FileSystemEvent{c.kind, QString::fromUtf8(c.src), QString::fromUtf8(c.dest),
                                     c.is_directory});
    EXPECT_TRUE(log.empty()) << "reported before the quiet period";
    handler.run_until(kStart + 10s);
    if (c.reported)
        EXPECT_EQ(log, std::vector<std::string>{"save@0.50"});
    else
        EXPECT_TRUE(log.empty()) << log.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerEvents,
    ::testing::Values(
        EventCase{"ModifiedWatchedFile", Kind::Modified, "/w/notes.md", "", false, true},
        EventCase{"ModifiedDoubledSeparator", Kind::Modified, "/w//notes.md", "", false, true},
        EventCase{"ModifiedDotDotSegment", Kind::Modified, "/w/sub/../notes.md", "", false, true},
        EventCase{"ModifiedOtherFile", Kind::Modified, "/w/other.md", "", false, false},
        EventCase{"ModifiedOtherCase", Kind::Modified, "/w/Notes.md", "", false, false},
        EventCase{"ModifiedInSubfolder", Kind::Modified, "/w/sub/notes.md", "", false, false},
        EventCase{"ModifiedFolderItself", Kind::Modified, "/w", "", true, false},
        EventCase{"FolderNamedLikeFile", Kind::Modified, "/w/notes.md", "", true, false},
        EventCase{"CreatedWatchedFile", Kind::Created, "/w/notes.md", "", false, true},
        EventCase{"CreatedOtherFile", Kind::Created, "/w/other.md", "", false, false},
        EventCase{"CreatedFolderNamedLikeFile", Kind::Created, "/w/notes.md", "", true, false},
        EventCase{"RenamedOverWatchedFile", Kind::Moved, "/w/.notes.md.swp", "/w/notes.md", false, true},
        EventCase{"RenamedBetweenOtherFiles", Kind::Moved, "/w/a.md", "/w/b.md", false, false},
        EventCase{"FolderRenamedOntoWatchedPath", Kind::Moved, "/w/d", "/w/notes.md", true, false},
        EventCase{"DeletedOtherFile", Kind::Deleted, "/w/other.md", "", false, false},
        EventCase{"DeletedSubfolder", Kind::Deleted, "/w/sub", "", true, false}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// What happens to the file at a moment of a timeline, and the event the notifier reports for it.
enum class Step {
    Write,        // written in place: new size and time, a Modified event
    SilentWrite,  // written, but no event (a notifier that missed it or has not reported it yet)
    Delete,       // removed: a Deleted event
    Create,       // a new file in its place: a Created event
    RenameAway,   // moved to another name: a Moved event from it
    RenameOver,   // another file renamed onto it: a Moved event to it
    FolderGone,   // its folder deleted or renamed: a Deleted event for the folder
    Vanish,       // gone without an event
};

struct TimedStep {
    double at;
    Step step;
};

struct TimelineCase {
    const char* name;
    double delay;
    std::vector<TimedStep> steps;
    std::vector<std::string> reports;  // "save@t", "gone@t reason", "back@t"
};

void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

void apply(ClockedHandler& h, Step step)
{
    const QString file = QStringLiteral("/w/notes.md");
    const auto rewrite = [&h] { h.stamp = FileStamp{true, h.stamp.size + 1, h.stamp.modified_ns + 1}; };
    switch (step) {
    case Step::Write:
        rewrite();
        h.dispatch({Kind::Modified, file, {}, false});
        break;
    case Step::SilentWrite:
        rewrite();
        break;
    case Step::Delete:
        h.stamp = FileStamp{};
        h.dispatch({Kind::Deleted, file, {}, false});
        break;
    case Step::Create:
        rewrite();
        h.dispatch({Kind::Created, file, {}, false});
        break;
    case Step::RenameAway:
        h.stamp = FileStamp{};
        h.dispatch({Kind::Moved, file, QStringLiteral("/w/notes.md.bak"), false});
        break;
    case Step::RenameOver:
        rewrite();
        h.dispatch({Kind::Moved, QStringLiteral("/w/.notes.md.tmp"), file, false});
        break;
    case Step::FolderGone:
        h.stamp = FileStamp{};
        h.dispatch({Kind::Deleted, QStringLiteral("/w"), {}, true});
        break;
    case Step::Vanish:
        h.stamp = FileStamp{};
        break;
    }
}

class HandlerTimeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(HandlerTimeline, reports_once_the_file_has_settled)
{
    const TimelineCase& c = GetParam();
    std::vector<std::string> log;
    ClockedHandler handler(QStringLiteral("/w/notes.md"), c.delay, &log);
    for (const TimedStep& s : c.steps) {
        handler.run_until(kStart + std::chrono::duration_cast<SteadyTime::duration>(
                                       std::chrono::duration<double>(s.at)));
        apply(handler, s.step);
    }
    handler.run_until(kStart + 1000s);
    EXPECT_EQ(log, c.reports);
    EXPECT_FALSE(handler.next_wake()) << "still waiting after everything settled";
}

const char* const kDeleted = " it was deleted or moved away";
const char* const kFolderGone = " its folder was deleted or renamed";

std::vector<TimedStep> pieces(double from, double every, int count, Step step = Step::Write)
{
    std::vector<TimedStep> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back({from + every * i, step});
    return steps;
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerTimeline,
    ::testing::Values(
        TimelineCase{"OneSave", 1.0, {{0.0, Step::Write}}, {"save@1.00"}},
        // Each write starts the wait again: only the last of a burst is reported.
        TimelineCase{"BurstReportsTheLastSave", 1.0, pieces(0.0, 0.3, 4), {"save@1.90"}},
        // A writer that saves in pieces for longer than the delay is reported once, after it ends.
        TimelineCase{"SlowWriterOutlastingTheDelay", 0.5, pieces(0.0, 0.4, 11), {"save@4.50"}},
        TimelineCase{"SavesFarApartEachReported", 1.0, {{0.0, Step::Write}, {2.5, Step::Write}},
                     {"save@1.00", "save@3.50"}},
        // A write the notifier did not report is caught by the stamp check: the wait starts again.
        TimelineCase{"UnreportedWriteRestartsTheWait", 1.0, {{0.0, Step::Write}, {0.7, Step::SilentWrite}},
                     {"save@2.00"}},
        TimelineCase{"ZeroDelayReportsEachSave", 0.0, {{0.0, Step::Write}, {0.001, Step::Write}, {0.002, Step::Write}},
                     {"save@0.00", "save@0.00", "save@0.00"}},
        // Editors that replace the file: the new file is the save.
        TimelineCase{"DeleteAndRecreate", 1.0, {{0.0, Step::Delete}, {0.05, Step::Create}}, {"save@1.05"}},
        TimelineCase{"WriteThenRename", 1.0, {{0.0, Step::Write}, {0.1, Step::RenameOver}}, {"save@1.10"}},
        TimelineCase{"RenameAwayAndRecreate", 1.0, {{0.0, Step::RenameAway}, {0.2, Step::Create}},
                     {"save@1.20"}},
        // Gone for good, and back.
        TimelineCase{"DeletedStaysGone", 1.0, {{0.0, Step::Delete}}, {std::string("gone@1.00") + kDeleted}},
        TimelineCase{"RenamedAwayStaysGone", 0.5, {{0.0, Step::RenameAway}}, {std::string("gone@0.50") + kDeleted}},
        TimelineCase{"SaveThenDeleteReportsOnlyGone", 1.0, {{0.0, Step::Write}, {0.5, Step::Delete}},
                     {std::string("gone@1.50") + kDeleted}},
        TimelineCase{"VanishedWithoutEventWhileSaving", 1.0, {{0.0, Step::Write}, {0.5, Step::Vanish}},
                     {std::string("gone@1.00") + kDeleted}},
        TimelineCase{"BackAfterGone", 1.0, {{0.0, Step::Delete}, {3.0, Step::Create}},
                     {std::string("gone@1.00") + kDeleted, "back@3.00", "save@4.00"}},
        TimelineCase{"FolderGoneAtOnceAndNothingAfter", 1.0,
                     {{0.0, Step::Write}, {0.2, Step::FolderGone}, {0.3, Step::Create}, {0.4, Step::Write}},
                     {std::string("gone@0.20") + kFolderGone}}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return std::string(info.param.name); });

TEST(MarkdownFileHandler, stamp_tells_presence_size_and_time_of_the_real_file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.md"));
    EXPECT_FALSE(file_stamp(path).exists);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# one\n");
    file.flush();
    const FileStamp first = file_stamp(path);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 6);
    EXPECT_EQ(file_stamp(path), first);
    file.write("more\n");
    file.flush();
    EXPECT_NE(file_stamp(path), first);
    EXPECT_EQ(file_stamp(path).size, 11);
}

TEST(MarkdownFileHandler, callback_error_reaches_the_caller_and_the_next_save_is_reported)
{
    std::vector<std::string> log;
    ClockedHandler handler(QStringLiteral("/w/notes.md"), 0.0, &log);
    int calls = 0;
    handler.callback = [&](const QString&) {
        if (++calls == 1)
            throw std::runtime_error("boom");
    };
    apply(handler, Step::Write);
    EXPECT_THROW(handler.on_wake(), std::runtime_error);
    EXPECT_FALSE(handler.next_wake()) << "the failed report is not repeated";
    apply(handler, Step::Write);
    handler.on_wake();
    EXPECT_EQ(calls, 2);
}

} // namespace

// MarkdownFileHandler fed with events directly: which events count as a save of the watched file,
// and the leading-edge debounce.
#include "core/watch/watcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using Kind = FileSystemEventKind;

// A handler whose clock the test sets.
class ClockedHandler : public MarkdownFileHandler {
public:
    using MarkdownFileHandler::MarkdownFileHandler;
    double now = 1000.0;

protected:
    double current_time() const override { return now; }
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

TEST(MarkdownFileHandler, construction_normalizes_the_path_and_sets_defaults)
{
    const MarkdownFileHandler handler(QStringLiteral("/w//./notes.md"), [](const QString&) {});
    EXPECT_EQ(handler.file_path, QStringLiteral("/w/notes.md"));
    EXPECT_DOUBLE_EQ(handler.debounce, 1.0);
    EXPECT_DOUBLE_EQ(handler.last_modified, 0.0);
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

TEST_P(HandlerEvents, reports_only_saves_of_the_watched_file)
{
    const EventCase& c = GetParam();
    std::vector<QString> calls;
    ClockedHandler handler(QStringLiteral("/w/./notes.md"),
                           [&](const QString& path) { calls.push_back(path); }, 0.0);
    handler.dispatch(FileSystemEvent{c.kind, QString::fromUtf8(c.src), QString::fromUtf8(c.dest),
                                     c.is_directory});
    if (c.reported) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], QStringLiteral("/w/notes.md"));
        EXPECT_DOUBLE_EQ(handler.last_modified, handler.now);
    } else {
        EXPECT_TRUE(calls.empty());
        EXPECT_DOUBLE_EQ(handler.last_modified, 0.0);
    }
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
        EventCase{"DeletedWatchedFile", Kind::Deleted, "/w/notes.md", "", false, false},
        EventCase{"CreatedWatchedFile", Kind::Created, "/w/notes.md", "", false, true},
        EventCase{"CreatedOtherFile", Kind::Created, "/w/other.md", "", false, false},
        EventCase{"CreatedFolderNamedLikeFile", Kind::Created, "/w/notes.md", "", true, false},
        EventCase{"RenamedOverWatchedFile", Kind::Moved, "/w/.notes.md.swp", "/w/notes.md", false, true},
        EventCase{"RenamedAwayFromWatchedFile", Kind::Moved, "/w/notes.md", "/w/old.md", false, false},
        EventCase{"RenamedBetweenOtherFiles", Kind::Moved, "/w/a.md", "/w/b.md", false, false},
        EventCase{"FolderRenamedOntoWatchedPath", Kind::Moved, "/w/d", "/w/notes.md", true, false}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

struct DebounceCase {
    const char* name;
    double debounce;
    std::vector<double> event_offsets;  // seconds after the first event
    std::vector<double> reported;       // offsets that lead to a call
};

void PrintTo(const DebounceCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandlerDebounce : public ::testing::TestWithParam<DebounceCase> {};

TEST_P(HandlerDebounce, reports_on_the_leading_edge)
{
    const DebounceCase& c = GetParam();
    const double start = 1.7e9;
    std::vector<double> calls;
    ClockedHandler* self = nullptr;
    ClockedHandler handler(QStringLiteral("/w/notes.md"),
                           [&](const QString&) { calls.push_back(self->now - start); }, c.debounce);
    self = &handler;
    for (double offset : c.event_offsets) {
        handler.now = start + offset;
        handler.on_modified(FileSystemEvent{Kind::Modified, QStringLiteral("/w/notes.md"), {}, false});
    }
    ASSERT_EQ(calls.size(), c.reported.size());
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_NEAR(calls[i], c.reported[i], 1e-6) << "call " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerDebounce,
    ::testing::Values(
        DebounceCase{"BurstWithinInterval", 1.0, {0.0, 0.01, 0.02, 0.5}, {0.0}},
        DebounceCase{"ThirdEventAfterInterval", 1.0, {0.0, 0.3, 1.2}, {0.0, 1.2}},
        // the interval runs from the last report, not from the last event
        DebounceCase{"EventsDoNotExtendInterval", 1.0, {0.0, 0.6, 0.9, 1.05}, {0.0, 1.05}},
        DebounceCase{"ExactlyTheIntervalIsNotEnough", 1.0, {0.0, 1.0, 1.5}, {0.0, 1.5}},
        DebounceCase{"ZeroReportsAllButEqualStamps", 0.0, {0.0, 0.0, 0.001, 0.002}, {0.0, 0.001, 0.002}},
        DebounceCase{"LongerInterval", 2.5, {0.0, 2.0, 2.4, 2.6, 3.0, 5.2}, {0.0, 2.6, 5.2}}),
    [](const ::testing::TestParamInfo<DebounceCase>& info) { return std::string(info.param.name); });

TEST(MarkdownFileHandler, moves_and_creations_share_the_debounce_with_modifications)
{
    int calls = 0;
    ClockedHandler handler(QStringLiteral("/w/notes.md"), [&](const QString&) { ++calls; }, 1.0);
    handler.dispatch(FileSystemEvent{Kind::Moved, QStringLiteral("/w/tmp"), QStringLiteral("/w/notes.md"), false});
    handler.now += 0.2;
    handler.dispatch(FileSystemEvent{Kind::Modified, QStringLiteral("/w/notes.md"), {}, false});
    handler.now += 0.2;
    handler.dispatch(FileSystemEvent{Kind::Created, QStringLiteral("/w/notes.md"), {}, false});
    EXPECT_EQ(calls, 1);
    handler.now += 1.0;
    handler.dispatch(FileSystemEvent{Kind::Created, QStringLiteral("/w/notes.md"), {}, false});
    EXPECT_EQ(calls, 2);
}

TEST(MarkdownFileHandler, first_event_on_the_wall_clock_is_reported)
{
    int calls = 0;
    MarkdownFileHandler handler(QStringLiteral("/w/notes.md"), [&](const QString&) { ++calls; }, 1.0);
    handler.on_modified(FileSystemEvent{Kind::Modified, QStringLiteral("/w/notes.md"), {}, false});
    handler.on_modified(FileSystemEvent{Kind::Modified, QStringLiteral("/w/notes.md"), {}, false});
    EXPECT_EQ(calls, 1);
    EXPECT_GT(handler.last_modified, 1.6e9); // seconds since the epoch
}

TEST(MarkdownFileHandler, callback_error_reaches_the_caller)
{
    MarkdownFileHandler handler(QStringLiteral("/w/notes.md"),
                                [](const QString&) { throw std::runtime_error("boom"); });
    EXPECT_THROW(handler.on_modified(FileSystemEvent{Kind::Modified, QStringLiteral("/w/notes.md"), {}, false}),
                 std::runtime_error);
}

} // namespace

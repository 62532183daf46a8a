// run_in_lanes: every item once, finished items handed back on the calling thread, lanes never
// overlapping, and errors stopping the work.
#include "core/convert/worker_pool.h"

#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What the workers did: per lane, the items in the order they ran; whether any two items of one
// lane ever ran at once; how many items ran at once at most.
struct Record {
    std::mutex mutex;
    std::map<int, std::vector<std::size_t>> order_in_lane;
    std::map<int, int> busy_in_lane;
    bool lane_overlapped = false;
    int running = 0;
    int most_running = 0;
    std::vector<std::thread::id> work_threads;
};

void work_item(Record& record, int lane, std::size_t item)
{
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.lane_overlapped = record.lane_overlapped || record.busy_in_lane[lane] > 0;
        ++record.busy_in_lane[lane];
        record.most_running = std::max(record.most_running, ++record.running);
        record.order_in_lane[lane].push_back(item);
        record.work_threads.push_back(std::this_thread::get_id());
    }
    // Long enough for the others to start, so overlaps have a chance to show.
    std::this_thread::sleep_for(1ms);
    std::lock_guard<std::mutex> lock(record.mutex);
    --record.busy_in_lane[lane];
    --record.running;
}

TEST(RunInLanes, runs_every_item_once_keeps_lanes_in_order_and_hands_results_to_the_caller)
{
    struct Case {
        const char* name;
        std::vector<int> lanes;
        int workers;
    };
    const std::vector<Case> cases = {
        {"no items", {}, 4},
        {"one worker", {0, 1, 2, 3, 4}, 1},
        {"more workers than items", {0, 1, 2}, 8},
        {"lanes of one", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3},
        {"shared lanes", {0, 1, 0, 2, 1, 0, 3, 0, 2, 4, 0, 5}, 3},
        {"one lane for all", {7, 7, 7, 7, 7, 7}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        std::vector<std::size_t> done_order;
        bool done_elsewhere = false;
        const auto caller = std::this_thread::get_id();
        run_in_lanes(
            c.lanes, c.workers, [&](std::size_t i) { work_item(record, c.lanes[i], i); },
            [&](std::size_t i) {
                done_elsewhere = done_elsewhere || std::this_thread::get_id() != caller;
                done_order.push_back(i);
            });

        std::vector<std::size_t> sorted = done_order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::size_t> all(c.lanes.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        EXPECT_EQ(sorted, all) << "each item handed back once";
        EXPECT_FALSE(done_elsewhere);
        EXPECT_FALSE(record.lane_overlapped);
        EXPECT_LE(record.most_running, c.workers);
        for (const auto& [lane, items] : record.order_in_lane) {
            EXPECT_TRUE(std::is_sorted(items.begin(), items.end())) << "lane " << lane;
            // Within a lane, results come back in the order the items ran.
            std::vector<std::size_t> lane_done;
            for (std::size_t i : done_order)
                if (c.lanes[i] == lane)
                    lane_done.push_back(i);
            EXPECT_EQ(lane_done, items) << "lane " << lane;
        }
    }
}

TEST(RunInLanes, one_worker_works_and_reports_each_item_in_turn_on_the_calling_thread)
{
    std::vector<std::string> events;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    run_in_lanes(
        {0, 1, 2}, 1,
        [&](std::size_t i) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            events.push_back("work " + std::to_string(i));
        },
        [&](std::size_t i) { events.push_back("done " + std::to_string(i)); });
    EXPECT_EQ(events, (std::vector<std::string>{"work 0", "done 0", "work 1", "done 1", "work 2", "done 2"}));
    EXPECT_FALSE(elsewhere);
}

// Two items that can only end once both have started: a pool that secretly ran one item at a time
// would never get past the first.
TEST(RunInLanes, separate_lanes_really_run_at_the_same_time)
{
    std::mutex mutex;
    std::condition_variable both_started;
    int started = 0;
    std::atomic<int> met{0};
    run_in_lanes(
        {0, 1}, 2,
        [&](std::size_t) {
            std::unique_lock<std::mutex> lock(mutex);
            ++started;
            both_started.notify_all();
            if (both_started.wait_for(lock, 30s, [&] { return started == 2; }))
                ++met;
        },
        [](std::size_t) {});
    EXPECT_EQ(met.load(), 2);
}

TEST(RunInLanes, an_error_in_work_or_done_stops_handing_out_items_and_reaches_the_caller)
{
    for (const bool in_done : {false, true}) {
        SCOPED_TRACE(in_done ? "error in done" : "error in work");
        std::vector<int> lanes(1000);
        for (std::size_t i = 0; i < lanes.size(); ++i)
            lanes[i] = static_cast<int>(i);
        std::atomic<bool> failed{false};
        std::atomic<int> worked{0};
        const auto fail = [&] {
            failed = true;
            throw std::runtime_error("item 3 failed");
        };
        try {
            run_in_lanes(
                lanes, 2,
                [&](std::size_t i) {
                    ++worked;
                    if (!in_done && i == 3)
                        fail();
                    // Later items hold on until the error is thrown and then a while longer, for the
                    // pool to take it in (unwinding is slow under the sanitizers), so none can
                    // slip past it.
                    for (int wait = 0; i > 5 && !failed && wait < 30000; ++wait)
                        std::this_thread::sleep_for(1ms);
                    if (i > 5)
                        std::this_thread::sleep_for(200ms);
                },
                [&](std::size_t i) {
                    if (in_done && i == 3)
                        fail();
                });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 3 failed");
        }
        EXPECT_LE(worked.load(), 10) << "items went on being handed out after the error";
    }
}

TEST(WorkerCount, a_positive_request_is_kept_and_anything_else_means_one_per_core)
{
    EXPECT_EQ(worker_count(1), 1);
    EXPECT_EQ(worker_count(5), 5);
    const int cores = std::max(1, QThread::idealThreadCount());
    EXPECT_EQ(worker_count(0), cores);
    EXPECT_EQ(worker_count(-3), cores);
}

} // namespace

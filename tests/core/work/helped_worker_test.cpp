// Jobs on a worker thread: results by number in any order, failures reported per job, queued
// jobs dropped when the worker goes.
#include "core/work/helped_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

TEST(HelpedWorker, results_are_taken_by_number_in_any_order_and_failures_only_fail_their_job)
{
    HelpedWorker<int, std::string> worker([](int& n) {
        if (n % 7 == 3)
            throw std::runtime_error("no");
        return std::to_string(n * n);
    });
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ(worker.add(n), static_cast<std::size_t>(n));
    // The last ones first: the taker does the queued jobs itself, out of the worker's order.
    for (int n = 49; n >= 0; --n) {
        const std::optional<std::string> result = worker.take(static_cast<std::size_t>(n));
        if (n % 7 == 3)
            EXPECT_FALSE(result) << n;
        else
            EXPECT_EQ(result.value_or("?"), std::to_string(n * n)) << n;
    }
    EXPECT_THROW(worker.take(3), std::logic_error) << "a result is taken once";
    EXPECT_THROW(worker.take(50), std::logic_error) << "no such job";
    EXPECT_EQ(worker.add(7), 50u) << "numbers go on after everything was taken";
    EXPECT_EQ(worker.take(50).value_or("?"), "49");
}

TEST(HelpedWorker, going_away_drops_queued_jobs_without_waiting_for_them)
{
    std::atomic<int> done{0};
    {
        HelpedWorker<int, int> worker([&done](int& n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
            return n;
        });
        for (int n = 0; n < 100; ++n)
            worker.add(n);
    }
    // At most the job the worker had begun (and perhaps one more begun as it stopped).
    EXPECT_LT(done.load(), 5);
}

TEST(HelpedWorker, an_owner_quicker_than_the_worker_does_jobs_itself_past_the_queue_it_allows)
{
    const std::thread::id owner = std::this_thread::get_id();
    std::atomic<bool> released{false};
    std::atomic<int> done_by_owner{0};
    HelpedWorker<int, int> worker([&](int& n) {
        if (std::this_thread::get_id() == owner)
            ++done_by_owner;
        else
            while (!released)  // the worker is stuck until every job is added
                std::this_thread::yield();
        return n * 2;
    });
    constexpr int JOBS = 20;
    constexpr std::size_t MOST = 3;
    for (int n = 0; n < JOBS; ++n) {
        worker.add(n);
        worker.help_while_queued_over(MOST);
    }
    // The worker holds one job at most; of the rest, no more than MOST were left queued.
    EXPECT_GE(done_by_owner.load(), JOBS - 1 - static_cast<int>(MOST));
    released = true;
    for (int n = 0; n < JOBS; ++n)
        EXPECT_EQ(worker.take(static_cast<std::size_t>(n)).value_or(-1), n * 2) << n;
}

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

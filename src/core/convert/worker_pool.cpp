/*
 * Runs indexed work on several threads while the calling thread reports each finished item. Items
 * are first grouped by lane, and a worker claims a whole group at a time, which keeps a lane on
 * one thread and in order. Workers put finished items or the first exception on a shared Board;
 * run_in_lanes() waits there and calls done(). Crew makes sure the threads are joined before the
 * Board goes away.
 */
#include "core/convert/worker_pool.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The items of each lane in index order; lanes in the order of their first item.
std::vector<std::vector<std::size_t>> group_by_lane(const std::vector<int>& lanes)
{
    std::vector<std::vector<std::size_t>> groups;
    std::map<int, std::size_t> group_of_lane;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        // An existing lane keeps its entry, and a new one gets the next group number. Lanes {5, 7,
        // 5} give the groups {0, 2} and {1}.
        const auto [found, added] = group_of_lane.emplace(lanes[i], groups.size());
        if (added)
            groups.emplace_back();
        groups[found->second].push_back(i);
    }
    return groups;
}

// What the workers and the calling thread share; every field is guarded by `mutex`.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next_group = 0;
    std::deque<std::size_t> finished;  // ended, not yet handed to done()
    std::exception_ptr error;
    bool stop = false;
};

void work_through_lanes(Board& board, const std::vector<std::vector<std::size_t>>& groups,
                        const std::function<void(std::size_t)>& work)
{
    for (;;) {
        std::size_t group = 0;
        {
            std::lock_guard<std::mutex> lock(board.mutex);
            if (board.stop || board.next_group == groups.size())
                return;
            // Claimed under the lock, so no two workers take the same lane.
            group = board.next_group++;
        }
        for (const std::size_t item : groups[group]) {
            std::exception_ptr error;
            try {
                work(item);
            } catch (...) {
                error = std::current_exception();
            }
            // Taken only after work() has returned, so items of different lanes can run at the
            // same time.
            std::lock_guard<std::mutex> lock(board.mutex);
            if (error) {
                // A later failure on another thread does not replace the first one.
                if (!board.error)
                    board.error = error;
                board.stop = true;
            } else {
                board.finished.push_back(item);
            }
            board.changed.notify_all();
            if (board.stop)
                return;
        }
    }
}

// Stops the workers and joins them when the calling thread leaves, however it leaves.
class Crew {
public:
    explicit Crew(Board& board) : board_(board) {}
    ~Crew()
    {
        {
            // The lock is released before the joins, because a worker needs the mutex to see
            // `stop` and return.
            std::lock_guard<std::mutex> lock(board_.mutex);
            board_.stop = true;
        }
        for (std::thread& thread : threads_)
            thread.join();
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    template <typename F>
    void start(F&& f)
    {
        threads_.emplace_back(std::forward<F>(f));
    }

private:
    Board& board_;
    std::vector<std::thread> threads_;
};

} // namespace

int worker_count(int requested)
{
    return requested > 0 ? requested : std::max(1, QThread::idealThreadCount());
}

void run_in_lanes(const std::vector<int>& lanes, int workers, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& done)
{
    const std::vector<std::vector<std::size_t>> groups = group_by_lane(lanes);
    // A thread beyond the number of lanes would find no group to claim. No items give 0 and take
    // the plain loop below.
    const std::size_t threads = std::min(static_cast<std::size_t>(std::max(workers, 1)), groups.size());
    if (threads <= 1) {
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            work(i);
            done(i);
        }
        return;
    }

    Board board;
    std::exception_ptr error;
    {
        // The inner scope joins the workers before `error` is rethrown and while `board` and
        // `groups` still exist.
        Crew crew(board);
        for (std::size_t t = 0; t < threads; ++t)
            crew.start([&board, &groups, &work] { work_through_lanes(board, groups, work); });

        for (std::size_t reported = 0; reported < lanes.size(); ++reported) {
            std::size_t item = 0;
            {
                std::unique_lock<std::mutex> lock(board.mutex);
                board.changed.wait(lock, [&] { return board.error || !board.finished.empty(); });
                // Checked before the queue, so items that finished but were not yet reported are
                // dropped after a failure.
                if (board.error) {
                    error = board.error;
                    break;
                }
                item = board.finished.front();
                board.finished.pop_front();
            }
            // Called without the lock, so a slow done() does not hold up the workers. If it
            // throws, Crew stops and joins them.
            done(item);
        }
    }
    if (error)
        std::rethrow_exception(error);
}

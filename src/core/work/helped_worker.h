// Work done on a thread of its own while its owner goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

// Jobs done one after the other on a worker thread, in the order they were added. An owner that
// waits for a result does queued jobs itself meanwhile, so both threads work on the last ones.
// Results are kept by job number until taken, in any order; what a job makes depends only on
// the job, never on which thread did it.
template <typename Job, typename Result> class HelpedWorker {
public:
    // `work` makes a job's result; a job whose work throws is failed.
    explicit HelpedWorker(std::function<Result(Job&)> work) : work_(std::move(work)), worker_([this] { run(); }) {}

    // Jobs still queued are dropped.
    ~HelpedWorker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    HelpedWorker(const HelpedWorker&) = delete;
    HelpedWorker& operator=(const HelpedWorker&) = delete;

    // The job's number: 0 for the first one added, then 1, 2, ...
    std::size_t add(Job job)
    {
        std::size_t number = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            number = first_ + slots_.size();
            slots_.emplace_back();
            queue_.push_back({number, std::move(job)});
        }
        changed_.notify_all();
        return number;
    }

    // Does queued jobs itself while more than `most` wait: an owner that adds jobs faster than
    // the worker does them never holds more than that many jobs' data.
    void help_while_queued_over(std::size_t most)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (queue_.size() > most)
            do_next(lock);
    }

    // Whether job `number` is done and its result not taken yet.
    bool ready(std::size_t number)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return number >= first_ && number - first_ < slots_.size() && slots_[number - first_].state == State::Done;
    }

    // The result of job `number`, taken out (waits for it, doing queued jobs meanwhile); empty
    // when the job failed. Each job's result is taken once; throws std::logic_error otherwise.
    std::optional<Result> take(std::size_t number)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (number < first_ || number - first_ >= slots_.size() || slots_[number - first_].state == State::Taken)
            throw std::logic_error("No such job to take");
        while (slots_[number - first_].state == State::Queued) {
            if (queue_.empty())
                changed_.wait(lock);
            else
                do_next(lock);
        }
        Slot& slot = slots_[number - first_];
        slot.state = State::Taken;
        std::optional<Result> result = std::move(slot.result);
        while (!slots_.empty() && slots_.front().state == State::Taken) {
            slots_.pop_front();
            ++first_;
        }
        return result;
    }

private:
    enum class State { Queued, Done, Taken };
    struct Slot {
        State state = State::Queued;
        std::optional<Result> result;  // empty when the job failed
    };
    struct Queued {
        std::size_t number;
        Job job;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            do_next(lock);
        }
    }

    // Does the queue's first job with the lock released; called with `lock` held.
    void do_next(std::unique_lock<std::mutex>& lock)
    {
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::optional<Result> result;
        try {
            result = work_(next.job);
        } catch (const std::exception&) {
            // take() gives the owner an empty result.
        }
        next = Queued{next.number, Job{}};  // the job's data leaves memory before the lock is taken
        lock.lock();
        // Its slot is still there: slots go only once taken, and this one is not done yet.
        Slot& slot = slots_[next.number - first_];
        slot.result = std::move(result);
        slot.state = State::Done;
        changed_.notify_all();
    }

    std::function<Result(Job&)> work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::deque<Slot> slots_;  // from job number first_ on
    std::size_t first_ = 0;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once everything above is made
};

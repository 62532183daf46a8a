// Items of work spread over several threads, each finished item handed back to the calling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// The number of workers `requested` stands for: itself when positive, else one per core.
int worker_count(int requested);

// Runs work(i) for every item i (0 to lanes.size() - 1) on up to `workers` threads and calls
// done(i) on the calling thread as each item ends, in the order they end.
//
// Items that share a lane (equal values in `lanes`) run one after another in index order on one
// thread, never at the same time. With one worker, or one lane, everything runs on the calling
// thread in index order and no thread is started.
//
// An exception from work or done hands out no further item: the threads finish the item they are
// on and are joined, and the first exception is rethrown.
void run_in_lanes(const std::vector<int>& lanes, int workers, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& done);

#include "cli/large_heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void prepare_heap_for_large_documents()
{
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HUGE_PAGE = 2u * 1024 * 1024;
    constexpr int STEP = 128 * 1024 * 1024;
    // Blocks below 32 MB (the most glibc allows) come from the heap; the heap grows in steps of
    // 128 MB and keeps what is freed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, STEP);
    mallopt(M_TRIM_THRESHOLD, 4 * STEP);
    // Make the heap take its first step now (nothing is touched, so nothing counts as used),
    // mark the new part for huge pages and give the block back: later allocations are carved
    // from it.
    void* block = std::malloc(16 * 1024 * 1024);
    if (!block)
        return;
    const auto start = (reinterpret_cast<std::uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(HUGE_PAGE - 1);
    if (end > start && end - start <= 4u * STEP)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
#endif
}

// Heap set-up for a process that converts large documents and then exits.
#pragma once

// On Linux with glibc: the heap grows in large steps that the kernel may back with huge pages,
// and freed memory stays in the process for reuse. A large conversion allocates tens of
// megabytes of small pieces once; this spares it most of the page faults, which on some
// machines (virtual ones especially) cost more than the conversion itself. Elsewhere, nothing.
void prepare_heap_for_large_documents();

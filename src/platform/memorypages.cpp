/*
 * Rounds the range inwards to whole pages and has the kernel populate them. With 4096-byte pages,
 * begin 5000 and size 10000 give 8192 to 12288, one page.
 */
#include "platform/memorypages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // older C library headers lack the name
#endif

bool PopulateWritablePages(const void* begin, std::size_t size) {
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = (std::uintptr_t(begin) + page - 1) & ~(page - 1);
    const auto end = (std::uintptr_t(begin) + size) & ~(page - 1);
    if (end <= start)
        return true;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
}

#include "platform/memorypages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Which pages of a mapping are present.
std::vector<bool> Present(const char* begin, size_t pages, size_t pageSize) {
    std::vector<unsigned char> flags(pages);
    EXPECT_EQ(mincore(const_cast<char*>(begin), pages * pageSize, flags.data()), 0);
    std::vector<bool> present(pages);
    for (size_t i = 0; i < pages; ++i)
        present[i] = flags[i] & 1;
    return present;
}

} // namespace

// The pages that lie wholly inside the range come present, those it only touches do not, and what
// was written before keeps its value: private memory as the heap's, shared memory as a window's
// picture the display server reads.
TEST(MemoryPages, PopulatingMakesTheWholePagesOfTheRangePresentAndKeepsTheirContent) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    constexpr size_t pages = 16;
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "private");
        int fd = -1;
        if (shared) {
            fd = memfd_create("pages-test", MFD_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, off_t(pages * page)), 0);
        }
        void* mapped = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE,
                            shared ? MAP_SHARED : (MAP_PRIVATE | MAP_ANONYMOUS), fd, 0);
        ASSERT_NE(mapped, MAP_FAILED);
        auto* memory = static_cast<char*>(mapped);
        std::memcpy(memory + 5 * page + 10, "kept", 4);

        // From inside page 1 to inside page 14: pages 2..13 are wholly inside.
        const bool populated = PopulateWritablePages(memory + page + 1, 13 * page);
        if (!populated) {
            munmap(mapped, pages * page);
            if (fd >= 0)
                close(fd);
            GTEST_SKIP() << "this system cannot populate pages";
        }
        const std::vector<bool> present = Present(memory, pages, page);
        for (size_t i = 0; i < pages; ++i)
            EXPECT_EQ(present[i], (i >= 2 && i <= 13) || i == 5) << "page " << i;
        EXPECT_EQ(std::memcmp(memory + 5 * page + 10, "kept", 4), 0);
        for (size_t i = 2 * page; i < 14 * page; ++i)
            if (i < 5 * page + 10 || i >= 5 * page + 14)
                ASSERT_EQ(memory[i], 0) << "byte " << i;
        // A range within one page touches none.
        EXPECT_TRUE(PopulateWritablePages(memory + 15 * page + 1, page - 2));
        EXPECT_FALSE(Present(memory, pages, page)[15]);
        munmap(mapped, pages * page);
        if (fd >= 0)
            close(fd);
    }
}

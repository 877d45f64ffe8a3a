#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "osapi/Heap.h"

namespace heap_large_pages_test {

/* The flags the kernel shows for the mapping holding an address; empty when none holds it. */
std::string mappingFlagsOf(const void *address)
{
    FILE *maps = fopen("/proc/self/smaps", "r");
    if (maps == nullptr) {
        return "";
    }
    char line[512];
    bool inside = false;
    std::string flags;
    while (fgets(line, sizeof(line), maps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        if (sscanf(line, "%lx-%lx ", &start, &end) == 2 && strchr(line, '-') < strchr(line, ' ')) {
            inside = (uintptr_t)address >= start && (uintptr_t)address < end;
            continue;
        }
        if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    fclose(maps);
    return flags;
}

bool advisedForLargePages(const void *address)
{
    return mappingFlagsOf(address).find(" hg") != std::string::npos;
}

/* Small blocks through the heap layer until the allocator's main area has grown past its break at the start. */
struct Growth {
    std::vector<void *> blocks;
    bool inMainArea = false;

    void grow()
    {
        uintptr_t start = (uintptr_t)sbrk(0);
        for (int i = 0; i < 24000; ++i) {
            blocks.push_back(QELOsapiHeap_malloc(4000));
            ASSERT_NE(blocks.back(), nullptr);
        }
        uintptr_t last = (uintptr_t)blocks.back();
        inMainArea = last >= start && last < (uintptr_t)sbrk(0);
    }
    ~Growth()
    {
        for (void *block : blocks) {
            QELOsapiHeap_free(block);
        }
    }
};

bool kernelHasLargePages()
{
    return access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) == 0;
}

TEST(HeapLargePages, TheGrownMainAreaIsAdvisedOnlyWhileAskedFor)
{
    if (!kernelHasLargePages()) {
        GTEST_SKIP() << "the kernel has no transparent large pages";
    }
    if (!QELOsapiHeap_useLargePages(QEL_TRUE)) {
        GTEST_SKIP() << "the allocator takes no settings (sanitizer builds)";
    }
    /* The area grows from a large-page boundary: a short request never takes a large page by chance. */
    EXPECT_EQ((uintptr_t)sbrk(0) % ((uintptr_t)2 << 20), 0u);
    Growth asked;
    asked.grow();
    if (!asked.inMainArea) {
        (void)QELOsapiHeap_useLargePages(QEL_FALSE);
        GTEST_SKIP() << "blocks come from an allocator that does not grow a main area (sanitizer builds)";
    }
    EXPECT_TRUE(advisedForLargePages(asked.blocks.back()));
    /* What the blocks hold is the heap's usual: zero-filled, and each block its own. */
    unsigned char *bytes = (unsigned char *)asked.blocks.back();
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3999], 0);

    ASSERT_TRUE(QELOsapiHeap_useLargePages(QEL_FALSE));
    Growth notAsked;
    notAsked.grow();
    ASSERT_TRUE(notAsked.inMainArea);
    EXPECT_FALSE(advisedForLargePages(notAsked.blocks.back()));
}

} // namespace heap_large_pages_test

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <string>

#include "log/LogCapture.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "support/Sanitizers.h"

namespace heap_default_request_test {

/*
 * New blocks at the default alignment without a header take a shorter path
 * than the general operation; it must keep every promise of the heap.
 */

bool allZero(const unsigned char *bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(HeapDefaultRequest, BlocksAreZeroFilledAlignedAndFreeableEvenWhenReused)
{
    /* Around the size up to which blocks come from the allocator's cache, and far past it. */
    const uint32_t sizes[] = {0, 1, 7, 8, 24, 488, 1016, 1023, 1024, 1025, 1040, 4096, 200000};
    for (uint32_t size : sizes) {
        for (int round = 0; round < 3; ++round) {
            unsigned char *buffer = nullptr;
            ASSERT_NE(QELOsapiHeap_allocateBufferNotAligned(&buffer, size), nullptr) << size;
            EXPECT_EQ((uintptr_t)buffer % 8, 0u) << size;
            EXPECT_TRUE(allZero(buffer, size)) << size << " round " << round;
            /* Dirty it, so that the block the allocator hands out next for this size is not zero by chance. */
            memset(buffer, 0xA5, size == 0 ? 1 : size);
            QELOsapiHeap_freeBufferNotAligned(buffer);
        }
    }
}

TEST(HeapDefaultRequest, EveryNamedKindAndMallocGiveZeroedBlocks)
{
    /* Fill blocks and give them back first: the next requests are likely served by exactly those. */
    for (int i = 0; i < 8; ++i) {
        void *dirty = malloc(40);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xFF, 40);
        free(dirty);
    }
    struct Forty {
        char bytes[40];
    };
    Forty *structure = nullptr;
    char *text = nullptr;
    int32_t *values = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateStructure(&structure, struct Forty), nullptr);
    ASSERT_NE(QELOsapiHeap_allocateString(&text, 39), nullptr);
    ASSERT_NE(QELOsapiHeap_allocateArray(&values, 10, int32_t), nullptr);
    void *plain = QELOsapiHeap_malloc(40);
    void *empty = QELOsapiHeap_malloc(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(empty, nullptr);
    EXPECT_TRUE(allZero((const unsigned char *)structure, 40));
    EXPECT_TRUE(allZero((const unsigned char *)text, 40));
    EXPECT_TRUE(allZero((const unsigned char *)values, 40));
    EXPECT_TRUE(allZero((const unsigned char *)plain, 40));
    QELOsapiHeap_freeStructure(structure);
    QELOsapiHeap_freeString(text);
    QELOsapiHeap_freeArray(values);
    QELOsapiHeap_free(plain);
    QELOsapiHeap_free(empty);
}

TEST(HeapDefaultRequest, SizesPastTheLimitAreRefusedWithTheOperationsName)
{
    const uint32_t sizes[] = {QEL_OSAPI_HEAP_MAX_SIZE + 1u, 0xFFFFFFFFu};
    for (uint32_t size : sizes) {
        LogCapture capture;
        unsigned char *buffer = (unsigned char *)&capture; /* must come back null */
        EXPECT_EQ(QELOsapiHeap_allocateBufferNotAligned(&buffer, size), nullptr);
        EXPECT_EQ(buffer, nullptr);
        char expected[128];
        snprintf(expected, sizeof(expected),
                 "QELOsapiHeap_allocateBufferNotAligned:!malloc size exceeds heap (%lu > 2147483647)\n",
                 (unsigned long)size);
        EXPECT_NE(LogCapture::joined().find(expected), std::string::npos) << LogCapture::joined();
    }
    LogCapture capture;
    EXPECT_EQ(QELOsapiHeap_malloc((size_t)1 << 40), nullptr);
    EXPECT_NE(LogCapture::joined().find("QELOsapiHeap_malloc:!malloc size exceeds heap (4294967295 > 2147483647)\n"),
              std::string::npos)
        << LogCapture::joined();
}

/* The sanitizers' own allocators cannot run under a capped address space. */
#if !QEL_TEST_ADDRESS_SANITIZER && !QEL_TEST_THREAD_SANITIZER
/* Run in a child whose address space is capped, so that the system allocator refuses the request. */
[[noreturn]] void allocateBeyondTheCap()
{
    LogCapture capture;
    QELOsapiLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
    struct rlimit limit = {(rlim_t)1 << 30, (rlim_t)1 << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        exit(3);
    }
    unsigned char *buffer = (unsigned char *)&limit;
    void *result = QELOsapiHeap_allocateBufferNotAligned(&buffer, 0x7FFFFFF0u);
    std::string all = LogCapture::joined();
    bool logged = all.find("QELOsapiHeap_allocateBufferNotAligned:!malloc 2147483632 bytes\n") != std::string::npos &&
                  all.find("QELOsapiHeap_allocateBufferNotAligned:errno = ") != std::string::npos;
    exit(result == nullptr && buffer == nullptr ? (logged ? 0 : 2) : 1);
}

TEST(HeapDefaultRequestDeathTest, AFailedAllocationIsLoggedAndGivesNull)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateBeyondTheCap(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace heap_default_request_test

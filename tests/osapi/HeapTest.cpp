#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "log/LogCapture.h"
#include "osapi/Heap.h"

namespace {

uint32_t headerTagOf(const void *block)
{
    uint32_t tag;
    memcpy(&tag, (const char *)block - sizeof(QELOsapiHeapHeader), sizeof(tag));
    return tag;
}

struct Sample {
    int a;
    double b;
};

TEST(Heap, NewBlocksOfEveryKindAreZeroFilled)
{
    Sample *sample = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateStructure(&sample, struct Sample), nullptr);
    EXPECT_EQ(sample->a, 0);
    char *text = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateString(&text, 10), nullptr);
    EXPECT_TRUE(memcmp(text, "\0\0\0\0\0\0\0\0\0\0\0", 11) == 0);
    int *values = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateArray(&values, 5, int), nullptr);
    EXPECT_EQ(values[4], 0);
    unsigned char *buffer = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateBufferNotAligned(&buffer, 16), nullptr);
    EXPECT_EQ(buffer[15], 0);
    void *plain = QELOsapiHeap_malloc(8);
    ASSERT_NE(plain, nullptr);

    QELOsapiHeap_freeStructure(sample);
    QELOsapiHeap_freeString(text);
    QELOsapiHeap_freeArray(values);
    QELOsapiHeap_freeBufferNotAligned(buffer);
    QELOsapiHeap_free(plain);
}

TEST(Heap, AlignedBufferHonoursAlignmentAndCarriesTag)
{
    struct Case {
        int alignment;
        uintptr_t expected;
    };
    const Case cases[] = {{0, 8}, {1, 8}, {4, 8}, {8, 8}, {16, 16}, {64, 64}, {4096, 4096}};
    for (const Case &c : cases) {
        unsigned char *buffer = nullptr;
        ASSERT_NE(QELOsapiHeap_allocateBufferAligned(&buffer, 100, c.alignment), nullptr);
        EXPECT_EQ((uintptr_t)buffer % c.expected, 0u) << c.alignment;
        EXPECT_EQ(headerTagOf(buffer), QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED);
        memset(buffer, 0xAB, 100);
        QELOsapiHeap_freeBufferAligned(buffer);
    }
}

TEST(Heap, MismatchedFreeOfAlignedBufferIsReportedAndRefused)
{
    LogCapture capture;
    unsigned char *buffer = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateBufferAligned(&buffer, 32, 16), nullptr);
    buffer[0] = 0x5A;

    QELOsapiHeap_freeMemoryInternal(buffer, QEL_TRUE, "QELOsapiHeap_freeBufferNotAligned", QEL_OSAPI_HEAP_TAG_BUFFER);
    std::string all = LogCapture::joined();
    /* The block id is the low word of the system block's address, which may well be 0 ("%#X" prints "0"). */
    QELOsapiHeapHeader header;
    memcpy(&header, buffer - sizeof(header), sizeof(header));
    char blockId[64];
    snprintf(blockId, sizeof(blockId), "inconsistent free/alloc: block id %#X being freed",
             (unsigned int)(uintptr_t)header.base);
    EXPECT_NE(all.find(blockId), std::string::npos) << all;
    EXPECT_NE(all.find("being freed with \"QELOsapiHeap_freeBufferNotAligned\" and was allocated with "
                       "\"QELOsapiHeap_allocateBufferAligned\"\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(all.rfind("QELOsapiHeap_freeBufferNotAligned:", 0), 0u) << all;
    /* Still allocated and untouched: its own kind's free releases it. */
    EXPECT_EQ(headerTagOf(buffer), QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED);
    EXPECT_EQ(buffer[0], 0x5A);
    QELOsapiHeap_freeBufferAligned(buffer);
}

TEST(Heap, MismatchedResizeOfAlignedBufferIsRefusedAndKeepsTheBlock)
{
    LogCapture capture;
    unsigned char *buffer = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateBufferAligned(&buffer, 32, 16), nullptr);
    unsigned char *original = buffer;
    void *block = buffer;
    EXPECT_EQ(QELOsapiHeap_reallocateMemoryInternal(&block, 64, 16, QEL_TRUE, QEL_TRUE, "QELOsapiHeap_reallocateArray",
                                                    QEL_OSAPI_HEAP_TAG_ARRAY, "char"),
              nullptr);
    EXPECT_EQ(block, (void *)original);
    EXPECT_NE(LogCapture::joined().find("inconsistent realloc/alloc"), std::string::npos);
    QELOsapiHeap_freeBufferAligned(buffer);
}

TEST(Heap, ResizingAlignedBufferKeepsContentsAndAlignment)
{
    unsigned char *buffer = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateBufferAligned(&buffer, 64, 64), nullptr);
    for (int i = 0; i < 64; ++i) {
        buffer[i] = (unsigned char)i;
    }
    /* Large steps make the allocator move the block. */
    for (uint32_t size : {1000u, 100000u, 3000000u}) {
        ASSERT_NE(QELOsapiHeap_reallocateBufferAligned(&buffer, size, 64), nullptr);
        EXPECT_EQ((uintptr_t)buffer % 64, 0u);
        EXPECT_EQ(headerTagOf(buffer), QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(buffer[i], (unsigned char)i) << size;
        }
        buffer[size - 1] = 0xEE;
    }
    ASSERT_NE(QELOsapiHeap_reallocateBufferAligned(&buffer, 32, 64), nullptr);
    EXPECT_EQ(buffer[31], 31);
    QELOsapiHeap_freeBufferAligned(buffer);
}

TEST(Heap, ResizingToLargerAlignmentKeepsContents)
{
    unsigned char *buffer = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateBufferAligned(&buffer, 40, 8), nullptr);
    memcpy(buffer, "0123456789", 10);
    ASSERT_NE(QELOsapiHeap_reallocateBufferAligned(&buffer, 40, 256), nullptr);
    EXPECT_EQ((uintptr_t)buffer % 256, 0u);
    EXPECT_EQ(memcmp(buffer, "0123456789", 10), 0);
    ASSERT_NE(QELOsapiHeap_reallocateBufferAligned(&buffer, 40, 8), nullptr);
    EXPECT_EQ(memcmp(buffer, "0123456789", 10), 0);
    QELOsapiHeap_freeBufferAligned(buffer);
}

TEST(Heap, TooLargeSizesAreRefusedNeverWrapped)
{
    LogCapture capture;
    char *text = nullptr;
    void *block = nullptr;
    EXPECT_EQ(QELOsapiHeap_reallocateMemoryInternal(&block, 0x80000000u, -1, QEL_FALSE, QEL_FALSE, "QELOsapiHeap_malloc",
                                                    QEL_OSAPI_HEAP_TAG_MALLOC, "void"),
              nullptr);
    EXPECT_NE(LogCapture::joined().find("!malloc size exceeds heap (2147483648 > 2147483647)\n"), std::string::npos);

    /* 2^33 elements of 2^31 bytes would wrap to 0 in 64 bits. */
    int64_t *values = nullptr;
    EXPECT_EQ(QELOsapiHeap_allocateArray(&values, 1ull << 61, int64_t), nullptr);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(QELOsapiHeap_arraySize(1ull << 33, 1ull << 31), 0xFFFFFFFFu);
    EXPECT_EQ(QELOsapiHeap_arraySize(0x10000u, 0x10000u), 0xFFFFFFFFu);
    EXPECT_EQ(QELOsapiHeap_arraySize(3, 4), 12u);
    EXPECT_EQ(QELOsapiHeap_allocateString(&text, (size_t)-1), nullptr);
    EXPECT_EQ(QELOsapiHeap_stringSize(0xFFFFFFFFull), 0xFFFFFFFFu);
}

TEST(Heap, ResizeOfNullStringAllocates)
{
    char *text = nullptr;
    ASSERT_NE(QELOsapiHeap_reallocateString(&text, 5), nullptr);
    EXPECT_EQ(memcmp(text, "\0\0\0\0\0\0", 6), 0);
    strcpy(text, "hello");
    ASSERT_NE(QELOsapiHeap_reallocateString(&text, 50), nullptr);
    EXPECT_STREQ(text, "hello");
    QELOsapiHeap_freeString(text);
}

TEST(Heap, ResizeToZeroKeepsAValidBlock)
{
    void *plain = QELOsapiHeap_malloc(16);
    ASSERT_NE(plain, nullptr);
    void *resized = QELOsapiHeap_realloc(plain, 0);
    ASSERT_NE(resized, nullptr);
    QELOsapiHeap_free(resized);
}

TEST(Heap, AlignmentWithoutHeaderAndNullOutputAreRefused)
{
    LogCapture capture;
    void *block = nullptr;
    EXPECT_EQ(QELOsapiHeap_reallocateMemoryInternal(&block, 8, 16, QEL_FALSE, QEL_FALSE, "op", QEL_OSAPI_HEAP_TAG_BUFFER,
                                                    "char"),
              nullptr);
    EXPECT_EQ(QELOsapiHeap_reallocateMemoryInternal(nullptr, 8, -1, QEL_FALSE, QEL_FALSE, "op",
                                                    QEL_OSAPI_HEAP_TAG_BUFFER, "char"),
              nullptr);
    std::vector<std::string> lines = LogCapture::lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "op:Invalid memory request: aligned allocation also requires a header.\n");
    EXPECT_EQ(lines[1], "op:NULL pointer passed as output parameter.\n");
}

TEST(Heap, TagNames)
{
    const struct {
        uint32_t tag;
        const char *name;
    } cases[] = {
        {QEL_OSAPI_HEAP_TAG_STRUCTURE, "QELOsapiHeap_allocateStructure"},
        {QEL_OSAPI_HEAP_TAG_STRING, "QELOsapiHeap_allocateString"},
        {QEL_OSAPI_HEAP_TAG_ARRAY, "QELOsapiHeap_allocateArray"},
        {QEL_OSAPI_HEAP_TAG_BUFFER, "QELOsapiHeap_allocateBuffer"},
        {QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED, "QELOsapiHeap_allocateBufferAligned"},
        {QEL_OSAPI_HEAP_TAG_MALLOC, "QELOsapiHeap_malloc"},
        {QEL_OSAPI_HEAP_TAG_FREED, "QELOsapiHeap_freeXXX"},
        {0x12345678u, "QELOsapiHeap_unknownFunction"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(QELOsapiHeap_getAllocFunctionName(c.tag), c.name);
    }
    EXPECT_EQ(QEL_OSAPI_HEAP_TAG_STRUCTURE, ((uint32_t)'V' << 24) | ((uint32_t)'O' << 16) | ((uint32_t)'Q' << 8) | 'A');
}

TEST(Heap, MonitoringIsOffAndContextsDoNothing)
{
    EXPECT_FALSE(QELOsapiHeap_isMonitoringEnabled());
    uintptr_t save[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {1, 2, 3, 4, 5};
    QELOsapiHeap_enterActivityContext(save, nullptr, "ctx");
    QELOsapiHeap_leaveActivityContext(save);
    EXPECT_EQ(save[0], 1u);
    EXPECT_EQ(save[4], 5u);
}

} // namespace

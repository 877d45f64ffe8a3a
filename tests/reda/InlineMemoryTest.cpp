#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "LogCapture.h"
#include "reda/InlineMemory.h"

namespace {

const int32_t H = REDA_INLINE_MEMORY_HEADER_SIZE;

REDAInlineMemoryProperty propertyOf(int32_t size, QELBool relocate = QEL_FALSE, int32_t maximal = REDA_INLINE_MEMORY_SIZE_UNLIMITED)
{
    REDAInlineMemoryProperty property;
    REDAInlineMemory_getDefaultProperty(&property);
    property.size = size;
    property.relocate = relocate;
    property.maximalSize = maximal;
    return property;
}

int32_t freeBlockCount(const REDAInlineMemory *area)
{
    int32_t count = 0;
    for (uint32_t offset = area->firstFree; offset != REDA_INLINE_MEMORY_NO_OFFSET;
         offset = (uint32_t)((const REDAInlineMemBlock *)((const char *)area + offset))->word0) {
        ++count;
    }
    return count;
}

/* Fills a buffer with a pattern derived from its reference. */
void stamp(void *buffer, int32_t length)
{
    const uint32_t reference = REDAInlineMemory_getReferenceFromBuffer(buffer);
    for (int32_t i = 0; i < length; ++i) {
        ((unsigned char *)buffer)[i] = (unsigned char)(reference * 7u + (uint32_t)i);
    }
}

bool stamped(const void *buffer, uint32_t reference, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        if (((const unsigned char *)buffer)[i] != (unsigned char)(reference * 7u + (uint32_t)i)) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(InlineMemoryTest, BlockSizesFollowTheRounding)
{
    struct Row {
        int32_t asked;
        int32_t blockSize;
    };
    const Row rows[] = {{1, 16}, {7, 16}, {8, 16}, {9, 20}, {12, 20}, {13, 24}};
    REDAInlineMemoryProperty property = propertyOf(1024);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    ASSERT_NE(nullptr, memory);
    for (const Row &row : rows) {
        EXPECT_EQ(row.blockSize, REDAInlineMemBlock_getSizeForBuffer(row.asked));
        void *buffer = REDAInlineMemory_reserveBuffer(&memory, row.asked, QEL_FALSE);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(row.blockSize - 8, REDAInlineMemBlock_getSize(buffer));
    }
    EXPECT_EQ(nullptr, REDAInlineMemory_reserveBuffer(&memory, 0, QEL_FALSE));
    EXPECT_EQ(((100 + H + 8 + 3) / 4) * 4, REDAInlineMemory_getSizeForOneBlock(100));
    EXPECT_EQ(REDA_INLINE_MEMORY_SIZE_UNLIMITED, REDAInlineMemory_getSizeForOneBlock(0x7FFFFFFF - H - 8));
    EXPECT_EQ(1024 - H - 8, REDAInlineMemory_getTotalSize(memory));
    REDAInlineMemory_delete(memory);
}

TEST(InlineMemoryTest, MinimalMemoryHoldsOneSmallBlockThenChainsAnArea)
{
    REDAInlineMemoryProperty property = propertyOf(REDA_INLINE_MEMORY_MIN_SIZE);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    ASSERT_NE(nullptr, memory);
    void *first = REDAInlineMemory_reserveBuffer(&memory, 8, QEL_FALSE);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(100u, REDAInlineMemory_getReferenceFromBuffer(first));
    EXPECT_EQ(nullptr, memory->next);
    REDAInlineMemory *const before = memory;
    void *second = REDAInlineMemory_reserveBuffer(&memory, 8, QEL_FALSE);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(before, memory);
    ASSERT_NE(nullptr, memory->next);
    EXPECT_EQ(100u + 16u, REDAInlineMemory_getReferenceFromBuffer(second));
    EXPECT_EQ(second, REDAInlineMemory_getBufferFromReference(memory, 116));
    EXPECT_EQ(first, REDAInlineMemory_getBufferFromReference(memory, 100));
    EXPECT_EQ(nullptr, REDAInlineMemory_getBufferFromReference(memory, 50));
    REDAInlineMemory_delete(memory);
}

TEST(InlineMemoryTest, ReturnedNeighboursMergeInEitherOrder)
{
    const bool orders[] = {false, true};
    for (bool reversed : orders) {
        REDAInlineMemoryProperty property = propertyOf(512);
        REDAInlineMemory *memory = REDAInlineMemory_new(&property);
        void *a = REDAInlineMemory_reserveBuffer(&memory, 24, QEL_FALSE);
        void *b = REDAInlineMemory_reserveBuffer(&memory, 24, QEL_FALSE);
        void *c = REDAInlineMemory_reserveBuffer(&memory, 24, QEL_FALSE);
        ASSERT_NE(nullptr, c);
        REDAInlineMemory_returnBuffer(reversed ? b : a);
        REDAInlineMemory_returnBuffer(reversed ? a : b);
        EXPECT_EQ(2, freeBlockCount(memory));
        EXPECT_EQ((uint32_t)H, memory->firstFree);
        EXPECT_EQ(64, ((REDAInlineMemBlock *)((char *)memory + H))->size);
        REDAInlineMemory_returnBuffer(c);
        EXPECT_EQ(1, freeBlockCount(memory));
        EXPECT_EQ(512 - H, ((REDAInlineMemBlock *)((char *)memory + H))->size);

        LogCapture log;
        REDAInlineMemory_returnBuffer(a);
        EXPECT_TRUE(log.contains("block already returned"));
        EXPECT_EQ(1, freeBlockCount(memory));
        REDAInlineMemory_delete(memory);
    }
}

TEST(InlineMemoryTest, ManyReturnsInRandomOrderLeaveOneFreeBlock)
{
    REDAInlineMemoryProperty property = propertyOf(8192);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    std::vector<void *> buffers;
    for (int i = 0; i < 60; ++i) {
        void *buffer = REDAInlineMemory_reserveBuffer(&memory, 8 + (i % 7) * 12, QEL_FALSE);
        ASSERT_NE(nullptr, buffer);
        buffers.push_back(buffer);
    }
    ASSERT_EQ(nullptr, memory->next);
    /* Return the odd ones first so that far-away returns see a fragmented list. */
    for (size_t i = 1; i < buffers.size(); i += 2) {
        REDAInlineMemory_returnBuffer(buffers[i]);
    }
    for (size_t i = buffers.size(); i-- > 0;) {
        if (i % 2 == 0) {
            REDAInlineMemory_returnBuffer(buffers[i]);
        }
    }
    EXPECT_EQ(1, freeBlockCount(memory));
    REDAInlineMemory_delete(memory);
}

TEST(InlineMemoryTest, RelocatingMemoryGrowsOnlyWhenAllowed)
{
    REDAInlineMemoryProperty property = propertyOf(H + 64, QEL_TRUE);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    void *first = REDAInlineMemory_reserveBuffer(&memory, 40, QEL_FALSE);
    ASSERT_NE(nullptr, first);
    stamp(first, 40);
    const uint32_t reference = REDAInlineMemory_getReferenceFromBuffer(first);
    REDAInlineMemory *const before = memory;
    EXPECT_EQ(nullptr, REDAInlineMemory_reserveBuffer(&memory, 40, QEL_FALSE));
    EXPECT_EQ(before, memory);
    void *second = REDAInlineMemory_reserveBuffer(&memory, 40, QEL_TRUE);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(before, memory);
    EXPECT_EQ(nullptr, memory->next);
    EXPECT_TRUE(stamped(REDAInlineMemory_getBufferFromReference(memory, reference), reference, 40));
    REDAInlineMemory_delete(memory);
}

TEST(InlineMemoryTest, MaximalSizeStopsGrowth)
{
    REDAInlineMemoryProperty property = propertyOf(H + 64, QEL_FALSE, H + 64);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    ASSERT_NE(nullptr, REDAInlineMemory_reserveBuffer(&memory, 40, QEL_TRUE));
    EXPECT_EQ(nullptr, REDAInlineMemory_reserveBuffer(&memory, 40, QEL_TRUE));
    EXPECT_EQ(nullptr, memory->next);
    REDAInlineMemory_delete(memory);
}

TEST(InlineMemoryTest, InvalidPropertiesAreRefused)
{
    LogCapture log;
    REDAInlineMemoryProperty tooSmall = propertyOf(REDA_INLINE_MEMORY_MIN_SIZE - 1);
    EXPECT_EQ(nullptr, REDAInlineMemory_new(&tooSmall));
    EXPECT_TRUE(log.contains("invalid initial size, should be larger than the minimal size: " +
                             std::to_string(REDA_INLINE_MEMORY_MIN_SIZE)));
    alignas(8) char storage[512];
    REDAInlineMemoryProperty badMaximal = propertyOf(256, QEL_FALSE, 128);
    EXPECT_FALSE(REDAInlineMemory_initialize((REDAInlineMemory *)storage, &badMaximal));
    EXPECT_TRUE(log.contains("invalid initial or maximal properties"));
    REDAInlineMemoryProperty good = propertyOf(256);
    EXPECT_TRUE(REDAInlineMemory_initialize((REDAInlineMemory *)storage, &good));
    EXPECT_FALSE(REDAInlineMemory_setProperty((REDAInlineMemory *)storage, nullptr));
}

TEST(InlineMemoryTest, RelocationKeepsEveryReference)
{
    REDAInlineMemoryProperty property = propertyOf(512);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    std::vector<std::pair<uint32_t, int32_t>> kept;
    std::vector<void *> gone;
    std::vector<uint32_t> goneReferences;
    for (int i = 0; i < 8; ++i) {
        const int32_t length = 10 + i * 5;
        void *buffer = REDAInlineMemory_reserveBuffer(&memory, length, QEL_FALSE);
        ASSERT_NE(nullptr, buffer);
        stamp(buffer, length);
        if (i % 3 == 1) {
            gone.push_back(buffer);
            goneReferences.push_back(REDAInlineMemory_getReferenceFromBuffer(buffer));
        } else {
            kept.emplace_back(REDAInlineMemory_getReferenceFromBuffer(buffer), length);
        }
    }
    for (void *buffer : gone) {
        REDAInlineMemory_returnBuffer(buffer);
    }
    REDAInlineMemory *relocated = REDAInlineMemory_relocate(memory, 2048, QEL_TRUE);
    ASSERT_NE(nullptr, relocated);
    for (const auto &entry : kept) {
        void *buffer = REDAInlineMemory_getBufferFromReference(relocated, entry.first);
        ASSERT_NE(nullptr, buffer);
        EXPECT_TRUE(stamped(buffer, entry.first, entry.second));
    }
    /* Returned blocks stay free in the copy: a free block has no reference. */
    for (uint32_t reference : goneReferences) {
        EXPECT_EQ(0u, REDAInlineMemory_getReferenceFromBuffer(REDAInlineMemory_getBufferFromReference(relocated, reference)));
    }
    REDAInlineMemory_delete(relocated);
}

TEST(InlineMemoryTest, CopyIntoSmallerChainedAreasKeepsReferences)
{
    REDAInlineMemoryProperty big = propertyOf(1024);
    REDAInlineMemory *source = REDAInlineMemory_new(&big);
    std::vector<std::pair<uint32_t, int32_t>> kept;
    for (int i = 0; i < 12; ++i) {
        const int32_t length = 20 + i * 8;
        void *buffer = REDAInlineMemory_reserveBuffer(&source, length, QEL_FALSE);
        ASSERT_NE(nullptr, buffer);
        stamp(buffer, length);
        kept.emplace_back(REDAInlineMemory_getReferenceFromBuffer(buffer), length);
    }
    REDAInlineMemoryProperty small = propertyOf(H + 200);
    REDAInlineMemory *destination = REDAInlineMemory_new(&small);
    ASSERT_TRUE(REDAInlineMemory_copy(&destination, source));
    EXPECT_NE(nullptr, destination->next);
    for (const auto &entry : kept) {
        void *buffer = REDAInlineMemory_getBufferFromReference(destination, entry.first);
        ASSERT_NE(nullptr, buffer);
        EXPECT_TRUE(stamped(buffer, entry.first, entry.second));
        EXPECT_EQ(entry.first, REDAInlineMemory_getReferenceFromBuffer(buffer));
    }
    REDAInlineMemory *duplicate = nullptr;
    ASSERT_TRUE(REDAInlineMemory_copy(&duplicate, source));
    EXPECT_EQ(0, memcmp((char *)duplicate + H, (char *)source + H, (size_t)(source->size - H)));
    REDAInlineMemory_delete(duplicate);
    REDAInlineMemory_delete(destination);
    REDAInlineMemory_delete(source);
}

TEST(InlineMemoryTest, FastCopyMatchesLayoutAndFreesTheExtraSpace)
{
    REDAInlineMemoryProperty property = propertyOf(256);
    REDAInlineMemory *source = REDAInlineMemory_new(&property);
    void *buffer = REDAInlineMemory_reserveBuffer(&source, 30, QEL_FALSE);
    stamp(buffer, 30);
    REDAInlineMemory *same = REDAInlineMemory_new(&property);
    ASSERT_TRUE(REDAInlineMemory_fastCopy(same, source));
    EXPECT_EQ(0, memcmp((char *)same + H, (char *)source + H, (size_t)(256 - H)));
    EXPECT_EQ(source->firstFree, same->firstFree);

    REDAInlineMemoryProperty larger = propertyOf(512);
    REDAInlineMemory *wide = REDAInlineMemory_new(&larger);
    ASSERT_TRUE(REDAInlineMemory_fastCopy(wide, source));
    EXPECT_EQ(1, freeBlockCount(wide));
    EXPECT_EQ(512 - H - 40, ((REDAInlineMemBlock *)((char *)wide + wide->firstFree))->size);
    EXPECT_EQ(512, wide->size);

    LogCapture log;
    REDAInlineMemoryProperty smaller = propertyOf(128);
    REDAInlineMemory *narrow = REDAInlineMemory_new(&smaller);
    EXPECT_FALSE(REDAInlineMemory_fastCopy(narrow, source));
    EXPECT_TRUE(log.contains("source too large for destination"));
    REDAInlineMemory_delete(narrow);
    REDAInlineMemory_delete(wide);
    REDAInlineMemory_delete(same);
    REDAInlineMemory_delete(source);
}

/* A destination with more areas than the source: those the source lacks are emptied and numbered after it. */
TEST(InlineMemoryTest, FastCopyEmptiesTheAreasTheSourceLacks)
{
    REDAInlineMemoryProperty property = propertyOf(H + 32);
    REDAInlineMemory *destination = REDAInlineMemory_new(&property);
    ASSERT_NE(nullptr, REDAInlineMemory_reserveBuffer(&destination, 24, QEL_FALSE));
    ASSERT_NE(nullptr, REDAInlineMemory_reserveBuffer(&destination, 24, QEL_FALSE));
    ASSERT_NE(nullptr, destination->next);
    REDAInlineMemory *source = REDAInlineMemory_new(&property);
    void *buffer = REDAInlineMemory_reserveBuffer(&source, 8, QEL_FALSE);
    ASSERT_NE(nullptr, buffer);
    stamp(buffer, 8);
    const uint32_t reference = REDAInlineMemory_getReferenceFromBuffer(buffer);

    ASSERT_TRUE(REDAInlineMemory_fastCopy(destination, source));
    EXPECT_TRUE(stamped(REDAInlineMemory_getBufferFromReference(destination, reference), reference, 8));
    ASSERT_NE(nullptr, destination->next);
    EXPECT_EQ(1, freeBlockCount(destination->next));
    EXPECT_EQ(100u + 32u, destination->next->referenceBase);
    /* The emptied area takes a whole block again, numbered where the first area ends. */
    void *again = REDAInlineMemory_reserveBuffer(&destination, 24, QEL_FALSE);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(100u + 32u, REDAInlineMemory_getReferenceFromBuffer(again));
    REDAInlineMemory_delete(source);
    REDAInlineMemory_delete(destination);
}

TEST(InlineMemoryTest, ResetMakesEveryAreaOneFreeBlock)
{
    REDAInlineMemoryProperty property = propertyOf(H + 32);
    REDAInlineMemory *memory = REDAInlineMemory_new(&property);
    ASSERT_NE(nullptr, REDAInlineMemory_reserveBuffer(&memory, 24, QEL_FALSE));
    ASSERT_NE(nullptr, REDAInlineMemory_reserveBuffer(&memory, 24, QEL_FALSE));
    ASSERT_NE(nullptr, memory->next);
    REDAInlineMemory_reset(memory);
    EXPECT_EQ(100u, memory->referenceBase);
    EXPECT_EQ(100u + 32u, memory->next->referenceBase);
    EXPECT_EQ(1, freeBlockCount(memory));
    EXPECT_EQ(1, freeBlockCount(memory->next));
    REDAInlineMemory_freeExtensions(memory);
    EXPECT_EQ(nullptr, memory->next);
    REDAInlineMemory_delete(memory);
}

TEST(InlineMemoryTest, RandomReservationsKeepTheirContentsThroughGrowthAndCopies)
{
    const QELBool modes[] = {QEL_FALSE, QEL_TRUE};
    for (QELBool relocate : modes) {
        REDAInlineMemoryProperty property = propertyOf(H + 256, relocate);
        REDAInlineMemory *memory = REDAInlineMemory_new(&property);
        ASSERT_NE(nullptr, memory);
        std::vector<std::pair<uint32_t, int32_t>> live;
        uint32_t seed = 99;
        for (int step = 0; step < 600; ++step) {
            seed = seed * 1103515245u + 12345u;
            if (!live.empty() && (seed >> 16) % 3 == 0) {
                const size_t index = (seed >> 8) % live.size();
                REDAInlineMemory_returnBuffer(REDAInlineMemory_getBufferFromReference(memory, live[index].first));
                live.erase(live.begin() + (long)index);
                continue;
            }
            const int32_t length = 1 + (int32_t)((seed >> 4) % 90);
            void *buffer = REDAInlineMemory_reserveBuffer(&memory, length, QEL_TRUE);
            ASSERT_NE(nullptr, buffer);
            stamp(buffer, length);
            live.emplace_back(REDAInlineMemory_getReferenceFromBuffer(buffer), length);
        }
        for (const auto &entry : live) {
            void *buffer = REDAInlineMemory_getBufferFromReference(memory, entry.first);
            ASSERT_NE(nullptr, buffer);
            ASSERT_TRUE(stamped(buffer, entry.first, entry.second)) << "reference " << entry.first;
        }
        REDAInlineMemory *copy = nullptr;
        ASSERT_TRUE(REDAInlineMemory_copy(&copy, memory));
        for (const auto &entry : live) {
            void *buffer = REDAInlineMemory_getBufferFromReference(copy, entry.first);
            ASSERT_NE(nullptr, buffer);
            ASSERT_TRUE(stamped(buffer, entry.first, entry.second)) << "reference " << entry.first;
        }
        REDAInlineMemory_delete(copy);

        /* Block by block into smaller chained areas, free blocks included. */
        REDAInlineMemoryProperty smallProperty = propertyOf(H + 160);
        REDAInlineMemory *small = REDAInlineMemory_new(&smallProperty);
        ASSERT_TRUE(REDAInlineMemory_copy(&small, memory));
        for (const auto &entry : live) {
            void *buffer = REDAInlineMemory_getBufferFromReference(small, entry.first);
            ASSERT_NE(nullptr, buffer);
            ASSERT_TRUE(stamped(buffer, entry.first, entry.second)) << "reference " << entry.first;
        }
        REDAInlineMemory_delete(small);
        REDAInlineMemory_delete(memory);
    }
}

namespace {

/* A copy of `blocks` buffer sizes, reserved in order in one large area, into a memory of `size` bytes. */
REDAInlineMemory *chainedCopyOf(const std::vector<int32_t> &blocks, int32_t size, REDAInlineMemory **sourceOut)
{
    REDAInlineMemoryProperty large = propertyOf(H + 4000);
    REDAInlineMemory *source = REDAInlineMemory_new(&large);
    for (int32_t length : blocks) {
        void *buffer = REDAInlineMemory_reserveBuffer(&source, length, QEL_FALSE);
        if (buffer == nullptr) {
            return nullptr;
        }
        stamp(buffer, length);
    }
    REDAInlineMemoryProperty small = propertyOf(size);
    REDAInlineMemory *copy = REDAInlineMemory_new(&small);
    if (!REDAInlineMemory_copy(&copy, source)) {
        REDAInlineMemory_delete(copy);
        copy = nullptr;
    }
    *sourceOut = source;
    return copy;
}

} // namespace

/*
 * A copy into smaller areas leaves the tail of an area it moves on from free but unnamed: the next area's first
 * block has its references. Copying such a memory again, block by block, once took that tail for a block of its own
 * and failed on the next area's first block; so did an area passed before anything was placed in it.
 */
TEST(InlineMemoryTest, ACopyOfAChainedCopyKeepsEveryReference)
{
    const struct {
        std::vector<int32_t> blocks;
        int32_t size;
    } cases[] = {
        {{40, 40, 80}, H + 64}, /* the second block does not fit the first area's tail */
        {{100, 20}, H + 32},    /* not even the first block fits the first area */
    };
    for (const auto &c : cases) {
        REDAInlineMemory *source = nullptr;
        REDAInlineMemory *chained = chainedCopyOf(c.blocks, c.size, &source);
        ASSERT_NE(nullptr, chained);
        ASSERT_NE(nullptr, chained->next);
        REDAInlineMemoryProperty large = propertyOf(H + 1000);
        REDAInlineMemory *again = REDAInlineMemory_new(&large);
        EXPECT_TRUE(REDAInlineMemory_copy(&again, chained)) << c.size;
        uint32_t reference = REDA_INLINE_MEMORY_FIRST_REFERENCE;
        for (int32_t length : c.blocks) {
            EXPECT_TRUE(stamped(REDAInlineMemory_getBufferFromReference(again, reference), reference, length));
            reference += (uint32_t)REDAInlineMemBlock_getSizeForBuffer(length);
        }
        REDAInlineMemory_delete(again);
        REDAInlineMemory_delete(chained);
        REDAInlineMemory_delete(source);
    }
}

/*
 * Returning a block far behind a large free one finds its place from the free block that follows it physically;
 * the tail a copy left unnamed is free but in no list, and once put the returned block first, out of order.
 */
TEST(InlineMemoryTest, AReturnBeforeAnUnnamedTailKeepsTheFreeListInOrder)
{
    std::vector<int32_t> blocks = {32}; /* a block of 40 bytes */
    for (int i = 0; i < 25; ++i) {
        blocks.push_back(8); /* blocks of 16 */
    }
    blocks.push_back(8);   /* the block returned */
    blocks.push_back(192); /* too large for the 24 bytes left: the copy moves on */
    REDAInlineMemory *source = nullptr;
    REDAInlineMemory *copy = chainedCopyOf(blocks, H + 480, &source);
    ASSERT_NE(nullptr, copy);
    ASSERT_NE(nullptr, copy->next);
    const uint32_t first = REDA_INLINE_MEMORY_FIRST_REFERENCE;
    const uint32_t returned = first + 40 + 25 * 16;
    REDAInlineMemory_returnBuffer(REDAInlineMemory_getBufferFromReference(copy, first));
    REDAInlineMemory_returnBuffer(REDAInlineMemory_getBufferFromReference(copy, returned));
    EXPECT_EQ((uint32_t)H, copy->firstFree);
    const REDAInlineMemBlock *head = (const REDAInlineMemBlock *)((const char *)copy + H);
    EXPECT_EQ((int32_t)(H + 40 + 25 * 16), head->word0);
    REDAInlineMemory_delete(copy);
    REDAInlineMemory_delete(source);
}

/*
 * An area a little larger than the one it was copied from keeps a tail too short for a block. Copied into a much
 * larger area, the new space once began after that tail, which then lay between two blocks: the free space did not
 * merge, and a walk over the blocks met the tail.
 */
TEST(InlineMemoryTest, FastCopyIntoALargerAreaJoinsTheSpaceAfterAShortTail)
{
    REDAInlineMemoryProperty property = propertyOf(H + 64);
    REDAInlineMemory *source = REDAInlineMemory_new(&property);
    void *buffer = REDAInlineMemory_reserveBuffer(&source, 40, QEL_FALSE); /* 48 bytes, 16 left free */
    ASSERT_NE(nullptr, buffer);
    stamp(buffer, 40);
    property.size = H + 68;
    REDAInlineMemory *slightlyLarger = REDAInlineMemory_new(&property);
    ASSERT_TRUE(REDAInlineMemory_fastCopy(slightlyLarger, source));
    property.size = H + 200;
    REDAInlineMemory *large = REDAInlineMemory_new(&property);
    ASSERT_TRUE(REDAInlineMemory_fastCopy(large, slightlyLarger));
    EXPECT_EQ(1, freeBlockCount(large));
    /* All 152 bytes after the first block are one free block. */
    void *wide = REDAInlineMemory_reserveBuffer(&large, 144, QEL_FALSE);
    ASSERT_NE(nullptr, wide);
    EXPECT_EQ(REDA_INLINE_MEMORY_FIRST_REFERENCE + 48, REDAInlineMemory_getReferenceFromBuffer(wide));
    EXPECT_EQ(nullptr, large->next);
    EXPECT_TRUE(stamped(REDAInlineMemory_getBufferFromReference(large, 100), 100, 40));
    REDAInlineMemory_delete(large);
    REDAInlineMemory_delete(slightlyLarger);
    REDAInlineMemory_delete(source);
}

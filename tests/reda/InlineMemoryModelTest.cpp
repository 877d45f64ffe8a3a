#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "LogCapture.h"
#include "ModelRandom.h"
#include "reda/InlineMemory.h"

/*
 * Random reservations (growth allowed or not), returns, double returns,
 * resets and copies on memories of random shapes, checking
 * after every step the layout of every area against what the test holds:
 * the blocks tile each area, the free list is every free block in offset
 * order with its back links, no two free blocks touch, the hint names a free
 * block, a reservation takes the start of a free block that was large enough
 * (or the memory had to grow), and every held reference finds its contents.
 * Exact reservations are left to the copies, which make them only at the end
 * of an area: elsewhere the remainder they leave is no block at all.
 */
namespace {

const int32_t HEADER = REDA_INLINE_MEMORY_HEADER_SIZE;
const int32_t MIN_BLOCK = REDA_INLINE_MEMORY_MIN_BLOCK_SIZE;

struct HeldBlock {
    int32_t length;
    unsigned char fill;
};

struct FreeBlock {
    const REDAInlineMemory *area;
    uint32_t offset;
    int32_t size;
};

const REDAInlineMemBlock *blockAt(const REDAInlineMemory *area, uint32_t offset)
{
    return (const REDAInlineMemBlock *)((const char *)area + offset);
}

/* Checks one memory's layout; gives its free blocks and its count of used blocks. */
void checkLayout(const REDAInlineMemory *memory, std::vector<FreeBlock> *freeBlocks, size_t *usedBlocks)
{
    freeBlocks->clear();
    *usedBlocks = 0;
    uint32_t expectedBase = REDA_INLINE_MEMORY_FIRST_REFERENCE;
    for (const REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
        ASSERT_EQ(REDA_INLINE_MEMORY_MAGIC, area->magic);
        ASSERT_EQ(0, area->size % 4);
        if (area == memory) {
            ASSERT_EQ(expectedBase, area->referenceBase);
        }
        /*
         * A copy that moves on to a later area leaves the tail of the one it passes free but out of the list: that
         * area takes nothing more until a reset.
         */
        std::vector<uint32_t> physicalFree;
        uint32_t cursor = (uint32_t)HEADER;
        bool previousWasFree = false;
        while (cursor + (uint32_t)MIN_BLOCK <= (uint32_t)area->size) {
            const REDAInlineMemBlock *block = blockAt(area, cursor);
            ASSERT_GE(block->size, MIN_BLOCK) << "block at " << cursor;
            ASSERT_EQ(0, block->size % 4) << "block at " << cursor;
            ASSERT_LE(cursor + (uint32_t)block->size, (uint32_t)area->size) << "block at " << cursor;
            const bool last = cursor + (uint32_t)block->size + (uint32_t)MIN_BLOCK > (uint32_t)area->size;
            if (block->word0 >= 0 && last && area->next != nullptr &&
                block->word0 == (int32_t)REDA_INLINE_MEMORY_NO_OFFSET && area->firstFree != cursor &&
                (area->firstFree == REDA_INLINE_MEMORY_NO_OFFSET || block->previousFree == 0 ||
                 blockAt(area, (uint32_t)block->previousFree)->word0 != (int32_t)cursor)) {
                break; /* the passed tail */
            }
            if (block->word0 >= 0) {
                ASSERT_FALSE(previousWasFree) << "free blocks left unmerged at " << cursor;
                physicalFree.push_back(cursor);
                freeBlocks->push_back({area, cursor, block->size});
                previousWasFree = true;
            } else {
                ASSERT_EQ(-(int32_t)cursor, block->word0) << "used block at " << cursor;
                ++*usedBlocks;
                previousWasFree = false;
            }
            cursor += (uint32_t)block->size;
        }
        /* The free list: exactly the free blocks, in offset order, linked both ways. */
        std::vector<uint32_t> listed;
        uint32_t previous = 0;
        for (uint32_t offset = area->firstFree; offset != REDA_INLINE_MEMORY_NO_OFFSET && listed.size() <= 4096;
             offset = (uint32_t)blockAt(area, offset)->word0) {
            ASSERT_LT(offset, (uint32_t)area->size);
            ASSERT_EQ((int32_t)previous, blockAt(area, offset)->previousFree) << "back link of " << offset;
            listed.push_back(offset);
            previous = offset;
        }
        ASSERT_EQ(physicalFree, listed);
        if (area->largeFreeHint != 0) {
            ASSERT_NE(physicalFree.end(), std::find(physicalFree.begin(), physicalFree.end(), area->largeFreeHint))
                << "the hint " << area->largeFreeHint << " names no free block";
        }
    }
}

void checkHeld(const REDAInlineMemory *memory, const std::map<uint32_t, HeldBlock> &held)
{
    for (const auto &entry : held) {
        const unsigned char *buffer =
            (const unsigned char *)REDAInlineMemory_getBufferFromReference(memory, entry.first);
        ASSERT_NE(nullptr, buffer) << "reference " << entry.first;
        ASSERT_EQ(entry.first, REDAInlineMemory_getReferenceFromBuffer(buffer));
        ASSERT_GE(REDAInlineMemBlock_getSize(buffer), entry.second.length);
        for (int32_t i = 0; i < entry.second.length; ++i) {
            ASSERT_EQ(entry.second.fill, buffer[i]) << "reference " << entry.first << " byte " << i;
        }
    }
}

bool isFreeStart(const std::vector<FreeBlock> &freeBlocks, const REDAInlineMemory *area, uint32_t offset,
                 int32_t atLeast)
{
    for (const FreeBlock &free : freeBlocks) {
        if (free.area == area && free.offset == offset) {
            return free.size >= atLeast;
        }
    }
    return false;
}

/* An area whose blocks end before the references of the next area begin, by less than a block. */
bool hasReferenceGap(const REDAInlineMemory *memory)
{
    for (const REDAInlineMemory *area = memory; area->next != nullptr; area = area->next) {
        const int64_t spanEnd = (int64_t)area->next->referenceBase - area->referenceBase + HEADER;
        uint32_t cursor = (uint32_t)HEADER;
        while (cursor + (uint32_t)MIN_BLOCK <= spanEnd) {
            cursor += (uint32_t)blockAt(area, cursor)->size;
        }
        if (cursor < spanEnd) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(InlineMemoryModel, RandomStepsKeepTheLayoutSound)
{
    std::mt19937 random(90125u);
    LogCapture log; /* double returns and refused growth log */
    int grown = 0;
    int refused = 0;
    int copies = 0;
    int failedCopies = 0;
    for (int round = 0; round < 100 && !HasFailure(); ++round) {
        REDAInlineMemoryProperty property;
        REDAInlineMemory_getDefaultProperty(&property);
        property.size = HEADER + MIN_BLOCK + (int32_t)modelPick(random, 600);
        property.relocate = modelPick(random, 2) == 0 ? QEL_TRUE : QEL_FALSE;
        property.zero = modelPick(random, 3) == 0 ? QEL_TRUE : QEL_FALSE;
        property.growthPercentage = 10 + (int32_t)modelPick(random, 100);
        bool limited = modelPick(random, 4) == 0;
        if (limited) {
            property.maximalSize = (property.size & ~3) + (int32_t)modelPick(random, 2000);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " size " << property.size << " relocate "
                                        << property.relocate << " zero " << property.zero << " maximal "
                                        << property.maximalSize);
        REDAInlineMemory *memory = REDAInlineMemory_new(&property);
        ASSERT_NE(nullptr, memory);
        std::map<uint32_t, HeldBlock> held;
        std::vector<FreeBlock> freeBlocks;
        size_t usedBlocks = 0;
        checkLayout(memory, &freeBlocks, &usedBlocks);
        unsigned char nextFill = 1;
        for (int step = 0; step < 250 && !HasFailure(); ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const uint32_t choice = modelPick(random, 20);
            SCOPED_TRACE(testing::Message() << "choice " << choice);
            if (choice < 11 || held.empty()) {
                const int32_t length = 1 + (int32_t)modelPick(random, 120);
                const QELBool mayGrow = modelPick(random, 4) != 0 ? QEL_TRUE : QEL_FALSE;
                const int32_t blockSize = REDAInlineMemBlock_getSizeForBuffer(length);
                /* The area first-fit must take it from: earlier areas get one try, the last a full search. */
                const REDAInlineMemory *before = memory;
                std::vector<const REDAInlineMemory *> areasBefore;
                const REDAInlineMemory *expectedArea = nullptr;
                for (const REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
                    areasBefore.push_back(area);
                    if (expectedArea != nullptr || area->firstFree == REDA_INLINE_MEMORY_NO_OFFSET) {
                        continue;
                    }
                    bool fits = false;
                    if (area->next == nullptr) {
                        for (const FreeBlock &free : freeBlocks) {
                            fits = fits || (free.area == area && free.size >= blockSize);
                        }
                    } else {
                        uint32_t start = area->firstFree;
                        if (blockAt(area, start)->size < blockSize && area->largeFreeHint != 0) {
                            start = area->largeFreeHint;
                        }
                        fits = blockAt(area, start)->size >= blockSize;
                    }
                    expectedArea = fits ? area : nullptr;
                }
                REDAInlineMemBlock *block = REDAInlineMemory_reserveBlock(&memory, length, mayGrow, QEL_FALSE);
                if (block == nullptr) {
                    ++refused;
                    /* Only a memory that may not grow, or has reached its maximal size, runs out. */
                    ASSERT_TRUE((property.relocate && !mayGrow) || limited);
                    ASSERT_EQ(nullptr, expectedArea) << "a free block of " << blockSize << " bytes was there";
                    ASSERT_EQ(before, memory);
                } else {
                    REDAInlineMemory *area = (REDAInlineMemory *)((char *)block + block->word0);
                    const uint32_t offset = (uint32_t)(-block->word0);
                    const bool grew = before != memory ||
                                      std::find(areasBefore.begin(), areasBefore.end(), area) == areasBefore.end();
                    if (grew) {
                        ++grown;
                        ASSERT_EQ(nullptr, expectedArea) << "grew with a free block of " << blockSize << " bytes there";
                        ASSERT_TRUE(mayGrow || !property.relocate);
                    } else {
                        ASSERT_EQ(expectedArea, area);
                        ASSERT_TRUE(isFreeStart(freeBlocks, area, offset, blockSize))
                            << "block at " << offset << " was not the start of a free block large enough";
                    }
                    ASSERT_GE(block->size, blockSize);
                    unsigned char *buffer = (unsigned char *)block + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE;
                    if (property.zero) {
                        for (int32_t i = 0; i < block->size - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE; ++i) {
                            ASSERT_EQ(0, buffer[i]) << i;
                        }
                    }
                    const uint32_t reference = REDAInlineMemory_getReferenceFromBuffer(buffer);
                    ASSERT_EQ(0u, held.count(reference)) << "reference " << reference << " handed out twice";
                    const unsigned char fill = nextFill++;
                    memset(buffer, fill, (size_t)length);
                    held[reference] = {length, fill};
                }
            } else if (choice < 17) {
                auto it = held.begin();
                std::advance(it, (long)modelPick(random, (uint32_t)held.size()));
                void *buffer = REDAInlineMemory_getBufferFromReference(memory, it->first);
                held.erase(it);
                REDAInlineMemory_returnBuffer(buffer);
                if (modelPick(random, 10) == 0) {
                    log.clear();
                    REDAInlineMemory_returnBuffer(buffer);
                    ASSERT_TRUE(log.contains("block already returned\n"));
                }
            } else if (choice < 18) {
                REDAInlineMemory_reset(memory);
                held.clear();
            } else {
                /* Continue on a copy: a fresh one, or one into a memory of another shape. */
                ++copies;
                REDAInlineMemory *copy = nullptr;
                if (modelPick(random, 2) == 0) {
                    REDAInlineMemoryProperty other = property;
                    other.size = HEADER + MIN_BLOCK + (int32_t)modelPick(random, 800);
                    other.maximalSize = REDA_INLINE_MEMORY_SIZE_UNLIMITED;
                    other.relocate = modelPick(random, 2) == 0 ? QEL_TRUE : QEL_FALSE;
                    copy = REDAInlineMemory_new(&other);
                    ASSERT_NE(nullptr, copy);
                }
                if (!REDAInlineMemory_copy(&copy, memory)) {
                    /* References that jump from one area to the next have no block-by-block image in one area. */
                    ASSERT_TRUE(hasReferenceGap(memory)) << "a copy failed";
                    ++failedCopies;
                    REDAInlineMemory_delete(copy);
                    continue;
                }
                checkHeld(copy, held);
                REDAInlineMemory_delete(memory);
                memory = copy;
                property = memory->property;
                limited = property.maximalSize != REDA_INLINE_MEMORY_SIZE_UNLIMITED;
            }
            checkLayout(memory, &freeBlocks, &usedBlocks);
            ASSERT_EQ(held.size(), usedBlocks);
            checkHeld(memory, held);
        }
        REDAInlineMemory_delete(memory);
    }
    EXPECT_GT(grown, 50);
    EXPECT_GT(refused, 10);
    EXPECT_GT(copies, 50);
    EXPECT_LT(failedCopies, copies / 10);
}

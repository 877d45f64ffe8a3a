#include <gtest/gtest.h>

#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"

namespace {

TEST(ReaderQueueSequenceCount, TheHighWordWeighsAllOnesAndTheCountSaturates)
{
    struct Case {
        REDASequenceNumber first;
        REDASequenceNumber last;
        uint32_t count;
    };
    const Case cases[] = {
        {{0, 5}, {0, 9}, 5},
        {{0, 7}, {0, 7}, 1},
        {{0, 9}, {0, 5}, 0},
        /* Across the low word's wrap the high difference counts 0xFFFFFFFF, not 2^32. */
        {{0, 0xFFFFFFFFu}, {1, 0}, 1},
        {{0, 0}, {1, 0}, 0xFFFFFFFFu},
        {{0, 1}, {1, 1}, 0xFFFFFFFFu},
        {{0, 1}, {3, 0}, 0xFFFFFFFFu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PRESReaderQueue_countSequenceNumbers(&c.first, &c.last), c.count)
            << c.first.high << "." << c.first.low << " .. " << c.last.high << "." << c.last.low;
    }
}

} // namespace

#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/QueueHeader.h"

namespace {

/* A header reused from a pool holds old bytes: every field the queues test must be set, whatever was there. */
TEST(PRESReaderQueueHeader, InitializesEveryFieldOverOldBytes)
{
    struct Case {
        QELBool isKeyed;
    };
    const Case cases[] = {{1}, {0}};
    for (const Case &c : cases) {
        PRESReaderQueueHeader header;
        memset(&header, 0xA5, sizeof(header));
        int owner = 0;
        int reader = 0;
        PRESReaderQueue_initializeHeader(&header, c.isKeyed, &owner, &reader);
        EXPECT_EQ(nullptr, header.node.list);
        EXPECT_EQ(nullptr, header.node.next);
        EXPECT_EQ(nullptr, header.node.prev);
        EXPECT_EQ(nullptr, header.secondNode.list);
        EXPECT_EQ(nullptr, header.secondNode.next);
        EXPECT_EQ(nullptr, header.secondNode.prev);
        EXPECT_EQ(&header, header.self);
        EXPECT_EQ(c.isKeyed, header.isKeyed);
        EXPECT_EQ(&owner, header.owner);
        for (void *word : header.words)
            EXPECT_EQ(nullptr, word);
        const unsigned char zeros[16] = {0};
        EXPECT_EQ(0, memcmp(zeros, header.keyHashValue, sizeof(zeros)));
        EXPECT_EQ(16u, header.keyHashLength);
        EXPECT_EQ(nullptr, header.keyWords[0]);
        EXPECT_EQ(nullptr, header.keyWords[1]);
        EXPECT_EQ(&reader, header.context);
    }
}

} // namespace

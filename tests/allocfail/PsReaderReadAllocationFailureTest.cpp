#include <gtest/gtest.h>

#include "pres/psservice/PsReaderFixture.h"
#include "support/FailingHeap.h"

namespace {

/* The reader fixture, asked whether a reader's queue or its TopicQuery's still lends samples. */
class PsReaderReadAllocationFailureTest : public PsReaderFixture {
protected:
    struct Taken {
        void **samples = nullptr;
        int32_t sampleCount = 0;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t infoCount = 0;
    };
    bool outstanding(PRESPsReader *r, PRESPsReaderTopicQueryQueue *tq)
    {
        const bool own = r->enabled.collator != nullptr ? PRESCstReaderCollator_hasOutstandingLoans(r->enabled.collator)
                                                        : PRESPsReaderQueue_hasOutstandingLoans(r->enabled.queue);
        const bool other = tq->collator != nullptr ? PRESCstReaderCollator_hasOutstandingLoans(tq->collator)
                                                   : PRESPsReaderQueue_hasOutstandingLoans(tq->queue);
        return own || other;
    }
};

/*
 * A read or take across the reader's queue and a TopicQuery's that fails for want of memory part-way lends nothing:
 * what an earlier queue lent is back in it, so the reader keeps no loan for good, and the samples a failed read saw
 * are all taken by the next take.
 */
TEST_F(PsReaderReadAllocationFailureTest, AReadThatFailsAcrossTopicQueryQueuesLeavesNothingLent)
{
    const struct {
        uint32_t kind;
        bool take;
    } cases[] = {{0x04u, false}, {0x04u, true}, {0x07u, false}, {0x07u, true}};
    uint32_t next = 1; /* every reader, and every TopicQuery, of its own object id */
    for (const auto &c : cases) {
        const uint32_t kind = c.kind;
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << (c.take ? " take" : " read") << ", allocation " << k);
            PRESPsReader *r = reader((next++ << 8) | kind, 16, 2);
            EXPECT_NE(nullptr, r);
            if (r == nullptr) {
                return false;
            }
            for (uint8_t key = 1; key <= 4; ++key) {
                EXPECT_TRUE(add(r, key));
            }
            PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, (next << 8) | 0xC7u);
            for (uint8_t key = 10; key <= 12; ++key) {
                EXPECT_TRUE(addToTopicQuery(tq, key));
            }
            Taken t;
            FailingHeapScope failing(k);
            const QELBool done = (c.take ? PRESPsReader_take : PRESPsReader_read)(&r->endpointEntity.head, nullptr,
                                                                                  &t.samples, &t.sampleCount, &t.infos,
                                                                                  &t.infoCount, -1, -1, -1, -1, worker);
            const bool hit = failing.end();
            int32_t taken = 0;
            if (done) {
                taken = c.take ? t.sampleCount : 0;
                PRESPsReader_finish(&r->endpointEntity.head, t.samples, t.sampleCount, t.infos, t.infoCount, QEL_TRUE,
                                    worker);
            } else {
                EXPECT_FALSE(outstanding(r, tq));
            }
            Taken again;
            EXPECT_TRUE(PRESPsReader_take(&r->endpointEntity.head, nullptr, &again.samples, &again.sampleCount,
                                          &again.infos, &again.infoCount, -1, -1, -1, -1, worker));
            taken += again.sampleCount;
            PRESPsReader_finish(&r->endpointEntity.head, again.samples, again.sampleCount, again.infos, again.infoCount,
                                QEL_TRUE, worker);
            if (done || !c.take) {
                EXPECT_EQ(7, taken);
            }
            EXPECT_FALSE(outstanding(r, tq));
            return hit;
        });
        EXPECT_GT(reached, 0u);
    }
}

} // namespace

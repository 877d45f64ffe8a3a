#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorReceiveFixture.h"

/*
 * Found by the model run: a dispose or unregister carries no data and holds
 * no room once shown, so a full queue must neither push a sample with data
 * out for it (keep last) nor refuse it (keep all), and the instance changes
 * state either way.
 */
TEST(PRESCstReaderCollatorModelFullQueue, ADisposeOrUnregisterNeitherPushesOutNorIsRefused)
{
    const struct {
        const char *name;
        int32_t historyKind;
        int32_t change; /* 1 unregister, 2 dispose */
        int32_t instanceState;
    } cases[] = {
        {"keep last, dispose", 0, 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED},
        {"keep last, unregister", 0, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS},
        {"keep all, dispose", 1, 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED},
        {"keep all, unregister", 1, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
        property.history.kind = c.historyKind;
        property.history.depth = 2;
        property.sampleAllocation.maximal = 2;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.receive(writer, bench.data(1, 1)).result);
        ASSERT_TRUE(bench.receive(writer, bench.data(2, 2)).result);
        ASSERT_EQ(2, bench.collator->cachedSampleCount);

        const CollatorReceiveBench::Result out = bench.receive(writer, bench.statusChange(1, 3, c.change));
        EXPECT_TRUE(out.result);
        EXPECT_TRUE(out.dataAvailable);
        EXPECT_EQ(0, out.rejectedCount);
        EXPECT_EQ(0, out.lostCount);
        PRESCstReaderCollatorKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        keyHash.value[0] = 1; /* as the payload gives it */
        keyHash.length = 16;
        const PRESCstReaderCollatorKeyedEntry *keyed = PRESCstReaderCollator_findKeyedEntry(bench.collator, &keyHash);
        ASSERT_TRUE(keyed != nullptr && keyed->instanceEntry != nullptr);
        EXPECT_EQ(c.instanceState, keyed->instanceEntry->instanceState);
        /* Both samples with data stay, the instance's not-alive sample after them. */
        EXPECT_EQ(2, bench.collator->cachedSampleCount);
        std::vector<int> shown; /* keys, negative for a sample without data */
        for (const PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            shown.push_back(e->hasData ? e->keyHash.value[0] : -e->keyHash.value[0]);
        }
        EXPECT_EQ(std::vector<int>({1, 2, -1}), shown);
        int32_t taken = 0;
        bench.takeAll(nullptr, &taken);
        EXPECT_EQ(3, taken);
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
    }
}

#include <gtest/gtest.h>

#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"

namespace {

const QELNtpTime CollatorLocalChangeTest_now = {10, 0};

QELBool CollatorLocalChangeTest_copy(PRESTypePluginEndpointData, void *destination, const void *source)
{
    memcpy(destination, source, 16);
    return QEL_TRUE;
}

QELBool CollatorLocalChangeTest_failCopy(PRESTypePluginEndpointData, void *, const void *)
{
    return QEL_FALSE;
}

QELBool CollatorLocalChangeTest_add(CollatorReceiveBench &bench, PRESCstReaderCollatorRemoteWriterQueue *writer,
                                    const void *sample, int32_t instanceState)
{
    PRESCstReaderCollatorLocalData local;
    memset(&local, 0, sizeof(local));
    local.instanceState = instanceState;
    local.sample = sample;
    local.keyHash = CollatorFixture_keyHash(5);
    local.originalWriterSn = {-1, 0xFFFFFFFFu};
    local.relatedSn = {-1, 0xFFFFFFFFu};
    local.sn = {-1, 0xFFFFFFFFu};
    const REDASequenceNumber first = REDASequenceNumber_fromInt64(1);
    QELBool available = QEL_FALSE;
    int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
    PRESCstReaderCollatorKeyHash rejectedInstance;
    uint32_t qosMask = 0, mask = 0;
    return PRESCstReaderCollator_newData(bench.collator, &available, &lost, &lostReason, &rejected, &rejectedReason,
                                         &rejectedInstance, &qosMask, writer, &first, &first, QEL_TRUE, nullptr, &local,
                                         nullptr, 0, -1, &CollatorLocalChangeTest_now, &CollatorLocalChangeTest_now,
                                         &mask, bench.changes, nullptr);
}

/* Everything the collator holds, taken into the loan. */
QELBool CollatorLocalChangeTest_takeAll(CollatorReceiveBench &bench, CollatorReceiveLoan &loan)
{
    int32_t status = 0;
    int32_t instanceStatus = 0;
    uint32_t mask = 0;
    return PRESCstReaderCollator_readOrTake(bench.collator, nullptr, &loan.data, &loan.dataCount, &loan.infos,
                                            &loan.infoCount, &status, &instanceStatus, -1, nullptr, 0xFFFFFFFFu,
                                            0xFFFFFFFFu, 0xFFFFFFFFu, -1, nullptr, QEL_TRUE, &mask, bench.changes);
}

/* A best-effort reader of the given history, without a limit on an instance's writers. */
PRESCstReaderCollatorProperty CollatorLocalChangeTest_property(int32_t historyKind, int32_t depth)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    property.history.kind = historyKind;
    property.history.depth = depth;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    return property;
}

} /* namespace */

/*
 * A local dispose or unregister names its instance; the application's sample that may come with it is no data.
 * After a local write, the change shows as a sample without data, and the instance takes the change's state.
 */
TEST(PRESCstReaderCollatorLocalChange, ALocalDisposeOrUnregisterThatPassesASampleShowsNoData)
{
    const struct {
        const char *name;
        int32_t instanceState;
        int32_t expectedState;
    } cases[] = {
        {"dispose", 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED},
        {"unregister", 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS},
        {"dispose and unregister", 3, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollatorReceiveBench bench(CollatorLocalChangeTest_property(0, 10));
        ASSERT_NE(nullptr, bench.collator);
        bench.holder.type.plugin.copy_sample = CollatorLocalChangeTest_copy;
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        char sample[16] = {5, 1};
        ASSERT_TRUE(CollatorLocalChangeTest_add(bench, writer, sample, 0));
        ASSERT_TRUE(CollatorLocalChangeTest_add(bench, writer, sample, c.instanceState));

        CollatorReceiveLoan loan;
        ASSERT_TRUE(CollatorLocalChangeTest_takeAll(bench, loan));
        EXPECT_EQ(2, loan.infoCount);
        if (loan.infoCount == 2) {
            EXPECT_NE(0, loan.infos[0]->validData);
            EXPECT_EQ(0, loan.infos[1]->validData);
            EXPECT_EQ(c.expectedState, loan.infos[1]->instanceState);
        }
        bench.finish(loan);
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
    }
}

/*
 * A local sample whose copy fails is not stored, and its caller, who has no writer to send it again, is told so;
 * the queue holds nothing of it and takes the next local sample as before. Keep last pre-builds the sample when
 * the queue is full, keep all builds it after the limits are checked.
 */
TEST(PRESCstReaderCollatorLocalChange, ALocalSampleThatCannotBeCopiedIsRefused)
{
    const struct {
        const char *name;
        int32_t historyKind;
        int32_t maxSamples;
        std::vector<int> expected;
    } cases[] = {{"keep last, full", 0, 1, {3}}, {"keep all", 1, -1, {1, 3}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorLocalChangeTest_property(c.historyKind, 1);
        property.sampleAllocation.maximal = c.maxSamples;
        CollatorReceiveBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        bench.holder.type.plugin.copy_sample = CollatorLocalChangeTest_copy;
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_NE(nullptr, writer);
        char first[16] = {5, 1};
        ASSERT_TRUE(CollatorLocalChangeTest_add(bench, writer, first, 0));
        bench.holder.type.plugin.copy_sample = CollatorLocalChangeTest_failCopy;
        char second[16] = {5, 2};
        EXPECT_FALSE(CollatorLocalChangeTest_add(bench, writer, second, 0));
        bench.holder.type.plugin.copy_sample = CollatorLocalChangeTest_copy;
        char third[16] = {5, 3};
        ASSERT_TRUE(CollatorLocalChangeTest_add(bench, writer, third, 0));

        CollatorReceiveLoan loan;
        ASSERT_TRUE(CollatorLocalChangeTest_takeAll(bench, loan));
        std::vector<int> held;
        for (int32_t i = 0; i < loan.dataCount; ++i)
            held.push_back(static_cast<const char *>(loan.data[i])[1]);
        bench.finish(loan);
        EXPECT_EQ(held, c.expected) << "nothing of the refused sample";
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
    }
}

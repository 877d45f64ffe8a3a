#include <time.h>

#include "pres/psservice/PsWriterFixture.h"

namespace {

class PsWriterWriteTest : public PsWriterFixture {};

int64_t psWriteMonotonicMs()
{
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

} // namespace

TEST_F(PsWriterWriteTest, EnablingGivesTheWriterAHistoryInTheDefaultPlugin)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    ASSERT_NE(nullptr, writer->historyDriver);
    EXPECT_EQ(PRESPsWriterHistoryPluginList_findPlugin(&service->writerHistoryPlugins,
                                                       PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME),
              writer->historyDriver->plugin);
    EXPECT_EQ(1, writer->write.sessionCount);
    /* Data request and return are always there; the status slots only for a listener that asks. */
    EXPECT_NE(nullptr, writer->historyDriverListener.onDataRequest);
    EXPECT_NE(nullptr, writer->historyDriverListener.onDataReturn);
    EXPECT_EQ(nullptr, writer->historyDriverListener.onInstanceReplaced);
    EXPECT_EQ(nullptr, writer->historyDriverListener.onSampleRemoved);
    EXPECT_EQ(nullptr, writer->historyDriverListener.onApplicationAcknowledgement);
    EXPECT_EQ(service, writer->historyDriverListenerContext.listenerData);
}

TEST_F(PsWriterWriteTest, AWriteReachesTheHistoryAndCarriesIncreasingSequenceNumbers)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t reason = 0;
        ASSERT_TRUE(write(writer, 7, i, &reason, &params)) << std::hex << reason;
        EXPECT_EQ(i, (int32_t)params.writtenIdentity.sn.low);
        EXPECT_EQ(writer->endpointEntity.guid.objectId, params.writtenIdentity.guid.objectId);
        EXPECT_EQ((uint32_t)i, writer->write.lastSns[0].low);
    }
    EXPECT_EQ(3, historySampleCount(writer));
    EXPECT_EQ(nullptr, writer->write.samples[0]) << "every returned sample is given back";
}

TEST_F(PsWriterWriteTest, KeepAllWithoutBlockingFailsAtOnceOnAFullHistory)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.history.kind = 1;
        w.qos.reliability.max_blocking_time = {0, 0};
        w.qos.resource_limits.max_samples = 2;
        w.qos.resource_limits.max_samples_per_instance = 2;
        w.qos.durability.kind = 1;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 1, 1));
    ASSERT_TRUE(write(writer, 1, 2));
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(write(writer, 1, 3, &reason));
    EXPECT_EQ(0x20d100a, reason);
    EXPECT_TRUE(log.contains("max blocking time expired")) << log.output();
}

TEST_F(PsWriterWriteTest, KeepLastWaitsForItsFullSendWindowThenWritesWithoutIt)
{
    PRESPsWriter *writer = enabledWriter(0x102, true, [](PRESPsWriterProperty &w) {
        w.qos.history.depth = 100;
        w.qos.reliability.max_blocking_time = {0, 0x19999999u}; /* 100 ms */
        w.qos.reliable_writer.min_send_window_size = 2;
        w.qos.reliable_writer.max_send_window_size = 2;
    });
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(write(writer, 1, 1));
    ASSERT_TRUE(write(writer, 1, 2));
    const int64_t before = psWriteMonotonicMs();
    int32_t reason = 0;
    EXPECT_TRUE(write(writer, 1, 3, &reason)) << std::hex << reason;
    const int64_t waited = psWriteMonotonicMs() - before;
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 1000);
    EXPECT_EQ(3, historySampleCount(writer));
}

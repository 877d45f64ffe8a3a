#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

const QELNtpTime kPsDrainNormalPeriod = {0, 1u << 26}; /* about 16 ms */
const QELNtpTime kPsDrainFastPeriod = {0, 1u << 24};   /* about 4 ms */

struct PsDrainCase {
    const char *name;
    int32_t historyKind;
    uint32_t seed;
};
void PrintTo(const PsDrainCase &c, std::ostream *os)
{
    *os << c.name;
}

/*
 * A reliable writer with room for 10 samples and watermarks 2 and 6 writes 10 samples before anything travels, then
 * the seeded lossy paths carry them until all are acknowledged. On the way up the cache crossed the high watermark
 * and filled once, on the way down it crossed the low watermark and emptied once; the heartbeat went fast at the
 * high watermark and is back at its normal period once the cache drained.
 */
class PsWriterCacheDrainTest : public PsWriterLossyLoopbackFixture, public ::testing::WithParamInterface<PsDrainCase> {
protected:
    /* Watermarks 2 and 6 in room for 10 samples; a fast heartbeat four times the normal one. */
    static void drainQos(PRESPsWriterProperty &w, int32_t historyKind)
    {
        watermarkedQos(w, 10, {5, 0});
        PRESReliableWriterProtocol &p = w.qos.reliable_writer;
        p.heartbeat_period = kPsDrainNormalPeriod;
        p.late_joiner_heartbeat_period = kPsDrainNormalPeriod;
        p.fast_heartbeat_period = kPsDrainFastPeriod;
        w.qos.history.kind = historyKind;
        w.qos.history.depth = 10;
    }
    /* The writer of the history kind, of drainQos, and its reader. */
    PRESPsWriter *connectDraining(int32_t historyKind)
    {
        return historyKind == 1 ? connect([](PRESPsWriterProperty &w) { drainQos(w, 1); })
                                : connect([](PRESPsWriterProperty &w) { drainQos(w, 0); });
    }
    /* Pumps the paths and fires the events until every sample written is acknowledged, then a little longer. */
    void drain(PRESPsWriter *writer, LossyPath &toReader, LossyPath &toWriter, int64_t last)
    {
        const int64_t deadline = monotonicMilliseconds() + 60000;
        while (firstUnacked(writer) <= last && monotonicMilliseconds() < deadline) {
            lossyPump(toReader, toWriter, true);
            sleepMilliseconds(2);
            fireDueEvents();
            for (int i = 0; i < 4 && lossyPump(toReader, toWriter, true); ++i) {
            }
        }
        for (int i = 0; i < 4; ++i) {
            fireDueEvents();
            lossyPump(toReader, toWriter, true);
        }
    }
};

TEST_P(PsWriterCacheDrainTest, AFilledCacheCountsEachCrossingOnceAndDrainsBackToTheNormalHeartbeat)
{
    const PsDrainCase &c = GetParam();
    LossyPath toReader(c.seed);
    LossyPath toWriter(c.seed * 7919u + 1u);
    PRESPsWriter *writer = connectDraining(c.historyKind);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeValues(writer, 10));
    fireDueEvents();
    EXPECT_EQ(1, writer->queueStatus.fastHeartbeat) << "fast at the high watermark";
    const COMMENDSrLocalWriterRW filled = protocolWriter(writer);
    EXPECT_EQ(0, QELEvent_compareTime(&kPsDrainFastPeriod, &filled.currentHeartbeatPeriod));

    drain(writer, toReader, toWriter, 10);
    ASSERT_EQ(11, firstUnacked(writer));
    const PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_EMPTY].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_FULL].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_LOW_WATERMARK].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCount);
    EXPECT_EQ(PRES_PS_CACHE_EVENT_EMPTY, status.lastEvent);
    EXPECT_EQ(0, status.unacknowledgedSampleCount);
    EXPECT_EQ(10, status.unacknowledgedSampleCountPeak);
    EXPECT_EQ(0, writer->queueStatus.fastHeartbeat) << "normal again once drained";
    EXPECT_EQ(1, writer->queueStatus.queueLevel);
    const COMMENDSrLocalWriterRW protocol = protocolWriter(writer);
    EXPECT_FALSE(protocol.useFastHeartbeat);
    EXPECT_EQ(0, QELEvent_compareTime(&kPsDrainNormalPeriod, &protocol.currentHeartbeatPeriod));
    EXPECT_EQ(10u, receivedSorted().size());
}

/*
 * A change of the writer's QoS while its cache is above the high watermark keeps the fast heartbeat the writer is on,
 * and the cache that drains afterwards brings it back to the normal one.
 */
TEST_P(PsWriterCacheDrainTest, AQosChangeAboveTheHighWatermarkKeepsTheFastHeartbeat)
{
    const PsDrainCase &c = GetParam();
    LossyPath toReader(c.seed);
    LossyPath toWriter(c.seed * 7919u + 1u);
    PRESPsWriter *writer = connectDraining(c.historyKind);
    ASSERT_NE(nullptr, writer);
    ASSERT_TRUE(writeValues(writer, 8));
    fireDueEvents();
    ASSERT_EQ(1, writer->queueStatus.fastHeartbeat);

    PRESPsWriterProperty property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(PRESPsServiceWriterRW_copyToProperty(writer, service, &property, QEL_TRUE, worker));
    property.qos.encapsulation = writer->qos.encapsulation;
    property.qos.resource_limits = writer->qos.resource_limits;
    property.qos.deadline = {100, 0};
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_setLocalEndpointProperty(&service->table, &status, endpointOf(writer), &property, worker))
        << std::hex << status;
    fireDueEvents();
    const COMMENDSrLocalWriterRW changed = protocolWriter(writer);
    EXPECT_TRUE(changed.useFastHeartbeat) << "still above the high watermark";
    EXPECT_EQ(0, QELEvent_compareTime(&kPsDrainFastPeriod, &changed.currentHeartbeatPeriod));
    EXPECT_EQ(1, writer->queueStatus.fastHeartbeat);

    drain(writer, toReader, toWriter, 8);
    ASSERT_EQ(9, firstUnacked(writer));
    const COMMENDSrLocalWriterRW drained = protocolWriter(writer);
    EXPECT_FALSE(drained.useFastHeartbeat);
    EXPECT_EQ(0, QELEvent_compareTime(&kPsDrainNormalPeriod, &drained.currentHeartbeatPeriod));
    EXPECT_EQ(0, writer->queueStatus.fastHeartbeat);
    EXPECT_EQ(1, writer->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCount);
    EXPECT_EQ(1, writer->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_LOW_WATERMARK].totalCount);
}

INSTANTIATE_TEST_SUITE_P(Histories, PsWriterCacheDrainTest,
                         ::testing::Values(PsDrainCase{"KeepAll", 1, 11}, PsDrainCase{"KeepLast", 0, 23}),
                         [](const ::testing::TestParamInfo<PsDrainCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

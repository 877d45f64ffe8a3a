#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsWriterFixture.h"

namespace {

/* The reliable-queue status events a change posted: their values. */
std::vector<int32_t> g_psWatermarkEvents;
/* The reliable-queue status record; the change posts other events too (the modify-local-endpoint one). */
const QELEventListener *g_psWatermarkListener = nullptr;

QELBool psWatermarkPost(QELEventGenerator *, const QELNtpTime *, const QELNtpTime *, const QELEventListener *listener,
                        const void *storage, int32_t)
{
    if (listener != g_psWatermarkListener) {
        return QEL_TRUE;
    }
    struct {
        REDAWeakReference writer;
        int32_t value;
    } data;
    memcpy(&data, storage, sizeof(data));
    g_psWatermarkEvents.push_back(data.value);
    return QEL_TRUE;
}

int32_t psWatermarkOnEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                           const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

/* A reliable writer holding ten unacknowledged samples whose watermarks change. */
class PsServiceWriterPropertyChangeTest : public PsWriterFixture {
protected:
    void SetUp() override
    {
        PsWriterFixture::SetUp();
        g_psWatermarkEvents.clear();
        recording.postEvent = psWatermarkPost;
        original = service->facade->eventGenerator;
        service->facade->eventGenerator = &recording;
        service->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS].listener.onEvent =
            psWatermarkOnEvent;
        g_psWatermarkListener = &service->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_RELIABLE_QUEUE_STATUS].listener;
    }
    void TearDown() override
    {
        service->facade->eventGenerator = original;
        PsWriterFixture::TearDown();
    }
    QELBool changeWatermarks(PRESPsWriter *writer, int32_t low, int32_t high)
    {
        PRESPsWriterProperty p;
        memset(&p, 0, sizeof(p));
        EXPECT_TRUE(PRESPsServiceWriterRW_copyToProperty(writer, service, &p, QEL_TRUE, worker));
        p.qos.encapsulation = writer->qos.encapsulation;
        p.qos.resource_limits = writer->qos.resource_limits;
        p.qos.reliable_writer.low_watermark = low;
        p.qos.reliable_writer.high_watermark = high;
        int32_t status = 0;
        return PRESPsService_setLocalEndpointProperty(&service->table, &status, endpointOf(writer), &p, worker);
    }

    QELEventGenerator recording;
    QELEventGenerator *original = nullptr;
};

TEST_F(PsServiceWriterPropertyChangeTest, LoweringTheHighWatermarkToTheCountReportsTheCrossing)
{
    PRESPsWriter *writer = enabledWriter(0x102, true);
    ASSERT_NE(nullptr, writer);
    for (int32_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(write(writer, i, i));
    }
    const PRESPsCacheEventCount &high =
        writer->statuses.reliableWriterCacheChanged.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK];
    ASSERT_TRUE(changeWatermarks(writer, 0, 100));
    const int32_t highBefore = high.totalCount;
    const int32_t changeBefore = high.totalCountChange;
    g_psWatermarkEvents.clear();

    ASSERT_TRUE(changeWatermarks(writer, 0, 10));
    EXPECT_EQ(10, writer->highWatermark);
    EXPECT_EQ(std::vector<int32_t>{2}, g_psWatermarkEvents);
    EXPECT_EQ(PRES_PS_CACHE_EVENT_HIGH_WATERMARK, writer->statuses.reliableWriterCacheChanged.lastEvent);
    EXPECT_EQ(highBefore + 1, high.totalCount);
    EXPECT_EQ(changeBefore + 1, high.totalCountChange);

    /* Raised above the count: nothing crossed. */
    g_psWatermarkEvents.clear();
    ASSERT_TRUE(changeWatermarks(writer, 0, 50));
    EXPECT_TRUE(g_psWatermarkEvents.empty());
    EXPECT_EQ(highBefore + 1, high.totalCount);
}

} // namespace

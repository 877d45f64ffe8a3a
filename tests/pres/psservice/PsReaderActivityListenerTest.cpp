#include <gtest/gtest.h>

#include <string>

#include "mig/WriterInfo.h"
#include "osapi/Semaphore.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"

namespace {

using PsActivityLivelinessLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

/* A reader listener whose operation 7 records the writer it hears of. */
struct PsActivityTestListener {
    void (*operations[9])(const void *, PRESLocalEndpoint *, const void *, REDAWorker *);
    void *data;
};
std::vector<MIGRtpsGuid> g_activeWriters;
void PsActivityTest_onRemoteWriterActive(const void *, PRESLocalEndpoint *, const void *guid, REDAWorker *)
{
    g_activeWriters.push_back(*(const MIGRtpsGuid *)guid);
}

class PsReaderActivityListenerTest : public PsReaderSampleListenerTest {
protected:
    QELBool stateRequest(QELNtpTime *earliest, QELNtpTime *window, const QELNtpTime &base)
    {
        COMMENDReaderActivityListener *a = &service->readerActivityListener;
        return a->onStateRequest(a, earliest, window, &base, remoteRO, worker);
    }
    QELBool firstHeartbeat(uint32_t last)
    {
        const REDASequenceNumber sn = {0, last};
        return PRESPsService_readerSampleListenerOnFirstHeartbeat(&service->readerActivityListener, remoteRO, &sn,
                                                                  worker);
    }
    /* A virtual heartbeat of the remote writer that names no virtual writer. */
    QELBool emptyVirtualHeartbeat(const QELNtpTime &at)
    {
        REDAInlineList writers;
        REDAInlineList_init(&writers);
        MIGRtpsWriterInfoList list;
        memset(&list, 0, sizeof(list));
        MIGRtpsWriterInfoList_initialize(&list, &writers);
        COMMENDReaderSampleListener *l = &service->readerSampleListener;
        return l->onHbVirtual(l, &list, &at, remoteRO, worker);
    }
};

TEST_F(PsReaderActivityListenerTest, AStateRequestAnswersWithinTheReadersHeartbeatResponseDelays)
{
    const QELNtpTime inf = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const struct {
        QELNtpTime minimum;
        QELNtpTime maximum;
        QELBool written;
        QELNtpTime earliest;
        QELNtpTime window;
    } cases[] = {
        {{1, 0}, {3, 0}, QEL_TRUE, {11, 0x100u}, {2, 0}},
        {{1, 0x80000000u}, {3, 0}, QEL_TRUE, {11, 0x80000100u}, {1, 0x80000000u}},
        {{0, 0xC0000000u}, {0, 0xC0000000u}, QEL_TRUE, {10, 0xC0000100u}, {0, 0}},
        {inf, {3, 0}, QEL_TRUE, inf, {0, 0}},
        {{0, 0}, {0, 0}, QEL_FALSE, {-7, 7u}, {-7, 7u}},
    };
    open(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minimum.frac);
        reader->qos.reliable_reader.min_heartbeat_response_delay = c.minimum;
        reader->qos.reliable_reader.max_heartbeat_response_delay = c.maximum;
        QELNtpTime earliest = {-7, 7u};
        QELNtpTime window = {-7, 7u};
        EXPECT_EQ(c.written, stateRequest(&earliest, &window, QELNtpTime{10, 0x100u}));
        EXPECT_EQ(c.earliest.sec, earliest.sec);
        EXPECT_EQ(c.earliest.frac, earliest.frac);
        EXPECT_EQ(c.window.sec, window.sec);
        EXPECT_EQ(c.window.frac, window.frac);
    }
}

TEST_F(PsReaderActivityListenerTest, TheFirstHeartbeatFixesTheHistoricalDataOnce)
{
    open(true);
    EXPECT_TRUE(firstHeartbeat(5));
    EXPECT_EQ(5u, match()->historicalSn.low);
    EXPECT_TRUE(firstHeartbeat(9));
    EXPECT_EQ(5u, match()->historicalSn.low);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    EXPECT_FALSE(firstHeartbeat(9));
}

TEST_F(PsReaderActivityListenerTest, AHeartbeatBelowWhatWasCommittedCompletesTheHistoricalDataAtOnce)
{
    open(true);
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, semaphore);
    reader->historicalDataSemaphore = semaphore;
    reader->pendingHistoricalCount = 1;
    match()->waitsForHistoricalData = 1;
    match()->committedSn = {0, 8};
    EXPECT_TRUE(firstHeartbeat(7));
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(semaphore, &none));
    reader->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
}

TEST_F(PsReaderActivityListenerTest, TheInactiveReportIsAnErrorOfTheCaller)
{
    open(true);
    PsServiceLogCapture log;
    COMMENDReaderActivityListener *a = &service->readerActivityListener;
    a->onRemoteWriterInactive(a, remoteRO, worker);
    EXPECT_TRUE(log.contains("!shouldn't called\n\n")) << log.output();
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
}

TEST_F(PsReaderActivityListenerTest, AnActiveWritersReportRefreshesItAndTellsTheReadersListener)
{
    open(true);
    g_activeWriters.clear();
    PsActivityTestListener listener = {};
    listener.operations[7] = PsActivityTest_onRemoteWriterActive;
    reader->head.listener = &listener;
    reader->head.listenerMask = PRES_PS_SERVICE_STATUS_REMOTE_WRITER_ACTIVE;
    COMMENDReaderActivityListener *a = &service->readerActivityListener;
    PsActivityLivelinessLog log;
    a->onRemoteWriterActive(a, remoteRO, worker);
    EXPECT_NE(0, remoteWriter()->firstAssertionTime.sec + (int32_t)(remoteWriter()->firstAssertionTime.frac != 0));
    EXPECT_EQ(0, remoteWriter()->activeCount);
    EXPECT_FALSE(log.contains("liveliness change"));
    ASSERT_EQ(1u, g_activeWriters.size());
    EXPECT_EQ(kWriterHost, g_activeWriters[0].prefix.hostId);
    EXPECT_EQ(kWriterId, g_activeWriters[0].objectId);

    /* Inactive before: the report reactivates the match, which waits for historical data again. */
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    match()->waitsForHistoricalData = 1;
    match()->newlyMatched = 1;
    a->onRemoteWriterActive(a, remoteRO, worker);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, remoteWriter()->activeCount);
    EXPECT_EQ(1, reader->pendingHistoricalCount);
    EXPECT_TRUE(log.contains("reader liveliness change to BECAME_ACTIVE\n"));
    EXPECT_EQ(2u, g_activeWriters.size());
}

TEST_F(PsReaderActivityListenerTest, WithoutAListenerTheStatusConditionKeepsTheActiveWriter)
{
    open(true);
    PRESStatusCondition *condition = &reader->endpointEntity.statusCondition;
    PRESStatusCondition_set_enabled_statuses(condition, PRES_PS_SERVICE_STATUS_REMOTE_WRITER_ACTIVE, 0, worker);
    COMMENDReaderActivityListener *a = &service->readerActivityListener;
    a->onRemoteWriterActive(a, remoteRO, worker);
    EXPECT_NE(0u, condition->activeStatuses & PRES_PS_SERVICE_STATUS_REMOTE_WRITER_ACTIVE);
}

TEST_F(PsReaderActivityListenerTest, AVirtualHeartbeatReactivatesAnInactiveMatch)
{
    open(true);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    EXPECT_TRUE(emptyVirtualHeartbeat({140, 0}));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, remoteWriter()->activeCount);
    EXPECT_EQ(0, reader->endpointEntity.dataAvailable);
}

/*
 * The writer's loss of liveliness took it off the writers the reader waits for historical data from; the virtual
 * heartbeat that makes it active again counts it again, so that the data completing later takes it off only once.
 */
TEST_F(PsReaderActivityListenerTest, AVirtualHeartbeatReactivatingAWaitedForWriterCountsItAgain)
{
    open(true);
    match()->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
    match()->waitsForHistoricalData = 1;
    match()->historicalSn = {0, 1};
    reader->pendingHistoricalCount = 0;
    const QELNtpTime at = {150, 0};
    EXPECT_TRUE(emptyVirtualHeartbeat(at));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match()->state);
    EXPECT_EQ(1, reader->pendingHistoricalCount);
    const REDASequenceNumber lead = {0, 1};
    const REDASequenceNumber next = {0, 2};
    EXPECT_TRUE(newData(1, at, &lead, &next, 0));
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    /* Active already: another virtual heartbeat counts nothing. */
    EXPECT_TRUE(emptyVirtualHeartbeat(at));
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    takeAll();
}

TEST_F(PsReaderActivityListenerTest, AVirtualHeartbeatTheQueueIgnoresLeavesTheReadConditionsAlone)
{
    open(false);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESPsReadCondition condition = {};
    PRESCondition_initialize(&condition.condition, nullptr, 0, area);
    condition.reader = &reader->endpointEntity.head;
    condition.queryIndex = -1;
    condition.stateMask = PRESPsReader_getStateMask(2, -1, -1, -1);
    REDAInlineList_addNodeToBackEA(&reader->readConditions, &condition.node);
    reader->readState.conditions |= condition.stateMask;
    ++reader->readConditionCount;
    const QELNtpTime at = {140, 0};
    ASSERT_TRUE(newData(1, at));
    ASSERT_EQ(1, condition.condition.triggerValue);
    const uint32_t present = reader->readState.current;

    /* A queue without virtual writers takes nothing from the writer-info list: its sample is still unread. */
    EXPECT_TRUE(emptyVirtualHeartbeat(at));
    EXPECT_EQ(present, reader->readState.current);
    EXPECT_EQ(1, condition.condition.triggerValue);

    --reader->readConditionCount;
    REDAInlineList_removeNodeEA(&condition.node);
    REDADatabase_releaseExclusiveArea(database, area, worker);
}

} // namespace

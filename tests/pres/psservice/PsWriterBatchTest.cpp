#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterEventsFixture.h"
#include "pres/psservice/PsWriterSends.h"
#include "writer_history/DriverFixture.h"
#include "writer_history/WriterHistoryMemoryOps.h"

namespace {

/* The flush events a writer's publisher was asked to post, in order. */
struct PsBatchPost {
    QELNtpTime time;
    PRESPsWriterFlushEvent data;
};
std::vector<PsBatchPost> g_psBatchPosts;
QELBool psBatchRecordPost(QELEventGenerator *, const QELNtpTime *time, const QELNtpTime *, const QELEventListener *,
                          const void *storage, int32_t compareSize)
{
    EXPECT_EQ((int32_t)sizeof(REDAWeakReference), compareSize);
    PsBatchPost post;
    post.time = *time;
    memcpy(&post.data, storage, sizeof(post.data));
    g_psBatchPosts.push_back(post);
    return QEL_TRUE;
}

/*
 * A best-effort batching writer over the in-memory history with batches of at most `batchSamples` samples and a
 * max_flush_delay of 100 ms. The publisher's batch thread is a recorder unless a test starts a real one.
 */
class PsWriterBatchTest : public PsWriterEventsFixture {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        g_psBatchPosts.clear();
        ASSERT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table));
        memset(&recorder, 0, sizeof(recorder));
        recorder.parent.postEvent = psBatchRecordPost;
    }
    void TearDown() override
    {
        if (publisher != nullptr && publisher->batchThread.generator == &recorder) {
            publisher->batchThread.generator = nullptr;
        }
        PsWriterEventsFixture::TearDown();
        if (driver != nullptr) {
            PRESWriterHistoryDriver_delete(driver);
        }
        table->destroy(table);
    }
    PRESPsWriter *batchingWriter(int32_t batchSamples)
    {
        PRESPsWriter *writer = addWriter(0x1003, false);
        if (writer == nullptr) {
            return nullptr;
        }
        PRESWriterHistoryDriverProperty property;
        PRESWriterHistoryDriverProperty_initialize(&property);
        property.topicName = (char *)"Square";
        property.typeName = (char *)"TestType";
        property.historyKind = 1;
        property.batchingEnabled = 1;
        property.batchMaxSamples = batchSamples;
        property.initialBatches = 2;
        property.maxBatches = -1;
        property.sessionCount = 1;
        if (adjustProperty != nullptr) {
            adjustProperty(property);
        }
        MIGRtpsGuid guid = TestWriterGuid();
        REDASequenceNumber first = {0, 0}, last = {0, 0}, kept = {0, 0};
        int32_t session = 0;
        driver =
            PRESWriterHistoryDriver_new(&first, &last, &kept, &property, &guid, &guid, nullptr, nullptr, 0, nullptr,
                                        nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, table, 1,
                                        &session, clock, clock, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(nullptr, driver);
        takeHistory(writer, driver);
        writer->effectiveBatch.enable = 1;
        writer->effectiveBatch.maxFlushDelay = {0, 100 * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
        writer->effectiveBatch.maxSamples = batchSamples;
        publisher->batchThread.generator = &recorder;
        return writer;
    }
    QELBool write(PRESPsWriter *writer, int32_t key, int32_t *reason, int32_t kind = PRES_PS_WRITER_BATCH_KIND_WRITE)
    {
        TestSample sample = {key, key * 10};
        PRESPsWriteParams params;
        memset(&params, 0, sizeof(params));
        return PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, reason, kind, -1, nullptr, nullptr,
                                               &sample, nullptr, &params, worker);
    }
    int32_t flushEvent(PRESPsWriter *writer, QELNtpTime *next)
    {
        PRESPsWriterFlushEvent data;
        memset(&data, 0, sizeof(data));
        data.writer = writer->endpointEntity.self;
        data.service = service;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        memcpy(storage, &data, sizeof(data));
        QELNtpTime snooze = {1, 1};
        const QELNtpTime now = PRESPsService_nowI(service);
        const int32_t again = PRESPsWriter_onFlushBatch(&publisher->batchThread.handler, next, &snooze, &now, &now,
                                                        &now, storage, worker);
        if (again != 0) {
            EXPECT_EQ(0, snooze.sec);
            EXPECT_EQ(0u, snooze.frac);
        }
        return again;
    }
    static double seconds(const QELNtpTime &t) { return t.sec + t.frac / 4294967296.0; }

    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type = TestType::make();
    PRESWriterHistoryDriver *driver = nullptr;
    QELEventActiveGenerator recorder;
    void (*adjustProperty)(PRESWriterHistoryDriverProperty &) = nullptr; /* applied before the driver is made */
};

TEST_F(PsWriterBatchTest, TheFirstSampleOfABatchArmsTheFlushEventAndTheEventSendsTheBatch)
{
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    const QELNtpTime before = PRESPsService_nowI(service);
    ASSERT_TRUE(write(writer, 1, &reason));
    const QELNtpTime after = PRESPsService_nowI(service);
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    ASSERT_TRUE(write(writer, 2, &reason));
    ASSERT_EQ(1u, g_psBatchPosts.size()) << "only the sample that opened the batch";
    /* A delay after the moment the write read the clock, which lies between before and after however long the
     * write was kept from a core. */
    const double due = seconds(g_psBatchPosts[0].time) - seconds(before);
    EXPECT_GE(due, 0.099);
    EXPECT_LE(due, seconds(after) - seconds(before) + 0.101);
    EXPECT_EQ(0, memcmp(&g_psBatchPosts[0].data.writer, &writer->endpointEntity.self, sizeof(REDAWeakReference)));
    EXPECT_EQ(service, g_psBatchPosts[0].data.service);
    EXPECT_TRUE(PsWriterSends::sends().empty()) << "nothing leaves before the flush";

    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, flushEvent(writer, &next));
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, next.sec) << "no open batch: the event waits for the next one";
    ASSERT_EQ(1u, sends.count(service->bew));
    EXPECT_EQ(1u, PsWriterSends::sends()[0].sn.low);
    EXPECT_EQ(1u, g_psBatchPosts.size()) << "the timed flush does not re-arm";
}

TEST_F(PsWriterBatchTest, ASampleThatDoesNotFitFlushesTheBatchAndOpensANewOne)
{
    PRESPsWriter *writer = batchingWriter(2);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    for (int32_t key : {1, 2, 3}) {
        ASSERT_TRUE(write(writer, key, &reason)) << key << " " << std::hex << reason;
    }
    EXPECT_EQ(1u, sends.count(service->bew)) << "the full batch of two";
    ASSERT_GE(g_psBatchPosts.size(), 2u);
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts[g_psBatchPosts.size() - 2].time.sec)
        << "the flush moved the event away";
    EXPECT_NE(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts.back().time.sec) << "the new batch arms it again";
    int32_t flushReason = 0;
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &flushReason, QEL_TRUE, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, flushReason);
    EXPECT_EQ(2u, sends.count(service->bew));
    EXPECT_EQ(1u, PsWriterSends::sends()[0].second.low);
    EXPECT_EQ(3u, PsWriterSends::sends()[1].second.low) << "the second batch starts at the third sample";
}

TEST_F(PsWriterBatchTest, AFlushWithNothingOpenSucceedsAndSendsNothing)
{
    PRESPsWriter *writer = batchingWriter(4);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    EXPECT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    EXPECT_TRUE(PsWriterSends::sends().empty());
}

TEST_F(PsWriterBatchTest, TheFlushEventOfAWriterGoneOrDisabledDoesNothingAndEnds)
{
    PRESPsWriter *writer = batchingWriter(4);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    writer->endpointEntity.state = 2;
    QELNtpTime next = {0, 0};
    EXPECT_EQ(0, flushEvent(writer, &next));
    writer->endpointEntity.state = 1;

    /* A record that no longer exists. */
    PsServiceLogCapture log;
    PRESPsWriterFlushEvent data;
    memset(&data, 0, sizeof(data));
    data.writer = writer->endpointEntity.self;
    data.writer.epoch += 1;
    data.service = service;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime now = {1, 0};
    QELNtpTime snooze = {0, 0};
    EXPECT_EQ(0, PRESPsWriter_onFlushBatch(&publisher->batchThread.handler, &next, &snooze, &now, &now, &now, storage,
                                           worker));
    EXPECT_TRUE(log.contains("!goto WR pres psWriter")) << log.output();
    EXPECT_TRUE(PsWriterSends::sends().empty());
}

TEST_F(PsWriterBatchTest, AnUnregisterBecomesADisposeUnderAutodisposeAndGoesIntoTheBatch)
{
    PRESPsWriter *writer = batchingWriter(4);
    ASSERT_NE(nullptr, writer);
    writer->qos.writer_data_lifecycle.autodispose_unregistered_instances = 1;
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    ASSERT_TRUE(write(writer, 1, &reason, PRES_PS_WRITER_BATCH_KIND_DISPOSE));
    ASSERT_TRUE(write(writer, 1, &reason, PRES_PS_WRITER_BATCH_KIND_UNREGISTER));
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(1u, sends.count(service->bew));
}

TEST_F(PsWriterBatchTest, ALoneSampleLeavesMaxFlushDelayLaterOnThePublishersBatchThread)
{
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    publisher->batchThread.generator = nullptr;
    const QELEventActiveGeneratorProperty property = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    ASSERT_TRUE(PRESEventThread_initialize(&publisher->batchThread, "qBat000test", &property, nullptr, factory, clock,
                                           PRESPsWriter_onFlushBatch, 0, worker));
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    const QELNtpTime start = PRESPsService_nowI(service);
    ASSERT_TRUE(write(writer, 1, &reason));
    ASSERT_TRUE(eventually([] { return PsWriterSends::total() == 1; }));
    const QELNtpTime sent = PRESPsService_nowI(service);
    const double elapsed = seconds(sent) - seconds(start);
    EXPECT_GE(elapsed, 0.095);
    EXPECT_LT(elapsed, 1.0);
}

} // namespace

namespace {

TEST_F(PsWriterBatchTest, AWriterWithoutPositiveAcksWaitsItsThrottleIntervalAfterAFlushAtTheThreshold)
{
    PRESPsWriter *writer = batchingWriter(4);
    ASSERT_NE(nullptr, writer);
    writer->qos.disable_positive_acks = 1;
    writer->qos.reliable_writer.disable_positive_acks_enable_spin_wait = 1;
    writer->enabled.sampleKeepThreshold = 3;
    /*
     * A wait lasts at least the interval; a flush that does not wait may still be kept from a core for a while on a
     * loaded host. So the case that must not wait has an interval no such delay reaches, and the one that must wait
     * a short one.
     */
    const struct {
        int32_t unacknowledged;
        bool waits;
        QELNtpTime interval;
    } cases[] = {{2, false, {5, 0}}, {3, true, {0, 50 * QEL_NTP_TIME_FRAC_PER_MILLISECOND}}};
    for (const auto &c : cases) {
        writer->enabled.sampleKeepDuration = c.interval;
        writer->queueStatus.unacknowledgedSampleCount = c.unacknowledged;
        int32_t reason = 0;
        const QELNtpTime start = PRESPsService_nowI(service);
        ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
        const double elapsed = seconds(PRESPsService_nowI(service)) - seconds(start);
        const double interval = seconds(c.interval);
        if (c.waits) {
            EXPECT_GE(elapsed, interval - 0.001);
        } else {
            EXPECT_LT(elapsed, interval - 0.001);
        }
    }
}

} // namespace

namespace {

TEST_F(PsWriterBatchTest, ACallerHoldingTheWriterBatchesOnItsOwnCursorWithoutBlocking)
{
    PRESPsWriter *writer = batchingWriter(2);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    for (int32_t key : {1, 2, 3}) {
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        ASSERT_EQ(writer, area);
        TestSample sample = {key, 0};
        const QELNtpTime start = PRESPsService_nowI(service);
        int32_t reason = 0;
        EXPECT_TRUE(PRESPsWriter_writeBatchWithCursor(&reason, service, PRES_PS_WRITER_BATCH_KIND_DISPOSE, -1, nullptr,
                                                      nullptr, nullptr, &sample, nullptr, nullptr, cursor, area, &start,
                                                      0, nullptr, worker))
            << key;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
        REDACursor_finish(cursor);
    }
    EXPECT_EQ(1u, sends.count(service->bew)) << "the third sample flushed the first two";
}

} // namespace

namespace {

TEST_F(PsWriterBatchTest, WithTheCachedDriverASampleGoesIntoAnOpenBatchWithoutTheWritersArea)
{
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason)) << "opens the batch under the area";
    /* Another cursor of this thread owns the area now: the locked path cannot take it. */
    REDACursor *holder = nullptr;
    ASSERT_EQ(writer, PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self, QEL_LOG_LEVEL_ERROR,
                                                        &holder, worker));
    TestSample sample = {2, 0};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    EXPECT_TRUE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason, PRES_PS_WRITER_BATCH_KIND_WRITE,
                                                -1, nullptr, nullptr, &sample, driver, &params, worker));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason,
                                                     PRES_PS_WRITER_BATCH_KIND_WRITE, -1, nullptr, nullptr, &sample,
                                                     nullptr, &params, worker));
        EXPECT_TRUE(log.contains("!modify pres psWriter")) << log.output();
    }
    REDACursor_finish(holder);
    PsWriterSends sends({service->bew});
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(1u, sends.count(service->bew));
    EXPECT_EQ(1u, PsWriterSends::sends()[0].second.low);
    EXPECT_EQ(2u, params.writtenIdentity.sn.low) << "the lock-free sample was the batch's second";
}

} // namespace

namespace {

TEST_F(PsWriterBatchTest, AnOlderSourceTimestampIsRefusedAndTheBatchKeepsWhatItHad)
{
    adjustProperty = [](PRESWriterHistoryDriverProperty &p) {
        p.orderBySourceTimestamp = 1;
        p.sourceTimestampTolerance = {0, 0};
    };
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    const QELNtpTime now = PRESPsService_nowI(service);
    const QELNtpTime future = {now.sec + 1000, 0};
    const QELNtpTime past = {now.sec + 500, 0};
    TestSample sample = {1, 10};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    params.sourceTimestamp = &future;
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason, PRES_PS_WRITER_BATCH_KIND_WRITE,
                                                -1, nullptr, nullptr, &sample, nullptr, &params, worker));
    const struct {
        const char *why;
        const QELNtpTime *timestamp;
        int32_t reason;
    } cases[] = {
        {"the caller's timestamp", &past, 0x20d100d},
        {"the service's timestamp", nullptr, 0x20d100c},
    };
    for (const auto &c : cases) {
        params.sourceTimestamp = c.timestamp;
        PsServiceLogCapture log;
        reason = 0;
        EXPECT_FALSE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason,
                                                     PRES_PS_WRITER_BATCH_KIND_WRITE, -1, nullptr, nullptr, &sample,
                                                     nullptr, &params, worker))
            << c.why;
        EXPECT_EQ(c.reason, reason) << c.why;
        EXPECT_TRUE(log.contains("!timestamp order")) << c.why << log.output();
    }
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(1u, sends.count(service->bew));
    EXPECT_EQ(1u, PsWriterSends::sends()[0].sn.low);
    EXPECT_EQ(1u, PsWriterSends::sends()[0].second.low) << "the batch holds the first sample only";
}

TEST_F(PsWriterBatchTest, ACallerIdentityNamesTheBatchedSampleAndMayNotGoBack)
{
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    HUVA_WriterHistory_SampleIdentity identity;
    memset(&identity, 0, sizeof(identity));
    identity.guid = {{0x0a0b0c0d, 0x01020304, 0x05060708}, 0x1c2};
    TestSample sample = {1, 10};
    const struct {
        uint32_t sn;
        bool accepted;
    } cases[] = {{50, true}, {40, false}, {51, true}};
    for (const auto &c : cases) {
        identity.sn = {0, c.sn};
        PRESPsWriteParams params;
        memset(&params, 0, sizeof(params));
        int32_t reason = 0;
        PsServiceLogCapture log;
        EXPECT_EQ(c.accepted, PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason,
                                                              PRES_PS_WRITER_BATCH_KIND_WRITE, -1, nullptr, &identity,
                                                              &sample, nullptr, &params, worker))
            << c.sn;
        if (c.accepted) {
            EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason) << c.sn;
            EXPECT_EQ(0, memcmp(&identity.guid, &params.writtenIdentity.guid, sizeof(MIGRtpsGuid))) << c.sn;
            EXPECT_EQ(c.sn, params.writtenIdentity.sn.low);
        } else {
            EXPECT_EQ(0x20d100d, reason) << c.sn << " " << std::hex << reason;
            EXPECT_TRUE(log.contains("error serializing batch sample")) << c.sn << log.output();
        }
    }
}

TEST_F(PsWriterBatchTest, ALockFreeSampleThatDoesNotFitFlushesTheBatchAndOpensANewOneUnderTheArea)
{
    PRESPsWriter *writer = batchingWriter(2);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason)) << "opens the batch under the area";
    for (int32_t key : {2, 3}) {
        TestSample sample = {key, 0};
        PRESPsWriteParams params;
        memset(&params, 0, sizeof(params));
        ASSERT_TRUE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason,
                                                    PRES_PS_WRITER_BATCH_KIND_WRITE, -1, nullptr, nullptr, &sample,
                                                    driver, &params, worker))
            << key << " " << std::hex << reason;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
        EXPECT_EQ((uint32_t)key, params.writtenIdentity.sn.low);
    }
    ASSERT_EQ(1u, sends.count(service->bew)) << "the third sample flushed the first two";
    EXPECT_EQ(1u, PsWriterSends::sends()[0].second.low);
    ASSERT_GE(g_psBatchPosts.size(), 2u);
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts[g_psBatchPosts.size() - 2].time.sec) << "the flush moved it away";
    EXPECT_NE(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts.back().time.sec) << "the third sample's batch arms it again";
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(2u, sends.count(service->bew));
    EXPECT_EQ(3u, PsWriterSends::sends()[1].second.low);
}

} // namespace

namespace {

/*
 * A deadline check flushes the open batch first. When the history is full the batch keeps waiting, and the check
 * is skipped for one period: the event goes on, since nothing else would post it again.
 */
/* A flush that may not wait for room names the readers holding the writer back before it leaves the batch open. */
TEST_F(PsWriterBatchTest, AFlushThatMayNotWaitOnAFullHistoryLooksForTheTrailingReader)
{
    adjustProperty = [](PRESWriterHistoryDriverProperty &p) {
        p.reliabilityKind = 2; /* the first batch stays until acknowledged */
        p.initialBatches = 1;
        p.maxBatches = 1;
    };
    PRESPsWriter *writer = batchingWriter(1);
    ASSERT_NE(nullptr, writer);
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    PsServiceLogCapture log;
    ASSERT_TRUE(write(writer, 2, &reason)) << "the full history leaves the second sample in its batch";
    EXPECT_TRUE(log.contains("!no matched readers found")) << log.output();
}

TEST_F(PsWriterBatchTest, ADeadlineCheckThatFindsTheHistoryFullComesBackAPeriodLater)
{
    adjustProperty = [](PRESWriterHistoryDriverProperty &p) {
        p.reliabilityKind = 2; /* the first batch stays until acknowledged */
        p.initialBatches = 1;
        p.maxBatches = 1;
    };
    PRESPsWriter *writer = batchingWriter(1);
    ASSERT_NE(nullptr, writer);
    writer->effectiveBatch.threadSafeWrite = 1;
    writer->head.deadlinePeriod = {1, 0};
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    ASSERT_TRUE(write(writer, 2, &reason)) << "the full history leaves the second sample in its batch";
    ASSERT_EQ(1u, sends.count(service->bew));

    PRESPsServiceDeadlineEventData data;
    memset(&data, 0, sizeof(data));
    data.endpoint = writer->endpointEntity.self;
    data.epoch = writer->deadlineEpoch;
    PendingEvent event;
    memset(&event, 0, sizeof(event));
    memcpy(event.storage, &data, sizeof(data));
    const QELNtpTime now = PRESPsService_nowI(service);
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PsServiceLogCapture log;
        QELNtpTime next = {0, 0};
        EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, event, now, &next));
        EXPECT_EQ(now.sec + 1, next.sec);
        EXPECT_EQ(now.frac, next.frac);
        EXPECT_FALSE(log.contains("flush batch")) << log.output();
    }
    EXPECT_EQ(1u, sends.count(service->bew)) << "the batch still waits for room";
}

} // namespace

namespace {

/* The key hash the test type gives a key: its four octets in network order, the rest zero. */
void psBatchKeyHashOf(int32_t key, uint8_t hash[HUVA_WRITER_HISTORY_KEY_HASH_LENGTH])
{
    memset(hash, 0, HUVA_WRITER_HISTORY_KEY_HASH_LENGTH);
    hash[0] = (uint8_t)((uint32_t)key >> 24);
    hash[1] = (uint8_t)((uint32_t)key >> 16);
    hash[2] = (uint8_t)((uint32_t)key >> 8);
    hash[3] = (uint8_t)key;
}

void psBatchSleepMilliseconds(int64_t ms)
{
    const timespec span = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    nanosleep(&span, nullptr);
}

/*
 * A writer without positive acknowledgements whose history holds one batch: the batch sent stays until its keep
 * duration is over, and then leaves so that the batch waiting behind it can go, round after round. A batch that
 * waited for room longer than the keep duration is kept for it from when it leaves, not dropped at the next write.
 */
TEST_F(PsWriterBatchTest, WithoutPositiveAcksAFullHistoryTakesTheWaitingBatchOnceTheSentOneOutlivesItsKeepDuration)
{
    adjustProperty = [](PRESWriterHistoryDriverProperty &p) {
        p.reliabilityKind = 2;
        p.initialBatches = 1;
        p.maxBatches = 1;
        p.minSampleKeepDuration = {0, 300 * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
        p.maxSampleKeepDuration = p.minSampleKeepDuration;
    };
    PRESPsWriter *writer = batchingWriter(1);
    ASSERT_NE(nullptr, writer);
    const int32_t session = 0;
    ASSERT_TRUE(PRESWriterHistoryDriver_setSampleKeepDurationMode(driver, 1, &session, 1, 0));
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    ASSERT_EQ(1u, sends.count(service->bew));
    for (int32_t key = 2; key <= 4; ++key) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(write(writer, key, &reason)) << "the full history leaves the sample in its batch";
        EXPECT_EQ((size_t)key - 1, sends.count(service->bew)) << "the sent batch is kept for its keep duration";
        psBatchSleepMilliseconds(900);
        ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker))
            << std::hex << reason;
        ASSERT_EQ((size_t)key, sends.count(service->bew));
        EXPECT_EQ((uint32_t)key, PsWriterSends::sends().back().sn.low);
    }
}

/*
 * A sample of a new instance at a writer with an instance limit waits for the open batch to go first: it flushes
 * that batch and opens the next, whose flush is due a delay later. When the history has no room for the open batch
 * and the writer may not block, the sample is refused as timed out, and takes no number.
 */
TEST_F(PsWriterBatchTest, ANewInstanceAtAWriterWithAnInstanceLimitFlushesTheOpenBatchFirst)
{
    adjustProperty = [](PRESWriterHistoryDriverProperty &p) { p.maxInstances = 8; };
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    ASSERT_TRUE(write(writer, 1, &reason));
    EXPECT_TRUE(PsWriterSends::sends().empty());
    g_psBatchPosts.clear();
    const QELNtpTime before = PRESPsService_nowI(service);
    ASSERT_TRUE(write(writer, 2, &reason)) << std::hex << reason;
    const QELNtpTime after = PRESPsService_nowI(service);
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    ASSERT_EQ(1u, sends.count(service->bew)) << "the batch of the first instance left";
    EXPECT_EQ(1u, PsWriterSends::sends()[0].sn.low);
    ASSERT_EQ(2u, g_psBatchPosts.size());
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts[0].time.sec) << "the flush moved the event away";
    const double due = seconds(g_psBatchPosts[1].time) - seconds(before);
    EXPECT_GE(due, 0.099) << "the new batch is due a delay after its sample";
    EXPECT_LE(due, seconds(after) - seconds(before) + 0.101);
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(2u, sends.count(service->bew));
    EXPECT_EQ(2u, PsWriterSends::sends()[1].sn.low);
    EXPECT_EQ(3u, PsWriterSends::sends()[1].second.low) << "the new instance's sample opened the second batch";
}

TEST_F(PsWriterBatchTest, ANewInstanceThatFindsNoRoomForTheOpenBatchIsRefusedAndTakesNoNumber)
{
    adjustProperty = [](PRESWriterHistoryDriverProperty &p) {
        p.reliabilityKind = 2;
        p.initialBatches = 1;
        p.maxBatches = 1;
        p.maxInstances = 8;
        /* Without positive acknowledgements the sent batch makes room once its keep duration is over. */
        p.minSampleKeepDuration = {0, 300 * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
        p.maxSampleKeepDuration = p.minSampleKeepDuration;
    };
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    const int32_t session = 0;
    ASSERT_TRUE(PRESWriterHistoryDriver_setSampleKeepDurationMode(driver, 1, &session, 1, 0));
    writer->qos.reliability.max_blocking_time = {0, 0};
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(1u, sends.count(service->bew));
    ASSERT_TRUE(write(writer, 1, &reason)) << "the second batch opens; the history has no room for it yet";
    for (int32_t key : {2, 1}) {
        SCOPED_TRACE(key);
        PsServiceLogCapture log;
        EXPECT_FALSE(write(writer, key, &reason)) << "the open batch must go first";
        EXPECT_EQ(PRES_PS_WRITE_RETCODE_TIMEOUT, reason) << std::hex << reason;
        EXPECT_FALSE(log.contains("error serializing batch sample")) << log.output();
    }
    EXPECT_EQ(1u, sends.count(service->bew));
    psBatchSleepMilliseconds(900);
    TestSample sample = {2, 20};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    ASSERT_TRUE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason, PRES_PS_WRITER_BATCH_KIND_WRITE,
                                                -1, nullptr, nullptr, &sample, nullptr, &params, worker))
        << std::hex << reason;
    ASSERT_EQ(2u, sends.count(service->bew)) << "the waiting batch left first";
    EXPECT_EQ(2u, PsWriterSends::sends()[1].second.low) << "it kept the sample it had";
    EXPECT_EQ(3u, params.writtenIdentity.sn.low) << "the refused samples left no gap";
}

/*
 * A sample given to the lock-free path that would take the open batch past one message flushes the batch and opens
 * the next under the writer's area, whose flush is due a delay after the sample.
 */
TEST_F(PsWriterBatchTest, ALockFreeSampleThatWouldOverflowTheMessageOpensTheNextBatchUnderTheArea)
{
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason)) << "opens the batch under the area";
    QELBool pending = QEL_FALSE;
    const HUVA_WriterHistory_Sample *open = PRESWriterHistoryDriver_getBatchInProgress(driver, &pending);
    ASSERT_NE(nullptr, open);
    /* A message that holds the one sample and no more. */
    driver->property.batchMessagePayloadMax =
        (int32_t)(open->serializedData[0].length + open->batchSampleInfoData[0].length) + 1;
    g_psBatchPosts.clear();
    const QELNtpTime before = PRESPsService_nowI(service);
    TestSample sample = {2, 20};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    ASSERT_TRUE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason, PRES_PS_WRITER_BATCH_KIND_WRITE,
                                                -1, nullptr, nullptr, &sample, driver, &params, worker))
        << std::hex << reason;
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    EXPECT_EQ(2u, params.writtenIdentity.sn.low);
    ASSERT_EQ(1u, sends.count(service->bew)) << "the first batch left alone";
    EXPECT_EQ(1u, PsWriterSends::sends()[0].sn.low);
    ASSERT_FALSE(g_psBatchPosts.empty());
    EXPECT_NE(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts.back().time.sec) << "the second batch arms the event";
    EXPECT_GE(seconds(g_psBatchPosts.back().time) - seconds(before), 0.099);
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(2u, sends.count(service->bew));
    EXPECT_EQ(2u, PsWriterSends::sends()[1].second.low) << "the second batch starts at the second sample";
}

/*
 * A sample the caller names by the key hash of its instance goes into the batch under that instance; a key hash of
 * no instance of the writer is refused as a write outside a batch is, and the batch keeps what it had.
 */
TEST_F(PsWriterBatchTest, ASampleNamedByTheKeyHashOfItsInstanceJoinsTheBatchAndAnUnknownOneIsRefused)
{
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 5, &reason));
    const struct {
        int32_t key;
        bool accepted;
        uint32_t sn;
    } cases[] = {{5, true, 2}, {6, false, 0}, {5, true, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        uint8_t hash[HUVA_WRITER_HISTORY_KEY_HASH_LENGTH];
        psBatchKeyHashOf(c.key, hash);
        TestSample sample = {c.key, 0};
        PRESPsWriteParams params;
        memset(&params, 0, sizeof(params));
        reason = 0;
        PsServiceLogCapture log;
        EXPECT_EQ(c.accepted, PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason,
                                                              PRES_PS_WRITER_BATCH_KIND_WRITE, -1, hash, nullptr,
                                                              &sample, nullptr, &params, worker) != 0);
        if (c.accepted) {
            EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
            EXPECT_EQ(c.sn, params.writtenIdentity.sn.low);
        } else {
            EXPECT_EQ(PRES_PS_WRITE_RETCODE_NO_INSTANCE, reason) << std::hex << reason;
        }
    }
    EXPECT_TRUE(PsWriterSends::sends().empty());
    ASSERT_TRUE(PRESPsWriter_flushBatchInternal(&writer->endpointEntity.head, &reason, QEL_FALSE, worker));
    ASSERT_EQ(1u, sends.count(service->bew)) << "one batch of the three samples";
    EXPECT_EQ(1u, PsWriterSends::sends()[0].sn.low);
}

/*
 * A sample that does not fit the open batch goes into a new one after the flush; when it alone brings that batch to
 * its limits, the batch is full and goes at once, on either path, rather than a max_flush_delay later (or, with an
 * infinite one, whenever the application writes again).
 */
class PsWriterBatchRetryTest : public PsWriterBatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PsWriterBatchRetryTest, ARetriedSampleThatFillsItsNewBatchIsSentAtOnce)
{
    const bool lockFree = GetParam();
    PRESPsWriter *writer = batchingWriter(8);
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew});
    int32_t reason = 0;
    ASSERT_TRUE(write(writer, 1, &reason));
    QELBool pending = QEL_FALSE;
    const HUVA_WriterHistory_Sample *open = PRESWriterHistoryDriver_getBatchInProgress(driver, &pending);
    ASSERT_NE(nullptr, open);
    /* A message that one sample fills. */
    driver->property.batchMessagePayloadMax =
        (int32_t)(open->serializedData[0].length + open->batchSampleInfoData[0].length);
    TestSample sample = {2, 20};
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    ASSERT_TRUE(PRESPsWriter_writeBatchInternal(&writer->endpointEntity.head, &reason, PRES_PS_WRITER_BATCH_KIND_WRITE,
                                                -1, nullptr, nullptr, &sample, lockFree ? driver : nullptr, &params,
                                                worker))
        << std::hex << reason;
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_OK, reason);
    ASSERT_EQ(2u, sends.count(service->bew)) << "the first batch, then the one the second sample filled";
    EXPECT_EQ(2u, PsWriterSends::sends()[1].second.low);
    EXPECT_EQ(nullptr, PRESWriterHistoryDriver_getBatchInProgress(driver, &pending));
    EXPECT_FALSE(PRESWriterHistoryDriver_isFlushPending(driver));
    ASSERT_FALSE(g_psBatchPosts.empty());
    EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, g_psBatchPosts.back().time.sec) << "nothing left for the flush event";
}

INSTANTIATE_TEST_SUITE_P(Paths, PsWriterBatchRetryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("WithTheCachedDriver") : std::string("UnderTheArea");
                         });

} // namespace

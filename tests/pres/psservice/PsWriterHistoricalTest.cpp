#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsWriterEventsFixture.h"
#include "pres/psservice/PsWriterHistorical.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterResend.h"
#include "pres/psservice/PsWriterSends.h"
#include "reda/FastBufferPool.h"
#include "writer_history/DriverFixture.h"

namespace {

/* The session sample a historical add hands back, and the skip flag it saw. */
HUVA_WriterHistory_Sample g_psHistoricalSession;
int32_t g_psHistoricalAdds = 0;
int32_t g_psHistoricalEndianness = -7;
int32_t psHistoricalAdd(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Sample **out, int32_t *session,
                        REDASequenceNumber *first, REDASequenceNumber *second, HUVA_WriterHistory_Handle,
                        HUVA_WriterHistory_Sample *, const QELNtpTime *, int32_t endianness, void *, const QELNtpTime *,
                        int32_t, const HUVA_WriterHistory_RelatedIdentity *)
{
    ++g_psHistoricalAdds;
    g_psHistoricalEndianness = endianness;
    const int32_t result = FakeStore::of(plugin)->addResult;
    if (result == HUVA_WRITER_HISTORY_RETCODE_OK) {
        *out = &g_psHistoricalSession;
        *session = 0;
        *first = {0, 1};
        *second = {0, 9};
    }
    return result;
}

class PsWriterHistoricalTest : public PsWriterEventsFixture {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        memset(&g_psHistoricalSession, 0, sizeof(g_psHistoricalSession));
        g_psHistoricalSession.sn = {0, 9};
        g_psHistoricalAdds = 0;
        memset(&stored, 0, sizeof(stored));
        history.store.table.add_historical_sample = psHistoricalAdd;
        ASSERT_NE(nullptr, history.create());
    }
    /* A reliable writer over the test's history. */
    PRESPsWriter *historyWriter()
    {
        PRESPsWriter *writer = addWriter(0x1002, true);
        if (writer == nullptr) {
            return nullptr;
        }
        takeHistory(writer, history.driver);
        return writer;
    }
    QELBool historical(PRESPsWriter *writer, int32_t *reason)
    {
        REDACursor *cursor = nullptr;
        PRESPsWriter *area = PRESPsWriter_openByWeakReferenceI(service, 1, &writer->endpointEntity.self,
                                                               QEL_LOG_LEVEL_ERROR, &cursor, worker);
        EXPECT_EQ(writer, area);
        const MIGRtpsGuid topicQuery = {{1, 2, 3}, 4};
        const uint8_t second[16] = {0, 0, 0, 1};
        const QELBool ok = PRESPsWriter_writeHistoricalWithCursor(&writer->endpointEntity.head, reason, area, cursor,
                                                                  -1, &topicQuery, second, QEL_FALSE, &stored, worker);
        REDACursor_finish(cursor);
        return ok;
    }
    DriverUnderTest history;
    HUVA_WriterHistory_Sample stored;
};

TEST_F(PsWriterHistoricalTest, AnAddedHistoricalSampleGoesToTheProtocolWritersOfItsSession)
{
    PRESPsWriter *writer = historyWriter();
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew, service->srw});
    int32_t reason = 0;
    ASSERT_TRUE(historical(writer, &reason));
    EXPECT_EQ(1, g_psHistoricalAdds);
    ASSERT_EQ(1u, sends.count(service->bew));
    ASSERT_EQ(1u, sends.count(service->srw));
    EXPECT_EQ(9u, PsWriterSends::sends()[0].second.low);
    EXPECT_EQ(9u, writer->write.highestWrittenSn.low);
    EXPECT_NE(0, writer->write.lastWriteTime.sec + (int32_t)writer->write.lastWriteTime.frac);
    EXPECT_EQ(nullptr, writer->write.samples[0]) << "given back";
}

/*
 * The copy keeps the stored sample's byte order: the writer's fixed inline QoS, sent with every copy, was written in
 * that order, and a copy in the other order would announce it wrongly to the reader.
 */
TEST_F(PsWriterHistoricalTest, AHistoricalCopyKeepsTheStoredSamplesByteOrder)
{
    PRESPsWriter *writer = historyWriter();
    ASSERT_NE(nullptr, writer);
    PsWriterSends sends({service->bew, service->srw});
    const struct {
        uint32_t storedFlags;
        int32_t endianness;
    } cases[] = {{HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN, 1}, {0, 0}};
    for (const auto &c : cases) {
        stored.flags = c.storedFlags;
        int32_t reason = 0;
        ASSERT_TRUE(historical(writer, &reason));
        EXPECT_EQ(c.endianness, g_psHistoricalEndianness) << c.storedFlags;
    }
}

TEST_F(PsWriterHistoricalTest, AHistoricalSampleNeverBlocksAndMapsTheHistoryOutcome)
{
    const struct {
        int32_t pluginResult;
        QELBool result;
        int32_t reason;
        const char *log;
    } cases[] = {
        {HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL, QEL_FALSE, 0x20d100a, "collator full"},
        {HUVA_WRITER_HISTORY_RETCODE_INSTANCE_HISTORY_FULL, QEL_FALSE, 0x20d100a, "collator full"},
        {HUVA_WRITER_HISTORY_RETCODE_SEND_WINDOW_FULL, QEL_FALSE, 0x20d100a, "collator full"},
        {HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION, QEL_FALSE, 0x20d100a, "unexpected outstanding loans"},
        {HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES, QEL_FALSE, 0x20d1003, "collator out of resources"},
        {HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND, QEL_FALSE, 0x20d1009, "!collator write no instance"},
        {HUVA_WRITER_HISTORY_RETCODE_TIMESTAMP_ORDER, QEL_FALSE, 0x20d100c, "!timestamp order"},
        {HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED, QEL_TRUE, PRES_PS_SERVICE_RETCODE_ERROR, ""},
        {HUVA_WRITER_HISTORY_RETCODE_ERROR, QEL_FALSE, PRES_PS_SERVICE_RETCODE_ERROR, "!collator addHistorical"},
    };
    PRESPsWriter *writer = historyWriter();
    ASSERT_NE(nullptr, writer);
    writer->qos.reliability.max_blocking_time = {5, 0};
    PsWriterSends sends({service->bew, service->srw});
    for (const auto &c : cases) {
        history.store.addResult = c.pluginResult;
        PsServiceLogCapture log;
        int32_t reason = 0;
        EXPECT_EQ(c.result, historical(writer, &reason)) << c.log;
        EXPECT_EQ(c.reason, reason) << c.log;
        EXPECT_TRUE(log.contains(c.log)) << c.log << ": " << log.output();
    }
    EXPECT_TRUE(PsWriterSends::sends().empty());
}

TEST_F(PsWriterHistoricalTest, ADestroyedWriterTakesNoHistoricalSample)
{
    PRESPsWriter *writer = historyWriter();
    ASSERT_NE(nullptr, writer);
    writer->endpointEntity.state = 2;
    PsServiceLogCapture log;
    int32_t reason = 0;
    EXPECT_FALSE(historical(writer, &reason));
    EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, reason);
    EXPECT_TRUE(log.contains("pres psWriter already destroyed")) << log.output();
    EXPECT_EQ(0, g_psHistoricalAdds);
    writer->endpointEntity.state = 1;
}

/* What the sample-removed operation of each listener level received. */
std::vector<std::string> g_psRemoved;
void psRemovedAt(const char *level, const PRESPsWriterCookie *c)
{
    g_psRemoved.push_back(std::string(level) + ":" + std::string((const char *)c->buffer, (size_t)c->length));
}
void psRemovedWriter(const PRESPsWriterListener *, PRESLocalEndpoint *, const PRESPsWriterCookie *cookie, REDAWorker *)
{
    psRemovedAt("writer", cookie);
}
void psRemovedGroup(const PRESPsWriterListener *, PRESLocalEndpoint *, const PRESPsWriterCookie *cookie, REDAWorker *)
{
    psRemovedAt("group", cookie);
}
void psRemovedService(const PRESPsWriterListener *, PRESLocalEndpoint *, const PRESPsWriterCookie *cookie, REDAWorker *)
{
    psRemovedAt("service", cookie);
}

TEST_F(PsWriterHistoricalTest, TheSampleRemovedEventGoesToTheMostSpecificListenerThatAsks)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    writer->cookiePool = REDAFastBufferPool_new(8, 1, &property);
    PRESPsWriterListener own = {};
    own.onSampleRemoved = psRemovedWriter;
    PRESPsWriterListener group = {};
    group.onSampleRemoved = psRemovedGroup;
    struct {
        void *reader[9];
        PRESPsWriterListener writer;
    } serviceListener = {};
    serviceListener.writer.onSampleRemoved = psRemovedService;
    service->serviceListener = &serviceListener;
    const struct {
        uint32_t writerMask, groupMask, serviceMask;
        const char *expected;
    } cases[] = {
        {0x20000u, 0x20000u, 0x20000u, "writer"},
        {0, 0x20000u, 0x20000u, "group"},
        {0, 0, 0x20000u, "service"},
        {0, 0, 0, nullptr},
    };
    g_psRemoved.clear();
    for (const auto &c : cases) {
        writer->head.listener = &own;
        writer->head.listenerMask = c.writerMask;
        writer->head.groupListener = &group;
        writer->head.groupListenerMask = c.groupMask;
        service->serviceListenerMask = c.serviceMask;
        PendingEvent event = {};
        PRESPsWriterSampleRemovedEvent data = {};
        data.writer = writer->endpointEntity.self;
        data.cookieLength = 3;
        data.cookie = REDAFastBufferPool_getBuffer(writer->cookiePool, -1);
        ASSERT_NE(nullptr, data.cookie);
        memcpy(data.cookie, "abc", 3);
        memcpy(event.storage, &data, sizeof(data));
        EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_SAMPLE_REMOVED, event, QELNtpTime{1, 0}));
        if (c.expected != nullptr) {
            ASSERT_FALSE(g_psRemoved.empty());
            EXPECT_EQ(std::string(c.expected) + ":abc", g_psRemoved.back());
        }
    }
    EXPECT_EQ(3u, g_psRemoved.size());
    service->serviceListener = nullptr;
    service->serviceListenerMask = 0;
    REDAFastBufferPool_delete(writer->cookiePool);
    writer->cookiePool = nullptr;
}

TEST_F(PsWriterHistoricalTest, OnlyAWriterWithTopicQueryDispatchGetsAPoolOfActiveTopicQueries)
{
    PRESPsWriter *plain = addWriter(0x1002, true);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, plain->activeTopicQueryPool);
    EXPECT_EQ(0, REDAInlineList_getSize(&plain->activeTopicQueries));

    PRESPsWriter *writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
    writer->endpointEntity.head.service = &service->table;
    writer->qos.topic_query_dispatch.enable = 1;
    writer->qos.writer_resource_limits.initial_active_topic_queries = 1;
    writer->qos.writer_resource_limits.max_active_topic_queries = 100;
    writer->qos.writer_resource_limits.reserved3 = 1;
    service->remoteTopicQueries.maximal = 2;
    ASSERT_TRUE(PRESPsWriter_createTopicQueryPool(writer));
    ASSERT_NE(nullptr, writer->activeTopicQueryPool);
    void *first = REDAFastBufferPool_getBuffer(writer->activeTopicQueryPool, -1);
    void *second = REDAFastBufferPool_getBuffer(writer->activeTopicQueryPool, -1);
    EXPECT_NE(nullptr, first);
    EXPECT_NE(nullptr, second);
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(writer->activeTopicQueryPool, -1))
        << "the service's limit, not the writer's own";
    REDAFastBufferPool_returnBuffer(writer->activeTopicQueryPool, first);
    REDAFastBufferPool_returnBuffer(writer->activeTopicQueryPool, second);
    PRESPsWriter_deleteTopicQueryPool(writer);
    EXPECT_EQ(nullptr, writer->activeTopicQueryPool);
    free(writer);
}

} // namespace

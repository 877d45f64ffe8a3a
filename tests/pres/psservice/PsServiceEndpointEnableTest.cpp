#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "commend/BeWriterService.h"
#include "commend/SrWriterService.h"
#include "osapi/Semaphore.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceFixture.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "writer_history/DriverFixture.h"

namespace {

/* What the matching layer was asked during an enable. */
struct PsEnableCalls {
    std::vector<uint32_t> linkedWriters;
    std::vector<uint32_t> linkedReaders;
    int writerLiveliness = 0;
    int readerLiveliness = 0;
    int topicQueryEnables = 0;
};
PsEnableCalls g_psEnableCalls;

QELBool psEnableLinkReader(PRESPsService *, const MIGRtpsGuid *guid, REDAWorker *)
{
    g_psEnableCalls.linkedWriters.push_back(guid->objectId);
    return QEL_TRUE;
}
QELBool psEnableLinkWriter(PRESPsService *, const MIGRtpsGuid *guid, REDAWorker *)
{
    g_psEnableCalls.linkedReaders.push_back(guid->objectId);
    return QEL_TRUE;
}
QELBool psEnableWriterLiveliness(PRESPsService *, const PRESLivelinessQosPolicy *, uint32_t, REDAWorker *)
{
    ++g_psEnableCalls.writerLiveliness;
    return QEL_TRUE;
}
QELBool psEnableReaderLiveliness(PRESPsService *, const PRESLivelinessQosPolicy *, uint32_t, REDAWorker *)
{
    ++g_psEnableCalls.readerLiveliness;
    return QEL_TRUE;
}
QELBool psEnableTopicQueries(PRESPsService *, int32_t *, REDACursor *, PRESPsReader *, REDAWorker *)
{
    ++g_psEnableCalls.topicQueryEnables;
    return QEL_TRUE;
}
const PRESPsServiceMatchingLayer kPsEnableMatching = {psEnableLinkReader,       psEnableLinkWriter,
                                                      psEnableWriterLiveliness, psEnableReaderLiveliness,
                                                      psEnableTopicQueries,     nullptr};

/*
 * A service over a participant with its tables, one registered type and an enabled topic; groups and
 * endpoints are made as creation leaves them until endpoint creation is built.
 */
class PsServiceEndpointEnableTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        participant->database = database;
        participant->workerFactory = factory;
        participant->tableEA = REDADatabase_createExclusiveArea(database, 40, worker);
        participant->recordEA = REDADatabase_createExclusiveArea(database, 50, worker);
        participant->livelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        participant->secureLivelinessRate = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        REDAInlineList_init(&participant->serviceList);
        participant->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        ASSERT_TRUE(PRESParticipant_createTables(participant, worker));
        /* A keyed type the writers' histories can size and serialize. */
        typePlugin = TestType::make();
        typePlugin.endpointTypeName = "T";
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &typePlugin, "T", nullptr, worker));
        topic = PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0,
                                            worker);
        ASSERT_NE(nullptr, topic);
        ASSERT_TRUE(PRESTopic_enable(topic, &status, worker));
        ASSERT_NE(nullptr, create());
        ASSERT_TRUE(PRESPsService_enable(service, &status, worker));
        g_psEnableCalls = PsEnableCalls();
        PRESPsServiceMatchingLayer_install(&kPsEnableMatching);
    }
    void TearDown() override
    {
        PRESPsServiceMatchingLayer_install(nullptr);
        /* Taking an enabled endpoint apart is not built yet: its protocol endpoints go with the services. */
        for (PRESPsEndpointHead *head : endpoints) {
            head->entity->state = 0;
        }
        for (PRESPsGroupEntity *g : groups) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, g, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, g, worker));
        }
        if (service != nullptr) {
            EXPECT_TRUE(PRESPsService_shutdown(service, nullptr, worker));
            PRESPsService_delete(service, worker);
            service = nullptr;
        }
        PRESParticipant_removeTables(participant, worker);
        PRESParticipant_destroyCursorSlots(participant, worker);
        REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
        REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
        QELOsapiSemaphore_delete(participant->mutex);
        PsServiceFixture::TearDown();
    }
    PRESPsGroupEntity *group(int32_t kind, bool enable)
    {
        int32_t status = 0;
        PRESPsGroupEntity *g = PRESPsService_createGroup(service, &status, 0, kind, nullptr, nullptr, 0,
                                                         groupArea == nullptr ? tableArea : groupArea, worker);
        if (g != nullptr) {
            groups.push_back(g);
        }
        if (g != nullptr && enable) {
            EXPECT_TRUE(PRESPsService_enableGroup(service, &status, g, worker));
        }
        return g;
    }
    /*
     * A disabled endpoint on the topic, made by the service's own creation with the least QoS its queue and protocol
     * endpoints need. Creation does not yet decide the anonymous flag, so the caller's flags are set on the record.
     */
    PRESPsEndpointHead *addCreatedEndpoint(PRESPsGroupEntity *g, uint32_t objectId, bool reliable, uint32_t flags)
    {
        const bool writer = PRESPsService_getEndpointKindI(objectId) == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        PRESPsWriterProperty w;
        PRESPsReaderProperty r;
        memset(&w, 0, sizeof(w));
        memset(&r, 0, sizeof(r));
        if (writer) {
            fillSharedQos(w.qos, reliable);
            w.qos.resource_limits = {1, -1, 0, 1, -1, 0, -1, 1};
            w.qos.writer_resource_limits.initial_virtual_writers = 1;
            w.qos.writer_resource_limits.max_virtual_writers = -1;
            w.qos.writer_resource_limits.max_remote_readers = -1;
            w.qos.writer_resource_limits.max_app_ack_remote_readers = -1;
            w.qos.writer_resource_limits.initial_concurrent_blocking_threads = 1;
            w.qos.writer_resource_limits.max_concurrent_blocking_threads = -1;
            w.qos.writer_resource_limits.reserved1 = -1;
            PRESReliableWriterProtocol &protocol = w.qos.reliable_writer;
            protocol.min_send_window_size = 32;
            protocol.max_send_window_size = 256;
            protocol.heartbeat_period = {3, 0};
            protocol.fast_heartbeat_period = {-1, 0};
            protocol.late_joiner_heartbeat_period = {3, 0};
            protocol.virtual_heartbeat_period = {-1, 0};
            protocol.samples_per_virtual_heartbeat = -1;
            protocol.max_heartbeat_retries = 10;
            protocol.max_bytes_per_nack_response = 131072;
            protocol.send_window_update_period = {3, 0};
        } else {
            fillSharedQos(r.qos, reliable);
            r.qos.resource_limits = {2, 16, 0, 1, 4, 0, 16, 1};
            PRESReaderResourceLimits &limits = r.qos.reader_resource_limits;
            limits.disable_fragmentation_support = 1;
            limits.max_samples_per_read = 8;
            limits.initial_infos = 1;
            limits.max_infos = -1;
            limits.initial_outstanding_reads = 1;
            limits.max_outstanding_reads = -1;
            limits.initial_remote_writers = 1;
            limits.max_remote_writers = -1;
            limits.initial_remote_virtual_writers = 1;
            limits.max_remote_virtual_writers = -1;
            limits.initial_remote_writers_per_instance = 1;
            limits.max_remote_writers_per_instance = -1;
            limits.initial_remote_virtual_writers_per_instance = 1;
            limits.max_remote_virtual_writers_per_instance = -1;
            limits.max_samples_per_remote_writer = 16;
            const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
            r.qos.reader_data_lifecycle = {infinite, infinite, infinite};
            r.qos.availability.max_data_availability_waiting_time = {-1, 0};
            r.qos.availability.max_endpoint_availability_waiting_time = {-1, 0};
        }
        PRESPsServiceLocalEndpointArguments args = {topic->self, writer ? (const void *)&w : (const void *)&r, nullptr,
                                                    0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(&service->table, &status, (int32_t)objectId,
                                                                    &g->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made) << std::hex << objectId;
        if (made == nullptr) {
            return nullptr;
        }
        PRESPsEndpointHead *head =
            writer ? &((PRESPsWriter *)((char *)made - offsetof(PRESPsWriter, endpointEntity)))->head
                   : &((PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity)))->head;
        head->flags = flags;
        endpoints.push_back(head);
        return head;
    }
    template <typename Qos>
    static void fillSharedQos(Qos &q, bool reliable)
    {
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = reliable ? 2 : 1;
        q.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.liveliness.assertions_per_lease_duration = 1;
        q.history.depth = 4;
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
    }
    QELBool enable(PRESPsEndpointHead *head, int32_t *status = nullptr)
    {
        return PRESPsService_enableLocalEndpoint(&service->table, status, &head->entity->head, worker);
    }
    PRESTypePlugin typePlugin;
    PRESTopic *topic = nullptr;
    REDAExclusiveArea *groupArea = nullptr;
    std::vector<PRESPsGroupEntity *> groups;
    std::vector<PRESPsEndpointHead *> endpoints;
};

TEST_F(PsServiceEndpointEnableTest, EnablingTwiceBuildsOnce)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x102, false, 0);
    int32_t status = 0;
    ASSERT_TRUE(enable(&writer->head, &status));
    EXPECT_EQ(1, writer->endpointEntity.state);
    const REDAWeakReference first = writer->enabled.channelEntries[0].bew;
    EXPECT_EQ(1, g_psEnableCalls.writerLiveliness);
    ASSERT_TRUE(enable(&writer->head, &status));
    EXPECT_EQ(0, memcmp(&first, &writer->enabled.channelEntries[0].bew, sizeof(first)));
    EXPECT_EQ(1, g_psEnableCalls.writerLiveliness);
}

} // namespace

namespace {

/* The matched TopicQuery list as the TopicQuery layer makes it: a pool of list nodes. */
QELBool psEnableTopicQueryList(PRESPsService *, PRESPsWriter *writer, REDAWorker *)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    writer->enabled.matchedTopicQueryPool =
        REDAFastBufferPool_new((int32_t)sizeof(REDAInlineListNode), (int32_t)alignof(REDAInlineListNode), &property);
    REDAInlineList_init(&writer->enabled.matchedTopicQueries);
    return writer->enabled.matchedTopicQueryPool != nullptr ? QEL_TRUE : QEL_FALSE;
}

const PRESPsServiceMatchingLayer kPsEnableTopicQueryMatching = {psEnableLinkReader,       psEnableLinkWriter,
                                                                psEnableWriterLiveliness, psEnableReaderLiveliness,
                                                                psEnableTopicQueries,     psEnableTopicQueryList};

/* Whether a protocol service holds a writer (reader) with the object id: only an existing one can be destroyed. */
bool psEnableHasWriter(COMMENDWriterService *protocol, uint32_t objectId, REDAWorker *worker)
{
    return protocol->destroyWriter(protocol, objectId, worker) != 0;
}
bool psEnableHasReader(COMMENDReaderService *protocol, uint32_t objectId, REDAWorker *worker)
{
    return protocol->destroyReader(protocol, objectId, worker) != 0;
}

} // namespace

TEST_F(PsServiceEndpointEnableTest, WritersGoToTheProtocolServicesOfTheirReliability)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    const struct {
        const char *why;
        bool reliable;
        uint32_t flags;
        bool srw, bew, anonw;
    } cases[] = {
        {"best effort", false, 0, false, true, false},
        {"reliable", true, 0, true, true, false},
        {"anonymous", false, 0x2u, false, false, true},
    };
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, objectId, c.reliable, c.flags);
        ASSERT_TRUE(enable(&writer->head)) << c.why;
        EXPECT_EQ(1, writer->endpointEntity.state) << c.why;
        EXPECT_EQ(1, writer->enabled.channelEntryCount) << c.why;
        EXPECT_EQ(&writer->enabled.inlineEntry, writer->enabled.channelEntries) << c.why;
        EXPECT_EQ(c.srw, psEnableHasWriter(service->srw, objectId, worker)) << c.why;
        EXPECT_EQ(c.bew, psEnableHasWriter(service->bew, objectId, worker)) << c.why;
        EXPECT_EQ(c.anonw, psEnableHasWriter(service->anonw, objectId, worker)) << c.why;
        objectId += 0x1000;
    }
}

TEST_F(PsServiceEndpointEnableTest, ChannelsAndTopicQueriesGetConsecutiveObjectIds)
{
    PRESPsServiceMatchingLayer_install(&kPsEnableTopicQueryMatching);
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002, true, 0);
    PRESChannel channels[3] = {};
    writer->qos.channels.length = writer->qos.channels.maximum = 3;
    writer->qos.channels.elements = channels;
    writer->qos.topic_query_dispatch.enable = 1;
    ASSERT_TRUE(enable(&writer->head));
    writer->qos.channels.elements = nullptr;
    ASSERT_EQ(4, writer->enabled.channelEntryCount);
    EXPECT_NE(&writer->enabled.inlineEntry, writer->enabled.channelEntries);
    EXPECT_NE(nullptr, writer->enabled.acceptedHandlePool);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ((int32_t)i, writer->enabled.channelEntries[i].channelIndex);
        EXPECT_TRUE(psEnableHasWriter(service->srw, 0x1002 + i * 0x100, worker)) << i;
        EXPECT_TRUE(psEnableHasWriter(service->bew, 0x1002 + i * 0x100, worker)) << i;
    }
    EXPECT_FALSE(psEnableHasWriter(service->bew, 0x1002 + 4 * 0x100, worker));
}

TEST_F(PsServiceEndpointEnableTest, RefusedEnablesLeaveTheEndpointDisabled)
{
    PRESPsGroupEntity *disabled = group(0x08, false);
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_TRUE(disabled != nullptr && publisher != nullptr);
    PRESFlowController controller;
    memset(&controller, 0, sizeof(controller));
    const struct {
        const char *why;
        PRESPsGroupEntity *group;
        void (*prepare)(PRESPsWriter *, PRESFlowController *);
        int32_t state;
        const char *message;
    } cases[] = {
        {"group not enabled", disabled, [](PRESPsWriter *, PRESFlowController *) {}, 0, "!group enabled"},
        {"being destroyed", publisher, [](PRESPsWriter *w, PRESFlowController *) { w->endpointEntity.state = 2; }, 2,
         "pres psWriter already destroyed"},
        {"asynchronous writer of a publisher without asynchronous publishing", publisher,
         [](PRESPsWriter *w, PRESFlowController *f) { w->qos.publish_mode.flowController = f; }, 0,
         "!create disabled asynchPubThread"},
    };
    uint32_t objectId = 0x1002;
    PRESPsWriter *last = nullptr;
    for (const auto &c : cases) {
        PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(c.group, objectId, false, 0);
        c.prepare(writer, &controller);
        if (c.group == publisher && writer->qos.publish_mode.flowController != nullptr) {
            /* The publisher's QoS: asynchronous write switched off. */
            PRESPsWriterGroup *area =
                (PRESPsWriterGroup *)((char *)publisher - offsetof(PRESPsWriterGroup, groupEntity));
            area->property.asynchronousPublisher.disableAsynchronousWrite = 1;
        }
        PsServiceLogCapture log;
        int32_t status = 0;
        EXPECT_FALSE(enable(&writer->head, &status)) << c.why;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_ERROR, status) << c.why;
        EXPECT_EQ(c.state, writer->endpointEntity.state) << c.why;
        EXPECT_TRUE(log.contains(c.message)) << c.why << ": " << log.output();
        EXPECT_FALSE(psEnableHasWriter(service->bew, objectId, worker)) << c.why;
        writer->qos.publish_mode.flowController = nullptr;
        if (writer->endpointEntity.state == 2) {
            writer->endpointEntity.state = 0;
        }
        last = writer;
        objectId += 0x1000;
    }
    EXPECT_EQ(0, g_psEnableCalls.writerLiveliness);

    /* What a failed build made stays with the writer; once the cause is gone the writer enables. */
    ASSERT_NE(nullptr, last);
    EXPECT_NE(nullptr, last->enabled.encapsulations);
    EXPECT_TRUE(enable(&last->head));
    EXPECT_EQ(1, last->endpointEntity.state);
    EXPECT_EQ(1, g_psEnableCalls.writerLiveliness);
}

TEST_F(PsServiceEndpointEnableTest, ReadersGoToTheProtocolServicesOfTheirReliability)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    addProperty("dds.data_reader.reliability.delegate_reliability", "true");
    const struct {
        const char *why;
        uint32_t kind;
        bool reliable;
        uint32_t flags;
        int32_t durability;
        bool ber, srr, anonr;
        int64_t epoch;
        bool keyless;
    } cases[] = {
        {"best effort", 0x07, false, 0, 0, true, false, false, 1, false},
        {"reliable volatile", 0x07, true, 0, 0, false, true, false, 1, false},
        {"reliable persistent delegating", 0x07, true, 0, 3, true, true, false, 1, false},
        {"anonymous", 0x04, false, 0x2u, 0, false, false, true, 1, true},
        {"isolated", 0x3C, true, 0, 0, false, false, false, 0, true},
    };
    uint32_t key = 0x10;
    for (const auto &c : cases) {
        const uint32_t objectId = (key << 8) | c.kind;
        PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, objectId, c.reliable, c.flags);
        reader->qos.durability.kind = c.durability;
        if (c.flags != 0) {
            reader->head.protocolFlags = 0;
        }
        const int liveliness = g_psEnableCalls.readerLiveliness;
        ASSERT_TRUE(enable(&reader->head)) << c.why;
        EXPECT_EQ(1, reader->endpointEntity.state) << c.why;
        EXPECT_EQ(c.epoch, reader->propertyChangeEpoch) << c.why;
        EXPECT_EQ(c.kind == 0x3C ? 0 : 1, g_psEnableCalls.readerLiveliness - liveliness) << c.why;
        EXPECT_EQ(c.ber, psEnableHasReader(service->ber, objectId, worker)) << c.why;
        EXPECT_EQ(c.srr, psEnableHasReader(service->srr, objectId, worker)) << c.why;
        EXPECT_EQ(c.anonr, psEnableHasReader(service->anonr, objectId, worker)) << c.why;
        /* Every reader, isolated ones too, gets the queue of its kind. */
        EXPECT_EQ(c.keyless, reader->enabled.queue != nullptr) << c.why;
        EXPECT_EQ(!c.keyless, reader->enabled.collator != nullptr) << c.why;
        ++key;
    }
    EXPECT_EQ(4, g_psEnableCalls.topicQueryEnables);
}

TEST_F(PsServiceEndpointEnableTest, AReaderKeepsItsQueueThroughAFailedBuildAndReusesIt)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1007, true, 0);
    COMMENDReaderService *srr = service->srr;
    service->srr = nullptr;
    EXPECT_FALSE(enable(&reader->head));
    service->srr = srr;
    EXPECT_EQ(0, reader->endpointEntity.state);
    PRESCstReaderCollator *kept = reader->enabled.collator;
    ASSERT_NE(nullptr, kept);
    ASSERT_TRUE(enable(&reader->head));
    EXPECT_EQ(kept, reader->enabled.collator);
    EXPECT_TRUE(psEnableHasReader(service->srr, 0x1007, worker));
}

TEST_F(PsServiceEndpointEnableTest, AReaderWithLoanedSamplesIsNotDestroyed)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    /* A loan stands in as the queue's count of loaned samples, which only the read path moves. */
    const struct {
        const char *why;
        uint32_t objectId;
        bool enabled;
    } cases[] = {
        {"enabled keyless", 0x1004, true},
        {"enabled keyed", 0x2007, true},
        {"failed build keeps its queue", 0x3007, false},
    };
    for (const auto &c : cases) {
        PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, c.objectId, true, 0);
        COMMENDReaderService *srr = service->srr;
        if (!c.enabled) {
            service->srr = nullptr;
        }
        EXPECT_EQ(c.enabled, enable(&reader->head) != 0) << c.why;
        service->srr = srr;
        int32_t *loans = reader->enabled.queue != nullptr ? &reader->enabled.queue->outstandingLoanCount
                                                          : &reader->enabled.collator->outstandingLoanCount;
        *loans = 1;
        int32_t status = 0;
        EXPECT_FALSE(PRESPsService_destroyLocalEndpoint(&service->table, &status, &subscriber->head,
                                                        &reader->endpointEntity.head, worker))
            << c.why;
        EXPECT_EQ(PRES_PS_SERVICE_RETCODE_PRECONDITION_NOT_MET, status) << c.why;
        EXPECT_EQ(c.enabled ? 1 : 0, reader->endpointEntity.state) << c.why;
        *loans = 0;
        if (!c.enabled) {
            /* Without loans the record goes, and its queue with it. */
            EXPECT_TRUE(PRESPsService_destroyLocalEndpoint(&service->table, &status, &subscriber->head,
                                                           &reader->endpointEntity.head, worker))
                << c.why;
            endpoints.erase(std::find(endpoints.begin(), endpoints.end(), &reader->head));
        }
    }
}

TEST_F(PsServiceEndpointEnableTest, AReaderWithoutTypePluginIsNotEnabled)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1004, false, 0);
    reader->head.typePlugin = nullptr;
    EXPECT_FALSE(enable(&reader->head));
    EXPECT_EQ(0, reader->endpointEntity.state);
    EXPECT_EQ(nullptr, reader->enabled.queue);
    EXPECT_FALSE(psEnableHasReader(service->ber, 0x1004, worker));
}

/* Enabling gives the type plug-in the reader once; a plug-in that will not take it keeps the reader disabled. */
TEST_F(PsServiceEndpointEnableTest, EnablingAttachesTheReaderToItsTypePluginOnce)
{
    static int attaches;
    static bool refuse;
    static int token;
    static PRESTypePluginEndpointInfo seen;
    attaches = 0;
    refuse = true;
    typePlugin.on_endpoint_attached = [](PRESTypePluginParticipantData, const PRESTypePluginEndpointInfo *info, QELBool,
                                         void *) -> PRESTypePluginEndpointData {
        ++attaches;
        seen = *info;
        return refuse ? nullptr : &token;
    };
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, 0x1007, false, 0);
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(enable(&reader->head));
        EXPECT_TRUE(log.contains("failed to attach endpoint to typePlugin")) << log.text();
    }
    EXPECT_EQ(0, reader->endpointEntity.state);
    EXPECT_EQ(0, reader->head.typePluginAttached);
    refuse = false;
    EXPECT_TRUE(enable(&reader->head));
    EXPECT_TRUE(enable(&reader->head));
    EXPECT_EQ(2, attaches);
    EXPECT_EQ((void *)&token, reader->head.typePluginEndpointData);
    EXPECT_EQ(1, seen.endpointKind);
    EXPECT_EQ(16, seen.guidLength);
    const unsigned char objectId[4] = {0x00, 0x00, 0x10, 0x07}; /* network order */
    EXPECT_EQ(0, memcmp(objectId, seen.guid + 12, 4));
    EXPECT_TRUE(seen.keyed);
    EXPECT_EQ(-1, seen.maxSampleCount); /* unlimited outstanding reads */
    typePlugin.on_endpoint_attached = nullptr;
}

TEST_F(PsServiceEndpointEnableTest, OnlyTheVolatileSecureEndpointsLinkAtOnce)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    PRESPsEndpointHead *secureWriter =
        addCreatedEndpoint(publisher, PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID, true, 0);
    PRESPsEndpointHead *secureReader =
        addCreatedEndpoint(subscriber, PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID, true, 0);
    PRESPsEndpointHead *writer = addCreatedEndpoint(publisher, 0x1002, true, 0);
    PRESPsEndpointHead *reader = addCreatedEndpoint(subscriber, 0x1007, true, 0);
    for (PRESPsEndpointHead *head : {secureWriter, secureReader, writer, reader}) {
        ASSERT_TRUE(enable(head));
    }
    EXPECT_EQ(std::vector<uint32_t>{PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID}, g_psEnableCalls.linkedWriters);
    EXPECT_EQ(std::vector<uint32_t>{PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID}, g_psEnableCalls.linkedReaders);
}

TEST_F(PsServiceEndpointEnableTest, AsynchronousWritersShareTheirPublishersThreadOnTheRecordArea)
{
    const QELEventJobDispatcherTokenBucketProperty bucketProperty = {1, 1, 0, 0, 0, {1, 0}};
    QELEventJobDispatcherTokenBucket *bucket = QELEventJobDispatcher_assertTokenBucket(
        facade->base.jobDispatcher, nullptr, nullptr, nullptr, nullptr, nullptr, &bucketProperty, worker);
    ASSERT_NE(nullptr, bucket);
    PRESFlowController controller;
    memset(&controller, 0, sizeof(controller));
    controller.tokenBucket = bucket;
    PRESPsGroupEntity *first = group(0x08, true);
    PRESPsGroupEntity *second = group(0x08, true);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    PRESPsWriter *writers[3] = {
        (PRESPsWriter *)addCreatedEndpoint(first, 0x1002, true, 0),
        (PRESPsWriter *)addCreatedEndpoint(first, 0x2002, false, 0),
        (PRESPsWriter *)addCreatedEndpoint(second, 0x3002, false, 0),
    };
    for (PRESPsWriter *writer : writers) {
        writer->qos.publish_mode.flowController = &controller;
        ASSERT_TRUE(enable(&writer->head));
        ASSERT_NE(nullptr, writer->enabled.asynchronousThread);
        /* Agents take the writers' record area, the area writes hold while they schedule jobs. */
        EXPECT_EQ(writer->endpointEntity.group->exclusiveArea, writer->enabled.asynchronousThread->eaBeforeAgentFncs);
    }
    EXPECT_EQ(writers[0]->enabled.asynchronousThread, writers[1]->enabled.asynchronousThread);
    EXPECT_NE(writers[0]->enabled.asynchronousThread, writers[2]->enabled.asynchronousThread);
    /* The stand-in controller ends with this body and was never counted: the teardown must not give a count back. */
    for (PRESPsWriter *writer : writers) {
        writer->qos.publish_mode.flowController = nullptr;
    }
}

TEST_F(PsServiceEndpointEnableTest, EnablingAGroupEnablesItsEndpoints)
{
    PRESPsGroupEntity *publisher = group(0x08, false);
    PRESPsGroupEntity *subscriber = group(0x09, false);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    PRESPsEndpointHead *writer = addCreatedEndpoint(publisher, 0x1002, true, 0);
    PRESPsEndpointHead *reader = addCreatedEndpoint(subscriber, 0x1007, true, 0);
    int32_t status = 0;
    EXPECT_TRUE(PRESPsService_enableGroup(service, &status, publisher, worker));
    EXPECT_TRUE(PRESPsService_enableGroup(service, &status, subscriber, worker));
    EXPECT_EQ(1, writer->entity->state);
    EXPECT_EQ(1, reader->entity->state);
    EXPECT_TRUE(psEnableHasWriter(service->srw, 0x1002, worker));
    EXPECT_TRUE(psEnableHasReader(service->srr, 0x1007, worker));
}

namespace {

/* An event generator that keeps what is posted to it: when, for which listener, with which data. */
struct PsEnableRecordingGenerator {
    QELEventGenerator base;
    struct Post {
        QELNtpTime time;
        const QELEventListener *listener;
        uint32_t data[8];
    };
    std::vector<Post> posts;
    static QELBool post(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        Post p;
        p.time = *time;
        p.listener = listener;
        memcpy(p.data, storage, sizeof(p.data));
        ((PsEnableRecordingGenerator *)self)->posts.push_back(p);
        return QEL_TRUE;
    }
};

int32_t psEnableOnLink(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                       const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

} // namespace

TEST_F(PsServiceEndpointEnableTest, LinkEventsAreDueAtOnceOrAfterTheWritersTestDelay)
{
    PsEnableRecordingGenerator recorder;
    recorder.base.postEvent = PsEnableRecordingGenerator::post;
    QELEventGenerator *generator = facade->base.eventGenerator;
    facade->base.eventGenerator = &recorder.base;
    service->eventListeners[PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT].listener.onEvent = psEnableOnLink;

    PRESPsGroupEntity *publisher = group(0x08, true);
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    PRESPsWriter *delayed = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002, true, 0);
    PRESProperty entries[1];
    char strings[128];
    PRESPropertyQosPolicy &list = delayed->property;
    list.maximum = 1;
    list.entries = entries;
    list.stringArea = strings;
    list.stringCapacity = sizeof(strings);
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_writer.test.endpoint_link_event_delay", "5"));
    PRESPsEndpointHead *reader = addCreatedEndpoint(subscriber, 0x1007, false, 0);
    PRESPsEndpointHead *unmatched = addCreatedEndpoint(publisher, 0x2002, false, 0);
    unmatched->protocolFlags = 0;

    QELNtpTime before = {0, 0};
    facade->base.clock->getTime(facade->base.clock, &before);
    ASSERT_TRUE(enable(&delayed->head));
    ASSERT_TRUE(enable(reader));
    ASSERT_TRUE(enable(unmatched));
    facade->base.eventGenerator = generator;
    memset(&list, 0, sizeof(list));

    /* The protocol services post their own events too; only the link events count here. */
    const PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT];
    std::vector<PsEnableRecordingGenerator::Post> links;
    for (const auto &post : recorder.posts) {
        if (post.listener == &record.listener) {
            links.push_back(post);
        }
    }
    ASSERT_EQ(2u, links.size());
    /* The writer's GUID, due five seconds after it was enabled. */
    EXPECT_EQ(0x1002u, links[0].data[3]);
    EXPECT_EQ(participant->guid.prefix.hostId, links[0].data[0]);
    EXPECT_GE(links[0].time.sec, before.sec + 5);
    EXPECT_LE(links[0].time.sec, before.sec + 6);
    /* The reader's GUID and four zero words, due at once. */
    EXPECT_EQ(0x1007u, links[1].data[3]);
    EXPECT_EQ(0u, links[1].data[4] | links[1].data[5] | links[1].data[6] | links[1].data[7]);
    EXPECT_EQ(0, links[1].time.sec);
    EXPECT_EQ(0u, links[1].time.frac);
}

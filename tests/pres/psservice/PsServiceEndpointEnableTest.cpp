#include "pres/psservice/PsServiceEndpointEnableFixture.h"

namespace {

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
            reader->head.protocolFlags = c.flags; /* anonymous builtin readers stay out of matching */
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
    const PRESTypePluginOnEndpointAttachedFunction saved = typePlugin.on_endpoint_attached;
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
    typePlugin.on_endpoint_attached = saved;
}

/* A writer is attached before its history is made: the history sizes and serializes through the endpoint data. */
TEST_F(PsServiceEndpointEnableTest, EnablingAttachesTheWriterToItsTypePluginBeforeItsHistory)
{
    static PRESTypePluginOnEndpointAttachedFunction real;
    static int attaches;
    static PRESTypePluginEndpointInfo seen;
    attaches = 0;
    real = typePlugin.on_endpoint_attached;
    typePlugin.on_endpoint_attached = [](PRESTypePluginParticipantData participantData,
                                         const PRESTypePluginEndpointInfo *info, QELBool top,
                                         void *context) -> PRESTypePluginEndpointData {
        ++attaches;
        seen = *info;
        static int token;
        return real != nullptr ? real(participantData, info, top, context) : &token;
    };
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002, true, 0);
    ASSERT_NE(nullptr, writer);
    EXPECT_TRUE(enable(&writer->head));
    EXPECT_EQ(1, attaches);
    EXPECT_EQ(1, writer->head.typePluginAttached);
    EXPECT_NE(nullptr, writer->historyDriver);
    EXPECT_EQ(2, seen.endpointKind);
    const unsigned char objectId[4] = {0x00, 0x00, 0x10, 0x02}; /* network order */
    EXPECT_EQ(0, memcmp(objectId, seen.guid + 12, 4));
    EXPECT_TRUE(seen.keyed);
    EXPECT_GE(seen.encapsulationCount, 1);
    typePlugin.on_endpoint_attached = real;
}

/*
 * The encapsulation a writer serializes and offers on every transport follows the data representation it was
 * created with: CDR2 for XCDR2 alone, else CDR. A writer announcing XCDR2 but writing CDR is unreadable to a reader
 * that accepts XCDR2 only.
 */
TEST_F(PsServiceEndpointEnableTest, AWriterSerializesTheEncapsulationOfItsDataRepresentation)
{
    const struct {
        int32_t length;
        DDS_DataRepresentationId_t first;
        uint16_t encapsulation;
    } cases[] = {
        {0, 0, PRES_PS_ENCAPSULATION_CDR_LE},
        {1, DDS_XCDR_DATA_REPRESENTATION, PRES_PS_ENCAPSULATION_CDR_LE},
        {1, DDS_XCDR2_DATA_REPRESENTATION, PRES_PS_ENCAPSULATION_CDR2_LE},
    };
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        PRESDataRepresentationQosPolicy representation = {PRES_DATA_REPRESENTATION_MAX, c.length, {c.first}};
        PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, objectId, true, 0, &representation);
        objectId += 0x100;
        ASSERT_NE(nullptr, writer);
        ASSERT_TRUE(enable(&writer->head));
        const PRESPsWriterEnableState &state = writer->enabled;
        ASSERT_EQ(1, state.encapsulationCount) << c.first;
        EXPECT_EQ(c.encapsulation, state.encapsulations[0].encapsulationId) << c.first;
        ASSERT_GE(state.transportEncapsulationCount, 1);
        for (int32_t t = 0; t < state.transportEncapsulationCount; ++t) {
            ASSERT_EQ(1, state.transportEncapsulations[t].encapsulationCount) << c.first;
            EXPECT_EQ(c.encapsulation, state.transportEncapsulations[t].encapsulationIds[0]) << c.first;
        }
    }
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

TEST_F(PsServiceEndpointEnableTest, BatchingWritersWithAFlushDelayShareTheirPublishersBatchThread)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    PRESAsynchronousPublisherQosPolicy &asynchronous =
        ((PRESPsWriterGroup *)((char *)publisher - offsetof(PRESPsWriterGroup, groupEntity)))
            ->property.asynchronousPublisher;
    PRESPsWriter *writers[3] = {
        (PRESPsWriter *)addCreatedEndpoint(publisher, 0x3002, true, 0),
        (PRESPsWriter *)addCreatedEndpoint(publisher, 0x1002, true, 0),
        (PRESPsWriter *)addCreatedEndpoint(publisher, 0x2002, false, 0),
    };
    for (PRESPsWriter *writer : writers) {
        ASSERT_NE(nullptr, writer);
        PRESBatchQosPolicy &batch = writer->batchQos;
        batch.enable = 1;
        batch.maxDataBytes = 1024;
        batch.maxMetaDataBytes = -1;
        batch.maxSamples = -1;
        batch.maxFlushDelay = {0, 0x10000000u};
        batch.sourceTimestampResolution = {0, 0};
        batch.threadSafeWrite = 1;
        writer->qos.batch = batch;
    }
    /* A publisher that does not flush batches on its own refuses a writer whose batches wait for a flush delay. */
    asynchronous.disableAsynchronousBatch = 1;
    EXPECT_FALSE(enable(&writers[0]->head));
    EXPECT_EQ(nullptr, publisher->batchThread.generator);
    asynchronous.disableAsynchronousBatch = 0;
    ASSERT_TRUE(enable(&writers[1]->head));
    ASSERT_TRUE(enable(&writers[2]->head));
    ASSERT_NE(nullptr, publisher->batchThread.generator);
    EXPECT_EQ(2, publisher->batchThread.useCount);
}

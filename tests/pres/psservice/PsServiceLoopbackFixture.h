#ifndef QEL_TESTS_PRES_PSSERVICE_PSSERVICELOOPBACKFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSSERVICELOOPBACKFIXTURE_H

#include <string.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "cdr/Stream.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterFixture.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

/* What the reader side of the test type needs beyond the writer's: samples to deserialize into, and keys. */
struct PsLoopbackSampleType {
    static void *create(PRESTypePluginEndpointData) { return new TestSample(); }
    static QELBool destroy(PRESTypePluginEndpointData, void *sample)
    {
        delete static_cast<TestSample *>(sample);
        return QEL_TRUE;
    }
    /* The samples got and not given back yet, over every reader. */
    static std::atomic<int> &outstanding()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static void *get(PRESTypePluginEndpointData, void **handle)
    {
        *handle = nullptr;
        ++outstanding();
        return new TestSample();
    }
    static void giveBack(PRESTypePluginEndpointData, void *sample, void *)
    {
        --outstanding();
        delete static_cast<TestSample *>(sample);
    }
    static QELBool copy(PRESTypePluginEndpointData, void *destination, const void *source)
    {
        memcpy(destination, source, sizeof(TestSample));
        return QEL_TRUE;
    }
    static QELBool deserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                               QELBool encapsulation, QELBool withSample, void *)
    {
        if (encapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
            return QEL_FALSE;
        }
        if (!withSample) {
            return QEL_TRUE;
        }
        TestSample *s = (TestSample *)*sample;
        return QELCdrStream_deserializeLong(stream, &s->key) && QELCdrStream_deserializeLong(stream, &s->value)
                   ? QEL_TRUE
                   : QEL_FALSE;
    }
    static QELBool deserializeKey(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                  QELBool encapsulation, QELBool, void *)
    {
        if (encapsulation && !QELCdrStream_readEncapsulationHeader(stream)) {
            return QEL_FALSE;
        }
        return QELCdrStream_deserializeLong(stream, &((TestSample *)*sample)->key);
    }
    static void add(PRESTypePlugin &plugin)
    {
        plugin.create_sample = create;
        plugin.destroy_sample = destroy;
        plugin.copy_sample = copy;
        plugin.get_sample = get;
        plugin.return_sample = giveBack;
        plugin.deserialize = deserialize;
        plugin.deserialize_key = deserializeKey;
    }
};

/* What a take told of one sample. */
struct PsLoopbackTaken {
    int32_t sampleState;
    int32_t viewState;
    int32_t instanceState;
    uint8_t validData;
    int64_t sn;
    int32_t sourceTimestampSec;
    MIGRtpsGuid relatedGuid;
    REDASequenceNumber relatedSn;
};

/*
 * A service over UDPv4 loopback with a publisher and a subscriber, whose writers and readers of the {key, value}
 * type (keyed unless a test says) are linked by asserting them as remote endpoints: of this participant itself, or
 * of one in another process. The test's thread drives the passive engine: pump() receives and parses whatever
 * arrived at either endpoint's port. Reliable or not, keyed or not, the GUID prefix and the ports are set by the
 * test before SetUp (free ports when left at 0).
 */
class PsServiceLoopbackFixture : public PsWriterFixture {
protected:
    void SetUp() override
    {
        TestType::keyKind() = keyed ? PRES_TYPEPLUGIN_USER_KEY : PRES_TYPEPLUGIN_NO_KEY;
        PsWriterFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        PsLoopbackSampleType::add(typePlugin);
        /* Messages leave with the engine's GUID prefix: the participant's own is that one. */
        participant->guid.prefix = {facade->property.hostId, facade->property.appId, facade->property.instanceId};
        int32_t status = 0;
        if (subscriberAreaOwn) {
            subscriberArea = REDADatabase_createExclusiveArea(database, 20, worker);
            ASSERT_NE(nullptr, subscriberArea);
        }
        PRESPsReaderGroupProperty subscriberProperty;
        memset(&subscriberProperty, 0, sizeof(subscriberProperty));
        subscriberProperty.presentation = subscriberPresentation;
        subscriberProperty.autoenableCreatedEntities = 1;
        const bool presented = subscriberPresentation.access_scope != 0 ||
                               subscriberPresentation.coherent_access != 0 ||
                               subscriberPresentation.ordered_access != 0;
        subscriber =
            PRESPsService_createGroup(service, &status, 0, 0x09, presented ? &subscriberProperty : nullptr, nullptr, 0,
                                      subscriberArea != nullptr ? subscriberArea : tableArea, worker);
        ASSERT_NE(nullptr, subscriber);
        ASSERT_TRUE(PRESPsService_enableGroup(service, &status, subscriber, worker));
        readerPort = readerPort != 0 ? readerPort : freeUdpPort(udp);
        writerPort = writerPort != 0 ? writerPort : freeUdpPort(udp);
        ASSERT_NE(0u, readerPort);
        ASSERT_NE(0u, writerPort);
        /* The participant's own entry port, where the writer's acknowledgements arrive. */
        const QELNetioLocatorInfo writerLocator = loopbackLocator(writerPort);
        if (!writerHere) {
            return;
        }
        ASSERT_TRUE(facade->base.addEntryport(&facade->base, &writerEntryport, &writerLocator, worker));
    }
    void TearDown() override
    {
        if (reader != nullptr) {
            /* Taking an enabled reader apart belongs to the endpoint's destruction: its queue goes here. */
            reader->endpointEntity.state = 0;
        }
        if (writerHere && writerPort != 0 && facade != nullptr) {
            COMMENDPassiveFacade_removeEntryport(&facade->base, &writerEntryport, worker);
        }
        if (subscriber != nullptr) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, subscriber, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, subscriber, worker));
        }
        if (subscriberArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, subscriberArea, worker);
        }
        PsWriterFixture::TearDown();
    }

    /* Polled sockets: a receive with nothing waiting returns at once, so the test's thread can drain its ports. */
    void configureUdp(HUVA_Transport_UDP_Property_t *property) override
    {
        property->parent.properties_bitmap |= HUVA_TRANSPORT_PROPERTY_BIT_POLLED;
        if (receiveBufferSize > 0) {
            property->recv_socket_buffer_size = receiveBufferSize;
        }
    }

    void configureFacade(COMMENDFacadeProperty *p) override
    {
        if (prefix.hostId != 0) {
            p->hostId = prefix.hostId;
            p->appId = prefix.appId;
            p->instanceId = prefix.instanceId;
        }
    }

    uint32_t writerId() const { return keyed ? 0x102u : 0x103u; }
    uint32_t readerId() const { return keyed ? 0x107u : 0x104u; }

    /* The property the test's reader is made with. */
    void fillReaderProperty(PRESPsReaderProperty &r)
    {
        memset(&r, 0, sizeof(r));
        PRESPsReaderQos &q = r.qos;
        if (readerProperties != nullptr) {
            q.property = *readerProperties;
        }
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = reliable ? 2 : 1;
        q.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.liveliness.assertions_per_lease_duration = 1;
        q.history.kind = 1; /* keep all: nothing the test takes in time is replaced */
        q.history.depth = 1;
        q.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
        q.resource_limits = {64, 1024, 0, 1, 4, 0, 1024, 1};
        PRESReaderResourceLimits &limits = q.reader_resource_limits;
        limits.disable_fragmentation_support = fragments ? 0 : 1;
        if (fragments) {
            limits.initial_fragmented_samples = 2;
            limits.max_fragmented_samples = 8;
            limits.max_fragmented_samples_per_remote_writer = 4;
            limits.max_fragments_per_sample = 1024;
            limits.dynamically_allocate_fragmented_samples = 1;
        }
        limits.max_samples_per_read = 1024;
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
        limits.max_samples_per_remote_writer = 1024;
        if (readerMaxSamples > 0) {
            q.resource_limits.initial_samples = std::min(q.resource_limits.initial_samples, readerMaxSamples);
            q.resource_limits.max_samples = readerMaxSamples;
            limits.max_samples_per_remote_writer = readerMaxSamples;
        }
        const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.reader_data_lifecycle = {infinite, infinite, infinite};
        q.availability.max_data_availability_waiting_time = {-1, 0};
        q.availability.max_endpoint_availability_waiting_time = {-1, 0};
        PRESReliableReaderProtocol &protocol = q.reliable_reader;
        protocol.receive_window_size = 256;
        q.unicastLocators.count = 1;
        q.unicastLocators.locator[0] = loopbackLocator(readerPort).locator;
    }
    PRESPsReader *enabledReader()
    {
        PRESPsReaderProperty r;
        fillReaderProperty(r);
        PRESPsServiceLocalEndpointArguments args = {topic->self, &r, nullptr, 0, nullptr};
        int32_t status = 0;
        PRESLocalEndpoint *made = PRESPsService_createLocalEndpoint(
            &service->table, &status, (int32_t)readerId(), &subscriber->head, nullptr, &typePlugin, &args, worker);
        EXPECT_NE(nullptr, made);
        if (made == nullptr) {
            return nullptr;
        }
        EXPECT_TRUE(PRESPsService_enableLocalEndpoint(&service->table, &status, made, worker));
        return (PRESPsReader *)((char *)made - offsetof(PRESPsReader, endpointEntity));
    }

    /* The writer and reader asserted as the remote endpoints of the participant itself, each linked at once. */
    void assertEachOther()
    {
        assertRemoteReader(participant->guid.prefix, readerPort);
        assertRemoteWriter(participant->guid.prefix, writerPort);
    }
    /*
     * Keep all and the DDS default push; nothing fires the passive engine's timers, so no periodic heartbeat frees
     * a window: it is left open.
     */
    static void keepAllWithOpenWindow(PRESPsWriterProperty &w)
    {
        w.qos.history.kind = 1;
        w.qos.push_on_write = 1;
        w.qos.reliable_writer.min_send_window_size = -1;
        w.qos.reliable_writer.max_send_window_size = -1;
    }
    /* Batches of three samples, flushed when full or on request only. */
    static void batchesOfThree(PRESPsWriterProperty &w)
    {
        w.qos.batch.enable = 1;
        w.qos.batch.maxSamples = 3;
        w.qos.batch.maxDataBytes = 1 << 20;
        w.qos.batch.maxMetaDataBytes = 1 << 20;
        w.qos.batch.maxFlushDelay = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.qos.batch.threadSafeWrite = 1;
        w.qos.writer_resource_limits.initial_batches = 1;
        w.qos.writer_resource_limits.max_batches = -1;
    }
    /* Write parameters with no identity of the test's: the writer numbers the sample itself. */
    static PRESPsWriteParams unnumberedParams()
    {
        PRESPsWriteParams params;
        memset(&params, 0, sizeof(params));
        params.writtenIdentity.sn.high = -1;
        params.writtenIdentity.sn.low = 0xFFFFFFFFu;
        return params;
    }
    /* A batching writer's write of {key, value} (or of another kind), with the parameters given or unnumbered ones. */
    bool writeBatched(PRESPsWriter *writer, int32_t key, int32_t value, int32_t kind = PRES_PS_WRITER_BATCH_KIND_WRITE,
                      const PRESPsWriteParams *given = nullptr)
    {
        const TestSample sample = {key, value};
        PRESPsWriteParams params = given != nullptr ? *given : unnumberedParams();
        int32_t reason = 0;
        const bool ok = PRESPsWriter_writeBatchInternal(endpointOf(writer), &reason, kind, -1, nullptr, nullptr,
                                                        &sample, nullptr, &params, worker) != 0;
        EXPECT_TRUE(ok) << value << " " << std::hex << reason;
        return ok;
    }
    /* An enabled writer with the adjustment given and the enabled reader, each asserted as the other's remote. */
    void enableEachOther(PRESPsWriter **writer, bool reliableWriter, void (*adjust)(PRESPsWriterProperty &) = nullptr)
    {
        *writer = enabledWriter(writerId(), reliableWriter, adjust);
        ASSERT_NE(nullptr, *writer);
        reader = enabledReader();
        ASSERT_NE(nullptr, reader);
        assertEachOther();
    }
    /* One pump and one take, what was taken appended. */
    void pumpAndTakeInto(std::vector<int32_t> &taken)
    {
        pump();
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
    }
    /* The bare record of a participant in another process, all its endpoints' assertion looks up. */
    void addRemoteParticipant(const MIGRtpsGuidPrefix &remotePrefix)
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        ASSERT_NE(nullptr, cursor);
        PRESRemoteParticipantRO ro;
        memset(&ro, 0, sizeof(ro));
        PRESRemoteParticipantRW rw;
        memset(&rw, 0, sizeof(rw));
        REDAInlineList_init(&rw.sampleHashes);
        rw.security = PRESRemoteParticipantSecurityState_g_released;
        rw.pendingSecurity = PRESRemoteParticipantSecurityState_g_released;
        const bool locked = REDACursor_lockTable(cursor, nullptr) != 0;
        const bool made =
            locked && REDACursor_assertRecordWithReadWriteArea(cursor, nullptr, nullptr, nullptr, &remotePrefix, &ro,
                                                               &rw, participant->recordEA) != 0;
        if (locked) {
            REDACursor_unlockTable(cursor);
        }
        REDACursor_finish(cursor);
        ASSERT_TRUE(made);
    }
    /* The reader readerId() of the participant with that prefix, reached at that port, linked at once. */
    void assertRemoteReader(const MIGRtpsGuidPrefix &remotePrefix, uint32_t port)
    {
        const MIGRtpsGuid readerGuid = {remotePrefix, readerId()};
        PRESPsRemoteReaderProperty remoteReader;
        memset(&remoteReader, 0, sizeof(remoteReader));
        fillCommon(remoteReader.parameters, port);
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsService_assertRemoteEndpoint(service, &reason, &readerGuid, &remoteReader, QEL_FALSE, worker))
            << std::hex << reason;
    }
    /* The writer writerId() of the participant with that prefix, reached at that port, linked at once. */
    void assertRemoteWriter(const MIGRtpsGuidPrefix &remotePrefix, uint32_t port)
    {
        const MIGRtpsGuid writerGuid = {remotePrefix, writerId()};
        PRESPsRemoteWriterProperty remoteWriter;
        memset(&remoteWriter, 0, sizeof(remoteWriter));
        fillCommon(remoteWriter.parameters, port);
        remoteWriter.parameters.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        remoteWriter.parameters.ownership_strength = 0;
        remoteWriter.channelCount = 1; /* as discovery announces a writer without channels */
        remoteWriter.parameters.send_queue_size = remoteWriterSendQueueSize;
        remoteWriter.parameters.presentation = remoteWriterPresentation;
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsService_assertRemoteEndpoint(service, &reason, &writerGuid, &remoteWriter, QEL_FALSE, worker))
            << std::hex << reason;
    }
    template <typename P>
    void fillCommon(P &p, uint32_t port)
    {
        p.topic_name = (char *)"Square";
        p.type_name = (char *)"T";
        if (remotePartition[0] != 0) {
            p.partition = {(int32_t)sizeof(remotePartition), (int32_t)strlen(remotePartition), remotePartition};
        }
        p.reliability.kind = reliable ? 2 : 1;
        p.reliability.max_blocking_time = {0, 0x19999999u};
        p.unicast_locators.count = 1;
        p.unicast_locators.locator[0] = loopbackLocator(port).locator;
        p.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        p.latency_budget = {0, 0};
        p.vendor_id = 0x0101;
        p.product_version = {7, 0, 0, 0};
    }

    /*
     * Receives and parses whatever waits at the participant's ports (loopback datagrams are queued when their send
     * returns); the count parsed.
     */
    int32_t pump()
    {
        int32_t count = 0;
        int32_t idle = 0;
        while (idle < 4) {
            char bytes[65536];
            const HUVA_Transport_Buffer buffer = {(int32_t)sizeof(bytes), bytes};
            QELNetioReceivedMessage received;
            REDAWeakReference resource;
            if (QELNetioReceiver_receiveFast(facade->base.receiver, &received, &resource, &buffer, worker) != 1 ||
                received.message.buffer.length < 1) {
                ++idle;
                continue;
            }
            idle = 0;
            MIGInterpreter_parse(facade->base.interpreter, MIGInterpreter_getContext(facade->base.interpreter, worker),
                                 &received, worker);
            QELNetioReceiver_disownResource(facade->base.receiver, &resource, worker);
            ++count;
        }
        return count;
    }
    /* Takes what the reader holds; the values in the order taken, and when asked what was told of each. */
    std::vector<int32_t> takeAll(std::vector<PsLoopbackTaken> *told = nullptr)
    {
        std::vector<int32_t> values;
        void **samples = nullptr;
        int32_t sampleCount = 0;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t infoCount = 0;
        if (!PRESPsReader_take(&reader->endpointEntity.head, nullptr, &samples, &sampleCount, &infos, &infoCount, -1,
                               -1, -1, -1, worker)) {
            return values;
        }
        for (int32_t i = 0; i < sampleCount; ++i) {
            values.push_back(((const TestSample *)samples[i])->value);
            if (told != nullptr && i < infoCount) {
                const PRESReaderQueueSampleInfo *info = infos[i];
                told->push_back({info->sampleState, info->viewState, info->instanceState, info->validData,
                                 REDASequenceNumber_toInt64(&info->publicationSequenceNumber),
                                 info->sourceTimestamp.sec, info->relatedOriginalVirtualWriterGuid,
                                 info->relatedOriginalVirtualSequenceNumber});
            }
        }
        PRESPsReader_finish(&reader->endpointEntity.head, samples, sampleCount, infos, infoCount, QEL_TRUE, worker);
        return values;
    }
    /* A write as the DDS writer makes it with default parameters: no key hash, identity or timestamp. */
    bool writeAsDds(PRESPsWriter *w, int32_t value, int32_t *reason)
    {
        HUVA_WriterHistory_InstanceHandle nil;
        memset(&nil, 0, sizeof(nil));
        nil.length = 16; /* the DDS nil handle */
        PRESPsWriteParams params = unnumberedParams();
        params.instanceHandle = &nil;
        const TestSample sample = {7, value};
        return PRESPsWriter_writeInternal(endpointOf(w), reason, -1, nullptr, nullptr, &sample, &params, worker) != 0;
    }

    bool reliable = false;
    bool keyed = true;
    MIGRtpsGuidPrefix prefix = {0, 0, 0}; /* the engine's, when not zero */
    PRESPsGroupEntity *subscriber = nullptr;
    PRESPsReader *reader = nullptr;
    uint32_t readerPort = 0;
    uint32_t writerPort = 0;
    char remotePartition[8] = {0}; /* the partition remote endpoints are asserted in, none when empty */
    bool fragments = false;        /* whether readers reassemble fragmented samples */
    const PRESPropertyQosPolicy *readerProperties = nullptr; /* the reader's property list, none when null */
    int32_t readerMaxSamples = 0;          /* the reader's max_samples, also per remote writer; 0: 1024 */
    int32_t remoteWriterSendQueueSize = 0; /* the send queue size the writer announces; 0: none */
    int32_t receiveBufferSize = 0;         /* the sockets' receive buffer when above 0 */
    bool writerHere = true;                /* false: the writer's port belongs to another process */
    /* The presentation of the subscriber, and the one remote writers are asserted to offer; all zero: the defaults. */
    PRESPresentationQosPolicy subscriberPresentation = {0, 0, 0};
    PRESPresentationQosPolicy remoteWriterPresentation = {0, 0, 0};
    /* The subscriber guards its records with an area of its own above the tables', as a DDS subscriber does. */
    bool subscriberAreaOwn = false;
    REDAExclusiveArea *subscriberArea = nullptr;
    REDAWeakReference writerEntryport = REDA_WEAK_REFERENCE_INITIALIZER;
};

#endif

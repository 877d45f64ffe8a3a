#include <string.h>

#include <vector>

#include "cdr/Stream.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "pres/psservice/PsWriterFixture.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"

namespace {

/* What the reader side of the test type needs beyond the writer's: samples to deserialize into, and keys. */
struct PsOneSampleType {
    static void *create(PRESTypePluginEndpointData) { return new TestSample(); }
    static QELBool destroy(PRESTypePluginEndpointData, void *sample)
    {
        delete static_cast<TestSample *>(sample);
        return QEL_TRUE;
    }
    static void *get(PRESTypePluginEndpointData, void **handle)
    {
        *handle = nullptr;
        return new TestSample();
    }
    static void giveBack(PRESTypePluginEndpointData, void *sample, void *) { delete static_cast<TestSample *>(sample); }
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

struct PsOneCase {
    const char *name;
    bool reliable;
    bool keyed;
    /* The subscriber guards its records with an area of its own above the tables', as a DDS subscriber does. */
    bool subscriberArea;
};

/*
 * One participant whose writer and reader know each other only through the service's own assertion of them as
 * remote endpoints, over UDPv4 loopback. The test's thread drives the passive engine: each write is followed by
 * receiving and parsing whatever arrived at either endpoint's port.
 */
class PsServiceOneParticipantTest : public PsWriterFixture, public ::testing::WithParamInterface<PsOneCase> {
protected:
    void SetUp() override
    {
        TestType::keyKind() = GetParam().keyed ? PRES_TYPEPLUGIN_USER_KEY : PRES_TYPEPLUGIN_NO_KEY;
        PsWriterFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        PsOneSampleType::add(typePlugin);
        /* Messages leave with the engine's GUID prefix: the participant's own is that one. */
        participant->guid.prefix = {facade->property.hostId, facade->property.appId, facade->property.instanceId};
        int32_t status = 0;
        if (GetParam().subscriberArea) {
            subscriberArea = REDADatabase_createExclusiveArea(database, 20, worker);
            ASSERT_NE(nullptr, subscriberArea);
        }
        subscriber = PRESPsService_createGroup(service, &status, 0, 0x09, nullptr, nullptr, 0,
                                               subscriberArea != nullptr ? subscriberArea : tableArea, worker);
        ASSERT_NE(nullptr, subscriber);
        ASSERT_TRUE(PRESPsService_enableGroup(service, &status, subscriber, worker));
        readerPort = freeUdpPort(udp);
        writerPort = freeUdpPort(udp);
        ASSERT_NE(0u, readerPort);
        ASSERT_NE(0u, writerPort);
        /* The participant's own entry port, where the writer's acknowledgements arrive. */
        const QELNetioLocatorInfo writerLocator = loopbackLocator(writerPort);
        ASSERT_TRUE(facade->base.addEntryport(&facade->base, &writerEntryport, &writerLocator, worker));
    }
    void TearDown() override
    {
        if (reader != nullptr) {
            /* Taking an enabled reader apart belongs to the endpoint's destruction: its queue goes here. */
            reader->endpointEntity.state = 0;
        }
        if (writerPort != 0 && facade != nullptr) {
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
    }

    uint32_t writerId() const { return GetParam().keyed ? 0x102u : 0x103u; }
    uint32_t readerId() const { return GetParam().keyed ? 0x107u : 0x104u; }

    PRESPsReader *enabledReader()
    {
        PRESPsReaderProperty r;
        memset(&r, 0, sizeof(r));
        PRESPsReaderQos &q = r.qos;
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = GetParam().reliable ? 2 : 1;
        q.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.liveliness.assertions_per_lease_duration = 1;
        q.history.kind = 1; /* keep all: nothing the test takes in time is replaced */
        q.history.depth = 1;
        q.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
        q.resource_limits = {64, 1024, 0, 1, 4, 0, 1024, 1};
        PRESReaderResourceLimits &limits = q.reader_resource_limits;
        limits.disable_fragmentation_support = 1;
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
        const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        q.reader_data_lifecycle = {infinite, infinite, infinite};
        q.availability.max_data_availability_waiting_time = {-1, 0};
        q.availability.max_endpoint_availability_waiting_time = {-1, 0};
        PRESReliableReaderProtocol &protocol = q.reliable_reader;
        protocol.receive_window_size = 256;
        q.unicastLocators.count = 1;
        q.unicastLocators.locator[0] = loopbackLocator(readerPort).locator;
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
        const MIGRtpsGuid writerGuid = {participant->guid.prefix, writerId()};
        const MIGRtpsGuid readerGuid = {participant->guid.prefix, readerId()};
        PRESPsRemoteReaderProperty remoteReader;
        memset(&remoteReader, 0, sizeof(remoteReader));
        fillCommon(remoteReader.parameters, readerPort);
        PRESPsRemoteWriterProperty remoteWriter;
        memset(&remoteWriter, 0, sizeof(remoteWriter));
        fillCommon(remoteWriter.parameters, writerPort);
        remoteWriter.parameters.lifespan = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        remoteWriter.parameters.ownership_strength = 0;
        remoteWriter.channelCount = 1; /* as discovery announces a writer without channels */
        int32_t reason = 0;
        ASSERT_TRUE(PRESPsService_assertRemoteEndpoint(service, &reason, &readerGuid, &remoteReader, QEL_FALSE, worker))
            << std::hex << reason;
        ASSERT_TRUE(PRESPsService_assertRemoteEndpoint(service, &reason, &writerGuid, &remoteWriter, QEL_FALSE, worker))
            << std::hex << reason;
    }
    template <typename P>
    void fillCommon(P &p, uint32_t port)
    {
        p.topic_name = (char *)"Square";
        p.type_name = (char *)"T";
        p.reliability.kind = GetParam().reliable ? 2 : 1;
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
    /* Takes what the reader holds; the values in the order taken. */
    std::vector<int32_t> takeAll()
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
        PRESPsWriteParams params;
        memset(&params, 0, sizeof(params));
        params.writtenIdentity.sn.high = -1;
        params.writtenIdentity.sn.low = 0xFFFFFFFFu;
        params.instanceHandle = &nil;
        const TestSample sample = {7, value};
        return PRESPsWriter_writeInternal(endpointOf(w), reason, -1, nullptr, nullptr, &sample, &params, worker) != 0;
    }

    PRESPsGroupEntity *subscriber = nullptr;
    REDAExclusiveArea *subscriberArea = nullptr;
    PRESPsReader *reader = nullptr;
    uint32_t readerPort = 0;
    uint32_t writerPort = 0;
    REDAWeakReference writerEntryport = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_P(PsServiceOneParticipantTest, AThousandSamplesWrittenAreTakenInOrder)
{
    const bool reliable = GetParam().reliable;
    PRESPsWriter *writer = enabledWriter(writerId(), reliable, [](PRESPsWriterProperty &w) {
        w.qos.history.kind = 1;  /* keep all */
        w.qos.push_on_write = 1; /* the DDS default */
        /* Nothing fires the passive engine's timers, so no periodic heartbeat frees a window: leave it open. */
        w.qos.reliable_writer.min_send_window_size = -1;
        w.qos.reliable_writer.max_send_window_size = -1;
    });
    ASSERT_NE(nullptr, writer);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    assertEachOther();
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, writer->publicationMatched.currentCount);

    const int32_t total = 1000;
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < total; ++i) {
        int32_t reason = 0;
        ASSERT_TRUE(writeAsDds(writer, i, &reason)) << "sample " << i << " reason " << std::hex << reason;
        pump();
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
    }
    for (int attempt = 0; attempt < 20 && (int32_t)taken.size() < total; ++attempt) {
        pump();
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
    }
    ASSERT_EQ((size_t)total, taken.size());
    for (int32_t i = 0; i < total; ++i) {
        ASSERT_EQ(i, taken[(size_t)i]) << "position " << i;
    }
}

TEST_P(PsServiceOneParticipantTest, ANewLifespanAloneReachesTheQueueStateAndNoStatus)
{
    PRESPsWriter *writer = enabledWriter(writerId(), GetParam().reliable);
    ASSERT_NE(nullptr, writer);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    assertEachOther();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(1, reader->subscriptionMatched.currentCount);
    /* What a re-assertion with only another lifespan leaves in the remote writer's record. */
    const MIGRtpsGuid writerGuid = {participant->guid.prefix, writerId()};
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &writerGuid));
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &writerRef));
    PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, rw);
    rw->lifespanDuration = {5, 0};
    rw->lifespanChanged = 1;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);

    const QELNtpTime now = {1, 0};
    ASSERT_TRUE(PRESPsService_modifyRemoteWriterInRrwTable(service, &writerRef, &now, worker));

    cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &writerGuid));
    PRESPsServiceRemoteWriterRW after;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &after, (int32_t)sizeof(after), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    EXPECT_EQ(0, after.lifespanChanged);
    EXPECT_EQ(1, after.matchedReaderCount);
    PRESPsServiceMatchKey key = {};
    memcpy(key.remoteGuid, &writerGuid, sizeof(key.remoteGuid));
    key.localObjectId = readerId();
    cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
    PRESPsServiceMatchRW match;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &match, (int32_t)sizeof(match), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match.state);
    const QELNtpTime lifespan =
        GetParam().keyed ? ((const PRESCstReaderCollatorRemoteWriterQueue *)match.collatorQueueState)->lifespan
                         : ((const PRESPsReaderQueueRemoteWriterQueue *)match.keylessQueueState)->lifespan;
    EXPECT_EQ(5, lifespan.sec);
    EXPECT_EQ(0u, lifespan.frac);
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->subscriptionMatched.totalCount);
}

const PsOneCase kPsOneCases[] = {
    {"BestEffortKeyed", false, true, false},
    {"BestEffortKeyless", false, false, false},
    {"ReliableKeyed", true, true, false},
    {"ReliableKeyless", true, false, false},
    {"BestEffortKeyedInASubscriberArea", false, true, true},
    {"ReliableKeyedInASubscriberArea", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PsServiceOneParticipantTest, ::testing::ValuesIn(kPsOneCases),
                         [](const ::testing::TestParamInfo<PsOneCase> &info) { return std::string(info.param.name); });

} // namespace

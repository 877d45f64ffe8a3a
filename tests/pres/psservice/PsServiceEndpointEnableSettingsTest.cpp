#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "osapi/Heap.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "reda/FastBufferPool.h"
#include "transport/Transport.h"

namespace {

/* Two installed transports told apart by their class ids. */
struct PsEnableTransports {
    HUVA_Transport_Property_t properties[2] = {};
    HUVA_Transport_Plugin plugins[2] = {};
    HUVA_Transport_Plugin *list[2];
    PsEnableTransports()
    {
        for (int i = 0; i < 2; ++i) {
            properties[i].classid = 10 + i;
            plugins[i].property = &properties[i];
            list[i] = &plugins[i];
        }
    }
};

std::vector<uint16_t> psEnableIds(const COMMENDTransportEncapsulationInfo &info)
{
    return std::vector<uint16_t>(info.encapsulationIds, info.encapsulationIds + info.encapsulationCount);
}

PRESTransportEncapsulationProperty psEnableEntry(HUVA_Transport_Plugin *plugin, std::vector<uint16_t> ids)
{
    PRESTransportEncapsulationProperty entry = {};
    entry.allTransports = plugin == nullptr ? 1 : 0;
    entry.plugin = plugin;
    entry.encapsulationCount = (DDS_Long)ids.size();
    for (size_t i = 0; i < ids.size(); ++i) {
        entry.encapsulation[i] = ids[i];
    }
    return entry;
}

TEST(PsServiceEndpointEnableSettings, DefaultEncapsulationIsCdr2OnlyForXcdr2Alone)
{
    PRESDataRepresentationQosPolicy representation = {};
    EXPECT_EQ(1, PRESPsService_getDefaultEncapsulationI(&representation));
    representation.length = 1;
    representation.value[0] = DDS_XCDR2_DATA_REPRESENTATION;
    EXPECT_EQ(7, PRESPsService_getDefaultEncapsulationI(&representation));
    representation.length = 2;
    representation.value[1] = 0;
    EXPECT_EQ(1, PRESPsService_getDefaultEncapsulationI(&representation));
}

TEST(PsServiceEndpointEnableSettings, TransportListsFollowOwnAndDefaultEntries)
{
    PsEnableTransports t;
    const struct {
        const char *why;
        std::vector<PRESTransportEncapsulationProperty> entries;
        std::vector<uint16_t> first;
        std::vector<uint16_t> second;
        std::vector<uint16_t> distinct;
        int32_t plainCdr;
        int32_t plainCdrIndex;
    } cases[] = {
        {"no settings: the default everywhere", {}, {7}, {7}, {7}, 1, 0},
        {"own entry for one, default id for the other",
         {psEnableEntry(t.list[0], {0x8001})},
         {0x8001},
         {7},
         {0x8001, 7},
         1,
         1},
        {"a default entry leaves others empty, then adds to all",
         {psEnableEntry(t.list[0], {0x8001}), psEnableEntry(nullptr, {6, 0x8001})},
         {0x8001, 6},
         {6, 0x8001},
         {0x8001, 6},
         1,
         1},
        {"the last default entry counts",
         {psEnableEntry(nullptr, {0}), psEnableEntry(nullptr, {0x8002})},
         {0x8002},
         {0x8002},
         {0, 0x8002},
         1,
         0},
        {"no plain CDR id at all", {psEnableEntry(nullptr, {0x8003})}, {0x8003}, {0x8003}, {0x8003}, 0, 0},
    };
    for (const auto &c : cases) {
        PRESTransportEncapsulationQosPolicy settings = {};
        std::vector<PRESTransportEncapsulationProperty> entries = c.entries;
        settings.length = settings.maximum = (DDS_Long)entries.size();
        settings.elements = entries.empty() ? nullptr : entries.data();
        COMMENDTransportEncapsulationInfo out[2];
        PRESPsService_fillTransportEncapsulationsI(out, t.list, 2, &settings, 7);
        EXPECT_EQ(10, out[0].transportClassId) << c.why;
        EXPECT_EQ(c.first, psEnableIds(out[0])) << c.why;
        EXPECT_EQ(c.second, psEnableIds(out[1])) << c.why;

        QELEncapsulationInfo *infos = nullptr;
        int32_t count = 0;
        int32_t plainCdr = -1;
        int32_t index = -1;
        ASSERT_TRUE(PRESPsService_collectEncapsulationsI(&infos, &count, &plainCdr, &index, &settings, out, 2, 7))
            << c.why;
        std::vector<uint16_t> distinct;
        for (int32_t i = 0; i < count; ++i) {
            distinct.push_back(infos[i].encapsulationId);
            EXPECT_EQ(0, infos[i].disabled) << c.why;
        }
        EXPECT_EQ(c.distinct, distinct) << c.why;
        EXPECT_EQ(c.plainCdr, plainCdr) << c.why;
        EXPECT_EQ(c.plainCdrIndex, index) << c.why;
        QELOsapiHeap_freeArray(infos);
    }
}

TEST(PsServiceEndpointEnableSettings, SampleKeepDurationDividesInSixteenSixteen)
{
    const struct {
        QELNtpTime duration;
        int32_t n;
        QELNtpTime kept;
        int32_t threshold;
    } cases[] = {
        {{1, 0}, 4, {0, 0x40000000u}, 3},            /* a quarter second */
        {{0, 0x80000000u}, 2, {0, 0x40000000u}, 2},  /* half of half a second */
        {{0x10001, 0}, 1, {0xFFFF, 0xFFFF0000u}, 1}, /* past 16 bits of seconds: saturated, never wrapped */
        {{40000, 0}, 3, {13333, 0x55550000u}, 3},    /* unsigned: 40000 s does not turn negative */
        {{5, 0}, 0, {0, 0}, -1},
        {{5, 0}, -1, {0, 0}, -1},
    };
    for (const auto &c : cases) {
        QELNtpTime kept = {7, 7};
        int32_t threshold = 0;
        PRESPsService_computeSampleKeepDurationI(&kept, &threshold, &c.duration, c.n);
        EXPECT_EQ(c.kept.sec, kept.sec) << c.duration.sec << "/" << c.n;
        EXPECT_EQ(c.kept.frac, kept.frac) << c.duration.sec << "/" << c.n;
        EXPECT_EQ(c.threshold, threshold) << c.duration.sec << "/" << c.n;
    }
}

TEST(PsServiceEndpointEnableSettings, InflightSamplesCountWholeBlocks)
{
    const int32_t cases[][2] = {{300, 2}, {256, 1}, {255, 1}, {512, 2}, {0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(c[1], PRESPsService_inflightBlocksI(c[0])) << c[0];
    }
}

TEST(PsServiceEndpointEnableSettings, LossSimulationIsClampedAndPacked)
{
    const struct {
        const char *value;
        bool parsed;
        uint32_t word;
        int32_t random;
    } cases[] = {
        {"R,150,70000,300,", true, 0xFFFFFF64u, 1},
        {"F,20,1000,10,", true, (1000u << 16) | (10u << 8) | 20u, 0},
        {"R,-1,-1,-1,", true, 0xFFFFFF64u, 1},
        /* Beyond 32 bits is out of range too, not the low bits (10, 1000 and 10 here). */
        {"R,4294967306,4294968296,4294967306,", true, 0xFFFFFF64u, 1},
        {"F,-4294967276,99999999999999999999,-4294967286,", true, 0xFFFFFF64u, 0},
        {"R,20", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const auto &c : cases) {
        uint32_t word = 1;
        int32_t random = 1;
        EXPECT_EQ(c.parsed, PRESPsService_parseLossSimulationI(c.value, &word, &random))
            << (c.value ? c.value : "null");
        EXPECT_EQ(c.word, word) << (c.value ? c.value : "null");
        EXPECT_EQ(c.random, random) << (c.value ? c.value : "null");
    }
}

TEST(PsServiceEndpointEnableSettings, RoundTripNanosecondsBecomeAFraction)
{
    const struct {
        int32_t ns;
        uint32_t fraction;
    } cases[] = {{500000000, 0x7FFFFFFFu}, {250000000, 0x3FFFFFFFu}, {1000, 4294u}, {0, 0u}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.fraction, PRESPsService_nanosecondsToFractionI(c.ns)) << c.ns;
    }
}

TEST(PsServiceEndpointEnableSettings, ReaderMaxSamplesIsTakenInSixtyFourBits)
{
    const struct {
        int32_t reads, instances, samples, queries, expected;
    } cases[] = {
        {2, 10, 5, 2, 70},
        {-1, 10, 5, 2, -1},
        {2, -1, 5, 2, -1},
        {2, 10, -1, 2, -1},
        {2, 10, 5, -1, -1},
        /* (65535 + 1) * 65536 + 0 = 2^32: beyond a 32-bit result, so unlimited rather than wrapped. */
        {65535, 65536, 0, 1, -1},
        {0, 0x40000000, 0x3FFFFFFF, 1, 0x7FFFFFFF},
        {0, 0x40000000, 0x3FFFFFFF, 2, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, PRESPsService_getReaderMaxSamplesI(c.reads, c.instances, c.samples, c.queries))
            << c.reads << " " << c.instances << " " << c.samples << " " << c.queries;
    }
}

TEST(PsServiceEndpointEnableSettings, WaitForAcknowledgementBuffersStartAsEmptyLists)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth = {2, -1, -1};
    REDAFastBufferPool *pool = REDAFastBufferPool_newWithNotification(
        PRES_PS_SERVICE_WAIT_FOR_ACK_WORDS * (int32_t)sizeof(void *), (int32_t)alignof(void *),
        PRESPsService_initializeWaitForAcknowledgementBuffer, nullptr, nullptr, nullptr, &property);
    ASSERT_NE(nullptr, pool);
    void *buffers[3];
    for (void *&buffer : buffers) {
        buffer = REDAFastBufferPool_getBuffer(pool, -1);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(buffer, ((void **)buffer)[3]);
    }
    for (void *buffer : buffers) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
    REDAFastBufferPool_delete(pool);
}

TEST(PsServiceEndpointEnableSettings, AcceptedHandlePoolOnlyForTopicQueryWriters)
{
    PRESPsWriter writer;
    memset(&writer, 0, sizeof(writer));
    EXPECT_TRUE(PRESPsService_createServiceRequestAcceptedHandlePool(&writer));
    EXPECT_EQ(nullptr, writer.enabled.acceptedHandlePool);
    writer.qos.topic_query_dispatch.enable = 1;
    ASSERT_TRUE(PRESPsService_createServiceRequestAcceptedHandlePool(&writer));
    ASSERT_NE(nullptr, writer.enabled.acceptedHandlePool);
    /* Initially two, unlimited after that. */
    void *handles[5];
    for (void *&handle : handles) {
        handle = REDAFastBufferPool_getBuffer(writer.enabled.acceptedHandlePool, -1);
        EXPECT_NE(nullptr, handle);
    }
    for (void *handle : handles) {
        REDAFastBufferPool_returnBuffer(writer.enabled.acceptedHandlePool, handle);
    }

    /* The matched list gives its nodes back to its pool before both pools go. */
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    writer.enabled.matchedTopicQueryPool =
        REDAFastBufferPool_new((int32_t)sizeof(REDAInlineListNode), (int32_t)alignof(REDAInlineListNode), &property);
    REDAInlineList_init(&writer.enabled.matchedTopicQueries);
    writer.enabled.matchedTopicQueriesInitialized = 1;
    for (int i = 0; i < 3; ++i) {
        REDAInlineListNode *node =
            (REDAInlineListNode *)REDAFastBufferPool_getBuffer(writer.enabled.matchedTopicQueryPool, -1);
        ASSERT_NE(nullptr, node);
        memset(node, 0, sizeof(*node));
        REDAInlineList_addNodeToBackEA(&writer.enabled.matchedTopicQueries, node);
    }
    REDAInlineList *list = &writer.enabled.matchedTopicQueries;
    PRESPsService_finalizeWriterMatchedTopicQueryList(&writer);
    EXPECT_EQ(nullptr, writer.enabled.matchedTopicQueryPool);
    EXPECT_EQ(nullptr, writer.enabled.acceptedHandlePool);
    EXPECT_EQ(0, writer.enabled.matchedTopicQueriesInitialized);
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(list));
}

TEST(PsServiceEndpointEnableSettings, UnsetHeartbeatPeriodsFallBack)
{
    const QELNtpTime unset = {-1, 0};
    const QELNtpTime heartbeat = {3, 0};
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const struct {
        const char *why;
        QELNtpTime fast;
        QELNtpTime virtualPeriod;
        int32_t accessScope;
        int32_t serviceKind;
        QELNtpTime expectedFast;
        QELNtpTime expectedVirtual;
    } cases[] = {
        {"both unset, instance scope", unset, unset, 0, 0, heartbeat, infinite},
        {"both unset, group scope", unset, unset, 2, 0, heartbeat, heartbeat},
        {"group scope of a persistence-service writer", unset, unset, 2, 1, heartbeat, infinite},
        {"both set", {1, 0}, {7, 0}, 2, 0, {1, 0}, {7, 0}},
    };
    for (const auto &c : cases) {
        PRESPsWriter writer;
        memset(&writer, 0, sizeof(writer));
        writer.qos.reliable_writer.heartbeat_period = heartbeat;
        writer.qos.reliable_writer.fast_heartbeat_period = c.fast;
        writer.qos.reliable_writer.virtual_heartbeat_period = c.virtualPeriod;
        writer.presentation.access_scope = c.accessScope;
        writer.qos.service.kind = c.serviceKind;
        COMMENDSrWriterServiceWriterProperty property;
        COMMENDSrWriterServiceWriterProperty_default(&property);
        PRESPsService_fillReliableWriterPropertyI(&property, &writer, nullptr);
        EXPECT_EQ(heartbeat.sec, property.heartbeatPeriod.sec) << c.why;
        EXPECT_EQ(c.expectedFast.sec, property.fastHeartbeatPeriod.sec) << c.why;
        EXPECT_EQ(c.expectedFast.frac, property.fastHeartbeatPeriod.frac) << c.why;
        EXPECT_EQ(c.expectedVirtual.sec, property.virtualHeartbeatPeriod.sec) << c.why;
        EXPECT_EQ(c.expectedVirtual.frac, property.virtualHeartbeatPeriod.frac) << c.why;
        EXPECT_EQ(2, property.dynamicSendWindowRatioThreshold) << c.why;
    }
}

TEST(PsServiceEndpointEnableSettings, WriterPropertiesTuneTheReliableProtocol)
{
    PRESPsWriter writer;
    memset(&writer, 0, sizeof(writer));
    writer.qos.reliable_writer.heartbeat_period = {3, 0};
    writer.qos.reliable_writer.multicast_resend_threshold = 2;
    PRESProperty entries[4];
    char strings[512];
    PRESPropertyQosPolicy &list = writer.property;
    list.maximum = 4;
    list.entries = entries;
    list.stringArea = strings;
    list.stringCapacity = sizeof(strings);
    ASSERT_TRUE(
        PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_writer.protocol.multicast_repair_threshold", "0x10"));
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(
        &list, "dds.data_writer.protocol.dynamic_send_window_ratio_threshold", "5"));
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_writer.initial_hb_epoch", "4000000000"));
    ASSERT_TRUE(
        PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_writer.protocol.disable_preemptive_heartbeat", "yes"));
    COMMENDSrWriterServiceWriterProperty property;
    COMMENDSrWriterServiceWriterProperty_default(&property);
    PRESPsService_fillReliableWriterPropertyI(&property, &writer, nullptr);
    EXPECT_EQ(16, property.multicastRepairThreshold);
    EXPECT_EQ(5, property.dynamicSendWindowRatioThreshold);
    EXPECT_EQ(4000000000u, property.initialHeartbeatEpoch);
    EXPECT_EQ(QEL_TRUE, property.disablePreemptiveHeartbeat);

    /* The inter-participant writer listens to the participant's setting only. */
    writer.endpointEntity.guid.objectId = 0x000200C2u;
    COMMENDSrWriterServiceWriterProperty_default(&property);
    PRESPsService_fillReliableWriterPropertyI(&property, &writer, nullptr);
    EXPECT_EQ(QEL_FALSE, property.disablePreemptiveHeartbeat);
}

} // namespace

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/DISCLog.h"
#include "disc/EndpointTestSupport.h"
#include "disc/SubscriptionData.h"
#include "disc/TestPool.h"
#include "support/ModuleLogCapture.h"

namespace subscription_data_test {
namespace {

using Bytes = EndpointBytes;
using SubscriptionLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

const MIGRtpsGuid kReaderGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000107u};

/* A sample with its record and name buffers, and the pools a reader takes from (one buffer each). */
struct SubscriptionFixture {
    SubscriptionFixture() : filters(200, 1), names(256, 1)
    {
        memset(&parameters, 0, sizeof(parameters));
        parameters.topic_name = topicName;
        parameters.type_name = typeName;
        /* As a sample from the pool starts. */
        parameters.type_consistency = {1, 1, 1, 0, 0, 0, 0};
        sample.parameters = &parameters;
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
        memset(&pools, 0, sizeof(pools));
        pools.contentFilterPropertyPool = filters.pool;
        pools.subscriptionNamePool = names.pool;
        pools.contentFilterPropertyMaxLength = 133;
        pools.typeObjectCompressionThreshold = -1;
        endpointData = {nullptr, &pools};
    }
    ~SubscriptionFixture() { release(); }
    void release()
    {
        DISCBuiltinTopicSubscriptionParameterData &p = parameters;
        if (p.content_filter_property.buffer != nullptr)
            REDAFastBufferPool_returnBuffer(filters.pool, p.content_filter_property.buffer);
        memset(&p.content_filter_property, 0, sizeof(p.content_filter_property));
        for (char **name : {&p.subscription_name.name, &p.subscription_name.role_name}) {
            if (*name != nullptr)
                REDAFastBufferPool_returnBuffer(names.pool, *name);
            *name = nullptr;
        }
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
    }
    Bytes write(bool bigEndian = false)
    {
        TestStream out(70000);
        if (bigEndian)
            out.setBigEndian();
        EXPECT_TRUE(DISCBuiltin_serializeParameterList(&out.stream, &sample,
                                                       DISCBuiltinTopicSubscriptionDataPlugin_serializeParameters,
                                                       QEL_FALSE, 3, QEL_TRUE, &endpointData, nullptr));
        return out.written();
    }
    bool read(const Bytes &bytes, bool bigEndian = false)
    {
        release();
        TestStream in(bytes);
        if (bigEndian)
            in.setBigEndian();
        return DISCBuiltin_deserializeParameterList(&sample, &in.stream,
                                                    DISCBuiltinTopicSubscriptionData_initializeDefaults,
                                                    DISCBuiltinTopicSubscriptionDataPlugin_deserializeParameterValue,
                                                    QEL_FALSE, QEL_TRUE, &endpointData, nullptr) != QEL_FALSE;
    }
    char topicName[256];
    char typeName[256];
    DISCBuiltinTopicSubscriptionParameterData parameters;
    DISCBuiltinTopicSubscriptionData sample;
    TestPool filters, names;
    DISCBuiltinTopicSubscriptionDataPool pools;
    DISCBuiltinTopicSubscriptionDataPluginEndpointData endpointData;
};

Bytes udpLocator(unsigned char last, uint16_t port)
{
    Bytes locator = {1, 0, 0, 0, (unsigned char)port, (unsigned char)(port >> 8), 0, 0};
    locator.resize(24, 0);
    locator[23] = last;
    return locator;
}

TEST(DISCSubscriptionData, ADefaultSampleSendsTheReadersFixedParameters)
{
    SubscriptionFixture f;
    f.sample.key = kReaderGuid;
    const std::vector<uint16_t> expected = {0x005a, 0x0005, 0x0007, 0x0018, 0x0015,
                                            0x0016, 0x8000, 0x8009, 0x0074, 0x0001};
    EXPECT_EQ(endpointIdsOf(f.write()), expected);
    EXPECT_EQ(endpointIdsOf(f.write(true), true), expected);
}

TEST(DISCSubscriptionData, ConditionalParametersFollowTheReadersDefaults)
{
    struct Case {
        const char *name;
        std::function<void(DISCBuiltinTopicSubscriptionParameterData &)> set;
        std::vector<uint16_t> sent;
        std::vector<uint16_t> notSent;
    } cases[] = {
        {"best effort, default blocking time", [](auto &) {}, {}, {0x001a}},
        {"reliable", [](auto &p) { p.reliability.kind = 2; }, {0x001a}, {}},
        {"highest offered scope", [](auto &p) { p.presentation.access_scope = 3; }, {0x0021, 0x800c}, {}},
        {"topic scope", [](auto &p) { p.presentation.access_scope = 1; }, {0x0021}, {0x800c}},
        {"tolerance 30 s", [](auto &) {}, {}, {0x0025}},
        {"tolerance 0.1 s",
         [](auto &p) {
             p.destination_order.source_timestamp_tolerance = {0, 0x19999999u};
         },
         {0x0025},
         {}},
        {"no direct communication", [](auto &p) { p.durability.direct_communication = 0; }, {0x8011}, {0x001d}},
        {"time based filter",
         [](auto &p) {
             p.time_based_filter.minimum_separation = {1, 0u};
         },
         {0x0004},
         {}},
        {"vendor number", [](auto &p) { p.vendor_number64 = 5; }, {0x8015}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SubscriptionFixture f;
        c.set(f.parameters);
        const std::vector<uint16_t> ids = endpointIdsOf(f.write());
        for (uint16_t id : c.sent)
            EXPECT_TRUE(endpointHasId(ids, id)) << std::hex << id;
        for (uint16_t id : c.notSent)
            EXPECT_FALSE(endpointHasId(ids, id)) << std::hex << id;
    }
}

TEST(DISCSubscriptionData, WrittenValuesReadBackInBothOrders)
{
    SubscriptionFixture f;
    DISCBuiltinTopicSubscriptionParameterData &p = f.parameters;
    f.sample.key = kReaderGuid;
    p.presentation = {3, 1, 0};
    p.durability.direct_communication = 0;
    p.reliability = {2, {1, 2u}, 3};
    p.receive_queue_size = 9;
    p.time_based_filter.minimum_separation = {4, 5u};
    p.expects_inline_qos = 0;
    p.vendor_number64 = 0x0102030405060708ull;
    p.vendor_flag = 0;
    p.type_consistency = {1, 0, 1, 1, 0, 1, 0};
    p.unicast_locators.count = 1;
    p.unicast_locators.locator[0].kind = 1;
    p.unicast_locators.locator[0].port = 7400;
    p.unicast_locators.locator[0].encapsulationCount = 2;
    p.unicast_locators.locator[0].encapsulations[0] = 1;
    p.unicast_locators.locator[0].encapsulations[1] = 2;
    p.multicast_locators.count = 1;
    p.multicast_locators.locator[0].kind = 1;
    p.multicast_locators.locator[0].address[12] = 239;
    p.multicast_locators.locator[0].port = 7401;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const Bytes bytes = f.write(bigEndian);
        const std::vector<uint16_t> ids = endpointIdsOf(bytes, bigEndian);
        EXPECT_TRUE(endpointHasId(ids, 0x002f) && endpointHasId(ids, 0x8007));
        SubscriptionFixture g;
        ASSERT_TRUE(g.read(bytes, bigEndian));
        const DISCBuiltinTopicSubscriptionParameterData &q = g.parameters;
        EXPECT_EQ(memcmp(&g.sample.key, &kReaderGuid, 16), 0);
        EXPECT_EQ(q.presentation.access_scope, 3);
        EXPECT_EQ(q.presentation.coherent_access, 1);
        EXPECT_EQ(q.durability.direct_communication, 0);
        EXPECT_EQ(q.reliability.kind, 2);
        EXPECT_EQ(q.reliability.acknowledgment_mode, 3);
        EXPECT_EQ(q.receive_queue_size, 9);
        EXPECT_EQ(q.time_based_filter.minimum_separation.frac, 5u);
        EXPECT_EQ(q.vendor_number64, 0x0102030405060708ull);
        EXPECT_EQ(q.vendor_flag, 0);
        EXPECT_EQ(q.type_consistency.kind, 1);
        EXPECT_EQ(q.type_consistency.ignore_sequence_bounds, 0);
        EXPECT_EQ(q.type_consistency.prevent_type_widening, 0);
        EXPECT_EQ(q.type_consistency.force_type_validation, 1);
        EXPECT_EQ(q.unicast_locators_unset, 0);
        ASSERT_EQ(q.unicast_locators.count, 1);
        EXPECT_EQ(memcmp(&q.unicast_locators.locator[0], &p.unicast_locators.locator[0], sizeof(QELNetioLocator)), 0);
        ASSERT_EQ(q.multicast_locators.count, 1);
        EXPECT_EQ(q.multicast_locators.locator[0].address[12], 239);
    }
}

/* A multicast locator's encapsulations, sent again after the plain locator, join it instead of adding a second. */
TEST(DISCSubscriptionData, MulticastEncapsulationsJoinTheirPlainLocator)
{
    SubscriptionFixture f;
    DISCBuiltinTopicSubscriptionParameterData &p = f.parameters;
    p.multicast_locators.count = 2;
    for (int i = 0; i < 2; ++i) {
        p.multicast_locators.locator[i].kind = 1;
        p.multicast_locators.locator[i].address[12] = 239;
        p.multicast_locators.locator[i].address[15] = (unsigned char)(i + 1);
        p.multicast_locators.locator[i].port = 7401;
    }
    p.multicast_locators.locator[1].encapsulationCount = 2;
    p.multicast_locators.locator[1].encapsulations[0] = 1;
    p.multicast_locators.locator[1].encapsulations[1] = 3;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const Bytes bytes = f.write(bigEndian);
        EXPECT_TRUE(endpointHasId(endpointIdsOf(bytes, bigEndian), 0x8008));
        SubscriptionFixture g;
        ASSERT_TRUE(g.read(bytes, bigEndian));
        const DISCBuiltinTopicSubscriptionParameterData &q = g.parameters;
        ASSERT_EQ(q.multicast_locators.count, 2);
        EXPECT_EQ(memcmp(q.multicast_locators.locator, p.multicast_locators.locator, 2 * sizeof(QELNetioLocator)), 0);
        EXPECT_EQ(q.unicast_locators.count, 0);
        EXPECT_EQ(q.unicast_locators_unset, 1);
    }
    /* Encapsulations of a group not announced plainly add it, and leave the unicast list as it was. */
    Bytes value = udpLocator(7, 7401);
    value[20] = 239;
    value.insert(value.end(), {1, 0, 0, 0, 2, 0, 0, 0});
    SubscriptionFixture g;
    ASSERT_TRUE(g.read(endpointList({endpointParameter(0x8008, value)})));
    ASSERT_EQ(g.parameters.multicast_locators.count, 1);
    EXPECT_EQ(g.parameters.multicast_locators.locator[0].address[15], 7);
    EXPECT_EQ(g.parameters.multicast_locators.locator[0].encapsulationCount, 1);
    EXPECT_EQ(g.parameters.multicast_locators.locator[0].encapsulations[0], 2);
    EXPECT_EQ(g.parameters.unicast_locators_unset, 1);
}

TEST(DISCSubscriptionData, ReceivedValuesFollowTheirOwnRules)
{
    struct Case {
        const char *name;
        Bytes list;
        std::function<void(const DISCBuiltinTopicSubscriptionParameterData &)> check;
    } cases[] = {
        {"instance scope without the vendor scope", endpointList({endpointParameter(0x0021, {0, 0, 0, 0, 1, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.presentation.access_scope, 0); }},
        {"the vendor scope replaces the standard one",
         endpointList({endpointParameter(0x0021, {0, 0, 0, 0, 1, 0, 0, 0}), endpointParameter(0x800c, {3, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.presentation.access_scope, 3); }},
        {"direct communication from any non-zero octet", endpointList({endpointParameter(0x8011, {5, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.durability.direct_communication, 1); }},
        {"type consistency with the kind alone", endpointList({endpointParameter(0x0074, {1, 0, 0, 0})}),
         [](const auto &q) {
             EXPECT_EQ(q.type_consistency.kind, 1);
             EXPECT_EQ(q.type_consistency.ignore_sequence_bounds, 1);
             EXPECT_EQ(q.type_consistency.ignore_string_bounds, 1);
             EXPECT_EQ(q.type_consistency.ignore_member_names, 0);
         }},
        {"acknowledgment kind from another vendor is skipped",
         endpointList({endpointParameter(0x0016, {1, 2, 0, 0}), endpointParameter(0x800b, {2, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.reliability.acknowledgment_mode, 0); }},
        {"acknowledgment kind from ours", endpointList({endpointParameter(0x800b, {2, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.reliability.acknowledgment_mode, 2); }},
        {"expects inline QoS", endpointList({endpointParameter(0x0043, {7, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.expects_inline_qos, 1); }},
        {"encapsulations of an unannounced locator append it",
         endpointList({endpointParameter(0x8007,
                                         [] {
                                             Bytes value = udpLocator(5, 7400);
                                             value.insert(value.end(), {1, 0, 0, 0, 2, 0, 0, 0});
                                             return value;
                                         }())}),
         [](const auto &q) {
             ASSERT_EQ(q.unicast_locators.count, 1);
             EXPECT_EQ(q.unicast_locators_unset, 0);
             EXPECT_EQ(q.unicast_locators.locator[0].encapsulationCount, 1);
             EXPECT_EQ(q.unicast_locators.locator[0].encapsulations[0], 2);
         }},
        {"an unknown must-understand parameter marks the sample",
         endpointList({endpointParameter(0x4099, {0, 0, 0, 0})}),
         [](const auto &q) { EXPECT_EQ(q.has_unknown_must_understand, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SubscriptionFixture f;
        ASSERT_TRUE(f.read(c.list));
        c.check(f.parameters);
    }
}

TEST(DISCSubscriptionData, LocatorsPastTheListsAreDroppedWithTheWarning)
{
    SubscriptionFixture f;
    Bytes bytes;
    for (int i = 0; i < 5; ++i) {
        const Bytes p = endpointParameter(0x0030, udpLocator((unsigned char)i, 7401));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    for (int i = 0; i < 16; ++i) {
        const Bytes p = endpointParameter(0x002f, udpLocator((unsigned char)i, 7400));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    Bytes extra = udpLocator(99, 7400);
    extra.insert(extra.end(), {1, 0, 0, 0, 1, 0, 0, 0});
    const Bytes p = endpointParameter(0x8007, extra);
    bytes.insert(bytes.end(), p.begin(), p.end());
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    SubscriptionLogCapture log;
    ASSERT_TRUE(f.read(bytes));
    EXPECT_EQ(f.parameters.multicast_locators.count, 4);
    EXPECT_EQ(f.parameters.unicast_locators.count, 16);
    const std::string text = log.take();
    EXPECT_EQ(endpointOccurrences(text, "sent a number of multicast locators"), 1u);
    EXPECT_EQ(endpointOccurrences(text, "(4)"), 1u);
    EXPECT_EQ(endpointOccurrences(text, "sent a number of unicast locators"), 1u);
}

TEST(DISCSubscriptionData, AContentFilterThatCannotBeReadLeavesTheReaderUnfiltered)
{
    SubscriptionFixture f;
    const Bytes noClass = {2, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0,   0, 'b', 0, 0, 0, 1, 0,
                           0, 0, 0, 0, 0,   0, 2, 0, 0, 0, 'x', 0, 0,   0, 0, 0, 0, 0};
    SubscriptionLogCapture log;
    ASSERT_TRUE(f.read(endpointList({endpointParameter(0x0035, noClass)})));
    EXPECT_TRUE(log.contains("content filter could not be deserialized. Discovery will proceed but writer-side "
                             "filtering will be disabled"));
    EXPECT_EQ(f.parameters.content_filter_property.filterClassName, nullptr);
    EXPECT_EQ(f.parameters.content_filter_property.buffer, nullptr);
    EXPECT_EQ(availableBuffers(f.filters.pool, 2), 1);
}

} // namespace
} // namespace subscription_data_test

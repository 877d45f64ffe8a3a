#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/DISCLog.h"
#include "disc/EndpointTestSupport.h"
#include "disc/PublicationData.h"
#include "disc/TestPool.h"
#include "support/ModuleLogCapture.h"

namespace publication_data_test {
namespace {

using Bytes = EndpointBytes;
using PublicationLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;

const MIGRtpsGuid kWriterGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000102u};

/* A sample with its record and name buffers, and the pools a reader takes from (one buffer each). */
struct PublicationFixture {
    PublicationFixture()
        : userData(64, 1), groupData(64, 1), topicData(64, 1), partition(64, 1), names(256, 1),
          properties(4 * (int32_t)sizeof(PRESProperty) + 100, 1)
    {
        memset(&parameters, 0, sizeof(parameters));
        parameters.topic_name = topicName;
        parameters.type_name = typeName;
        sample.parameters = &parameters;
        DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
        memset(&pools, 0, sizeof(pools));
        pools.userDataPool = userData.pool;
        pools.groupDataPool = groupData.pool;
        pools.topicDataPool = topicData.pool;
        pools.partitionPool = partition.pool;
        pools.publicationNamePool = names.pool;
        pools.propertyListPool = properties.pool;
        pools.propertyListMaxLength = 4;
        pools.propertyStringMaxLength = 100;
        pools.typeObjectCompressionThreshold = -1;
        endpointData = {nullptr, &pools};
    }
    ~PublicationFixture() { release(); }
    void release()
    {
        DISCBuiltinTopicPublicationParameterData &p = parameters;
        for (auto pair : std::vector<std::pair<REDAFastBufferPool *, void **>>{
                 {pools.userDataPool, (void **)&p.user_data.buffer},
                 {pools.groupDataPool, (void **)&p.group_data.buffer},
                 {pools.topicDataPool, (void **)&p.topic_data.buffer},
                 {pools.partitionPool, (void **)&p.partition.buffer},
                 {pools.propertyListPool, (void **)&p.property.entries},
                 {pools.publicationNamePool, (void **)&p.publication_name.name},
                 {pools.publicationNamePool, (void **)&p.publication_name.role_name}}) {
            if (*pair.second != nullptr && pair.first != nullptr)
                REDAFastBufferPool_returnBuffer(pair.first, *pair.second);
            *pair.second = nullptr;
        }
        DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    }
    Bytes write(bool bigEndian = false)
    {
        TestStream out(70000);
        if (bigEndian)
            out.setBigEndian();
        EXPECT_TRUE(DISCBuiltin_serializeParameterList(&out.stream, &sample,
                                                       DISCBuiltinTopicPublicationDataPlugin_serializeParameters,
                                                       QEL_FALSE, 3, QEL_TRUE, &endpointData, nullptr));
        return out.written();
    }
    bool read(const Bytes &list, bool bigEndian = false, bool withPools = true)
    {
        release();
        TestStream in(list);
        if (bigEndian)
            in.setBigEndian();
        DISCBuiltinTopicPublicationDataPluginEndpointData bare = {nullptr, nullptr};
        return DISCBuiltin_deserializeParameterList(
                   &sample, &in.stream, DISCBuiltinTopicPublicationData_initializeDefaults,
                   DISCBuiltinTopicPublicationDataPlugin_deserializeParameterValue, QEL_FALSE, QEL_TRUE,
                   withPools ? &endpointData : &bare, nullptr) != QEL_FALSE;
    }
    char topicName[256];
    char typeName[256];
    DISCBuiltinTopicPublicationParameterData parameters;
    DISCBuiltinTopicPublicationData sample;
    TestPool userData, groupData, topicData, partition, names, properties;
    DISCBuiltinTopicPublicationDataPool pools;
    DISCBuiltinTopicPublicationDataPluginEndpointData endpointData;
};

TEST(DISCPublicationData, ADefaultSampleSendsOnlyWhatAPeerCannotAssume)
{
    PublicationFixture f;
    f.sample.key = kWriterGuid;
    const Bytes written = f.write();
    const Bytes expected = hexBytes("5a001000 0102030405060708090a0b0c00000102"
                                    "05001400 0d000000 44656661756c74546f70696300"
                                    "000000"
                                    "07000800 01000000 00000000"
                                    "13000400 01000000"
                                    "15000400 02030000"
                                    "16000400 01010000"
                                    "00800400 00003000"
                                    "01000000");
    EXPECT_EQ(endpointHexOf(written), endpointHexOf(expected));
    EXPECT_EQ(written.size(), 92u);
    /* Both orders read back to the same sample. */
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        PublicationFixture g;
        g.sample.key = kWriterGuid;
        const Bytes bytes = g.write(bigEndian);
        ASSERT_TRUE(f.read(bytes, bigEndian));
        EXPECT_EQ(memcmp(&f.sample.key, &kWriterGuid, 16), 0);
        EXPECT_STREQ(f.topicName, "DefaultTopic");
        EXPECT_EQ(f.parameters.reliability.kind, PRES_RELIABILITY_RELIABLE);
        EXPECT_EQ(f.parameters.vendor_id, 0x0101);
        EXPECT_EQ(f.parameters.unicast_locators_unset, 1);
    }
}

TEST(DISCPublicationData, ConditionalParametersFollowTheirDefaults)
{
    struct Case {
        const char *name;
        std::function<void(DISCBuiltinTopicPublicationParameterData &)> set;
        std::vector<uint16_t> sent;
        std::vector<uint16_t> notSent;
    } cases[] = {
        {"exclusive ownership, strength 0", [](auto &p) { p.ownership.kind = 1; }, {0x001f, 0x0006}, {}},
        {"shared ownership, strength 10", [](auto &p) { p.ownership_strength = 10; }, {}, {0x001f, 0x0006}},
        {"volatile without direct communication", [](auto &p) { p.durability.direct_communication = 0; }, {0x001d}, {}},
        {"representation XCDR alone",
         [](auto &p) {
             p.representation.length = 1;
             p.representation.value[0] = 0;
         },
         {},
         {0x0073}},
        {"representation XCDR2 alone",
         [](auto &p) {
             p.representation.length = 1;
             p.representation.value[0] = 2;
         },
         {0x0073},
         {}},
        {"reliable with the default blocking time", [](auto &) {}, {}, {0x001a}},
        {"reliable blocking a fraction longer",
         [](auto &p) { p.reliability.max_blocking_time.frac = 0x1999999Au; },
         {0x001a},
         {}},
        {"best effort", [](auto &p) { p.reliability.kind = 1; }, {0x001a}, {}},
        {"group virtual GUID without group scope", [](auto &p) { p.group_virtual_guid.objectId = 7; }, {}, {0x800d}},
        {"group virtual GUID with group scope",
         [](auto &p) {
             p.group_virtual_guid.objectId = 7;
             p.presentation.access_scope = 2;
         },
         {0x0021, 0x800d},
         {}},
        {"security attributes announced", [](auto &p) { p.vendor_security_attributes = 0x1u; }, {0x8018}, {}},
        {"security attributes held back", [](auto &p) { p.vendor_security_attributes = 0x40000001u; }, {}, {0x8018}},
        {"security info without bit 29", [](auto &p) { p.security_info.bitmask = 3; }, {0x1004}, {}},
        {"security info with bit 29",
         [](auto &p) {
             p.security_info.bitmask = 3;
             p.vendor_security_attributes = 0xA0000000u;
         },
         {},
         {0x1004}},
        {"acknowledgment mode", [](auto &p) { p.reliability.acknowledgment_mode = 1; }, {0x800b}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PublicationFixture f;
        c.set(f.parameters);
        const std::vector<uint16_t> ids = endpointIdsOf(f.write());
        for (uint16_t id : c.sent)
            EXPECT_TRUE(endpointHasId(ids, id)) << std::hex << id;
        for (uint16_t id : c.notSent)
            EXPECT_FALSE(endpointHasId(ids, id)) << std::hex << id;
    }
}

TEST(DISCPublicationData, AFullSampleReadsBackInBothOrders)
{
    PublicationFixture f;
    DISCBuiltinTopicPublicationParameterData &p = f.parameters;
    f.sample.key = kWriterGuid;
    strcpy(f.topicName, "Squares");
    strcpy(f.typeName, "Shape");
    p.unicast_locators.count = 2;
    p.unicast_locators.locator[0].kind = 1;
    p.unicast_locators.locator[0].port = 7410;
    p.unicast_locators.locator[0].address[15] = 9;
    p.unicast_locators.locator[1].kind = 2;
    p.unicast_locators.locator[1].port = 7411;
    p.reliability = {1, {3, 4u}, 0};
    p.liveliness = {2, {5, 6u}, 3};
    p.durability = {1, 1};
    p.ownership.kind = 1;
    p.ownership_strength = 12;
    p.persistence = {1, 2u};
    p.deadline = {7, 8u};
    p.latency_budget = {9, 10u};
    p.lifespan = {11, 12u};
    p.destination_order.kind = 1;
    p.presentation = {1, 1, 1};
    p.publisher_entity_id = 0x000003C2u;
    p.type_max_size_serialized = 400;
    p.virtual_guid = kWriterGuid;
    p.service_kind.kind = 3;
    p.disable_positive_acks = 1;
    p.vendor_option = {1, 77};
    char userOctets[3] = {1, 2, 3};
    p.user_data = {3, 3, (DDS_Octet *)userOctets};
    char partition[] = "A,BC";
    p.partition = {5, 4, partition};
    char name[] = "writer";
    p.publication_name.name = name;
    p.product_version = {7, 1, '0', 0};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const Bytes bytes = f.write(bigEndian);
        PublicationFixture g;
        ASSERT_TRUE(g.read(bytes, bigEndian));
        const DISCBuiltinTopicPublicationParameterData &q = g.parameters;
        EXPECT_EQ(memcmp(&g.sample.key, &kWriterGuid, 16), 0);
        EXPECT_STREQ(g.topicName, "Squares");
        EXPECT_STREQ(g.typeName, "Shape");
        EXPECT_EQ(q.unicast_locators_unset, 0);
        ASSERT_EQ(q.unicast_locators.count, 2);
        EXPECT_EQ(memcmp(q.unicast_locators.locator, p.unicast_locators.locator, 2 * sizeof(QELNetioLocator)), 0);
        EXPECT_EQ(q.reliability.kind, 1);
        EXPECT_EQ(q.reliability.max_blocking_time.frac, 4u);
        EXPECT_EQ(q.liveliness.kind, 2);
        EXPECT_EQ(q.liveliness.lease_duration.sec, 5);
        EXPECT_EQ(q.durability.kind, 1);
        EXPECT_EQ(q.ownership.kind, 1);
        EXPECT_EQ(q.ownership_strength, 12);
        EXPECT_EQ(q.persistence.frac, 2u);
        EXPECT_EQ(q.deadline.sec, 7);
        EXPECT_EQ(q.latency_budget.frac, 10u);
        EXPECT_EQ(q.lifespan.sec, 11);
        EXPECT_EQ(q.destination_order.kind, 1);
        EXPECT_EQ(q.presentation.access_scope, 1);
        EXPECT_EQ(q.presentation.ordered_access, 1);
        EXPECT_EQ(q.publisher_entity_id, 0x000003C2u);
        EXPECT_EQ(q.type_max_size_serialized, 400);
        EXPECT_EQ(memcmp(&q.virtual_guid, &kWriterGuid, 16), 0);
        EXPECT_EQ(q.service_kind.kind, 3);
        EXPECT_EQ(q.disable_positive_acks, 1);
        EXPECT_EQ(q.vendor_option.flag, 1u);
        EXPECT_EQ(q.vendor_option.value, 77u);
        ASSERT_EQ(q.user_data.length, 3);
        EXPECT_EQ(memcmp(q.user_data.buffer, userOctets, 3), 0);
        ASSERT_EQ(q.partition.length, 4);
        EXPECT_EQ(std::string(q.partition.buffer, 4), "A,BC");
        EXPECT_STREQ(q.publication_name.name, "writer");
        EXPECT_EQ(q.product_version.major, 7);
    }
    /* The values above are the test's own, not the pools'. */
    p.user_data = {0, 0, nullptr};
    p.partition = {0, 0, nullptr};
    p.publication_name.name = nullptr;
}

/* A writer that wants no acknowledgments and one that filters by locator say so to the peer, who reads it back. */
TEST(DISCPublicationData, ExpectsAckAndTheLocatorFilterReadBackInBothOrders)
{
    PublicationFixture f;
    DISCBuiltinTopicPublicationParameterData &p = f.parameters;
    p.expects_ack = 0;
    PRESLocatorFilterQosPolicyEntry filters[2];
    memset(filters, 0, sizeof(filters));
    char expressions[2][16] = {"color = 'RED'", "x > 1"};
    for (int i = 0; i < 2; ++i) {
        filters[i].filterExpression = {(DDS_Long)strlen(expressions[i]) + 1, (DDS_Long)strlen(expressions[i]) + 1,
                                       expressions[i]};
    }
    filters[0].locators.count = 2;
    filters[0].locators.locator[0].kind = 1;
    filters[0].locators.locator[0].port = 7411;
    filters[0].locators.locator[0].address[15] = 4;
    filters[0].locators.locator[1].kind = 2;
    filters[0].locators.locator[1].port = 7412;
    p.locator_filter.maximum = 2;
    p.locator_filter.count = 2;
    p.locator_filter.filters = filters;
    strcpy(p.locator_filter.filterName, "DDSSQL");

    TestPool filterPool(4096, 1);
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const Bytes bytes = f.write(bigEndian);
        const std::vector<uint16_t> ids = endpointIdsOf(bytes, bigEndian);
        EXPECT_TRUE(endpointHasId(ids, 0x0010)); /* expects ack */
        EXPECT_TRUE(endpointHasId(ids, 0x8006)); /* the locator filter list */
        PublicationFixture g;
        g.pools.locatorFilterPool = filterPool.pool;
        ASSERT_TRUE(g.read(bytes, bigEndian));
        const DISCBuiltinTopicPublicationParameterData &q = g.parameters;
        EXPECT_EQ(q.expects_ack, 0);
        ASSERT_EQ(q.locator_filter.count, 2);
        EXPECT_STREQ(q.locator_filter.filterName, "DDSSQL");
        ASSERT_EQ(q.locator_filter.filters[0].locators.count, 2);
        EXPECT_EQ(memcmp(q.locator_filter.filters[0].locators.locator, filters[0].locators.locator,
                         2 * sizeof(QELNetioLocator)),
                  0);
        EXPECT_EQ(q.locator_filter.filters[1].locators.count, 0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(q.locator_filter.filters[i].filterExpression.buffer, expressions[i]) << i;
        }
        REDAFastBufferPool_returnBuffer(filterPool.pool, g.parameters.locator_filter.filters);
        g.parameters.locator_filter.filters = nullptr;
    }
    p.locator_filter = {};
}

/*
 * A writer's role name, its propagated properties and its data tags reach the peer; a property kept local does not.
 */
TEST(DISCPublicationData, RoleNamePropertiesAndDataTagsReadBackInBothOrders)
{
    PublicationFixture f;
    DISCBuiltinTopicPublicationParameterData &p = f.parameters;
    char name[] = "writer";
    char role[] = "primary";
    p.publication_name.name = name;
    p.publication_name.role_name = role;
    char keys[][8] = {"shared", "local"};
    char values[][8] = {"yes", "no"};
    PRESProperty properties[2] = {{keys[0], values[0], QEL_TRUE}, {keys[1], values[1], QEL_FALSE}};
    p.property.entries = properties;
    p.property.length = 2;
    p.property.maximum = 2;
    char tagName[] = "zone";
    char tagValue[] = "north";
    PRESProperty tags[1] = {{tagName, tagValue, QEL_FALSE}}; /* a tag goes whatever its flag */
    p.data_tags.entries = tags;
    p.data_tags.length = 1;
    p.data_tags.maximum = 1;
    f.pools.propertyListSerializedMaximum = (int32_t)DISCBuiltin_getPropertyQosPolicyMaxSize(0, 4, 100);
    f.pools.dataTagListSerializedMaximum = f.pools.propertyListSerializedMaximum;

    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const Bytes bytes = f.write(bigEndian);
        TestPool namePool(256, 2); /* the name and the role name */
        TestPool tagPool(4 * (int32_t)sizeof(PRESProperty) + 100, 1);
        PublicationFixture g;
        g.pools.publicationNamePool = namePool.pool;
        g.pools.dataTagListPool = tagPool.pool;
        g.pools.dataTagListMaxLength = 4;
        g.pools.dataTagStringMaxLength = 100;
        ASSERT_TRUE(g.read(bytes, bigEndian));
        const DISCBuiltinTopicPublicationParameterData &q = g.parameters;
        EXPECT_STREQ(q.publication_name.name, "writer");
        EXPECT_STREQ(q.publication_name.role_name, "primary");
        ASSERT_EQ(q.property.length, 1u);
        EXPECT_STREQ(q.property.entries[0].name, "shared");
        EXPECT_STREQ(q.property.entries[0].value, "yes");
        ASSERT_EQ(q.data_tags.length, 1u);
        EXPECT_STREQ(q.data_tags.entries[0].name, "zone");
        EXPECT_STREQ(q.data_tags.entries[0].value, "north");
        REDAFastBufferPool_returnBuffer(tagPool.pool, g.parameters.data_tags.entries);
        g.parameters.data_tags.entries = nullptr;
    }
    p.publication_name = {nullptr, nullptr};
    p.property = {};
    p.data_tags = {};
}

TEST(DISCPublicationData, ASeventeenthUnicastLocatorIsDroppedWithOneWarning)
{
    PublicationFixture f;
    Bytes locator = {1, 0, 0, 0, 0xF2, 0x1C, 0, 0};
    locator.resize(24, 0);
    Bytes bytes;
    for (int i = 0; i < 17; ++i) {
        const Bytes p = endpointParameter(0x002f, locator);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    bytes.insert(bytes.end(), {1, 0, 0, 0});
    PublicationLogCapture log;
    ASSERT_TRUE(f.read(bytes));
    EXPECT_EQ(f.parameters.unicast_locators.count, 16);
    const std::string text = log.take();
    EXPECT_EQ(endpointOccurrences(text, "sent a number of unicast locators"), 1u);
    EXPECT_EQ(endpointOccurrences(text, "(16)"), 1u);
}

TEST(DISCPublicationData, VendorParametersCountOnlyWhileTheVendorIsOurs)
{
    const Bytes version = endpointParameter(0x8000, {5, 1, '0', 2});
    const Bytes otherVendor = endpointParameter(0x0016, {1, 2, 0, 0});
    const Bytes acknowledgment = endpointParameter(0x800b, {2, 0, 0, 0});
    PublicationFixture f;
    ASSERT_TRUE(f.read(endpointList({otherVendor, version, acknowledgment})));
    EXPECT_EQ(f.parameters.product_version.major, 0);
    EXPECT_EQ(f.parameters.reliability.acknowledgment_mode, 2);
    ASSERT_TRUE(f.read(endpointList({version, otherVendor})));
    EXPECT_EQ(f.parameters.product_version.major, 5);
    EXPECT_EQ(f.parameters.vendor_id, 0x0102);
}

/* A writer of a group-ordered publisher names its group to the peer, which keeps it only from our vendor. */
TEST(DISCPublicationData, TheGroupVirtualGuidReadsBackFromOurVendorAlone)
{
    const MIGRtpsGuid group = {{0x11111111u, 0x22222222u, 0x33333333u}, 0x000004C8u};
    PublicationFixture f;
    f.parameters.presentation = {2, 1, 1};
    f.parameters.group_virtual_guid = group;
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        PublicationFixture g;
        ASSERT_TRUE(g.read(f.write(bigEndian), bigEndian));
        EXPECT_EQ(g.parameters.presentation.access_scope, 2);
        EXPECT_EQ(memcmp(&g.parameters.group_virtual_guid, &group, sizeof(group)), 0);
        EXPECT_EQ(g.parameters.has_unknown_must_understand, 0);
    }
    Bytes guid(16, 0);
    guid[3] = 7;
    guid[15] = 9;
    PublicationFixture g;
    ASSERT_TRUE(g.read(endpointList({endpointParameter(0x0016, {1, 0x10, 0, 0}), endpointParameter(0x800d, guid)})));
    const MIGRtpsGuid none = {{0, 0, 0}, 0};
    EXPECT_EQ(memcmp(&g.parameters.group_virtual_guid, &none, sizeof(none)), 0);
    ASSERT_TRUE(g.read(endpointList({endpointParameter(0x800d, guid)})));
    EXPECT_EQ(g.parameters.group_virtual_guid.prefix.hostId, 7u);
    EXPECT_EQ(g.parameters.group_virtual_guid.objectId, 9u);
}

/* A writer named at any length is known; a name longer than we keep is left out. */
TEST(DISCPublicationData, ANameLongerThanWeKeepLeavesTheWriterKnownWithoutIt)
{
    const std::string name(300, 'w');
    Bytes value = {(unsigned char)(name.size() + 1), (unsigned char)((name.size() + 1) >> 8), 0, 0};
    value.insert(value.end(), name.begin(), name.end());
    value.insert(value.end(), 4 - name.size() % 4, 0);
    PublicationFixture f;
    ASSERT_TRUE(f.read(endpointList({endpointParameter(0x0062, value), endpointParameter(0x0006, {7, 0, 0, 0})})));
    EXPECT_EQ(f.parameters.publication_name.name, nullptr);
    EXPECT_EQ(f.parameters.ownership_strength, 7);
}

TEST(DISCPublicationData, UnknownMustUnderstandParametersMarkTheSample)
{
    /* Another vendor's parameter is unknown here even where its number is one of ours. */
    const Bytes otherVendor = endpointParameter(0x0016, {1, 0x10, 0, 0});
    const Bytes ourVendor = endpointParameter(0x0016, {1, 1, 0, 0});
    const struct {
        uint16_t id;
        const Bytes *vendor;
        int marked;
        int disablePositiveAcks;
    } cases[] = {{0x4099, nullptr, 1, 0},      {0x0099, nullptr, 0, 0},      {0x8099, nullptr, 0, 0},
                 {0xC005, &otherVendor, 1, 0}, {0x8005, &otherVendor, 0, 0}, {0xC005, &ourVendor, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        PublicationFixture f;
        const Bytes parameter = endpointParameter(c.id, {1, 0, 0, 0});
        ASSERT_TRUE(f.read(c.vendor != nullptr ? endpointList({*c.vendor, parameter}) : endpointList({parameter})));
        EXPECT_EQ(f.parameters.has_unknown_must_understand, c.marked);
        EXPECT_EQ(f.parameters.disable_positive_acks, c.disablePositiveAcks);
    }
}

TEST(DISCPublicationData, TypeCodesAreReadOnlyFromSendersThatWriteThemReadably)
{
    /* A type code that cannot be kept: read, it logs the receive warning; skipped, nothing. */
    const struct {
        Bytes version;
        bool read;
    } cases[] = {{{4, 2, 'c', 0}, false}, {{4, 2, 'd', 0}, true}, {{5, 0, 0, 0}, true}, {{3, 9, 'z', 9}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version.begin(), c.version.end()));
        PublicationFixture f;
        PublicationLogCapture log;
        ASSERT_TRUE(f.read(
            endpointList({endpointParameter(0x8000, c.version), endpointParameter(0x8004, {1, 2, 3, 4, 5, 6, 7, 8})})));
        EXPECT_EQ(log.contains("Problems receiving type code information"), c.read);
        EXPECT_EQ(f.parameters.type_code, nullptr);
    }
}

TEST(DISCPublicationData, PooledParametersNeedPoolsAndReplaceTheirEarlierBuffer)
{
    const Bytes userData = endpointParameter(0x002c, {2, 0, 0, 0, 7, 8, 0, 0});
    PublicationFixture f;
    /* One buffer in the pool: the second copy reuses the first's. */
    ASSERT_TRUE(f.read(endpointList({userData, endpointParameter(0x002c, {1, 0, 0, 0, 9, 0, 0, 0})})));
    ASSERT_EQ(f.parameters.user_data.length, 1);
    EXPECT_EQ(f.parameters.user_data.buffer[0], 9);
    f.release();
    EXPECT_EQ(availableBuffers(f.pools.userDataPool, 4), 1);
    for (const Bytes &pooled : {userData, endpointParameter(0x0029, {1, 0, 0, 0, 2, 0, 0, 0, 'A', 0, 0, 0}),
                                endpointParameter(0x0062, {2, 0, 0, 0, 'n', 0, 0, 0})}) {
        EXPECT_FALSE(f.read(endpointList({pooled}), false, false));
    }
}

TEST(DISCPublicationData, MalformedFixedValuesRejectTheSample)
{
    const Bytes cases[] = {
        endpointParameter(0x0005, {200, 1, 0, 0, 'a', 0, 0, 0}), /* longer than the name buffer */
        endpointParameter(0x0013, {1, 0}),                       /* short word */
        endpointParameter(0x0053, {1, 2}),                       /* short entity id */
        endpointParameter(0x005a, {1, 2, 3, 4}),                 /* short GUID */
        endpointParameter(0x002f, {1, 0, 0, 0}),                 /* short locator */
    };
    for (const Bytes &c : cases) {
        PublicationFixture f;
        EXPECT_FALSE(f.read(endpointList({c})));
    }
}

} // namespace
} // namespace publication_data_test

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/TypeCode.h"
#include "dds/domain/BuiltinEndpointTransform.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/qos/LocatorFilterPolicy.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "typeobject/TypeObjectFactory.h"

namespace {

struct Reader {
    DISCBuiltinTopicSubscriptionParameterData parameters;
    DISCBuiltinTopicSubscriptionData subscription;
    char topic[256] = {0};
    char type[256] = {0};
    std::string partition = "a,b";
    unsigned char userData[2] = {4, 5};

    Reader()
    {
        memset(&parameters, 0, sizeof(parameters));
        memset(&subscription, 0, sizeof(subscription));
        subscription.parameters = &parameters;
        parameters.topic_name = topic;
        parameters.type_name = type;
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&subscription);
        strcpy(topic, "Square");
        strcpy(type, "ShapeType");
        subscription.participant_key = {{0x01020304u, 2, 3}, 0x1C1u};
        subscription.key = {{0x01020304u, 2, 3}, 0x107u};
        parameters.subscriber_entity_id = 0x209u;
        parameters.user_data = {2, 2, userData};
        parameters.partition = {(DDS_Long)partition.size() + 1, (DDS_Long)partition.size(), (char *)partition.c_str()};
        parameters.unicast_locators_unset = 0;
        parameters.unicast_locators.count = 1;
        parameters.unicast_locators.locator[0].port = 7411;
        parameters.multicast_locators.count = 1;
        parameters.multicast_locators.locator[0].port = 7401;
        parameters.protocol_version = 0x0204;
        parameters.vendor_id = 0x0101;
        parameters.virtual_guid = {{0x0A0B0C0Du, 0, 0}, 0};
        parameters.receive_queue_size = 12;
        parameters.type_consistency.kind = 1;
        parameters.type_consistency.ignore_member_names = DDS_BOOLEAN_TRUE;
    }
    void setPartition(const char *joined)
    {
        partition = joined;
        parameters.partition = {(DDS_Long)partition.size() + 1, (DDS_Long)partition.size(), (char *)partition.c_str()};
    }
};

struct ReaderSample {
    DDS_SubscriptionBuiltinTopicData data;
    ReaderSample() { DDS_SubscriptionBuiltinTopicData_initialize(&data); }
    ~ReaderSample()
    {
        DDS_SubscriptionBuiltinTopicData_finalize_NoPoolI(&data);
        DDS_SubscriptionBuiltinTopicData_finalize(&data);
    }
};

} // namespace

TEST(BuiltinSubscriptionTransform, HeapVariantFillsTheMembers)
{
    DdsLogCapture log;
    Reader r;
    ReaderSample s;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &r.subscription)) << log.output();
    EXPECT_EQ(0, memcmp(&s.data.key, &r.subscription.key, sizeof(s.data.key)));
    EXPECT_EQ(0, memcmp(&s.data.participant_key, &r.subscription.participant_key, sizeof(s.data.key)));
    DDS_BuiltinTopicKey_t group;
    memcpy(&group, &r.subscription.participant_key, sizeof(group));
    DDS_BuiltinTopicKey_set_entity_idI(&group, 0x209u);
    EXPECT_EQ(0, memcmp(&group, &s.data.subscriber_key, sizeof(group)));
    EXPECT_STREQ("Square", s.data.topic_name);
    EXPECT_STREQ("ShapeType", s.data.type_name);
    ASSERT_EQ(2, DDS_OctetSeq_get_length(&s.data.user_data.value));
    EXPECT_EQ(2, DDS_OctetSeq_get_maximum(&s.data.user_data.value));
    EXPECT_EQ(5, *DDS_OctetSeq_get_reference(&s.data.user_data.value, 1));
    ASSERT_EQ(1, DDS_LocatorSeq_get_length(&s.data.unicast_locators));
    EXPECT_EQ(7411u, DDS_LocatorSeq_get_reference(&s.data.unicast_locators, 0)->port);
    ASSERT_EQ(1, DDS_LocatorSeq_get_length(&s.data.multicast_locators));
    EXPECT_EQ(7401u, DDS_LocatorSeq_get_reference(&s.data.multicast_locators, 0)->port);
    const DDS_Octet guid[4] = {0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(0, memcmp(guid, s.data.virtual_guid.value, 4));
    EXPECT_EQ(2, s.data.rtps_protocol_version.major);
    EXPECT_EQ(4, s.data.rtps_protocol_version.minor);
    EXPECT_EQ(12, s.data.receive_queue_size);
    EXPECT_EQ(DDS_ALLOW_TYPE_COERCION, s.data.type_consistency.kind);
    EXPECT_TRUE(s.data.type_consistency.ignore_member_names);
    EXPECT_EQ(nullptr, s.data.subscription_name.name);
}

TEST(BuiltinSubscriptionTransform, PartitionSplitsAtEveryComma)
{
    const struct {
        const char *joined;
        std::vector<std::string> names;
    } cases[] = {{"", {}}, {"a", {"a"}}, {"a,b,", {"a", "b", ""}}, {",x", {"", "x"}}};
    for (const auto &c : cases) {
        Reader r;
        r.setPartition(c.joined);
        ReaderSample s;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &r.subscription)) << c.joined;
        ASSERT_EQ((DDS_Long)c.names.size(), DDS_StringSeq_get_length(&s.data.partition.name)) << c.joined;
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_STREQ(c.names[i].c_str(), *DDS_StringSeq_get_reference(&s.data.partition.name, (DDS_Long)i));
        }
        EXPECT_EQ(std::string(c.joined), r.partition) << "the announcement is left as it was";
    }
}

TEST(BuiltinSubscriptionTransform, UnicastLocatorsOnlyWhenTheReaderAnnouncedThem)
{
    const struct {
        int32_t unset;
        DDS_Long expected;
    } cases[] = {{0, 1}, {1, 0}};
    for (const auto &c : cases) {
        Reader r;
        r.parameters.unicast_locators_unset = c.unset;
        ReaderSample s;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &r.subscription));
        EXPECT_EQ(c.expected, DDS_LocatorSeq_get_length(&s.data.unicast_locators)) << c.unset;
    }
}

TEST(BuiltinSubscriptionTransform, EntityNamesLongerThan255CharactersFail)
{
    DdsLogCapture log;
    const struct {
        size_t nameLength;
        size_t roleLength;
        bool ok;
        const char *message;
    } cases[] = {{255, 255, true, nullptr},
                 {256, 0, false, "subscription name exceeds max length"},
                 {0, 256, false, "subscription roleName exceeds max length"}};
    for (const auto &c : cases) {
        Reader r;
        std::string name(c.nameLength, 'n');
        std::string role(c.roleLength, 'r');
        r.parameters.subscription_name.name = c.nameLength > 0 ? (char *)name.c_str() : nullptr;
        r.parameters.subscription_name.role_name = c.roleLength > 0 ? (char *)role.c_str() : nullptr;
        ReaderSample s;
        ASSERT_EQ(c.ok, DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &r.subscription) != 0)
            << c.nameLength;
        if (c.ok) {
            EXPECT_EQ(name, s.data.subscription_name.name);
            EXPECT_EQ(role, s.data.subscription_name.role_name);
        } else {
            EXPECT_TRUE(log.contains(c.message)) << c.message;
        }
    }
}

TEST(BuiltinSubscriptionTransform, RefusesWhatItCannotShow)
{
    DdsLogCapture log;
    Reader missingName;
    ReaderSample noBuffer;
    DDS_BuiltinTopicData_free_stringI(&noBuffer.data.type_name);
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&noBuffer.data, &missingName.subscription));
    EXPECT_TRUE(log.contains("NULL type name"));

    Reader unknownKind;
    unknownKind.parameters.type_consistency.kind = 2;
    ReaderSample s;
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &unknownKind.subscription));
    EXPECT_TRUE(log.contains("type_consistency"));
}

TEST(BuiltinSubscriptionTransform, ContentFilterStringsAndParameters)
{
    char block[] = "cft\0Square\0DDSSQL\0x > %0\0"
                   "1\0"
                   "22";
    PRESContentFilterProperty filter;
    memset(&filter, 0, sizeof(filter));
    filter.contentFilterTopicName = block;
    filter.relatedTopicName = block + 4;
    filter.filterClassName = block + 11;
    filter.filterExpression = block + 18;
    filter.parameters = block + 25;
    filter.parameterCount = 2;
    Reader r;
    r.parameters.content_filter_property = filter;
    ReaderSample s;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &r.subscription));
    DDS_ContentFilterProperty_t &got = s.data.content_filter_property;
    EXPECT_STREQ("cft", got.content_filter_topic_name);
    EXPECT_STREQ("Square", got.related_topic_name);
    EXPECT_STREQ("DDSSQL", got.filter_class_name);
    EXPECT_STREQ("x > %0", got.filter_expression);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&got.expression_parameters));
    EXPECT_STREQ("22", *DDS_StringSeq_get_reference(&got.expression_parameters, 1));
    EXPECT_NE(block + 27, *DDS_StringSeq_get_reference(&got.expression_parameters, 1));
}

namespace {

struct Writer {
    DISCBuiltinTopicPublicationParameterData parameters;
    DISCBuiltinTopicPublicationData publication;
    char topic[256] = {0};
    char type[256] = {0};
    char partition[8] = "p,";
    char expression[8] = "udp";
    PRESLocatorFilterQosPolicyEntry filter;

    Writer()
    {
        memset(&parameters, 0, sizeof(parameters));
        memset(&publication, 0, sizeof(publication));
        memset(&filter, 0, sizeof(filter));
        publication.parameters = &parameters;
        parameters.topic_name = topic;
        parameters.type_name = type;
        DISCBuiltinTopicPublicationData_initializeDefaults(&publication);
        strcpy(topic, "Circle");
        strcpy(type, "ShapeType");
        publication.participant_key = {{5, 6, 7}, 0x1C1u};
        publication.key = {{5, 6, 7}, 0x102u};
        parameters.publisher_entity_id = 0x308u;
        parameters.ownership_strength = 9;
        parameters.partition = {8, 2, partition};
        parameters.unicast_locators_unset = 1;
        parameters.unicast_locators.count = 1;
        filter.locators.count = 1;
        filter.locators.locator[0].port = 7500;
        filter.filterExpression = {8, 4, expression};
    }
    /* Announces the channels given, by default the one of its own filter. */
    void announceChannels(PRESLocatorFilterQosPolicyEntry *filters = nullptr, int32_t count = 1)
    {
        parameters.locator_filter.count = count;
        parameters.locator_filter.maximum = count;
        parameters.locator_filter.filters = filters != nullptr ? filters : &filter;
    }
};

/* A publication pool of four partitions in 16 characters, with the locator filter and user data limits given. */
DDS_PublicationBuiltinTopicDataPool publicationPool(int32_t filters = 0, int32_t expressionLength = 0,
                                                    int32_t userData = 0)
{
    DDS_PublicationBuiltinTopicDataPool pool = {};
    pool.userDataMaxLength = userData;
    pool.maxPartitions = 4;
    pool.partitionMaxCumulativeLength = 16;
    pool.locatorFilterSeqMaxLength = filters;
    pool.locatorFilterExpressionMaxLength = expressionLength;
    return pool;
}

struct WriterSample {
    DDS_PublicationBuiltinTopicData data;
    WriterSample() { DDS_PublicationBuiltinTopicData_initialize(&data); }
    ~WriterSample()
    {
        DDS_PublicationBuiltinTopicData_finalize_NoPoolI(&data);
        DDS_PublicationBuiltinTopicData_finalize(&data);
    }
};

} // namespace

TEST(BuiltinPublicationTransform, HeapVariantFillsTheMembers)
{
    DdsLogCapture log;
    Writer w;
    w.announceChannels();
    WriterSample s;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&s.data, &w.publication)) << log.output();
    DDS_BuiltinTopicKey_t group;
    memcpy(&group, &w.publication.participant_key, sizeof(group));
    DDS_BuiltinTopicKey_set_entity_idI(&group, 0x308u);
    EXPECT_EQ(0, memcmp(&group, &s.data.publisher_key, sizeof(group)));
    EXPECT_EQ(0, memcmp(&s.data.key, &w.publication.key, sizeof(s.data.key)));
    EXPECT_STREQ("Circle", s.data.topic_name);
    EXPECT_EQ(9, s.data.ownership_strength.value);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&s.data.partition.name));
    EXPECT_STREQ("", *DDS_StringSeq_get_reference(&s.data.partition.name, 1));
    EXPECT_EQ(0, DDS_LocatorSeq_get_length(&s.data.unicast_locators));
    ASSERT_EQ(1, DDS_LocatorFilterSeq_get_length(&s.data.locator_filter.locator_filters));
    DDS_LocatorFilter_t *got = DDS_LocatorFilterSeq_get_reference(&s.data.locator_filter.locator_filters, 0);
    EXPECT_STREQ("udp", got->filter_expression);
    ASSERT_EQ(1, DDS_LocatorSeq_get_length(&got->locators));
    EXPECT_EQ(7500u, DDS_LocatorSeq_get_reference(&got->locators, 0)->port);
}

/* Announced properties and data tags become the sample's own copies, which its finalization frees. */
TEST(BuiltinPublicationTransform, HeapVariantCopiesPropertiesAndDataTags)
{
    Writer w;
    char names[][8] = {"a.one", "b.two", "tag"};
    char values[][8] = {"1", "2", "x"};
    PRESProperty properties[2] = {{names[0], values[0], QEL_TRUE}, {names[1], values[1], QEL_FALSE}};
    PRESProperty tags[1] = {{names[2], values[2], QEL_FALSE}};
    w.parameters.property.maximum = 2;
    w.parameters.property.length = 2;
    w.parameters.property.entries = properties;
    w.parameters.data_tags.maximum = 1;
    w.parameters.data_tags.length = 1;
    w.parameters.data_tags.entries = tags;
    DdsLogCapture log;
    WriterSample s;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&s.data, &w.publication)) << log.output();
    ASSERT_EQ(2, DDS_PropertySeq_get_length(&s.data.property.value));
    for (DDS_Long i = 0; i < 2; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&s.data.property.value, i);
        EXPECT_STREQ(names[i], p->name);
        EXPECT_STREQ(values[i], p->value);
        EXPECT_NE(names[i], p->name) << "a copy, not the announcement's string";
    }
    ASSERT_EQ(1, DDS_TagSeq_get_length(&s.data.data_tags.tags));
    const DDS_Tag_t *tag = DDS_TagSeq_get_reference(&s.data.data_tags.tags, 0);
    EXPECT_STREQ("tag", tag->name);
    EXPECT_STREQ("x", tag->value);
    EXPECT_NE(names[2], tag->name);
}

TEST(BuiltinPublicationTransform, NamesLongerThan255CharactersFail)
{
    DdsLogCapture log;
    const struct {
        bool role;
        const char *message;
    } cases[] = {{false, "publication name exceeds max length"}, {true, "publication roleName exceeds max length"}};
    for (const auto &c : cases) {
        Writer w;
        std::string tooLong(256, 'w');
        (c.role ? w.parameters.publication_name.role_name : w.parameters.publication_name.name) =
            (char *)tooLong.c_str();
        WriterSample s;
        EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&s.data, &w.publication));
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
    Writer noBuffer;
    WriterSample s;
    DDS_BuiltinTopicData_free_stringI(&s.data.topic_name);
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&s.data, &noBuffer.publication));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: NULL topic name"));
}

namespace {

/* A subscription reader's pool record with small limits, two buffers in each pool. */
struct SubscriptionPools {
    DDS_SubscriptionBuiltinTopicDataPool record = {};
    SubscriptionPools()
    {
        record.userDataMaxLength = 4;
        record.groupDataMaxLength = 4;
        record.topicDataMaxLength = 4;
        record.maxPartitions = 4;
        record.partitionMaxCumulativeLength = 16;
        record.typeCodeMaxSerializedLength = 8;
        record.propertyListMaxLength = 2;
        record.propertyStringMaxLength = 32;
        record.dataTagListMaxLength = 2;
        record.dataTagStringMaxLength = 32;
        record.contentFilterPropertyMaxLength = 64;
        const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
        EXPECT_TRUE(DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(&record, &growth));
    }
    ~SubscriptionPools() { DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(&record); }
};

/* A sample as the security glue holds it: the defaults, no name buffers; its buffers go back at the end. */
struct PooledReaderSample {
    DDS_SubscriptionBuiltinTopicData data;
    DDS_SubscriptionBuiltinTopicDataPool *pool;
    explicit PooledReaderSample(DDS_SubscriptionBuiltinTopicDataPool *p) : pool(p)
    {
        DDS_SubscriptionBuiltinTopicData_initialize_defaultsI(&data);
    }
    ~PooledReaderSample() { DDS_SubscriptionBuiltinTopicDataPlugin_returnSampleBuffersI(&data, pool); }
};

} // namespace

TEST(BuiltinSubscriptionTransform, PooledVariantBorrowsEveryMemberAndAliasesTheNames)
{
    DdsLogCapture log;
    Reader r;
    r.setPartition("a,b,");
    char block[] = "cft\0Square\0DDSSQL\0x > %0\0"
                   "7";
    PRESContentFilterProperty &filter = r.parameters.content_filter_property;
    filter.contentFilterTopicName = block;
    filter.relatedTopicName = block + 4;
    filter.filterClassName = block + 11;
    filter.filterExpression = block + 18;
    filter.parameters = block + 25;
    filter.parameterCount = 1;
    SubscriptionPools pools;
    PooledReaderSample s(&pools.record);
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, &pools.record, DDS_BOOLEAN_FALSE))
        << log.output();
    EXPECT_EQ(r.topic, s.data.topic_name);
    EXPECT_EQ(r.type, s.data.type_name);
    ASSERT_EQ(2, DDS_OctetSeq_get_length(&s.data.user_data.value));
    EXPECT_EQ(4, DDS_OctetSeq_get_maximum(&s.data.user_data.value));
    ASSERT_EQ(3, DDS_StringSeq_get_length(&s.data.partition.name));
    EXPECT_STREQ("b", *DDS_StringSeq_get_reference(&s.data.partition.name, 1));
    EXPECT_STREQ("", *DDS_StringSeq_get_reference(&s.data.partition.name, 2));
    EXPECT_EQ(16, DDS_LocatorSeq_get_maximum(&s.data.multicast_locators));
    EXPECT_EQ(7401u, DDS_LocatorSeq_get_reference(&s.data.multicast_locators, 0)->port);
    EXPECT_STREQ("x > %0", s.data.content_filter_property.filter_expression);
    ASSERT_EQ(1, DDS_StringSeq_get_length(&s.data.content_filter_property.expression_parameters));
    EXPECT_STREQ("7", *DDS_StringSeq_get_reference(&s.data.content_filter_property.expression_parameters, 0));
    EXPECT_EQ(DDS_ALLOW_TYPE_COERCION, s.data.type_consistency.kind);
}

TEST(BuiltinSubscriptionTransform, PooledVariantRefusesWhatThePoolsCannotHold)
{
    struct Case {
        const char *message;
        void (*change)(Reader &);
    };
    const Case cases[] = {
        {"unmatched data representation max length", [](Reader &r) { r.parameters.representation.length = 5; }},
        {"unmatched user data max length",
         [](Reader &r) {
             static unsigned char five[5] = {1, 2, 3, 4, 5};
             r.parameters.user_data = {5, 5, five};
         }},
        {"unmatched partition max length", [](Reader &r) { r.setPartition("a,b,c,d,e"); }},
        {"unmatched multicastcast locators max length", [](Reader &r) { r.parameters.multicast_locators.count = 17; }},
        {"subscription name exceeds max length",
         [](Reader &r) {
             static std::string tooLong(256, 's');
             r.parameters.subscription_name.name = (char *)tooLong.c_str();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        DdsLogCapture log;
        Reader r;
        c.change(r);
        SubscriptionPools pools;
        {
            PooledReaderSample s(&pools.record);
            EXPECT_FALSE(
                DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, &pools.record, DDS_BOOLEAN_FALSE));
        }
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }
    /* Without a pool record, the first member with something to store names its missing pool. */
    DdsLogCapture log;
    Reader r;
    PooledReaderSample s(nullptr);
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("NULL userDataPool"));
}

/* Representation ids with no pool to hold them: a failure that names the pool, never a write through null. */
TEST(BuiltinSubscriptionTransform, PooledVariantWithoutARepresentationPoolFails)
{
    DdsLogCapture log;
    Reader r;
    r.parameters.representation.length = 1;
    SubscriptionPools pools;
    REDAFastBufferPool *kept = pools.record.dataRepresentationPool;
    ASSERT_NE(kept, nullptr);
    pools.record.dataRepresentationPool = nullptr;
    {
        PooledReaderSample s(&pools.record);
        EXPECT_FALSE(
            DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, &pools.record, DDS_BOOLEAN_FALSE));
    }
    pools.record.dataRepresentationPool = kept;
    EXPECT_TRUE(log.contains("!NULL dataRepresentationPool\n")) << log.output();
}

TEST(BuiltinSubscriptionTransform, PooledVariantDropsATypeCodeLongerThanItsPoolBuffers)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    std::vector<unsigned char> serialized(256, 0);
    DDS_TypeCode *typeCode = reinterpret_cast<DDS_TypeCode *>(serialized.data());
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory_clone_tc_no_mem(factory, DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG),
                                        DDS_BOOLEAN_FALSE, &typeCode, (DDS_UnsignedLong)serialized.size(), &ex);
    ASSERT_EQ(DDS_TC_ERROR_NONE, ex);
    ASSERT_TRUE(QELCdrTypeCode_isSerialized(typeCode));
    const struct {
        DDS_Long poolRoom;
        bool kept;
    } cases[] = {{4, false}, {64, true}};
    for (const auto &c : cases) {
        DdsLogCapture log;
        Reader r;
        r.parameters.type_code = typeCode;
        SubscriptionPools pools;
        DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(&pools.record);
        pools.record.typeCodeMaxSerializedLength = c.poolRoom;
        const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(&pools.record, &growth));
        PooledReaderSample s(&pools.record);
        ASSERT_TRUE(
            DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, &pools.record, DDS_BOOLEAN_FALSE));
        EXPECT_EQ(c.kept, s.data.type_code != nullptr) << c.poolRoom;
        EXPECT_EQ(!c.kept, log.contains("unmatched type code max serialized length")) << c.poolRoom;
    }
}

/*
 * A struct of one long as a reader announces it: its type code, and its TypeObject in the buffer form a received one
 * has. Each part is null when it could not be made; what was made goes with the record.
 */
struct AnnouncedShape {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *announced = nullptr;
    QELCdrTypeObjectFactory *received = nullptr;
    QELCdrTypeObjectTypeIdKey key;
    QELCdrTypeObject *typeObject = nullptr;

    AnnouncedShape()
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        announced =
            DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Shape", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
        if (announced == nullptr)
            return;
        DDS_TypeCode_add_member_ex(announced, "x", DDS_TC_AUTO_MEMBER_ID,
                                   DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG),
                                   DDS_TYPECODE_REQUIRED_MEMBER, 0, DDS_BOOLEAN_FALSE, -1, &ex);
        received = QELCdrTypeObjectFactory_new(4096, 8192, -1, -1, nullptr);
        if (received != nullptr)
            typeObject = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(received, &key, announced);
    }
    bool made() const { return announced != nullptr && received != nullptr && typeObject != nullptr; }
    ~AnnouncedShape()
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        if (typeObject != nullptr)
            QELCdrTypeObjectFactory_deleteTypeObject(received, typeObject);
        if (received != nullptr)
            QELCdrTypeObjectFactory_delete(received);
        if (announced != nullptr)
            DDS_TypeCodeFactory_delete_tc(factory, announced, &ex);
    }
};

/*
 * A reader announcing its type by TypeObject alone: the sample gets a copy from the pool's factory and a type code
 * made from it, and both go when its buffers are returned.
 */
TEST(BuiltinSubscriptionTransform, PooledVariantCopiesATypeObjectAndMakesItsTypeCode)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    AnnouncedShape shape;
    ASSERT_TRUE(shape.made());
    DdsLogCapture log;
    Reader r;
    r.parameters.type_object = shape.typeObject;
    SubscriptionPools pools;
    DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(&pools.record);
    pools.record.typeObjectMaxSerializedLength = 4096;
    pools.record.typeObjectMaxDeserializedLength = 8192;
    pools.record.serializedTypeObjectDynamicAllocationThreshold = -1;
    pools.record.deserializedTypeObjectDynamicAllocationThreshold = -1;
    const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataPlugin_initializePool(&pools.record, &growth));
    ASSERT_NE(nullptr, pools.record.typeObjectFactory);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PooledReaderSample s(&pools.record);
        ASSERT_TRUE(
            DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, &pools.record, DDS_BOOLEAN_FALSE))
            << log.output();
        ASSERT_NE(nullptr, s.data.type_object);
        EXPECT_NE(shape.typeObject, s.data.type_object) << "a copy of its own";
        ASSERT_NE(nullptr, s.data.type_code);
        EXPECT_TRUE(DDS_TypeCode_equal(s.data.type_code, shape.announced, &ex));
    }
}

/*
 * The heap variant with a type code and a TypeObject, and with a TypeObject alone (as our endpoints announce their
 * types): either way the sample has a TypeObject of its own and the announced type code, and a copy of it can be made.
 */
TEST(BuiltinSubscriptionTransform, HeapVariantCopiesATypeObjectWithOrWithoutItsTypeCode)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    AnnouncedShape shape;
    ASSERT_TRUE(shape.made());
    for (bool withTypeCode : {true, false}) {
        SCOPED_TRACE(withTypeCode ? "with its type code" : "alone");
        DdsLogCapture log;
        Reader r;
        r.parameters.type_object = shape.typeObject;
        r.parameters.type_code = withTypeCode ? shape.announced : nullptr;
        ReaderSample s;
        ASSERT_TRUE(DDS_SubscriptionBuiltinTopicDataTransform_NoPool(&s.data, &r.subscription)) << log.output();
        ASSERT_NE(nullptr, s.data.type_object);
        EXPECT_NE(shape.typeObject, s.data.type_object) << "a copy of its own";
        ASSERT_NE(nullptr, s.data.type_code);
        EXPECT_TRUE(DDS_TypeCode_equal(s.data.type_code, shape.announced, &ex));
        DDS_SubscriptionBuiltinTopicData copy;
        DDS_SubscriptionBuiltinTopicData_initialize(&copy);
        EXPECT_TRUE(DDS_SubscriptionBuiltinTopicData_copy(&copy, &s.data)) << log.output();
        EXPECT_NE(nullptr, copy.type_object);
        DDS_SubscriptionBuiltinTopicData_finalize(&copy);
    }
}

TEST(BuiltinPublicationTransform, PooledVariantCopiesNamesAndLendsItsLocatorFilters)
{
    DdsLogCapture log;
    Writer w;
    w.announceChannels();
    DDS_PublicationBuiltinTopicDataPool pool = publicationPool(2, 16, 4);
    const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&pool, &growth));
    {
        DDS_PublicationBuiltinTopicData data;
        DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
        data.topic_name = DDS_BuiltinTopicData_allocate_nameI();
        data.type_name = DDS_BuiltinTopicData_allocate_nameI();
        ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_TRUE))
            << log.output();
        EXPECT_NE(w.topic, data.topic_name);
        EXPECT_STREQ("Circle", data.topic_name);
        ASSERT_EQ(1, DDS_LocatorFilterSeq_get_length(&data.locator_filter.locator_filters));
        DDS_LocatorFilter_t *got = DDS_LocatorFilterSeq_get_reference(&data.locator_filter.locator_filters, 0);
        EXPECT_STREQ("udp", got->filter_expression);
        ASSERT_EQ(1, DDS_LocatorSeq_get_length(&got->locators));
        EXPECT_EQ(16, DDS_LocatorSeq_get_maximum(&got->locators));
        EXPECT_EQ(7500u, DDS_LocatorSeq_get_reference(&got->locators, 0)->port);
        DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
        DDS_BuiltinTopicData_free_stringI(&data.topic_name);
        DDS_BuiltinTopicData_free_stringI(&data.type_name);
        DDS_LocatorFilterQosPolicy_finalize(&data.locator_filter);
    }
    /* Two representation ids do not fit a publication's one. */
    w.parameters.representation.length = 2;
    DDS_PublicationBuiltinTopicData data;
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("unmatched data representation max length"));
    DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(&pool);
}

/*
 * The security glue's sample, names aliased, is only given back to the pools and never finalized: its filter name
 * must be the announcement's own, not a heap copy nothing would free.
 */
TEST(BuiltinPublicationTransform, PooledVariantWithAliasedNamesAliasesTheFilterName)
{
    DdsLogCapture log;
    Writer w;
    w.announceChannels();
    strcpy(w.parameters.locator_filter.filterName, "by-locator");
    DDS_PublicationBuiltinTopicDataPool pool = publicationPool(2, 16, 4);
    const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&pool, &growth));
    DDS_PublicationBuiltinTopicData data;
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_FALSE))
        << log.output();
    EXPECT_EQ(w.parameters.locator_filter.filterName, data.locator_filter.filter_name);
    EXPECT_EQ(1, DDS_LocatorFilterSeq_get_length(&data.locator_filter.locator_filters));
    DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(&pool);
}

/* What a remote reader announces beyond the defaults reaches the pooled sample whole, and goes back to the pools. */
TEST(BuiltinSubscriptionTransform, PooledVariantCarriesNamesTagsAndGroupData)
{
    DdsLogCapture log;
    Reader r;
    char name[] = "reader-one";
    char role[] = "monitor";
    r.parameters.subscription_name.name = name;
    r.parameters.subscription_name.role_name = role;
    unsigned char topicData[3] = {7, 8, 9};
    unsigned char groupData[1] = {6};
    r.parameters.topic_data = {3, 3, topicData};
    r.parameters.group_data = {1, 1, groupData};
    char tagName[] = "zone";
    char tagValue[] = "north";
    PRESProperty tags[1] = {{tagName, tagValue, QEL_FALSE}};
    r.parameters.data_tags.maximum = 1;
    r.parameters.data_tags.length = 1;
    r.parameters.data_tags.entries = tags;
    SubscriptionPools pools;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PooledReaderSample s(&pools.record);
        ASSERT_TRUE(
            DDS_SubscriptionBuiltinTopicDataTransformI(&s.data, &r.subscription, &pools.record, DDS_BOOLEAN_FALSE))
            << log.output();
        ASSERT_NE(nullptr, s.data.subscription_name.name);
        EXPECT_STREQ("reader-one", s.data.subscription_name.name);
        EXPECT_NE(name, s.data.subscription_name.name) << "a pool buffer, not the announcement's string";
        EXPECT_STREQ("monitor", s.data.subscription_name.role_name);
        ASSERT_EQ(3, DDS_OctetSeq_get_length(&s.data.topic_data.value));
        EXPECT_EQ(9, *DDS_OctetSeq_get_reference(&s.data.topic_data.value, 2));
        ASSERT_EQ(1, DDS_OctetSeq_get_length(&s.data.group_data.value));
        EXPECT_EQ(6, *DDS_OctetSeq_get_reference(&s.data.group_data.value, 0));
        ASSERT_EQ(1, DDS_TagSeq_get_length(&s.data.data_tags.tags));
        EXPECT_STREQ("zone", DDS_TagSeq_get_reference(&s.data.data_tags.tags, 0)->name);
        EXPECT_STREQ("north", DDS_TagSeq_get_reference(&s.data.data_tags.tags, 0)->value);
    }
}

/* A writer that announced its own unicast locators shows them, whichever variant transforms it. */
TEST(BuiltinPublicationTransform, AnnouncedUnicastLocatorsAndNamesReachBothVariants)
{
    DdsLogCapture log;
    Writer w;
    w.parameters.unicast_locators_unset = 0;
    w.parameters.unicast_locators.count = 2;
    w.parameters.unicast_locators.locator[0].port = 7611;
    w.parameters.unicast_locators.locator[1].port = 7612;
    char name[] = "writer-one";
    w.parameters.publication_name.name = name;
    {
        WriterSample s;
        ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransform_NoPool(&s.data, &w.publication)) << log.output();
        ASSERT_EQ(2, DDS_LocatorSeq_get_length(&s.data.unicast_locators));
        EXPECT_EQ(7612u, DDS_LocatorSeq_get_reference(&s.data.unicast_locators, 1)->port);
        EXPECT_STREQ("writer-one", s.data.publication_name.name);
        EXPECT_EQ(nullptr, s.data.publication_name.role_name);
    }
    DDS_PublicationBuiltinTopicDataPool pool = publicationPool();
    const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&pool, &growth));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        DDS_PublicationBuiltinTopicData data;
        DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
        ASSERT_TRUE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_FALSE))
            << log.output();
        ASSERT_EQ(2, DDS_LocatorSeq_get_length(&data.unicast_locators));
        EXPECT_EQ(7611u, DDS_LocatorSeq_get_reference(&data.unicast_locators, 0)->port);
        EXPECT_STREQ("writer-one", data.publication_name.name);
        EXPECT_NE(name, data.publication_name.name);
        EXPECT_EQ(nullptr, data.publication_name.role_name);
        DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
    }
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(&pool);
}

/* A writer with as many channels as the pool's limits, each expression at its longest, fits the pool's buffers. */
TEST(BuiltinPublicationTransform, PooledVariantTakesAsManyLocatorFiltersAsItsPoolAllows)
{
    DdsLogCapture log;
    Writer w;
    char first[] = "udpv4_lo";
    char second[] = "shmem_lo";
    PRESLocatorFilterQosPolicyEntry filters[2] = {w.filter, w.filter};
    filters[0].filterExpression = {9, 9, first};
    filters[1].filterExpression = {9, 9, second};
    w.announceChannels(filters, 2);
    DDS_PublicationBuiltinTopicDataPool pool = publicationPool(2, 8);
    const REDAFastBufferPoolGrowthProperty growth = {4, 4, 0};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&pool, &growth));
    DDS_PublicationBuiltinTopicData data;
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
    EXPECT_TRUE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_FALSE))
        << log.output();
    ASSERT_EQ(2, DDS_LocatorFilterSeq_get_length(&data.locator_filter.locator_filters));
    DDS_LocatorFilterSeq *got = &data.locator_filter.locator_filters;
    EXPECT_STREQ("udpv4_lo", DDS_LocatorFilterSeq_get_reference(got, 0)->filter_expression);
    EXPECT_STREQ("shmem_lo", DDS_LocatorFilterSeq_get_reference(got, 1)->filter_expression);
    EXPECT_EQ(7500u, DDS_LocatorSeq_get_reference(&DDS_LocatorFilterSeq_get_reference(got, 1)->locators, 0)->port);
    DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(&pool);
}

/* A refused announcement still gives its filters' locator buffers back, or the next writer finds the pool dry. */
TEST(BuiltinPublicationTransform, PooledVariantRefusingItsLocatorFiltersGivesTheirBuffersBack)
{
    DdsLogCapture log;
    Writer w;
    std::string tooLong(200, 'x');
    PRESLocatorFilterQosPolicyEntry filters[2] = {w.filter, w.filter};
    filters[1].filterExpression = {(DDS_Long)tooLong.size() + 1, (DDS_Long)tooLong.size() + 1, &tooLong[0]};
    w.announceChannels(filters, 2);
    DDS_PublicationBuiltinTopicDataPool pool = publicationPool(2, 8);
    /* Room for the two filters' locators of one announcement only. */
    const REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
    ASSERT_TRUE(DDS_PublicationBuiltinTopicDataPlugin_initializePool(&pool, &growth));
    DDS_PublicationBuiltinTopicData data;
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
    EXPECT_FALSE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("Failed to get locator_filter")) << log.output();
    DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
    filters[1] = w.filter;
    DDS_PublicationBuiltinTopicData_initialize_defaultsI(&data);
    EXPECT_TRUE(DDS_PublicationBuiltinTopicDataTransformI(&data, &w.publication, &pool, DDS_BOOLEAN_FALSE))
        << log.output();
    EXPECT_EQ(2, DDS_LocatorFilterSeq_get_length(&data.locator_filter.locator_filters));
    DDS_PublicationBuiltinTopicDataPlugin_returnSampleBuffersI(&data, &pool);
    DDS_PublicationBuiltinTopicDataPlugin_finalizePool(&pool);
}

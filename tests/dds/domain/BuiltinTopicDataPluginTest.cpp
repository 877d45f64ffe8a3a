#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/TypePluginTestSupport.h"

namespace {

/* A plug-in of one of the four types attached to a participant and to one endpoint. */
class TopicDataEndpoint {
public:
    TopicDataEndpoint(PRESTypePlugin *plugin, TestProperties properties, int32_t maxSamples = 4,
                      int32_t kind = PRES_TYPEPLUGIN_ENDPOINT_READER)
        : plugin_(plugin), info_(kind, std::move(properties))
    {
        memset(&participantInfo_, 0, sizeof(participantInfo_));
        participantData_ = plugin_->on_participant_attached(nullptr, &participantInfo_, QEL_TRUE, nullptr, nullptr);
        info_.get()->maxSampleCount = maxSamples;
        info_.get()->initialSampleCount = maxSamples == 0 ? 0 : 1;
        info_.get()->typePlugin = plugin_;
        record_ = plugin_->on_endpoint_attached(participantData_, info_.get(), QEL_TRUE, nullptr);
    }
    ~TopicDataEndpoint()
    {
        plugin_->on_endpoint_detached(record_);
        plugin_->on_participant_detached(participantData_);
        QELOsapiHeap_freeStructure(plugin_);
    }
    PRESTypePlugin *plugin() { return plugin_; }
    template <typename Record>
    Record *record()
    {
        return (Record *)record_;
    }

private:
    PRESTypePlugin *plugin_;
    TestEndpointInfo info_;
    PRESTypePluginParticipantInfo participantInfo_;
    PRESTypePluginParticipantData participantData_ = nullptr;
    PRESTypePluginEndpointData record_ = nullptr;
};

TEST(BuiltinTopicDataPlugin, PoolsFollowTheEndpointLimits)
{
    const struct {
        const char *name;
        TestProperties properties;
        int32_t maxSamples;
        bool attached;
        bool pools;
        bool contentFilterPools;
        bool typeObjectFactory;
    } cases[] = {
        {"defaults", {}, 4, true, true, false, false},
        {"no samples", {{"DiscBuiltinCFTPropertyMaxLength", "64"}}, 0, true, false, false, false},
        {"simple plug-in", {{"dds.builtin.discovery.is_simple_plugin", "TRUE"}}, 4, true, false, false, false},
        {"not simple", {{"dds.builtin.discovery.is_simple_plugin", "no"}}, 4, true, true, false, false},
        {"content filter", {{"DiscBuiltinCFTPropertyMaxLength", "64x"}}, 4, true, true, true, false},
        {"no content filter", {{"DiscBuiltinCFTPropertyMaxLength", "zero"}}, 4, true, true, false, false},
        {"type objects", {{"DiscBTOMDL", "4096"}, {"DiscBTOMSL", "1024"}}, 4, true, true, false, true},
        {"bad mode", {{"dds.builtin.discovery.is_simple_plugin", "maybe"}}, 4, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DdsLogCapture log;
        TopicDataEndpoint endpoint(DDS_SubscriptionBuiltinTopicDataPlugin_new(), c.properties, c.maxSamples);
        DDS_SubscriptionBuiltinTopicDataPool *record = endpoint.record<DDS_SubscriptionBuiltinTopicDataPool>();
        ASSERT_EQ(c.attached, record != nullptr);
        if (!c.attached) {
            EXPECT_NE(std::string::npos, log.take().find("invalid plug-in mode property value"));
            continue;
        }
        EXPECT_EQ(c.pools, record->unicastLocatorsPool != nullptr);
        EXPECT_EQ(c.pools, record->subscriptionNamePool != nullptr);
        EXPECT_EQ(c.pools, record->dataRepresentationPool != nullptr);
        EXPECT_EQ(nullptr, record->userDataPool);
        EXPECT_EQ(c.contentFilterPools, record->contentFilterTopicNamePool != nullptr);
        EXPECT_EQ(c.contentFilterPools, record->expressionParametersPtrPool != nullptr);
        EXPECT_EQ(c.typeObjectFactory, record->typeObjectFactory != nullptr);
    }
}

TEST(BuiltinTopicDataPlugin, LimitsAreReadAsDecimals)
{
    TopicDataEndpoint endpoint(DDS_PublicationBuiltinTopicDataPlugin_new(),
                               {{"DiscBuiltinUserDataMaxLength", "12abc"},
                                {"DiscBuiltinMaxPartitions", "-3"},
                                {"DiscBuiltinPropertyListMaxLength", "4"},
                                {"DiscBuiltinPropertyStringMaxLength", "100"},
                                {"DiscBuiltinLocatorFilterSeqMaxLength", "0"}},
                               4, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    DDS_PublicationBuiltinTopicDataPool *record = endpoint.record<DDS_PublicationBuiltinTopicDataPool>();
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(record->poolsEnabled);
    EXPECT_EQ(12, record->userDataMaxLength);
    EXPECT_EQ(-3, record->maxPartitions);
    EXPECT_EQ(0, record->groupDataMaxLength);
    EXPECT_NE(nullptr, record->userDataPool);
    EXPECT_EQ(nullptr, record->partitionPtrPool);
    EXPECT_NE(nullptr, record->propertyPool);
    EXPECT_EQ(nullptr, record->locatorFilterPool);
    EXPECT_EQ(nullptr, record->locatorFilterLocatorsPool);
    EXPECT_NE(nullptr, record->publicationNamePool);
}

/* A count limit whose buffer would need more than 32 bits of octets refuses the endpoint, naming its pool. */
TEST(BuiltinTopicDataPlugin, CountLimitsTooLargeForABufferRefuseTheEndpoint)
{
    const struct {
        PRESTypePlugin *(*newPlugin)(void);
        const char *property;
        const char *pool;
    } cases[] = {
        {DDS_PublicationBuiltinTopicDataPlugin_new, "DiscBuiltinMaxPartitions", "partition string ptr pool"},
        {DDS_SubscriptionBuiltinTopicDataPlugin_new, "DiscBuiltinMaxPartitions", "partition string ptr pool"},
        {DDS_ParticipantBuiltinTopicDataPlugin_new, "DiscTransportInfoListMaxLength", "transport info pool"},
    };
    for (const auto &c : cases) {
        for (const char *limit : {"600000000", "2147483647"}) {
            SCOPED_TRACE(std::string(c.property) + "=" + limit);
            DdsLogCapture log;
            TopicDataEndpoint endpoint(c.newPlugin(), {{c.property, limit}});
            EXPECT_EQ(nullptr, endpoint.record<void>());
            EXPECT_NE(std::string::npos, log.take().find(std::string("!create ") + c.pool));
        }
    }
}

TEST(BuiltinTopicDataPlugin, ReturnedSamplesGiveTheirBuffersBack)
{
    TopicDataEndpoint endpoint(DDS_SubscriptionBuiltinTopicDataPlugin_new(), {{"DiscBuiltinUserDataMaxLength", "8"}});
    DDS_SubscriptionBuiltinTopicDataPool *record = endpoint.record<DDS_SubscriptionBuiltinTopicDataPool>();
    ASSERT_NE(nullptr, record);
    void *handle = nullptr;
    DDS_SubscriptionBuiltinTopicData *sample =
        (DDS_SubscriptionBuiltinTopicData *)endpoint.plugin()->get_sample(record, &handle);
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(1, sample->receive_queue_size);

    const int32_t userDataFree = record->userDataPool->freeTop;
    const int32_t locatorsFree = record->unicastLocatorsPool->freeTop;
    const int32_t namesFree = record->subscriptionNamePool->freeTop;
    DDS_Octet *userData = (DDS_Octet *)REDAFastBufferPool_getBuffer(record->userDataPool, -1);
    DDS_Locator_t *locators = (DDS_Locator_t *)REDAFastBufferPool_getBuffer(record->unicastLocatorsPool, -1);
    char *name = (char *)REDAFastBufferPool_getBuffer(record->subscriptionNamePool, -1);
    ASSERT_TRUE(userData && locators && name);
    memcpy(userData, "abc", 3);
    DDS_OctetSeq_loan_contiguous(&sample->user_data.value, userData, 3, 8);
    DDS_LocatorSeq_loan_contiguous(&sample->unicast_locators, locators, 1, 16);
    strcpy(name, "reader");
    sample->subscription_name.name = name;

    endpoint.plugin()->return_sample(record, sample, handle);
    EXPECT_EQ(userDataFree, record->userDataPool->freeTop);
    EXPECT_EQ(locatorsFree, record->unicastLocatorsPool->freeTop);
    EXPECT_EQ(namesFree, record->subscriptionNamePool->freeTop);
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&sample->user_data.value));
    EXPECT_EQ(nullptr, sample->subscription_name.name);
}

TEST(BuiltinTopicDataPlugin, KeysOnTheWire)
{
    DDS_BuiltinTopicKey_t key = {{0x01020304u, 5, 6, 0x1C1}};
    EXPECT_EQ(16u, DDS_BuiltinTopicKeyPlugin_getSerializedKeyMaxSizeI(nullptr, QEL_FALSE, 0, 0));
    EXPECT_EQ(20u, DDS_BuiltinTopicKeyPlugin_getSerializedKeyMaxSizeI(nullptr, QEL_TRUE, 0, 2));
    EXPECT_EQ(21u, DDS_BuiltinTopicKeyPlugin_getSerializedKeyMaxSizeI(nullptr, QEL_TRUE, 0, 3));

    for (QELCdrEncapsulationId id : {0, 1}) {
        char buffer[20] = {0};
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
        QELCdrStream_setByteOrderFromEncapsulation(&stream, id);
        ASSERT_TRUE(DDS_BuiltinTopicKeyPlugin_serializeKeyI(nullptr, &key, &stream, QEL_TRUE, id, QEL_TRUE, nullptr));
        EXPECT_EQ(20, QELCdrStream_getCurrentPositionOffset(&stream));
        EXPECT_EQ(buffer, stream.alignmentOrigin);
        EXPECT_EQ(0, buffer[0]);
        EXPECT_EQ((char)id, buffer[1]);

        DDS_BuiltinTopicKey_t back = {{0, 0, 0, 0}};
        QELCdrStream input;
        QELCdrStream_init(&input);
        QELCdrStream_setBuffer(&input, buffer, sizeof(buffer));
        ASSERT_TRUE(DDS_BuiltinTopicKeyPlugin_deserializeKeyI(nullptr, &back, &input, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &back));
        /* Too few octets. */
        QELCdrStream_setBuffer(&input, buffer, 19);
        EXPECT_FALSE(DDS_BuiltinTopicKeyPlugin_deserializeKeyI(nullptr, &back, &input, QEL_TRUE, QEL_TRUE, nullptr));
    }
    for (unsigned char id : {4, 5, 12}) {
        char buffer[20] = {0, (char)id};
        QELCdrStream input;
        QELCdrStream_init(&input);
        QELCdrStream_setBuffer(&input, buffer, sizeof(buffer));
        DDS_BuiltinTopicKey_t back;
        EXPECT_FALSE(DDS_BuiltinTopicKeyPlugin_deserializeKeyI(nullptr, &back, &input, QEL_TRUE, QEL_TRUE, nullptr));
    }

    PRESTypePlugin *plugin = DDS_TopicBuiltinTopicDataPlugin_new();
    DDS_TopicBuiltinTopicData topic;
    DDS_TopicBuiltinTopicData_initialize(&topic);
    topic.key = key;
    MIGRtpsKeyHash keyHash;
    ASSERT_TRUE(plugin->instance_to_keyhash(nullptr, &keyHash, &topic, 0));
    const unsigned char expected[16] = {1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 1, 0xC1};
    EXPECT_EQ(0, memcmp(expected, keyHash.value, 16));
    EXPECT_EQ(16, keyHash.length);
    EXPECT_EQ(2, plugin->get_key_kind());
    EXPECT_FALSE(plugin->serialize(nullptr, &topic, nullptr, QEL_TRUE, 0, QEL_TRUE, nullptr));
    DDS_TopicBuiltinTopicData_finalize(&topic);
    QELOsapiHeap_freeStructure(plugin);
}

TEST(BuiltinTopicDataPlugin, RegistersTheFourTypes)
{
    DDS_DomainParticipant participant;
    memset(&participant, 0, sizeof(participant));
    participant.mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(participant.mutex, nullptr);
    using Register = DDS_ReturnCode_t (*)(DDS_DomainParticipant *, const char *);
    const struct {
        Register registration;
        const char *(*typeName)(void);
        const char *expected;
    } cases[] = {
        {DDS_ParticipantBuiltinTopicData_register_typeI, DDS_ParticipantBuiltinTopicData_get_type_nameI,
         "DDS_ParticipantBuiltinTopicData"},
        {DDS_PublicationBuiltinTopicData_register_typeI, DDS_PublicationBuiltinTopicData_get_type_nameI,
         "DDS_PublicationBuiltinTopicData"},
        {DDS_SubscriptionBuiltinTopicData_register_typeI, DDS_SubscriptionBuiltinTopicData_get_type_nameI,
         "DDS_SubscriptionBuiltinTopicData"},
        {DDS_TopicBuiltinTopicData_register_typeI, DDS_TopicBuiltinTopicData_get_type_nameI,
         "DDS_TopicBuiltinTopicData"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(c.expected, c.typeName());
        EXPECT_EQ(DDS_RETCODE_ERROR, c.registration(nullptr, c.expected));
        EXPECT_EQ(DDS_RETCODE_OK, c.registration(&participant, c.typeName()));
        PRESTypePlugin *plugin = DDS_DomainParticipant_lookup_type_pluginI(&participant, c.expected);
        ASSERT_NE(nullptr, plugin);
        EXPECT_STREQ(c.expected, plugin->endpointTypeName);
    }
    DDS_DomainParticipant_finalizeI(nullptr, &participant);
}

} // namespace

namespace {

TEST(BuiltinTopicDataPlugin, ParticipantRegistersItsBuiltinTypesInOrder)
{
    DdsLogCapture log;
    DDS_DomainParticipant participant;
    memset(&participant, 0, sizeof(participant));
    participant.mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    ASSERT_NE(participant.mutex, nullptr);
    /* Without the flag only the generic-message type is registered. */
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Builtin_register_typesI(&participant, DDS_BOOLEAN_FALSE));
    ASSERT_EQ(1, participant.registeredTypeCount);
    EXPECT_STREQ("ParticipantGenericMessage", participant.registeredTypes[0].typeName);
    /* With it, the four discovery types, then the service request; the message type is there already. */
    EXPECT_EQ(DDS_RETCODE_OK, DDS_Builtin_register_typesI(&participant, DDS_BOOLEAN_TRUE));
    const char *expected[] = {"ParticipantGenericMessage",       "DDS_ParticipantBuiltinTopicData",
                              "DDS_PublicationBuiltinTopicData", "DDS_SubscriptionBuiltinTopicData",
                              "DDS_TopicBuiltinTopicData",       "DDS_ServiceRequest"};
    ASSERT_EQ(6, participant.registeredTypeCount);
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(expected[i], participant.registeredTypes[i].typeName);
    }
    EXPECT_EQ("", log.take());
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_Builtin_register_typesI(nullptr, DDS_BOOLEAN_TRUE));
    DDS_DomainParticipant_finalizeI(nullptr, &participant);
}

/*
 * Every table's samples, keys and copies: a pooled sample's key goes into a key holder and over the wire and back,
 * a created sample takes a copy of it, and a sample returned to its pool of one comes back usable.
 */
TEST(BuiltinTopicDataPlugin, SamplesKeysAndCopiesOfEveryType)
{
    const struct {
        const char *name;
        PRESTypePlugin *(*make)(void);
    } cases[] = {
        {"participant", DDS_ParticipantBuiltinTopicDataPlugin_new},
        {"publication", DDS_PublicationBuiltinTopicDataPlugin_new},
        {"subscription", DDS_SubscriptionBuiltinTopicDataPlugin_new},
        {"topic", DDS_TopicBuiltinTopicDataPlugin_new},
    };
    const DDS_BuiltinTopicKey_t key = {{0x01020304u, 5, 6, 0x1C1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TopicDataEndpoint endpoint(c.make(), {{"DiscBuiltinUserDataMaxLength", "8"}}, 1);
        PRESTypePlugin *plugin = endpoint.plugin();
        void *record = endpoint.record<void>();
        ASSERT_NE(nullptr, record);
        void *handle = nullptr;
        void *sample = plugin->get_sample(record, &handle);
        ASSERT_NE(nullptr, sample);
        /* Every sample of the four types begins with its key. */
        memcpy(sample, &key, sizeof(key));

        void *keyHandle = nullptr;
        DDS_BuiltinTopicKey_t *holder = (DDS_BuiltinTopicKey_t *)plugin->get_key(record, &keyHandle);
        ASSERT_NE(nullptr, holder);
        ASSERT_TRUE(plugin->instance_to_key(record, holder, sample));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, holder));
        char buffer[32] = {0};
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, sizeof(buffer));
        ASSERT_TRUE(plugin->serialize_key(record, holder, &stream, QEL_TRUE, 1, QEL_TRUE, nullptr));
        DDS_BuiltinTopicKey_t back = {{0, 0, 0, 0}};
        void *backPointer = &back;
        QELCdrStream input;
        QELCdrStream_init(&input);
        QELCdrStream_setBuffer(&input, buffer, QELCdrStream_getCurrentPositionOffset(&stream));
        ASSERT_TRUE(plugin->deserialize_key(record, &backPointer, nullptr, &input, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &back));

        void *copy = plugin->create_sample(record);
        ASSERT_NE(nullptr, copy);
        ASSERT_TRUE(plugin->copy_sample(record, copy, sample));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, (const DDS_BuiltinTopicKey_t *)copy));
        const DDS_BuiltinTopicKey_t zero = {{0, 0, 0, 0}};
        ASSERT_TRUE(plugin->key_to_instance(record, copy, &zero));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&zero, (const DDS_BuiltinTopicKey_t *)copy));
        EXPECT_TRUE(plugin->destroy_sample(record, copy));
        plugin->return_key(record, holder, keyHandle);

        plugin->return_sample(record, sample, handle);
        void *again = plugin->get_sample(record, &handle);
        ASSERT_NE(nullptr, again);
        memcpy(again, &zero, sizeof(zero));
        void *source = plugin->create_sample(record);
        ASSERT_NE(nullptr, source);
        memcpy(source, &key, sizeof(key));
        ASSERT_TRUE(plugin->copy_sample(record, again, source));
        EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, (const DDS_BuiltinTopicKey_t *)again));
        EXPECT_TRUE(plugin->destroy_sample(record, source));
        plugin->return_sample(record, again, handle);
    }
}

/* A topic sample's names and data survive its trip back to the pool: the next user copies into it as into a new one. */
TEST(BuiltinTopicDataPlugin, AReturnedTopicSampleTakesTheNextCopy)
{
    TopicDataEndpoint endpoint(DDS_TopicBuiltinTopicDataPlugin_new(), {{"DiscBuiltinTopicDataMaxLength", "8"}}, 1);
    DDS_TopicBuiltinTopicDataPool *record = endpoint.record<DDS_TopicBuiltinTopicDataPool>();
    ASSERT_NE(nullptr, record);
    PRESTypePlugin *plugin = endpoint.plugin();
    DDS_TopicBuiltinTopicData source;
    DDS_TopicBuiltinTopicData_initialize(&source);
    DDS_String_replace(&source.name, "Square");
    DDS_String_replace(&source.type_name, "Shape");
    for (const char *round : {"first", "second"}) {
        SCOPED_TRACE(round);
        void *handle = nullptr;
        DDS_TopicBuiltinTopicData *sample = (DDS_TopicBuiltinTopicData *)plugin->get_sample(record, &handle);
        ASSERT_NE(nullptr, sample);
        ASSERT_TRUE(plugin->copy_sample(record, sample, &source));
        EXPECT_STREQ("Square", sample->name);
        EXPECT_STREQ("Shape", sample->type_name);
        /* topic data lent from the record's pool goes back to it */
        const int32_t free = record->topicDataPool->freeTop;
        DDS_Octet *data = (DDS_Octet *)REDAFastBufferPool_getBuffer(record->topicDataPool, -1);
        ASSERT_NE(nullptr, data);
        DDS_OctetSeq_finalize(&sample->topic_data.value);
        ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&sample->topic_data.value, data, 2, 8));
        plugin->return_sample(record, sample, handle);
        EXPECT_EQ(free, record->topicDataPool->freeTop);
    }
    DDS_TopicBuiltinTopicData_finalize(&source);
}

} // namespace

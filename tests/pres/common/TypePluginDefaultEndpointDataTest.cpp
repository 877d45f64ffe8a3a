#include <gtest/gtest.h>

#include <set>

#include "TypePluginTestSupport.h"

namespace {

class PRESTypePluginDefaultEndpointDataTest : public ::testing::Test {
protected:
    void SetUp() override { sampleCounters() = SampleCounters(); }
    void TearDown() override
    {
        /* Every sample and key made is destroyed with the data. */
        EXPECT_EQ(sampleCounters().created, sampleCounters().destroyed);
        EXPECT_EQ(sampleCounters().keysCreated, sampleCounters().keysDestroyed);
    }
    PRESTypePluginDefaultEndpointData *newData(PRESTypePluginEndpointInfo *info, bool withKeys = true)
    {
        return PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
            nullptr, info, testCreateSample, testDestroySample, withKeys ? testCreateKey : nullptr,
            withKeys ? testDestroyKey : nullptr);
    }
};

TEST_F(PRESTypePluginDefaultEndpointDataTest, AReaderLendsPooledSamplesUpToItsMaximum)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_READER);
    PRESTypePluginDefaultEndpointData *data = newData(info.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(sampleCounters().created, 2); /* the initial count */
    std::vector<std::pair<void *, void *>> lent;
    std::set<int> numbers;
    for (int i = 0; i < 4; ++i) {
        void *handle = nullptr;
        void *sample = PRESTypePluginDefaultEndpointData_getSample(data, &handle);
        ASSERT_NE(sample, nullptr);
        ASSERT_NE(handle, nullptr);
        numbers.insert(*(int *)sample);
        lent.emplace_back(sample, handle);
    }
    EXPECT_EQ(numbers.size(), 4u);
    void *handle = (void *)1;
    EXPECT_EQ(PRESTypePluginDefaultEndpointData_getSample(data, &handle), nullptr);
    EXPECT_EQ(handle, nullptr);
    PRESTypePluginDefaultEndpointData_returnSample(data, lent[2].first, lent[2].second);
    EXPECT_EQ(PRESTypePluginDefaultEndpointData_getSample(data, &handle), lent[2].first);
    lent[2].second = handle;
    for (auto &loan : lent) {
        PRESTypePluginDefaultEndpointData_returnSample(data, loan.first, loan.second);
    }
    EXPECT_TRUE(PRESTypePluginDefaultEndpointData_delete(data));
}

struct NoSamplePoolCase {
    const char *title;
    int32_t kind;
    int32_t maxSamples;
    bool withPair;
};

TEST_F(PRESTypePluginDefaultEndpointDataTest, NoSamplePoolForWritersZeroMaximaOrMissingFunctions)
{
    const NoSamplePoolCase cases[] = {
        {"writer", PRES_TYPEPLUGIN_ENDPOINT_WRITER, 4, true},
        {"reader without samples", PRES_TYPEPLUGIN_ENDPOINT_READER, 0, true},
        {"reader without a create/destroy pair", PRES_TYPEPLUGIN_ENDPOINT_READER, 4, false},
    };
    for (const NoSamplePoolCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestEndpointInfo info(c.kind);
        info.get()->maxSampleCount = c.maxSamples;
        PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
            nullptr, info.get(), testCreateSample, c.withPair ? testDestroySample : nullptr, nullptr, nullptr);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->pool->samplePool, nullptr);
        void *handle = (void *)1;
        EXPECT_EQ(PRESTypePluginDefaultEndpointData_getSample(data, &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
        PRESTypePluginDefaultEndpointData_delete(data);
    }
    EXPECT_EQ(sampleCounters().created, 0);
    EXPECT_FALSE(PRESTypePluginDefaultEndpointData_delete(nullptr));
}

TEST_F(PRESTypePluginDefaultEndpointDataTest, TheFirstGetKeyMakesTheKeyPoolAndLaterOnesUseIt)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_READER);
    PRESTypePluginDefaultEndpointData *data = newData(info.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->pool->keyPool, nullptr);
    void *firstHandle = nullptr;
    void *first = PRESTypePluginDefaultEndpointData_getKey(data, &firstHandle);
    ASSERT_NE(first, nullptr);
    REDAFastBufferPool *keyPool = data->pool->keyPool;
    ASSERT_NE(keyPool, nullptr);
    void *secondHandle = nullptr;
    void *second = PRESTypePluginDefaultEndpointData_getKey(data, &secondHandle);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(data->pool->keyPool, keyPool);
    EXPECT_GE(*(int *)first, 1001);
    PRESTypePluginDefaultEndpointData_returnKey(data, first, firstHandle);
    PRESTypePluginDefaultEndpointData_returnKey(data, second, secondHandle);
    PRESTypePluginDefaultEndpointData_delete(data);
}

struct NoKeyCase {
    const char *title;
    int32_t kind;
    QELBool keyed;
    int32_t maxInstances;
    bool withKeys;
};

TEST_F(PRESTypePluginDefaultEndpointDataTest, KeysOnlyForKeyedReadersWithInstances)
{
    const NoKeyCase cases[] = {
        {"writer", PRES_TYPEPLUGIN_ENDPOINT_WRITER, QEL_TRUE, 3, true},
        {"unkeyed reader", PRES_TYPEPLUGIN_ENDPOINT_READER, QEL_FALSE, 3, true},
        {"reader without instances", PRES_TYPEPLUGIN_ENDPOINT_READER, QEL_TRUE, 0, true},
        {"no key functions", PRES_TYPEPLUGIN_ENDPOINT_READER, QEL_TRUE, 3, false},
    };
    for (const NoKeyCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestEndpointInfo info(c.kind);
        info.get()->keyed = c.keyed;
        info.get()->maxInstanceCount = c.maxInstances;
        PRESTypePluginDefaultEndpointData *data = newData(info.get(), c.withKeys);
        ASSERT_NE(data, nullptr);
        void *handle = (void *)1;
        EXPECT_EQ(PRESTypePluginDefaultEndpointData_getKey(data, &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(data->pool->keyPool, nullptr);
        PRESTypePluginDefaultEndpointData_delete(data);
    }
}

TEST_F(PRESTypePluginDefaultEndpointDataTest, ParameterisedFunctionsGetTheirParameters)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_READER);
    int live = 0;
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctionsAndParams(
        nullptr, info.get(), testCreateSampleWithParams, &live, testDestroySampleWithParams, &live, nullptr, nullptr,
        nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(live, 2);
    void *sample = PRESTypePluginDefaultEndpointData_createSample(data);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(live, 3);
    EXPECT_TRUE(PRESTypePluginDefaultEndpointData_deleteSample(data, sample));
    EXPECT_EQ(live, 2);
    PRESTypePluginDefaultEndpointData_delete(data);
    EXPECT_EQ(live, 0);
}

TEST_F(PRESTypePluginDefaultEndpointDataTest, CopiesTheEndpointsFactsAndAssignability)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                          {{"dds.sample_assignability.accept_unknown_union_discriminator", "false"}});
    int userData = 0;
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    info.get()->forceMd5KeyHash = QEL_TRUE;
    info.get()->endpointUserData = &userData;
    info.get()->typePlugin = &plugin;
    PRESTypePluginParticipantInfo participantInfo;
    memset(&participantInfo, 0, sizeof(participantInfo));
    TestPropertyList participantProperties({{"dds.sample_assignability.accept_unknown_enum_value", "true"},
                                            {"dds.sample_assignability.accept_unknown_union_discriminator", "true"}});
    participantInfo.property = *participantProperties.get();
    PRESTypePluginDefaultParticipantData *participant = PRESTypePluginDefaultParticipantData_new(&participantInfo);
    ASSERT_NE(participant, nullptr);
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        participant, info.get(), testCreateSample, testDestroySample, nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->participantData, participant);
    EXPECT_TRUE(data->sampleAssignability.acceptUnknownEnumValue);           /* the participant's */
    EXPECT_FALSE(data->sampleAssignability.acceptUnknownUnionDiscriminator); /* overridden */
    EXPECT_TRUE(data->forceMd5KeyHash);
    EXPECT_EQ(data->typePlugin, &plugin);
    EXPECT_EQ(data->userData, &userData);
    EXPECT_EQ(data->serializationContext[1], data);
    EXPECT_EQ(data->pool->endpointInfo.endpointKind, PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    PRESTypePluginDefaultEndpointData_delete(data);

    TestEndpointInfo bad(PRES_TYPEPLUGIN_ENDPOINT_READER,
                         {{"dds.sample_assignability.accept_unknown_enum_value", "perhaps"}});
    PRESLogCapture log;
    EXPECT_EQ(PRESTypePluginDefaultEndpointData_newWithSampleFunctions(participant, bad.get(), testCreateSample,
                                                                       testDestroySample, nullptr, nullptr),
              nullptr);
    EXPECT_NE(log.output().find("!init sample assignability property"), std::string::npos) << log.output();
    PRESTypePluginDefaultParticipantData_delete(participant);
}

struct Md5StreamCase {
    const char *title;
    std::vector<std::pair<std::string, std::string>> properties;
    bool withInfo;
    uint32_t keySize;
    uint32_t sampleSize;
    int32_t bufferLength; /* 0: no stream */
};

TEST_F(PRESTypePluginDefaultEndpointDataTest, TheKeyStreamIsSizedFromTheLargerSizeOrThePoolLimit)
{
    const Md5StreamCase cases[] = {
        {"nothing to hash", {}, true, 0, 0, 0},
        {"larger of the two", {}, true, 20, 64, 64},
        {"key larger", {}, false, 100, 16, 100},
        {"pool limit replaces it",
         {{"dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "32"}},
         true,
         20,
         4000,
         36},
        {"pool limit ignored without information",
         {{"dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "32"}},
         false,
         20,
         4000,
         4000},
        {"writer limit does not apply to a reader",
         {{"dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size", "32"}},
         true,
         20,
         4000,
         4000},
    };
    for (const Md5StreamCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_READER, c.properties);
        PRESTypePluginDefaultEndpointData *data = newData(info.get());
        ASSERT_NE(data, nullptr);
        const int before = sampleCounters().created;
        ASSERT_TRUE(PRESTypePluginDefaultEndpointData_createMD5StreamWithInfo(data, c.withInfo ? info.get() : nullptr,
                                                                              c.keySize, c.sampleSize));
        EXPECT_EQ(data->serializedKeyMaxSize, c.keySize);
        EXPECT_EQ(data->serializedSampleMaxSize, c.sampleSize);
        if (c.bufferLength == 0) {
            EXPECT_EQ(data->keyStream.bufferStart, nullptr);
            EXPECT_EQ(data->keyHashSample, nullptr);
        } else {
            ASSERT_NE(data->keyStream.bufferStart, nullptr);
            EXPECT_EQ(data->keyStream.bufferLength, c.bufferLength);
            EXPECT_EQ(data->keyStream.streamEndianness, 0u); /* big-endian keys */
            EXPECT_EQ(data->keyHashSample != nullptr, true);
            EXPECT_EQ(sampleCounters().created, before + 1);
            /* The whole buffer is usable. */
            memset(data->keyStream.bufferStart, 0xAB, (size_t)c.bufferLength);
        }
        PRESTypePluginDefaultEndpointData_delete(data);
    }
}

TEST_F(PRESTypePluginDefaultEndpointDataTest, ASecondKeyStreamReplacesTheFirst)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    PRESTypePluginDefaultEndpointData *data = newData(info.get());
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(PRESTypePluginDefaultEndpointData_createMD5Stream(data, 16, 0));
    ASSERT_TRUE(PRESTypePluginDefaultEndpointData_createMD5Stream(data, 40, 0));
    EXPECT_EQ(data->keyStream.bufferLength, 40);
    /* The first key-hash sample went with the first stream. */
    EXPECT_EQ(sampleCounters().created - sampleCounters().destroyed, 1);
    PRESTypePluginDefaultEndpointData_delete(data);
}

} // namespace

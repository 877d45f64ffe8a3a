#include <gtest/gtest.h>

#include "TypePluginTestSupport.h"
#include "reda/Buffer.h"

namespace {

/* The type's maximal serialized size is the int the parameter points at; a sample is an int holding its size. */
uint32_t maxSizeOf(PRESTypePluginEndpointData parameter, QELBool, QELCdrEncapsulationId, uint32_t)
{
    return (uint32_t) * (const int *)parameter;
}

uint32_t sizeOfSample(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t, const void *sample)
{
    return (uint32_t) * (const int *)sample;
}

uint32_t doubleSize(void *, uint32_t size)
{
    return 2u * size;
}

int32_t headerWord(const REDABuffer &buffer)
{
    return *(const int32_t *)(buffer.pointer - 4);
}

const char *const kPoolBufferMaxSize = "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size";
const char *const kDynamicMax = "dds.data_writer.history.memory_manager.fast_pool.dynamic_memory_max_bytes";
const char *const kInitialBuffers = "dds.data_writer.history.memory_manager.fast_pool.pool_initial_buffers";
const char *const kMaxBuffers = "dds.data_writer.history.memory_manager.fast_pool.pool_max_buffers";

class PRESTypePluginWriterPoolTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (data_ != nullptr) {
            PRESTypePluginDefaultEndpointData_delete(data_);
        }
        PRESTypePluginDefaultParticipantData_delete(participant_);
    }
    /* A writer whose type serializes to at most maxSize_ bytes. */
    QELBool create(TestEndpointInfo &info, bool withSizeFunction = true)
    {
        participant_ = PRESTypePluginDefaultParticipantData_new(nullptr);
        if (participant_ == nullptr) {
            return QEL_FALSE;
        }
        participant_->serializedSizeTransform.function = doubleSize;
        data_ = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(participant_, info.get(), testCreateSample,
                                                                         testDestroySample, nullptr, nullptr);
        if (data_ == nullptr) {
            return QEL_FALSE;
        }
        return PRESTypePluginDefaultEndpointData_createWriterPool(data_, info.get(), maxSizeOf, &maxSize_,
                                                                  withSizeFunction ? sizeOfSample : nullptr, nullptr);
    }
    REDABuffer get(QELCdrEncapsulationId id, int sampleSize, QELBool *ok = nullptr)
    {
        REDABuffer buffer = {0, nullptr};
        const QELBool result = PRESTypePluginDefaultEndpointData_getBuffer(data_, &buffer, id, &sampleSize);
        if (ok != nullptr) {
            *ok = result;
        } else {
            EXPECT_TRUE(result);
        }
        return buffer;
    }
    void giveBack(REDABuffer &buffer, QELCdrEncapsulationId id = 1)
    {
        PRESTypePluginDefaultEndpointData_returnBuffer(data_, &buffer, id);
    }

    int maxSize_ = 100;
    PRESTypePluginDefaultParticipantData *participant_ = nullptr;
    PRESTypePluginDefaultEndpointData *data_ = nullptr;
};

TEST_F(PRESTypePluginWriterPoolTest, WithoutLimitsEveryBufferComesFromThePool)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    ASSERT_TRUE(create(info, false));
    ASSERT_EQ(data_->pool->encapsulationCount, 1);
    EXPECT_EQ(data_->pool->encapsulationIds[0], 1);
    EXPECT_EQ(data_->pool->poolBufferMaxSizes[0], -1);
    REDABuffer buffer = get(1, 100);
    ASSERT_NE(buffer.pointer, nullptr);
    EXPECT_EQ(buffer.length, 100);
    EXPECT_EQ(headerWord(buffer), -1);
    memset(buffer.pointer, 0xCD, (size_t)buffer.length);
    giveBack(buffer);
    QELBool ok = QEL_TRUE;
    REDABuffer unknown = get(0, 10, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(unknown.pointer, nullptr);
}

TEST_F(PRESTypePluginWriterPoolTest, AZeroLimitSendsEveryBufferToTheHeap)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, {{kPoolBufferMaxSize, "0"}});
    ASSERT_TRUE(create(info));
    EXPECT_EQ(data_->pool->serializationBufferPools[0], nullptr);
    REDABuffer buffer = get(1, 50);
    ASSERT_NE(buffer.pointer, nullptr);
    EXPECT_EQ(buffer.length, 52); /* rounded up to 4 */
    EXPECT_EQ(headerWord(buffer), 56);
    memset(buffer.pointer, 0xCD, (size_t)buffer.length);
    giveBack(buffer);
}

struct LimitCase {
    int sampleSize;
    bool fromPool;
    int32_t length;
};

TEST_F(PRESTypePluginWriterPoolTest, SamplesAboveTheLimitGetHeapBuffers)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, {{kPoolBufferMaxSize, "64"}});
    ASSERT_TRUE(create(info));
    EXPECT_EQ(data_->pool->poolBufferMaxSizes[0], 68);
    const LimitCase cases[] = {{60, true, 68}, {68, true, 68}, {69, false, 72}, {100, false, 100}};
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.sampleSize);
        REDABuffer buffer = get(1, c.sampleSize);
        ASSERT_NE(buffer.pointer, nullptr);
        EXPECT_EQ(buffer.length, c.length);
        EXPECT_EQ(headerWord(buffer) == -1, c.fromPool);
        giveBack(buffer);
    }
}

TEST_F(PRESTypePluginWriterPoolTest, TheDynamicBudgetRefusesQuietlyAndRefillsOnReturn)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, {{kPoolBufferMaxSize, "0"}, {kDynamicMax, "200"}});
    ASSERT_TRUE(create(info));
    REDABuffer first = get(1, 92);
    REDABuffer second = get(1, 92);
    ASSERT_NE(second.pointer, nullptr);
    EXPECT_EQ(data_->pool->dynamicMemoryInUse[0], 192);
    REDABuffer third = get(1, 92);
    EXPECT_EQ(third.pointer, nullptr);
    EXPECT_EQ(third.length, 0);
    giveBack(first);
    EXPECT_EQ(data_->pool->dynamicMemoryInUse[0], 96);
    third = get(1, 92);
    EXPECT_NE(third.pointer, nullptr);
    giveBack(second);
    giveBack(third);
    EXPECT_EQ(data_->pool->dynamicMemoryInUse[0], 0);
}

TEST_F(PRESTypePluginWriterPoolTest, AnExhaustedPoolGivesAnEmptyBufferAndSuccess)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    info.get()->initialSampleCount = 1;
    info.get()->maxSampleCount = 2;
    ASSERT_TRUE(create(info));
    REDABuffer a = get(1, 10);
    REDABuffer b = get(1, 10);
    ASSERT_NE(b.pointer, nullptr);
    REDABuffer c = get(1, 10);
    EXPECT_EQ(c.pointer, nullptr);
    EXPECT_EQ(c.length, 0);
    giveBack(a);
    giveBack(b);
}

TEST_F(PRESTypePluginWriterPoolTest, EachEncapsulationHasItsOwnLimit)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, {{kPoolBufferMaxSize, "(ENCAPSULATION_ID_CDR_BE, 0)"}},
                          {0, 7});
    ASSERT_TRUE(create(info));
    ASSERT_EQ(data_->pool->encapsulationCount, 2);
    EXPECT_EQ(data_->pool->serializationBufferPools[0], nullptr);
    EXPECT_NE(data_->pool->serializationBufferPools[1], nullptr);
    REDABuffer heap = get(0, 10);
    EXPECT_NE(headerWord(heap), -1);
    REDABuffer pooled = get(7, 10);
    EXPECT_EQ(headerWord(pooled), -1);
    giveBack(heap, 0);
    giveBack(pooled, 7);

    REDABuffer raw = {0, nullptr};
    ASSERT_TRUE(PRESTypePluginDefaultEndpointData_getPoolBuffer(data_, &raw, 7));
    ASSERT_NE(raw.pointer, nullptr);
    EXPECT_EQ(raw.length, 104); /* the pool's buffer size, header word included */
    PRESTypePluginDefaultEndpointData_returnPoolBuffer(data_, &raw, 7);
    EXPECT_EQ(raw.pointer, nullptr);
    EXPECT_TRUE(PRESTypePluginDefaultEndpointData_getPoolBuffer(data_, &raw, 0));
    EXPECT_EQ(raw.pointer, nullptr);
    EXPECT_FALSE(PRESTypePluginDefaultEndpointData_getPoolBuffer(data_, &raw, 1));
}

TEST_F(PRESTypePluginWriterPoolTest, SecureSizesPassThroughTheParticipantsTransform)
{
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER);
    info.get()->serializedSizeTransform = QEL_TRUE;
    ASSERT_TRUE(create(info));
    REDABuffer buffer = get(1, 10);
    EXPECT_EQ(buffer.length, 200);
    giveBack(buffer);
}

struct RefusalCase {
    const char *title;
    TestProperties properties;
    bool withSizeFunction;
    const char *message;
};

TEST(PRESTypePluginWriterPoolRefusals, InconsistentSettingsAreRefusedWithTheirReason)
{
    const RefusalCase cases[] = {
        {"dynamic budget below the largest sample",
         {{kDynamicMax, "50"}},
         true,
         "invalid inconsistent writer dynamic buffer memory limit (cannot be smaller than serializesSampleMaxSize)"},
        {"maximal buffers of -1",
         {{kMaxBuffers, "-1"}},
         true,
         "invalid inconsistent writer fast buffer memory limit (cannot be smaller than initial_sample)"},
        {"maximal buffers below the initial",
         {{kInitialBuffers, "5"}, {kMaxBuffers, "3"}},
         true,
         "invalid inconsistent writer fast buffer memory limit"},
        {"no initial buffer",
         {{kInitialBuffers, "0"}},
         true,
         "inconsistent value: dds.data_writer.history.memory_manager.fast_pool.pool_initial_buffers"},
        {"limited pool without a size function",
         {{kPoolBufferMaxSize, "64"}},
         false,
         "writer buffer pool (getSerializedSampleSizeFnc not provided but bufferPoolThreshold != UNLIMITED)"},
        {"unparsable limit", {{kPoolBufferMaxSize, "-7"}}, true, "error parsing property"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, c.properties);
        int maxSize = 100;
        PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
            nullptr, info.get(), testCreateSample, testDestroySample, nullptr, nullptr);
        ASSERT_NE(data, nullptr);
        PRESLogCapture log;
        EXPECT_FALSE(PRESTypePluginDefaultEndpointData_createWriterPool(
            data, info.get(), maxSizeOf, &maxSize, c.withSizeFunction ? sizeOfSample : nullptr, nullptr));
        EXPECT_NE(log.output().find(c.message), std::string::npos) << log.output();
        EXPECT_EQ(data->pool->encapsulationCount, 0);
        PRESTypePluginDefaultEndpointData_delete(data);
    }
    /* Unlimited needs no size function. */
    TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER, {{kPoolBufferMaxSize, "LENGTH_UNLIMITED"}});
    int maxSize = 100;
    PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
        nullptr, info.get(), testCreateSample, testDestroySample, nullptr, nullptr);
    EXPECT_TRUE(
        PRESTypePluginDefaultEndpointData_createWriterPool(data, info.get(), maxSizeOf, &maxSize, nullptr, nullptr));
    PRESTypePluginDefaultEndpointData_delete(data);
}

TEST(PRESTypePluginWriterPoolDatabaseHistory, TheSampleCacheGivesThePoolOneBufferMoreUpToTheLargestCount)
{
    struct CacheCase {
        const char *cacheSize;
        bool created;
        int32_t initial;
    };
    /* The largest values cannot be given one more: their pool is refused as too large, not given a wrapped count. */
    const CacheCase cases[] = {
        {"5", true, 6},
        {"-3", true, 1},
        {"2147483647", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const CacheCase &c : cases) {
        SCOPED_TRACE(c.cacheSize);
        TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER,
                              {{"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
                               {"dds.data_writer.history.odbc_plugin.builtin.sample_cache_init_size", c.cacheSize}});
        int maxSize = 100;
        PRESTypePluginDefaultEndpointData *data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
            nullptr, info.get(), testCreateSample, testDestroySample, nullptr, nullptr);
        ASSERT_NE(data, nullptr);
        PRESLogCapture log;
        const QELBool created = PRESTypePluginDefaultEndpointData_createWriterPool(data, info.get(), maxSizeOf,
                                                                                   &maxSize, sizeOfSample, nullptr);
        EXPECT_EQ(created != QEL_FALSE, c.created);
        if (c.created) {
            ASSERT_NE(data->pool->serializationBufferPools[0], nullptr);
            EXPECT_EQ(data->pool->serializationBufferPools[0]->property.growth.initial, c.initial);
        } else {
            EXPECT_NE(log.output().find("writer buffer pool"), std::string::npos) << log.output();
        }
        PRESTypePluginDefaultEndpointData_delete(data);
    }
}

struct BatchCase {
    const char *title;
    int32_t poolBufferMaxSize; /* before the header word */
    int32_t maxDataBytes;
    int32_t maxSamples;
    QELBool enforce;
    bool succeeds;
    int32_t batchSize;
    int32_t bufferSize;
};

TEST(PRESTypePluginConfigurePreallocatedBufferSizes, BatchBuffersFollowTheBatchLimits)
{
    const BatchCase cases[] = {
        {"unlimited bytes: whole samples times the count", -1, -1, 4, QEL_FALSE, true, 384, 392},
        {"no bytes", -1, 0, 4, QEL_FALSE, false, 0, 0},
        {"bytes below a sample, not enforced", -1, 50, 4, QEL_FALSE, true, 96, 104},
        {"bytes below a sample, enforced", -1, 50, 4, QEL_TRUE, true, 50, 58},
        {"bytes above a sample", -1, 1000, 4, QEL_FALSE, true, 1000, 1008},
        {"pool limit bounds a sample", 64, -1, 2, QEL_FALSE, true, 128, 136},
        {"both unlimited", -1, -1, -1, QEL_FALSE, false, 0, 0},
    };
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestEndpointInfo info(PRES_TYPEPLUGIN_ENDPOINT_WRITER);
        info.get()->batchingEnabled = QEL_TRUE;
        info.get()->maxDataBytesPerBatch = c.maxDataBytes;
        info.get()->maxSamplesPerBatch = c.maxSamples;
        info.get()->enforceMaxDataBytes = c.enforce;
        int maxSize = 100;
        int32_t poolMax = c.poolBufferMaxSize;
        int32_t largest = 0, bufferSize = 0, batchSize = 0, serializedMax = 0;
        PRESLogCapture log;
        ASSERT_EQ(PRESTypePlugin_configurePreallocatedBufferSizes(&largest, &bufferSize, &batchSize, &serializedMax,
                                                                  &poolMax, nullptr, info.get(), maxSizeOf,
                                                                  &maxSize) != 0,
                  c.succeeds);
        if (!c.succeeds) {
            EXPECT_NE(log.output().find("writer buffer pool (inconsistent batch dimension values)"), std::string::npos);
            continue;
        }
        EXPECT_EQ(serializedMax, 100);
        EXPECT_EQ(batchSize, c.batchSize);
        EXPECT_EQ(bufferSize, c.bufferSize);
        EXPECT_EQ(largest, c.bufferSize);
    }
}

} // namespace

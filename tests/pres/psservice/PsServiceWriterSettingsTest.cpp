#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

/* A writer record with its own property list, as enabling finds it. */
struct PsSettingsWriter {
    PsSettingsWriter()
    {
        memset(&writer, 0, sizeof(writer));
        writer.head.entity = &writer.endpointEntity;
        writer.endpointEntity.guid.objectId = 0x102;
        writer.property = {8, 0, entries, (int32_t)sizeof(strings), 0, strings};
        writer.batchQos.maxDataBytes = 1024;
        writer.batchQos.maxSamples = 7;
        memset(&driver, 0, sizeof(driver));
    }
    void add(const char *name, const char *value)
    {
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&writer.property, name, value));
    }
    PRESPsWriter writer;
    PRESWriterHistoryDriverProperty driver;
    PRESProperty entries[8];
    char strings[512];
};

TEST(PsServiceWriterSettingsTest, TurboDefaultsAndFlushDelays)
{
    const struct {
        const char *delay;
        QELNtpTime expected;
    } cases[] = {
        {nullptr, {0, 4294967u}},          /* one millisecond */
        {"-5", {0x7FFFFFFF, 0xFFFFFFFFu}}, /* infinite */
        {"2000000", {2, 0}},
        {"1500000", {1, 2147483642u}}, /* whole seconds split off before the fraction */
        {"999999", {0, 4294962990u}},
        {"0", {0, 0}},
    };
    for (const auto &c : cases) {
        PsSettingsWriter w;
        w.add("dds.data_writer.enable_turbo_mode", "true");
        if (c.delay != nullptr) {
            w.add("dds.data_writer.turbo_mode.max_flush_delay_microsec", c.delay);
        }
        PRESPsService_applyTurboMode(&w.writer, &w.driver);
        const PRESBatchQosPolicy &batch = w.writer.effectiveBatch;
        EXPECT_EQ(1, batch.enable);
        EXPECT_EQ(32725, batch.maxDataBytes);
        EXPECT_EQ(32725, batch.maxMetaDataBytes);
        EXPECT_EQ(-1, batch.maxSamples);
        EXPECT_EQ(1, batch.threadSafeWrite);
        EXPECT_EQ(c.expected.sec, batch.maxFlushDelay.sec) << (c.delay ? c.delay : "default");
        EXPECT_EQ(c.expected.frac, batch.maxFlushDelay.frac) << (c.delay ? c.delay : "default");
        EXPECT_EQ(1, w.driver.turboModeEnabled);
        EXPECT_EQ(100, w.driver.turboSamplesPerReevaluation);
        EXPECT_EQ(10, w.driver.turboFrequencyMin);
        EXPECT_EQ(10000, w.driver.turboFrequencyMax);
    }
}

TEST(PsServiceWriterSettingsTest, TurboIsIgnoredWhenBatchingIsConfiguredForBuiltinsOrUnasked)
{
    const struct {
        const char *turbo;
        int32_t batchEnable;
        uint32_t objectId;
    } cases[] = {{"true", 1, 0x102}, {"true", 0, 0x1C2}, {"false", 0, 0x102}, {"maybe", 0, 0x102}, {nullptr, 0, 0x102}};
    for (const auto &c : cases) {
        PsSettingsWriter w;
        if (c.turbo != nullptr) {
            w.add("dds.data_writer.enable_turbo_mode", c.turbo);
        }
        w.writer.batchQos.enable = c.batchEnable;
        w.writer.endpointEntity.guid.objectId = c.objectId;
        w.driver.turboModeEnabled = 1;
        PRESPsService_applyTurboMode(&w.writer, &w.driver);
        EXPECT_EQ(0, memcmp(&w.writer.batchQos, &w.writer.effectiveBatch, sizeof(PRESBatchQosPolicy)));
        EXPECT_EQ(0, w.driver.turboModeEnabled);
    }
    PsSettingsWriter w;
    w.add("dds.data_writer.enable_turbo_mode", "1");
    w.add("dds.data_writer.turbo_mode.max_data_bytes", "0x100");
    w.add("dds.data_writer.turbo_mode.frequency_max", "abc");
    PRESPsService_applyTurboMode(&w.writer, &w.driver);
    EXPECT_EQ(256, w.writer.effectiveBatch.maxDataBytes);
    EXPECT_EQ(10000, w.driver.turboFrequencyMax);
}

/*
 * The turbo payload bound sizes the writer's batches and caps their adaptive size alike; one that bounds nothing
 * (zero or below, unlimited included: turbo batches have no sample bound either) is taken as the default, said in a
 * warning that names the property and the value.
 */
TEST(PsServiceWriterSettingsTest, TurboPayloadBoundSizesAndCapsTheBatches)
{
    const struct {
        const char *value;
        int32_t expected;
        bool warned;
    } cases[] = {
        {nullptr, 32725, false}, {"0x100", 256, false}, {"100000", 100000, false},
        {"1", 1, false},         {"abc", 32725, false}, {"0", 32725, true},
        {"-1", 32725, true},     {"-5", 32725, true},   {"-99999999999", 32725, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        PsSettingsWriter w;
        w.add("dds.data_writer.enable_turbo_mode", "true");
        if (c.value != nullptr) {
            w.add("dds.data_writer.turbo_mode.max_data_bytes", c.value);
        }
        PsServiceLogCapture log;
        PRESPsService_applyTurboMode(&w.writer, &w.driver);
        EXPECT_EQ(c.expected, w.writer.effectiveBatch.maxDataBytes);
        EXPECT_EQ(c.expected, w.driver.turboMaxDataBytes) << "the adaptive size grows up to the same bound";
        const std::string warning = std::string("dds.data_writer.turbo_mode.max_data_bytes \"") +
                                    (c.value ? c.value : "") + "\" bounds no batch: 32725 taken";
        EXPECT_EQ(c.warned, log.contains(warning)) << log.output();
    }
}

TEST(PsServiceWriterSettingsTest, WatermarksFollowTheSendWindow)
{
    const struct {
        int32_t high, low, maxSamples, maxBatches, batching, maxWindow, window, perMax;
        int32_t expectedHigh, expectedLow, expectedPerHeartbeat;
    } cases[] = {
        {20, 10, 50, 0, 0, -1, 25, 0, 10, 5, 0},
        {10, 2, 100, 0, 0, -1, 30, 4, 3, 0, 7},         /* 25 per heartbeat scaled to the window */
        {10, 2, 100, 0, 0, -1, 5, 0, 1, 0, 0},          /* equal watermarks: high one above */
        {10, 2, 100, 0, 0, -1, 100, 0, 10, 2, 0},       /* the full window: unchanged */
        {10, 2, 100, 0, 0, -1, -1, 0, 10, 2, 0},        /* no window */
        {10, 10, 100, 0, 0, -1, -1, 0, 11, 10, 0},      /* no window, equal: raised too */
        {50, 25, -1, 0, 0, -1, 50000000, 0, 25, 12, 0}, /* unlimited: 100000000 */
        {50, 25, -1, 40, 1, -1, 20, 2, 25, 12, 10},     /* batching: the batch limit */
        {50, 25, 1000, 0, 0, 200, 100, 0, 25, 12, 0},   /* the send-window bound */
        {4, 2, 0, 0, 0, -1, 10, 1, 4, 2, 0},            /* a zero limit divides nothing */
    };
    for (const auto &c : cases) {
        PRESPsWriter writer;
        memset(&writer, 0, sizeof(writer));
        writer.highWatermark = c.high;
        writer.lowWatermark = c.low;
        writer.maxSamples = c.maxSamples;
        writer.maxBatches = c.maxBatches;
        writer.effectiveBatch.enable = c.batching;
        writer.maxSendWindow = c.maxWindow;
        writer.currentSendWindow = c.window;
        writer.heartbeatsPerMaxSamples = c.perMax;
        int32_t high = -7, low = -7, perHeartbeat = -7;
        PRESPsService_computeEffectiveQueueWatermarks(&writer, &high, &low, &perHeartbeat);
        const int row = (int)(&c - cases);
        EXPECT_EQ(c.expectedHigh, high) << row;
        EXPECT_EQ(c.expectedLow, low) << row;
        EXPECT_EQ(c.expectedPerHeartbeat, perHeartbeat) << row;
        int32_t onlyHigh = -7;
        PRESPsService_computeEffectiveQueueWatermarks(&writer, &onlyHigh, nullptr, nullptr);
        EXPECT_EQ(-7, onlyHigh) << row;
    }
}

} // namespace

namespace {

TEST(PsServiceWriterSettingsTest, BufferSettingsForAllOrByEncapsulation)
{
    const char *get = "dds.data_writer.history.memory_manager.fast_pool.buffer_get_mode";
    const char *ret = "dds.data_writer.history.memory_manager.fast_pool.buffer_return_mode";
    const char *zero = "dds.data_writer.history.memory_manager.fast_pool.zero_copy";
    const struct {
        const char *name;
        const char *value;
        bool ok;
        int32_t lazy[2], immediate[2], zeroCopy[2]; /* encapsulations 1 and 7 */
        const char *logged;
    } cases[] = {
        {get, "lazy", true, {1, 1}, {0, 0}, {0, 0}, nullptr},
        {get, "(1,LAZY) (7,IMMEDIATE)", true, {1, 0}, {0, 0}, {0, 0}, nullptr},
        {get, "(1,FAST) (ENCAPSULATION_ID_CDR2_LE,LAZY)", true, {0, 1}, {0, 0}, {0, 0}, "invalid get_mode property"},
        {get,
         "(ENCAPSULATION_ID_CDR2_BE,LAZY)",
         false,
         {0, 0},
         {0, 0},
         {0, 0},
         "unsupported encapsulation ID specified by buffer_get_mode property"},
        {get, "(NOT_AN_ID,LAZY)", false, {0, 0}, {0, 0}, {0, 0}, "invalid encapsulation id"},
        {ret, "IMMEDIATE", true, {0, 0}, {1, 1}, {0, 0}, nullptr},
        {ret, "(7,IMMEDIATE)", true, {0, 0}, {0, 1}, {0, 0}, nullptr},
        {ret, "(6,IMMEDIATE)", false, {0, 0}, {0, 0}, {0, 0}, nullptr},
        {zero, "1", true, {0, 0}, {0, 0}, {1, 1}, nullptr},
        {zero, "(7,1)", true, {0, 0}, {0, 0}, {0, 1}, nullptr},
        {zero, "(DDS_ENCAPSULATION_ID_CDR_LE,1)", true, {0, 0}, {0, 0}, {1, 0}, nullptr},
        {zero, "(6,1)", false, {0, 0}, {0, 0}, {0, 0}, nullptr},
        /* A number beyond 32 bits saturates: never its low bits, 0 or 1 here. */
        {zero, "(7,4294967296) (1,4294967297)", true, {0, 0}, {0, 0}, {INT32_MAX, INT32_MAX}, nullptr},
        {zero, "(1,-4294967295)", true, {0, 0}, {0, 0}, {INT32_MIN, 0}, nullptr},
    };
    for (const auto &c : cases) {
        PsSettingsWriter w;
        w.add(c.name, c.value);
        QELEncapsulationInfo infos[2] = {{1}, {7}};
        PsServiceLogCapture log;
        EXPECT_EQ(c.ok, PRESPsService_getEncapsulationInfoFromProperties(nullptr, infos, 2, &w.writer) != 0) << c.value;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(c.lazy[i], infos[i].lazyGet) << c.value << " entry " << i;
            EXPECT_EQ(c.immediate[i], infos[i].immediateReturn) << c.value << " entry " << i;
            EXPECT_EQ(c.zeroCopy[i], infos[i].zeroCopy) << c.value << " entry " << i;
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.value << ": " << log.output();
        }
    }
}

TEST(PsServiceWriterSettingsTest, ALongBufferSettingIsReadInAHeapBuffer)
{
    std::string value;
    while (value.size() < 600) {
        value += "(1,LAZY) ";
    }
    value += "(7,LAZY)";
    PsSettingsWriter w;
    PRESProperty entries[1];
    std::vector<char> strings(1024);
    w.writer.property = {1, 0, entries, (int32_t)strings.size(), 0, strings.data()};
    w.add("dds.data_writer.history.memory_manager.fast_pool.buffer_get_mode", value.c_str());
    QELEncapsulationInfo infos[2] = {{1}, {7}};
    ASSERT_TRUE(PRESPsService_getEncapsulationInfoFromProperties(nullptr, infos, 2, &w.writer));
    EXPECT_EQ(1, infos[0].lazyGet);
    EXPECT_EQ(1, infos[1].lazyGet);
}

} // namespace

namespace {

uint32_t psSettingsSampleSize(PRESTypePluginEndpointData, QELBool header, QELCdrEncapsulationId id, uint32_t alignment)
{
    /* A size per encapsulation; the largest is in the second setting's second id and above 2^31. */
    return alignment != 0 || !header ? 0 : (id == 7 ? 0x80000010u : 100u + id);
}

TEST(PsServiceWriterSettingsTest, TheLargestSampleOverEveryListedEncapsulation)
{
    PRESTypePlugin plugin = {};
    plugin.get_serialized_sample_max_size = psSettingsSampleSize;
    PRESTransportEncapsulationProperty settings[2] = {};
    settings[0].encapsulationCount = 1;
    settings[0].encapsulation[0] = 1;
    settings[1].encapsulationCount = 2;
    settings[1].encapsulation[0] = 3;
    settings[1].encapsulation[1] = 7;
    EXPECT_EQ(0x80000010u, PRESPsService_getSerializedSampleMaxSize(2, settings, &plugin, nullptr));
    EXPECT_EQ(101u, PRESPsService_getSerializedSampleMaxSize(1, settings, &plugin, nullptr));
    EXPECT_EQ(0u, PRESPsService_getSerializedSampleMaxSize(0, settings, &plugin, nullptr));
}

} // namespace

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;
typedef std::vector<unsigned char> Bytes;

/* A little-endian batch sample with one encapsulation, its header already written. */
struct BatchUnderTest {
    char payload[64];
    char infos[160];
    HUVA_WriterHistory_SerializedData element;
    PRESWriterHistoryDriverBatchStatus status;
    HUVA_WriterHistory_Sample batch;
    QELCdrStream dataStream;
    QELCdrStream infoStream;
    QELCdrStream *dataStreams[1];

    BatchUnderTest()
    {
        memset(payload, 0, sizeof(payload));
        memset(infos, 0, sizeof(infos));
        const char header[4] = {0x00, 0x01, 0x00, 0x00};
        memcpy(payload, header, 4);
        element = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, 4, payload};
        memset(&status, 0, sizeof(status));
        memset(&batch, 0, sizeof(batch));
        batch.kind = HUVA_WRITER_HISTORY_KIND_BATCH;
        batch.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
        batch.historySn = {0, 1};
        batch.serializedData = &element;
        batch.inlineBatchSampleInfoData = {4, infos};
        batch.batchSampleInfoData = &batch.inlineBatchSampleInfoData;
        batch.batchStatus = &status;
        QELCdrStream_init(&dataStream);
        QELCdrStream_setBuffer(&dataStream, payload, sizeof(payload));
        QELCdrStream_setEndianness(&dataStream, 1);
        QELCdrStream_incrementCurrentPosition(&dataStream, 4);
        dataStream.alignmentOrigin = dataStream.currentPosition;
        QELCdrStream_init(&infoStream);
        QELCdrStream_setBuffer(&infoStream, infos, sizeof(infos));
        QELCdrStream_setEndianness(&infoStream, 1);
        QELCdrStream_incrementCurrentPosition(&infoStream, 4);
        dataStreams[0] = &dataStream;
    }

    int32_t add(DriverUnderTest &fixture, uint32_t previous, uint32_t sn, int32_t key, const QELNtpTime *timestamp,
                int32_t samplesInBatch, int32_t maxPayloadBytes)
    {
        TestSample sample = {key, 5};
        HUVA_WriterHistory_SampleKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        keyHash.value[3] = (unsigned char)key;
        keyHash.length = 16;
        REDASequenceNumber previousSn = {0, previous}, thisSn = {0, sn};
        return PRESWriterHistoryDriver_initializeSampleInBatch(
            &fixture.store.callbacks, &batch, &previousSn, &thisSn, nullptr, &keyHash, timestamp, nullptr, nullptr,
            nullptr, &sample, 0x02 | 0x08, 1, 0, -1, maxPayloadBytes, samplesInBatch, dataStreams, &infoStream);
    }

    Bytes info(int32_t from, int32_t to) const { return Bytes(infos + from, infos + to); }
};

Bytes KeyHashParameter(int key)
{
    Bytes out(20, 0);
    out[0] = 0x70;
    out[2] = 0x10;
    out[7] = (unsigned char)key;
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(WriterHistoryDriverBatch, SampleInfosCarryTimestampOffsetAndASentinelOfLengthZero)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    BatchUnderTest b;
    const QELNtpTime timestamp = {1, 2};
    ASSERT_EQ(b.add(fixture, 1, 1, 0x21, &timestamp, 0, -1), 0);
    ASSERT_EQ(b.add(fixture, 1, 3, 0x22, nullptr, 1, -1), 0);

    const Bytes first = Join({{0x00, 0x0B, 0x0C, 0x00, 0x08, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0},
                              KeyHashParameter(0x21),
                              {0x01, 0x00, 0x00, 0x00}});
    const Bytes second = Join(
        {{0x00, 0x0E, 0x08, 0x00, 0x08, 0, 0, 0, 0x02, 0, 0, 0}, KeyHashParameter(0x22), {0x01, 0x00, 0x00, 0x00}});
    const int32_t firstEnd = 4 + (int32_t)first.size();
    EXPECT_EQ(b.info(4, firstEnd), first);
    EXPECT_EQ(b.info(firstEnd, firstEnd + (int32_t)second.size()), second);
    EXPECT_EQ(b.batch.inlineBatchSampleInfoData.length, firstEnd + (int32_t)second.size());

    const Bytes payload = {0x00, 0x01, 0x00, 0x00, 0x21, 0, 0, 0, 5, 0, 0, 0, 0x22, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(b.element.length, 20);
    EXPECT_EQ(Bytes(b.payload, b.payload + 20), payload);
    EXPECT_EQ(b.status.lastSn.low, 3u);

    ASSERT_EQ(PRESWriterHistoryDriver_closeBatch(&fixture.store.callbacks, &b.batch), 0);
    EXPECT_EQ(b.batch.batchLastSnOffset, 2);
    uint32_t listLength = 0;
    memcpy(&listLength, b.infos, 4);
    EXPECT_EQ(listLength, (uint32_t)(first.size() + second.size())) << "little-endian list length without the word";
}

TEST(WriterHistoryDriverBatch, FirstSampleIsAcceptedOverTheLimitButNotTheNext)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    BatchUnderTest b;
    EXPECT_EQ(b.add(fixture, 1, 1, 1, nullptr, 0, 4), 0);
    EXPECT_EQ(b.add(fixture, 1, 2, 2, nullptr, 1, 4), HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL);
}

TEST(WriterHistoryDriverBatch, CloseTakesTheOffsetAcrossTheHighWordAndRefusesOneBeyond31Bits)
{
    struct Case {
        REDASequenceNumber first;
        REDASequenceNumber last;
        int32_t result;
        int32_t offset;
    };
    const Case cases[] = {
        {{0, 0xFFFFFFFFu}, {1, 1}, 0, 2},                          /* the low word wraps inside the batch */
        {{0x7FFFFFFE, 0xFFFFFFF0u}, {0x7FFFFFFF, 0x0Fu}, 0, 0x1F}, /* the same near the top of the range */
        {{1, 0}, {1, 0x7FFFFFFFu}, 0, 0x7FFFFFFF},
        {{1, 0}, {1, 0x80000000u}, 2, -1},
        {{0, 0xFFFFFFFFu}, {2, 0}, 2, -1},
        {{1, 5}, {1, 4}, 2, -1}, /* a last number below the first */
    };
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        ASSERT_NE(fixture.create(), nullptr);
        BatchUnderTest b;
        b.batch.historySn = c.first;
        b.status.lastSn = c.last;
        b.batch.batchLastSnOffset = -1;
        PresCapture capture;
        EXPECT_EQ(PRESWriterHistoryDriver_closeBatch(&fixture.store.callbacks, &b.batch), c.result) << c.last.low;
        EXPECT_EQ(c.offset, b.batch.batchLastSnOffset) << c.last.low;
        EXPECT_EQ(c.result != 0, capture.contains("batch sn offset too big\n")) << c.last.low;
    }
}

TEST(WriterHistoryDriverBatch, InvalidatingASampleTwiceCountsItOnce)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    BatchUnderTest b;
    ASSERT_EQ(b.add(fixture, 1, 1, 1, nullptr, 0, -1), 0);
    ASSERT_EQ(b.add(fixture, 1, 2, 2, nullptr, 1, -1), 0);
    b.batch.batchSampleCount = 2;
    for (int round = 0; round < 2; ++round) {
        REDABuffer cursor = {b.batch.inlineBatchSampleInfoData.length - 4, b.infos + 4};
        ASSERT_EQ(PRESWriterHistoryDriver_finalizeBatchSample(&fixture.store.callbacks, &b.batch, &cursor, 1, 1), 0);
        EXPECT_EQ(cursor.pointer, b.infos + 4) << "a skip leaves the cursor";
    }
    EXPECT_EQ(b.batch.batchSampleCount, 1);
    const int32_t infoSize = (b.batch.inlineBatchSampleInfoData.length - 4) / 2;
    EXPECT_EQ(b.infos[4 + 1] & 0x10, 0) << "the first sample stays valid";
    EXPECT_EQ(b.infos[4 + infoSize + 1] & 0x10, 0x10);

    REDABuffer cursor = {b.batch.inlineBatchSampleInfoData.length - 4, b.infos + 4};
    ASSERT_EQ(PRESWriterHistoryDriver_finalizeBatchSample(&fixture.store.callbacks, &b.batch, &cursor, 1, 0), 0);
    EXPECT_EQ(b.batch.batchSampleCount, 0);
    EXPECT_EQ(cursor.pointer, b.infos + 4 + infoSize) << "without a skip the cursor moves past the walked info";

    REDABuffer truncated = {3, b.infos + 4};
    PresCapture capture;
    EXPECT_EQ(PRESWriterHistoryDriver_finalizeBatchSample(&fixture.store.callbacks, &b.batch, &truncated, 1, 0), 1);
    EXPECT_TRUE(capture.contains("error deserializing batch sample info\n"));
}

struct RateCase {
    const char *name;
    QELNtpTime elapsed;
    int32_t expected;
};

TEST(WriterHistoryDriverBatch, AdaptiveBatchSizeFollowsTheWriteRate)
{
    /* 100 samples per evaluation between 10 and 10000 per second, 32725 bytes: a step of 3 bytes. */
    const RateCase cases[] = {
        {"no time elapsed", {0, 0}, 32725},
        {"a second or more", {1, 0}, 1},
        {"1000 per second", {0, 0x1999999Au}, (1000 - 10) * 3},
        {"200 per second", {0, 0x80000000u}, (200 - 10) * 3},
        {"10000 per second", {0, 0x028F5C29u}, 32725},
        {"10 per second or fewer", {0, 0xFFFFFFFFu}, 1},
    };
    for (const RateCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.turboModeEnabled = 1;
        ASSERT_NE(fixture.create(), nullptr);
        EXPECT_EQ(fixture.driver->currentBatchMaxDataBytes, 1) << "turbo mode starts at one byte";
        EXPECT_EQ(fixture.driver->turboStep, 3);
        fixture.driver->turboLastEvaluation = {100, 0};
        QELNtpTime now = {100 + c.elapsed.sec, c.elapsed.frac};
        PRESWriterHistoryDriver_adaptBatchSize(fixture.driver, &now);
        EXPECT_EQ(fixture.driver->currentBatchMaxDataBytes, c.expected) << c.name;
        EXPECT_EQ(fixture.driver->turboLastEvaluation.sec, now.sec) << c.name;
    }
}

TEST(WriterHistoryDriverBatch, AdaptiveStepTakesTheFrequencySpanOfAnyTwoPropertyValues)
{
    /* The frequencies are property values: any two 32-bit numbers, whose difference may not fit 32 bits. */
    struct SpanCase {
        int32_t minimum;
        int32_t maximum;
        int32_t step;
    };
    const SpanCase cases[] = {
        {-1, INT32_MAX, 1}, {INT32_MIN, INT32_MAX, 1}, {INT32_MIN, 0, 1}, {0, 10908, 3}, {INT32_MAX, INT32_MIN, 32725},
    };
    for (const SpanCase &c : cases) {
        DriverUnderTest fixture;
        fixture.property.turboModeEnabled = 1;
        fixture.property.turboMaxDataBytes = 32725;
        fixture.property.turboFrequencyMin = c.minimum;
        fixture.property.turboFrequencyMax = c.maximum;
        ASSERT_NE(fixture.create(), nullptr);
        EXPECT_EQ(fixture.driver->turboStep, c.step) << c.minimum << " to " << c.maximum;
    }
}

} // namespace

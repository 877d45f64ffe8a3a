#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "pres/common/PRESLog.h"
#include "reda/FastBufferPool.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace writer_history_driver_sample_test {

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

const unsigned char kKeyHash[16] = {0x00, 0x00, 0x00, 0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

/* A session sample as a store would hand it to initializeSample. */
struct SampleUnderTest {
    REDAFastBufferPool *inlineQosPool;
    char payload[64];
    HUVA_WriterHistory_SerializedData element;
    HUVA_WriterHistory_Sample sample;
    char keyBytes[8];
    HUVA_WriterHistory_Instance instance;

    explicit SampleUnderTest(int32_t kind)
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        inlineQosPool = REDAFastBufferPool_new(268, 4, &property);
        memset(payload, 0xEE, sizeof(payload));
        element = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, (int32_t)sizeof(payload), payload};
        memset(&sample, 0, sizeof(sample));
        sample.kind = kind;
        sample.sn = {0, 1};
        sample.coherentSetSn = {-1, 0xFFFFFFFFu};
        memcpy(sample.keyHash.value, kKeyHash, 16);
        sample.keyHash.length = 16;
        sample.serializedData = &element;
        sample.inlineQosPool = inlineQosPool;
        /* The instance's serialized key: CDR little-endian header and the key 42. */
        const char key[8] = {0x00, 0x01, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
        memcpy(keyBytes, key, sizeof(keyBytes));
        memset(&instance, 0, sizeof(instance));
        instance.inlineKeyData = {8, keyBytes};
        instance.keyData = &instance.inlineKeyData;
    }
    ~SampleUnderTest()
    {
        if (sample.inlineQos != nullptr) {
            REDAFastBufferPool_returnBuffer(inlineQosPool, sample.inlineQos);
        }
        REDAFastBufferPool_delete(inlineQosPool);
    }
    std::vector<unsigned char> inlineQos() const
    {
        return std::vector<unsigned char>(sample.inlineQos, sample.inlineQos + sample.inlineQosLength);
    }
};

std::vector<unsigned char> Bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> out;
    for (int v : values) {
        out.push_back((unsigned char)v);
    }
    return out;
}

std::vector<unsigned char> Concat(std::vector<unsigned char> a, const std::vector<unsigned char> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<unsigned char> kHash(kKeyHash, kKeyHash + 16);

struct InlineQosCase {
    const char *name;
    int32_t kind;
    int32_t endianness;
    std::vector<unsigned char> expected;
    int32_t lengthBeforeSentinel;
    uint8_t flags;
};

class InlineQosOfKinds : public ::testing::TestWithParam<InlineQosCase> {};

TEST_P(InlineQosOfKinds, ListsParametersInOrderWithTheSentinelOfLengthOne)
{
    const InlineQosCase &c = GetParam();
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    SampleUnderTest s(c.kind);
    TestSample data = {42, 7};
    const void *userData = c.kind == HUVA_WRITER_HISTORY_KIND_WRITE ? &data : nullptr;

    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1,
                                                       c.endianness, nullptr, nullptr, 0, nullptr, userData),
              0);

    EXPECT_EQ(s.inlineQos(), c.expected);
    EXPECT_EQ(s.sample.inlineQosLength, (int32_t)c.expected.size());
    EXPECT_EQ(s.sample.inlineQosLengthBeforeSentinel, c.lengthBeforeSentinel);
    EXPECT_EQ(s.sample.flags, c.flags);
    EXPECT_EQ(s.sample.trailingParameterEnd, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InlineQosOfKinds,
    ::testing::Values(
        InlineQosCase{"WriteLittleEndian", HUVA_WRITER_HISTORY_KIND_WRITE, 1,
                      Concat(Concat(Bytes({0x70, 0x00, 0x10, 0x00}), kHash), Bytes({0x01, 0x00, 0x01, 0x00})), 20,
                      0x01 | 0x02 | 0x04},
        InlineQosCase{"WriteBigEndian", HUVA_WRITER_HISTORY_KIND_WRITE, 0,
                      Concat(Concat(Bytes({0x00, 0x70, 0x00, 0x10}), kHash), Bytes({0x00, 0x01, 0x00, 0x01})), 20,
                      0x02 | 0x04},
        InlineQosCase{"DisposeLittleEndian", HUVA_WRITER_HISTORY_KIND_DISPOSE, -1,
                      Concat(Concat(Bytes({0x70, 0x00, 0x10, 0x00}), kHash),
                             Bytes({0x71, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00})),
                      28, 0x01 | 0x02 | 0x08},
        InlineQosCase{"UnregisterBigEndian", HUVA_WRITER_HISTORY_KIND_UNREGISTER, 0,
                      Concat(Concat(Bytes({0x00, 0x70, 0x00, 0x10}), kHash),
                             Bytes({0x00, 0x71, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01})),
                      28, 0x02},
        InlineQosCase{"DisposeUnregisterLittleEndian", HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER, 1,
                      Concat(Concat(Bytes({0x70, 0x00, 0x10, 0x00}), kHash),
                             Bytes({0x71, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00})),
                      28, 0x01 | 0x02 | 0x08}),
    [](const ::testing::TestParamInfo<InlineQosCase> &info) { return std::string(info.param.name); });

/* A related epoch closes the list, after the related source GUID, as two words in the stream's byte order. */
TEST(WriterHistoryDriverSample, TheRelatedEpochFollowsTheRelatedGuidsInTheStreamsOrder)
{
    const std::vector<unsigned char> guid = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    struct Case {
        int32_t endianness;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {1,
         Concat(Concat(Concat(Concat(Bytes({0x70, 0x00, 0x10, 0x00}), kHash), Bytes({0x12, 0x80, 0x10, 0x00})), guid),
                Bytes({0x20, 0x80, 0x08, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}))},
        {0,
         Concat(Concat(Concat(Concat(Bytes({0x00, 0x70, 0x00, 0x10}), kHash), Bytes({0x80, 0x12, 0x00, 0x10})), guid),
                Bytes({0x80, 0x20, 0x00, 0x08, 0, 0, 0, 1, 0, 0, 0, 2, 0x00, 0x01, 0x00, 0x01}))},
    };
    for (const Case &c : cases) {
        DriverUnderTest fixture;
        ASSERT_NE(fixture.create(), nullptr);
        SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_WRITE);
        TestSample data = {42, 7};
        HUVA_WriterHistory_RelatedIdentity related;
        memset(&related, 0, sizeof(related));
        related.relatedSourceGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x0D0E0F10u};
        related.relatedEpoch = {1, 2};
        ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1,
                                                           c.endianness, nullptr, nullptr, 0, &related, &data),
                  0);
        EXPECT_EQ(c.expected, s.inlineQos()) << c.endianness;
        EXPECT_EQ((int32_t)c.expected.size() - 4, s.sample.inlineQosLengthBeforeSentinel) << c.endianness;
    }
}

TEST(WriterHistoryDriverSample, WritePayloadIsTheSerializedSampleAndDisposePayloadTheInstanceKey)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    TestSample data = {42, 7};
    SampleUnderTest write(HUVA_WRITER_HISTORY_KIND_WRITE);
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &write.sample, &write.instance, 1, 1,
                                                       nullptr, nullptr, 0, nullptr, &data),
              0);
    const unsigned char writePayload[] = {0x00, 0x01, 0x00, 0x00, 0x2A, 0, 0, 0, 0x07, 0, 0, 0};
    ASSERT_EQ(write.element.length, 12);
    EXPECT_EQ(memcmp(write.payload, writePayload, sizeof(writePayload)), 0);
    EXPECT_EQ(write.sample.userData, &data);

    SampleUnderTest dispose(HUVA_WRITER_HISTORY_KIND_DISPOSE);
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &dispose.sample, &dispose.instance, 1,
                                                       1, nullptr, nullptr, 0, nullptr, nullptr),
              0);
    ASSERT_EQ(dispose.element.length, 8);
    EXPECT_EQ(memcmp(dispose.payload, dispose.keyBytes, 8), 0);
}

TEST(WriterHistoryDriverSample, WriteWithoutDataKeepsAPayloadSerializedBefore)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_WRITE);
    s.element.length = 20; /* produced earlier by deferred serialization */
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 1, nullptr,
                                                       nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(s.element.length, 20);
    EXPECT_EQ((unsigned char)s.payload[0], 0xEE);
    EXPECT_EQ(s.sample.inlineQosLength, 24) << "the inline QoS is still built";
}

TEST(WriterHistoryDriverSample, EmptyDisposePayloadsCarryTheKeyOnlyAsKeyHash)
{
    DriverUnderTest fixture;
    fixture.property.disableSerializeKeyInDispose = 1;
    ASSERT_NE(fixture.create(), nullptr);
    SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_DISPOSE);
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 1, nullptr,
                                                       nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(s.element.length, 0);
    EXPECT_EQ(s.sample.flags & 0x08, 0);
    EXPECT_EQ(s.sample.inlineQosLength, 32);
}

TEST(WriterHistoryDriverSample, NoReasonForInlineQosLeavesItEmpty)
{
    int32_t savedKind = TestType::keyKind();
    TestType::keyKind() = PRES_TYPEPLUGIN_NO_KEY;
    {
        DriverUnderTest fixture;
        ASSERT_NE(fixture.create(), nullptr);
        SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_WRITE);
        TestSample data = {1, 2};
        ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 1,
                                                           nullptr, nullptr, 0, nullptr, &data),
                  0);
        EXPECT_EQ(s.sample.inlineQosLength, 0);
        EXPECT_EQ(s.sample.flags & 0x02, 0);
        EXPECT_EQ(s.sample.inlineQos, nullptr);
    }
    TestType::keyKind() = savedKind;
}

TEST(WriterHistoryDriverSample, OriginalWriterInfoOfTheLocalWriterIsLeftOutButARelatedOneIsKept)
{
    DriverUnderTest fixture;
    fixture.property.disableInlineKeyHash = 1;
    ASSERT_NE(fixture.create(), nullptr);
    TestSample data = {42, 7};
    HUVA_WriterHistory_OriginalWriterInfo local = {TestWriterGuid(), {0, 5}};
    HUVA_WriterHistory_OriginalWriterInfo related = {TestWriterGuid(), {0, 6}};

    SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_WRITE);
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 0, &local,
                                                       &related, 0, nullptr, &data),
              0);
    /* 0x800F: GUID in network order, then the SN high and low in the stream's order. */
    const std::vector<unsigned char> expected = {0x80, 0x0F, 0x00, 0x18, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(s.inlineQos(), expected);
}

TEST(WriterHistoryDriverSample, RemovableLastParameterIsDroppedByMovingTheSentinel)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_WRITE);
    s.sample.coherentSetSn = {0, 3};
    TestSample data = {42, 7};
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 1, nullptr,
                                                       nullptr, 0, nullptr, &data),
              0);
    /* coherent set (12) + key hash (20) + sentinel (4). */
    ASSERT_EQ(s.sample.inlineQosLength, 36);
    /* Marked removable as if the 12-octet coherent-set parameter were last: its end plus a sentinel. */
    s.sample.trailingParameterEnd = 16;
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 0, 1, nullptr,
                                                       nullptr, 0, nullptr, nullptr),
              0);
    EXPECT_EQ(s.sample.inlineQosLength, 4);
    EXPECT_EQ(s.sample.inlineQosLengthBeforeSentinel, 0);
    EXPECT_EQ(s.sample.trailingParameterEnd, -1);
    const std::vector<unsigned char> sentinel = {0x01, 0x00, 0x01, 0x00};
    EXPECT_EQ(s.inlineQos(), sentinel);
}

TEST(WriterHistoryDriverSample, UnknownKindIsAPrecondition)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    SampleUnderTest s(7);
    PresCapture capture;
    EXPECT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 1, nullptr,
                                                       nullptr, 0, nullptr, nullptr),
              1);
    EXPECT_TRUE(capture.contains("!precondition\n"));
}

TEST(WriterHistoryDriverSample, ExtraStatusBitsGoToTheHighHalf)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    SampleUnderTest s(HUVA_WRITER_HISTORY_KIND_DISPOSE);
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, &s.instance, 1, 0, nullptr,
                                                       nullptr, 0x8, nullptr, nullptr),
              0);
    EXPECT_EQ(s.sample.statusInfo, 0x00080001u);
}

} // namespace

} // namespace writer_history_driver_sample_test

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

/*
 * Deferred serialization: the protocol asks for the bytes of a sample stored
 * without them, into a buffer the store lends; the bytes are those an eager
 * serialization makes (the sample for a write, the instance's key otherwise).
 */

namespace writer_history_driver_serialize_test {

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* The store's lent buffers: one of a size the test sets, handed out and given back. */
struct LentBuffer {
    char bytes[64];
    int32_t size = (int32_t)sizeof(bytes);
    int32_t lent = 0;
    int32_t returned = 0;
    int32_t fail = 0;
    HUVA_WriterHistory_BufferParams params = {-1, -1};
};

LentBuffer &lentBuffer()
{
    static LentBuffer buffer;
    return buffer;
}

int32_t GetBuffer(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_SerializedData *buffer, HUVA_WriterHistory_Handle,
                  const void *, const HUVA_WriterHistory_BufferParams *params)
{
    LentBuffer &lent = lentBuffer();
    if (lent.fail) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    lent.params = *params;
    ++lent.lent;
    memset(lent.bytes, 0xEE, sizeof(lent.bytes));
    buffer->buffer = lent.bytes;
    buffer->length = lent.size;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t ReturnBuffer(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_SerializedData *buffer, HUVA_WriterHistory_Handle,
                     int32_t)
{
    EXPECT_EQ(lentBuffer().bytes, buffer->buffer);
    ++lentBuffer().returned;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

struct SerializeFixture {
    DriverUnderTest fixture;
    HUVA_WriterHistory_Sample sample;
    HUVA_WriterHistory_Instance instance;
    char key[8] = {0x00, 0x01, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
    TestSample data = {42, 7};

    SerializeFixture()
    {
        lentBuffer() = LentBuffer();
        fixture.store.table.get_serialization_buffer = GetBuffer;
        fixture.store.table.return_serialization_buffer = ReturnBuffer;
        memset(&sample, 0, sizeof(sample));
        memset(&instance, 0, sizeof(instance));
        instance.inlineKeyData = {(int32_t)sizeof(key), key};
        instance.keyData = &instance.inlineKeyData;
        sample.instance = &instance;
    }
    std::vector<unsigned char> serialized(const HUVA_WriterHistory_SerializedData &buffer) const
    {
        return std::vector<unsigned char>((const unsigned char *)buffer.buffer,
                                          (const unsigned char *)buffer.buffer + buffer.length);
    }
};

} // namespace

TEST(WriterHistoryDriverSerialize, AStoredSampleIsSerializedIntoTheLentBufferAsAnEagerWriteWouldBe)
{
    struct Case {
        const char *name;
        int32_t kind;
        bool withData;
        uint32_t flags;
        int32_t encapsulation;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {"write, little endian",
         HUVA_WRITER_HISTORY_KIND_WRITE,
         true,
         HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN,
         QEL_CDR_ENCAPSULATION_ID_CDR_LE,
         {0x00, 0x01, 0x00, 0x00, 0x2A, 0, 0, 0, 0x07, 0, 0, 0}},
        {"write, big endian",
         HUVA_WRITER_HISTORY_KIND_WRITE,
         true,
         0,
         QEL_CDR_ENCAPSULATION_ID_CDR_BE,
         {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0x2A, 0, 0, 0, 0x07}},
        {"dispose: the instance's key",
         HUVA_WRITER_HISTORY_KIND_DISPOSE,
         false,
         HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN,
         QEL_CDR_ENCAPSULATION_ID_CDR_LE,
         {0x00, 0x01, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        SerializeFixture s;
        ASSERT_NE(nullptr, s.fixture.create()) << c.name;
        s.sample.kind = c.kind;
        s.sample.flags = c.flags;
        s.sample.userData = c.withData ? &s.data : nullptr;
        HUVA_WriterHistory_SerializedData buffer = {(uint16_t)c.encapsulation, 0, nullptr};
        ASSERT_TRUE(PRESWriterHistoryDriver_serializeSample(s.fixture.driver, &buffer, &s.sample, c.encapsulation))
            << c.name;
        EXPECT_EQ(c.expected, s.serialized(buffer)) << c.name;
        EXPECT_EQ(c.encapsulation, lentBuffer().params.encapsulationId) << c.name;
        EXPECT_EQ(c.kind, lentBuffer().params.kind) << c.name;
        ASSERT_TRUE(PRESWriterHistoryDriver_returnSerializationBuffer(s.fixture.driver, &buffer, c.encapsulation))
            << c.name;
        EXPECT_EQ(1, lentBuffer().returned) << c.name;
    }
}

/*
 * A failure after the store lent its buffer gives the buffer back and leaves the element without payload: no one
 * else returns it, as a failed serialization hands nothing over, and a kept pointer and capacity would read as the
 * sample's bytes to its next send or filter.
 */
TEST(WriterHistoryDriverSerialize, ABufferTooSmallOrNotLentFails)
{
    struct Case {
        const char *name;
        bool withData;
        int32_t size;
        int32_t fail;
        int32_t returned;
    };
    const Case cases[] = {
        {"no buffer lent", true, 64, 1, 0},
        {"sample larger than the buffer", true, 8, 0, 1},
        {"key larger than the buffer", false, 4, 0, 1},
    };
    for (const Case &c : cases) {
        SerializeFixture s;
        ASSERT_NE(nullptr, s.fixture.create()) << c.name;
        lentBuffer().size = c.size;
        lentBuffer().fail = c.fail;
        s.sample.kind = c.withData ? HUVA_WRITER_HISTORY_KIND_WRITE : HUVA_WRITER_HISTORY_KIND_DISPOSE;
        s.sample.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
        s.sample.userData = c.withData ? &s.data : nullptr;
        HUVA_WriterHistory_SerializedData buffer = {(uint16_t)QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0, nullptr};
        PresCapture log;
        EXPECT_FALSE(PRESWriterHistoryDriver_serializeSample(s.fixture.driver, &buffer, &s.sample,
                                                             QEL_CDR_ENCAPSULATION_ID_CDR_LE))
            << c.name;
        EXPECT_FALSE(log.text().empty()) << c.name;
        EXPECT_EQ(c.returned, lentBuffer().returned) << c.name;
        EXPECT_EQ(nullptr, buffer.buffer) << c.name;
        EXPECT_EQ(0, buffer.length) << c.name;
        for (int32_t i = c.size; i < (int32_t)sizeof(lentBuffer().bytes); ++i) {
            ASSERT_EQ((char)0xEE, lentBuffer().bytes[i]) << c.name << ": written past the lent buffer at " << i;
        }
    }
}

} // namespace writer_history_driver_serialize_test

namespace writer_history_driver_serialize_test {

namespace {

uint32_t &sizeEstimate()
{
    static uint32_t value = 0;
    return value;
}

uint32_t EstimatedSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId, uint32_t, const void *)
{
    return sizeEstimate();
}

} // namespace

/*
 * Before a write the driver measures a sample only when it may exceed the floor, and then by serializing it: the
 * length is what the sample takes (12 octets here), not the type plug-in's estimate, which only sizes the buffer.
 */
TEST(WriterHistoryDriverSerialize, AUserSampleIsMeasuredByItsSerializationWhenItMayExceedTheFloor)
{
    struct Case {
        const char *name;
        uint32_t maxSize;
        bool estimates;
        uint32_t estimate;
        int32_t floor;
        int32_t expected;
    };
    const Case cases[] = {
        {"the type's largest sample fits", 12, true, 4000, 12, 0},
        {"the estimate fits", 4000, true, 12, 12, 0},
        {"no estimate", 4000, false, 0, 8, 0},
        {"an estimate above the floor: the serialized length", 4000, true, 4000, 8, 12},
        {"an estimate above a floor the sample fits: its length all the same", 4000, true, 40, 12, 12},
    };
    const uint32_t savedMax = TestType::maxSize();
    for (const Case &c : cases) {
        TestType::maxSize() = c.maxSize;
        sizeEstimate() = c.estimate;
        DriverUnderTest fixture;
        fixture.encapsulations = {QELEncapsulationInfo{QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0}};
        if (c.estimates) {
            fixture.type.get_serialized_sample_size = EstimatedSize;
        }
        ASSERT_NE(nullptr, fixture.create()) << c.name;
        TestSample data = {42, 7};
        int32_t lengths[1] = {-1};
        ASSERT_TRUE(PRESWriterHistoryDriver_getSerializedLengthsAbove(fixture.driver, lengths, c.floor, &data))
            << c.name;
        EXPECT_EQ(c.expected, lengths[0]) << c.name;
    }
    TestType::maxSize() = savedMax;
}

} // namespace writer_history_driver_serialize_test

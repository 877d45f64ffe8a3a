#include <gtest/gtest.h>

#include <vector>

#include "xcdr/TestBinding.h"
#include "xcdr/TypePlugin.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct Pair {
    int32_t a;
    int32_t b;
};

class TypePluginDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELXCdrProgramSetParameters p = {};
        p.generateXcdr1 = p.generateXcdr2 = p.generateLittleEndian = p.generateBigEndian = 1;
        p.generateFullSample = p.generateKeyOnly = 1;
        p.resolveAliases = p.enumAsPrimitive = 1;
        p.externalStride = 4;
        for (int i = 0; i < 2; ++i) {
            types[i] = tcNew(DDS_TK_STRUCT | (i == 0 ? QEL_CDR_TYPECODE_FLAG_FINAL : QEL_CDR_TYPECODE_FLAG_MUTABLE), "Pair");
            tcAddMember(types[i], "a", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
            tcAddMember(types[i], "b", tcPrimitive(DDS_TK_LONG));
            binding.bind(types[i], sizeof(Pair), {offsetof(Pair, a), offsetof(Pair, b)});
            const uint32_t kinds = QEL_XCDR_PROGRAM_SERIALIZE | QEL_XCDR_PROGRAM_DESERIALIZE | QEL_XCDR_PROGRAM_SKIP |
                                   QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE | QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE |
                                   QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE | QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY;
            ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(&sets[i], types[i], &p, kinds));
            memset(&plugins[i], 0, sizeof(plugins[i]));
            plugins[i].programs = &sets[i];
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            QELXCdrInterpreterPrograms_finalize(&sets[i]);
            QELCdrTypeCode_delete(types[i]);
        }
    }
    Bytes write(int which, const Pair &sample, QELCdrEncapsulationId id)
    {
        Bytes buffer(64, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        EXPECT_TRUE(QELXCdrTypePlugin_serializeSample(&plugins[which], &sample, &stream, QEL_TRUE, id, QEL_TRUE, nullptr));
        EXPECT_EQ(plugins[which].context.currentProgram, nullptr);
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    TestBinding binding;
    QELCdrTypeCode *types[2] = {};
    QELXCdrInterpreterPrograms sets[2];
    QELXCdrTypePlugin plugins[2];
};

} // namespace

TEST_F(TypePluginDispatch, HeaderFollowsTheTypesExtensibility)
{
    Pair sample = {1, 2};
    Bytes bytes = write(1, sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x00, 0x0B, 0x00, 0x00}));
    EXPECT_EQ(bytes[4], 16); /* DHEADER, little-endian: two EMHEADERs and two longs */
    /* Big-endian: the full executor swaps even though the program allows the fast path. */
    bytes = write(0, sample, QEL_CDR_ENCAPSULATION_ID_CDR_BE);
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST_F(TypePluginDispatch, RoundTripsSkipsAndSizes)
{
    const QELCdrEncapsulationId ids[] = {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                         QEL_CDR_ENCAPSULATION_ID_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE};
    for (int which = 0; which < 2; ++which) {
        for (QELCdrEncapsulationId id : ids) {
            Pair sample = {-5, 77};
            Bytes bytes = write(which, sample, id);
            EXPECT_EQ(QELXCdrTypePlugin_getSerializedSampleSize(&plugins[which], QEL_TRUE, id, 0, &sample), bytes.size());
            uint32_t maximum = QELXCdrTypePlugin_getSerializedSampleMaxSize(&plugins[which], nullptr, QEL_TRUE, id, 0);
            EXPECT_GE(maximum, bytes.size());
            EXPECT_LE(QELXCdrTypePlugin_getSerializedSampleMinSize(&plugins[which], QEL_TRUE, id, 0), bytes.size());

            Pair back = {};
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
            ASSERT_TRUE(QELXCdrTypePlugin_deserializeSample(&plugins[which], &back, &stream, QEL_TRUE, QEL_TRUE, nullptr))
                << which << " " << id;
            EXPECT_EQ(back.a, -5);
            EXPECT_EQ(back.b, 77);

            QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
            ASSERT_TRUE(QELXCdrTypePlugin_skip(&plugins[which], &stream, QEL_TRUE, QEL_TRUE));
            EXPECT_EQ(stream.currentPosition - stream.bufferStart, (long)bytes.size());
        }
    }
}

/*
 * Keys of Pair {@key long a; long b}, final and mutable: the key alone goes
 * out and comes back into the key fields only; a whole serialized sample
 * gives its key, stepping over the other members.
 */
TEST_F(TypePluginDispatch, KeysFromKeyBytesAndFromWholeSamples)
{
    const QELCdrEncapsulationId ids[] = {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                         QEL_CDR_ENCAPSULATION_ID_CDR2_BE, QEL_CDR_ENCAPSULATION_ID_CDR2_LE};
    for (int which = 0; which < 2; ++which) {
        for (QELCdrEncapsulationId id : ids) {
            SCOPED_TRACE(testing::Message() << "type " << which << " id " << id);
            Pair sample = {-5, 77};
            Bytes key(64, 0xEE);
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, (char *)key.data(), (int32_t)key.size());
            ASSERT_TRUE(
                QELXCdrTypePlugin_serializeKey(&plugins[which], &sample, &stream, QEL_TRUE, id, QEL_TRUE, nullptr));
            key.resize((size_t)(stream.currentPosition - stream.bufferStart));
            Bytes whole = write(which, sample, id);
            EXPECT_LT(key.size(), whole.size());

            Pair back = {0, 99};
            QELCdrStream_setBuffer(&stream, (char *)key.data(), (int32_t)key.size());
            ASSERT_TRUE(QELXCdrTypePlugin_deserializeKeySample(&plugins[which], &back, &stream, QEL_TRUE, QEL_TRUE));
            EXPECT_EQ(back.a, -5);
            EXPECT_EQ(back.b, 99);
            EXPECT_EQ(stream.currentPosition - stream.bufferStart, (long)key.size());

            Pair fromWhole = {0, 99};
            QELCdrStream_setBuffer(&stream, (char *)whole.data(), (int32_t)whole.size());
            ASSERT_TRUE(
                QELXCdrTypePlugin_serializedSampleToKey(&plugins[which], &fromWhole, &stream, QEL_TRUE, QEL_TRUE));
            EXPECT_EQ(fromWhole.a, -5);
            EXPECT_EQ(fromWhole.b, 99);
        }
    }
}

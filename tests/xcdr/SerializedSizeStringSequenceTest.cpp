#include <gtest/gtest.h>

#include <vector>

#include "xcdr/ExecutionContext.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"

namespace serialized_size_string_sequence_test {

namespace {

class StringSequenceSize : public ::testing::TestWithParam<bool> {
protected:
    QELXCdrProgram *program(QELCdrTypeCode *type, QELXCdrProgramKind kind)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = 1;
        p.xcdr2 = GetParam() ? 1 : 0;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        p.externalStride = sizeof(void *);
        QELXCdrProgram *result = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
        EXPECT_NE(result, nullptr);
        programs.push_back(result);
        return result;
    }
    uint32_t maximum(QELCdrTypeCode *type, bool *limit)
    {
        QELXCdrExecutionContext context = {};
        uint32_t result = 0;
        EXPECT_TRUE(QELXCdrInterpreter_getSerSampleMaxSize(
            &result, type, program(type, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE), &context));
        *limit = context.sizeLimitReached != 0;
        return result;
    }
    uint32_t written(QELCdrTypeCode *type, const void *sample)
    {
        std::vector<char> buffer(4096, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, 1);
        QELXCdrExecutionContext context = {};
        EXPECT_TRUE(QELXCdrInterpreter_fullSerializeSample(&stream, sample, type,
                                                           program(type, QEL_XCDR_PROGRAM_SERIALIZE), &context));
        return (uint32_t)(stream.currentPosition - stream.bufferStart);
    }
    QELCdrTypeCode *textsType(uint32_t bound)
    {
        QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Texts");
        types.push_back(type);
        tcAddMember(type, "texts", tcBounded(DDS_TK_SEQUENCE, bound, tcBounded(DDS_TK_STRING, 8)));
        tcAddMember(type, "tail", tcPrimitive(DDS_TK_OCTET));
        binding.bind(type, sizeof(Texts), {offsetof(Texts, texts), offsetof(Texts, tail)});
        return type;
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs)
            QELXCdrProgram_delete(p);
        for (QELCdrTypeCode *t : types)
            QELCdrTypeCode_delete(t);
    }

    struct Texts {
        QELXCdrSampleSequence texts;
        uint8_t tail;
    };
    TestBinding binding;
    std::vector<QELXCdrProgram *> programs;
    std::vector<QELCdrTypeCode *> types;
};

/* The largest sample, every text at its bound, is as long as the maximum. */
TEST_P(StringSequenceSize, MaximumIsTheLongestSampleWritten)
{
    QELCdrTypeCode *type = textsType(3);
    char full[3][9] = {"abcdefgh", "ijklmnop", "qrstuvwx"};
    char *items[3] = {full[0], full[1], full[2]};
    Texts sample = {{items, 3, 3}, 7};
    bool limit = true;
    EXPECT_EQ(maximum(type, &limit), written(type, &sample));
    EXPECT_FALSE(limit);
}

/* An unbounded sequence of texts has no maximum: the ceiling, reached without counting each element. */
TEST_P(StringSequenceSize, UnboundedSequenceReachesTheCeiling)
{
    QELCdrTypeCode *type = textsType(QEL_CDR_TYPECODE_UNBOUNDED);
    bool limit = false;
    EXPECT_EQ(maximum(type, &limit), QELXCDR_SIZE_CEILING);
    EXPECT_TRUE(limit);
}

INSTANTIATE_TEST_SUITE_P(Encodings, StringSequenceSize, ::testing::Values(false, true));

} // namespace

} // namespace serialized_size_string_sequence_test

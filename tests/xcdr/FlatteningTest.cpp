#include <gtest/gtest.h>

#include <vector>

#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypeCodeQueries.h"
#include "xcdr/TypePluginProgramGeneration.h"

namespace flattening_test {

namespace {

typedef std::vector<unsigned char> Bytes;

struct Point {
    int32_t x;
    int32_t y;
};
struct Outer {
    int32_t a;
    Point p;
    int32_t b;
};
struct WithArray {
    Point pts[3];
    double d;
};
struct Wide {
    double d;
    int64_t l;
};
struct HoldsWide {
    int32_t head;
    Wide w;
};
struct Padded {
    int8_t c;
    int32_t l;
};
struct HoldsPadded {
    Padded p;
    int32_t tail;
};
struct Flagged {
    uint8_t flag; /* a boolean: values are checked, so no block copy */
    uint8_t pad[3];
    int32_t l;
};
struct HoldsFlagged {
    Flagged f;
};

class Flattening : public ::testing::Test {
protected:
    QELXCdrProgramParameters parameters(bool xcdr2, bool little, bool flatten)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = little;
        p.xcdr2 = xcdr2;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        p.flattenTypes = flatten;
        p.externalStride = sizeof(void *);
        return p;
    }
    QELXCdrProgram *generate(QELCdrTypeCode *type, QELXCdrProgramKind kind, const QELXCdrProgramParameters &p)
    {
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
        EXPECT_NE(program, nullptr);
        if (program != nullptr)
            programs.push_back(program);
        return program;
    }
    Bytes serialize(QELCdrTypeCode *type, const void *sample, const QELXCdrProgramParameters &p)
    {
        QELXCdrProgram *program = generate(type, QEL_XCDR_PROGRAM_SERIALIZE, p);
        if (program == nullptr)
            return Bytes();
        Bytes buffer(512, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, p.littleEndian);
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        EXPECT_TRUE(QELXCdrInterpreter_fullSerializeSample(&stream, sample, type, program, &context));
        buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
        return buffer;
    }
    bool deserialize(QELCdrTypeCode *type, const Bytes &bytes, void *sample, const QELXCdrProgramParameters &p)
    {
        QELXCdrProgram *program = generate(type, QEL_XCDR_PROGRAM_DESERIALIZE, p);
        if (program == nullptr)
            return false;
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, p.littleEndian);
        QELXCdrExecutionContext context = {};
        QELXCdrDeserializeOptions options = {};
        return QELXCdrInterpreter_fullDeserializeSample(sample, &stream, type, program, &options, &context) != 0;
    }
    QELCdrTypeCode *keep(QELCdrTypeCode *t)
    {
        types.push_back(t);
        return t;
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs)
            QELXCdrProgram_delete(p);
        for (QELCdrTypeCode *t : types)
            QELCdrTypeCode_delete(t);
    }

    QELCdrTypeCode *pointType()
    {
        QELCdrTypeCode *point = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Point");
        tcAddMember(point, "x", tcPrimitive(DDS_TK_LONG));
        tcAddMember(point, "y", tcPrimitive(DDS_TK_LONG));
        binding.bind(point, sizeof(Point), {offsetof(Point, x), offsetof(Point, y)});
        return point;
    }
    /* Member types belong to the type that holds them. */
    QELCdrTypeCode *outerType()
    {
        QELCdrTypeCode *outer = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Outer"));
        tcAddMember(outer, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(outer, "p", pointType());
        tcAddMember(outer, "b", tcPrimitive(DDS_TK_LONG));
        binding.bind(outer, sizeof(Outer), {offsetof(Outer, a), offsetof(Outer, p), offsetof(Outer, b)});
        return outer;
    }

    TestBinding binding;
    std::vector<QELCdrTypeCode *> types;
    std::vector<QELXCdrProgram *> programs;
};

} // namespace

TEST_F(Flattening, PlainNestedStructureMergesIntoOneBlock)
{
    QELCdrTypeCode *outer = outerType();
    QELXCdrProgram *flat = generate(outer, QEL_XCDR_PROGRAM_SERIALIZE, parameters(true, true, true));
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->instructionCount, 1u);
    EXPECT_EQ(flat->instructions[0].opcode, 0x40);
    EXPECT_EQ(flat->instructions[0].count, 16u);
    EXPECT_EQ(flat->instructions[0].memoryElementSize, 1);
    EXPECT_EQ(flat->instructions[0].u2.byteLength, 16u);
    EXPECT_TRUE(flat->fastPathAllowed);

    /* Without flattening the nested structure runs its own program. */
    QELXCdrProgram *plain = generate(outer, QEL_XCDR_PROGRAM_SERIALIZE, parameters(true, true, false));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->instructionCount, 3u);
    EXPECT_EQ(plain->instructions[1].opcode, 0x08);
    EXPECT_FALSE(plain->fastPathAllowed);

    /* Big-endian values must be swapped one by one: nothing is flattened. */
    QELXCdrProgram *big = generate(outer, QEL_XCDR_PROGRAM_SERIALIZE, parameters(true, false, true));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->instructions[1].opcode, 0x08);
    /* Skipping needs no swap: the skip program of the big-endian set is one run. */
    QELXCdrProgram *skip = generate(outer, QEL_XCDR_PROGRAM_SKIP, parameters(true, false, true));
    ASSERT_NE(skip, nullptr);
    ASSERT_EQ(skip->instructionCount, 1u);
    EXPECT_EQ(skip->instructions[0].count, 16u);
}

TEST_F(Flattening, ArrayOfPlainStructuresIsOneRun)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "WithArray"));
    tcAddMember(type, "pts", tcArray({3}, pointType()));
    tcAddMember(type, "d", tcPrimitive(DDS_TK_DOUBLE));
    binding.bind(type, sizeof(WithArray), {offsetof(WithArray, pts), offsetof(WithArray, d)});
    QELXCdrProgram *program = generate(type, QEL_XCDR_PROGRAM_SERIALIZE, parameters(false, true, true));
    ASSERT_NE(program, nullptr);
    ASSERT_GE(program->instructionCount, 1u);
    EXPECT_EQ(program->instructions[0].opcode, 0x40);
    EXPECT_EQ(program->instructions[0].count, 24u);
    EXPECT_EQ(program->instructions[0].primitiveKind, (uint32_t)DDS_TK_LONG);
}

TEST_F(Flattening, TypesThatAreNotOneBlockKeepTheirPrograms)
{
    /* Padding between members, a checked boolean, and an 8-aligned structure under a 4-aligned start. */
    QELCdrTypeCode *padded = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Padded");
    tcAddMember(padded, "c", tcPrimitive(DDS_TK_OCTET));
    tcAddMember(padded, "l", tcPrimitive(DDS_TK_LONG));
    binding.bind(padded, sizeof(Padded), {offsetof(Padded, c), offsetof(Padded, l)});
    QELCdrTypeCode *holdsPadded = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "HoldsPadded"));
    tcAddMember(holdsPadded, "p", padded);
    tcAddMember(holdsPadded, "tail", tcPrimitive(DDS_TK_LONG));
    binding.bind(holdsPadded, sizeof(HoldsPadded), {offsetof(HoldsPadded, p), offsetof(HoldsPadded, tail)});

    QELCdrTypeCode *flagged = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Flagged");
    tcAddMember(flagged, "flag", tcPrimitive(DDS_TK_BOOLEAN));
    tcAddMember(flagged, "l", tcPrimitive(DDS_TK_LONG));
    binding.bind(flagged, sizeof(Flagged), {offsetof(Flagged, flag), offsetof(Flagged, l)});
    QELCdrTypeCode *holdsFlagged = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "HoldsFlagged"));
    tcAddMember(holdsFlagged, "f", flagged);
    binding.bind(holdsFlagged, sizeof(HoldsFlagged), {offsetof(HoldsFlagged, f)});

    QELCdrTypeCode *mutablePoint = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "MPoint");
    tcAddMember(mutablePoint, "x", tcPrimitive(DDS_TK_LONG));
    binding.bind(mutablePoint, sizeof(int32_t), {0});
    QELCdrTypeCode *holdsMutable = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "HoldsMutable"));
    tcAddMember(holdsMutable, "m", mutablePoint);
    binding.bind(holdsMutable, sizeof(int32_t), {0});

    for (QELCdrTypeCode *type : {holdsPadded, holdsFlagged, holdsMutable}) {
        SCOPED_TRACE(type->name);
        QELXCdrProgram *program = generate(type, QEL_XCDR_PROGRAM_SERIALIZE, parameters(true, true, true));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->instructions[0].opcode, 0x08);
    }
    uint64_t size = 0;
    EXPECT_FALSE(QELXCdrTypeCode_getFlatSize(padded, 8, 1, 1, QEL_TRUE, &size));
    EXPECT_TRUE(QELXCdrTypeCode_getFlatSize(keep(pointType()), 8, 4, 2, QEL_TRUE, &size));
    EXPECT_EQ(size, 16u);
}

TEST_F(Flattening, AlignmentOfTheRunFollowsTheEncodingVersion)
{
    QELCdrTypeCode *wide = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Wide");
    tcAddMember(wide, "d", tcPrimitive(DDS_TK_DOUBLE));
    tcAddMember(wide, "l", tcPrimitive(DDS_TK_LONGLONG));
    binding.bind(wide, sizeof(Wide), {offsetof(Wide, d), offsetof(Wide, l)});
    QELCdrTypeCode *holds = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "HoldsWide"));
    tcAddMember(holds, "head", tcPrimitive(DDS_TK_LONG));
    tcAddMember(holds, "w", wide);
    binding.bind(holds, sizeof(HoldsWide), {offsetof(HoldsWide, head), offsetof(HoldsWide, w)});
    const HoldsWide sample = {7, {1.5, -3}};
    for (bool xcdr2 : {false, true}) {
        SCOPED_TRACE(xcdr2);
        QELXCdrProgram *program = generate(holds, QEL_XCDR_PROGRAM_SERIALIZE, parameters(xcdr2, true, true));
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->instructionCount, 2u);
        EXPECT_EQ(program->instructions[1].primitiveKind, xcdr2 ? (uint32_t)DDS_TK_LONG : (uint32_t)DDS_TK_LONGLONG);
        EXPECT_EQ(program->instructions[1].count, 16u);
        /* XCDR2 puts the structure right after head; XCDR1 pads to 8. */
        EXPECT_EQ(serialize(holds, &sample, parameters(xcdr2, true, true)),
                  serialize(holds, &sample, parameters(xcdr2, true, false)));
        EXPECT_EQ(serialize(holds, &sample, parameters(xcdr2, true, true)).size(), xcdr2 ? 20u : 24u);
    }
}

TEST_F(Flattening, BytesAndSamplesEqualThoseOfNestedPrograms)
{
    QELCdrTypeCode *outer = outerType();
    const Outer sample = {1, {-2, 3}, 0x01020304};
    for (bool xcdr2 : {false, true}) {
        for (bool little : {true, false}) {
            SCOPED_TRACE(testing::Message() << "xcdr2 " << xcdr2 << " little " << little);
            Bytes flat = serialize(outer, &sample, parameters(xcdr2, little, true));
            EXPECT_EQ(flat, serialize(outer, &sample, parameters(xcdr2, little, false)));
            Outer back = {};
            ASSERT_TRUE(deserialize(outer, flat, &back, parameters(xcdr2, little, true)));
            EXPECT_EQ(memcmp(&back, &sample, sizeof(sample)), 0);
            /* A cut block is refused as a whole. */
            Bytes cut(flat.begin(), flat.end() - 2);
            Outer partial = {};
            EXPECT_FALSE(deserialize(outer, cut, &partial, parameters(xcdr2, little, true)));
        }
    }
}

TEST_F(Flattening, SizesArePrecomputedOnceForSizePrograms)
{
    QELCdrTypeCode *outer = outerType();
    QELXCdrProgramParameters p = parameters(true, true, true);
    QELXCdrProgram *max = generate(outer, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, p);
    QELXCdrProgram *min = generate(outer, QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, p);
    ASSERT_NE(max, nullptr);
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(max->instructionCount, 0u);
    EXPECT_EQ(max->precomputedSize, 16u);
    EXPECT_EQ(min->precomputedSize, 16u);
    QELXCdrExecutionContext context = {};
    uint32_t size = 0;
    ASSERT_TRUE(QELXCdrInterpreter_getSerSampleMaxSize(&size, outer, max, &context));
    EXPECT_EQ(size, 16u);

    /* The acceptance figures: a sequence of at most 1,000,000 doubles. */
    QELCdrTypeCode *seq = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Doubles"));
    tcAddMember(seq, "values", tcBounded(DDS_TK_SEQUENCE, 1000000, tcPrimitive(DDS_TK_DOUBLE)));
    binding.bind(seq, sizeof(QELXCdrSampleSequence), {0});
    QELXCdrProgram *v1 = generate(seq, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, parameters(false, true, true));
    QELXCdrProgram *v2 = generate(seq, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, parameters(true, true, true));
    ASSERT_NE(v1, nullptr);
    ASSERT_NE(v2, nullptr);
    /* XCDR1 minimum sizes depend on the start and stay computed on request. */
    QELXCdrProgram *min1 = generate(seq, QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, parameters(false, true, true));
    ASSERT_NE(min1, nullptr);
    EXPECT_GT(min1->instructionCount, 0u);
    size = 0;
    ASSERT_TRUE(QELXCdrInterpreter_getSerSampleMaxSize(&size, seq, v1, &context));
    EXPECT_EQ(size, 8000008u);
    size = 0;
    ASSERT_TRUE(QELXCdrInterpreter_getSerSampleMaxSize(&size, seq, v2, &context));
    EXPECT_EQ(size, 8000004u);

    /* An unbounded type answers the ceiling and says so. */
    QELCdrTypeCode *text = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Text"));
    tcAddMember(text, "s", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    binding.bind(text, sizeof(char *), {0});
    QELXCdrProgram *unbounded = generate(text, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, p);
    ASSERT_NE(unbounded, nullptr);
    QELXCdrExecutionContext fresh = {};
    ASSERT_TRUE(QELXCdrInterpreter_getSerSampleMaxSize(&size, text, unbounded, &fresh));
    EXPECT_EQ(size, QELXCDR_SIZE_CEILING);
    EXPECT_TRUE(fresh.sizeLimitReached);
}

} // namespace flattening_test

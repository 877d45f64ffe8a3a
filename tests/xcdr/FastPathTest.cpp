#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include <vector>

#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLogCapture.h"

namespace fast_path_test {

namespace {

typedef std::vector<unsigned char> Bytes;

QELXCdrProgramParameters params(bool xcdr2)
{
    QELXCdrProgramParameters p = {};
    p.littleEndian = 1;
    p.xcdr2 = xcdr2;
    p.resolveAliases = 1;
    p.enumAsPrimitive = 1;
    p.externalStride = 4;
    return p;
}

struct Stream {
    explicit Stream(Bytes bytes) : data(std::move(bytes))
    {
        memset(&stream, 0, sizeof(stream));
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)data.data(), (int32_t)data.size());
        QELCdrStream_setEndianness(&stream, 1);
        stream.zeroPadding = 1;
    }
    Bytes written() const { return Bytes(data.begin(), data.begin() + (stream.currentPosition - stream.bufferStart)); }
    Bytes data;
    QELCdrStream stream;
};

class FastPath : public ::testing::Test {
protected:
    QELXCdrProgram *generate(QELCdrTypeCode *type, QELXCdrProgramKind kind, bool xcdr2)
    {
        QELXCdrProgramParameters p = params(xcdr2);
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, kind, &p);
        EXPECT_NE(program, nullptr);
        if (program != nullptr) {
            EXPECT_EQ(program->fastPathAllowed, 1);
            programs.push_back(program);
        }
        return program;
    }
    bool serialize(QELCdrTypeCode *type, const void *sample, bool xcdr2, Bytes *out)
    {
        QELXCdrProgram *program = generate(type, QEL_XCDR_PROGRAM_SERIALIZE, xcdr2);
        Stream s(Bytes(256, 0xEE));
        bool ok = QELXCdrInterpreter_fastSerializeSample(&s.stream, sample, type, program, &context) != 0;
        *out = s.written();
        return ok;
    }
    bool deserialize(QELCdrTypeCode *type, void *sample, bool xcdr2, const Bytes &in, int32_t *consumed = nullptr,
                     const QELXCdrDeserializeOptions *options = nullptr)
    {
        QELXCdrProgram *program = generate(type, QEL_XCDR_PROGRAM_DESERIALIZE, xcdr2);
        Stream s(in);
        bool ok = QELXCdrInterpreter_fastDeserializeSample(sample, &s.stream, type, program, options, &context) != 0;
        if (consumed != nullptr) *consumed = (int32_t)(s.stream.currentPosition - (char *)s.data.data());
        return ok;
    }
    void SetUp() override
    {
        memset(&context, 0, sizeof(context));
        context.logStreamErrors = 1;
        context.logDataErrors = 1;
    }
    void TearDown() override
    {
        for (QELXCdrProgram *p : programs) QELXCdrProgram_delete(p);
        for (QELCdrTypeCode *t : types) QELCdrTypeCode_delete(t);
    }
    QELCdrTypeCode *keep(QELCdrTypeCode *t)
    {
        types.push_back(t);
        return t;
    }
    QELXCdrExecutionContext context;
    TestBinding binding;
    std::vector<QELXCdrProgram *> programs;
    std::vector<QELCdrTypeCode *> types;
};

struct Mixed {
    int16_t s;
    int32_t l;
    double d;
    uint8_t o;
};

QELCdrTypeCode *mixedType(TestBinding &binding, uint32_t flags)
{
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | flags, "Mixed");
    tcAddMember(type, "s", tcPrimitive(DDS_TK_SHORT));
    tcAddMember(type, "l", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "d", tcPrimitive(DDS_TK_DOUBLE));
    tcAddMember(type, "o", tcPrimitive(DDS_TK_OCTET));
    binding.bind(type, sizeof(Mixed), {offsetof(Mixed, s), offsetof(Mixed, l), offsetof(Mixed, d), offsetof(Mixed, o)});
    return type;
}

} // namespace

TEST_F(FastPath, FinalStructureBytesInBothVersions)
{
    QELCdrTypeCode *type = keep(mixedType(binding, QEL_CDR_TYPECODE_FLAG_FINAL));
    Mixed sample = {-2, 0x01020304, 1.0, 0xAB};
    Bytes bytes;
    ASSERT_TRUE(serialize(type, &sample, true, &bytes));
    /* The double lands on offset 8, aligned in both versions. */
    EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xAB}));
    ASSERT_TRUE(serialize(type, &sample, false, &bytes));

    EXPECT_EQ(bytes, (Bytes{0xFE, 0xFF, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0xAB}));
    Mixed back = {};
    ASSERT_TRUE(deserialize(type, &back, false, bytes));
    EXPECT_EQ(back.s, -2);
    EXPECT_EQ(back.l, 0x01020304);
    EXPECT_EQ(back.d, 1.0);
    EXPECT_EQ(back.o, 0xAB);
    /* Every truncation of a final structure fails. */
    for (size_t n = 0; n < bytes.size(); ++n) {
        XCdrLogCapture capture;
        Mixed partial = {};
        EXPECT_FALSE(deserialize(type, &partial, false, Bytes(bytes.begin(), bytes.begin() + n))) << n;
        EXPECT_TRUE(capture.contains("Mixed:")) << capture.output();
    }
}

struct TwoLongs {
    int32_t a;
    int32_t b;
};

TEST_F(FastPath, AppendableDelimiterAndShortOrLongerData)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT, "App"));
    tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "b", tcPrimitive(DDS_TK_LONG));
    binding.bind(type, sizeof(TwoLongs), {offsetof(TwoLongs, a), offsetof(TwoLongs, b)});
    TwoLongs sample = {1, 2};
    Bytes bytes;
    ASSERT_TRUE(serialize(type, &sample, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));

    /* The writer's type had one member: b keeps its value. */
    TwoLongs back = {0, 77};
    ASSERT_TRUE(deserialize(type, &back, true, Bytes{4, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(back.a, 5);
    EXPECT_EQ(back.b, 77);
    /* The writer's type had three: reading continues after the body. */
    int32_t consumed = 0;
    ASSERT_TRUE(deserialize(type, &back, true, Bytes{12, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 9}, &consumed));
    EXPECT_EQ(back.b, 6);
    EXPECT_EQ(consumed, 16);
    /* A member cut in the middle, or a DHEADER longer than the data, is no boundary. */
    EXPECT_FALSE(deserialize(type, &back, true, Bytes{6, 0, 0, 0, 5, 0, 0, 0, 6, 0}));
    EXPECT_FALSE(deserialize(type, &back, true, Bytes{8, 0, 0, 0, 5, 0, 0, 0}));
}

struct WithSequence {
    int8_t tag;
    QELXCdrSampleSequence values;
};

TEST_F(FastPath, SequencesOfDoubles)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Seq"));
    tcAddMember(type, "tag", tcPrimitive(DDS_TK_OCTET));
    tcAddMember(type, "values", tcBounded(DDS_TK_SEQUENCE, 3, tcPrimitive(DDS_TK_DOUBLE)));
    binding.bind(type, sizeof(WithSequence), {offsetof(WithSequence, tag), offsetof(WithSequence, values)});
    double values[3] = {1.0, 2.0, 0};
    WithSequence sample = {7, {values, 2, 3}};
    Bytes bytes;
    ASSERT_TRUE(serialize(type, &sample, false, &bytes));
    Bytes expected = {7, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(bytes, expected);
    ASSERT_TRUE(serialize(type, &sample, true, &bytes));
    EXPECT_EQ(bytes.size(), 8u + 16u); /* no padding before the doubles under XCDR2 */

    double received[3] = {};
    WithSequence back = {0, {received, 0, 3}};
    ASSERT_TRUE(deserialize(type, &back, false, expected));
    EXPECT_EQ(back.values.length, 2u);
    EXPECT_EQ(received[1], 2.0);

    /* An empty sequence is only its length, without the element alignment. */
    sample.values.length = 0;
    ASSERT_TRUE(serialize(type, &sample, false, &bytes));
    EXPECT_EQ(bytes, (Bytes{7, 0, 0, 0, 0, 0, 0, 0}));

    XCdrLogCapture capture;
    /* Above the bound. */
    sample.values.length = 4;
    EXPECT_FALSE(serialize(type, &sample, false, &bytes));
    EXPECT_TRUE(capture.contains("Sequence length 4 is larger than maximum 3"));
    EXPECT_EQ(context.streamError, 0);
    /* A length the data cannot hold fails before anything is stored. */
    back.values.length = 9;
    EXPECT_FALSE(deserialize(type, &back, false, Bytes{7, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(back.values.length, 9u);
    EXPECT_EQ(context.streamError, 1);
}

struct Flags {
    int32_t color;
    int16_t level;
};

TEST_F(FastPath, EnumeratorsAndRanges)
{
    QELCdrTypeCode *color = tcNew(DDS_TK_ENUM | QEL_CDR_TYPECODE_FLAG_FINAL, "Color");
    tcAddMember(color, "RED", nullptr)->ordinal = 3;
    tcAddMember(color, "BLUE", nullptr)->ordinal = 5;
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT, "Flags"));
    tcAddMember(type, "color", color);
    tcAddMember(type, "level", tcPrimitive(DDS_TK_SHORT));
    QELCdrTypeCodeAnnotations &range = type->members[1].annotations;
    range.minimumValue.kind = DDS_TK_SHORT;
    range.minimumValue.value.shortValue = 0;
    range.maximumValue.kind = DDS_TK_SHORT;
    range.maximumValue.value.shortValue = 10;
    binding.bind(type, sizeof(Flags), {offsetof(Flags, color), offsetof(Flags, level)});

    Bytes bytes;
    Flags ok = {5, 10};
    ASSERT_TRUE(serialize(type, &ok, false, &bytes));
    {
        XCdrLogCapture capture;
        Flags bad = {4, 0};
        EXPECT_FALSE(serialize(type, &bad, false, &bytes));
        EXPECT_TRUE(capture.contains("Invalid enumerator value 4")) << capture.output();
    }
    {
        XCdrLogCapture capture;
        context.logDataErrors = 0; /* the range message is logged by the check itself */
        Flags bad = {3, 11};
        EXPECT_FALSE(serialize(type, &bad, false, &bytes));
        EXPECT_TRUE(capture.contains("Primitive value 11 outside valid range [0, 10]")) << capture.output();
        context.logDataErrors = 1;
    }
    {
        XCdrLogCapture capture;
        Flags back = {};
        EXPECT_FALSE(deserialize(type, &back, false, Bytes{4, 0, 0, 0, 1, 0}));
        EXPECT_TRUE(capture.contains("Received invalid enumerator value 4")) << capture.output();
        QELXCdrDeserializeOptions substitute = {1, 0};
        ASSERT_TRUE(deserialize(type, &back, false, Bytes{4, 0, 0, 0, 1, 0}, nullptr, &substitute));
        EXPECT_EQ(back.color, 3);
        EXPECT_FALSE(deserialize(type, &back, false, Bytes{5, 0, 0, 0, 12, 0}));
    }
    float nan = NAN;
    QELCdrTypeCodeMember member = {};
    member.annotations.minimumValue.kind = DDS_TK_FLOAT;
    member.annotations.maximumValue.kind = DDS_TK_FLOAT;
    member.annotations.maximumValue.value.floatValue = 1.0f;
    QELXCdrProgram program = {};
    EXPECT_TRUE(QELXCdrInterpreter_checkPrimitiveRange(&nan, &program, DDS_TK_FLOAT, &member, nullptr, QEL_FALSE, QEL_TRUE));
}

/*
 * Ranges of unsigned members compare as unsigned: a value above the signed
 * maximum of its width is in a range that reaches it, and one past the
 * bound is refused with the numbers it was held against.
 */
TEST_F(FastPath, UnsignedRangesCompareAsUnsigned)
{
    struct Row {
        uint32_t kind;
        uint64_t minimum, maximum, value;
        bool inRange;
    };
    const Row rows[] = {
        {DDS_TK_OCTET, 10, 200, 200, true},
        {DDS_TK_OCTET, 10, 200, 201, false},
        {DDS_TK_OCTET, 10, 200, 9, false},
        {DDS_TK_USHORT, 0, 60000, 40000, true},
        {DDS_TK_USHORT, 0, 60000, 60001, false},
        {DDS_TK_ULONG, 1, 4000000000u, 3000000000u, true},
        {DDS_TK_ULONG, 1, 4000000000u, 4000000001u, false},
        {DDS_TK_ULONG, 1, 4000000000u, 0, false},
        {DDS_TK_ULONGLONG, 5, 18000000000000000000ull, 17000000000000000000ull, true},
        {DDS_TK_ULONGLONG, 5, 18000000000000000000ull, 18000000000000000001ull, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " value " << r.value);
        QELCdrTypeCodeMember member = {};
        QELCdrTypeCodeAnnotationValue &lo = member.annotations.minimumValue;
        QELCdrTypeCodeAnnotationValue &hi = member.annotations.maximumValue;
        lo.kind = hi.kind = r.kind;
        unsigned char value[8] = {};
        switch (r.kind) {
        case DDS_TK_OCTET:
            lo.value.octetValue = (uint8_t)r.minimum, hi.value.octetValue = (uint8_t)r.maximum;
            value[0] = (uint8_t)r.value;
            break;
        case DDS_TK_USHORT: {
            lo.value.unsignedShortValue = (uint16_t)r.minimum, hi.value.unsignedShortValue = (uint16_t)r.maximum;
            uint16_t v = (uint16_t)r.value;
            memcpy(value, &v, 2);
            break;
        }
        case DDS_TK_ULONG: {
            lo.value.unsignedLongValue = (uint32_t)r.minimum, hi.value.unsignedLongValue = (uint32_t)r.maximum;
            uint32_t v = (uint32_t)r.value;
            memcpy(value, &v, 4);
            break;
        }
        default:
            lo.value.unsignedLongLongValue = r.minimum, hi.value.unsignedLongLongValue = r.maximum;
            memcpy(value, &r.value, 8);
            break;
        }
        QELXCdrProgram program = {};
        for (QELBool serializing : {QEL_TRUE, QEL_FALSE}) {
            XCdrLogCapture capture;
            EXPECT_EQ(QELXCdrInterpreter_checkPrimitiveRange(value, &program, r.kind, &member, nullptr, QEL_FALSE,
                                                             serializing) != 0,
                      r.inRange);
            if (!r.inRange && serializing) {
                std::string expected = "Primitive value " + std::to_string(r.value) + " outside valid range [" +
                                       std::to_string(r.minimum) + ", " + std::to_string(r.maximum) + "]";
                EXPECT_TRUE(capture.contains(expected.c_str())) << capture.output();
            }
        }
    }
}

struct Wide {
    char16_t c;
};

TEST_F(FastPath, WideCharacterWireSizes)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Wide"));
    tcAddMember(type, "c", tcPrimitive(DDS_TK_WCHAR));
    binding.bind(type, sizeof(Wide), {0});
    Wide sample = {0x263A};
    Bytes bytes;
    ASSERT_TRUE(serialize(type, &sample, false, &bytes));
    EXPECT_EQ(bytes, (Bytes{0x3A, 0x26, 0, 0}));
    ASSERT_TRUE(serialize(type, &sample, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{0x3A, 0x26}));
    Wide back = {};
    ASSERT_TRUE(deserialize(type, &back, false, Bytes{0x3A, 0x26, 0, 0}));
    EXPECT_EQ(back.c, 0x263A);
}

struct Block {
    int64_t a;
    int64_t b;
    int64_t c;
};

/*
 * A flattened plain structure is one block: from every start behind the
 * alignment origin, in both versions, the fast path writes
 * the general path's bytes (padding zeroed) and reads them back, and a cut
 * block is refused with the stream unmoved past the data.
 */
TEST_F(FastPath, SingleBlockFromEveryStartEqualsTheGeneralPath)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Block"));
    for (const char *name : {"a", "b", "c"})
        tcAddMember(type, name, tcPrimitive(DDS_TK_LONGLONG));
    binding.bind(type, sizeof(Block), {offsetof(Block, a), offsetof(Block, b), offsetof(Block, c)});
    const Block sample = {-2, 0x0102030405060708LL, 77};
    for (bool xcdr2 : {false, true}) {
        {
            const bool little = true; /* the fast path takes streams in memory's byte order only */
            QELXCdrProgramParameters p = params(xcdr2);
            p.flattenTypes = 1;
            QELXCdrProgram *writer =
                QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
            QELXCdrProgram *reader =
                QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
            ASSERT_NE(writer, nullptr);
            ASSERT_NE(reader, nullptr);
            programs.push_back(writer);
            programs.push_back(reader);
            ASSERT_EQ(writer->instructionCount, 1u);
            for (int32_t start = 0; start < 8; ++start) {
                SCOPED_TRACE(testing::Message() << "xcdr2 " << xcdr2 << " little " << little << " start " << start);
                Stream general(Bytes(64, 0xEE));
                Stream fast(Bytes(64, 0xEE));
                for (Stream *s : {&general, &fast}) {
                    QELCdrStream_setEndianness(&s->stream, little ? 1 : 0);
                    s->stream.currentPosition += start;
                }
                ASSERT_TRUE(QELXCdrInterpreter_fullSerializeSample(&general.stream, &sample, type, writer, &context));
                ASSERT_TRUE(QELXCdrInterpreter_fastSerializeSample(&fast.stream, &sample, type, writer, &context));
                Bytes bytes = fast.written();
                EXPECT_EQ(bytes, general.written());
                /* The block starts aligned to its widest value: 8 in version 1, 4 in version 2. */
                size_t aligned = ((size_t)start + (xcdr2 ? 3u : 7u)) & ~(size_t)(xcdr2 ? 3u : 7u);
                EXPECT_EQ(bytes.size(), aligned + 24u);
                EXPECT_EQ(Bytes(bytes.begin() + start, bytes.begin() + (long)aligned), Bytes(aligned - start, 0));

                Stream in(bytes);
                QELCdrStream_setEndianness(&in.stream, little ? 1 : 0);
                in.stream.currentPosition += start;
                Block back = {};
                ASSERT_TRUE(
                    QELXCdrInterpreter_fastDeserializeSample(&back, &in.stream, type, reader, nullptr, &context));
                EXPECT_EQ(in.stream.currentPosition - in.stream.bufferStart, (long)bytes.size());
                EXPECT_EQ(memcmp(&back, &sample, sizeof(sample)), 0);

                XCdrLogCapture capture;
                Stream cut(Bytes(bytes.begin(), bytes.end() - 1));
                QELCdrStream_setEndianness(&cut.stream, little ? 1 : 0);
                cut.stream.currentPosition += start;
                Block partial = {};
                EXPECT_FALSE(
                    QELXCdrInterpreter_fastDeserializeSample(&partial, &cut.stream, type, reader, nullptr, &context));
            }
        }
    }
}

struct IdAndOctets {
    int32_t id;
    QELXCdrSampleSequence data;
};

/*
 * A single sequence of block values is written and read in one step: for
 * octets and longs, bounded and not, through short room, a missing buffer,
 * a full in-place sequence and cut data, the fast path answers as the
 * general path does, byte for byte and failure class for failure class.
 */
TEST_F(FastPath, OneSequenceStepAnswersAsTheGeneralPath)
{
    struct Row {
        uint32_t kind;
        uint32_t bound;
        uint32_t length;
        uint32_t maximum; /* of the reader's in-place sequence */
        bool nullBuffer;
        int32_t trim; /* bytes taken from the writer's room and from the reader's data */
    };
    const Row rows[] = {
        {DDS_TK_OCTET, 8, 3, 8, false, 0},
        {DDS_TK_OCTET, QEL_CDR_TYPECODE_UNBOUNDED, 0, 8, false, 0},
        {DDS_TK_OCTET, 8, 9, 16, false, 0}, /* above the bound */
        {DDS_TK_OCTET, 8, 5, 4, false, 0},  /* the reader's sequence is too small */
        {DDS_TK_OCTET, 8, 2, 8, true, 0},   /* no buffer behind a length */
        {DDS_TK_OCTET, 8, 5, 8, false, 1},  /* one byte short */
        {DDS_TK_LONG, QEL_CDR_TYPECODE_UNBOUNDED, 4, 8, false, 0},
        {DDS_TK_LONG, 6, 4, 8, false, 3},
        {DDS_TK_LONG, 6, 4, 8, false, 17}, /* cut in the length */
    };
    int32_t values[16];
    for (int32_t i = 0; i < 16; ++i)
        values[i] = 0x01020304 * (i + 1);
    for (const Row &r : rows) {
        for (bool xcdr2 : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << r.kind << " bound " << r.bound << " length " << r.length
                                            << " trim " << r.trim << " xcdr2 " << xcdr2);
            QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "IdAndOctets"));
            tcAddMember(type, "id", tcPrimitive(DDS_TK_LONG));
            tcAddMember(type, "data", tcBounded(DDS_TK_SEQUENCE, r.bound, tcPrimitive(r.kind)));
            binding.bind(type, sizeof(IdAndOctets), {offsetof(IdAndOctets, id), offsetof(IdAndOctets, data)});
            QELXCdrProgram *writer = generate(type, QEL_XCDR_PROGRAM_SERIALIZE, xcdr2);
            QELXCdrProgram *reader = generate(type, QEL_XCDR_PROGRAM_DESERIALIZE, xcdr2);
            ASSERT_NE(writer, nullptr);
            ASSERT_NE(reader, nullptr);
            IdAndOctets sample = {-9, {r.nullBuffer ? nullptr : values, r.length, 16}};
            uint32_t unit = r.kind == DDS_TK_OCTET ? 1 : 4;
            int32_t full = 8 + (int32_t)(r.length * unit);
            Stream fast(Bytes((size_t)std::max(full - r.trim, 0), 0xEE));
            Stream general(Bytes((size_t)std::max(full - r.trim, 0), 0xEE));
            context.streamError = 7;
            bool fastOk = QELXCdrInterpreter_fastSerializeSample(&fast.stream, &sample, type, writer, &context) != 0;
            uint8_t fastClass = context.streamError;
            context.streamError = 7;
            bool generalOk =
                QELXCdrInterpreter_fullSerializeSample(&general.stream, &sample, type, writer, &context) != 0;
            EXPECT_EQ(fastOk, generalOk);
            bool refused = r.length > r.bound || (r.nullBuffer && r.length > 0) || r.trim > 0;
            EXPECT_EQ(fastOk, !refused);
            if (!fastOk) {
                EXPECT_EQ(fastClass, context.streamError);
                continue;
            }
            EXPECT_EQ(fast.written(), general.written());

            /* Read back whole, and cut by its last byte. */
            Bytes wire = fast.written();
            for (int32_t kept = (int32_t)wire.size(); kept >= (int32_t)wire.size() - 1; --kept) {
                int32_t fastBack[16] = {};
                int32_t generalBack[16] = {};
                IdAndOctets a = {0, {fastBack, 99, r.maximum}};
                IdAndOctets b = {0, {generalBack, 99, r.maximum}};
                Stream inFast(Bytes(wire.begin(), wire.begin() + kept));
                Stream inGeneral(Bytes(wire.begin(), wire.begin() + kept));
                context.streamError = 7;
                bool readFast =
                    QELXCdrInterpreter_fastDeserializeSample(&a, &inFast.stream, type, reader, nullptr, &context) != 0;
                fastClass = context.streamError;
                context.streamError = 7;
                bool readGeneral = QELXCdrInterpreter_fullDeserializeSample(&b, &inGeneral.stream, type, reader,
                                                                            nullptr, &context) != 0;
                EXPECT_EQ(readFast, readGeneral);
                EXPECT_EQ(readFast, kept == (int32_t)wire.size() && r.length <= r.maximum);
                if (!readFast) {
                    EXPECT_EQ(fastClass, context.streamError);
                    continue;
                }
                EXPECT_EQ(a.id, -9);
                EXPECT_EQ(a.data.length, r.length);
                EXPECT_EQ(memcmp(fastBack, values, r.length * unit), 0);
                EXPECT_EQ(inFast.stream.currentPosition - inFast.stream.bufferStart, (long)wire.size());
                EXPECT_EQ(memcmp(fastBack, generalBack, sizeof(fastBack)), 0);
            }
        }
    }
}

/*
 * The one-block entries the type plug-in calls first: a plain structure's
 * programs are marked as one block and copy it where the stream takes it
 * whole; where it does not (padding due, room short, bytes to swap) they
 * step aside with the stream unmoved, and the programs still run as before.
 */
TEST_F(FastPath, OneBlockEntriesCopyOrStepAsideUnmoved)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Block"));
    for (const char *name : {"a", "b", "c"})
        tcAddMember(type, name, tcPrimitive(DDS_TK_LONGLONG));
    binding.bind(type, sizeof(Block), {offsetof(Block, a), offsetof(Block, b), offsetof(Block, c)});
    const Block sample = {-2, 0x0102030405060708LL, 77};
    Bytes image((const unsigned char *)&sample, (const unsigned char *)&sample + sizeof(sample));
    struct Where {
        const char *name;
        int32_t start;
        int32_t room; /* bytes of the buffer after the start */
        bool swap;
        bool taken;
    };
    const Where cases[] = {
        {"at the origin", 0, 24, false, true},         {"behind an aligned start", 8, 40, false, true},
        {"where padding is due", 4, 40, false, false}, {"one byte short", 0, 23, false, false},
        {"on a swapping stream", 0, 24, true, false},
    };
    for (bool xcdr2 : {false, true}) {
        QELXCdrProgramParameters p = params(xcdr2);
        p.flattenTypes = 1;
        QELXCdrProgram *writer =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
        QELXCdrProgram *reader =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        programs.push_back(writer);
        programs.push_back(reader);
        for (QELXCdrProgram *program : {writer, reader}) {
            EXPECT_EQ(program->blockSize, 24u);
            EXPECT_EQ(program->blockOffset, 0u);
            EXPECT_EQ(program->blockAlignmentMask, xcdr2 ? 3u : 7u);
        }
        for (const Where &w : cases) {
            SCOPED_TRACE(testing::Message() << "xcdr2 " << xcdr2 << ", " << w.name);
            /* Where padding is due in version 1 only, version 2 takes the block there. */
            bool taken = w.taken || (xcdr2 && w.start == 4);
            Stream out(Bytes((size_t)(w.start + w.room), 0xEE));
            out.stream.currentPosition += w.start;
            out.stream.byteSwap = w.swap ? 1 : 0;
            EXPECT_EQ(QELXCdrInterpreter_serializeBlock(&out.stream, &sample, writer), taken);
            EXPECT_EQ(out.stream.currentPosition - out.stream.bufferStart, w.start + (taken ? 24 : 0));
            Bytes expected((size_t)(w.start + w.room), 0xEE);
            if (taken)
                std::copy(image.begin(), image.end(), expected.begin() + w.start);
            EXPECT_EQ(out.data, expected);

            Bytes wire((size_t)(w.start + w.room), 0);
            std::copy(image.begin(), image.begin() + std::min<int32_t>(w.room, 24), wire.begin() + w.start);
            Stream in(wire);
            in.stream.currentPosition += w.start;
            in.stream.byteSwap = w.swap ? 1 : 0;
            Block back = {1, 2, 3};
            EXPECT_EQ(QELXCdrInterpreter_deserializeBlock(&back, &in.stream, reader), taken);
            EXPECT_EQ(in.stream.currentPosition - in.stream.bufferStart, w.start + (taken ? 24 : 0));
            const Block untouched = {1, 2, 3};
            EXPECT_EQ(memcmp(&back, taken ? &sample : &untouched, sizeof(Block)), 0);
        }
    }
}

/* Only a program that is one plain run is marked as a block: checks, headers, texts and other kinds are not. */
TEST_F(FastPath, OnlyPlainRunsAreMarkedAsOneBlock)
{
    QELCdrTypeCode *color = tcNew(DDS_TK_ENUM | QEL_CDR_TYPECODE_FLAG_FINAL, "Color");
    tcAddMember(color, "RED", nullptr)->ordinal = 3;
    QELCdrTypeCode *enumerated = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Painted"));
    tcAddMember(enumerated, "color", color);
    QELCdrTypeCode *appendable = keep(tcNew(DDS_TK_STRUCT, "Grown"));
    tcAddMember(appendable, "a", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *texts = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Named"));
    tcAddMember(texts, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(texts, "name", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    QELCdrTypeCode *plain = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Plain"));
    tcAddMember(plain, "a", tcPrimitive(DDS_TK_LONG));
    for (QELCdrTypeCode *t : {enumerated, appendable, plain})
        binding.bind(t, 4, {0});
    binding.bind(texts, 16, {0, 8});
    struct Row {
        QELCdrTypeCode *type;
        QELXCdrProgramKind kind;
        bool xcdr2;
        uint32_t blockSize;
    };
    const Row rows[] = {
        {plain, QEL_XCDR_PROGRAM_SERIALIZE, true, 4},
        {plain, QEL_XCDR_PROGRAM_SKIP, true, 0},
        {plain, QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, true, 0},
        {enumerated, QEL_XCDR_PROGRAM_SERIALIZE, true, 0},  /* enumerators are checked */
        {appendable, QEL_XCDR_PROGRAM_SERIALIZE, true, 0},  /* a DHEADER first */
        {appendable, QEL_XCDR_PROGRAM_SERIALIZE, false, 4}, /* none in version 1 */
        {texts, QEL_XCDR_PROGRAM_DESERIALIZE, true, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.type->name << " kind " << r.kind << " xcdr2 " << r.xcdr2);
        QELXCdrProgramParameters p = params(r.xcdr2);
        p.flattenTypes = 1;
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(r.type, nullptr, r.kind, &p);
        ASSERT_NE(program, nullptr);
        programs.push_back(program);
        EXPECT_EQ(program->blockSize, r.blockSize);
    }
}

struct TwoSequences {
    int32_t id;
    QELXCdrSampleSequence pair[2];
};

/*
 * Sequences the fast path cannot copy as one block: elements whose wire size
 * is not their memory size (wide characters in the first encoding) and arrays
 * of sequences. Written and read as the general path does, byte for byte.
 */
TEST_F(FastPath, SequencesStepByStepAnswerAsTheGeneralPath)
{
    struct Row {
        const char *name;
        bool array;
        uint32_t kind;
        bool xcdr2;
        Bytes expected;
    };
    const Row rows[] = {
        {"wide characters XCDR1",
         false,
         DDS_TK_WCHAR,
         false,
         {0xF6, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x41, 0, 0, 0, 0x3A, 0x26, 0, 0}},
        {"wide characters XCDR2", false, DDS_TK_WCHAR, true, {0xF6, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x41, 0, 0x3A, 0x26}},
        {"array of short sequences",
         true,
         DDS_TK_SHORT,
         false,
         {0xF6, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0x41, 0, 0x3A, 0x26, 0, 0, 0, 0}},
    };
    const uint16_t first[2] = {0x41, 0x263A};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Sequences"));
        tcAddMember(type, "id", tcPrimitive(DDS_TK_LONG));
        QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 4, tcPrimitive(r.kind));
        tcAddMember(type, "pair", r.array ? tcArray({2}, sequence) : sequence);
        binding.bind(type, sizeof(TwoSequences), {offsetof(TwoSequences, id), offsetof(TwoSequences, pair)});
        QELXCdrProgram *writer = generate(type, QEL_XCDR_PROGRAM_SERIALIZE, r.xcdr2);
        QELXCdrProgram *reader = generate(type, QEL_XCDR_PROGRAM_DESERIALIZE, r.xcdr2);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
        TwoSequences sample = {-10, {{const_cast<uint16_t *>(first), 2, 2}, {nullptr, 0, 0}}};
        Stream fast(Bytes(64, 0xEE));
        Stream general(Bytes(64, 0xEE));
        ASSERT_TRUE(QELXCdrInterpreter_fastSerializeSample(&fast.stream, &sample, type, writer, &context));
        ASSERT_TRUE(QELXCdrInterpreter_fullSerializeSample(&general.stream, &sample, type, writer, &context));
        EXPECT_EQ(fast.written(), general.written());
        EXPECT_EQ(fast.written(), r.expected);

        uint16_t fastBack[2][4] = {};
        uint16_t generalBack[2][4] = {};
        TwoSequences a = {0, {{fastBack[0], 9, 4}, {fastBack[1], 9, 4}}};
        TwoSequences b = {0, {{generalBack[0], 9, 4}, {generalBack[1], 9, 4}}};
        Stream inFast(r.expected);
        Stream inGeneral(r.expected);
        ASSERT_TRUE(QELXCdrInterpreter_fastDeserializeSample(&a, &inFast.stream, type, reader, nullptr, &context));
        ASSERT_TRUE(QELXCdrInterpreter_fullDeserializeSample(&b, &inGeneral.stream, type, reader, nullptr, &context));
        EXPECT_EQ(a.id, -10);
        EXPECT_EQ(a.pair[0].length, 2u);
        EXPECT_EQ(fastBack[0][1], 0x263A);
        if (r.array) {
            EXPECT_EQ(a.pair[1].length, 0u);
            EXPECT_EQ(b.pair[1].length, 0u);
        }
        EXPECT_EQ(memcmp(fastBack, generalBack, sizeof(fastBack)), 0);
        EXPECT_EQ(inFast.stream.currentPosition, inFast.stream.bufferStart + r.expected.size());
    }
}

} // namespace fast_path_test

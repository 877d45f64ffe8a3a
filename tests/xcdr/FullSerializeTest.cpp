#include <gtest/gtest.h>

#include <vector>

#include "xcdr/ExecutionContext.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLogCapture.h"

namespace full_serialize_test {

namespace {

typedef std::vector<unsigned char> Bytes;

class FullSerialize : public ::testing::Test {
protected:
    /* Serializes with a freshly generated program (little-endian unless told otherwise). */
    bool run(QELCdrTypeCode *type, const void *sample, bool xcdr2, Bytes *out, bool little = true)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = little;
        p.xcdr2 = xcdr2;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        p.externalStride = sizeof(void *);
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
        EXPECT_NE(program, nullptr);
        if (program == nullptr) return false;
        std::vector<unsigned char> buffer(512, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, little ? 1 : 0);
        stream.encapsulationId = program->encapsulationId;
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        context.logStreamErrors = 1;
        context.logDataErrors = 1;
        bool ok = QELXCdrInterpreter_fullSerializeSample(&stream, sample, type, program, &context) != 0;
        out->assign(buffer.begin(), buffer.begin() + (stream.currentPosition - stream.bufferStart));
        QELXCdrProgram_delete(program);
        return ok;
    }
    QELCdrTypeCode *keep(QELCdrTypeCode *t)
    {
        types.push_back(t);
        return t;
    }
    void TearDown() override
    {
        for (QELCdrTypeCode *t : types) QELCdrTypeCode_delete(t);
    }
    TestBinding binding;
    std::vector<QELCdrTypeCode *> types;
};

struct WithOptional {
    int32_t *maybe;
    int32_t after;
};

QELCdrTypeCode *optionalType(TestBinding &binding, uint32_t flags)
{
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | flags, "Opt");
    tcAddMember(type, "maybe", tcPrimitive(DDS_TK_LONG), 0);
    tcAddMember(type, "after", tcPrimitive(DDS_TK_LONG));
    binding.bind(type, sizeof(WithOptional), {offsetof(WithOptional, maybe), offsetof(WithOptional, after)});
    return type;
}

} // namespace

TEST_F(FullSerialize, OptionalMembers)
{
    QELCdrTypeCode *finalType = keep(optionalType(binding, QEL_CDR_TYPECODE_FLAG_FINAL));
    QELCdrTypeCode *mutableType = keep(optionalType(binding, QEL_CDR_TYPECODE_FLAG_MUTABLE));
    WithOptional absent = {nullptr, 9};
    Bytes bytes;
    ASSERT_TRUE(run(finalType, &absent, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_TRUE(run(finalType, &absent, false, &bytes));
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 0, 9, 0, 0, 0})); /* parameter header, id 0, length 0 */
    ASSERT_TRUE(run(mutableType, &absent, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{8, 0, 0, 0, 1, 0, 0, 0x20, 9, 0, 0, 0}));
    ASSERT_TRUE(run(mutableType, &absent, false, &bytes));
    EXPECT_EQ(bytes, (Bytes{1, 0, 4, 0, 9, 0, 0, 0, 2, 0x7F, 0, 0}));

    int32_t value = 5;
    WithOptional present = {&value, 9};
    ASSERT_TRUE(run(finalType, &present, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{1, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_TRUE(run(finalType, &present, false, &bytes));
    EXPECT_EQ(bytes, (Bytes{0, 0, 4, 0, 5, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_TRUE(run(mutableType, &present, true, &bytes, false));
    EXPECT_EQ(bytes, (Bytes{0, 0, 0, 16, 0x20, 0, 0, 0, 0, 0, 0, 5, 0x20, 0, 0, 1, 0, 0, 0, 9}));
}

struct Strings {
    char *text;
    char16_t *wide;
};

TEST_F(FullSerialize, StringsAndWideStrings)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Strings"));
    tcAddMember(type, "text", tcBounded(DDS_TK_STRING, 3));
    tcAddMember(type, "wide", tcBounded(DDS_TK_WSTRING, QEL_CDR_TYPECODE_UNBOUNDED));
    binding.bind(type, sizeof(Strings), {offsetof(Strings, text), offsetof(Strings, wide)});
    char16_t twoCharacters[] = {u'h', u'i', 0};
    char abc[] = "abc";
    Strings sample = {abc, twoCharacters};
    Bytes bytes;
    ASSERT_TRUE(run(type, &sample, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0, 4, 0, 0, 0, 'h', 0, 'i', 0}));
    ASSERT_TRUE(run(type, &sample, false, &bytes));
    EXPECT_EQ(bytes, (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0, 3, 0, 0, 0, 'h', 0, 0, 0, 'i', 0, 0, 0, 0, 0, 0, 0}));

    char empty[] = "";
    Strings nulls = {empty, nullptr};
    ASSERT_TRUE(run(type, &nulls, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    XCdrLogCapture capture;
    char tooLong[] = "abcd";
    Strings over = {tooLong, nullptr};
    EXPECT_FALSE(run(type, &over, true, &bytes));
    EXPECT_TRUE(capture.contains("Strings:text serialization error. String length 4 is larger than maximum 3"))
        << capture.output();
}

struct Inner {
    int16_t x;
    double y;
};

struct Outer {
    Inner single;
    QELXCdrSampleSequence many;
};

TEST_F(FullSerialize, NestedStructuresAndSequencesOfThem)
{
    QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Inner");
    tcAddMember(inner, "x", tcPrimitive(DDS_TK_SHORT));
    tcAddMember(inner, "y", tcPrimitive(DDS_TK_DOUBLE));
    binding.bind(inner, sizeof(Inner), {offsetof(Inner, x), offsetof(Inner, y)});
    QELCdrTypeCode *outer = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Outer"));
    tcAddMember(outer, "single", inner);
    tcAddMember(outer, "many", tcBounded(DDS_TK_SEQUENCE, 5, inner));
    binding.bind(outer, sizeof(Outer), {offsetof(Outer, single), offsetof(Outer, many)});
    Inner elements[2] = {{2, 0.5}, {3, 2.0}};
    Outer sample = {{1, 1.0}, {elements, 2, 2}};
    Bytes bytes;
    ASSERT_TRUE(run(outer, &sample, true, &bytes));
    const Bytes expected = {
        56, 0, 0, 0,                                   /* DHEADER */
        0, 0, 0, 0x40, 12, 0, 0, 0,                    /* EMHEADER id 0, length code 4, NEXTINT 12 */
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,      /* single */
        1, 0, 0, 0x40, 28, 0, 0, 0,                    /* EMHEADER id 1 (sequence of structures), NEXTINT */
        2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, /* length 2, first element */
        3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40,         /* second element (4-aligned doubles) */
    };
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(bytes, expected);
    outer->members[1].type->contentType = nullptr; /* inner is shared: the first member owns it */
}

struct Choice {
    int32_t d;
    union {
        int32_t a;
        int16_t b;
    } v;
};

TEST_F(FullSerialize, UnionSelectionByScanAndByBisection)
{
    for (uint32_t labels : {2u, 12u}) {
        QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "Choice"));
        type->contentType = tcPrimitive(DDS_TK_LONG);
        QELCdrTypeCodeMember *a = tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG));
        a->labelCount = labels;
        QELOsapiHeap_allocateArray(&a->labels, labels, int32_t);
        for (uint32_t i = 0; i < labels; ++i) a->labels[i] = (int32_t)(10 * i);
        tcSetLabels(tcAddMember(type, "b", tcPrimitive(DDS_TK_SHORT)), {7});
        binding.bind(type, sizeof(Choice), {offsetof(Choice, d), offsetof(Choice, v), offsetof(Choice, v)});
        Choice sample = {10, {0x01020304}};
        Bytes bytes;
        ASSERT_TRUE(run(type, &sample, true, &bytes));
        EXPECT_EQ(bytes, (Bytes{10, 0, 0, 0, 4, 3, 2, 1})) << labels;
        sample.d = 7;
        sample.v.b = 0x0506;
        ASSERT_TRUE(run(type, &sample, true, &bytes));
        EXPECT_EQ(bytes, (Bytes{7, 0, 0, 0, 6, 5})) << labels;
        sample.d = 8; /* no label, no default: the discriminator alone */
        ASSERT_TRUE(run(type, &sample, true, &bytes));
        EXPECT_EQ(bytes, (Bytes{8, 0, 0, 0})) << labels;
    }
}

TEST_F(FullSerialize, SequencesOfStringsCarryTheirElementsBoundAndCharacterSize)
{
    struct Names {
        QELXCdrSampleSequence names;
    };
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Names"));
    tcAddMember(type, "names", tcBounded(DDS_TK_SEQUENCE, 4, tcBounded(DDS_TK_STRING, 3)));
    binding.bind(type, sizeof(Names), {offsetof(Names, names)});
    char ab[] = "ab";
    char abcd[] = "abcd";
    char *texts[2] = {ab, nullptr};
    Names sample = {{texts, 2, 2}};
    Bytes bytes;
    ASSERT_TRUE(run(type, &sample, true, &bytes));
    EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0}));
    /* Above the element bound of 3. */
    texts[1] = abcd;
    XCdrLogCapture capture;
    EXPECT_FALSE(run(type, &sample, true, &bytes));
}

struct AfterOctet {
    uint8_t head;
    char *text;
};

/*
 * A string after an odd member: zeroed padding, the length in the stream's
 * order, and a buffer one byte short failing after the length, as the
 * checked one-step writing does, in either byte order.
 */
TEST_F(FullSerialize, StringAfterPaddingInEitherOrderAndOneByteShort)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "AfterOctet"));
    tcAddMember(type, "head", tcPrimitive(DDS_TK_OCTET));
    tcAddMember(type, "text", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    binding.bind(type, sizeof(AfterOctet), {offsetof(AfterOctet, head), offsetof(AfterOctet, text)});
    char xy[] = "xy";
    AfterOctet sample = {7, xy};
    struct Row {
        bool little;
        int32_t room;
        bool ok;
        Bytes expected;
    };
    const Row rows[] = {
        {true, 11, true, {7, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 0}},
        {false, 11, true, {7, 0, 0, 0, 0, 0, 0, 3, 'x', 'y', 0}},
        {true, 10, false, {7, 0, 0, 0, 3, 0, 0, 0}},
        {false, 10, false, {7, 0, 0, 0, 0, 0, 0, 3}},
    };
    XCdrLogCapture capture;
    for (const Row &row : rows) {
        QELXCdrProgramParameters p = {};
        p.littleEndian = row.little;
        p.xcdr2 = 1;
        p.resolveAliases = 1;
        QELXCdrProgram *program =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
        ASSERT_NE(program, nullptr);
        Bytes buffer((size_t)row.room, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), row.room);
        QELCdrStream_setEndianness(&stream, row.little ? 1 : 0);
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        EXPECT_EQ(QELXCdrInterpreter_fullSerializeSample(&stream, &sample, type, program, &context) != 0, row.ok);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + (stream.currentPosition - stream.bufferStart)), row.expected)
            << "little " << row.little << " room " << row.room;
        QELXCdrProgram_delete(program);
    }
}

} // namespace full_serialize_test

namespace full_serialize_test {

/*
 * The texts of a sequence of strings: each padded to 4 after the one before,
 * its length in the stream's order, and a buffer one byte short of the last
 * text failing after that text's length, as a single string does.
 */
TEST_F(FullSerialize, SequenceOfTextsPaddedInEitherOrderAndOneByteShort)
{
    struct Names {
        QELXCdrSampleSequence names;
    };
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "ManyNames"));
    tcAddMember(
        type, "names",
        tcBounded(DDS_TK_SEQUENCE, QEL_CDR_TYPECODE_UNBOUNDED, tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED)));
    binding.bind(type, sizeof(Names), {offsetof(Names, names)});
    char a[] = "a";
    char bcd[] = "bcd";
    char ef[] = "ef";
    char *texts[3] = {a, bcd, ef};
    Names sample = {{texts, 3, 3}};
    struct Row {
        bool little;
        int32_t room;
        bool ok;
        Bytes expected;
    };
    const Row rows[] = {
        {true, 27, true, {3, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 4, 0, 0, 0, 'b', 'c', 'd', 0, 3, 0, 0, 0, 'e', 'f', 0}},
        {false, 27, true, {0, 0, 0,   3,   0,   0, 0, 2, 'a', 0, 0,   0,   0, 0,
                           0, 4, 'b', 'c', 'd', 0, 0, 0, 0,   3, 'e', 'f', 0}},
        {true, 26, false, {3, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 4, 0, 0, 0, 'b', 'c', 'd', 0, 3, 0, 0, 0}},
        {false, 26, false, {0, 0, 0, 3, 0, 0, 0, 2, 'a', 0, 0, 0, 0, 0, 0, 4, 'b', 'c', 'd', 0, 0, 0, 0, 3}},
    };
    XCdrLogCapture capture;
    for (const Row &row : rows) {
        QELXCdrProgramParameters p = {};
        p.littleEndian = row.little;
        p.xcdr2 = 1;
        p.resolveAliases = 1;
        QELXCdrProgram *program =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
        ASSERT_NE(program, nullptr);
        Bytes buffer((size_t)row.room, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), row.room);
        QELCdrStream_setEndianness(&stream, row.little ? 1 : 0);
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        EXPECT_EQ(QELXCdrInterpreter_fullSerializeSample(&stream, &sample, type, program, &context) != 0, row.ok);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + (stream.currentPosition - stream.bufferStart)), row.expected)
            << "little " << row.little << " room " << row.room;
        QELXCdrProgram_delete(program);
    }
}

} // namespace full_serialize_test

namespace full_serialize_test {

/*
 * The key-hash form of a mutable type: its key members alone, big-endian
 * second encoding, without delimiters or member headers, in the order of
 * their member ids rather than of their declaration.
 */
TEST_F(FullSerialize, KeyHashWritesKeyMembersInIdOrder)
{
    struct Keyed {
        int32_t b;
        int32_t c;
        int16_t a;
    };
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Keyed"));
    tcAddMember(type, "b", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY, 5);
    tcAddMember(type, "c", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 1);
    tcAddMember(type, "a", tcPrimitive(DDS_TK_SHORT), QEL_CDR_TYPECODE_MEMBER_KEY, 2);
    binding.bind(type, sizeof(Keyed), {offsetof(Keyed, b), offsetof(Keyed, c), offsetof(Keyed, a)});
    QELXCdrProgramParameters p = {};
    p.xcdr2 = 1;
    p.keyOnly = 1;
    p.forKeyHash = 1;
    p.resolveAliases = 1;
    p.enumAsPrimitive = 1;
    QELXCdrProgram *program =
        QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    Keyed sample = {9, 100, 7};
    Bytes buffer(64, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
    QELCdrStream_setEndianness(&stream, 0);
    stream.zeroPadding = 1;
    QELXCdrExecutionContext context = {};
    context.keyOnly = 1;
    EXPECT_TRUE(QELXCdrInterpreter_fullSerializeSample(&stream, &sample, type, program, &context));
    buffer.resize((size_t)(stream.currentPosition - stream.bufferStart));
    EXPECT_EQ(buffer, (Bytes{0, 7, 0, 0, 0, 0, 0, 9}));
    QELXCdrProgram_delete(program);
}

} // namespace full_serialize_test

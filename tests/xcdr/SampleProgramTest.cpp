#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "osapi/Heap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/SampleProgram.h"
#include "xcdr/TestBinding.h"
#include "xcdr/XCdrLogCapture.h"

namespace sample_program_test {

namespace {

struct Plain {
    int32_t l;
    double d;
};
struct Named {
    int32_t id;
    char *name;
    int32_t *maybe;
    int32_t level;
};
struct Choice {
    int32_t d;
    union {
        int32_t a;
        int16_t b;
        int32_t fallback;
    } v;
};
struct Outer {
    Named inner;
    char *extra;
};

class SamplePrograms : public ::testing::Test {
protected:
    QELXCdrProgram *generate(QELCdrTypeCode *type, QELXCdrProgramKind kind)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = 1;
        p.xcdr2 = 1;
        QELXCdrProgram *program = QELXCdrInterpreter_generateSampleProgram(type, nullptr, kind, &p);
        if (program != nullptr)
            programs.push_back(program);
        return program;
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
    /* id with a default of 5, a string, an optional long and a plain level. */
    QELCdrTypeCode *namedType()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Named");
        QELCdrTypeCodeMember *id = tcAddMember(t, "id", tcPrimitive(DDS_TK_LONG));
        id->annotations.defaultValue.kind = DDS_TK_LONG;
        id->annotations.defaultValue.value.longValue = 5;
        tcAddMember(t, "name", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
        tcAddMember(t, "maybe", tcPrimitive(DDS_TK_LONG), 0);
        tcAddMember(t, "level", tcPrimitive(DDS_TK_LONG));
        binding.bind(t, sizeof(Named),
                     {offsetof(Named, id), offsetof(Named, name), offsetof(Named, maybe), offsetof(Named, level)});
        return t;
    }
    void finalize(QELCdrTypeCode *type, QELXCdrProgram *allocated, void *sample)
    {
        QELXCdrSampleContext context = {};
        EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(sample, type, allocated, nullptr, &context));
    }

    TestBinding binding;
    std::vector<QELCdrTypeCode *> types;
    std::vector<QELXCdrProgram *> programs;
};

} // namespace

TEST_F(SamplePrograms, PlainStructuresNeedNoInstructions)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Plain"));
    tcAddMember(type, "l", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "d", tcPrimitive(DDS_TK_DOUBLE));
    binding.bind(type, sizeof(Plain), {offsetof(Plain, l), offsetof(Plain, d)});
    QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    QELXCdrProgram *allocated = generate(type, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(init->instructionCount, 0u);
    EXPECT_EQ(allocated->instructionCount, 0u);
    /* Zeroing alone initializes it. */
    Plain sample = {7, 2.5};
    QELXCdrSampleContext context = {};
    context.wholeSampleFirst = 1;
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeSampleWInstruction(&sample, type, init, QEL_TRUE, -1, -1, &context));
    EXPECT_EQ(sample.l, 0);
    EXPECT_EQ(sample.d, 0.0);
    EXPECT_EQ(context.wholeSampleFirst, 0);
}

TEST_F(SamplePrograms, InitializeFinalizeAndCopyOwnedMembers)
{
    QELCdrTypeCode *type = keep(namedType());
    QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    QELXCdrProgram *allocated = generate(type, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(allocated, nullptr);
    /* Initialize: the default of id and the string; the optional stays absent, level needs nothing. */
    ASSERT_EQ(init->instructionCount, 2u);
    EXPECT_EQ(init->instructions[0].opcode, 0x43);
    EXPECT_EQ(init->instructions[1].opcode, 0x23);
    /* Allocated members: the string and the optional long. */
    ASSERT_EQ(allocated->instructionCount, 2u);
    EXPECT_EQ(allocated->instructions[0].opcode, 0x24);
    EXPECT_EQ(allocated->instructions[1].opcode, 0x44);

    Named sample;
    memset(&sample, 0xAB, sizeof(sample));
    QELXCdrSampleContext context = {};
    context.wholeSampleFirst = 1;
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeSampleWInstruction(&sample, type, init, QEL_TRUE, -1, -1, &context));
    EXPECT_EQ(sample.id, 5);
    ASSERT_NE(sample.name, nullptr);
    EXPECT_STREQ(sample.name, "");
    EXPECT_EQ(sample.maybe, nullptr);
    EXPECT_EQ(sample.level, 0);

    /* A source with a text and an optional value; the copy owns its own of both. */
    QELOsapiHeap_freeString(sample.name);
    sample.name = QELXCdrString_duplicate("hello");
    sample.maybe = (int32_t *)QELXCdrHeap_allocateWithAllocKind(4, QEL_OSAPI_HEAP_TAG_BUFFER);
    *sample.maybe = 42;
    sample.level = 3;
    Named copy;
    memset(&copy, 0, sizeof(copy));
    QELXCdrSampleContext from = {};
    QELXCdrSampleContext to = {};
    from.wholeSampleFirst = 1;
    ASSERT_TRUE(QELXCdrSampleInterpreter_copySample(&copy, &sample, type, allocated, &from, &to));
    EXPECT_EQ(copy.id, 5);
    EXPECT_EQ(copy.level, 3);
    ASSERT_NE(copy.name, sample.name);
    EXPECT_STREQ(copy.name, "hello");
    ASSERT_NE(copy.maybe, sample.maybe);
    EXPECT_EQ(*copy.maybe, 42);

    /* Copying again over a destination that owns members replaces them without leaking. */
    sample.name[0] = 'j';
    *sample.maybe = 43;
    QELXCdrSampleContext again = {};
    ASSERT_TRUE(QELXCdrSampleInterpreter_copySample(&copy, &sample, type, allocated, &again, &to));
    EXPECT_STREQ(copy.name, "jello");
    EXPECT_EQ(*copy.maybe, 43);

    /* Finalize releases what each owns. */
    finalize(type, allocated, &sample);
    finalize(type, allocated, &copy);
    EXPECT_EQ(sample.name, nullptr);
    EXPECT_EQ(sample.maybe, nullptr);
    EXPECT_EQ(copy.name, nullptr);
}

TEST_F(SamplePrograms, NestedStructuresRunTheirOwnPrograms)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Outer"));
    tcAddMember(type, "inner", namedType());
    tcAddMember(type, "extra", tcBounded(DDS_TK_STRING, 8));
    binding.bind(type, sizeof(Outer), {offsetof(Outer, inner), offsetof(Outer, extra)});
    QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    QELXCdrProgram *allocated = generate(type, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(init->instructions[0].opcode, 0x0B);
    EXPECT_EQ(init->instructions[1].u1.maxLength, 9u);
    Outer sample;
    memset(&sample, 0, sizeof(sample));
    QELXCdrSampleContext context = {};
    ASSERT_TRUE(
        QELXCdrSampleInterpreter_initializeSampleWInstruction(&sample, type, init, QEL_FALSE, -1, -1, &context));
    EXPECT_EQ(sample.inner.id, 5);
    EXPECT_STREQ(sample.inner.name, "");
    EXPECT_STREQ(sample.extra, "");
    Outer copy;
    memset(&copy, 0, sizeof(copy));
    QELXCdrSampleContext from = {};
    QELXCdrSampleContext to = {};
    from.wholeSampleFirst = 1;
    ASSERT_TRUE(QELXCdrSampleInterpreter_copySample(&copy, &sample, type, allocated, &from, &to));
    EXPECT_NE(copy.inner.name, sample.inner.name);
    EXPECT_NE(copy.extra, sample.extra);
    finalize(type, allocated, &sample);
    finalize(type, allocated, &copy);
}

TEST_F(SamplePrograms, UnionsInitializeAndFinalizeTheSelectedBranch)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "Choice"));
    type->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG)), {1});
    tcSetLabels(tcAddMember(type, "b", tcPrimitive(DDS_TK_SHORT)), {2});
    QELCdrTypeCodeMember *fallback = tcAddMember(type, "fallback", tcPrimitive(DDS_TK_LONG));
    tcSetLabels(fallback, {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    fallback->annotations.defaultValue.kind = DDS_TK_LONG;
    fallback->annotations.defaultValue.value.longValue = 77;
    type->defaultIndex = 2;
    binding.bind(type, sizeof(Choice),
                 {offsetof(Choice, d), offsetof(Choice, v), offsetof(Choice, v), offsetof(Choice, v)});
    QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    QELXCdrProgram *allocated = generate(type, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(init->discriminatorIndex, 1);
    EXPECT_EQ(init->defaultDiscriminator, 0);

    /* 7 is no member's label: the default branch. */
    int32_t seven = 7;
    int32_t position = -1;
    Choice sample = {};
    QELXCdrSampleContext context = {};
    ASSERT_TRUE(QELXCdrSampleInterpreter_findUnionMemberInstruction(&seven, &position, init, &sample, &context));
    EXPECT_EQ(position, 1);
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeUnion(&sample, type, init, QEL_FALSE, 7, &context));
    EXPECT_EQ(sample.d, 7);
    EXPECT_EQ(sample.v.fallback, 77);
    /* The whole-program run: the default discriminator and the default branch. */
    Choice fresh = {};
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeSampleWInstruction(&fresh, type, init, QEL_FALSE, -1, -1, &context));
    EXPECT_EQ(fresh.d, 0);
    EXPECT_EQ(fresh.v.fallback, 77);
    /* Nothing owns memory: finalizing for 7 releases nothing and succeeds. */
    EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(&sample, type, allocated, &seven, &context));
}

/*
 * A filter's sample may leave out the union branch the default
 * discriminator selects: initializing still sets the discriminator, and
 * the branches the sample holds still initialize.
 */
TEST_F(SamplePrograms, FilterUnionWhoseDefaultBranchIsNotInTheSampleInitializes)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "Choice"));
    type->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG)), {1});
    tcSetLabels(tcAddMember(type, "b", tcPrimitive(DDS_TK_SHORT)), {2});
    QELXCdrSampleAccessInfo *info =
        binding.bind(type, sizeof(Choice), {offsetof(Choice, d), offsetof(Choice, v), offsetof(Choice, v)});
    info->languageBinding = QEL_XCDR_BINDING_SQL_FILTER;
    info->memberAccessInfos[1].notInSample = 1; /* a, the branch of the default discriminator 1 */
    QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->defaultDiscriminator, 1);

    QELXCdrSampleContext context = {};
    Choice fresh = {};
    fresh.d = 5;
    XCdrLogCapture capture;
    EXPECT_TRUE(QELXCdrSampleInterpreter_initializeSampleWInstruction(&fresh, type, init, QEL_FALSE, -1, -1, &context));
    EXPECT_EQ(fresh.d, 1);
    Choice second = {};
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeUnion(&second, type, init, QEL_FALSE, 2, &context));
    EXPECT_EQ(second.d, 2);
    EXPECT_FALSE(capture.contains("initialize error"));
}

TEST_F(SamplePrograms, OtherBindingsAreRefused)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Plain"));
    tcAddMember(type, "l", tcPrimitive(DDS_TK_LONG));
    binding.bind(type, sizeof(Plain), {offsetof(Plain, l)})->languageBinding = 3;
    XCdrLogCapture capture;
    EXPECT_EQ(generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE), nullptr);
    EXPECT_TRUE(capture.contains("unsupported: the sample programs are only supported for flat data, dynamic data, "
                                 "and sql filter language bindings"));
    /* Flat data (bit 4) is accepted. */
    type->sampleAccessInfo->languageBinding = QEL_XCDR_BINDING_FLAT_DATA_BIT;
    EXPECT_NE(generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE), nullptr);
}

TEST(FlatSample, MutableSampleSizeIsItsDheaderPlusFour)
{
    const unsigned char little[] = {0x00, 0x0B, 0, 0, 12, 0, 0, 0};
    const unsigned char big[] = {0x00, 0x0A, 0, 0, 0, 0, 0, 12};
    EXPECT_EQ(QELXCdrFlatSample_getMutableSampleSize(little, 4), 16u);
    EXPECT_EQ(QELXCdrFlatSample_getMutableSampleSize(big, 4), 16u);
    XCdrLogCapture capture;
    EXPECT_EQ(QELXCdrFlatSample_getMutableSampleSize(nullptr, 4), 0u);
    EXPECT_TRUE(capture.contains("cannot deserialize DHeader"));
}

} // namespace sample_program_test

namespace sample_program_test {

namespace {

/* A union whose discriminator is wider than any kind, so a store in the wrong width shows in the bytes after it. */
struct Tagged {
    alignas(8) unsigned char d[8];
    union {
        char *text;
        int32_t n;
    } v;
};

class TaggedUnions : public SamplePrograms {
protected:
    /* text (label textLabel) first, then n (label numberLabel), on a discriminator of kind. */
    QELCdrTypeCode *taggedType(DDS_TCKind kind, int32_t textLabel, int32_t numberLabel)
    {
        QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "Tagged"));
        type->contentType = tcPrimitive(kind);
        tcSetLabels(tcAddMember(type, "text", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED)), {textLabel});
        tcSetLabels(tcAddMember(type, "n", tcPrimitive(DDS_TK_LONG)), {numberLabel});
        binding.bind(type, sizeof(Tagged), {offsetof(Tagged, d), offsetof(Tagged, v), offsetof(Tagged, v)});
        return type;
    }
};

} // namespace

/*
 * The discriminator is stored and read back in the width of its kind: the
 * bytes after it are left alone, and a sample whose discriminator selects
 * the text branch releases the text even when those bytes hold other data.
 */
TEST_F(TaggedUnions, DiscriminatorsOfEveryWidthSelectTheirBranch)
{
    struct Case {
        DDS_TCKind kind;
        int32_t textLabel;
        int32_t numberLabel;
        std::vector<unsigned char> stored;
    };
    const Case cases[] = {
        {DDS_TK_SHORT, -2, 5, {0xFE, 0xFF}},
        {DDS_TK_USHORT, 65535, 3, {0xFF, 0xFF}},
        {DDS_TK_WCHAR, 0x263A, 3, {0x3A, 0x26}},
        {DDS_TK_CHAR, -5, 5, {0xFB}},
        {DDS_TK_OCTET, 200, 3, {0xC8}},
        {DDS_TK_BOOLEAN, 1, 0, {0x01}},
        {DDS_TK_ULONG, 7, 3, {0x07, 0, 0, 0}},
        {DDS_TK_LONGLONG, -3, 5, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {DDS_TK_ULONGLONG, 9, 3, {0x09, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        QELCdrTypeCode *type = taggedType(c.kind, c.textLabel, c.numberLabel);
        QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
        QELXCdrProgram *allocated = generate(type, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
        ASSERT_NE(init, nullptr);
        ASSERT_NE(allocated, nullptr);

        Tagged sample;
        memset(&sample, 0xEE, sizeof(sample));
        QELXCdrSampleContext context = {};
        ASSERT_TRUE(QELXCdrSampleInterpreter_initializeUnion(&sample, type, init, QEL_FALSE, c.textLabel, &context));
        std::vector<unsigned char> expected(8, 0xEE);
        std::copy(c.stored.begin(), c.stored.end(), expected.begin());
        EXPECT_EQ(std::vector<unsigned char>(sample.d, sample.d + 8), expected);
        ASSERT_NE(sample.v.text, nullptr);
        EXPECT_STREQ(sample.v.text, "");

        /* Read back from the sample: the text branch, whatever lies past the discriminator's width. */
        int32_t position = -1;
        ASSERT_TRUE(
            QELXCdrSampleInterpreter_findUnionMemberInstruction(nullptr, &position, allocated, &sample, &context));
        ASSERT_GE(position, 1);
        ASSERT_LT(position, (int32_t)allocated->instructionCount);
        EXPECT_EQ(allocated->instructions[position].opcode, 0x24);
        ASSERT_TRUE(QELXCdrSampleInterpreter_finalizeSample(&sample, type, allocated, nullptr, &context));
        EXPECT_EQ(sample.v.text, nullptr);

        /* The other label selects the number, which owns nothing. */
        ASSERT_TRUE(QELXCdrSampleInterpreter_initializeUnion(&sample, type, init, QEL_FALSE, c.numberLabel, &context));
        sample.v.n = 12;
        ASSERT_TRUE(
            QELXCdrSampleInterpreter_findUnionMemberInstruction(nullptr, &position, allocated, &sample, &context));
        EXPECT_EQ(position, (int32_t)allocated->instructionCount);
        EXPECT_TRUE(QELXCdrSampleInterpreter_finalizeSample(&sample, type, allocated, nullptr, &context));
        EXPECT_EQ(sample.v.n, 12);
    }
}

/* A copied union owns its own text when the text is the selected branch, and takes the number as bytes. */
TEST_F(TaggedUnions, CopyDuplicatesOnlyTheSelectedBranch)
{
    QELCdrTypeCode *type = taggedType(DDS_TK_LONG, 1, 2);
    QELXCdrProgram *init = generate(type, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    QELXCdrProgram *allocated = generate(type, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(allocated, nullptr);

    Tagged source = {};
    QELXCdrSampleContext context = {};
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeUnion(&source, type, init, QEL_FALSE, 1, &context));
    QELOsapiHeap_freeString(source.v.text);
    source.v.text = QELXCdrString_duplicate("branch");
    Tagged copy = {};
    QELXCdrSampleContext from = {};
    QELXCdrSampleContext to = {};
    from.wholeSampleFirst = 1;
    ASSERT_TRUE(QELXCdrSampleInterpreter_copySample(&copy, &source, type, allocated, &from, &to));
    EXPECT_EQ(memcmp(copy.d, source.d, 4), 0);
    ASSERT_NE(copy.v.text, nullptr);
    EXPECT_NE(copy.v.text, source.v.text);
    EXPECT_STREQ(copy.v.text, "branch");
    finalize(type, allocated, &source);
    finalize(type, allocated, &copy);
    EXPECT_EQ(copy.v.text, nullptr);

    /* The number branch: a byte copy, nothing allocated (the leak check would show one). */
    Tagged number = {};
    ASSERT_TRUE(QELXCdrSampleInterpreter_initializeUnion(&number, type, init, QEL_FALSE, 2, &context));
    number.v.n = 41;
    Tagged numberCopy;
    memset(&numberCopy, 0xEE, sizeof(numberCopy));
    QELXCdrSampleContext whole = {};
    whole.wholeSampleFirst = 1;
    ASSERT_TRUE(QELXCdrSampleInterpreter_copySample(&numberCopy, &number, type, allocated, &whole, &to));
    EXPECT_EQ(memcmp(numberCopy.d, number.d, 4), 0);
    EXPECT_EQ(numberCopy.v.n, 41);
}

} // namespace sample_program_test

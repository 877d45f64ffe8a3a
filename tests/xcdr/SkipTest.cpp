#include <gtest/gtest.h>

#include <vector>

#include "xcdr/ExecutionContext.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/Skip.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLogCapture.h"

namespace {

typedef std::vector<unsigned char> Bytes;

class Skip : public ::testing::Test {
protected:
    /* Skips bytes with the type's skip program; returns the bytes passed over, -1 on failure. */
    int32_t skip(QELCdrTypeCode *type, bool xcdr2, Bytes bytes, bool enumAsPrimitive = true)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = 1;
        p.xcdr2 = xcdr2;
        p.resolveAliases = 1;
        p.enumAsPrimitive = enumAsPrimitive;
        QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SKIP, &p);
        EXPECT_NE(program, nullptr);
        if (program == nullptr) return -2;
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, 1);
        QELXCdrExecutionContext context = {};
        context.logStreamErrors = 1;
        context.logDataErrors = 1;
        bool ok = QELXCdrInterpreter_skipSample(&stream, type, program, &context) != 0;
        QELXCdrProgram_delete(program);
        return ok ? (int32_t)(stream.currentPosition - stream.bufferStart) : -1;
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

} // namespace

TEST_F(Skip, ExtensibleTypesByTheirDelimiters)
{
    QELCdrTypeCode *appendable = keep(tcNew(DDS_TK_STRUCT, "A"));
    tcAddMember(appendable, "x", tcPrimitive(DDS_TK_LONG));
    binding.bind(appendable, 4, {0});
    EXPECT_EQ(skip(appendable, true, Bytes{12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99}), 16);

    QELCdrTypeCode *mutableType = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M"));
    tcAddMember(mutableType, "x", tcPrimitive(DDS_TK_LONG));
    binding.bind(mutableType, 4, {0});
    EXPECT_EQ(skip(mutableType, false, Bytes{50, 0, 4, 0, 1, 2, 3, 4, 7, 0, 0, 0, 2, 0x3F, 0, 0, 99}), 16);
}

TEST_F(Skip, StringsAndSequences)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "S"));
    tcAddMember(type, "s", tcBounded(DDS_TK_STRING, 8));
    tcAddMember(type, "w", tcBounded(DDS_TK_WSTRING, 4));
    tcAddMember(type, "q", tcBounded(DDS_TK_SEQUENCE, 2, tcPrimitive(DDS_TK_SHORT)));
    binding.bind(type, 24, {0, 8, 16});
    /* empty string (length 0), wide string of length word 6 (3 characters), two shorts */
    EXPECT_EQ(skip(type, true, Bytes{0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 0}), 24);
    XCdrLogCapture capture;
    EXPECT_EQ(skip(type, true, Bytes{0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}), -1);
    EXPECT_TRUE(capture.contains("S:w skip error. Skipped string length 5 is larger than maximum 4")) << capture.output();
    EXPECT_EQ(skip(type, true, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 3, 0}), -1);
    EXPECT_TRUE(capture.contains("Skipped sequence length 3 is larger than maximum 2"));
}

TEST_F(Skip, UnionPassedOverAfterItsDiscriminator)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "U"));
    type->contentType = tcPrimitive(DDS_TK_SHORT);
    tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_DOUBLE)), {1});
    binding.bind(type, 16, {0, 8});
    EXPECT_EQ(skip(type, false, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), 16);
    EXPECT_EQ(skip(type, false, Bytes{2, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), 2);
}

/*
 * Every element of a sequence of structures is held to take a byte at least,
 * as when the sequence is read: a count from the data beyond the bytes left
 * is refused at once, even for elements that take none (an empty structure).
 */
TEST_F(Skip, SequenceCountBeyondTheDataIsRefused)
{
    struct Row {
        bool empty; /* elements of an empty structure, else of a structure of one short */
        Bytes bytes;
        int32_t passed;
    };
    const Row rows[] = {
        {false, {2, 0, 0, 0, 1, 0, 2, 0, 9, 0, 0, 0}, 12},
        {true, {3, 0, 0, 0, 9, 0, 0, 0}, 8},        /* three elements of no bytes, within the bytes left */
        {true, {0xE8, 0x03, 0, 0, 9, 0, 0, 0}, -1}, /* a thousand elements, four bytes left */
        {true, {0xFF, 0xFF, 0xFF, 0x7F, 9, 0, 0, 0}, -1},
        {false, {3, 0, 0, 0, 1, 0, 2, 0}, -1},
    };
    for (const Row &r : rows) {
        QELCdrTypeCode *element = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, r.empty ? "Empty" : "Item");
        if (!r.empty)
            tcAddMember(element, "v", tcPrimitive(DDS_TK_SHORT));
        binding.bind(element, 2, {0});
        QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Holder"));
        tcAddMember(type, "items", tcBounded(DDS_TK_SEQUENCE, QEL_CDR_TYPECODE_UNBOUNDED, element));
        tcAddMember(type, "z", tcPrimitive(DDS_TK_LONG));
        binding.bind(type, 24, {0, 16});
        XCdrLogCapture capture;
        EXPECT_EQ(skip(type, false, r.bytes), r.passed) << element->name << " " << (int)r.bytes[0];
    }
}

namespace {

struct WithOptionals {
    int32_t a;
    int32_t *maybe;
    char **note; /* optional members are held by reference, a text's too */
    int16_t z;
};

} // namespace

/*
 * Optional members of a final structure, present or absent, in both
 * encodings: skipping passes over exactly the bytes serialization wrote
 * (a parameter header in the first, a presence flag in the second).
 */
TEST_F(Skip, OptionalMembersPassOverWhatWasWritten)
{
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "WithOptionals"));
    tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG));
    tcAddMember(type, "maybe", tcPrimitive(DDS_TK_LONG), 0);
    tcAddMember(type, "note", tcBounded(DDS_TK_STRING, 16), 0);
    tcAddMember(type, "z", tcPrimitive(DDS_TK_SHORT));
    binding.bind(type, sizeof(WithOptionals),
                 {offsetof(WithOptionals, a), offsetof(WithOptionals, maybe), offsetof(WithOptionals, note),
                  offsetof(WithOptionals, z)});
    int32_t value = 42;
    char hello[] = "hello";
    char *text = hello;
    for (bool xcdr2 : {false, true}) {
        for (int present = 0; present < 4; ++present) {
            WithOptionals sample = {7, (present & 1) ? &value : nullptr, (present & 2) ? &text : nullptr, 9};
            QELXCdrProgramParameters p = {};
            p.littleEndian = 1;
            p.xcdr2 = xcdr2;
            p.resolveAliases = 1;
            p.enumAsPrimitive = 1;
            QELXCdrProgram *serialize =
                QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
            ASSERT_NE(serialize, nullptr);
            Bytes bytes(256, 0);
            QELCdrStream stream;
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
            QELCdrStream_setEndianness(&stream, 1);
            QELXCdrExecutionContext context = {};
            bool written = QELXCdrInterpreter_fullSerializeSample(&stream, &sample, type, serialize, &context) != 0;
            QELXCdrProgram_delete(serialize);
            ASSERT_TRUE(written) << xcdr2 << " " << present;
            int32_t length = (int32_t)(stream.currentPosition - stream.bufferStart);
            /* A byte after the sample that the skip must leave alone. */
            bytes.resize((size_t)length);
            bytes.push_back(0xEE);
            EXPECT_EQ(skip(type, xcdr2, bytes), length) << "xcdr2 " << xcdr2 << " present " << present;
        }
    }
}

/*
 * An enumeration discriminator that runs its own program: the value that
 * selects the branch is the one the discriminator was read from, not the
 * bytes after it.
 */
TEST_F(Skip, UnionSelectedByAnEnumerationDiscriminatorOfItsOwnProgram)
{
    QELCdrTypeCode *kind = tcNew(DDS_TK_ENUM | QEL_CDR_TYPECODE_FLAG_FINAL, "Kind"); /* owned by the union */
    tcAddMember(kind, "NONE", nullptr)->ordinal = 0;
    tcAddMember(kind, "NUMBER", nullptr)->ordinal = 1;
    binding.bind(kind, 4, {});
    QELCdrTypeCode *type = keep(tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "U"));
    type->contentType = kind;
    tcSetLabels(tcAddMember(type, "number", tcPrimitive(DDS_TK_LONG)), {1});
    binding.bind(type, 8, {0, 4});
    struct Row {
        Bytes bytes;
        int32_t passed;
    };
    const Row rows[] = {
        {{1, 0, 0, 0, 7, 0, 0, 0, 0xEE}, 8}, /* NUMBER and its long */
        {{0, 0, 0, 0, 1, 0, 0, 0, 0xEE}, 4}, /* NONE: no branch, whatever follows */
    };
    for (bool xcdr2 : {false, true}) {
        for (const Row &r : rows) {
            EXPECT_EQ(skip(type, xcdr2, r.bytes, false), r.passed) << "xcdr2 " << xcdr2 << " label " << (int)r.bytes[0];
        }
    }
}

#include <gtest/gtest.h>

#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"
#include "xcdr/XCdrLogCapture.h"

namespace {

struct TwoLongs {
    int32_t a;
    int32_t b;
};

QELXCdrProgramParameters params(bool little, bool xcdr2, bool keyOnly = false)
{
    QELXCdrProgramParameters p = {};
    p.littleEndian = little;
    p.xcdr2 = xcdr2;
    p.keyOnly = keyOnly;
    p.resolveAliases = 1;
    p.enumAsPrimitive = 1;
    p.externalStride = 4;
    return p;
}

class Generation : public ::testing::Test {
protected:
    QELCdrTypeCode *twoLongs(uint32_t flags, uint8_t keyFlagsOfB = QEL_CDR_TYPECODE_MEMBER_REQUIRED)
    {
        QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | flags, "TwoLongs");
        tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(type, "b", tcPrimitive(DDS_TK_LONG), keyFlagsOfB);
        binding.bind(type, sizeof(TwoLongs), {offsetof(TwoLongs, a), offsetof(TwoLongs, b)});
        types.push_back(type);
        return type;
    }
    void TearDown() override
    {
        for (QELCdrTypeCode *t : types) QELCdrTypeCode_delete(t);
    }
    TestBinding binding;
    std::vector<QELCdrTypeCode *> types;
};

} // namespace

TEST_F(Generation, FinalLittleEndianRunsMergeIntoOneByteCopy)
{
    QELCdrTypeCode *type = twoLongs(QEL_CDR_TYPECODE_FLAG_FINAL);
    QELXCdrProgramParameters p = params(true, true);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 1u);
    const QELXCdrInstruction &in = program->instructions[0];
    EXPECT_EQ(in.opcode, 0x40);
    EXPECT_EQ(in.count, 8u);
    EXPECT_EQ(in.memoryElementSize, 1);
    EXPECT_EQ(in.u2.byteLength, 8u);
    EXPECT_EQ(in.alignFirst, 1);
    EXPECT_EQ(program->fastPathAllowed, 1);
    EXPECT_EQ(program->initialAlignment, 4);
    QELXCdrProgram_delete(program);
}

TEST_F(Generation, BigEndianRunsStaySeparate)
{
    QELCdrTypeCode *type = twoLongs(QEL_CDR_TYPECODE_FLAG_FINAL);
    QELXCdrProgramParameters p = params(false, true);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(program->instructions[i].count, 1u);
        EXPECT_EQ(program->instructions[i].memoryElementSize, 4);
    }
    EXPECT_EQ(program->instructions[0].alignFirst, 1);
    EXPECT_EQ(program->instructions[1].alignFirst, 0);
    QELXCdrProgram_delete(program);
    /* Skip programs never swap: their runs merge whatever the byte order. */
    program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SKIP, &p);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->instructionCount, 1u);
    EXPECT_EQ(program->instructions[0].opcode, 0x42);
    QELXCdrProgram_delete(program);
}

TEST_F(Generation, AppendableGetsADHeaderOnlyUnderXcdr2)
{
    QELCdrTypeCode *type = twoLongs(0);
    QELXCdrProgramParameters p2 = params(true, true);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p2);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->instructions[0].opcode, 0x18);
    EXPECT_EQ(program->encapsulationId, QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE);
    EXPECT_EQ(program->fastPathAllowed, 1);
    QELXCdrProgram_delete(program);
    QELXCdrProgramParameters p1 = params(true, false);
    program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p1);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(QELXCdrOpcode_getFamily(program->instructions[0].opcode), QEL_XCDR_OPCODE_PRIMITIVE);
    QELXCdrProgram_delete(program);
}

TEST_F(Generation, MutableXcdr1SerializeHasHeadersAndSentinelDeserializeHasAnIndex)
{
    QELCdrTypeCode *type = twoLongs(QEL_CDR_TYPECODE_FLAG_MUTABLE);
    type->members[1].id = 0x4000; /* beyond the short header */
    QELXCdrProgramParameters p = params(true, false);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 5u);
    const uint8_t expected[] = {0x28, 0x40, 0x28, 0x40, 0x30};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(program->instructions[i].opcode, expected[i]) << i;
    EXPECT_EQ(program->instructions[0].u1.header.memberHeaderForm, QEL_XCDR_MEMBER_HEADER_SHORT);
    EXPECT_EQ(program->instructions[2].u1.header.memberHeaderForm, QEL_XCDR_MEMBER_HEADER_EXTENDED);
    EXPECT_EQ(program->memberIdIndex, nullptr);
    QELXCdrProgram_delete(program);

    program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 2u);
    ASSERT_NE(program->memberIdIndex, nullptr);
    EXPECT_EQ(QELXCdrInstructionIndex_findByMemberId(program->memberIdIndex, 0), 0);
    EXPECT_EQ(QELXCdrInstructionIndex_findByMemberId(program->memberIdIndex, 0x4000), 1);
    EXPECT_EQ(program->fastPathAllowed, 0);
    QELXCdrProgram_delete(program);

    /* Under XCDR2 the EMHEADER length code follows the member type. */
    QELXCdrProgramParameters p2 = params(true, true);
    program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p2);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 5u); /* DHEADER, then header and value twice, no sentinel */
    EXPECT_EQ(program->instructions[1].u1.header.lengthCode, 2);
    QELXCdrProgram_delete(program);
}

TEST_F(Generation, KeyOnlyProgramsKeepKeyMembers)
{
    QELCdrTypeCode *keyed = twoLongs(QEL_CDR_TYPECODE_FLAG_FINAL, QEL_CDR_TYPECODE_MEMBER_KEY);
    QELXCdrProgramParameters p = params(true, true, true);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(keyed, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 1u);
    EXPECT_EQ(program->instructions[0].member, &keyed->members[1]);
    QELXCdrProgram_delete(program);
    QELCdrTypeCode *plain = twoLongs(QEL_CDR_TYPECODE_FLAG_FINAL);
    program = QELXCdrInterpreter_generateTypePluginProgram(plain, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->instructionCount, 2u); /* no merging in key-only programs */
    QELXCdrProgram_delete(program);
}

struct StringCase {
    uint32_t bound;
    bool ok;
    uint32_t maxLength;
};

TEST_F(Generation, StringBounds)
{
    const StringCase cases[] = {
        {10, true, 11}, {0x7FFFFFFAu, true, 0x7FFFFFFBu}, {0x7FFFFFFBu, false, 0}, {0x7FFFFFFEu, false, 0},
        {QEL_CDR_TYPECODE_UNBOUNDED, true, QEL_CDR_TYPECODE_UNBOUNDED}, {0xFFFFFFFFu, true, QEL_CDR_TYPECODE_UNBOUNDED},
    };
    for (const StringCase &c : cases) {
        QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "S");
        tcAddMember(type, "text", tcBounded(DDS_TK_STRING, c.bound));
        binding.bind(type, sizeof(char *), {0});
        types.push_back(type);
        XCdrLogCapture capture;
        QELXCdrProgramParameters p = params(true, true);
        QELXCdrProgram *program =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
        ASSERT_EQ(program != nullptr, c.ok) << c.bound;
        if (program == nullptr) {
            EXPECT_TRUE(capture.contains("String maximum length")) << capture.output();
            continue;
        }
        EXPECT_EQ(program->instructions[0].opcode, 0x20);
        EXPECT_EQ(program->instructions[0].u1.maxLength, c.maxLength);
        EXPECT_EQ(program->fastPathAllowed, 0);
        QELXCdrProgram_delete(program);
    }
}

TEST_F(Generation, FailuresAreReported)
{
    XCdrLogCapture capture;
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Huge");
    tcAddMember(type, "cells", tcArray({65536, 65536}, tcPrimitive(DDS_TK_LONG)));
    binding.bind(type, 4, {0});
    types.push_back(type);
    QELXCdrProgramParameters p = params(true, true);
    EXPECT_EQ(QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p), nullptr);
    EXPECT_TRUE(capture.contains("too many")) << capture.output();

    EXPECT_EQ(QELXCdrInterpreter_generateTypePluginProgram(tcPrimitive(DDS_TK_LONG), nullptr,
                                                           QEL_XCDR_PROGRAM_SERIALIZE, &p),
              nullptr);
    EXPECT_TRUE(capture.contains("failure generating serialize program for type"));

    QELCdrTypeCode *keyed = twoLongs(QEL_CDR_TYPECODE_FLAG_FINAL, QEL_CDR_TYPECODE_MEMBER_KEY);
    QELXCdrProgramParameters hash = params(true, true, true);
    hash.forKeyHash = 1;
    EXPECT_EQ(QELXCdrInterpreter_generateTypePluginProgram(keyed, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &hash), nullptr);
    hash.littleEndian = 0;
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(keyed, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &hash);
    ASSERT_NE(program, nullptr);
    QELXCdrProgram_delete(program);

    QELCdrTypeCode *unbound = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "NoBinding");
    tcAddMember(unbound, "x", tcPrimitive(DDS_TK_LONG));
    types.push_back(unbound);
    EXPECT_EQ(QELXCdrInterpreter_generateTypePluginProgram(unbound, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p), nullptr);
    EXPECT_TRUE(capture.contains("failure getting sample access info for type NoBinding"));
    program = QELXCdrInterpreter_generateTypePluginProgram(unbound, nullptr, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, &p);
    ASSERT_NE(program, nullptr);
    QELXCdrProgram_delete(program);
}

TEST_F(Generation, AppendableUnionUnderXcdr2)
{
    struct U {
        int32_t d;
        union {
            int32_t a;
            double b;
        } v;
    };
    QELCdrTypeCode *type = tcNew(DDS_TK_UNION, "U");
    type->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(type, "a", tcPrimitive(DDS_TK_LONG)), {1, 2});
    tcSetLabels(tcAddMember(type, "b", tcPrimitive(DDS_TK_DOUBLE)), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    type->defaultIndex = 1;
    binding.bind(type, sizeof(U), {offsetof(U, d), offsetof(U, v), offsetof(U, v)});
    types.push_back(type);
    QELXCdrProgramParameters p = params(true, true);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 4u);
    EXPECT_EQ(program->instructions[0].opcode, 0x18);
    EXPECT_EQ(program->discriminatorIndex, 1);
    EXPECT_EQ(program->discriminatorKind, DDS_TK_LONG);
    EXPECT_EQ(program->defaultDiscriminator, 0);
    ASSERT_NE(program->labelIndex, nullptr);
    EXPECT_EQ(QELXCdrInstructionIndex_findByLabel(program->labelIndex, 2), 2);
    EXPECT_EQ(program->labelIndex->defaultPosition, 3);
    EXPECT_EQ(program->fastPathAllowed, 0);
    QELXCdrProgram_delete(program);
}

TEST_F(Generation, NestedAndRecursiveTypesShareOneList)
{
    QELCdrTypeCode *node = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Node");
    QELCdrTypeCode *children = tcBounded(DDS_TK_SEQUENCE, 4, node);
    tcAddMember(node, "value", tcPrimitive(DDS_TK_LONG));
    tcAddMember(node, "children", children);
    binding.bind(node, 32, {0, 8});
    QELXCdrProgramParameters p = params(true, true);
    QELXCdrProgram *program = QELXCdrInterpreter_generateTypePluginProgram(node, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->instructionCount, 2u);
    EXPECT_EQ(program->instructions[1].opcode, 0x89);
    EXPECT_EQ(program->instructions[1].u2.nestedProgram, program);
    EXPECT_EQ(program->instructions[1].elementType, node);
    QELXCdrProgram_delete(program);
    children->contentType = nullptr; /* the cycle: node owns the sequence */
    QELCdrTypeCode_delete(node);
}

#include <gtest/gtest.h>

#include "cdr/TypeCodeBuilder.h"
#include "xcdr/Program.h"
#include "xcdr/XCdrLogCapture.h"

namespace {

QELXCdrProgramParameters parameters(bool little, bool xcdr2)
{
    QELXCdrProgramParameters p = {};
    p.littleEndian = little;
    p.xcdr2 = xcdr2;
    p.externalStride = 4;
    p.plainSentinel = 1;
    p.baseTypeSentinel = 1;
    return p;
}

} // namespace

TEST(ProgramKind, NamesEveryKindAndNothingElse)
{
    EXPECT_STREQ(QELXCdrProgramKind_toString(QEL_XCDR_PROGRAM_SERIALIZE), "serialize");
    EXPECT_STREQ(QELXCdrProgramKind_toString(QEL_XCDR_PROGRAM_SERIALIZED_SAMPLE_TO_KEY), "serialized_sample_to_key");
    EXPECT_STREQ(QELXCdrProgramKind_toString(QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE), "allocated_members_sample");
    EXPECT_STREQ(QELXCdrProgramKind_toString(0), "unknown");
    EXPECT_STREQ(QELXCdrProgramKind_toString(512), "unknown");
    EXPECT_STREQ(QELXCdrProgramKind_toString(3), "unknown");
}

TEST(Program, NewProgramTakesItsFieldsFromTypeAndParameters)
{
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M");
    tcAddMember(type, "s", tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED));
    QELXCdrInlineList *list = nullptr;
    QELXCdrProgramParameters p = parameters(true, false);
    QELXCdrProgram *program = QELXCdrInterpreter_newProgram(type, &list, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->programList, list);
    EXPECT_EQ(list->first, program);
    EXPECT_EQ(program->ownsProgramList, 1);
    EXPECT_EQ(program->extensibility, 2);
    EXPECT_EQ(program->encapsulationId, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE);
    EXPECT_EQ(program->isUnbounded, 1);
    EXPECT_EQ(program->plainSentinel, 1);
    EXPECT_EQ(program->baseTypeSentinel, 0); /* only for key-only programs */
    EXPECT_EQ(program->externalStride, 4);
    EXPECT_EQ(program->isXcdr2, 0);

    QELXCdrProgramParameters p2 = parameters(false, true);
    p2.keyOnly = 1;
    QELXCdrProgram *second = QELXCdrInterpreter_newProgram(type, &list, QEL_XCDR_PROGRAM_DESERIALIZE, &p2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ownsProgramList, 0);
    EXPECT_EQ(second->encapsulationId, QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE);
    EXPECT_EQ(second->plainSentinel, 0); /* XCDR1 only */
    EXPECT_EQ(second->keyOnly, 1);
    EXPECT_EQ(list->last, second);

    EXPECT_EQ(QELXCdrProgramList_findProgram(list, type, QEL_XCDR_PROGRAM_DESERIALIZE), second);
    EXPECT_EQ(QELXCdrProgramList_findProgramForKey(list, type, QEL_XCDR_PROGRAM_DESERIALIZE, QEL_FALSE), nullptr);
    EXPECT_EQ(QELXCdrProgramList_findProgramForKey(list, type, QEL_XCDR_PROGRAM_DESERIALIZE, QEL_TRUE), second);
    EXPECT_EQ(QELXCdrProgramList_findProgram(list, type, QEL_XCDR_PROGRAM_SKIP), nullptr);

    /* Deleting a program on someone else's list leaves it and the list intact. */
    QELXCdrProgram_delete(second);
    EXPECT_EQ(list->last, second);
    EXPECT_EQ(second->kind, QEL_XCDR_PROGRAM_DESERIALIZE);
    /* Deleting the owner frees them all (the sanitizer build checks nothing leaks). */
    QELOsapiHeap_allocateArray(&second->instructions, 2, QELXCdrInstruction);
    second->instructionCount = 2;
    second->memberIdIndex = QELXCdrInstructionIndex_allocate(second, 3);
    QELXCdrProgram_delete(program);
    QELCdrTypeCode_delete(type);
}

TEST(Program, ClearInstructionKeepsOnlyTheOpcode)
{
    QELXCdrInstruction instruction;
    memset(&instruction, 0x5A, sizeof(instruction));
    instruction.opcode = 0x41;
    QELXCdrProgram_clearInstruction(&instruction);
    QELXCdrInstruction expected;
    memset(&expected, 0, sizeof(expected));
    expected.opcode = 0x41;
    EXPECT_EQ(memcmp(&instruction, &expected, sizeof(expected)), 0);
}

TEST(Program, DataInstructionsSkipHeadersAndSentinels)
{
    QELXCdrInstruction instructions[5] = {};
    instructions[0].opcode = QEL_XCDR_OPCODE_DHEADER;
    instructions[1].opcode = QEL_XCDR_OPCODE_MEMBER_HEADER;
    instructions[2].opcode = QEL_XCDR_OPCODE_PRIMITIVE;
    instructions[3].opcode = QEL_XCDR_OPCODE_MEMBER_HEADER | QEL_XCDR_VARIANT_SKIP;
    instructions[4].opcode = QEL_XCDR_OPCODE_SEQUENCE_OF_STRING | QEL_XCDR_VARIANT_DESERIALIZE;
    QELXCdrProgram program = {};
    program.instructions = instructions;
    program.instructionCount = 5;
    EXPECT_EQ(QELXCdrProgram_getFirstDataInstruction(&program), 2);
    EXPECT_EQ(QELXCdrProgram_getNextDataInstruction(&program, 2), 4);
    EXPECT_EQ(QELXCdrProgram_getNextDataInstruction(&program, 4), -1);
    program.instructionCount = 0;
    EXPECT_EQ(QELXCdrProgram_getFirstDataInstruction(&program), -1);
}

TEST(Program, MemberNameFallsBackOnTheTypeKind)
{
    QELCdrTypeCode *unionType = tcNew(DDS_TK_UNION, "U");
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "A");
    QELCdrTypeCodeMember *member = tcAddMember(unionType, "branch", tcPrimitive(DDS_TK_LONG));
    QELXCdrInstruction instruction = {};
    EXPECT_STREQ(QELXCdrProgram_getMemberName(&instruction, unionType), "disc");
    EXPECT_STREQ(QELXCdrProgram_getMemberName(&instruction, alias), "alias");
    EXPECT_STREQ(QELXCdrProgram_getMemberName(&instruction, tcPrimitive(DDS_TK_LONG)), "unknown");
    instruction.member = member;
    EXPECT_STREQ(QELXCdrProgram_getMemberName(&instruction, unionType), "branch");
    QELCdrTypeCode_delete(unionType);
    QELCdrTypeCode_delete(alias);
}

TEST(Program, GenerationErrorsNameKindTypeAndMember)
{
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT, "S");
    QELCdrTypeCodeMember *member = tcAddMember(type, "text", tcBounded(DDS_TK_STRING, 10));
    QELXCdrInstruction instruction = {};
    instruction.member = member;
    instruction.u1.maxLength = 11;
    {
        XCdrLogCapture capture;
        QELXCdrProgram_reportGenerationError(type, &instruction, QEL_XCDR_PROGRAM_SKIP, 28, "gen", 1);
        EXPECT_TRUE(capture.contains("failure generating skip program for type S: String maximum length 10 for "
                                     "member text too large\n"))
            << capture.output();
    }
    {
        XCdrLogCapture capture;
        QELXCdrProgram_reportGenerationError(type, &instruction, QEL_XCDR_PROGRAM_SERIALIZE, 29, "gen", 1);
        EXPECT_TRUE(capture.contains("failure generating serialize program for type S: too many primitive values\n"));
    }
    {
        XCdrLogCapture capture;
        QELXCdrProgram_reportGenerationError(type, &instruction, QEL_XCDR_PROGRAM_SERIALIZE, 5, "gen", 1);
        EXPECT_TRUE(capture.contains("unknown failure\n"));
    }
    QELCdrTypeCode_delete(type);
}

TEST(InstructionIndex, BisectsMemberIdsUnsignedAndLabelsSigned)
{
    QELXCdrInstructionIndex *index = QELXCdrInstructionIndex_allocate(nullptr, 4);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->defaultPosition, -1);
    const uint32_t keys[] = {0x80000000u, 5u, 0xFFFFFFFEu, 1u};
    for (uint32_t i = 0; i < 4; ++i) index->entries[i] = {keys[i], i + 10};
    index->count = 4;
    QELXCdrInstructionIndex_sort(index, QEL_FALSE);
    EXPECT_EQ(index->entries[0].key, 1u);
    EXPECT_EQ(index->entries[3].key, 0xFFFFFFFEu);
    EXPECT_EQ(QELXCdrInstructionIndex_findByMemberId(index, 0x80000000u), 10);
    EXPECT_EQ(QELXCdrInstructionIndex_findByMemberId(index, 5u), 11);
    EXPECT_EQ(QELXCdrInstructionIndex_findByMemberId(index, 6u), -1);
    QELXCdrInstructionIndex_sort(index, QEL_TRUE);
    EXPECT_EQ(index->entries[0].key, 0x80000000u);
    EXPECT_EQ(QELXCdrInstructionIndex_findByLabel(index, -2), 12);
    EXPECT_EQ(QELXCdrInstructionIndex_findByLabel(index, 1), 13);
    EXPECT_EQ(QELXCdrInstructionIndex_findByLabel(index, 2), -1);
    QELXCdrInstructionIndex_delete(index);
}

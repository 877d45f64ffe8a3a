#include <gtest/gtest.h>

#include "xcdr/ProgramSet.h"
#include "xcdr/TestBinding.h"
#include "xcdr/XCdrLogCapture.h"

namespace {

QELXCdrProgramSetParameters allFlags()
{
    QELXCdrProgramSetParameters p = {};
    p.generateXcdr1 = p.generateXcdr2 = p.generateLittleEndian = p.generateBigEndian = 1;
    p.generateFullSample = p.generateKeyOnly = 1;
    p.resolveAliases = p.enumAsPrimitive = 1;
    p.externalStride = 4;
    return p;
}

class ProgramSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        element = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Element");
        tcAddMember(element, "id", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
        tcAddMember(element, "value", tcPrimitive(DDS_TK_DOUBLE));
        binding.bind(element, 16, {0, 8});
    }
    void TearDown() override { QELCdrTypeCode_delete(element); }
    TestBinding binding;
    QELCdrTypeCode *element = nullptr;
};

} // namespace

TEST_F(ProgramSet, FillsTheSlotsOfTheRequestedKinds)
{
    QELXCdrProgramSetParameters p = allFlags();
    QELXCdrInterpreterPrograms set;
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(&set, element, &p, QEL_XCDR_PROGRAM_SERIALIZE | QEL_XCDR_PROGRAM_DESERIALIZE));
    for (int slot = 0; slot < QEL_XCDR_PROGRAM_SLOT_COUNT; ++slot) {
        bool expected = slot < 16 || slot == QEL_XCDR_SLOT_KEY_HASH_SERIALIZE;
        EXPECT_EQ(set.programs[slot] != nullptr, expected) << slot;
    }
    EXPECT_EQ(set.programs[6]->isXcdr2, 1);
    EXPECT_EQ(set.programs[6]->encapsulationId, QEL_CDR_ENCAPSULATION_ID_CDR2_LE);
    EXPECT_EQ(set.programs[1]->keyOnly, 1);
    /* Asserting more kinds later fills their slots. */
    ASSERT_TRUE(QELXCdrInterpreterPrograms_assertPrograms(&set, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE));
    EXPECT_NE(set.programs[28], nullptr);
    EXPECT_NE(set.programs[QEL_XCDR_SLOT_KEY_HASH_MAX_SIZE], nullptr);
    QELXCdrInterpreterPrograms_finalize(&set);
}

TEST_F(ProgramSet, OnlyTheChosenVariants)
{
    QELXCdrProgramSetParameters p = {};
    p.generateXcdr2 = p.generateLittleEndian = p.generateFullSample = 1;
    QELXCdrInterpreterPrograms set;
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(&set, element, &p, QEL_XCDR_PROGRAM_SERIALIZE));
    for (int slot = 0; slot < QEL_XCDR_PROGRAM_SLOT_COUNT; ++slot) EXPECT_EQ(set.programs[slot] != nullptr, slot == 6) << slot;
    QELXCdrInterpreterPrograms_finalize(&set);
    p.generateFullSample = 0;
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(&set, element, &p, QEL_XCDR_PROGRAM_SERIALIZE));
    for (QELXCdrProgram *program : set.programs) EXPECT_EQ(program, nullptr);
    QELXCdrInterpreterPrograms_finalize(&set);
}

TEST_F(ProgramSet, CollectionsServeTheirElementAndBoundSetsBorrow)
{
    QELXCdrProgramSetParameters p = allFlags();
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 5, element);
    QELXCdrInterpreterPrograms set;
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(&set, sequence, &p, QEL_XCDR_PROGRAM_SERIALIZE));
    ASSERT_NE(set.programs[6], nullptr);
    EXPECT_EQ(set.programs[6]->type, element);

    QELXCdrInterpreterPrograms bound;
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initializeWithProgramSet(&bound, element, &set, QEL_XCDR_PROGRAM_SERIALIZE));
    EXPECT_EQ(bound.programs[6], set.programs[6]);
    EXPECT_EQ(bound.owner, &set);
    QELXCdrInterpreterPrograms_finalize(&bound);
    QELXCdrInterpreterPrograms_finalize(&set);

    QELCdrTypeCode *longs = tcBounded(DDS_TK_SEQUENCE, 5, tcPrimitive(DDS_TK_LONG));
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(&set, longs, &p, QEL_XCDR_PROGRAM_SERIALIZE));
    for (QELXCdrProgram *program : set.programs) EXPECT_EQ(program, nullptr);
    QELXCdrInterpreterPrograms_finalize(&set);
    XCdrLogCapture capture;
    EXPECT_FALSE(QELXCdrInterpreterPrograms_generate(&set, QEL_XCDR_PROGRAM_SERIALIZE, longs));
    EXPECT_TRUE(capture.contains("unsupported: non-sample programs on collection"));
    sequence->contentType = nullptr; /* the fixture owns the element */
    QELCdrTypeCode_delete(sequence);
    QELCdrTypeCode_delete(longs);
}

TEST(ProgramSetParameters, SentinelFlagsTakeNoPartInComparison)
{
    QELXCdrProgramSetParameters a = allFlags();
    QELXCdrProgramSetParameters b = a;
    b.plainSentinel = 1;
    b.baseTypeSentinel = 1;
    EXPECT_EQ(QELXCdrInterpreterPrograms_compareParameters(&a, &b), 0);
    b.flattenTypes = 1;
    EXPECT_LT(QELXCdrInterpreterPrograms_compareParameters(&a, &b), 0);
    EXPECT_GT(QELXCdrInterpreterPrograms_compareParameters(&b, &a), 0);
    b = a;
    b.externalStride = 8;
    EXPECT_LT(QELXCdrInterpreterPrograms_compareParameters(&a, &b), 0);
}

TEST_F(ProgramSet, SampleProgramsFillTheirTwoSlots)
{
    QELXCdrProgramSetParameters p = allFlags();
    QELXCdrInterpreterPrograms set;
    ASSERT_TRUE(QELXCdrInterpreterPrograms_initialize(
        &set, element, &p, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE | QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE));
    ASSERT_NE(set.programs[QEL_XCDR_SLOT_INITIALIZE_SAMPLE], nullptr);
    ASSERT_NE(set.programs[QEL_XCDR_SLOT_ALLOCATED_MEMBERS], nullptr);
    EXPECT_EQ(set.programs[QEL_XCDR_SLOT_INITIALIZE_SAMPLE]->kind, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
    EXPECT_EQ(set.programs[QEL_XCDR_SLOT_ALLOCATED_MEMBERS]->kind, QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE);
    QELXCdrInterpreterPrograms_finalize(&set);
}

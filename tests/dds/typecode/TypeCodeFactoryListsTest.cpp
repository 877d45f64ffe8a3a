#include <gtest/gtest.h>
#include <string.h>

#include "HandBuiltTypes.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "log/Log.h"
#include "support/ModuleLogCapture.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

int finalizeCalls = 0;

void countingFinalize(DDS_TypeCode *tc)
{
    ++finalizeCalls;
    DDS_TypeCode_delete_with_factory(tc);
}

/* A clone that is not equal to what it was asked to clone (same key, other content). */
DDS_TypeCode *otherClone(const DDS_TypeCode *, DDS_Long)
{
    static HandBuiltTypes types;
    static DDS_TypeCode *other = types.structure("Other", 1, {{"x", types.primitive(DDS_TK_SHORT)}});
    return DDS_TypeCode_clone_with_factory(other, 0);
}

QELXCdrProgramSetParameters someParameters()
{
    QELXCdrProgramSetParameters p = {};
    p.generateXcdr1 = p.generateLittleEndian = p.generateFullSample = 1;
    p.externalStride = 4;
    return p;
}

class TypeCodeFactoryLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        finalizeCalls = 0;
        factory = DDS_TypeCodeFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        type = t.structure("Point", 0, {{"x", t.primitive(DDS_TK_LONG)}, {"y", t.primitive(DDS_TK_DOUBLE)}});
    }
    void TearDown() override { DDS_TypeCodeFactory_finalize_instance(); }

    HandBuiltTypes t;
    DDS_TypeCodeFactory *factory = nullptr;
    DDS_TypeCode *type = nullptr;
};

TEST_F(TypeCodeFactoryLists, TheSingletonLivesUntilFinalizedAndComesBack)
{
    EXPECT_TRUE(DDS_TypeCodeFactory_is_initialized());
    EXPECT_EQ(DDS_TypeCodeFactory_get_instance(), factory);
    DDS_TypeCodeFactory_finalize_instance();
    EXPECT_FALSE(DDS_TypeCodeFactory_is_initialized());
    DDS_TypeCodeFactory_finalize_instance();
    EXPECT_EQ(DDS_TypeCodeFactory_get_instance(), factory);
    EXPECT_TRUE(DDS_TypeCodeFactory_is_initialized());
}

TEST_F(TypeCodeFactoryLists, EqualTypesShareOneEntryFinalizedOnceWithItsPrograms)
{
    DDS_Boolean existed = DDS_BOOLEAN_TRUE;
    DDS_TypeCodeFactoryTypeCodeData *first =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, &existed, 7, 2, type, nullptr, countingFinalize);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_NE(first->typeCode, type);
    EXPECT_EQ(first->referenceCount, 1);
    DDS_TypeCodeFactoryTypeCodeData *second =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, &existed, 7, 2, type, nullptr, countingFinalize);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(existed);
    EXPECT_EQ(first->referenceCount, 2);

    /* A program set generated for the shared TypeCode goes with it. */
    QELXCdrProgramSetParameters parameters = someParameters();
    DDS_TypeCodeFactoryTypeCodeProgramsData *programs = DDS_TypeCodeFactory_assert_programs_in_global_list(
        factory, first->typeCode, &parameters, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE);
    ASSERT_NE(programs, nullptr);
    EXPECT_EQ(DDS_TypeCodeFactory_assert_programs_in_global_list(factory, first->typeCode, &parameters,
                                                                 QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE),
              programs);
    EXPECT_EQ(programs->referenceCount, 2);
    EXPECT_EQ(factory->tcProgramsList.nodeCount, 1);

    DDS_TypeCodeFactory_remove_tc_from_global_list(factory, first);
    EXPECT_EQ(finalizeCalls, 0);
    EXPECT_EQ(factory->tcList.nodeCount, 1);
    DDS_TypeCodeFactory_remove_tc_from_global_list(factory, first);
    EXPECT_EQ(finalizeCalls, 1);
    EXPECT_EQ(factory->tcList.nodeCount, 0);
    EXPECT_EQ(factory->tcProgramsList.nodeCount, 0);
}

TEST_F(TypeCodeFactoryLists, LanguagesAndLevelsKeepTheirOwnEntries)
{
    DDS_TypeCodeFactoryTypeCodeData *dynamic =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 1, type, nullptr, nullptr);
    DDS_TypeCodeFactoryTypeCodeData *filter =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 8, 1, type, nullptr, nullptr);
    DDS_TypeCodeFactoryTypeCodeData *level2 =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 2, type, nullptr, nullptr);
    ASSERT_NE(dynamic, nullptr);
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(level2, nullptr);
    EXPECT_NE(dynamic, filter);
    EXPECT_NE(dynamic, level2);
    EXPECT_EQ(factory->tcList.nodeCount, 3);
    /* Finalizing the factory releases every entry whatever its count. */
}

TEST_F(TypeCodeFactoryLists, UnequalTypeWithTheSameKeyIsRefusedAtLevelsZeroAndOne)
{
    DDS_TypeCodeFactoryTypeCodeData *entry =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 1, type, otherClone, nullptr);
    ASSERT_NE(entry, nullptr);
    Capture capture;
    DDS_Boolean existed = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_TypeCodeFactory_assert_tc_in_global_list(factory, &existed, 7, 1, type, nullptr, nullptr), nullptr);
    EXPECT_TRUE(existed);
    EXPECT_EQ(entry->referenceCount, 1);
    EXPECT_TRUE(capture.contains("!asserting unequal typecodes with the same handle")) << capture.output();
    EXPECT_TRUE(capture.contains("(n=Other, rc: 1, tc: ")) << capture.output();

    DDS_TypeCodeFactoryTypeCodeData *level2 =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 2, type, otherClone, nullptr);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 2, type, nullptr, nullptr), level2);
    EXPECT_EQ(level2->referenceCount, 2);
}

/* Users that never give references back must not wrap the count into freeing a TypeCode in use. */
TEST_F(TypeCodeFactoryLists, ReferenceCountsSaturate)
{
    DDS_TypeCodeFactoryTypeCodeData *entry =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 2, type, nullptr, countingFinalize);
    ASSERT_NE(entry, nullptr);
    entry->referenceCount = INT32_MAX - 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 2, type, nullptr, nullptr), entry);
    }
    EXPECT_EQ(entry->referenceCount, INT32_MAX);
    DDS_TypeCodeFactory_remove_tc_from_global_list(factory, entry);
    EXPECT_EQ(entry->referenceCount, INT32_MAX);
    EXPECT_EQ(finalizeCalls, 0);
    DDS_TypeCodeFactory_finalize_instance();
    EXPECT_EQ(finalizeCalls, 1);
}

TEST_F(TypeCodeFactoryLists, NestedProgramSetsLeaveAloneAndTopLevelSetsTakeTheirGroup)
{
    DDS_TypeCode *inner = t.structure("Inner", 0, {{"a", t.primitive(DDS_TK_LONG)}});
    DDS_TypeCode *outer = t.structure("Outer", 0, {{"i", inner}, {"b", t.primitive(DDS_TK_OCTET)}});
    QELXCdrProgramSetParameters parameters = someParameters();
    uint32_t kinds = QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE;
    DDS_TypeCodeFactoryTypeCodeProgramsData *top =
        DDS_TypeCodeFactory_assert_programs_in_global_list(factory, outer, &parameters, kinds);
    ASSERT_NE(top, nullptr);
    DDS_TypeCodeFactoryTypeCodeProgramsData *nested =
        DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory, inner, &top->programs);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->programs.topLevelType, outer);
    EXPECT_EQ(nested->programs.type, inner);
    DDS_TypeCodeFactoryTypeCodeProgramsData *nestedAgain =
        DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory, inner, &top->programs);
    EXPECT_EQ(nestedAgain, nested);
    EXPECT_EQ(factory->tcProgramsList.nodeCount, 2);

    DDS_TypeCodeFactory_remove_programs_from_global_list(factory, nested);
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory, nested);
    EXPECT_EQ(factory->tcProgramsList.nodeCount, 1);
    /* A nested set asserted again, then the top-level set removed: the whole group goes. */
    ASSERT_NE(DDS_TypeCodeFactory_assert_bound_programs_in_global_list(factory, inner, &top->programs), nullptr);
    EXPECT_EQ(factory->tcProgramsList.nodeCount, 2);
    DDS_TypeCodeFactory_remove_programs_from_global_list(factory, top);
    EXPECT_EQ(factory->tcProgramsList.nodeCount, 0);
}

TEST_F(TypeCodeFactoryLists, ListTracesPrintAtTheirOwnVerbosityBit)
{
    QELLogModuleMasks saved = DDSLog_g_masks;
    std::string lines;
    static std::string *sink = nullptr;
    sink = &lines;
    QELLog_setPrintFunction([](const char *line) {
        *sink += line;
        return 0;
    });
    DDSLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
    DDS_TypeCodeFactoryTypeCodeData *entry =
        DDS_TypeCodeFactory_assert_tc_in_global_list(factory, nullptr, 7, 2, type, nullptr, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(lines.find("assert new"), std::string::npos) << lines;
    DDSLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL | 0x40u);
    DDS_TypeCodeFactory_remove_tc_from_global_list(factory, entry);
    QELLog_setPrintFunction(nullptr);
    DDSLog_setMasks(saved.submoduleMask, saved.verbosityMask);
    EXPECT_NE(lines.find("TC [l=7, op=2, h="), std::string::npos) << lines;
    EXPECT_NE(lines.find("(n=Point, rc: 0, tc: "), std::string::npos) << lines;
    EXPECT_NE(lines.find("): removing\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("): finalizing\n"), std::string::npos) << lines;
}

} // namespace

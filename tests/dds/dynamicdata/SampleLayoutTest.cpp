#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/* The layout rule on its own: alignment from a member's whole size (s for 1..3, else 4), size-0 members in place. */
struct Expected {
    std::vector<uint32_t> offsets;
    uint32_t size;
};
Expected layOut(const std::vector<uint32_t> &sizes, uint32_t start = 0)
{
    Expected e{{}, 0};
    uint64_t running = start;
    for (uint32_t s : sizes) {
        uint64_t a = (s >= 1 && s <= 3) ? s : 4;
        uint64_t offset = s == 0 ? running : ((running + a - 1) & ~(a - 1));
        e.offsets.push_back((uint32_t)offset);
        running = offset + s;
    }
    e.size = (uint32_t)((running + 3) & ~3ull);
    return e;
}

class SampleLayout : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (DDS_TypeCode *tc : made) {
            DDS_TCError ex = 0;
            DDS_TypeCode_delete_sample_access_information(tc, &ex);
            tcDelete(tc);
        }
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        made.push_back(tc);
        return tc;
    }
    /* Lays out tc and checks every member offset and the size against the rule. */
    void expectLayout(DDS_TypeCode *tc, const std::vector<uint32_t> &sizes, uint32_t start = 0)
    {
        DDS_TCError ex = -1;
        DDS_TypeCodeSupport2_generateOffsets(tc, &ex);
        ASSERT_EQ(ex, 0);
        Expected e = layOut(sizes, start);
        for (size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, (uint32_t)i), e.offsets[i]) << "member " << i;
        }
        EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(tc), e.size);
        EXPECT_EQ(tc->sampleAccessInfo->languageBinding, QEL_XCDR_BINDING_DYNAMIC_DATA);
    }
    std::vector<DDS_TypeCode *> made;
};

TEST_F(SampleLayout, AlignmentNeverExceedsFour)
{
    DDS_TypeCode *tc = keep(tcStruct("S"));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "b", &DDS_g_tc_long);
    tcAdd(tc, "c", &DDS_g_tc_short);
    tcAdd(tc, "d", &DDS_g_tc_double);
    expectLayout(tc, {1, 4, 2, 8});
    EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 3), 12u);
    EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(tc), 20u);
}

TEST_F(SampleLayout, SmallArraysAlignToTheirOwnSize)
{
    /* {octet a; char b[3]}: b aligns to 3 by clearing bits, so it lands at 1; {octet a; octet b[2]}: at 2. */
    struct Case {
        DDS_TypeCode *element;
        uint32_t count;
        uint32_t offset;
        uint32_t size;
    };
    const Case cases[] = {{&DDS_g_tc_char, 3, 1, 4}, {&DDS_g_tc_octet, 2, 2, 4}, {&DDS_g_tc_short, 3, 4, 12}};
    for (const Case &c : cases) {
        DDS_TypeCode *tc = keep(tcStruct("S"));
        tcAdd(tc, "a", &DDS_g_tc_octet);
        DDS_TypeCode *array = tcArray({c.count}, c.element);
        tcAdd(tc, "b", array);
        tcDelete(array);
        expectLayout(tc, {1, c.count * DDS_TypeCodeSupport2_getKindSize((DDS_TCKind)c.element->kind)});
        EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 1), c.offset);
        EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(tc), c.size);
    }
}

TEST_F(SampleLayout, EmptyStructureMemberStaysAtTheRunningOffset)
{
    DDS_TypeCode *empty = tcStruct("Empty");
    DDS_TypeCode *tc = keep(tcStruct("S"));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "e", empty);
    tcAdd(tc, "b", &DDS_g_tc_octet);
    tcDelete(empty);
    expectLayout(tc, {1, 0, 1});
    EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 1), 1u);
    EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 2), 1u);
}

TEST_F(SampleLayout, ReferencesAndSequences)
{
    DDS_TypeCode *tc = keep(tcStruct("S"));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    DDS_TypeCode *text = tcString(10);
    DDS_TypeCode *wide = tcString(10, DDS_TK_WSTRING);
    DDS_TypeCode *longs = tcSequence(&DDS_g_tc_long, 5);
    DDS_TypeCode *texts = tcSequence(tcString(3), 5);
    tcAdd(tc, "s", text);
    tcAdd(tc, "w", wide);
    tcAdd(tc, "q", longs);
    tcAdd(tc, "optional", &DDS_g_tc_double, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(tc, "t", texts);
    tcAdd(tc, "c", &DDS_g_tc_char);
    for (DDS_TypeCode *t : {text, wide, longs, texts})
        tcDelete(t);
    expectLayout(tc, {1, 4, 4, 16, 4, 16, 1});

    EXPECT_EQ(tc->members[1].type->sampleAccessInfo, &DDS_DynamicData2_g_stringAccessInfo);
    EXPECT_EQ(tc->members[2].type->sampleAccessInfo, &DDS_DynamicData2_g_wstringAccessInfo);
    EXPECT_EQ(tc->members[3].type->sampleAccessInfo, &DDS_DynamicData2_g_sequenceAccessInfo[2]);
    EXPECT_EQ(tc->members[5].type->sampleAccessInfo,
              &DDS_DynamicData2_g_sequenceAccessInfo[DDS_DYNAMIC_DATA2_SEQUENCE_RECORD_STRING]);
    /* The optional double is a reference to a value of the shared double TypeCode. */
    DDS_TypeCode *shared = tc->members[4].type;
    EXPECT_EQ(shared, DDS_TypeCodeSupport2_getSharedPrimitiveTypeCode(DDS_TK_DOUBLE));
    EXPECT_EQ(shared->sampleAccessInfo->elementSizes[0], 8u);
    EXPECT_EQ(shared->sampleAccessInfo->getMember, DDS_DynamicData2Interpreter_getExternalMemberValuePointer);
    EXPECT_EQ(sizeof(DDS_DynamicData2SequenceMember), 16u);
}

TEST_F(SampleLayout, OptionalStructureIsMadeOnDemand)
{
    DDS_TypeCode *inner = tcStruct("Inner");
    tcAdd(inner, "x", &DDS_g_tc_longlong);
    DDS_TypeCode *tc = keep(tcStruct("S"));
    tcAdd(tc, "inner", inner, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(tc, "b", &DDS_g_tc_octet);
    tcDelete(inner);
    expectLayout(tc, {4, 1});
    const QELXCdrSampleAccessInfo *info = tc->members[0].type->sampleAccessInfo;
    EXPECT_EQ(info->elementSizes[0], 8u);
    EXPECT_EQ(info->getMember, DDS_DynamicData2Interpreter_getExternalMemberValuePointer);
    EXPECT_EQ(info->releaseMember, DDS_DynamicData2Interpreter_finalizeExternalMember);
}

TEST_F(SampleLayout, UnionBodyFollowsTheDiscriminator)
{
    struct Case {
        DDS_TypeCode *discriminator;
        uint32_t body;
    };
    const Case cases[] = {{&DDS_g_tc_longlong, 8}, {&DDS_g_tc_octet, 4}, {&DDS_g_tc_long, 4}, {&DDS_g_tc_short, 4}};
    for (const Case &c : cases) {
        DDS_TypeCode *tc = keep(tcUnion("U", c.discriminator));
        tcAddCase(tc, "a", &DDS_g_tc_octet, {1});
        tcAddCase(tc, "b", &DDS_g_tc_double, {2});
        DDS_TCError ex = -1;
        DDS_TypeCodeSupport2_generateOffsets(tc, &ex);
        ASSERT_EQ(ex, 0);
        EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 0), 0u);
        EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 1), c.body);
        EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 2), c.body);
        EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(tc), c.body + 8u);
    }
}

TEST_F(SampleLayout, ValueTypeMembersFollowTheBase)
{
    DDS_TypeCode *base = tcStruct("Base", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE);
    tcAdd(base, "a", &DDS_g_tc_octet);
    tcAdd(base, "b", &DDS_g_tc_short);
    DDS_TypeCode *tc = keep(tcStruct("Derived", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE));
    tc->contentType = base;
    tcAdd(tc, "c", &DDS_g_tc_octet);
    tcAdd(tc, "d", &DDS_g_tc_long);
    Expected whole = layOut({1, 2, 1, 4});
    expectLayout(tc, {1, 4}, layOut({1, 2}).size);
    EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(base, 1), whole.offsets[1]);
    EXPECT_EQ(DDS_TypeCodeSupport2_getMemberOffset(tc, 0), 4u);
    EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(tc), 12u);
}

TEST_F(SampleLayout, RefusedLayoutsLeaveNoAccessInformation)
{
    Capture capture;
    DDS_TypeCode *huge = keep(tcArray({0x80000000u}, &DDS_g_tc_double));
    DDS_TCError ex = 0;
    DDS_TypeCodeSupport2_generateOffsets(huge, &ex);
    EXPECT_EQ(ex, 5);
    EXPECT_TRUE(capture.contains("type size too big")) << capture.output();
    EXPECT_EQ(huge->sampleAccessInfo, nullptr);

    /* Nested too big: the outer structure is left bare too. */
    DDS_TypeCode *outer = keep(tcStruct("S"));
    tcAdd(outer, "a", &DDS_g_tc_octet);
    DDS_TypeCode *inner = tcArray({0x40000000u, 4u}, &DDS_g_tc_octet);
    tcAdd(outer, "big", inner);
    tcDelete(inner);
    DDS_TypeCodeSupport2_generateOffsets(outer, &ex);
    EXPECT_EQ(ex, 5);
    EXPECT_EQ(outer->sampleAccessInfo, nullptr);

    DDS_TypeCode *memberless = keep(tcUnion("U", &DDS_g_tc_long));
    DDS_TypeCodeSupport2_generateOffsets(memberless, &ex);
    EXPECT_EQ(ex, 3);
    EXPECT_EQ(memberless->sampleAccessInfo, nullptr);

    DDS_TypeCodeSupport2_generateOffsets(&DDS_g_tc_long, &ex);
    EXPECT_EQ(ex, 3);

    DDS_TypeCode *withAlias = keep(tcStruct("S"));
    DDS_TypeCode *alias = tcAlias("A", &DDS_g_tc_long);
    tcAdd(withAlias, "a", alias);
    tcDelete(alias);
    DDS_TypeCodeSupport2_generateOffsets(withAlias, &ex);
    EXPECT_EQ(ex, 6);
    EXPECT_EQ(withAlias->sampleAccessInfo, nullptr);
}

TEST_F(SampleLayout, AccessRecordIsMadeOnceAndForeignOnesAreRefused)
{
    DDS_TypeCode *tc = keep(tcStruct("S"));
    ASSERT_TRUE(DDS_TypeCodeSupport2_sampleAccessInfoNew(tc, 2));
    QELXCdrSampleAccessInfo *first = tc->sampleAccessInfo;
    first->memberAccessInfos[1].offsets[0] = 42;
    ASSERT_TRUE(DDS_TypeCodeSupport2_sampleAccessInfoNew(tc, 2));
    EXPECT_EQ(tc->sampleAccessInfo, first);
    EXPECT_EQ(tc->sampleAccessInfo->memberAccessInfos[1].offsets[0], 42u);

    tc->sampleAccessInfo->languageBinding = QEL_XCDR_BINDING_SQL_FILTER;
    Capture capture;
    EXPECT_FALSE(DDS_TypeCodeSupport2_sampleAccessInfoNew(tc, 2));
    EXPECT_EQ(tc->sampleAccessInfo, nullptr);
    EXPECT_TRUE(capture.contains(
        "DDS_TypeCodeSupport2_sampleAccessInfoNew: the TypeCode belongs to a different langauge API (8)"))
        << capture.output();
}

TEST(SampleLayoutKinds, NamesAndSizes)
{
    EXPECT_STREQ(DDS_TypeCodeSupport2_kindToString(DDS_TK_NULL), "DDS_TK_NULL");
    EXPECT_STREQ(DDS_TypeCodeSupport2_kindToString(DDS_TK_WSTRING), "DDS_TK_WSTRING");
    EXPECT_STREQ(DDS_TypeCodeSupport2_kindToString(DDS_TK_VALUE), "DDS_TK_VALUE");
    EXPECT_STREQ(DDS_TypeCodeSupport2_kindToString(DDS_TK_SPARSE), "Unknown Type Kind");
    EXPECT_STREQ(DDS_TypeCodeSupport2_kindToString(-1), "Unknown Type Kind");
    EXPECT_EQ(DDS_TypeCodeSupport2_getKindSize(DDS_TK_LONGDOUBLE), 16u);
    EXPECT_EQ(DDS_TypeCodeSupport2_getKindSize(DDS_TK_WCHAR), 2u);
    EXPECT_EQ(DDS_TypeCodeSupport2_getKindSize(DDS_TK_STRUCT), 0u);
}

TEST(DynamicDataLogRegister, CodesAreUniqueAndInTheModuleRange)
{
    const uint32_t codes[] = {
#define DDS_DYNAMICDATA_LOG_CODE(NAME, CODE, FORMAT) CODE,
        DDS_DYNAMICDATA_LOG_MESSAGES(DDS_DYNAMICDATA_LOG_CODE)
#undef DDS_DYNAMICDATA_LOG_CODE
    };
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) {
        EXPECT_GE(codes[i], 0x20f1300u);
        EXPECT_LE(codes[i], 0x20f13ffu);
        for (size_t j = i + 1; j < sizeof(codes) / sizeof(codes[0]); ++j)
            EXPECT_NE(codes[i], codes[j]);
    }
}

} // namespace

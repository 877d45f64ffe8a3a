#include <gtest/gtest.h>

#include "TypeCodeTestSupport.h"

namespace {

struct PrimitiveCase {
    uint32_t word;
    DDS_TypeCode *expected;
};

TEST(TypeCodeRecord, PrimitiveTypeCodesAreStaticAndMatchTheWholeWord)
{
    const PrimitiveCase cases[] = {
        {DDS_TK_NULL, DDS_TypeCode_null()},
        {DDS_TK_SHORT, &DDS_g_tc_short},
        {DDS_TK_LONG, &DDS_g_tc_long},
        {DDS_TK_USHORT, &DDS_g_tc_ushort},
        {DDS_TK_ULONG, &DDS_g_tc_ulong},
        {DDS_TK_FLOAT, &DDS_g_tc_float},
        {DDS_TK_DOUBLE, &DDS_g_tc_double},
        {DDS_TK_BOOLEAN, &DDS_g_tc_boolean},
        {DDS_TK_CHAR, &DDS_g_tc_char},
        {DDS_TK_OCTET, &DDS_g_tc_octet},
        {DDS_TK_LONGLONG, &DDS_g_tc_longlong},
        {DDS_TK_ULONGLONG, &DDS_g_tc_ulonglong},
        {DDS_TK_LONGDOUBLE, &DDS_g_tc_longdouble},
        {DDS_TK_WCHAR, &DDS_g_tc_wchar},
        {DDS_TK_STRING, nullptr},
        {DDS_TK_WSTRING, nullptr},
        {DDS_TK_SEQUENCE, nullptr},
        {DDS_TK_STRUCT, nullptr},
        {DDS_TK_ENUM, nullptr},
        {DDS_TK_LONG | QEL_CDR_TYPECODE_FLAG_FINAL, nullptr},
    };
    for (const PrimitiveCase &c : cases) {
        SCOPED_TRACE(c.word);
        DDS_TypeCode *tc = DDS_TypeCodeFactory_get_primitive_tc(nullptr, c.word);
        EXPECT_EQ(c.expected, tc);
        if (tc == nullptr)
            continue;
        EXPECT_EQ(c.word, tc->kind);
        EXPECT_EQ(-1, tc->defaultIndex);
        EXPECT_EQ(5u, tc->annotations.allowedDataRepresentationMask);
        EXPECT_EQ(0u, tc->annotations.defaultValue.kind);
        EXPECT_TRUE(DDS_TypeCode_is_static(tc));
        EXPECT_TRUE(DDS_TypeCode_is_shareable(tc));
    }
}

TEST(TypeCodeRecord, CreatedRecordsAreFactoryOwnedAndEmpty)
{
    for (bool indexed : {false, true}) {
        DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(indexed, DDS_TK_STRUCT);
        ASSERT_NE(nullptr, tc);
        EXPECT_EQ(DDS_TK_STRUCT | (indexed ? QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX : 0u), tc->kind);
        EXPECT_EQ(-1, tc->defaultIndex);
        EXPECT_EQ(nullptr, tc->name);
        EXPECT_EQ(nullptr, tc->members);
        EXPECT_EQ(1, tc->isFactoryOwned);
        EXPECT_EQ(5u, tc->annotations.allowedDataRepresentationMask);
        EXPECT_EQ(nullptr, DDS_TypeCode_get_indexI(tc));
        EXPECT_FALSE(DDS_TypeCode_is_static(tc));
        EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(tc, nullptr));
        tcDelete(tc);
    }
}

TEST(TypeCodeRecord, KindIgnoresFlagBits)
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(1, DDS_TK_STRUCT);
    tc->kind |= QEL_CDR_TYPECODE_FLAG_MUTABLE | QEL_CDR_TYPECODE_FLAG_FLAT_DATA;
    DDS_TCError ex = -1;
    EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(tc, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_TRUE(DDS_TypeCode_is_flat_data_language_binding(tc, &ex));
    EXPECT_FALSE(DDS_TypeCode_is_shmem_ref_transfer_mode(tc, &ex));
    EXPECT_EQ(DDS_MUTABLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(tc, &ex));
    tcDelete(tc);
}

TEST(TypeCodeRecord, NewMemberHasItsInitialValues)
{
    DDS_TypeCode_Member member;
    memset(&member, 0xA5, sizeof(member));
    DDS_TypeCodeMember_initialize(&member);
    EXPECT_EQ(nullptr, member.name);
    EXPECT_EQ(0x7FFFFFFF, member.id);
    EXPECT_EQ(-1, member.bits);
    EXPECT_EQ(2, member.flags);
    EXPECT_EQ(1, member.visibility);
    EXPECT_EQ(0, member.representationCount);
    EXPECT_EQ(nullptr, member.labels);
    EXPECT_EQ(5u, member.annotations.allowedDataRepresentationMask);
    DDS_TypeCodeMember_initialize(nullptr);
}

TEST(TypeCodeRecord, ShareableNeedsStaticWithoutAttachedSlots)
{
    DDS_TypeCode local = DDS_g_tc_long;
    EXPECT_TRUE(DDS_TypeCode_is_shareable(&local));
    local.sampleAccessInfo = reinterpret_cast<QELXCdrSampleAccessInfo *>(&local);
    EXPECT_TRUE(DDS_TypeCode_is_static(&local));
    EXPECT_FALSE(DDS_TypeCode_is_shareable(&local));
    EXPECT_FALSE(DDS_TypeCode_is_static(nullptr));
    EXPECT_FALSE(DDS_TypeCode_is_shareable(nullptr));
}

TEST(TypeCodeRecord, SerializedFormIsToldByBit31OrBit7)
{
    DDS_TypeCode *tc = tcStruct("S");
    tcAdd(tc, "a", &DDS_g_tc_long);
    for (uint8_t little : {1, 0}) {
        SerializedTC serialized(tc, little);
        ASSERT_TRUE(serialized.ok);
        uint32_t first = 0;
        memcpy(&first, serialized.get(), 4);
        EXPECT_EQ(little ? 0x80000000u : 0x80u, first & QEL_CDR_TYPECODE_SERIALIZED_TEST);
        EXPECT_FALSE(DDS_TypeCode_is_static(serialized.get()));
        EXPECT_EQ(DDS_TK_STRUCT, DDS_TypeCode_kind(serialized.get(), nullptr));
    }
    EXPECT_EQ(0u, tc->kind & QEL_CDR_TYPECODE_SERIALIZED_TEST);
    tcDelete(tc);
}

TEST(TypeCodeRecord, ProxyTypeSupportReleasesItsDataOnce)
{
    static int releases;
    releases = 0;
    DDS_ProxyTypeSupport *proxy = DDS_ProxyTypeSupport_new();
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(nullptr, proxy->registerType);
    EXPECT_EQ(nullptr, proxy->data);
    proxy->release = [](void *data) { releases += *static_cast<int *>(data); };
    int weight = 1;
    proxy->data = &weight;
    DDS_ProxyTypeSupport_delete(proxy);
    EXPECT_EQ(1, releases);
    DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport_new());
    DDS_ProxyTypeSupport_delete(nullptr);
}

} // namespace

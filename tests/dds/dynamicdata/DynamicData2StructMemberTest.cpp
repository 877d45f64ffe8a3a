#include "DynamicData2TestSupport.h"

namespace {

class DynamicData2StructMember : public DynamicData2Fixture {
protected:
    /* value Derived : Base { Base: octet a; short b; Derived: long c (key); string<8> s; optional long o }. */
    DDS_TypeCode *derived()
    {
        DDS_TypeCode *base = tcStruct("Base", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE);
        tcAdd(base, "a", &DDS_g_tc_octet);
        tcAdd(base, "b", &DDS_g_tc_short);
        DDS_TypeCode *tc = keep(tcStruct("Derived", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE));
        tc->contentType = base;
        tcAdd(tc, "c", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        DDS_TypeCode *text = tcString(8);
        tcAdd(tc, "s", text);
        tcDelete(text);
        tcAdd(tc, "o", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        return tc;
    }
};

TEST_F(DynamicData2StructMember, IdsNumberTheFlattenedMembersBaseFirst)
{
    DDS_DynamicData2 *dd = make(derived());
    ASSERT_NE(dd, nullptr);
    struct Case {
        const char *name;
        DDS_Long id;
        DDS_ReturnCode_t rc;
        DDS_Long expectedId;
        uint32_t index;
        const char *container;
        const char *message;
    };
    const Case cases[] = {
        {"a", 0, DDS_RETCODE_OK, 1, 0, "Base", nullptr},
        {"b", 0, DDS_RETCODE_OK, 2, 1, "Base", nullptr},
        {"c", 0, DDS_RETCODE_OK, 3, 0, "Derived", nullptr},
        {nullptr, 3, DDS_RETCODE_OK, 3, 0, "Derived", nullptr},
        {nullptr, 2, DDS_RETCODE_OK, 2, 1, "Base", nullptr},
        {nullptr, 5, DDS_RETCODE_OK, 5, 2, "Derived", nullptr},
        {"c", 3, DDS_RETCODE_OK, 3, 0, "Derived", nullptr},
        {"a", 1, DDS_RETCODE_OK, 1, 0, "Base", nullptr},
        {"a", 2, DDS_RETCODE_NO_DATA, 0, 0, nullptr, " The provided member_id (2) and member_name (a) do not match.\n"},
        {"c", 2, DDS_RETCODE_NO_DATA, 0, 0, nullptr, " The provided member_id (2) and member_name (c) do not match.\n"},
        {"a", 3, DDS_RETCODE_NO_DATA, 0, 0, nullptr, nullptr},
        {nullptr, 6, DDS_RETCODE_NO_DATA, 0, 0, nullptr, nullptr},
        {"zz", 0, DDS_RETCODE_NO_DATA, 0, 0, nullptr, nullptr},
        {nullptr, 0, DDS_RETCODE_NO_DATA, 0, 0, nullptr,
         " Either the member_id or the member_name must be specified.\n"},
        {nullptr, -1, DDS_RETCODE_NO_DATA, 0, 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        DynamicDataCapture capture;
        DDS_DynamicData2MemberInfo info{};
        DDS_ReturnCode_t rc = dd->_plugin.findMemberInType(dd, &info, c.name, c.id);
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(none)") + " " + std::to_string(c.id));
        ASSERT_EQ(rc, c.rc);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        }
        if (rc != DDS_RETCODE_OK)
            continue;
        EXPECT_EQ(info.memberId, c.expectedId);
        EXPECT_EQ(info.memberIndex, c.index);
        EXPECT_STREQ(DDS_TypeCode_name(info.container, nullptr), c.container);
    }
}

TEST_F(DynamicData2StructMember, MemberInformationDescribesKindPresenceAndKey)
{
    DDS_DynamicData2 *dd = make(derived());
    ASSERT_NE(dd, nullptr);
    struct Case {
        uint32_t index;
        const char *name;
        DDS_TCKind kind;
        bool optional;
        bool exists;
        bool key;
    };
    const Case cases[] = {
        {0, "a", DDS_TK_OCTET, false, true, false}, {1, "b", DDS_TK_SHORT, false, true, false},
        {2, "c", DDS_TK_LONG, false, true, true},   {3, "s", DDS_TK_STRING, false, true, false},
        {4, "o", DDS_TK_LONG, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DynamicData2MemberInfo info{};
        ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, 0, &c.index), DDS_RETCODE_OK);
        EXPECT_STREQ(info.memberName, c.name);
        EXPECT_EQ(info.memberId, (DDS_Long)c.index + 1);
        EXPECT_EQ(info.memberKind, c.kind);
        EXPECT_EQ(info.optional != 0, c.optional);
        EXPECT_EQ(info.memberExists != 0, c.exists);
        DDS_Boolean key = DDS_BOOLEAN_FALSE;
        ASSERT_EQ(dd->_plugin.isMemberKey(dd, &key, c.name, 0), DDS_RETCODE_OK);
        EXPECT_EQ(key != 0, c.key);
        DDS_TypeCode *type = nullptr;
        ASSERT_EQ(dd->_plugin.getMemberType(&type, dd->_optimizedType.typeCode, &info), DDS_RETCODE_OK);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(DDS_TypeCode_kind(type, nullptr), c.kind);
    }
    /* The optional member exists once it is set. */
    ASSERT_EQ(setValue<int32_t>(dd, "o", 0, 42), DDS_RETCODE_OK);
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, "o", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(info.memberExists);

    uint32_t count = 0;
    ASSERT_EQ(dd->_plugin.getMemberCount(dd, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 5u);
}

TEST_F(DynamicData2StructMember, MissingMembersAreReportedWithTheirRequest)
{
    DDS_DynamicData2 *dd = make(derived());
    ASSERT_NE(dd, nullptr);
    DynamicDataCapture capture;
    DDS_DynamicData2MemberInfo info{};
    const uint32_t index = 9;
    EXPECT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, 0, &index), DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(capture.contains(" Cannot find a member with index 9 in type Derived.\n")) << capture.output();
    EXPECT_EQ(dd->_plugin.getMemberInfo(dd, &info, "zz", 0, nullptr), DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(capture.contains(" Cannot find a member (name = \"zz\", id = 0) in type Derived\n"))
        << capture.output();
    DDS_Boolean key = DDS_BOOLEAN_TRUE;
    capture.clear();
    EXPECT_EQ(dd->_plugin.isMemberKey(dd, &key, nullptr, 12), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(capture.contains(" Cannot find a member (name = \"NULL\", id = 12) in type Derived\n"))
        << capture.output();
    DDS_TypeCode *type = &DDS_g_tc_long;
    info.memberId = 12;
    EXPECT_EQ(dd->_plugin.getMemberType(&type, dd->_optimizedType.typeCode, &info), DDS_RETCODE_OK);
    EXPECT_EQ(type, nullptr);
}

TEST_F(DynamicData2StructMember, ValuesLandAtTheirLaidOutOffsets)
{
    DDS_DynamicData2 *dd = make(derived());
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<uint8_t>(dd, "a", 0, 0xAB), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int16_t>(dd, nullptr, 2, -2), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int32_t>(dd, "c", 0, 0x01020304), DDS_RETCODE_OK);
    /* {octet a; short b} ends at 4; c follows at 4. */
    const unsigned char *values = static_cast<const unsigned char *>(dd->_values);
    EXPECT_EQ(values[0], 0xAB);
    int16_t b = 0;
    memcpy(&b, values + 2, 2);
    EXPECT_EQ(b, -2);
    int32_t c = 0;
    memcpy(&c, values + 4, 4);
    EXPECT_EQ(c, 0x01020304);
    int32_t read = 0;
    ASSERT_EQ(getValue<int32_t>(dd, nullptr, 3, DDS_TK_LONG, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read, 0x01020304);
}

} // namespace

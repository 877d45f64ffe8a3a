#include "DynamicData2TestSupport.h"
#include "reda/InlineMemory.h"

namespace {

class DynamicData2UnionMember : public DynamicData2Fixture {
protected:
    /* union U switch (long) { case 1: long a; case 2: case 3: string<300> s; default: short d; } */
    DDS_TypeCode *unionType()
    {
        DDS_TypeCode *tc = keep(tcUnion("U", &DDS_g_tc_long));
        tcAddCase(tc, "a", &DDS_g_tc_long, {1});
        DDS_TypeCode *text = tcString(300);
        tcAddCase(tc, "s", text, {2, 3});
        tcDelete(text);
        tcAddCase(tc, "d", &DDS_g_tc_short, {9});
        tc->defaultIndex = 2;
        return tc;
    }
    static int32_t discriminator(const DDS_DynamicData2 *dd)
    {
        int32_t d = 0;
        memcpy(&d, dd->_values, 4);
        return d;
    }
};

TEST_F(DynamicData2UnionMember, MembersAreFoundByNameOrLabel)
{
    DDS_DynamicData2 *dd = make(unionType());
    ASSERT_NE(dd, nullptr);
    struct Case {
        const char *name;
        DDS_Long id;
        DDS_ReturnCode_t rc;
        uint32_t index;
        DDS_Long expectedId;
        const char *message;
    };
    const Case cases[] = {
        {nullptr, 1, DDS_RETCODE_OK, 0, 1, nullptr},
        {nullptr, 3, DDS_RETCODE_OK, 1, 3, nullptr},
        {"s", 0, DDS_RETCODE_OK, 1, 2, nullptr},
        {"s", 3, DDS_RETCODE_OK, 1, 3, nullptr},
        /* A label no case names selects the default member. */
        {nullptr, 40, DDS_RETCODE_OK, 2, 40, nullptr},
        {"a", 2, DDS_RETCODE_NO_DATA, 0, 0, " The provided member_id (2) and member_name (a) do not match.\n"},
        {"zz", 0, DDS_RETCODE_NO_DATA, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(none)") + " " + std::to_string(c.id));
        DynamicDataCapture capture;
        DDS_DynamicData2MemberInfo info{};
        ASSERT_EQ(dd->_plugin.findMemberInType(dd, &info, c.name, c.id), c.rc);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        }
        if (c.rc != DDS_RETCODE_OK)
            continue;
        EXPECT_EQ(info.memberIndex, c.index);
        EXPECT_EQ(info.memberId, c.expectedId);
    }
}

TEST_F(DynamicData2UnionMember, SettingAnotherMemberSwitchesTheDiscriminator)
{
    DDS_DynamicData2 *dd = make(unionType());
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<int32_t>(dd, "a", 0, 77), DDS_RETCODE_OK);
    EXPECT_EQ(discriminator(dd), 1);
    int32_t a = 0;
    ASSERT_EQ(getValue<int32_t>(dd, "a", 0, DDS_TK_LONG, &a), DDS_RETCODE_OK);
    EXPECT_EQ(a, 77);

    ASSERT_EQ(setString(dd, "s", 0, "hello"), DDS_RETCODE_OK);
    EXPECT_EQ(discriminator(dd), 2);
    char text[16] = {0};
    ASSERT_EQ(getString(dd, "s", 0, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "hello");

    DynamicDataCapture capture;
    EXPECT_EQ(getValue<int32_t>(dd, nullptr, 1, DDS_TK_LONG, &a), DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(capture.contains(
        " The union member (name = \"a\", label = 1) is not the currently selected member (label = 2).\n"))
        << capture.output();

    /* Index 0 describes the selected member; a union has one member while it has values. */
    const uint32_t zero = 0;
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, 0, &zero), DDS_RETCODE_OK);
    EXPECT_STREQ(info.memberName, "s");
    EXPECT_EQ(info.memberId, 2);
    EXPECT_TRUE(info.memberExists);
    uint32_t count = 0;
    ASSERT_EQ(dd->_plugin.getMemberCount(dd, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 1u);
}

TEST_F(DynamicData2UnionMember, SwitchingAwayFromAStringGivesItsBlockBack)
{
    DDS_DynamicData2 *dd = make(unionType());
    ASSERT_NE(dd, nullptr);
    char text[300];
    memset(text, 'x', sizeof(text) - 1);
    text[sizeof(text) - 1] = 0;
    int32_t total = 0;
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(setString(dd, "s", 0, text), DDS_RETCODE_OK);
        ASSERT_EQ(setValue<int16_t>(dd, "d", 0, (int16_t)round), DDS_RETCODE_OK);
        uint32_t reference = 1;
        memcpy(&reference, static_cast<char *>(dd->_values) + 4, 4);
        EXPECT_EQ(reference & 0xFFFF0000u, 0u); /* the short's slot, no reference left behind */
        if (round == 1)
            total = REDAInlineMemory_getTotalSize(dd->_memoryManager);
    }
    /* Each switch returned the string: the memory did not grow after the first rounds. */
    EXPECT_EQ(REDAInlineMemory_getTotalSize(dd->_memoryManager), total);
    int16_t d = 0;
    ASSERT_EQ(getValue<int16_t>(dd, "d", 0, DDS_TK_SHORT, &d), DDS_RETCODE_OK);
    EXPECT_EQ(d, 49);
    /* The default member is selected by the union's default discriminator. */
    const uint32_t zero = 0;
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, 0, &zero), DDS_RETCODE_OK);
    EXPECT_STREQ(info.memberName, "d");
    EXPECT_EQ(info.memberId, discriminator(dd));
}

TEST_F(DynamicData2UnionMember, SettingTheSelectedMemberAgainKeepsItsDiscriminator)
{
    DDS_DynamicData2 *dd = make(unionType());
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<int32_t>(dd, "a", 0, 77), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int32_t>(dd, nullptr, 1, 78), DDS_RETCODE_OK);
    EXPECT_EQ(discriminator(dd), 1);
    int32_t a = 0;
    ASSERT_EQ(getValue<int32_t>(dd, "a", 0, DDS_TK_LONG, &a), DDS_RETCODE_OK);
    EXPECT_EQ(a, 78);

    /* Selected by its second label, the string member keeps that label while it grows. */
    ASSERT_EQ(setString(dd, nullptr, 3, "ab"), DDS_RETCODE_OK);
    EXPECT_EQ(discriminator(dd), 3);
    std::string longer(200, 'q');
    ASSERT_EQ(setString(dd, "s", 0, longer.c_str()), DDS_RETCODE_OK);
    EXPECT_EQ(discriminator(dd), 3);
    char text[256] = {0};
    ASSERT_EQ(getString(dd, "s", 0, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_EQ(std::string(text), longer);
    ASSERT_EQ(setString(dd, "s", 0, "z"), DDS_RETCODE_OK);
    ASSERT_EQ(getString(dd, nullptr, 3, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "z");
}

/*
 * A member selected by a label other than the one it is asked for by (a label of no case for the default member, as
 * a writer may send; another of the member's labels) has its value: it exists, a lookup by name keeps the label,
 * and a clear puts its value back to the default.
 */
TEST_F(DynamicData2UnionMember, AMemberSelectedByAnotherLabelExistsAndIsCleared)
{
    struct Case {
        DDS_Long setLabel;
        const char *findName;
        DDS_Long findId;
        DDS_Long expectedId;
        int32_t discriminatorAfterClear;
    };
    const Case cases[] = {
        {40, "d", 0, 40, 40},
        {40, nullptr, 9, 9, 40},
        {2, nullptr, 3, 3, 3},
        {3, "s", 0, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "label " << c.setLabel << " found by " << (c.findName ? c.findName : "")
                                        << c.findId);
        DDS_DynamicData2 *dd = make(unionType());
        ASSERT_NE(dd, nullptr);
        const bool text = c.setLabel == 2 || c.setLabel == 3;
        if (text)
            ASSERT_EQ(setString(dd, nullptr, c.setLabel, "held"), DDS_RETCODE_OK);
        else
            ASSERT_EQ(setValue<int16_t>(dd, nullptr, c.setLabel, 5), DDS_RETCODE_OK);
        ASSERT_EQ(discriminator(dd), c.setLabel);
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, c.findName, c.findId), DDS_RETCODE_OK);
        EXPECT_EQ(value.info.memberId, c.expectedId);
        EXPECT_TRUE(value.info.memberExists);
        ASSERT_EQ(DDS_DynamicData2_clear_memberI(dd, c.findId, c.findName, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(discriminator(dd), c.discriminatorAfterClear);
        if (text) {
            char out[8] = {'x', 0};
            ASSERT_EQ(getString(dd, "s", 0, out, sizeof(out)), DDS_RETCODE_OK);
            EXPECT_STREQ(out, "");
        } else {
            int16_t d = 7;
            ASSERT_EQ(getValue<int16_t>(dd, "d", 0, DDS_TK_SHORT, &d), DDS_RETCODE_OK);
            EXPECT_EQ(d, 0);
        }
        /* Set by name, the member keeps the label that selects it. */
        if (!text) {
            ASSERT_EQ(setValue<int16_t>(dd, "d", 0, 6), DDS_RETCODE_OK);
            EXPECT_EQ(discriminator(dd), 40);
        }
    }
}

TEST_F(DynamicData2UnionMember, RefusedSetLeavesTheSelectedMember)
{
    DDS_DynamicData2 *dd = make(unionType());
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setString(dd, "s", 0, "kept"), DDS_RETCODE_OK);
    DynamicDataCapture capture;
    EXPECT_EQ(setValue<int64_t>(dd, "a", 0, 1), DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("Primitive size mismatch\n")) << capture.output();
    EXPECT_EQ(discriminator(dd), 2);
    char text[8] = {0};
    ASSERT_EQ(getString(dd, "s", 0, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "kept");
}

/* Nor does a set refused for its value's bound, or for elements held by reference, switch the discriminator. */
TEST_F(DynamicData2UnionMember, SetRefusedForItsValueLeavesTheSelectedMember)
{
    /* union B switch (long) { case 1: long a; case 2: string<4> s; case 3: sequence<long,2> q;
     *                         case 4: sequence<string,2> names; } */
    DDS_TypeCode *tc = keep(tcUnion("B", &DDS_g_tc_long));
    tcAddCase(tc, "a", &DDS_g_tc_long, {1});
    DDS_TypeCode *text = tcString(4);
    tcAddCase(tc, "s", text, {2});
    tcDelete(text);
    DDS_TypeCode *longs = tcSequence(tcClone(&DDS_g_tc_long), 2);
    tcAddCase(tc, "q", longs, {3});
    tcDelete(longs);
    DDS_TypeCode *names = tcSequence(tcString(QEL_CDR_TYPECODE_UNBOUNDED), 2);
    tcAddCase(tc, "names", names, {4});
    tcDelete(names);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<int32_t>(dd, "a", 0, 77), DDS_RETCODE_OK);
    const int32_t three[3] = {1, 2, 3};
    const char *texts[2] = {"x", "y"};
    struct Case {
        const char *name;
        const void *value;
        uint32_t length;
        uint32_t capacity;
        const char *message;
    };
    const Case cases[] = {
        {"s", "abcde", 6, 6, "is out-of-bounds [0, 3]"},
        {"q", three, 3, 3, "is out-of-bounds [0, 1]"},
        {"names", texts, sizeof(texts), 2, "Elements held by reference are set one by one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        value.value = const_cast<void *>(c.value);
        value.length = c.length;
        value.capacity = c.capacity;
        DynamicDataCapture capture;
        EXPECT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        EXPECT_EQ(discriminator(dd), 1);
        int32_t a = 0;
        ASSERT_EQ(getValue<int32_t>(dd, "a", 0, DDS_TK_LONG, &a), DDS_RETCODE_OK);
        EXPECT_EQ(a, 77);
    }
}

/*
 * A label that selects the default member but is no value of the discriminator's type (no enumerator of an
 * enumeration, a boolean other than 0 or 1) is refused: no sample holding it could be written or read.
 */
TEST_F(DynamicData2UnionMember, ALabelTheDiscriminatorCannotHoldIsRefused)
{
    struct Case {
        const char *what;
        bool enumeration;
        DDS_Long label;
        DDS_ReturnCode_t rc;
    };
    const Case cases[] = {
        {"enumerator of no case", true, 30, DDS_RETCODE_OK},
        {"no enumerator", true, 40, DDS_RETCODE_BAD_PARAMETER},
        {"false", false, 0, DDS_RETCODE_OK},
        {"neither false nor true", false, 2, DDS_RETCODE_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        /* union switch (E) { case A: long a; default: short d; }  enum E { A = 10, B = 20, C = 30 }
         * union switch (boolean) { case TRUE: long a; default: short d; } */
        DDS_TypeCode *switchType =
            c.enumeration ? tcEnum("E", {{"A", 10}, {"B", 20}, {"C", 30}}) : tcClone(&DDS_g_tc_boolean);
        DDS_TypeCode *tc = keep(tcUnion(c.enumeration ? "EU" : "BU", switchType));
        tcAddCase(tc, "a", &DDS_g_tc_long, {c.enumeration ? 10 : 1});
        tcAddCase(tc, "d", &DDS_g_tc_short, {99});
        tc->defaultIndex = 1;
        DDS_DynamicData2 *dd = make(tc);
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(setValue<int32_t>(dd, "a", 0, 77), DDS_RETCODE_OK);
        const int32_t before = discriminator(dd);
        DynamicDataCapture capture;
        EXPECT_EQ(setValue<int16_t>(dd, nullptr, c.label, 5), c.rc);
        if (c.rc == DDS_RETCODE_OK) {
            int16_t d = 0;
            EXPECT_EQ(getValue<int16_t>(dd, "d", 0, DDS_TK_SHORT, &d), DDS_RETCODE_OK);
            EXPECT_EQ(d, 5);
            continue;
        }
        EXPECT_TRUE(capture.contains("The label is no value of the discriminator's type\n")) << capture.output();
        EXPECT_EQ(discriminator(dd), before);
        int32_t a = 0;
        ASSERT_EQ(getValue<int32_t>(dd, "a", 0, DDS_TK_LONG, &a), DDS_RETCODE_OK);
        EXPECT_EQ(a, 77);
    }
}

TEST_F(DynamicData2UnionMember, EnumerationMemberIsCheckedAsAFourByteValue)
{
    /* union E switch (long) { case 1: Color c; case 2: long a; }  enum Color { RED = 12, BLUE = 3 } */
    DDS_TypeCode *tc = keep(tcUnion("E", &DDS_g_tc_long));
    DDS_TypeCode *color = tcEnum("Color", {{"RED", 12}, {"BLUE", 3}});
    tcAddCase(tc, "c", color, {1});
    tcDelete(color);
    tcAddCase(tc, "a", &DDS_g_tc_long, {2});
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<int32_t>(dd, "a", 0, 77), DDS_RETCODE_OK);
    {
        /* A two-byte value for the enumeration is refused before the selected member is cleared. */
        DynamicDataCapture capture;
        EXPECT_EQ(setValue<int16_t>(dd, "c", 0, 3), DDS_RETCODE_ERROR);
        EXPECT_TRUE(capture.contains("Primitive size mismatch\n")) << capture.output();
    }
    EXPECT_EQ(discriminator(dd), 2);
    int32_t v = 0;
    ASSERT_EQ(getValue<int32_t>(dd, "a", 0, DDS_TK_LONG, &v), DDS_RETCODE_OK);
    EXPECT_EQ(v, 77);

    ASSERT_EQ(setValue<int32_t>(dd, "c", 0, 3), DDS_RETCODE_OK);
    EXPECT_EQ(discriminator(dd), 1);
    ASSERT_EQ(getValue<int32_t>(dd, "c", 0, DDS_TK_ENUM, &v), DDS_RETCODE_OK);
    EXPECT_EQ(v, 3);
}

TEST_F(DynamicData2UnionMember, UnselectedSequenceMemberHasNoElements)
{
    /* union Q switch (long) { case 1: long long a; case 2: sequence<long> s; } */
    DDS_TypeCode *tc = keep(tcUnion("Q", &DDS_g_tc_long));
    tcAddCase(tc, "a", &DDS_g_tc_longlong, {1});
    DDS_TypeCode *longs = tcSequence(&DDS_g_tc_long, QEL_CDR_TYPECODE_UNBOUNDED);
    tcAddCase(tc, "s", longs, {2});
    tcDelete(longs);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    /* The body holds a's bytes, where s would keep its length. */
    ASSERT_EQ(setValue<int64_t>(dd, "a", 0, (int64_t)0x0000000700000009LL), DDS_RETCODE_OK);
    const struct {
        const char *name;
        DDS_Long id;
    } requests[] = {{"s", 0}, {nullptr, 2}};
    for (const auto &r : requests) {
        DDS_DynamicData2MemberInfo info{};
        ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, r.name, r.id, nullptr), DDS_RETCODE_OK);
        EXPECT_EQ(info.memberKind, DDS_TK_SEQUENCE);
        EXPECT_EQ(info.elementKind, DDS_TK_LONG);
        EXPECT_FALSE(info.memberExists);
        EXPECT_EQ(info.elementCount, 0u);
    }
    /* Selected, it counts its elements. */
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "s", 0), DDS_RETCODE_OK);
    int32_t three[3] = {4, 5, 6};
    value.value = three;
    value.capacity = 3;
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);
    DDS_DynamicData2MemberInfo selected{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &selected, "s", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(selected.memberExists);
    EXPECT_EQ(selected.elementCount, 3u);
}

TEST_F(DynamicData2UnionMember, RefusedRequests)
{
    DDS_DynamicData2 *dd = make(unionType());
    ASSERT_NE(dd, nullptr);
    DynamicDataCapture capture;
    const uint32_t one = 1;
    DDS_DynamicData2MemberInfo info{};
    EXPECT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, 0, &one), DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains(" Invalid index request (1). Only index 0 is accepted for unions. Index 0 will "
                                 "return information about the currently set member.\n"))
        << capture.output();
    DDS_Boolean key = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(dd->_plugin.isMemberKey(dd, &key, "a", 0), DDS_RETCODE_UNSUPPORTED);
    EXPECT_TRUE(capture.contains("unsupported for unions\n")) << capture.output();
    EXPECT_EQ(dd->_plugin.getMemberInfo(dd, &info, "zz", 0, nullptr), DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(capture.contains(" Cannot find a member (name = \"zz\", id = 0) in type U\n")) << capture.output();
}

} // namespace

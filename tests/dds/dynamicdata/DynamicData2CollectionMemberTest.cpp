#include "DynamicData2TestSupport.h"

namespace {

class DynamicData2CollectionMember : public DynamicData2Fixture {
protected:
    DDS_DynamicData2 *longs(uint32_t bound) { return make(keep(tcSequence(&DDS_g_tc_long, bound))); }
    static uint32_t length(const DDS_DynamicData2 *dd)
    {
        return DDS_DynamicData2SequenceMember_getLength(
            static_cast<const DDS_DynamicData2SequenceMember *>(dd->_values));
    }
};

TEST_F(DynamicData2CollectionMember, SettingPastTheEndGrowsTheSequenceWithInitialElements)
{
    DDS_DynamicData2 *dd = longs(QEL_CDR_TYPECODE_UNBOUNDED);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->_plugin.kind, DDS_TK_SEQUENCE);
    ASSERT_EQ(setValue<int32_t>(dd, nullptr, 6, 42), DDS_RETCODE_OK);
    EXPECT_EQ(length(dd), 6u);
    for (DDS_Long id = 1; id <= 6; ++id) {
        int32_t v = -1;
        ASSERT_EQ(getValue<int32_t>(dd, nullptr, id, DDS_TK_LONG, &v), DDS_RETCODE_OK) << id;
        EXPECT_EQ(v, id == 6 ? 42 : 0) << id;
    }
    /* Beyond the length: no value. */
    int32_t v = -1;
    EXPECT_EQ(getValue<int32_t>(dd, nullptr, 7, DDS_TK_LONG, &v), DDS_RETCODE_NO_DATA);
    uint32_t count = 0;
    ASSERT_EQ(dd->_plugin.getMemberCount(dd, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 6u);
    /* Setting inside the length keeps it. */
    ASSERT_EQ(setValue<int32_t>(dd, nullptr, 2, 5), DDS_RETCODE_OK);
    EXPECT_EQ(length(dd), 6u);
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, nullptr, 2, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(info.memberExists);
    EXPECT_EQ(info.memberName, nullptr);
    EXPECT_EQ(info.memberKind, DDS_TK_LONG);
}

TEST_F(DynamicData2CollectionMember, BoundedSequenceRefusesAnIndexAtItsBound)
{
    DDS_DynamicData2 *dd = longs(3);
    ASSERT_NE(dd, nullptr);
    DynamicDataCapture capture;
    DDS_DynamicData2MemberInfo info{};
    EXPECT_EQ(dd->_plugin.findMemberInType(dd, &info, nullptr, 4), DDS_RETCODE_NO_DATA);
    /* The set slot checks the bound itself, whatever record it is given. */
    DDS_DynamicData2MemberValue value{};
    int32_t v = 1;
    value.value = &v;
    value.capacity = value.length = 4;
    value.info.memberKind = DDS_TK_LONG;
    value.info.memberIndex = 3;
    value.info.memberId = 4;
    EXPECT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(capture.contains(" The index 3 of the array/sequence  is out-of-bounds [0, 2].\n")) << capture.output();
    EXPECT_EQ(length(dd), 0u);
    ASSERT_EQ(setValue<int32_t>(dd, nullptr, 3, 8), DDS_RETCODE_OK);
    EXPECT_EQ(length(dd), 3u);
}

TEST_F(DynamicData2CollectionMember, ElementsAreAddressedByPositiveIdOnly)
{
    DDS_DynamicData2 *sequence = longs(QEL_CDR_TYPECODE_UNBOUNDED);
    DDS_DynamicData2 *array = make(keep(tcArray({2, 3}, &DDS_g_tc_long)));
    ASSERT_NE(sequence, nullptr);
    ASSERT_NE(array, nullptr);
    struct Case {
        DDS_DynamicData2 *dd;
        const char *name;
        DDS_Long id;
        const char *message;
    };
    const Case cases[] = {
        {sequence, "x", 1, "A member of a sequence may not be referenced by name\n"},
        {sequence, nullptr, 0, "Member IDs for sequences must be greater than 0 \n"},
        {array, "x", 1, "A member of an array may not be referenced by name\n"},
        {array, nullptr, 0, "Member IDs for an array must be greater than 0 \n"},
        {array, nullptr, 7, nullptr},
        /* Negative ids lie below every element, the most negative one included. */
        {sequence, nullptr, -1, nullptr},
        {sequence, nullptr, INT32_MIN, nullptr},
        {array, nullptr, -1, nullptr},
        {array, nullptr, INT32_MIN, nullptr},
    };
    for (const Case &c : cases) {
        DynamicDataCapture capture;
        DDS_DynamicData2MemberInfo info{};
        EXPECT_EQ(c.dd->_plugin.findMemberInType(c.dd, &info, c.name, c.id), DDS_RETCODE_NO_DATA);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        }
    }
    struct KeyCase {
        DDS_DynamicData2 *dd;
        const char *message;
    };
    const KeyCase keys[] = {{sequence, "unsupported for sequences\n"}, {array, "unsupported for arrays\n"}};
    for (const KeyCase &k : keys) {
        DynamicDataCapture capture;
        DDS_Boolean key = DDS_BOOLEAN_FALSE;
        EXPECT_EQ(k.dd->_plugin.isMemberKey(k.dd, &key, nullptr, 1), DDS_RETCODE_UNSUPPORTED);
        EXPECT_TRUE(capture.contains(k.message)) << capture.output();
    }
}

TEST_F(DynamicData2CollectionMember, ArrayElementsSitAtIndexTimesElementSize)
{
    DDS_DynamicData2 *dd = make(keep(tcArray({2, 3}, &DDS_g_tc_short)));
    ASSERT_NE(dd, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(dd->_plugin.getMemberCount(dd, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 6u);
    for (DDS_Long id = 1; id <= 6; ++id)
        ASSERT_EQ(setValue<int16_t>(dd, nullptr, id, (int16_t)(id * 100)), DDS_RETCODE_OK);
    for (int i = 0; i < 6; ++i) {
        int16_t stored = 0;
        memcpy(&stored, static_cast<char *>(dd->_values) + 2 * i, 2);
        EXPECT_EQ(stored, (i + 1) * 100);
    }
    int16_t v = 0;
    ASSERT_EQ(getValue<int16_t>(dd, nullptr, 4, DDS_TK_SHORT, &v), DDS_RETCODE_OK);
    EXPECT_EQ(v, 400);
    EXPECT_EQ(getValue<int16_t>(dd, nullptr, 7, DDS_TK_SHORT, &v), DDS_RETCODE_NO_DATA);
}

TEST_F(DynamicData2CollectionMember, StringElementsAreHeldByReference)
{
    DDS_DynamicData2 *dd = make(keep(tcSequence(tcString(20), QEL_CDR_TYPECODE_UNBOUNDED)));
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setString(dd, nullptr, 3, "third"), DDS_RETCODE_OK);
    EXPECT_EQ(length(dd), 3u);
    char text[32];
    ASSERT_EQ(getString(dd, nullptr, 3, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "third");
    memset(text, 'z', sizeof(text));
    ASSERT_EQ(getString(dd, nullptr, 1, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_STREQ(text, "");
}

TEST_F(DynamicData2CollectionMember, StringElementsKeepTheirTextsAsTheCollectionGrows)
{
    struct Case {
        const char *what;
        DDS_TypeCode *type;
        DDS_Long later; /* the id set last, past what the first sets made room for in a sequence */
    };
    const Case cases[] = {
        {"array", keep(tcArray({2, 3}, tcString(20))), 6},
        {"sequence", keep(tcSequence(tcString(20), QEL_CDR_TYPECODE_UNBOUNDED)), 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DynamicData2 *dd = make(c.type);
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(setString(dd, nullptr, 1, "first"), DDS_RETCODE_OK);
        ASSERT_EQ(setString(dd, nullptr, 2, "second"), DDS_RETCODE_OK);
        ASSERT_EQ(setString(dd, nullptr, c.later, "last"), DDS_RETCODE_OK);
        /* Past the bound of 20 it is refused: the sample could not be serialized. */
        ASSERT_EQ(setString(dd, nullptr, 1, "first, now longer than before"), DDS_RETCODE_BAD_PARAMETER);
        /* A longer text for an element already set moves it to a larger block, alone. */
        ASSERT_EQ(setString(dd, nullptr, 1, "first, now longer"), DDS_RETCODE_OK);
        const struct {
            DDS_Long id;
            const char *text;
        } expected[] = {{1, "first, now longer"}, {2, "second"}, {3, ""}, {c.later, "last"}};
        for (const auto &e : expected) {
            char text[40];
            memset(text, 'z', sizeof(text));
            ASSERT_EQ(getString(dd, nullptr, e.id, text, sizeof(text)), DDS_RETCODE_OK) << e.id;
            EXPECT_STREQ(text, e.text) << e.id;
        }
    }
}

/*
 * A sequence member set shorter keeps its buffer; an element set past the new length brings the ones between back
 * with their initial values, not with what the longer value left there, whatever the (reference-free) element type.
 */
TEST_F(DynamicData2CollectionMember, ElementsBetweenAShorterSetAndALaterElementStartFromTheirInitialValues)
{
    struct Case {
        const char *name;
        bool structElements; /* struct E { long x; } rather than long */
    };
    const Case cases[] = {{"long elements", false}, {"structure elements", true}};
    for (const Case &c : cases) {
        DDS_TypeCode *element = &DDS_g_tc_long;
        if (c.structElements) {
            element = tcStruct("E");
            tcAdd(element, "x", &DDS_g_tc_long);
        }
        DDS_TypeCode *holder = keep(tcStruct("Holder"));
        DDS_TypeCode *sequence = tcSequence(element, QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(holder, "q", sequence);
        tcDelete(sequence);
        DDS_DynamicData2 *dd = make(holder);
        DDS_DynamicData2 *q = make(nullptr);
        ASSERT_NE(dd, nullptr) << c.name;
        int32_t elements[3] = {11, 22, 33};
        for (uint32_t count : {3u, 1u}) {
            DDS_DynamicData2MemberValue value;
            ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK) << c.name;
            value.value = elements;
            value.capacity = count;
            ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK) << c.name;
        }
        ASSERT_TRUE(bindByHand(dd, 1, q, false)) << c.name;
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(q, &value, nullptr, 3), DDS_RETCODE_OK) << c.name;
        int32_t third = 99;
        value.value = &third;
        value.length = value.capacity = 4;
        ASSERT_EQ(q->_plugin.setPrimitive(nullptr, q, &value, "set"), DDS_RETCODE_OK) << c.name;
        EXPECT_EQ(DDS_DynamicData2_get_member_count(q), 3u) << c.name;
        const int32_t expected[3] = {11, 0, 99};
        for (DDS_Long id = 1; id <= 3; ++id) {
            ASSERT_EQ(info(q, &value, nullptr, id), DDS_RETCODE_OK) << c.name;
            value.length = 4;
            DDS_DynamicData2MemberLocation location{};
            ASSERT_EQ(q->_plugin.locateMember(nullptr, q, &location, &value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK)
                << c.name;
            ASSERT_NE(location.value, nullptr) << c.name << " element " << id;
            int32_t x = -1;
            memcpy(&x, location.value, sizeof(x));
            EXPECT_EQ(x, expected[id - 1]) << c.name << " element " << id;
        }
        ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(dd, q), DDS_RETCODE_OK) << c.name;
    }
}

} // namespace

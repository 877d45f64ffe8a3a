#include "DynamicData2TestSupport.h"
#include "dds/infrastructure/String.h"
#include "reda/InlineMemory.h"

namespace {

class DynamicData2MemberValueAccess : public DynamicData2Fixture {
protected:
    /* struct S { long l; string<40> s; optional long o; sequence<long> q; short arr[3]; octet after; } */
    DDS_DynamicData2 *sample()
    {
        DDS_TypeCode *tc = keep(tcStruct("S"));
        tcAdd(tc, "l", &DDS_g_tc_long);
        DDS_TypeCode *text = tcString(40);
        tcAdd(tc, "s", text);
        tcDelete(text);
        tcAdd(tc, "o", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "q", sequence);
        tcDelete(sequence);
        DDS_TypeCode *shorts = tcArray({3}, &DDS_g_tc_short);
        tcAdd(tc, "arr", shorts);
        tcDelete(shorts);
        tcAdd(tc, "after", &DDS_g_tc_octet);
        return make(tc);
    }
    static const char *memberText(DDS_DynamicData2 *dd, const char *name)
    {
        DDS_DynamicData2MemberValue value;
        if (info(dd, &value, name, 0) != DDS_RETCODE_OK)
            return nullptr;
        DDS_DynamicData2MemberLocation location{};
        dd->_plugin.locateMember(nullptr, dd, &location, &value, DDS_BOOLEAN_FALSE);
        return static_cast<const char *>(location.value);
    }
};

TEST_F(DynamicData2MemberValueAccess, PrimitivesConvertWhereTheTableAllows)
{
    DDS_DynamicData2 *dd = sample();
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<int32_t>(dd, "l", 0, 0x00012345), DDS_RETCODE_OK);
    struct Case {
        DDS_TCKind kind;
        uint32_t capacity;
        DDS_Boolean loan;
        DDS_ReturnCode_t rc;
        uint64_t expected;
        const char *message;
    };
    const Case cases[] = {
        {DDS_TK_SHORT, 2, DDS_BOOLEAN_FALSE, DDS_RETCODE_OK, 0x2345, nullptr},
        {DDS_TK_LONGLONG, 8, DDS_BOOLEAN_FALSE, DDS_RETCODE_OK, 0x12345, nullptr},
        {DDS_TK_LONG, 4, DDS_BOOLEAN_FALSE, DDS_RETCODE_OK, 0x12345, nullptr},
        {DDS_TK_FLOAT, 4, DDS_BOOLEAN_FALSE, DDS_RETCODE_ERROR, 0, "!cast to primitive failed\n"},
        {DDS_TK_LONG, 2, DDS_BOOLEAN_FALSE, DDS_RETCODE_ERROR, 0, "Primitive size mismatch\n"},
        {DDS_TK_LONG, 8, DDS_BOOLEAN_FALSE, DDS_RETCODE_ERROR, 0, "Primitive size mismatch\n"},
        {DDS_TK_SHORT, 2, DDS_BOOLEAN_TRUE, DDS_RETCODE_ERROR, 0, "!loaning not possible when casting\n"},
        {DDS_TK_LONGLONG, 2, DDS_BOOLEAN_FALSE, DDS_RETCODE_ERROR, 0,
         "ERROR: Failed to set provided output variable has insufficient length\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.capacity));
        DynamicDataCapture capture;
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, "l", 0), DDS_RETCODE_OK);
        uint64_t out = 0;
        value.value = &out;
        value.capacity = c.capacity;
        value.length = c.capacity;
        EXPECT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, c.kind, c.loan, "the_get"), c.rc);
        if (c.rc == DDS_RETCODE_OK) {
            EXPECT_EQ(out, c.expected);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(capture.contains(c.message)) << capture.output();
        }
    }
}

TEST_F(DynamicData2MemberValueAccess, StringsAreCopiedLentOrAllocated)
{
    DDS_DynamicData2 *dd = sample();
    ASSERT_NE(dd, nullptr);
    char buffer[8];
    memset(buffer, 'z', sizeof(buffer));
    /* An unset required string reads as empty. */
    ASSERT_EQ(getString(dd, "s", 0, buffer, sizeof(buffer)), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(setString(dd, "s", 0, "hello"), DDS_RETCODE_OK);
    {
        DynamicDataCapture capture;
        EXPECT_EQ(getString(dd, "s", 0, buffer, 4), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(capture.output(), "");
    }
    ASSERT_EQ(getString(dd, "s", 0, buffer, 6), DDS_RETCODE_OK);
    EXPECT_STREQ(buffer, "hello");

    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "s", 0), DDS_RETCODE_OK);
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_STRING, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    ASSERT_NE(value.value, nullptr);
    EXPECT_STREQ(static_cast<char *>(value.value), "hello");
    DDS_String_free(static_cast<char *>(value.value));

    ASSERT_EQ(info(dd, &value, "s", 0), DDS_RETCODE_OK);
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_STRING, DDS_BOOLEAN_TRUE, "get"), DDS_RETCODE_OK);
    EXPECT_EQ(value.value, memberText(dd, "s"));
}

TEST_F(DynamicData2MemberValueAccess, LongerStringMovesToALargerBlock)
{
    DDS_DynamicData2 *dd = sample();
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setString(dd, "s", 0, "abc"), DDS_RETCODE_OK);
    const char *first = memberText(dd, "s");
    ASSERT_NE(first, nullptr);
    const int32_t firstSize = REDAInlineMemBlock_getSize(first);
    std::string longer(firstSize + 10, 'k');
    ASSERT_EQ(setString(dd, "s", 0, longer.c_str()), DDS_RETCODE_OK);
    const char *second = memberText(dd, "s");
    EXPECT_NE(second, first);
    EXPECT_GE(REDAInlineMemBlock_getSize(second), (int32_t)longer.size() + 1);
    EXPECT_STREQ(second, longer.c_str());
    /* A shorter text stays in place. */
    ASSERT_EQ(setString(dd, "s", 0, "xy"), DDS_RETCODE_OK);
    EXPECT_EQ(memberText(dd, "s"), second);
    EXPECT_STREQ(second, "xy");
}

TEST_F(DynamicData2MemberValueAccess, AbsentOptionalMemberHasNoValue)
{
    DDS_DynamicData2 *dd = sample();
    ASSERT_NE(dd, nullptr);
    int32_t v = -1;
    EXPECT_EQ(getValue<int32_t>(dd, "o", 0, DDS_TK_LONG, &v), DDS_RETCODE_NO_DATA);
    ASSERT_EQ(setValue<int32_t>(dd, "o", 0, 31), DDS_RETCODE_OK);
    ASSERT_EQ(getValue<int32_t>(dd, "o", 0, DDS_TK_LONG, &v), DDS_RETCODE_OK);
    EXPECT_EQ(v, 31);
}

TEST_F(DynamicData2MemberValueAccess, SequenceSetCreatesItsBufferAndGetCopiesItOut)
{
    DDS_DynamicData2 *dd = sample();
    ASSERT_NE(dd, nullptr);
    const int32_t in[3] = {4, 5, 6};
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value.info.elementKind, DDS_TK_LONG);
    value.value = const_cast<int32_t *>(in);
    value.capacity = 3;
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);
    DDS_DynamicData2MemberLocation location{};
    ASSERT_EQ(dd->_plugin.locateMember(nullptr, dd, &location, &value, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    const DDS_DynamicData2SequenceMember *sequence = static_cast<DDS_DynamicData2SequenceMember *>(location.value);
    EXPECT_EQ(sequence->maximum, 3u);
    EXPECT_EQ(sequence->length, 3u);
    EXPECT_EQ(sequence->elementSize, 4u);

    int32_t out[3] = {0, 0, 0};
    ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value.info.elementCount, 3u);
    value.value = out;
    value.capacity = 2;
    EXPECT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE, "get"),
              DDS_RETCODE_PRECONDITION_NOT_MET);
    value.capacity = 3;
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    EXPECT_EQ(memcmp(out, in, sizeof(in)), 0);
    DynamicDataCapture capture;
    EXPECT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_SEQUENCE, DDS_BOOLEAN_TRUE, "get"),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("!loaning a sequence is not yet supported\n")) << capture.output();
}

TEST_F(DynamicData2MemberValueAccess, OptionalSequenceGetsABlockForItsWholeRecord)
{
    DDS_TypeCode *tc = keep(tcStruct("WithOptionalSequence"));
    DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, QEL_CDR_TYPECODE_UNBOUNDED);
    tcAdd(tc, "q", sequence, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcDelete(sequence);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    const int32_t in[3] = {7, 8, 9};
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK);
    EXPECT_FALSE(value.info.memberExists);
    value.value = const_cast<int32_t *>(in);
    value.capacity = 3;
    value.length = 0;
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);
    ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK);
    EXPECT_TRUE(value.info.memberExists);
    EXPECT_EQ(value.info.elementCount, 3u);
    int32_t out[3] = {0, 0, 0};
    value.value = out;
    value.capacity = 3;
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    EXPECT_EQ(memcmp(out, in, sizeof(in)), 0);
    EXPECT_EQ(DDS_DynamicData2_clear_all_members(dd), DDS_RETCODE_OK);
    ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK);
    EXPECT_FALSE(value.info.memberExists);
}

/*
 * A text, a sequence or an array asked for as another kind (a collection: other than itself or its elements) is
 * refused before anything is written: its bytes would otherwise fill a buffer sized for the kind asked for (wide
 * characters in a narrow buffer, longs in a buffer of shorts), and a narrow text read as a wide one, or as a
 * number, is no value of that kind.
 */
TEST_F(DynamicData2MemberValueAccess, CollectionsAndTextsAskedForAsAnotherKindAreRefused)
{
    DDS_TypeCode *tc = keep(tcStruct("K"));
    DDS_TypeCode *narrow = tcString(40);
    tcAdd(tc, "s", narrow);
    tcDelete(narrow);
    DDS_TypeCode *wide = tcString(40, DDS_TK_WSTRING);
    tcAdd(tc, "w", wide);
    tcDelete(wide);
    DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, QEL_CDR_TYPECODE_UNBOUNDED);
    tcAdd(tc, "q", sequence);
    tcDelete(sequence);
    DDS_TypeCode *longs = tcArray({3}, &DDS_g_tc_long);
    tcAdd(tc, "arr", longs);
    tcDelete(longs);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setString(dd, "s", 0, "abcdefg"), DDS_RETCODE_OK);
    const char16_t text[] = u"abcdefg";
    const int32_t three[3] = {1, 2, 3};
    struct Set {
        const char *name;
        const void *value;
        uint32_t length;
        uint32_t capacity;
    };
    for (const Set &set : {Set{"w", text, sizeof(text), sizeof(text)}, Set{"q", three, 3, 3},
                           Set{"arr", three, sizeof(three), sizeof(three)}}) {
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, set.name, 0), DDS_RETCODE_OK);
        value.value = const_cast<void *>(set.value);
        value.length = set.length;
        value.capacity = set.capacity;
        ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK) << set.name;
    }
    struct Case {
        const char *name;
        DDS_TCKind requested;
        uint32_t capacity; /* characters or elements of the kind asked for; the buffer holds 8 bytes */
        DDS_ReturnCode_t rc;
    };
    const Case cases[] = {
        {"w", DDS_TK_STRING, 8, DDS_RETCODE_ERROR},     {"s", DDS_TK_WSTRING, 4, DDS_RETCODE_ERROR},
        {"s", DDS_TK_LONG, 8, DDS_RETCODE_ERROR},       {"w", DDS_TK_LONGLONG, 8, DDS_RETCODE_ERROR},
        {"q", DDS_TK_SHORT, 4, DDS_RETCODE_ERROR},      {"arr", DDS_TK_SHORT, 4, DDS_RETCODE_ERROR},
        {"arr", DDS_TK_SEQUENCE, 4, DDS_RETCODE_ERROR}, {"q", DDS_TK_ARRAY, 4, DDS_RETCODE_ERROR},
        {"s", DDS_TK_STRING, 8, DDS_RETCODE_OK},        {"q", DDS_TK_LONG, 3, DDS_RETCODE_OK},
        {"arr", DDS_TK_LONG, 3, DDS_RETCODE_OK},        {"q", DDS_TK_SEQUENCE, 3, DDS_RETCODE_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " as " << DDS_TypeCodeSupport2_kindToString(c.requested));
        unsigned char buffer[32];
        memset(buffer, 0xEE, sizeof(buffer));
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        value.value = buffer;
        value.capacity = c.capacity;
        value.length = c.requested == DDS_TK_LONG ? 4u : c.requested == DDS_TK_LONGLONG ? 8u : 0u;
        DynamicDataCapture capture;
        EXPECT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, c.requested, DDS_BOOLEAN_FALSE, "get"), c.rc);
        if (c.rc == DDS_RETCODE_OK) {
            if (c.name[0] == 's') {
                EXPECT_STREQ(reinterpret_cast<const char *>(buffer), "abcdefg");
                continue;
            }
            int32_t elements[4];
            memcpy(elements, buffer, sizeof(elements));
            EXPECT_EQ(elements[0], 1);
            EXPECT_EQ(elements[2], 3);
            EXPECT_EQ(buffer[12], 0xEE);
            continue;
        }
        for (size_t i = 0; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "byte " << i;
        EXPECT_TRUE(capture.contains(" is not allowed\n")) << capture.output();
    }
}

/* A boolean, alone or as an element, is set to 0 or 1 only; another value is refused and the member kept. */
TEST_F(DynamicData2MemberValueAccess, BooleansAreZeroOrOne)
{
    DDS_TypeCode *tc = keep(tcStruct("Flags"));
    tcAdd(tc, "b", &DDS_g_tc_boolean);
    DDS_TypeCode *three = tcArray({3}, &DDS_g_tc_boolean);
    tcAdd(tc, "flags", three);
    tcDelete(three);
    DDS_TypeCode *many = tcSequence(&DDS_g_tc_boolean, QEL_CDR_TYPECODE_UNBOUNDED);
    tcAdd(tc, "bs", many);
    tcDelete(many);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        DDS_ReturnCode_t rc;
        std::vector<uint8_t> after;
    };
    const Case cases[] = {
        {"b", {1}, DDS_RETCODE_OK, {1}},
        {"b", {2}, DDS_RETCODE_BAD_PARAMETER, {1}},
        {"flags", {1, 0, 1}, DDS_RETCODE_OK, {1, 0, 1}},
        {"flags", {0, 2, 0}, DDS_RETCODE_BAD_PARAMETER, {1, 0, 1}},
        {"bs", {0, 1}, DDS_RETCODE_OK, {0, 1}},
        {"bs", {1, 0xFF}, DDS_RETCODE_BAD_PARAMETER, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << (int)c.bytes.back());
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        const bool collection = value.info.memberKind != DDS_TK_BOOLEAN;
        value.value = const_cast<uint8_t *>(c.bytes.data());
        value.length = (uint32_t)c.bytes.size();
        value.capacity = (uint32_t)c.bytes.size();
        DynamicDataCapture capture;
        EXPECT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), c.rc);
        if (c.rc != DDS_RETCODE_OK)
            EXPECT_TRUE(capture.contains("A boolean is 0 or 1\n")) << capture.output();
        std::vector<uint8_t> out(c.after.size(), 0xEE);
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        value.value = out.data();
        value.capacity = value.length = (uint32_t)out.size();
        const DDS_TCKind requested = collection ? value.info.memberKind : DDS_TK_BOOLEAN;
        ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, requested, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
        EXPECT_EQ(out, c.after);
    }
}

/*
 * An enumeration, alone or as an element, is set to one of its enumerators only: a sample holding another value
 * could never be written. enum Color { RED = 12, BLUE = 3 }.
 */
TEST_F(DynamicData2MemberValueAccess, EnumerationsHoldOnlyTheirEnumerators)
{
    DDS_TypeCode *tc = keep(tcStruct("Colors"));
    DDS_TypeCode *color = tcEnum("Color", {{"RED", 12}, {"BLUE", 3}});
    tcAdd(tc, "c", color);
    DDS_TypeCode *pair = tcArray({2}, tcClone(color));
    tcAdd(tc, "pair", pair);
    tcDelete(pair);
    DDS_TypeCode *many = tcSequence(tcClone(color), QEL_CDR_TYPECODE_UNBOUNDED);
    tcAdd(tc, "many", many);
    tcDelete(many);
    tcDelete(color);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    struct Case {
        const char *name;
        std::vector<int32_t> values;
        DDS_ReturnCode_t rc;
        std::vector<int32_t> after;
    };
    const Case cases[] = {
        {"c", {3}, DDS_RETCODE_OK, {3}},
        {"c", {5}, DDS_RETCODE_BAD_PARAMETER, {3}},
        {"c", {0}, DDS_RETCODE_BAD_PARAMETER, {3}},
        {"pair", {3, 12}, DDS_RETCODE_OK, {3, 12}},
        {"pair", {12, 4}, DDS_RETCODE_BAD_PARAMETER, {3, 12}},
        {"many", {12}, DDS_RETCODE_OK, {12}},
        {"many", {0}, DDS_RETCODE_BAD_PARAMETER, {12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.values.back());
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        const DDS_TCKind kind = value.info.memberKind;
        value.value = const_cast<int32_t *>(c.values.data());
        value.length = kind == DDS_TK_SEQUENCE ? (uint32_t)c.values.size() : (uint32_t)(4u * c.values.size());
        value.capacity = value.length;
        if (kind == DDS_TK_SEQUENCE)
            value.capacity = (uint32_t)c.values.size();
        DynamicDataCapture capture;
        EXPECT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), c.rc);
        if (c.rc != DDS_RETCODE_OK)
            EXPECT_TRUE(capture.contains("The value is no enumerator of the enumeration\n")) << capture.output();
        std::vector<int32_t> out(c.after.size(), -1);
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        value.value = out.data();
        value.capacity = kind == DDS_TK_ENUM ? 4u : (uint32_t)out.size();
        value.length = kind == DDS_TK_ENUM ? 4u : value.length;
        ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, kind, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
        EXPECT_EQ(out, c.after);
    }
}

TEST_F(DynamicData2MemberValueAccess, WritesNeverSpillIntoNeighbours)
{
    DDS_DynamicData2 *dd = sample();
    ASSERT_NE(dd, nullptr);
    ASSERT_EQ(setValue<uint8_t>(dd, "after", 0, 0x5A), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int32_t>(dd, "o", 0, 1), DDS_RETCODE_OK);
    /* A long set with 8 bytes is refused before anything is written. */
    DynamicDataCapture capture;
    EXPECT_EQ(setValue<int64_t>(dd, "l", 0, -1), DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains("Primitive size mismatch\n")) << capture.output();
    int32_t l = 7;
    ASSERT_EQ(getValue<int32_t>(dd, "l", 0, DDS_TK_LONG, &l), DDS_RETCODE_OK);
    EXPECT_EQ(l, 0);
    /* An array set copies at most the array. */
    const int16_t many[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "arr", 0), DDS_RETCODE_OK);
    value.value = const_cast<int16_t *>(many);
    value.capacity = value.length = sizeof(many);
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);
    uint8_t after = 0;
    ASSERT_EQ(getValue<uint8_t>(dd, "after", 0, DDS_TK_OCTET, &after), DDS_RETCODE_OK);
    EXPECT_EQ(after, 0x5A);
    int16_t out[3] = {0, 0, 0};
    ASSERT_EQ(info(dd, &value, "arr", 0), DDS_RETCODE_OK);
    value.value = out;
    value.capacity = 3;
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_ARRAY, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    capture.clear();
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_ARRAY, DDS_BOOLEAN_TRUE, "get"), DDS_RETCODE_OK);
    EXPECT_NE(value.value, static_cast<void *>(out));
    EXPECT_TRUE(capture.contains("!loaning arrays has not been tested\n")) << capture.output();
}

TEST_F(DynamicData2MemberValueAccess, WideStringsCountCharactersOnReadAndBytesOnWrite)
{
    DDS_TypeCode *tc = keep(tcStruct("W"));
    DDS_TypeCode *wide = tcString(16, DDS_TK_WSTRING);
    tcAdd(tc, "w", wide);
    tcDelete(wide);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    auto get = [&](char16_t *buffer, uint32_t characters, DDS_DynamicData2MemberValue *value) {
        EXPECT_EQ(info(dd, value, "w", 0), DDS_RETCODE_OK);
        value->value = buffer;
        value->capacity = characters;
        return dd->_plugin.getPrimitive(nullptr, dd, value, DDS_TK_WSTRING, DDS_BOOLEAN_FALSE, "get");
    };
    DDS_DynamicData2MemberValue value;
    char16_t buffer[8];
    for (char16_t &c : buffer)
        c = u'z';
    /* Never set: an empty text. */
    ASSERT_EQ(get(buffer, 8, &value), DDS_RETCODE_OK);
    EXPECT_EQ(buffer[0], 0);

    const char16_t text[] = u"h\u00e9llo";
    ASSERT_EQ(info(dd, &value, "w", 0), DDS_RETCODE_OK);
    value.value = const_cast<char16_t *>(text);
    value.length = sizeof(text);
    value.capacity = value.length;
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);

    {
        DynamicDataCapture capture;
        EXPECT_EQ(get(buffer, 5, &value), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(capture.output(), "");
    }
    for (char16_t &c : buffer)
        c = u'z';
    ASSERT_EQ(get(buffer, 6, &value), DDS_RETCODE_OK);
    EXPECT_EQ(value.length, 6u);
    EXPECT_EQ(0, memcmp(buffer, text, sizeof(text)));
    EXPECT_EQ(buffer[6], u'z');

    /* Without a buffer the caller gets a wide string of its own. */
    ASSERT_EQ(info(dd, &value, "w", 0), DDS_RETCODE_OK);
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_WSTRING, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    ASSERT_NE(value.value, nullptr);
    EXPECT_EQ(0, memcmp(value.value, text, sizeof(text)));
    DDS_Wstring_free(static_cast<DDS_Wchar *>(value.value));
}

TEST_F(DynamicData2MemberValueAccess, ZeroValueByKind)
{
    DDS_TypeCode *colors = keep(tcEnum("Color", {{"RED", 12}, {"BLUE", 3}}));
    struct Case {
        DDS_TCKind kind;
        const DDS_TypeCode *type;
        uint32_t bytes;
        int32_t expected;
    };
    const Case cases[] = {
        {DDS_TK_SHORT, nullptr, 2, 0},       {DDS_TK_WCHAR, nullptr, 2, 0},  {DDS_TK_LONG, nullptr, 4, 0},
        {DDS_TK_FLOAT, nullptr, 4, 0},       {DDS_TK_DOUBLE, nullptr, 8, 0}, {DDS_TK_ULONGLONG, nullptr, 8, 0},
        {DDS_TK_OCTET, nullptr, 1, 0},       {DDS_TK_STRING, nullptr, 1, 0}, {DDS_TK_WSTRING, nullptr, 2, 0},
        {DDS_TK_LONGDOUBLE, nullptr, 16, 0}, {DDS_TK_ENUM, colors, 4, 12},
    };
    for (const Case &c : cases) {
        unsigned char out[20];
        memset(out, 0xEE, sizeof(out));
        DDS_DynamicData2MemberValue value{};
        value.info.memberKind = c.kind;
        value.info.memberType = const_cast<DDS_TypeCode *>(c.type);
        value.value = out;
        ASSERT_TRUE(DDS_DynamicData2_zeroMember(&value)) << c.kind;
        int32_t head = 0;
        memcpy(&head, out, c.bytes < 4 ? c.bytes : 4);
        EXPECT_EQ(head, c.expected) << c.kind;
        for (uint32_t i = 0; i < c.bytes && c.kind != DDS_TK_ENUM; ++i) {
            EXPECT_EQ(out[i], 0) << c.kind;
        }
        EXPECT_EQ(out[c.bytes], 0xEE) << c.kind;
    }
    DynamicDataCapture capture;
    DDS_DynamicData2MemberValue value{};
    unsigned char out[4];
    value.value = out;
    value.info.memberKind = DDS_TK_STRUCT;
    EXPECT_FALSE(DDS_DynamicData2_zeroMember(&value));
    EXPECT_TRUE(capture.contains("type not supported (DDS_TK_STRUCT)\n")) << capture.output();
}

} // namespace

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * Sequences and arrays whose elements are texts (held by reference) are neither read nor written whole as bytes:
 * the bytes are reference numbers of the sample's own memory, not texts a caller could use or give; a write would
 * make the sample name blocks it does not own, or its own twice. Arrays of plain structures and sequences of
 * primitives still are.
 * final struct C { sequence<string,4> names; string<8> tags[2]; Point pts[2]; sequence<long,4> q; }
 * final struct Point { long x; long y; }
 */
class DynamicData2WholeCollections : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DDS_TypeCode *c = keep(tcStruct("C", DDS_FINAL_EXTENSIBILITY));
        DDS_TypeCode *names = tcSequence(tcString(QEL_CDR_TYPECODE_UNBOUNDED), 4);
        tcAdd(c, "names", names);
        tcDelete(names);
        DDS_TypeCode *tags = tcArray({2}, tcString(8));
        tcAdd(c, "tags", tags);
        tcDelete(tags);
        DDS_TypeCode *point = tcStruct("Point", DDS_FINAL_EXTENSIBILITY);
        tcAdd(point, "x", &DDS_g_tc_long);
        tcAdd(point, "y", &DDS_g_tc_long);
        DDS_TypeCode *points = tcArray({2}, point);
        tcAdd(c, "pts", points);
        tcDelete(points);
        DDS_TypeCode *longs = tcSequence(tcClone(&DDS_g_tc_long), 4);
        tcAdd(c, "q", longs);
        tcDelete(longs);
        attach(c);
    }
};

TEST_F(DynamicData2WholeCollections, ElementsHeldByReferenceAreNotCopiedAsBytes)
{
    /* XCDR2 little-endian: names ["ab", "c"], tags ["x", "yz"], pts {1, 2} {3, 4}, q [7]. */
    std::vector<unsigned char> wire = {0x00, 0x07, 0x00, 0x00, 2,   0,   0, 0, 3, 0, 0, 0, 'a', 'b', 0, 0,
                                       2,    0,    0,    0,    'c', 0,   0, 0, 2, 0, 0, 0, 'x', 0,   0, 0,
                                       3,    0,    0,    0,    'y', 'z', 0, 0, 1, 0, 0, 0, 2,   0,   0, 0,
                                       3,    0,    0,    0,    4,   0,   0, 0, 1, 0, 0, 0, 7,   0,   0, 0};
    DDS_DynamicData *sample = receive(wire);
    ASSERT_NE(sample, nullptr);
    DDS_DynamicData2 *dd = sample->_dynamicData2;
    struct Case {
        const char *name;
        bool set;
        DDS_TCKind requested;
        uint32_t count;
        DDS_ReturnCode_t rc;
        std::vector<int32_t> expected; /* read back, for the gets that succeed */
    };
    const Case cases[] = {
        {"names", false, DDS_TK_SEQUENCE, 2, DDS_RETCODE_ERROR, {}},
        {"names", true, DDS_TK_SEQUENCE, 2, DDS_RETCODE_BAD_PARAMETER, {}},
        {"tags", false, DDS_TK_ARRAY, 2, DDS_RETCODE_ERROR, {}},
        {"tags", true, DDS_TK_ARRAY, 2, DDS_RETCODE_BAD_PARAMETER, {}},
        {"pts", false, DDS_TK_ARRAY, 2, DDS_RETCODE_OK, {1, 2, 3, 4}},
        {"q", false, DDS_TK_SEQUENCE, 1, DDS_RETCODE_OK, {7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.set ? " set" : " get"));
        const char *texts[2] = {"new", "texts"};
        int32_t buffer[8];
        for (int32_t &b : buffer)
            b = -1;
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, c.name, 0), DDS_RETCODE_OK);
        value.capacity = c.count;
        DynamicDataCapture capture;
        DDS_ReturnCode_t rc;
        if (c.set) {
            value.value = texts;
            value.length = (uint32_t)sizeof(texts);
            rc = dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
        } else {
            value.value = buffer;
            rc = dd->_plugin.getPrimitive(nullptr, dd, &value, c.requested, DDS_BOOLEAN_FALSE, "get");
        }
        EXPECT_EQ(rc, c.rc);
        if (rc != DDS_RETCODE_OK) {
            EXPECT_TRUE(capture.contains(" held by reference are ")) << capture.output();
            for (int32_t b : buffer)
                EXPECT_EQ(b, -1);
            continue;
        }
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(buffer[i], c.expected[i]) << i;
    }
    /* Nothing refused was written: the sample goes out as it came. */
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), wire);
    giveBack(sample);
}

} // namespace

#include "DynamicData2TestSupport.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"
#include "reda/InlineMemory.h"

namespace {

class DynamicData2CopyClear : public DynamicData2Fixture {
protected:
    /* struct Inner { long x; string<20> t; } */
    DDS_TypeCode *inner()
    {
        DDS_TypeCode *tc = keep(tcStruct("Inner"));
        tcAdd(tc, "x", &DDS_g_tc_long);
        DDS_TypeCode *text = tcString(20);
        tcAdd(tc, "t", text);
        tcDelete(text);
        return tc;
    }
    /* struct Outer { long l; string<40> s; optional long o; sequence<long> q; Inner in; optional Inner opt; } */
    DDS_TypeCode *outer()
    {
        DDS_TypeCode *tc = keep(tcStruct("Outer"));
        tcAdd(tc, "l", &DDS_g_tc_long);
        DDS_TypeCode *text = tcString(40);
        tcAdd(tc, "s", text);
        tcDelete(text);
        tcAdd(tc, "o", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        DDS_TypeCode *sequence = tcSequence(&DDS_g_tc_long, QEL_CDR_TYPECODE_UNBOUNDED);
        tcAdd(tc, "q", sequence);
        tcDelete(sequence);
        tcAdd(tc, "in", inner());
        tcAdd(tc, "opt", inner(), DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        return tc;
    }
    static std::string text(DDS_DynamicData2 *dd, const char *name, DDS_Long id = 0)
    {
        char buffer[64] = {0};
        DDS_ReturnCode_t rc = getString(dd, name, id, buffer, sizeof(buffer));
        return rc == DDS_RETCODE_OK ? std::string(buffer) : "<" + std::to_string(rc) + ">";
    }
    static int32_t longOf(DDS_DynamicData2 *dd, const char *name, DDS_Long id = 0)
    {
        int32_t v = -12345;
        return getValue<int32_t>(dd, name, id, DDS_TK_LONG, &v) == DDS_RETCODE_OK ? v : -12345;
    }
    static void fill(DDS_DynamicData2 *dd)
    {
        ASSERT_EQ(setValue<int32_t>(dd, "l", 0, 5), DDS_RETCODE_OK);
        ASSERT_EQ(setString(dd, "s", 0, "source text"), DDS_RETCODE_OK);
        ASSERT_EQ(setValue<int32_t>(dd, "o", 0, 9), DDS_RETCODE_OK);
        const int32_t q[2] = {1, 2};
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(info(dd, &value, "q", 0), DDS_RETCODE_OK);
        value.value = const_cast<int32_t *>(q);
        value.capacity = 2;
        ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);
    }
};

TEST_F(DynamicData2CopyClear, CopyIntoAnUnboundObjectRebindsAndCopiesTheWholeMemory)
{
    DDS_DynamicData2 *source = make(outer());
    DDS_DynamicData2 *copy = make(nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(copy, nullptr);
    fill(source);
    ASSERT_EQ(DDS_DynamicData2_copy(copy, source), DDS_RETCODE_OK);
    EXPECT_EQ(copy->_optimizedType.typeCode, source->_optimizedType.typeCode);
    EXPECT_EQ(copy->_programs, source->_programs);
    EXPECT_NE(copy->_memoryManager, source->_memoryManager);
    EXPECT_TRUE(copy->_flags & DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID);
    /* The copy owns its values: changing the source leaves it alone. */
    ASSERT_EQ(setString(source, "s", 0, "changed"), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int32_t>(source, "l", 0, 6), DDS_RETCODE_OK);
    EXPECT_EQ(text(copy, "s"), "source text");
    EXPECT_EQ(longOf(copy, "l"), 5);
    EXPECT_EQ(longOf(copy, "o"), 9);
    int32_t q[2] = {0, 0};
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(copy, &value, "q", 0), DDS_RETCODE_OK);
    value.value = q;
    value.capacity = 2;
    ASSERT_EQ(copy->_plugin.getPrimitive(nullptr, copy, &value, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE, "get"),
              DDS_RETCODE_OK);
    EXPECT_EQ(q[1], 2);
    /* The copy can be changed and cleared on its own. */
    ASSERT_EQ(setString(copy, "s", 0, "a much longer text for the copy"), DDS_RETCODE_OK);
    EXPECT_EQ(text(source, "s"), "changed");
}

TEST_F(DynamicData2CopyClear, CopyRefusalsAndTheUntypedSource)
{
    DDS_DynamicData2 *self = make(outer());
    DDS_DynamicData2 *source = make(outer());
    DDS_DynamicData2 *untyped = make(nullptr);
    ASSERT_NE(self, nullptr);
    ASSERT_NE(source, nullptr);
    {
        DynamicDataCapture capture;
        EXPECT_EQ(DDS_DynamicData2_copy(nullptr, source), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_EQ(DDS_DynamicData2_copy(self, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(capture.contains("ERROR: Bad parameter: self\n"));
        EXPECT_TRUE(capture.contains("ERROR: Bad parameter: src\n"));
    }
    ASSERT_EQ(setValue<int32_t>(self, "l", 0, 3), DDS_RETCODE_OK);
    self->_flags |= DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER;
    self->_boundMemberId = 5;
    {
        DynamicDataCapture capture;
        EXPECT_EQ(DDS_DynamicData2_copy(self, source), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(capture.contains(" self has a member with member id 5 bound.\n")) << capture.output();
    }
    self->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER;
    self->_boundMemberId = 0;
    EXPECT_EQ(longOf(self, "l"), 3);

    ASSERT_EQ(DDS_DynamicData2_copy(self, untyped), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData2_get_type_kind(self), DDS_TK_NULL);
    EXPECT_EQ(self->_values, nullptr);
    EXPECT_EQ(self->_plugin.kind, DDS_TK_NULL);
    /* Copying onto itself changes nothing. */
    ASSERT_EQ(setValue<int32_t>(source, "l", 0, 8), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_copy(source, source), DDS_RETCODE_OK);
    EXPECT_EQ(longOf(source, "l"), 8);
}

TEST_F(DynamicData2CopyClear, ClearingPutsEveryMemberBackToItsDefault)
{
    DDS_DynamicData2 *untyped = make(nullptr);
    {
        DynamicDataCapture capture;
        EXPECT_EQ(DDS_DynamicData2_clear_all_members(untyped), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(capture.contains("ERROR: Bad parameter: self->_memoryManager\n")) << capture.output();
    }
    DDS_DynamicData2 *dd = make(outer());
    ASSERT_NE(dd, nullptr);
    fill(dd);
    const int32_t size = REDAInlineMemory_getTotalSize(dd->_memoryManager);
    for (int round = 0; round < 20; ++round) {
        fill(dd);
        ASSERT_EQ(DDS_DynamicData2_clear_all_members(dd), DDS_RETCODE_OK);
    }
    /* Clearing gave every string, optional member and buffer back. */
    EXPECT_EQ(REDAInlineMemory_getTotalSize(dd->_memoryManager), size);
    EXPECT_EQ(longOf(dd, "l"), 0);
    EXPECT_EQ(text(dd, "s"), "");
    int32_t o = 0;
    EXPECT_EQ(getValue<int32_t>(dd, "o", 0, DDS_TK_LONG, &o), DDS_RETCODE_NO_DATA);
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, "q", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(info.elementCount, 0u);

    /* Without a type, once it has memory. */
    ASSERT_EQ(DDS_DynamicData2_copy(dd, untyped), DDS_RETCODE_OK);
    DynamicDataCapture capture;
    EXPECT_EQ(DDS_DynamicData2_clear_all_members(dd), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(capture.contains(" This DynamicData object does not have an associated type.\n")) << capture.output();
}

TEST_F(DynamicData2CopyClear, OneMemberBackToItsDefault)
{
    DDS_TypeCode *tc = outer();
    /* Annotated defaults: l 17, s "dflt". */
    tc->members[0].annotations.defaultValue.kind = DDS_TK_LONG;
    tc->members[0].annotations.defaultValue.value.longValue = 17;
    tc->members[1].annotations.defaultValue.kind = DDS_TK_STRING;
    QELOsapiHeap_allocateString(&tc->members[1].annotations.defaultValue.value.stringValue, 4);
    strcpy(tc->members[1].annotations.defaultValue.value.stringValue, "dflt");
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(longOf(dd, "l"), 17);
    fill(dd);
    ASSERT_EQ(setValue<int32_t>(dd, nullptr, 5, 44), DDS_RETCODE_OK); /* in.x */

    struct Case {
        const char *name;
        DDS_Long id;
    };
    const Case cases[] = {{"l", 0}, {"s", 0}, {"o", 0}, {"q", 0}, {"in", 0}};
    for (const Case &c : cases)
        ASSERT_EQ(DDS_DynamicData2_clear_memberI(dd, c.id, c.name, nullptr), DDS_RETCODE_OK) << c.name;
    EXPECT_EQ(longOf(dd, "l"), 17);
    EXPECT_EQ(text(dd, "s"), "dflt");
    int32_t o = 0;
    EXPECT_EQ(getValue<int32_t>(dd, "o", 0, DDS_TK_LONG, &o), DDS_RETCODE_NO_DATA);
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(dd->_plugin.getMemberInfo(dd, &info, "q", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(info.elementCount, 0u);
    /* Absent members need nothing. */
    EXPECT_EQ(DDS_DynamicData2_clear_memberI(dd, 0, "opt", nullptr), DDS_RETCODE_OK);
    DynamicDataCapture capture;
    EXPECT_EQ(DDS_DynamicData2_clear_memberI(dd, 0, "zz", nullptr), DDS_RETCODE_NO_DATA);
    EXPECT_TRUE(capture.contains(" Invalid member request.\n")) << capture.output();
}

TEST_F(DynamicData2CopyClear, EnumerationMemberGoesBackToItsFirstEnumerator)
{
    /* struct E { Color c; }  enum Color { RED = 12, BLUE = 3 }: the default is the first enumerator, not 0. */
    DDS_TypeCode *tc = keep(tcStruct("E"));
    DDS_TypeCode *color = tcEnum("Color", {{"RED", 12}, {"BLUE", 3}});
    tcAdd(tc, "c", color);
    tcDelete(color);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    int32_t c = 0;
    ASSERT_EQ(getValue<int32_t>(dd, "c", 0, DDS_TK_ENUM, &c), DDS_RETCODE_OK);
    EXPECT_EQ(c, 12);
    ASSERT_EQ(setValue<int32_t>(dd, "c", 0, 3), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_clear_memberI(dd, 0, "c", nullptr), DDS_RETCODE_OK);
    ASSERT_EQ(getValue<int32_t>(dd, "c", 0, DDS_TK_ENUM, &c), DDS_RETCODE_OK);
    EXPECT_EQ(c, 12);
    ASSERT_EQ(setValue<int32_t>(dd, "c", 0, 3), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_clear_all_members(dd), DDS_RETCODE_OK);
    ASSERT_EQ(getValue<int32_t>(dd, "c", 0, DDS_TK_ENUM, &c), DDS_RETCODE_OK);
    EXPECT_EQ(c, 12);
}

TEST_F(DynamicData2CopyClear, BoundValueCopiesMemberwiseAndUnbindsBackToTheParent)
{
    DDS_DynamicData2 *parent = make(outer());
    DDS_DynamicData2 *value = make(nullptr);
    DDS_DynamicData2 *other = make(inner());
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(setValue<int32_t>(other, "x", 0, 61), DDS_RETCODE_OK);
    ASSERT_EQ(setString(other, "t", 0, "inner text"), DDS_RETCODE_OK);
    ASSERT_TRUE(bindByHand(parent, 5, value, false));

    {
        DynamicDataCapture capture;
        DDS_DynamicData2_delete(parent);
        EXPECT_TRUE(capture.contains(" self has a member with member id 5 bound.\n")) << capture.output();
    }
    ASSERT_EQ(DDS_DynamicData2_copy(value, other), DDS_RETCODE_OK);
    /* Written into the parent's member, strings in the parent's memory. */
    EXPECT_EQ(longOf(value, "x"), 61);
    EXPECT_EQ(text(value, "t"), "inner text");
    ASSERT_EQ(setString(other, "t", 0, "changed"), DDS_RETCODE_OK);
    EXPECT_EQ(text(value, "t"), "inner text");

    ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_OK);
    EXPECT_EQ(parent->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER, 0u);
    EXPECT_EQ(parent->_boundMemberId, 0);
    EXPECT_EQ(value->_memoryManager, nullptr);
    EXPECT_EQ(value->_values, nullptr);
    EXPECT_EQ(value->_parent, nullptr);
    EXPECT_EQ(DDS_DynamicData2_get_type_kind(value), DDS_TK_NULL);
    EXPECT_EQ(longOf(parent, nullptr, 5), -12345); /* a structure is no primitive */
    DDS_DynamicData2MemberValue member;
    ASSERT_EQ(info(parent, &member, nullptr, 5), DDS_RETCODE_OK);
    DDS_DynamicData2MemberLocation location{};
    ASSERT_EQ(parent->_plugin.locateMember(nullptr, parent, &location, &member, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    int32_t x = 0;
    memcpy(&x, location.value, 4);
    EXPECT_EQ(x, 61);

    DynamicDataCapture capture;
    EXPECT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: self has no bound member\n")) << capture.output();
}

TEST_F(DynamicData2CopyClear, CopyOfAnotherTypeIntoABoundValueFinalizesIt)
{
    DDS_DynamicData2 *parent = make(outer());
    DDS_DynamicData2 *value = make(nullptr);
    DDS_DynamicData2 *other = make(outer());
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(bindByHand(parent, 5, value, false));
    DynamicDataCapture capture;
    EXPECT_EQ(DDS_DynamicData2_copy(value, other), DDS_RETCODE_ERROR);
    EXPECT_TRUE(capture.contains(" Objects have different types. self type = Inner, other type = Outer\n"))
        << capture.output();
    /* Finalizing unbound it from the parent first. */
    EXPECT_EQ(parent->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER, 0u);
    EXPECT_EQ(value->_parent, nullptr);
    EXPECT_EQ(value->_memoryManager, nullptr);
}

TEST_F(DynamicData2CopyClear, UnbindingATemporaryOptionalMemberNeverWrittenRemovesIt)
{
    DDS_DynamicData2 *parent = make(outer());
    DDS_DynamicData2 *value = make(nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(bindByHand(parent, 6, value, true));
    DDS_DynamicData2MemberInfo info{};
    ASSERT_EQ(parent->_plugin.getMemberInfo(parent, &info, "opt", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(info.memberExists);
    ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_OK);
    ASSERT_EQ(parent->_plugin.getMemberInfo(parent, &info, "opt", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_FALSE(info.memberExists);

    /* Written while bound: it stays. */
    ASSERT_TRUE(bindByHand(parent, 6, value, true));
    ASSERT_EQ(setValue<int32_t>(value, "x", 0, 3), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_OK);
    ASSERT_EQ(parent->_plugin.getMemberInfo(parent, &info, "opt", 0, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(info.memberExists);
}

TEST_F(DynamicData2CopyClear, UnbindingAWrittenElementGrowsTheSequenceToIt)
{
    DDS_DynamicData2 *parent = make(keep(tcSequence(tcClone(inner()), QEL_CDR_TYPECODE_UNBOUNDED)));
    DDS_DynamicData2 *value = make(nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(bindByHand(parent, 3, value, false));
    const DDS_DynamicData2SequenceMember *sequence = static_cast<DDS_DynamicData2SequenceMember *>(parent->_values);
    EXPECT_EQ(sequence->length, 0u);
    ASSERT_EQ(setValue<int32_t>(value, "x", 0, 12), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_OK);
    EXPECT_EQ(sequence->length, 3u);
}

TEST_F(DynamicData2CopyClear, BoundSequenceOfStringsCopiesThroughTheInterpreter)
{
    /* struct Names { long n; sequence<string<12>> names; } */
    DDS_TypeCode *tc = keep(tcStruct("Names"));
    tcAdd(tc, "n", &DDS_g_tc_long);
    DDS_TypeCode *names = tcSequence(tcString(12), QEL_CDR_TYPECODE_UNBOUNDED);
    tcAdd(tc, "names", names);
    tcDelete(names);
    DDS_DynamicData2 *parent = make(tc);
    DDS_DynamicData2 *value = make(nullptr);
    DDS_DynamicData2 *copy = make(nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(bindByHand(parent, 2, value, false));
    const char *const texts[] = {"alpha", "beta", "gamma"};
    for (DDS_Long id = 1; id <= 3; ++id)
        ASSERT_EQ(setString(value, nullptr, id, texts[id - 1]), DDS_RETCODE_OK);
    /* The source is bound: its values are copied member by member into the copy's own memory. */
    ASSERT_EQ(DDS_DynamicData2_copy(copy, value), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_unbind_complex_member(parent, value), DDS_RETCODE_OK);
    uint32_t count = 0;
    ASSERT_EQ(copy->_plugin.getMemberCount(copy, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(DDS_DynamicData2_clear_all_members(parent), DDS_RETCODE_OK);
    for (DDS_Long id = 1; id <= 3; ++id)
        EXPECT_EQ(text(copy, nullptr, id), texts[id - 1]);
    ASSERT_EQ(DDS_DynamicData2_clear_all_members(copy), DDS_RETCODE_OK);
    ASSERT_EQ(copy->_plugin.getMemberCount(copy, &count), DDS_RETCODE_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(DynamicData2CopyClear, CachedMemberIsReleasedWithItsOwner)
{
    DDS_DynamicData2 *dd = make(outer());
    ASSERT_NE(dd, nullptr);
    DDS_DynamicData2 *cached = make(inner());
    forget(cached);
    dd->_cachedMember = cached;
    dd->_cachedMemberName = DDS_String_dup("in");
    dd->_cachedMemberWord = 4;
    fill(dd);
    /* Clearing releases the cache first; the sanitizer sees that nothing leaks. */
    ASSERT_EQ(DDS_DynamicData2_clear_all_members(dd), DDS_RETCODE_OK);
    EXPECT_EQ(dd->_cachedMember, nullptr);
    EXPECT_EQ(dd->_cachedMemberName, nullptr);
    EXPECT_EQ(dd->_cachedMemberWord, 0u);
}

TEST_F(DynamicData2CopyClear, ElementsAndWideTextsGoBackToTheirDefaults)
{
    /* sequence<Color, 10>: an element cleared is the first enumerator again, its neighbour untouched. */
    DDS_DynamicData2 *colors = make(keep(tcSequence(tcEnum("Color", {{"RED", 12}, {"BLUE", 3}}), 10)));
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(setValue<int32_t>(colors, nullptr, 1, 3), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int32_t>(colors, nullptr, 2, 3), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_clear_memberI(colors, 1, nullptr, nullptr), DDS_RETCODE_OK);
    int32_t c = -1;
    ASSERT_EQ(getValue<int32_t>(colors, nullptr, 1, DDS_TK_ENUM, &c), DDS_RETCODE_OK);
    EXPECT_EQ(c, 12);
    ASSERT_EQ(getValue<int32_t>(colors, nullptr, 2, DDS_TK_ENUM, &c), DDS_RETCODE_OK);
    EXPECT_EQ(c, 3);

    /* sequence<string<20>, 4>: a text element cleared is empty, and still there. */
    DDS_DynamicData2 *texts = make(keep(tcSequence(tcString(20), 4)));
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(setString(texts, nullptr, 1, "abc"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_clear_memberI(texts, 1, nullptr, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(text(texts, nullptr, 1), "");

    /* struct W { wstring<16> w; }: the wide text is given back and made empty again. */
    DDS_TypeCode *tc = keep(tcStruct("W"));
    DDS_TypeCode *wide = tcString(16, DDS_TK_WSTRING);
    tcAdd(tc, "w", wide);
    tcDelete(wide);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    const char16_t written[] = u"h\u00e9llo";
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "w", 0), DDS_RETCODE_OK);
    value.value = const_cast<char16_t *>(written);
    value.length = sizeof(written);
    value.capacity = value.length;
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData2_clear_memberI(dd, 0, "w", nullptr), DDS_RETCODE_OK);
    char16_t back[8];
    for (char16_t &x : back)
        x = u'z';
    ASSERT_EQ(info(dd, &value, "w", 0), DDS_RETCODE_OK);
    value.value = back;
    value.capacity = 8;
    ASSERT_EQ(dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_WSTRING, DDS_BOOLEAN_FALSE, "get"), DDS_RETCODE_OK);
    EXPECT_EQ(value.length, 1u);
    EXPECT_EQ(back[0], 0);
}

} // namespace

#include "XMLTypesFixture.h"

using XMLEnumBitsetTypedefTest = XMLTypeCodeParserTest;

struct EnumCase {
    const char *enumerators;
    std::vector<std::pair<std::string, DDS_Long>> expected;
};

class XMLEnumOrdinals : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<EnumCase> {};

TEST_P(XMLEnumOrdinals, FollowTheLastValue)
{
    ASSERT_NE(parse(std::string("<enum name=\"E\">") + GetParam().enumerators + "</enum>\n"), nullptr);
    DDS_TypeCode *tc = typeOf("E");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    EXPECT_EQ(DDS_TypeCode_kind(tc, &error), DDS_TK_ENUM);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, &error), GetParam().expected.size());
    for (size_t i = 0; i < GetParam().expected.size(); ++i) {
        EXPECT_EQ(DDS_TypeCode_member_name(tc, i, &error), GetParam().expected[i].first);
        EXPECT_EQ(DDS_TypeCode_member_ordinal(tc, i, &error), GetParam().expected[i].second) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, XMLEnumOrdinals,
    ::testing::Values(
        EnumCase{"<enumerator name=\"A\"/><enumerator name=\"B\" value=\"5\"/><enumerator name=\"C\"/>",
                 {{"A", 0}, {"B", 5}, {"C", 6}}},
        EnumCase{"<enumerator name=\"A\" value=\"LENGTH_UNLIMITED\"/><enumerator name=\"B\"/>", {{"A", -1}, {"B", 0}}},
        EnumCase{"<enumerator name=\"A\" value=\"0x10\"/><enumerator name=\"B\"/>", {{"A", 16}, {"B", 17}}}));

TEST_F(XMLEnumBitsetTypedefTest, DefaultLiteralBecomesTheEnumsDefault)
{
    ASSERT_NE(parse("<enum name=\"E\" extensibility=\"final\"><enumerator name=\"A\"/>"
                    "<enumerator name=\"B\" value=\"4\" defaultLiteral=\"true\"/><enumerator name=\"C\"/></enum>\n"),
              nullptr);
    DDS_TCError error = 0;
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(typeOf("E"), &error);
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->defaultValue.kind, (uint32_t)DDS_TK_ENUM);
    EXPECT_EQ(annotations->defaultValue.value.longValue, 4);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(typeOf("E"), &error), DDS_FINAL_EXTENSIBILITY);
}

struct BitsetCase {
    const char *bitBound; /* null: no attribute */
    DDS_TCKind content;
};

class XMLBitsetBounds : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<BitsetCase> {};

TEST_P(XMLBitsetBounds, PickTheSmallestUnsignedContent)
{
    std::string attribute =
        GetParam().bitBound != nullptr ? std::string(" bitBound=\"") + GetParam().bitBound + "\"" : "";
    ASSERT_NE(parse("<bitset name=\"B\"" + attribute + "><flag name=\"F\" value=\"1\"/></bitset>\n"), nullptr);
    DDS_TCError error = 0;
    DDS_TypeCode *tc = typeOf("B");
    EXPECT_EQ(DDS_TypeCode_kind(tc, &error), DDS_TK_ALIAS);
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_content_type(tc, &error), &error), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Bounds, XMLBitsetBounds,
                         ::testing::Values(BitsetCase{"1", DDS_TK_OCTET}, BitsetCase{"8", DDS_TK_OCTET},
                                           BitsetCase{"9", DDS_TK_USHORT}, BitsetCase{"12", DDS_TK_USHORT},
                                           BitsetCase{"17", DDS_TK_ULONG}, BitsetCase{nullptr, DDS_TK_ULONG},
                                           BitsetCase{"33", DDS_TK_ULONGLONG}, BitsetCase{"64", DDS_TK_ULONGLONG}));

/* The grammar asks every flag for a value; the handler still numbers those without one. */
TEST_F(XMLEnumBitsetTypedefTest, FlagsWithoutValueFollowTheLastOneFromOne)
{
    ASSERT_NE(parse("<bitset name=\"B\" bitBound=\"8\"/>\n"), nullptr);
    DDS_XMLObject *object = DDS_XMLObject_lookup(root_, "B");
    ASSERT_NE(object, nullptr);
    QELXMLContext context = {};
    const char *first[] = {"name", "F1", nullptr};
    const char *second[] = {"name", "F2", "value", "4", nullptr};
    const char *third[] = {"name", "F3", nullptr};
    for (const char **attributes : {first, second, third}) {
        DDS_XMLBitset_on_start_tag(object, "flag", attributes, &context);
    }
    EXPECT_EQ(context.error, 0);
    DDS_XMLBitset *bitset = (DDS_XMLBitset *)object;
    ASSERT_EQ(DDS_LongSeq_get_length(&bitset->flag_values), 3);
    ASSERT_EQ(DDS_StringSeq_get_length(&bitset->flag_names), 3);
    const DDS_Long expected[] = {1, 4, 5};
    const char *names[] = {"F1", "F2", "F3"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_LongSeq_get(&bitset->flag_values, i), expected[i]);
        EXPECT_STREQ(DDS_StringSeq_get(&bitset->flag_names, i), names[i]);
    }
}

TEST_F(XMLEnumBitsetTypedefTest, TypedefIsAnAliasOfTheMemberType)
{
    ASSERT_NE(parse("<module name=\"M\"><typedef name=\"T\" type=\"long\" arrayDimensions=\"3\"/>"
                    "<typedef name=\"S\" type=\"string\" stringMaxLength=\"N\"/>"
                    "<struct name=\"X\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/>"
                    "<member name=\"u\" type=\"nonBasic\" nonBasicTypeName=\"U\"/></struct>"
                    "<typedef name=\"U\" type=\"unsignedShort\" default=\"7\" min=\"1\" max=\"9\"/>"
                    "<const name=\"N\" type=\"long\" value=\"12\"/></module>\n"),
              nullptr);
    DDS_TCError error = 0;
    DDS_TypeCode *t = typeOf("M::T");
    EXPECT_EQ(DDS_TypeCode_kind(t, &error), DDS_TK_ALIAS);
    EXPECT_STREQ(DDS_TypeCode_name(t, &error), "M::T");
    DDS_TypeCode *array = DDS_TypeCode_content_type(t, &error);
    EXPECT_EQ(DDS_TypeCode_kind(array, &error), DDS_TK_ARRAY);
    EXPECT_EQ(DDS_TypeCode_array_dimension(array, 0, &error), 3u);
    EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_content_type(typeOf("M::S"), &error), &error), 12u);
    DDS_TypeCode *x = typeOf("M::X");
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_member_type(x, 0, &error), t, &error));
    DDS_TypeCode *u = DDS_TypeCode_member_type(x, 1, &error);
    EXPECT_STREQ(DDS_TypeCode_name(u, &error), "M::U");
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_annotations(u, &error);
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->defaultValue.value.unsignedShortValue, 7);
    EXPECT_EQ(annotations->minimumValue.value.unsignedShortValue, 1);
    EXPECT_EQ(annotations->maximumValue.value.unsignedShortValue, 9);
}

struct ElementFailure {
    const char *body;
    const char *message;
};

class XMLElementFailures : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<ElementFailure> {};

TEST_P(XMLElementFailures, FailTheParseWithTheirMessage)
{
    Capture capture;
    EXPECT_EQ(parse(GetParam().body), nullptr);
    EXPECT_TRUE(capture.contains(GetParam().message)) << capture.output();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, XMLElementFailures,
    ::testing::Values(
        ElementFailure{"<bitset name=\"B\" bitBound=\"65\"/>\n", "!init invalid bitBound"},
        ElementFailure{"<bitset name=\"B\" bitBound=\"0\"/>\n", "!init invalid bitBound"},
        ElementFailure{"<bitset name=\"B\" bitBound=\"x\"/>\n", "!init invalid bitBound"},
        ElementFailure{"<bitset name=\"B\" bitBound=\"4294967297\"/>\n", "!init invalid bitBound"},
        ElementFailure{"<enum name=\"E\"><enumerator name=\"A\" value=\"many\"/></enum>\n", "integer expected"},
        ElementFailure{"<enum name=\"E\"><enumerator name=\"A\" defaultLiteral=\"maybe\"/></enum>\n",
                       "boolean expected"},
        ElementFailure{"<enum name=\"E\"><enumerator name=\"A\"/><enumerator name=\"A\"/></enum>\n",
                       "error processing enumerator"},
        ElementFailure{"<enum name=\"E\" extensibility=\"Final\"/>\n", "extensibility value not valid"},
        ElementFailure{"<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"Nope\"/>\n", "type 'Nope' not found"},
        ElementFailure{"<typedef name=\"T\" type=\"long\" sequenceMaxLength=\"1 +\"/>\n",
                       "error evaluating expression"},
        ElementFailure{"<typedef name=\"T\" type=\"Nope\"/>\n", "error processing typedef"}));

#include "XMLTypesFixture.h"

namespace {

const DDS_Long DEFAULT_LABEL = 0x40000001;

std::vector<DDS_Long> labelsOf(DDS_TypeCode *tc, DDS_UnsignedLong member)
{
    DDS_TCError error = 0;
    std::vector<DDS_Long> labels;
    DDS_UnsignedLong count = DDS_TypeCode_member_label_count(tc, member, &error);
    for (DDS_UnsignedLong j = 0; j < count; ++j) {
        labels.push_back(DDS_TypeCode_member_label(tc, member, j, &error));
    }
    EXPECT_EQ(error, 0);
    return labels;
}

} // namespace

using XMLUnionTest = XMLTypeCodeParserTest;

TEST_F(XMLUnionTest, CasesGiveTheirLabelsToTheMemberThatFollows)
{
    ASSERT_NE(parse("<union name=\"U\"><discriminator type=\"long\"/>"
                    "<case><caseDiscriminator value=\"1\"/><caseDiscriminator value=\"2\"/>"
                    "<member name=\"a\" type=\"long\"/></case>"
                    "<case><caseDiscriminator value=\"default\"/><member name=\"b\" type=\"string\"/></case>"
                    "</union>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("U");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    EXPECT_EQ(DDS_TypeCode_kind(tc, &error), DDS_TK_UNION);
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_discriminator_type(tc, &error), &error), DDS_TK_LONG);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, &error), 2u);
    EXPECT_EQ(labelsOf(tc, 0), (std::vector<DDS_Long>{1, 2}));
    EXPECT_EQ(labelsOf(tc, 1), (std::vector<DDS_Long>{DEFAULT_LABEL}));
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 0, &error), 1);
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 1, &error), 2);
    EXPECT_EQ(DDS_TypeCode_default_index(tc, &error), 1);
    EXPECT_FALSE(DDS_TypeCode_is_member_required(tc, 0, &error));
}

/* Any 32-bit value is a label, the largest one too, and the members after it keep their own. */
TEST_F(XMLUnionTest, EveryLabelValueLeavesTheNextMembersTheirLabels)
{
    struct Case {
        const char *discriminator;
        const char *label; /* the first member's */
        DDS_Long value;
    } const cases[] = {
        {"long", "2147483647", 0x7FFFFFFF},
        {"long", "0x7FFFFFFF", 0x7FFFFFFF},
        {"unsignedLong", "4294967295", -1},
        {"long", "-2147483648", (DDS_Long)0x80000000},
    };
    for (const Case &c : cases) {
        Capture capture;
        const std::string body = std::string("<union name=\"U\"><discriminator type=\"") + c.discriminator +
                                 "\"/><case><caseDiscriminator value=\"" + c.label +
                                 "\"/><member name=\"a\" type=\"long\"/></case>"
                                 "<case><caseDiscriminator value=\"2\"/><caseDiscriminator value=\"3\"/>"
                                 "<member name=\"b\" type=\"short\"/></case>"
                                 "<case><caseDiscriminator value=\"4\"/><member name=\"c\" type=\"short\"/></case>"
                                 "</union>\n";
        ASSERT_NE(parseDocument("<types>\n" + body + "</types>\n"), nullptr) << c.label << capture.output();
        DDS_TypeCode *tc = typeOf("U");
        ASSERT_NE(tc, nullptr);
        DDS_TCError error = 0;
        ASSERT_EQ(DDS_TypeCode_member_count(tc, &error), 3u) << c.label;
        EXPECT_EQ(labelsOf(tc, 0), (std::vector<DDS_Long>{c.value})) << c.label;
        EXPECT_EQ(labelsOf(tc, 1), (std::vector<DDS_Long>{2, 3})) << c.label;
        EXPECT_EQ(labelsOf(tc, 2), (std::vector<DDS_Long>{4})) << c.label;
    }
}

/* An enumerator names a label under an enumeration discriminator, with or without its scope. */
class XMLUnionEnumLabels : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(XMLUnionEnumLabels, GiveTheOrdinal)
{
    std::string body = "<module name=\"M\"><enum name=\"E\"><enumerator name=\"GREEN\" value=\"3\"/>"
                       "<enumerator name=\"RED\" value=\"7\"/></enum>"
                       "<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"E\"/>"
                       "<case><caseDiscriminator value=\"" +
                       std::string(GetParam()) + "\"/><member name=\"a\" type=\"long\"/></case></union></module>\n";
    ASSERT_NE(parse(body), nullptr);
    DDS_TypeCode *tc = typeOf("M::U");
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(labelsOf(tc, 0), (std::vector<DDS_Long>{7}));
    DDS_TCError error = 0;
    EXPECT_STREQ(DDS_TypeCode_name(DDS_TypeCode_discriminator_type(tc, &error), &error), "M::E");
}

INSTANTIATE_TEST_SUITE_P(Names, XMLUnionEnumLabels, ::testing::Values("RED", "E::RED", "M::E::RED", "RED + 0"));

TEST_F(XMLUnionTest, LabelNamingALaterConstantIsResolvedAtTheEnd)
{
    ASSERT_NE(parse("<union name=\"U\"><discriminator type=\"short\"/>"
                    "<case><caseDiscriminator value=\"4\"/><caseDiscriminator value=\"K * 2\"/>"
                    "<member name=\"a\" type=\"long\"/></case>"
                    "<case><caseDiscriminator value=\"K\"/><member name=\"b\" type=\"long\"/></case></union>"
                    "<const name=\"K\" type=\"long\" value=\"21\"/>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("U");
    EXPECT_EQ(labelsOf(tc, 0), (std::vector<DDS_Long>{4, 42}));
    EXPECT_EQ(labelsOf(tc, 1), (std::vector<DDS_Long>{21}));
}

TEST_F(XMLUnionTest, DiscriminatorTypedefDefinedLaterIsReplacedAtTheEnd)
{
    ASSERT_NE(parse("<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"T\"/>"
                    "<case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case></union>"
                    "<typedef name=\"T\" type=\"unsignedLong\"/>\n"),
              nullptr);
    DDS_TCError error = 0;
    DDS_TypeCode *discriminator = DDS_TypeCode_discriminator_type(typeOf("U"), &error);
    ASSERT_NE(discriminator, nullptr);
    EXPECT_EQ(DDS_TypeCode_kind(discriminator, &error), DDS_TK_ALIAS);
    EXPECT_STREQ(DDS_TypeCode_name(discriminator, &error), "T");
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_content_type(discriminator, &error), &error), DDS_TK_ULONG);
}

TEST_F(XMLUnionTest, EnumeratorLabelsReachThroughTypedefsOfTheEnumeration)
{
    ASSERT_NE(parse("<enum name=\"E\"><enumerator name=\"GREEN\" value=\"3\"/><enumerator name=\"RED\" value=\"7\"/>"
                    "</enum>\n<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"E\"/>\n"
                    "<typedef name=\"TT\" type=\"nonBasic\" nonBasicTypeName=\"T\"/>\n"
                    "<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"TT\"/>"
                    "<case><caseDiscriminator value=\"RED\"/><caseDiscriminator value=\"E::GREEN\"/>"
                    "<member name=\"a\" type=\"long\"/></case></union>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("U");
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(labelsOf(tc, 0), (std::vector<DDS_Long>{7, 3}));
}

TEST_F(XMLUnionTest, HashedIdsFollowTheUnionsAutoid)
{
    ASSERT_NE(parse("<union name=\"U\" autoid=\"hash\"><discriminator type=\"long\"/>"
                    "<case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>"
                    "<case><caseDiscriminator value=\"2\"/><member name=\"c\" type=\"long\"/></case></union>\n"),
              nullptr);
    DDS_TCError error = 0;
    EXPECT_EQ(DDS_TypeCode_member_id(typeOf("U"), 0, &error), 158712076);
    EXPECT_EQ(DDS_TypeCode_member_id(typeOf("U"), 1, &error), 559690);
}

struct UnionFailure {
    const char *body;
    const char *message;
};

class XMLUnionFailures : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<UnionFailure> {};

TEST_P(XMLUnionFailures, FailTheParseWithTheirMessage)
{
    Capture capture;
    EXPECT_EQ(parse(GetParam().body), nullptr);
    EXPECT_TRUE(capture.contains(GetParam().message)) << capture.output();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, XMLUnionFailures,
    ::testing::Values(
        UnionFailure{"<union name=\"U\"><discriminator type=\"octet\"/></union>\n", "discriminator type not valid"},
        UnionFailure{"<union name=\"U\"><discriminator type=\"wchar\"/></union>\n", "discriminator type not valid"},
        UnionFailure{"<struct name=\"S\"><member name=\"x\" type=\"long\"/></struct>"
                     "<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"S\"/></union>\n",
                     "type 'S' is not a valid discriminator type"},
        UnionFailure{"<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"S\"/></union>"
                     "<struct name=\"S\"><member name=\"x\" type=\"long\"/></struct>\n",
                     "type 'S' is not a valid discriminator type"},
        UnionFailure{"<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"Nope\"/></union>\n",
                     "type 'Nope' not found"},
        UnionFailure{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
                     "<member name=\"a\" type=\"long\" key=\"true\"/></case></union>\n",
                     "members in unions are always optional"},
        UnionFailure{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1 +\"/>"
                     "<member name=\"a\" type=\"long\"/></case></union>\n",
                     "case expression is not valid"},
        UnionFailure{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"Q\"/>"
                     "<member name=\"a\" type=\"long\"/></case></union>\n",
                     "constant 'Q' not found"},
        /* A member no label selects could never be chosen, and no TypeCode without labels compares equal. */
        UnionFailure{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
                     "<member name=\"a\" type=\"long\"/></case><case><member name=\"b\" type=\"string\"/></case>"
                     "</union>\n",
                     "case without caseDiscriminator"}));

#include "XMLTypesFixture.h"

/* Whether a member is key, required or optional, from its attributes and its owner's kind. */
struct OptionalityCase {
    const char *owner;
    const char *attributes;
    bool key;
    bool required;
};

class XMLMemberOptionality : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<OptionalityCase> {};

TEST_P(XMLMemberOptionality, FollowsTheAttributesAndTheOwner)
{
    const OptionalityCase &c = GetParam();
    std::string body = std::string("<") + c.owner + " name=\"T\"><member name=\"a\" type=\"long\" id=\"1\" " +
                       c.attributes + "/></" + c.owner + ">\n";
    ASSERT_NE(parse(body), nullptr) << body;
    DDS_TypeCode *tc = typeOf("T");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    EXPECT_EQ(c.key, DDS_TypeCode_is_member_key(tc, 0, &error) != 0) << body;
    EXPECT_EQ(c.required, DDS_TypeCode_is_member_required(tc, 0, &error) != 0) << body;
    EXPECT_EQ(error, 0) << body;
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, XMLMemberOptionality,
    ::testing::Values(OptionalityCase{"struct", "", false, true},
                      OptionalityCase{"struct", "required=\"false\"", false, false},
                      OptionalityCase{"struct", "required=\"true\"", false, true},
                      OptionalityCase{"struct", "optional=\"false\" required=\"true\"", false, true},
                      OptionalityCase{"struct", "optional=\"true\" required=\"false\"", false, false},
                      OptionalityCase{"struct", "key=\"true\" required=\"true\"", true, true},
                      OptionalityCase{"sparse_valuetype", "", false, false},
                      OptionalityCase{"sparse_valuetype", "required=\"true\"", false, true},
                      OptionalityCase{"sparse_valuetype", "key=\"true\"", true, true},
                      OptionalityCase{"valuetype", "required=\"false\"", false, false}));

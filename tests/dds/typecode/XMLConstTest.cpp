#include <math.h>

#include "XMLTypesFixture.h"

using XMLConstTest = XMLTypeCodeParserTest;

namespace {

DDS_XMLConst *constOf(DDS_XMLObject *root, const char *name)
{
    DDS_XMLObject *found = DDS_XMLObject_lookup(root, name);
    return found != nullptr ? (DDS_XMLConst *)found : nullptr;
}

} // namespace

struct ConstCase {
    const char *element;
    int32_t kind;
    int64_t integer; /* for kinds 17 and 18 */
    double real;     /* for kind 6 */
};

class XMLConstValues : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<ConstCase> {};

TEST_P(XMLConstValues, AreEvaluatedInTheKindOfTheirType)
{
    ASSERT_NE(parse(std::string(GetParam().element) + "\n"), nullptr);
    DDS_XMLConst *constant = constOf(root_, "C");
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(constant->is_numeric);
    ASSERT_TRUE(constant->is_evaluated);
    EXPECT_EQ(constant->value.kind, GetParam().kind);
    if (GetParam().kind == DDS_TK_DOUBLE) {
        EXPECT_DOUBLE_EQ(constant->value.value.doubleValue, GetParam().real);
    } else {
        EXPECT_EQ(constant->value.value.longLongValue, GetParam().integer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, XMLConstValues,
    ::testing::Values(ConstCase{"<const name=\"C\" type=\"long\" value=\"2*3\"/>", DDS_TK_LONGLONG, 6, 0},
                      ConstCase{"<const name=\"C\" type=\"double\" value=\"1/2\"/>", DDS_TK_DOUBLE, 0, 0.5},
                      ConstCase{"<const name=\"C\" type=\"unsignedLongLong\" value=\"~0\"/>", DDS_TK_ULONGLONG, -1, 0},
                      ConstCase{"<const name=\"C\" type=\"short\" value=\"-4 &gt;&gt; 1\"/>", DDS_TK_LONGLONG, -2, 0},
                      ConstCase{"<const name=\"C\" type=\"long\" value=\"M+1\"/><const name=\"M\" type=\"long\" "
                                "value=\"41\"/>",
                                DDS_TK_LONGLONG, 42, 0},
                      ConstCase{"<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"3\"/>"
                                "<typedef name=\"T\" type=\"unsignedShort\"/>",
                                DDS_TK_ULONGLONG, 3, 0},
                      ConstCase{"<typedef name=\"T\" type=\"short\"/>"
                                "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"-3\"/>",
                                DDS_TK_LONGLONG, -3, 0},
                      /* A typedef of a typedef takes the kind at the end of the chain, defined before or after. */
                      ConstCase{"<typedef name=\"T1\" type=\"double\"/>"
                                "<typedef name=\"T2\" type=\"nonBasic\" nonBasicTypeName=\"T1\"/>"
                                "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T2\" value=\"1/4\"/>",
                                DDS_TK_DOUBLE, 0, 0.25},
                      ConstCase{"<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T2\" value=\"1/4\"/>"
                                "<typedef name=\"T2\" type=\"nonBasic\" nonBasicTypeName=\"T1\"/>"
                                "<typedef name=\"T1\" type=\"double\"/>",
                                DDS_TK_DOUBLE, 0, 0.25}));

TEST_F(XMLConstTest, AConstantOfATypedefOfStringKeepsItsTextOnly)
{
    for (const char *body : {"<typedef name=\"T\" type=\"string\" stringMaxLength=\"8\"/>"
                             "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"1+1\"/>\n",
                             "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"1+1\"/>"
                             "<typedef name=\"T\" type=\"string\" stringMaxLength=\"8\"/>\n"}) {
        ASSERT_NE(parseDocument(std::string("<types>\n") + body + "</types>\n"), nullptr) << body;
        DDS_XMLConst *constant = constOf(root_, "C");
        ASSERT_NE(constant, nullptr);
        EXPECT_FALSE(constant->is_numeric) << body;
        EXPECT_FALSE(constant->is_evaluated) << body;
        EXPECT_STREQ(constant->expression, "1+1");
    }
}

TEST_F(XMLConstTest, StringConstantKeepsItsTextOnly)
{
    ASSERT_NE(parse("<const name=\"C\" type=\"string\" value=\"hello\"/>\n"), nullptr);
    DDS_XMLConst *constant = constOf(root_, "C");
    ASSERT_NE(constant, nullptr);
    EXPECT_FALSE(constant->is_numeric);
    EXPECT_FALSE(constant->is_evaluated);
    EXPECT_STREQ(constant->expression, "hello");
    EXPECT_STREQ(constant->type_name, "string");
}

TEST_F(XMLConstTest, ConstantsOfEnclosingScopesAreVisible)
{
    ASSERT_NE(parse("<const name=\"N\" type=\"long\" value=\"4\"/><module name=\"M\">"
                    "<const name=\"K\" type=\"long\" value=\"N * 2\"/>"
                    "<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"K, ::N\"/></struct>"
                    "</module>\n"),
              nullptr);
    DDS_TCError error = 0;
    DDS_TypeCode *array = DDS_TypeCode_member_type(typeOf("M::S"), 0, &error);
    EXPECT_EQ(DDS_TypeCode_array_dimension(array, 0, &error), 8u);
    EXPECT_EQ(DDS_TypeCode_array_dimension(array, 1, &error), 4u);
}

struct ConstFailure {
    const char *body;
    const char *message;
};

class XMLConstFailures : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<ConstFailure> {};

TEST_P(XMLConstFailures, FailTheParseWithTheirMessage)
{
    Capture capture;
    EXPECT_EQ(parse(GetParam().body), nullptr);
    EXPECT_TRUE(capture.contains(GetParam().message)) << capture.output();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, XMLConstFailures,
    ::testing::Values(
        ConstFailure{"<const name=\"C\" type=\"long\"/>\n", "Attribute 'value' is required"},
        ConstFailure{"<const name=\"C\" value=\"1\"/>\n", "Attribute 'type' is required"},
        ConstFailure{"<const name=\"C\" type=\"nonBasic\" value=\"1\"/>\n", "Attribute 'nonBasicTypeName' is required"},
        ConstFailure{"<struct name=\"S\"><member name=\"a\" type=\"long\"/></struct>"
                     "<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"S\" value=\"1\"/>\n",
                     "type 'S' is not typedef"},
        ConstFailure{"<const name=\"C\" type=\"nonBasic\" nonBasicTypeName=\"S\" value=\"1\"/>"
                     "<struct name=\"S\"><member name=\"a\" type=\"long\"/></struct>\n",
                     "type 'S' is not typedef"},
        ConstFailure{"<const name=\"C\" type=\"long\" value=\"1 +\"/>\n", "error evaluating const expression"},
        ConstFailure{"<const name=\"C\" type=\"long\" value=\"1/0\"/>\n", "division by zero"},
        /* A string constant has no value that expressions can use. */
        ConstFailure{"<const name=\"C\" type=\"string\" value=\"x\"/>"
                     "<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"C\"/></struct>\n",
                     "unresolved constant 'C' value"},
        /* A struct's name is no constant, whatever its record holds. */
        ConstFailure{"<struct name=\"S\"><member name=\"a\" type=\"long\"/></struct>"
                     "<const name=\"C\" type=\"long\" value=\"S + 1\"/>\n",
                     "constant 'S' not found"},
        /* Two constants that need each other never resolve. */
        ConstFailure{"<const name=\"A\" type=\"long\" value=\"B\"/><const name=\"B\" type=\"long\" value=\"A\"/>\n",
                     "unresolved constant"}));

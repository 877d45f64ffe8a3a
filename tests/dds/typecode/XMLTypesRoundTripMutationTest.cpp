#include <string>

#include "XMLTypesFixture.h"

/*
 * A printed document with one attribute or element changed to a value the
 * reader must not take: the read fails with its message, and never gives
 * a type in silence.
 */

namespace {

/* Every kind of type element, read once and printed: the changes below apply to the print. */
const char MUTATED_SOURCE[] =
    "<types>\n<const name=\"N\" type=\"long\" value=\"3\"/>\n<module name=\"M\">\n"
    "<enum name=\"E\"><enumerator name=\"A\" value=\"1\"/><enumerator name=\"B\" value=\"4\"/></enum>\n"
    "<bitset name=\"F\" bitBound=\"12\"><flag name=\"F0\" value=\"2\"/></bitset>\n"
    "<typedef name=\"T\" type=\"string\" stringMaxLength=\"8\" sequenceMaxLength=\"N\"/>\n"
    "<struct name=\"P\" extensibility=\"mutable\"><member name=\"k\" type=\"long\" key=\"true\" id=\"4\"/>"
    "<member name=\"o\" type=\"short\" optional=\"true\"/><member name=\"r\" type=\"long\" min=\"1\" max=\"9\" "
    "default=\"3\"/></struct>\n"
    "<struct name=\"D\" baseType=\"P\" extensibility=\"mutable\" allowed_data_representation=\"xcdr2\">"
    "<member name=\"w\" type=\"wstring\" stringMaxLength=\"5\" arrayDimensions=\"2,N\"/>"
    "<member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n"
    "<union name=\"U\" extensibility=\"final\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"E\"/>"
    "<case><caseDiscriminator value=\"A\"/><member name=\"x\" type=\"long\" sequenceMaxLength=\"4\"/></case>"
    "<case><caseDiscriminator value=\"default\"/><member name=\"y\" type=\"nonBasic\" nonBasicTypeName=\"D\"/>"
    "</case></union>\n</module>\n</types>\n";

struct Mutation {
    const char *find; /* text of the print, changed at its first occurrence */
    const char *replace;
    const char *message; /* what the failed read logs */
};

class XMLTypesRoundTripMutations : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(XMLTypesRoundTripMutations, AreRefusedWithTheirMessage)
{
    ASSERT_NE(parseDocument(MUTATED_SOURCE), nullptr);
    std::string text = save(root_);
    ASSERT_NE(parseDocument(text, "printed.xml"), nullptr) << text;
    const Mutation &m = GetParam();
    size_t at = text.find(m.find);
    ASSERT_NE(at, std::string::npos) << m.find << "\n" << text;
    text.replace(at, strlen(m.find), m.replace);
    Capture capture;
    DDS_XMLObject *root = parseDocument(text, "mutated.xml");
    EXPECT_EQ(root, nullptr) << text << (root != nullptr ? save(root) : std::string());
    EXPECT_TRUE(capture.contains(m.message)) << capture.output();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, XMLTypesRoundTripMutations,
    ::testing::Values(
        /* Module, structure and union settings. */
        Mutation{"<struct name=\"P\" extensibility=\"mutable\"", "<struct name=\"P\" extensibility=\"Mutable\"",
                 "extensibility value not valid"},
        Mutation{"<struct name=\"P\"", "<struct name=\"P\" transferMode=\"shared\"", "transferMode value not valid"},
        Mutation{"<struct name=\"P\"", "<struct name=\"P\" languageBinding=\"flat\"",
                 "languageBinding value not valid"},
        Mutation{"<struct name=\"P\"", "<struct name=\"P\" autoid=\"random\"",
                 "expected values: 'sequential' or 'hash'"},
        Mutation{"allowed_data_representation=\"xcdr2\"", "allowed_data_representation=\"xcdr3\"",
                 "Invalid allowed_data_representation"},
        Mutation{"<struct name=\"P\"",
                 "<struct name=\"P\" languageBinding=\"flat_data\" allowed_data_representation=\"xcdr\"",
                 "requires allowed_data_representation set to xcdr2"},
        Mutation{"<struct name=\"P\"", "<struct name=\"P\" colour=\"red\"", "Unexpected attribute 'colour'"},
        Mutation{"baseType=\"M::P\"", "baseType=\"M::Missing\"", "type 'M::Missing' not found"},
        Mutation{"baseType=\"M::P\"", "baseType=\"M::E\"", "error adding member to type"},
        Mutation{"baseType=\"M::P\"", "baseType=\"M::T\"", "error adding member to type"},
        /* Members. */
        Mutation{"<member name=\"o\" type=\"short\"", "<member name=\"o\" type=\"shorter\"",
                 "error adding member to type"},
        Mutation{"<member name=\"o\" type=\"short\"", "<member name=\"o\"", "Attribute 'type' is required"},
        Mutation{"<member name=\"o\" type=\"short\"", "<member type=\"short\"", "Attribute 'name' is required"},
        Mutation{"stringMaxLength=\"5\"", "stringMaxLength=\"5+\"", "error evaluating expression"},
        Mutation{"stringMaxLength=\"5\"", "stringMaxLength=\"Q\"", "constant 'Q' not found"},
        Mutation{"sequenceMaxLength=\"4\"", "sequenceMaxLength=\"(4\"", "error evaluating expression"},
        Mutation{"arrayDimensions=\"2,3\"", "arrayDimensions=\"\"", "at least one dimension is required"},
        Mutation{"arrayDimensions=\"2,3\"", "arrayDimensions=\"2,,3\"", "error evaluating expression"},
        Mutation{"key=\"true\"", "key=\"maybe\"", "boolean expected"},
        Mutation{"key=\"true\"", "key=\"true\" optional=\"true\"", "keyed members can't be optional"},
        Mutation{"optional=\"true\"", "optional=\"true\" required=\"true\"", "inconsistent values for attributes"},
        Mutation{"optional=\"true\"", "optional=\"true\" default=\"2\"", "not supported for optional members"},
        Mutation{"optional=\"true\"", "mustUnderstand=\"true\"", "Attribute 'mustUnderstand' cannot be 'True'"},
        Mutation{"id=\"4\"", "id=\"268419072\"", "id attribute must be in the interval"},
        Mutation{"id=\"4\"", "id=\"four\"", "integer expected"},
        Mutation{"id=\"4\"", "id=\"4\" hashid=\"k\"", "cannot be set simultaneously"},
        Mutation{"min=\"1\"", "min=\"10\"", "annotation values are inconsistent"},
        Mutation{"default=\"3\"", "default=\"three\"", "error evaluating annotation expression"},
        Mutation{"visibility=\"public\"", "visibility=\"protected\"", "visibility value not valid"},
        Mutation{"nonBasicTypeName=\"M::T\"", "nonBasicTypeName=\"M::Missing\"", "type 'M::Missing' not found"},
        Mutation{"nonBasicTypeName=\"M::T\"", "nonBasicTypeName=\"N\"", "is not a struct, enum, bitset, typedef"},
        Mutation{"<member name=\"r\" type=\"long\"", "<member name=\"r\" type=\"float\" bitField=\"3\"",
                 "bit fields are not allowed with this member type"},
        Mutation{"<member name=\"x\" type=\"long\"", "<member name=\"x\" type=\"long\" key=\"true\"",
                 "members in unions are always optional"},
        /* Unions. */
        Mutation{"<discriminator type=\"nonBasic\" nonBasicTypeName=\"M::E\"/>", "<discriminator type=\"float\"/>",
                 "discriminator type not valid"},
        Mutation{"<discriminator type=\"nonBasic\" nonBasicTypeName=\"M::E\"/>", "<discriminator type=\"octet\"/>",
                 "discriminator type not valid"},
        Mutation{"nonBasicTypeName=\"M::E\"/>", "nonBasicTypeName=\"M::P\"/>", "is not a valid discriminator type"},
        Mutation{"<caseDiscriminator value=\"1\"/>", "<caseDiscriminator value=\"1+\"/>",
                 "case expression is not valid"},
        Mutation{"<caseDiscriminator value=\"1\"/>", "<caseDiscriminator value=\"Z\"/>", "constant 'Z' not found"},
        Mutation{"<caseDiscriminator value=\"1\"/>", "<caseDiscriminator/>", "Attribute 'value' is required"},
        /* Enumerations, bitsets, constants, typedefs. */
        Mutation{"<enumerator name=\"B\" value=\"4\"/>", "<enumerator name=\"B\" value=\"x4\"/>", "integer expected"},
        Mutation{"bitBound=\"12\"", "bitBound=\"65\"", "invalid bitBound"},
        Mutation{"bitBound=\"12\"", "bitBound=\"0\"", "invalid bitBound"},
        Mutation{"<flag name=\"F0\" value=\"2\"/>", "<flag name=\"F0\" value=\"zz\"/>", "integer expected"},
        Mutation{"value=\"3\"/>", "value=\"3+\"/>", "error evaluating const expression"},
        Mutation{"<typedef name=\"T\" type=\"string\"", "<typedef name=\"T\" type=\"text\"",
                 "error processing typedef"},
        /* Elements. */
        Mutation{"<member name=\"o\"", "<field name=\"o\"", "field"},
        Mutation{"</enum>", "</enumeration>", "mismatched tag"},
        /* Names and ids given twice. */
        Mutation{"<enumerator name=\"B\"", "<enumerator name=\"A\"", "error processing enumerator"},
        Mutation{"<member name=\"o\"", "<member name=\"k\"", "error adding member to type"},
        Mutation{"<member name=\"o\" type=\"short\"", "<member name=\"o\" type=\"short\" id=\"4\"",
                 "error adding member to type"},
        Mutation{"id=\"4\"", "id=\"-1\"", "id attribute must be in the interval"}));

} // namespace

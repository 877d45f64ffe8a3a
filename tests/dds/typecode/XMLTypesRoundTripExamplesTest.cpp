#include <limits>
#include <string>
#include <vector>

#include "TypeCodeTestSupport.h"
#include "XMLTypesFixture.h"
#include "support/CommandOutput.h"
#include "xml/Dtd.h"

/*
 * Small documents whose print once lost or changed what they define: each
 * reads back from its print as the same types, prints the same again, and
 * its print holds the line that carries what was lost. (A member of a
 * typedef is printed as the typedef's type: that type is not compared.)
 */

namespace {

struct RoundTripCase {
    const char *body;
    const char *names;    /* the types compared, separated by blanks */
    const char *anchor;   /* text that picks a line of the print */
    const char *expected; /* that line, indentation excluded */
    bool valid;           /* whether the print is valid by the types grammar */
};

std::string examplesDtd()
{
    std::string text;
    for (int i = 0; i < QELXMLDtd_TYPES_PIECE_COUNT; ++i) {
        text += QELXMLDtd_g_typesPieces[i];
    }
    return text;
}

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        end = end == std::string::npos ? text.size() : end;
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

class XMLTypesRoundTripExamples : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(XMLTypesRoundTripExamples, ReadBackFromThePrintAsDefined)
{
    const RoundTripCase &c = GetParam();
    const std::string source = std::string("<types>\n") + c.body + "</types>\n";
    ASSERT_NE(parseDocument(source), nullptr) << source;
    std::vector<std::pair<std::string, DDS_TypeCode *>> before;
    for (const std::string &name : words(c.names)) {
        DDS_TypeCode *tc = typeOf(name.c_str());
        ASSERT_NE(tc, nullptr) << name;
        before.push_back({name, tcClone(tc)});
    }
    const std::string first = save(root_);
    const std::string path =
        write("printed.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE types [\n" + examplesDtd() + "]>\n" + first);
    const CommandResult lint = runCommand("xmllint --noout --valid '" + path + "' 2>&1; echo rc=$?");
    EXPECT_EQ(lint.output == "rc=0\n", c.valid) << lint.output << first;
    size_t at = first.find(c.anchor);
    ASSERT_NE(at, std::string::npos) << first;
    size_t begin = first.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    begin = first.find_first_not_of(' ', begin);
    EXPECT_EQ(first.substr(begin, first.find('\n', at) - begin), c.expected) << first;

    ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << first;
    for (auto &b : before) {
        DDS_TCError ex = 0;
        DDS_TypeCode *tc = typeOf(b.first.c_str());
        EXPECT_TRUE(tc != nullptr && DDS_TypeCode_equal(b.second, tc, &ex)) << b.first << "\n" << first;
        tcDelete(b.second);
    }
    EXPECT_EQ(save(root_), first);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, XMLTypesRoundTripExamples,
    ::testing::Values(
        /* Member ids the reader would not give by itself. */
        RoundTripCase{"<struct name=\"S\" extensibility=\"mutable\"><member name=\"a\" type=\"long\" id=\"5\"/>"
                      "<member name=\"b\" type=\"long\"/><member name=\"c\" type=\"long\" id=\"2\"/></struct>\n",
                      "S", "\"c\"", "<member name=\"c\" type=\"long\" id=\"2\"/>", true},
        RoundTripCase{"<struct name=\"S\" autoid=\"hash\"><member name=\"a\" type=\"long\"/></struct>\n", "S", "\"a\"",
                      "<member name=\"a\" type=\"long\" id=\"158712076\"/>", true},
        RoundTripCase{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
                      "<member name=\"a\" type=\"long\" id=\"7\"/></case></union>\n",
                      "U", "\"a\"", "<member name=\"a\" type=\"long\" id=\"7\"/>", true},
        /* Optional members, also of a typedef with a default. */
        RoundTripCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" optional=\"true\"/></struct>\n", "S",
                      "\"a\"", "<member name=\"a\" type=\"long\" optional=\"true\"/>", true},
        RoundTripCase{"<typedef name=\"T\" type=\"long\" default=\"5\"/><struct name=\"S\"><member name=\"a\" "
                      "type=\"nonBasic\" nonBasicTypeName=\"T\" required=\"false\"/></struct>\n",
                      "T", "\"a\"", "<member name=\"a\" type=\"long\" optional=\"true\"/>", true},
        /* A union member of a value type has no visibility to print. */
        RoundTripCase{"<valuetype name=\"V\"><member name=\"a\" type=\"long\"/></valuetype><union name=\"U\">"
                      "<discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/><member name=\"v\" "
                      "type=\"nonBasic\" nonBasicTypeName=\"V\"/></case></union>\n",
                      "U", "\"v\"", "<member name=\"v\" type=\"nonBasic\" nonBasicTypeName=\"V\"/>", true},
        /* Printed in a typedef's place, a value type and a string print as they do by their own name. */
        RoundTripCase{"<valuetype name=\"V\"><member name=\"a\" type=\"long\"/></valuetype><typedef name=\"T\" "
                      "type=\"nonBasic\" nonBasicTypeName=\"V\"/><struct name=\"S\"><member name=\"t\" "
                      "type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n",
                      "V T", "\"t\"",
                      "<member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"V\" visibility=\"public\"/>", true},
        RoundTripCase{"<typedef name=\"T\" type=\"wstring\" stringMaxLength=\"3\"/><struct name=\"S\"><member "
                      "name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n",
                      "T", "\"t\"", "<member name=\"t\" type=\"wstring\" stringMaxLength=\"3\"/>", true},
        /* Base types. */
        RoundTripCase{"<struct name=\"B\"><member name=\"a\" type=\"long\"/></struct><struct name=\"D\" baseType=\"B\">"
                      "<member name=\"b\" type=\"short\"/></struct>\n",
                      "D", "name=\"D\"", "<struct name=\"D\" baseType=\"B\">", true},
        RoundTripCase{"<valuetype name=\"V\"><member name=\"a\" type=\"long\"/></valuetype><valuetype name=\"W\" "
                      "baseClass=\"V\"><member name=\"b\" type=\"long\"/></valuetype>\n",
                      "W", "name=\"W\"", "<valuetype name=\"W\" baseClass=\"V\">", true},
        /* Typedefs of bounded and dimensioned types, and of a typedef of one. */
        RoundTripCase{"<typedef name=\"Q\" type=\"long\" sequenceMaxLength=\"3\"/>\n", "Q", "sequenceMaxLength",
                      "sequenceMaxLength=\"3\"/>", true},
        RoundTripCase{"<typedef name=\"W\" type=\"string\" stringMaxLength=\"7\" arrayDimensions=\"2,3\"/>\n", "W",
                      "stringMaxLength", "stringMaxLength=\"7\" arrayDimensions=\"2,3\"/>", true},
        RoundTripCase{"<typedef name=\"A\" type=\"wstring\" stringMaxLength=\"7\"/>"
                      "<typedef name=\"B\" type=\"nonBasic\" nonBasicTypeName=\"A\"/>\n",
                      "A B", "\"A\"/>", "nonBasicTypeName=\"A\"/>", true},
        /* Bounds of 0: a sequence stays a sequence. */
        RoundTripCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" sequenceMaxLength=\"0\"/>"
                      "<member name=\"b\" type=\"string\" stringMaxLength=\"0\"/></struct>\n",
                      "S", "\"a\"", "<member name=\"a\" type=\"long\" sequenceMaxLength=\"0\"/>", true},
        /* A member of a typedef of a sequence keeps the typedef's name. */
        RoundTripCase{"<typedef name=\"Q\" type=\"long\" sequenceMaxLength=\"3\"/><struct name=\"S\"><member "
                      "name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"Q\" sequenceMaxLength=\"2\"/></struct>\n",
                      "S", "\"a\"",
                      "<member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"Q\" sequenceMaxLength=\"2\"/>", true},
        /* An octet discriminator by the only name that reads back, which the grammar does not list. */
        RoundTripCase{"<union name=\"U\"><discriminator type=\"uint8\"/><case><caseDiscriminator value=\"200\"/>"
                      "<member name=\"a\" type=\"long\"/></case></union>\n",
                      "U", "<discriminator", "<discriminator type=\"uint8\"/>", false},
        /* A union of a flat-data module: the grammar has no binding attribute on a union. */
        RoundTripCase{
            "<module name=\"M\" languageBinding=\"flat_data\"><union name=\"U\"><discriminator type=\"long\"/>"
            "<case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case></union>"
            "</module>\n",
            "M::U", "<union", "<union name=\"U\" allowed_data_representation=\"xcdr2\">", true}));

/* A type that uses another whose bound, dimension or label names a constant defined later gets the constant's value. */
TEST_F(XMLTypeCodeParserTest, ATypeCopiedBeforeALaterConstantGetsItsValue)
{
    ASSERT_NE(parse("<struct name=\"A\"><member name=\"s\" type=\"string\" stringMaxLength=\"N\"/>"
                    "<member name=\"q\" type=\"long\" sequenceMaxLength=\"N\" arrayDimensions=\"N\"/></struct>\n"
                    "<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"N\"/>"
                    "<member name=\"a\" type=\"long\"/></case></union>\n"
                    "<struct name=\"B\"><member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"A\"/>"
                    "<member name=\"u\" type=\"nonBasic\" nonBasicTypeName=\"U\" sequenceMaxLength=\"2\"/></struct>\n"
                    "<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"A\"/>\n"
                    "<struct name=\"D\" baseType=\"A\"><member name=\"d\" type=\"long\"/></struct>\n"
                    "<const name=\"N\" type=\"long\" value=\"4\"/>\n"),
              nullptr);
    DDS_TCError ex = 0;
    DDS_TypeCode *a = typeOf("A");
    DDS_TypeCode *b = typeOf("B");
    ASSERT_TRUE(a != nullptr && b != nullptr && typeOf("T") != nullptr && typeOf("D") != nullptr);
    EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_member_type(a, 0, &ex), &ex), 4u);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_member_type(b, 0, &ex), a, &ex));
    DDS_TypeCode *sequence = DDS_TypeCode_member_type(b, 1, &ex);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_content_type(sequence, &ex), typeOf("U"), &ex));
    EXPECT_EQ(DDS_TypeCode_member_label(DDS_TypeCode_content_type(sequence, &ex), 0, 0, &ex), 4);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_content_type(typeOf("T"), &ex), a, &ex));
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_concrete_base_type(typeOf("D"), &ex), a, &ex));
}

/* Hashed member ids come from the names: a base defined after its derived type leaves them as they are. */
TEST_F(XMLTypeCodeParserTest, HashedIdsStayWhenTheBaseIsDefinedLater)
{
    for (bool baseFirst : {true, false}) {
        const std::string base = "<struct name=\"B\"><member name=\"x\" type=\"long\"/></struct>\n";
        const std::string derived =
            "<struct name=\"D\" baseType=\"B\" autoid=\"hash\"><member name=\"a\" type=\"long\"/>"
            "<member name=\"c\" type=\"long\" id=\"9\"/><member name=\"e\" type=\"long\"/>"
            "</struct>\n";
        ASSERT_NE(parseDocument("<types>\n" + (baseFirst ? base + derived : derived + base) + "</types>\n"), nullptr);
        DDS_TypeCode *tc = typeOf("D");
        ASSERT_NE(tc, nullptr);
        DDS_TCError ex = 0;
        EXPECT_EQ(DDS_TypeCode_member_id(tc, 0, &ex), DDS_XMLTypeCode_get_member_hash_id("a")) << baseFirst;
        EXPECT_EQ(DDS_TypeCode_member_id(tc, 1, &ex), 9) << baseFirst;
        EXPECT_EQ(DDS_TypeCode_member_id(tc, 2, &ex), DDS_XMLTypeCode_get_member_hash_id("e")) << baseFirst;
    }
}

/* A member's default and range read back from the print as the same values: small and precise numbers, wide text. */
TEST_F(XMLTypeCodeParserTest, MemberValuesReadBackFromThePrintUnchanged)
{
    ASSERT_NE(parseDocument("<types>\n<struct name=\"S\">"
                            "<member name=\"a\" type=\"double\" default=\"0.0000001\" min=\"0.00000001\"/>"
                            "<member name=\"b\" type=\"float\" default=\"0.1234567\" max=\"2.5\"/>"
                            "<member name=\"c\" type=\"wstring\" default=\"h&#xe9;\"/></struct>\n</types>\n"),
              nullptr);
    DDS_TCError ex = 0;
    QELCdrTypeCodeAnnotations before[3];
    for (DDS_UnsignedLong i = 0; i < 3; ++i)
        before[i] = *DDS_TypeCode_get_member_annotations(typeOf("S"), i, &ex);
    const double a = before[0].defaultValue.value.doubleValue;
    const double aMin = before[0].minimumValue.value.doubleValue;
    const float b = before[1].defaultValue.value.floatValue;
    const std::u16string c(before[2].defaultValue.value.wideStringValue);
    const std::string first = save(root_);
    ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << first;
    DDS_TypeCode *tc = typeOf("S");
    ASSERT_NE(tc, nullptr);
    const QELCdrTypeCodeAnnotations *after = DDS_TypeCode_get_member_annotations(tc, 0, &ex);
    EXPECT_EQ(after->defaultValue.value.doubleValue, a) << first;
    EXPECT_EQ(after->minimumValue.value.doubleValue, aMin) << first;
    EXPECT_EQ(DDS_TypeCode_get_member_annotations(tc, 1, &ex)->defaultValue.value.floatValue, b) << first;
    const char16_t *wide = DDS_TypeCode_get_member_annotations(tc, 2, &ex)->defaultValue.value.wideStringValue;
    EXPECT_TRUE(wide != nullptr && c == wide) << first;
    /* Numbers that six decimals hold keep their print. */
    EXPECT_NE(first.find("max=\"2.500000\""), std::string::npos) << first;
    EXPECT_EQ(save(root_), first);
}

/* A value that never reads back equal (the reader takes no NaN, a type from elsewhere may hold one) still prints. */
TEST_F(XMLTypeCodeParserTest, ANotANumberDefaultPrints)
{
    ASSERT_NE(parseDocument("<types>\n<struct name=\"S\"><member name=\"a\" type=\"double\" default=\"1.5\"/>"
                            "<member name=\"b\" type=\"float\" max=\"2.5\"/></struct>\n</types>\n"),
              nullptr);
    DDS_TCError ex = 0;
    auto *a = const_cast<QELCdrTypeCodeAnnotations *>(DDS_TypeCode_get_member_annotations(typeOf("S"), 0, &ex));
    auto *b = const_cast<QELCdrTypeCodeAnnotations *>(DDS_TypeCode_get_member_annotations(typeOf("S"), 1, &ex));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    a->defaultValue.value.doubleValue = std::numeric_limits<double>::quiet_NaN();
    b->maximumValue.value.floatValue = -std::numeric_limits<float>::quiet_NaN();
    const std::string print = save(root_);
    EXPECT_NE(print.find("default=\"nan\""), std::string::npos) << print;
    EXPECT_NE(print.find("max=\"-nan\""), std::string::npos) << print;
}

/* A member that sets its typedef's default, min or max back to the natural value keeps that value in the print. */
TEST_F(XMLTypeCodeParserTest, AMemberOverridingItsTypedefToTheNaturalValueReadsBack)
{
    ASSERT_NE(parseDocument("<types>\n<typedef name=\"T\" type=\"long\" default=\"5\" min=\"-2\" max=\"9\"/>\n"
                            "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\" "
                            "default=\"0\"/></struct>\n</types>\n"),
              nullptr);
    const std::string first = save(root_);
    ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << first;
    DDS_TCError ex = 0;
    const QELCdrTypeCodeAnnotations *after = DDS_TypeCode_get_member_annotations(typeOf("S"), 0, &ex);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->defaultValue.value.longValue, 0) << first;
    EXPECT_EQ(after->minimumValue.value.longValue, -2) << first;
    EXPECT_EQ(after->maximumValue.value.longValue, 9) << first;
}

/* A typedef's own default and range read back from its print, for the members a later document declares with it. */
TEST_F(XMLTypeCodeParserTest, ATypedefKeepsItsDefaultAndRange)
{
    ASSERT_NE(parseDocument("<types>\n<typedef name=\"T\" type=\"long\" default=\"5\" min=\"-2\" max=\"9\"/>\n"
                            "<typedef name=\"D\" type=\"double\" max=\"2.5\"/>\n</types>\n"),
              nullptr);
    const std::string first = save(root_);
    ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << first;
    DDS_TCError ex = 0;
    const QELCdrTypeCodeAnnotations *t = DDS_TypeCode_get_annotations(typeOf("T"), &ex);
    const QELCdrTypeCodeAnnotations *d = DDS_TypeCode_get_annotations(typeOf("D"), &ex);
    ASSERT_TRUE(t != nullptr && d != nullptr) << first;
    EXPECT_EQ(t->defaultValue.value.longValue, 5) << first;
    EXPECT_EQ(t->minimumValue.value.longValue, -2) << first;
    EXPECT_EQ(t->maximumValue.value.longValue, 9) << first;
    EXPECT_EQ(d->maximumValue.value.doubleValue, 2.5) << first;
    EXPECT_EQ(save(root_), first);
}

/* A member of a typedef of an enumeration writes its default by the enumerator's name, the only form that reads back. */
TEST_F(XMLTypeCodeParserTest, AMemberOfATypedefOfAnEnumerationKeepsItsDefault)
{
    ASSERT_NE(parseDocument("<types>\n<enum name=\"E\"><enumerator name=\"A\"/><enumerator name=\"B\"/></enum>\n"
                            "<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"E\" default=\"B\"/>\n"
                            "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/>"
                            "</struct>\n</types>\n"),
              nullptr);
    const std::string first = save(root_);
    EXPECT_NE(first.find("<member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"E\" default=\"B\"/>"),
              std::string::npos)
        << first;
    ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << first;
    DDS_TCError ex = 0;
    const QELCdrTypeCodeAnnotations *after = DDS_TypeCode_get_member_annotations(typeOf("S"), 0, &ex);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->defaultValue.value.longValue, 1) << first;
    EXPECT_EQ(save(root_), first);
}

} // namespace

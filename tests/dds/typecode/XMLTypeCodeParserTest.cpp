#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XMLTypesFixture.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/XMLTypeCodeParser.h"
#include "dds/typecode/XMLTypeCodeParserI.h"
#include "support/ModuleLogCapture.h"

TEST_F(XMLTypeCodeParserTest, StructInModuleIsNamedWithoutTheTypesElement)
{
    ASSERT_NE(parse("<module name=\"M\"><struct name=\"S\"><member name=\"a\" type=\"long\"/>"
                    "<member name=\"s\" type=\"string\" stringMaxLength=\"16\"/></struct></module>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("M::S");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    EXPECT_STREQ(DDS_TypeCode_name(tc, &error), "M::S");
    EXPECT_EQ(DDS_TypeCode_kind(tc, &error), DDS_TK_STRUCT);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &error), DDS_EXTENSIBLE_EXTENSIBILITY);
    EXPECT_EQ(DDS_TypeCode_get_allowed_data_representation(tc, &error), 5u);
    ASSERT_EQ(DDS_TypeCode_member_count(tc, &error), 2u);
    EXPECT_EQ(DDS_TypeCode_kind(DDS_TypeCode_member_type(tc, 0, &error), &error), DDS_TK_LONG);
    EXPECT_EQ(DDS_TypeCode_length(DDS_TypeCode_member_type(tc, 1, &error), &error), 16u);
}

struct MemberIdCase {
    const char *autoid;
    DDS_Long ids[3];
};

class XMLMemberIds : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<MemberIdCase> {};

TEST_P(XMLMemberIds, FollowTheLastId)
{
    std::string body = std::string("<struct name=\"S\" autoid=\"") + GetParam().autoid +
                       "\"><member name=\"a\" type=\"long\"/><member name=\"b\" type=\"long\" id=\"10\"/>"
                       "<member name=\"c\" type=\"long\"/></struct>\n";
    ASSERT_NE(parse(body), nullptr);
    DDS_TypeCode *tc = typeOf("S");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    for (DDS_UnsignedLong i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_TypeCode_member_id(tc, i, &error), GetParam().ids[i]) << i;
    }
}

/* md5("a") = 0cc175b9..., md5("c") = 4a8a08f0...: first four bytes little-endian, top nibble cleared. */
INSTANTIATE_TEST_SUITE_P(Autoid, XMLMemberIds,
                         ::testing::Values(MemberIdCase{"sequential", {0, 10, 11}},
                                           MemberIdCase{"HASH", {158712076, 10, 559690}}));

TEST_F(XMLTypeCodeParserTest, ForwardReferenceIsReplacedAtTheEndOfTypes)
{
    ASSERT_NE(parse("<struct name=\"A\"><member name=\"b\" type=\"nonBasic\" nonBasicTypeName=\"B\" "
                    "sequenceMaxLength=\"5\"/></struct>\n"
                    "<struct name=\"B\"><member name=\"x\" type=\"short\"/></struct>\n"),
              nullptr);
    DDS_TCError error = 0;
    DDS_TypeCode *sequence = DDS_TypeCode_member_type(typeOf("A"), 0, &error);
    ASSERT_EQ(DDS_TypeCode_kind(sequence, &error), DDS_TK_SEQUENCE);
    EXPECT_EQ(DDS_TypeCode_length(sequence, &error), 5u);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_content_type(sequence, &error), typeOf("B"), &error));
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(typeOf("A")));
}

TEST_F(XMLTypeCodeParserTest, MutuallyRecursiveTypesKeepThePlaceholder)
{
    ASSERT_NE(parse("<struct name=\"A\"><member name=\"b\" type=\"nonBasic\" nonBasicTypeName=\"B\"/></struct>\n"
                    "<struct name=\"B\"><member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"A\" "
                    "sequenceMaxLength=\"1\"/><member name=\"c\" type=\"nonBasic\" nonBasicTypeName=\"C\"/>"
                    "</struct>\n<struct name=\"C\"><member name=\"x\" type=\"long\"/></struct>\n"),
              nullptr);
    EXPECT_TRUE(DDS_TypeCode_has_unresolved_symbols(typeOf("A")));
}

TEST_F(XMLTypeCodeParserTest, BaseTypeDefinedLaterRenumbersMembers)
{
    ASSERT_NE(parse("<struct name=\"B\" baseType=\"A\"><member name=\"x\" type=\"long\"/>"
                    "<member name=\"y\" type=\"long\" id=\"20\"/><member name=\"z\" type=\"long\"/></struct>\n"
                    "<struct name=\"A\"><member name=\"p\" type=\"long\"/><member name=\"q\" type=\"long\"/>"
                    "</struct>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("B");
    DDS_TCError error = 0;
    EXPECT_EQ(DDS_TypeCode_kind(tc, &error), DDS_TK_VALUE);
    EXPECT_STREQ(QELXMLObject_getTagName(DDS_XMLObject_lookup(root_, "B")), "struct");
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_concrete_base_type(tc, &error), typeOf("A"), &error));
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 0, &error), 2);
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 1, &error), 20);
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 2, &error), 21);
}

/*
 * A base read after its derived type gives the ids it gives when read
 * before: a hashid attribute keeps its id and moves no later one, an id
 * the stand-in's member holds until then is free, and one the base uses
 * is refused either way.
 */
TEST_F(XMLTypeCodeParserTest, ABaseGivesTheSameIdsBeforeOrAfterItsDerivedType)
{
    struct Case {
        const char *base;
        const char *derived;
        std::vector<DDS_Long> ids; /* none: the document is refused */
    };
    const Case cases[] = {
        {"<member name=\"x\" type=\"long\"/>",
         "<member name=\"a\" type=\"long\"/><member name=\"h\" type=\"long\" hashid=\"\"/>"
         "<member name=\"c\" type=\"long\"/><member name=\"k\" type=\"long\" hashid=\"key\"/>",
         {1, DDS_XMLTypeCode_get_member_hash_id("h"), 2, DDS_XMLTypeCode_get_member_hash_id("key")}},
        {"<member name=\"x\" type=\"long\" id=\"5\"/>", "<member name=\"a\" type=\"long\" id=\"0\"/>", {0}},
        {"<member name=\"x\" type=\"long\"/><member name=\"y\" type=\"long\"/>",
         "<member name=\"a\" type=\"long\" id=\"1\"/>",
         {}},
        /* The id numbered after the base is one a later member of the derived type names. */
        {"<member name=\"x\" type=\"long\"/><member name=\"y\" type=\"long\"/><member name=\"z\" type=\"long\"/>",
         "<member name=\"a\" type=\"long\"/><member name=\"b\" type=\"long\" id=\"3\"/>",
         {}},
    };
    for (const Case &c : cases) {
        for (bool baseFirst : {true, false}) {
            const std::string base = std::string("<struct name=\"B\">") + c.base + "</struct>\n";
            const std::string derived = std::string("<struct name=\"D\" baseType=\"B\">") + c.derived + "</struct>\n";
            const std::string text = "<types>\n" + (baseFirst ? base + derived : derived + base) + "</types>\n";
            Capture capture;
            DDS_XMLObject *root = parseDocument(text);
            if (c.ids.empty()) {
                EXPECT_EQ(root, nullptr) << text;
                EXPECT_TRUE(capture.contains("error adding member to type")) << text << capture.output();
                continue;
            }
            ASSERT_NE(root, nullptr) << text << capture.output();
            DDS_TypeCode *tc = typeOf("D");
            ASSERT_NE(tc, nullptr) << text;
            DDS_TCError error = 0;
            for (size_t i = 0; i < c.ids.size(); ++i) {
                EXPECT_EQ(DDS_TypeCode_member_id(tc, (DDS_UnsignedLong)i, &error), c.ids[i]) << text << i;
            }
        }
    }
}

/* A valuetype whose base is already defined takes it at once; its members are numbered after the base's. */
TEST_F(XMLTypeCodeParserTest, ValuetypeOfAnEarlierBaseNumbersItsMembersAfterTheBase)
{
    ASSERT_NE(parse("<valuetype name=\"A\"><member name=\"p\" type=\"long\"/><member name=\"q\" type=\"long\"/>"
                    "</valuetype>\n"
                    "<valuetype name=\"B\" baseClass=\"A\" typeModifier=\"truncatable\">"
                    "<member name=\"x\" type=\"short\"/><member name=\"y\" type=\"long\"/></valuetype>\n"
                    "<valuetype name=\"C\" baseClass=\"A\" typeModifier=\"abstract\"/>\n"
                    "<valuetype name=\"D\" typeModifier=\"custom\"/>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("B");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    EXPECT_EQ(DDS_TypeCode_kind(tc, &error), DDS_TK_VALUE);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_concrete_base_type(tc, &error), typeOf("A"), &error));
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 0, &error), 2);
    EXPECT_EQ(DDS_TypeCode_member_id(tc, 1, &error), 3);
    EXPECT_EQ(DDS_TypeCode_type_modifier(tc, &error), 3);
    EXPECT_EQ(DDS_TypeCode_type_modifier(typeOf("C"), &error), 2);
    EXPECT_EQ(DDS_TypeCode_type_modifier(typeOf("D"), &error), 1);
    EXPECT_EQ(error, 0);
}

TEST_F(XMLTypeCodeParserTest, ArrayDimensionsAndFlatDataModule)
{
    ASSERT_NE(parse("<module name=\"M\" languageBinding=\"flat_data\"><struct name=\"S\" extensibility=\"final\">"
                    "<member name=\"a\" type=\"long\" arrayDimensions=\" 2, 3 \"/></struct></module>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("M::S");
    DDS_TCError error = 0;
    EXPECT_EQ(DDS_TypeCode_get_allowed_data_representation(tc, &error), 4u);
    EXPECT_EQ(DDS_TypeCode_extensibility_kind(tc, &error), DDS_FINAL_EXTENSIBILITY);
    DDS_TypeCode *array = DDS_TypeCode_member_type(tc, 0, &error);
    ASSERT_EQ(DDS_TypeCode_array_dimension_count(array, &error), 2u);
    EXPECT_EQ(DDS_TypeCode_array_dimension(array, 0, &error), 2u);
    EXPECT_EQ(DDS_TypeCode_array_dimension(array, 1, &error), 3u);
}

/* A dimension is an unsigned 64-bit expression: a large unsigned constant, a remainder or a shift keep their bits. */
TEST_F(XMLTypeCodeParserTest, ArrayDimensionsAreUnsignedExpressions)
{
    const struct {
        const char *dimension;
        DDS_UnsignedLong expected;
    } cases[] = {
        {"U + 7", 1u},
        {"(0 - 1) % 7", 1u},
        {"(0 - 1) >> 62", 3u},
    };
    for (const auto &c : cases) {
        std::string body = std::string("<const name=\"U\" type=\"unsignedLongLong\" value=\"18446744073709551610\"/>"
                                       "<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"") +
                           c.dimension + "\"/></struct>\n";
        Capture capture;
        ASSERT_NE(parseDocument("<types>\n" + body + "</types>\n"), nullptr) << body << capture.output();
        DDS_TCError error = 0;
        DDS_TypeCode *array = DDS_TypeCode_member_type(typeOf("S"), 0, &error);
        EXPECT_EQ(DDS_TypeCode_array_dimension(array, 0, &error), c.expected) << c.dimension;
    }
}

TEST_F(XMLTypeCodeParserTest, BitFieldAndDefaultAnnotation)
{
    ASSERT_NE(parse("<struct name=\"S\"><member type=\"long\" bitField=\"3\"/>"
                    "<member name=\"d\" type=\"long\" default=\"5\" min=\"1\" max=\"9\"/></struct>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("S");
    DDS_TCError error = 0;
    EXPECT_STREQ(DDS_TypeCode_member_name(tc, 0, &error), "");
    EXPECT_EQ(DDS_TypeCode_member_bits(tc, 0, &error), 3);
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_member_annotations(tc, 1, &error);
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->defaultValue.value.longValue, 5);
    EXPECT_EQ(annotations->minimumValue.value.longValue, 1);
    EXPECT_EQ(annotations->maximumValue.value.longValue, 9);
}

/* A member of an enumeration type takes its default by enumerator name; visibility and holding by pointer are kept. */
TEST_F(XMLTypeCodeParserTest, EnumeratorDefaultVisibilityAndExternalMembers)
{
    ASSERT_NE(parse("<enum name=\"Color\"><enumerator name=\"RED\"/><enumerator name=\"GREEN\" value=\"5\"/>"
                    "<enumerator name=\"BLUE\"/></enum>\n"
                    "<valuetype name=\"V\">"
                    "<member name=\"c\" type=\"nonBasic\" nonBasicTypeName=\"Color\" default=\"BLUE\"/>"
                    "<member name=\"hidden\" type=\"long\" visibility=\"private\"/>"
                    "<member name=\"shown\" type=\"long\" visibility=\"public\"/>"
                    "<member name=\"far\" type=\"string\" external=\"true\" pointer=\"false\"/>"
                    "<member name=\"near\" type=\"string\" pointer=\"true\"/>"
                    "</valuetype>\n"),
              nullptr);
    DDS_TypeCode *tc = typeOf("V");
    ASSERT_NE(tc, nullptr);
    DDS_TCError error = 0;
    QELCdrTypeCodeAnnotations *annotations = DDS_TypeCode_get_member_annotations(tc, 0, &error);
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->defaultValue.kind, (uint32_t)DDS_TK_ENUM);
    EXPECT_EQ(annotations->defaultValue.value.longValue, 6);
    EXPECT_EQ(DDS_TypeCode_member_visibility(tc, 1, &error), 0);
    EXPECT_EQ(DDS_TypeCode_member_visibility(tc, 2, &error), 1);
    /* external wins over pointer when both are given */
    EXPECT_TRUE(DDS_TypeCode_is_member_pointer(tc, 3, &error));
    EXPECT_TRUE(DDS_TypeCode_is_member_pointer(tc, 4, &error));
    EXPECT_FALSE(DDS_TypeCode_is_member_pointer(tc, 1, &error));
    EXPECT_EQ(error, 0);
}

struct FailureCase {
    const char *body;
    const char *message;
};

class XMLTypeFailures : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(XMLTypeFailures, FailTheParseWithTheirMessage)
{
    Capture capture;
    EXPECT_EQ(parse(GetParam().body), nullptr);
    EXPECT_TRUE(capture.contains(GetParam().message)) << capture.output();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, XMLTypeFailures,
    ::testing::Values(
        FailureCase{"<struct name=\"S\">\n<member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"Nope\"/>"
                    "</struct>\n",
                    "Parse error at line 3: type 'Nope' not found"},
        FailureCase{"<struct name=\"S\" extensibility=\"Final\"><member name=\"a\" type=\"long\"/></struct>\n",
                    "extensibility value not valid"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" key=\"true\" optional=\"true\"/>"
                    "</struct>\n",
                    "keyed members can't be optional"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" optional=\"true\" required=\"true\"/>"
                    "</struct>\n",
                    "inconsistent values for attributes 'required' and 'optional'"},
        FailureCase{"<sparse_valuetype name=\"S\"><member name=\"a\" type=\"long\" id=\"65520\"/>"
                    "</sparse_valuetype>\n",
                    "id attribute must be in the interval [0,0xFFF0]"},
        FailureCase{"<sparse_valuetype name=\"S\"><member name=\"a\" type=\"long\"/></sparse_valuetype>\n",
                    "Attributes 'id' or 'hashid' are required"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" id=\"268419072\"/></struct>\n",
                    "id attribute must be in the interval [0,268419071]"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"int32\" bitField=\"3\"/></struct>\n",
                    "bit fields are not allowed with this member type"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" mustUnderstand=\"true\"/></struct>\n",
                    "Attribute 'mustUnderstand' cannot be 'True'"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" optional=\"true\" default=\"5\"/>"
                    "</struct>\n",
                    "default annotation is not supported for optional members"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" min=\"10\" max=\"5\"/></struct>\n",
                    "annotation values are inconsistent"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"\"/></struct>\n",
                    "at least one dimension is required"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"N\"/></struct>\n",
                    "constant 'N' not found"},
        FailureCase{"<module name=\"M\"/><struct name=\"S\"><member name=\"a\" type=\"long\" "
                    "arrayDimensions=\"M\"/></struct>\n",
                    "constant 'M' not found"},
        FailureCase{"<module name=\"M\" languageBinding=\"flat_data\"><struct name=\"S\" "
                    "allowed_data_representation=\"xcdr\"><member name=\"a\" type=\"long\"/></struct></module>\n",
                    "language_binding set to flat_data requires allowed_data_representation set to xcdr2"},
        FailureCase{"<struct name=\"S\" allowed_data_representation=\"xcdr|cdr3\"><member name=\"a\" type=\"long\"/>"
                    "</struct>\n",
                    "Invalid allowed_data_representation"},
        FailureCase{"<struct name=\"S\" autoid=\"random\"><member name=\"a\" type=\"long\"/></struct>\n",
                    "expected values: 'sequential' or 'hash'"},
        FailureCase{"<valuetype name=\"V\" typeModifier=\"odd\"><member name=\"a\" type=\"long\"/></valuetype>\n",
                    "typeModifier value not valid"},
        FailureCase{"<enum name=\"E\"><enumerator name=\"A\"/></enum>\n<struct name=\"S\"><member name=\"e\" "
                    "type=\"nonBasic\" nonBasicTypeName=\"E\" default=\"B\"/></struct>\n",
                    "unknown enumerator name"},
        FailureCase{"<enum name=\"E\"><enumerator name=\"A\"/></enum>\n<valuetype name=\"V\" baseClass=\"E\">"
                    "<member name=\"a\" type=\"long\"/></valuetype>\n",
                    "base type 'enum' is not a valuetype"},
        FailureCase{"<valuetype name=\"B\"><member name=\"b\" type=\"long\"/></valuetype>\n"
                    "<sparse_valuetype name=\"S\" baseClass=\"B\"><member name=\"a\" type=\"long\" id=\"5\"/>"
                    "</sparse_valuetype>\n",
                    "base type 'valuetype' is not a sparse_valuetype"},
        FailureCase{"<valuetype name=\"V\"><member name=\"a\" type=\"long\" visibility=\"protected\"/>"
                    "</valuetype>\n",
                    "visibility value not valid (expected 'private' or 'public')"},
        FailureCase{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
                    "<member name=\"a\" type=\"long\" required=\"true\"/></case></union>\n",
                    "members in unions are always optional"},
        FailureCase{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator value=\"1\"/>"
                    "<member name=\"a\" type=\"long\" key=\"true\"/></case></union>\n",
                    "members in unions are always optional"},
        FailureCase{"<union name=\"U\"><discriminator type=\"long\"/><discriminator type=\"short\"/>"
                    "<case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case></union>\n",
                    "discriminator already defined"},
        FailureCase{"<const name=\"C\" type=\"long\" value=\"1\"/>\n<struct name=\"S\">"
                    "<member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"C\"/></struct>\n",
                    "type 'C' is not a struct, enum, bitset, typedef, valuetype, sparse_valuetype or union"},
        FailureCase{"<enum name=\"E\"><enumerator name=\"A\"/></enum>\n<struct name=\"S\"><member name=\"e\" "
                    "type=\"nonBasic\" nonBasicTypeName=\"E\" bitField=\"3\"/></struct>\n",
                    "bit fields are not allowed with this member type"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"2,,3\"/></struct>\n",
                    "error evaluating expression"},
        /* A required attribute left out names itself. */
        FailureCase{"<struct name=\"S\"><member type=\"long\"/></struct>\n", "Attribute 'name' is required"},
        FailureCase{"<struct name=\"S\"><member name=\"a\"/></struct>\n", "Attribute 'type' is required"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"nonBasic\"/></struct>\n",
                    "Attribute 'nonBasicTypeName' is required"},
        FailureCase{"<enum name=\"E\"><enumerator/></enum>\n", "Attribute 'name' is required"},
        FailureCase{"<bitset name=\"B\" bitBound=\"8\"><flag value=\"1\"/></bitset>\n", "Attribute 'name' is required"},
        FailureCase{"<union name=\"U\"><discriminator/><case><caseDiscriminator value=\"1\"/>"
                    "<member name=\"a\" type=\"long\"/></case></union>\n",
                    "Attribute 'type' is required"},
        FailureCase{"<union name=\"U\"><discriminator type=\"nonBasic\"/><case><caseDiscriminator value=\"1\"/>"
                    "<member name=\"a\" type=\"long\"/></case></union>\n",
                    "Attribute 'nonBasicTypeName' is required"},
        FailureCase{"<union name=\"U\"><discriminator type=\"long\"/><case><caseDiscriminator/>"
                    "<member name=\"a\" type=\"long\"/></case></union>\n",
                    "Attribute 'value' is required"},
        FailureCase{"<struct name=\"S\"><member name=\"a\" type=\"long\" id=\"1\" hashid=\"a\"/></struct>\n",
                    "Attributes 'id' or 'hashid' cannot be set simultaneously"},
        FailureCase{"<const name=\"C\" type=\"long\" value=\"1\"/>\n<valuetype name=\"V\" baseClass=\"C\">"
                    "<member name=\"a\" type=\"long\"/></valuetype>\n",
                    "is not a valuetype"}));

/* S0 holds a long; every later Si holds two members of the one before. */
std::string doublingStructs(int count)
{
    std::string body = "<struct name=\"S0\"><member name=\"x\" type=\"long\"/></struct>\n";
    for (int i = 1; i < count; ++i) {
        const std::string previous = "S" + std::to_string(i - 1);
        body += "<struct name=\"S" + std::to_string(i) + "\">";
        for (const char *member : {"a", "b"}) {
            body += std::string("<member name=\"") + member + "\" type=\"nonBasic\" nonBasicTypeName=\"" + previous +
                    "\"/>";
        }
        body += "</struct>\n";
    }
    return body;
}

TEST_F(XMLTypeCodeParserTest, ATypeThatExpandsPastTheBoundIsRefusedByName)
{
    struct Case {
        int structs;
        const char *refused; /* null: the document parses */
    } const cases[] = {{10, nullptr}, {22, "type 'S16' expands to more than 262144 TypeCode records and members"}};
    for (const Case &c : cases) {
        Capture capture;
        DDS_XMLObject *root = parseDocument("<types>\n" + doublingStructs(c.structs) + "</types>\n");
        if (c.refused == nullptr) {
            ASSERT_NE(nullptr, root) << capture.output();
            const std::string last = "S" + std::to_string(c.structs - 1);
            DDS_TypeCode *type = typeOf(last.c_str());
            ASSERT_NE(nullptr, type);
            DDS_TCError error = 0;
            EXPECT_EQ(2u, DDS_TypeCode_member_count(type, &error));
            EXPECT_NE(DDS_TypeCode_member_type(type, 0, &error), DDS_TypeCode_member_type(type, 1, &error));
        } else {
            EXPECT_EQ(nullptr, root) << c.structs;
            EXPECT_TRUE(capture.contains(c.refused)) << capture.output();
        }
    }
}

/* The same structs, each written before the one it uses: their member types arrive at the end of types. */
std::string doublingStructsUsedBeforeDefined(int count)
{
    std::string body = doublingStructs(count);
    std::vector<std::string> lines;
    for (size_t start = 0; start < body.size();) {
        size_t end = body.find('\n', start) + 1;
        lines.insert(lines.begin(), body.substr(start, end - start));
        start = end;
    }
    std::string reversed;
    for (const std::string &line : lines) {
        reversed += line;
    }
    return reversed;
}

TEST_F(XMLTypeCodeParserTest, ATypeThatExpandsPastTheBoundThroughLaterTypesIsRefusedByName)
{
    struct Case {
        int structs;
        const char *refused; /* null: the document parses */
    } const cases[] = {{10, nullptr}, {18, "type 'S16' expands to more than 262144 TypeCode records and members"}};
    for (const Case &c : cases) {
        Capture capture;
        DDS_XMLObject *root = parseDocument("<types>\n" + doublingStructsUsedBeforeDefined(c.structs) + "</types>\n");
        if (c.refused == nullptr) {
            ASSERT_NE(nullptr, root) << capture.output();
            const std::string last = "S" + std::to_string(c.structs - 1);
            DDS_TypeCode *type = typeOf(last.c_str());
            ASSERT_NE(nullptr, type);
            EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(type));
            DDS_TCError error = 0;
            EXPECT_EQ(2u, DDS_TypeCode_member_count(type, &error));
        } else {
            EXPECT_EQ(nullptr, root) << c.structs;
            EXPECT_TRUE(capture.contains(c.refused)) << capture.output();
        }
    }
}

TEST_F(XMLTypeCodeParserTest, RepeatedNamesAndIdsAreRefusedWhateverTheMemberCount)
{
    enum Last { kNew, kSameName, kSameId };
    struct Case {
        const char *what;
        Last last;
        bool enumeration;
    } const cases[] = {
        {"struct, new member", kNew, false},      {"struct, repeated name", kSameName, false},
        {"struct, repeated id", kSameId, false},  {"enum, new enumerator", kNew, true},
        {"enum, repeated name", kSameName, true},
    };
    for (int count : {1, 15, 16, 40, 1000}) {
        for (const Case &c : cases) {
            const int earlier = count / 2;
            std::string body = c.enumeration ? "<enum name=\"T\">" : "<struct name=\"T\">";
            for (int i = 0; i <= count; ++i) {
                const bool last = i == count;
                const int name = last && c.last == kSameName ? earlier : i;
                const int id = last && c.last == kSameId ? earlier : i;
                body += c.enumeration ? "<enumerator name=\"e" + std::to_string(name) + "\"/>"
                                      : "<member name=\"m" + std::to_string(name) + "\" type=\"long\" id=\"" +
                                            std::to_string(id) + "\"/>";
            }
            body += c.enumeration ? "</enum>\n" : "</struct>\n";
            Capture capture;
            DDS_XMLObject *root = parseDocument("<types>\n" + body + "</types>\n");
            if (c.last == kNew) {
                ASSERT_NE(nullptr, root) << c.what << " " << count << capture.output();
                DDS_TCError error = 0;
                EXPECT_EQ((DDS_UnsignedLong)count + 1, DDS_TypeCode_member_count(typeOf("T"), &error))
                    << c.what << " " << count;
            } else {
                EXPECT_EQ(nullptr, root) << c.what << " " << count;
                EXPECT_TRUE(
                    capture.contains(c.enumeration ? "error processing enumerator" : "error adding member to type"))
                    << c.what << " " << count << capture.output();
            }
        }
    }
}

TEST_F(XMLTypeCodeParserTest, IncludedFileJoinsTheIncludingTypes)
{
    write("t.xml", "<types><struct name=\"T\"><member name=\"x\" type=\"long\"/></struct></types>\n");
    std::string include = "<include file=\"" + directory_ + "/t.xml\"/>\n";
    ASSERT_NE(parse(include + "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/>"
                              "</struct>\n"),
              nullptr);
    DDS_TCError error = 0;
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_member_type(typeOf("S"), 0, &error), typeOf("T"), &error));
    EXPECT_TRUE(DDS_XMLObject_lookup(root_, "T")->included);
}

TEST_F(XMLTypeCodeParserTest, ADocumentFailingAfterAnIncludeIsDeletedWhole)
{
    /* The nested parse continues the enclosing <types>; that must not keep it from going with the failed document. */
    write("t.xml", "<types><struct name=\"T\"><member name=\"x\" type=\"long\"/></struct></types>\n");
    Capture capture;
    EXPECT_EQ(parse("<include file=\"" + directory_ + "/t.xml\"/>\n<undeclared/>\n"), nullptr);
    EXPECT_TRUE(capture.contains("Unexpected tag 'undeclared'")) << capture.output();
}

TEST_F(XMLTypeCodeParserTest, IncludedFileWhoseRootIsNoTypesFails)
{
    Capture capture;
    write("t.xml", "<struct name=\"T\"><member name=\"x\" type=\"long\"/></struct>\n");
    EXPECT_EQ(parse("<include file=\"" + directory_ + "/t.xml\"/>\n"), nullptr);
    EXPECT_TRUE(capture.contains("error parsing")) << capture.output();
}

TEST(XMLTypeCodeParserLifecycle, SuppliedClassesStayWithTheirOwner)
{
    DDS_XMLTypeCodeParser *owner = DDS_XMLTypeCodeParser_new_ex(10, 20, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    DDS_XMLTypeCodeParser *nested =
        DDS_XMLTypeCodeParser_new_ex(10, 20, nullptr, owner->extension_classes, owner->include_info.fileInfoList);
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->classes_supplied);
    EXPECT_EQ(nested->owned_file_info_list, nullptr);
    DDS_XMLTypeCodeParser_delete(nested);
    /* The owner's classes are still whole: a parse with them works. */
    EXPECT_EQ(owner->extension_classes[0]->alive, QEL_XML_ALIVE);
    EXPECT_STREQ(owner->extension_classes[0]->tag, "types");
    DDS_XMLTypeCodeParser_delete(owner);
}

TEST(XMLTypeCodeParserLifecycle, TooLongIncludePathStopsTheParse)
{
    Capture capture;
    std::string longDirectory(250, 'd');
    const char *directories[] = {longDirectory.c_str(), ".", nullptr};
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new_ex(10, 20, directories, nullptr, nullptr);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(DDS_XMLTypeCodeParser_parse_from_file(parser, nullptr, 0, "types.xml", nullptr, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("filename too long"));
    DDS_XMLTypeCodeParser_delete(parser);
}

TEST_F(XMLTypeCodeParserTest, AFileNameIsLookedForInTheIncludeDirectoriesInOrder)
{
    const std::string first = directory_ + "/first";
    const std::string second = directory_ + "/second";
    const std::string empty = directory_ + "/empty";
    for (const std::string &d : {first, second, empty}) {
        ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    }
    write("first/both.xml", "<types><struct name=\"First\"><member name=\"x\" type=\"long\"/></struct></types>\n");
    write("second/both.xml", "<types><struct name=\"Second\"><member name=\"x\" type=\"long\"/></struct></types>\n");
    write("second/only.xml", "<types><struct name=\"Only\"><member name=\"x\" type=\"long\"/></struct></types>\n");
    const char *directories[] = {empty.c_str(), first.c_str(), second.c_str(), nullptr};
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new_ex(10, 20, directories, nullptr, nullptr);
    ASSERT_NE(parser, nullptr);
    const struct {
        const char *file;
        const char *present; /* null: the parse fails */
        const char *absent;
    } cases[] = {
        {"both.xml", "First", "Second"}, {"only.xml", "Only", "First"}, {"qel-nowhere-types.xml", nullptr, nullptr}};
    for (const auto &c : cases) {
        Capture capture;
        DDS_XMLObject *root = DDS_XMLTypeCodeParser_parse_from_file(parser, nullptr, 0, c.file, nullptr, nullptr);
        if (c.present == nullptr) {
            EXPECT_EQ(root, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(root, nullptr) << c.file << capture.output();
        EXPECT_NE(DDS_XMLObject_lookup(root, c.present), nullptr) << c.file;
        EXPECT_EQ(DDS_XMLObject_lookup(root, c.absent), nullptr) << c.file;
        QELXMLParser_freeDOM(&parser->base, root);
    }
    DDS_XMLTypeCodeParser_delete(parser);
}

TEST_F(XMLTypeCodeParserTest, ATypedefOfALaterTypeTakesItAtTheEnd)
{
    ASSERT_NE(parse("<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"Later\"/>\n"
                    "<struct name=\"Later\"><member name=\"x\" type=\"short\"/></struct>\n"
                    "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n"),
              nullptr);
    DDS_TCError error = 0;
    DDS_TypeCode *alias = typeOf("T");
    ASSERT_NE(alias, nullptr);
    ASSERT_EQ(DDS_TypeCode_kind(alias, &error), DDS_TK_ALIAS);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_content_type(alias, &error), typeOf("Later"), &error));
    EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(typeOf("T")));
    DDS_TypeCode *member = DDS_TypeCode_member_type(typeOf("S"), 0, &error);
    EXPECT_TRUE(DDS_TypeCode_equal(DDS_TypeCode_content_type(member, &error), typeOf("Later"), &error));
}

/* A bound naming a constant defined later is set at the end, inside the arrays and sequences that hold it. */
TEST_F(XMLTypeCodeParserTest, LaterBoundsReachTheirCollectionAndNonPositiveOnesTakeTheDefault)
{
    const struct {
        const char *attributes;
        const char *value;            /* of N, defined after the struct */
        std::vector<DDS_TCKind> path; /* the kinds from the member's type down to the bounded one */
        DDS_UnsignedLong bound;
    } cases[] = {
        {"type=\"long\" sequenceMaxLength=\"N\" arrayDimensions=\"2\"", "7", {DDS_TK_ARRAY, DDS_TK_SEQUENCE}, 7},
        {"type=\"string\" stringMaxLength=\"N\" sequenceMaxLength=\"3\"", "9", {DDS_TK_SEQUENCE, DDS_TK_STRING}, 9},
        {"type=\"string\" stringMaxLength=\"N\" sequenceMaxLength=\"3\" arrayDimensions=\"2\"",
         "9",
         {DDS_TK_ARRAY, DDS_TK_SEQUENCE, DDS_TK_STRING},
         9},
        {"type=\"long\" sequenceMaxLength=\"N\"", "-4", {DDS_TK_SEQUENCE}, 0x7FFFFFFFu},
        {"type=\"string\" stringMaxLength=\"N\"", "0", {DDS_TK_STRING}, 0x7FFFFFFFu},
    };
    for (const auto &c : cases) {
        std::string body = std::string("<struct name=\"S\"><member name=\"m\" ") + c.attributes +
                           "/></struct>\n<const name=\"N\" type=\"long\" value=\"" + c.value + "\"/>\n";
        Capture capture;
        ASSERT_NE(parseDocument("<types>\n" + body + "</types>\n"), nullptr) << body << capture.output();
        DDS_TCError error = 0;
        DDS_TypeCode *type = DDS_TypeCode_member_type(typeOf("S"), 0, &error);
        for (size_t i = 0; i < c.path.size(); ++i) {
            ASSERT_NE(type, nullptr) << body;
            ASSERT_EQ(DDS_TypeCode_kind(type, &error), c.path[i]) << body << " at " << i;
            if (i + 1 < c.path.size()) {
                type = DDS_TypeCode_content_type(type, &error);
            }
        }
        EXPECT_EQ(DDS_TypeCode_length(type, &error), c.bound) << body;
        EXPECT_FALSE(DDS_TypeCode_has_unresolved_symbols(typeOf("S"))) << body;
    }
}

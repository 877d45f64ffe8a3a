#include <string.h>

#include "XMLTypesFixture.h"
#include "support/CommandOutput.h"
#include "xml/Dtd.h"

namespace {

/* What the command printed; a text no check accepts when it could not be started. */
std::string run(const std::string &command)
{
    const CommandResult result = runCommand(command);
    return result.started ? result.output : "popen failed";
}

std::string typesDtd()
{
    std::string text;
    for (int i = 0; i < QELXMLDtd_TYPES_PIECE_COUNT; ++i) {
        text += QELXMLDtd_g_typesPieces[i];
    }
    return text;
}

/* Every type element the printer writes, within what it keeps. */
const char ZOO[] = "<types>\n"
                   "<const name=\"M\" type=\"long\" value=\"3\"/>\n"
                   "<const name=\"N\" type=\"long\" value=\"2*M &lt;&lt; 1\"/>\n"
                   "<module name=\"Geo\">\n"
                   "  <enum name=\"Color\"><enumerator name=\"RED\" value=\"-1\"/><enumerator name=\"GREEN\" "
                   "value=\"0\"/><enumerator name=\"BLUE\" value=\"7\"/></enum>\n"
                   "  <struct name=\"Point\" extensibility=\"final\"><member name=\"x\" type=\"double\"/>"
                   "<member name=\"y\" type=\"float\"/></struct>\n"
                   "  <union name=\"Shape\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"Color\"/>"
                   "<case><caseDiscriminator value=\"RED\"/><caseDiscriminator value=\"Geo::Color::BLUE\"/>"
                   "<member name=\"p\" type=\"nonBasic\" nonBasicTypeName=\"Point\"/></case>"
                   "<case><caseDiscriminator value=\"default\"/><member name=\"r\" type=\"long\"/></case>"
                   "</union>\n"
                   "  <struct name=\"Path\" extensibility=\"mutable\" allowed_data_representation=\"xcdr2\">"
                   "<member name=\"id\" type=\"unsignedLongLong\" key=\"true\"/>"
                   "<member name=\"points\" type=\"nonBasic\" nonBasicTypeName=\"Point\" sequenceMaxLength=\"N\"/>"
                   "<member name=\"grid\" type=\"short\" arrayDimensions=\"2,M\"/>"
                   "<member name=\"label\" type=\"string\" stringMaxLength=\"32\"/>"
                   "<member name=\"wide\" type=\"wstring\" stringMaxLength=\"8\"/>"
                   "<member name=\"names\" type=\"string\" stringMaxLength=\"5\" sequenceMaxLength=\"4\"/>"
                   "<member name=\"shape\" type=\"nonBasic\" nonBasicTypeName=\"Shape\"/>"
                   "<member name=\"octets\" type=\"octet\" arrayDimensions=\"4\"/>"
                   "<member name=\"flags\" type=\"boolean\"/><member name=\"c\" type=\"char\"/>"
                   "<member name=\"w\" type=\"wchar\"/><member name=\"big\" type=\"longLong\"/>"
                   "<member name=\"u\" type=\"unsignedShort\"/><member name=\"ul\" type=\"unsignedLong\"/>"
                   "<member name=\"color\" type=\"nonBasic\" nonBasicTypeName=\"Color\"/>"
                   "</struct>\n"
                   "</module>\n"
                   "<union name=\"ByLong\"><discriminator type=\"longLong\"/>"
                   "<case><caseDiscriminator value=\"1\"/><caseDiscriminator value=\"N\"/>"
                   "<member name=\"a\" type=\"long\"/></case></union>\n"
                   "</types>\n";

} // namespace

class XMLTypesSaveTest : public XMLTypeCodeParserTest {
protected:
    std::string printed(const std::string &body)
    {
        DDS_XMLObject *root = parse(body);
        EXPECT_NE(root, nullptr);
        return root != nullptr ? save(root) : std::string();
    }
    /* The line of the printed document that holds the text, or empty. */
    std::string lineWith(const std::string &document, const std::string &text)
    {
        size_t at = document.find(text);
        if (at == std::string::npos) {
            return std::string();
        }
        size_t begin = document.rfind('\n', at);
        size_t end = document.find('\n', at);
        return document.substr(begin == std::string::npos ? 0 : begin + 1,
                               end == std::string::npos ? std::string::npos : end - begin - 1);
    }
};

TEST_F(XMLTypesSaveTest, WholeDocumentHasTheFixedLayout)
{
    std::string text = printed("<module name=\"M\"><struct name=\"S\" extensibility=\"final\" "
                               "languageBinding=\"flat_data\" allowed_data_representation=\"xcdr2\">"
                               "<member name=\"a\" type=\"long\"/></struct>"
                               "<typedef name=\"T\" type=\"long\"/>"
                               "<union name=\"U\"><discriminator type=\"long\"/>"
                               "<case><caseDiscriminator value=\"1\"/><caseDiscriminator value=\"2\"/>"
                               "<member name=\"a\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></case>"
                               "<case><caseDiscriminator value=\"default\"/><member name=\"b\" type=\"short\"/>"
                               "</case></union>"
                               "<bitset name=\"B\" bitBound=\"12\"><flag name=\"F\" value=\"3\"/></bitset>"
                               "</module>\n"
                               "<const name=\"L\" type=\"long\" value=\"1\"/>"
                               "<const name=\"K\" type=\"long\" value=\"2*L\"/>\n");
    EXPECT_EQ(text, "<types>\n"
                    "    <module name=\"M\">\n"
                    "        <struct name=\"S\" extensibility=\"final\" languageBinding=\"flat_data\" "
                    "allowed_data_representation=\"xcdr2\">\n"
                    "            <member name=\"a\" type=\"long\"/>\n"
                    "        </struct>\n"
                    "        <typedef name=\"T\" type=\"long\"\n"
                    "/>\n"
                    "        <union name=\"U\">\n"
                    "            <discriminator type=\"long\"/>\n"
                    "            <case>\n"
                    "                <caseDiscriminator value=\"1\"/>\n"
                    "                <caseDiscriminator value=\"2\"/>\n"
                    "                <member name=\"a\" type=\"long\"/>\n"
                    "            </case>\n"
                    "            <case>\n"
                    "                <caseDiscriminator value=\"default\"/>\n"
                    "                <member name=\"b\" type=\"short\"/>\n"
                    "            </case>\n"
                    "        </union>\n"
                    "        <bitset name=\"B\" bitBound=\"12\">\n"
                    "            <flag name=\"F\" value=\"3\"/>\n"
                    "        </bitset>\n"
                    "    </module>\n"
                    "    <const name=\"L\" type=\"long\" value=\"1\"/>\n"
                    "    <const name=\"K\" type=\"long\" value=\"2*L\"/>\n"
                    "</types>\n");
}

struct SaveLine {
    const char *body;
    const char *anchor;   /* text that picks the line */
    const char *expected; /* the whole line, indentation excluded */
};

class XMLTypesSaveLines : public XMLTypesSaveTest, public ::testing::WithParamInterface<SaveLine> {};

TEST_P(XMLTypesSaveLines, ReadAsExpected)
{
    std::string document = printed(GetParam().body);
    std::string path = write("printed.xml", document);
    EXPECT_EQ(run("xmllint --noout '" + path + "' 2>&1; echo rc=$?"), "rc=0\n") << document;
    std::string line = lineWith(document, GetParam().anchor);
    size_t first = line.find_first_not_of(' ');
    EXPECT_EQ(first == std::string::npos ? line : line.substr(first), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, XMLTypesSaveLines,
    ::testing::Values(
        SaveLine{"<struct name=\"S\"><member name=\"a\" type=\"long\"/></struct>\n", "<struct", "<struct name=\"S\">"},
        SaveLine{"<struct name=\"S\" transferMode=\"shmem_ref\" extensibility=\"mutable\" "
                 "allowed_data_representation=\"xcdr\"><member name=\"a\" type=\"long\"/></struct>\n",
                 "<struct",
                 "<struct name=\"S\" extensibility=\"mutable\" transferMode=\"shmem_ref\" "
                 "allowed_data_representation=\"xcdr\">"},
        SaveLine{"<enum name=\"E\"><enumerator name=\"A\" value=\"-1\"/></enum>\n", "<enumerator",
                 "<enumerator name=\"A\" value=\"-1\"/>"},
        SaveLine{"<const name=\"M\" type=\"long\" value=\"1\"/><const name=\"N\" type=\"long\" value=\"2*M\"/>\n",
                 "\"N\"", "<const name=\"N\" type=\"long\" value=\"2*M\"/>"},
        SaveLine{"<typedef name=\"T\" type=\"short\"/><const name=\"N\" type=\"nonBasic\" nonBasicTypeName=\"T\" "
                 "value=\"4\"/>\n",
                 "<const", "<const name=\"N\" type=\"nonBasic\" nonBasicTypeName=\"T\" value=\"4\"/>"},
        SaveLine{"<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"5\"/></struct>\n", "<member",
                 "<member name=\"a\" type=\"long\" arrayDimensions=\"5\"/>"},
        SaveLine{"<struct name=\"S\"><member name=\"a\" type=\"long\" arrayDimensions=\"2, 3\"/></struct>\n", "<member",
                 "<member name=\"a\" type=\"long\" arrayDimensions=\"2,3\"/>"},
        SaveLine{"<struct name=\"S\"><member name=\"a\" type=\"string\" stringMaxLength=\"9\" "
                 "sequenceMaxLength=\"3\" arrayDimensions=\"2\"/></struct>\n",
                 "<member",
                 "<member name=\"a\" type=\"string\" stringMaxLength=\"9\" sequenceMaxLength=\"3\" "
                 "arrayDimensions=\"2\"/>"},
        SaveLine{"<struct name=\"S\"><member name=\"k\" type=\"long\" key=\"true\"/></struct>\n", "<member",
                 "<member name=\"k\" type=\"long\" key=\"true\"/>"},
        SaveLine{"<struct name=\"S\"><member name=\"p\" type=\"long\" pointer=\"true\"/></struct>\n", "<member",
                 "<member name=\"p\" type=\"long\" pointer=\"true\"/>"},
        SaveLine{"<struct name=\"S\"><member name=\"b\" type=\"short\" bitField=\"3\"/></struct>\n", "<member",
                 "<member name=\"b\" type=\"short\" bitfield=\"3\"/>"},
        SaveLine{"<typedef name=\"T\" type=\"long\" default=\"5\" min=\"-2\" max=\"9\"/>"
                 "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n",
                 "<member", "<member name=\"t\" type=\"long\" default=\"5\" min=\"-2\" max=\"9\"/>"},
        /* What every member of the type starts with is left out; a character is written as its code. */
        SaveLine{"<typedef name=\"T\" type=\"char\" default=\"65\"/>"
                 "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n",
                 "<member", "<member name=\"t\" type=\"char\" default=\"65\"/>"},
        SaveLine{"<typedef name=\"T\" type=\"double\" max=\"2.5\"/>"
                 "<struct name=\"S\"><member name=\"t\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n",
                 "<member", "<member name=\"t\" type=\"double\" max=\"2.500000\"/>"},
        SaveLine{"<enum name=\"E\"><enumerator name=\"A\"/><enumerator name=\"B\" defaultLiteral=\"true\"/></enum>"
                 "<struct name=\"S\"><member name=\"e\" type=\"nonBasic\" nonBasicTypeName=\"E\"/></struct>\n",
                 "<member", "<member name=\"e\" type=\"nonBasic\" nonBasicTypeName=\"E\" default=\"B\"/>"},
        SaveLine{"<struct name=\"P\"><member name=\"x\" type=\"long\"/></struct>"
                 "<typedef name=\"T\" type=\"nonBasic\" nonBasicTypeName=\"P\"/>\n",
                 "nonBasicTypeName", "nonBasicTypeName=\"P\"/>"},
        SaveLine{"<sparse_valuetype name=\"V\"><member name=\"a\" type=\"long\" id=\"4\"/></sparse_valuetype>\n",
                 "name=\"V\"", "<valuetype name=\"V\" extensibility=\"mutable\">"},
        SaveLine{"<module name=\"M\"><enum name=\"E\"><enumerator name=\"A\" value=\"1\"/></enum>"
                 "<union name=\"U\"><discriminator type=\"nonBasic\" nonBasicTypeName=\"E\"/>"
                 "<case><caseDiscriminator value=\"A\"/><member name=\"a\" type=\"long\"/></case></union></module>\n",
                 "<discriminator", "<discriminator type=\"nonBasic\" nonBasicTypeName=\"M::E\"/>"},
        SaveLine{"<typedef name=\"T\" type=\"short\"/><union name=\"U\"><discriminator type=\"nonBasic\" "
                 "nonBasicTypeName=\"T\"/><case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/>"
                 "</case></union>\n",
                 "<discriminator", "<discriminator type=\"nonBasic\" nonBasicTypeName=\"T\"/>"},
        SaveLine{"<const name=\"C\" type=\"string\" value=\"a&amp;b &lt;&quot;q&quot;&gt; &apos;\"/>\n", "<const",
                 "<const name=\"C\" type=\"string\" value=\"a&amp;b &lt;&quot;q&quot;&gt; &apos;\"/>"}));

TEST_F(XMLTypesSaveTest, IncludedElementsAndFailedContextsWriteNothing)
{
    write("t.xml", "<types><struct name=\"T\"><member name=\"x\" type=\"long\"/></struct></types>\n");
    DDS_XMLObject *root = parse("<include file=\"" + directory_ + "/t.xml\"/>\n");
    ASSERT_NE(root, nullptr);
    DDS_XMLObject *included = DDS_XMLObject_lookup(root, "T");
    ASSERT_NE(included, nullptr);
    ASSERT_TRUE(included->included);
    EXPECT_EQ(save(root).find("\"T\""), std::string::npos);
    /* Called directly too, the handler leaves it out. */
    QELXMLSaveContext counting = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    DDS_XMLStruct_save(included, &counting);
    EXPECT_EQ(counting.count, 0u);

    QELXMLSaveContext failed = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    failed.error = 1;
    DDS_XMLObject_save(root, &failed);
    EXPECT_EQ(failed.count, 0u);
}

TEST_F(XMLTypesSaveTest, PrintedDocumentIsWellFormedAndValid)
{
    ASSERT_NE(parseDocument(ZOO), nullptr);
    std::string text = save(root_);
    std::string path = write("printed.xml", text);
    EXPECT_EQ(run("xmllint --noout '" + path + "' 2>&1; echo rc=$?"), "rc=0\n") << text;
    std::string valid = write("valid.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE types [\n" + typesDtd() + "]>\n" + text);
    EXPECT_EQ(run("xmllint --noout --valid '" + valid + "' 2>&1; echo rc=$?"), "rc=0\n");
    std::string fixture =
        write("fixture.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE types [\n" + typesDtd() + "]>\n" + std::string(ZOO));
    EXPECT_EQ(run("xmllint --noout --valid '" + fixture + "' 2>&1; echo rc=$?"), "rc=0\n");
}

TEST_F(XMLTypesSaveTest, PrintParsePrintGivesTheSameText)
{
    ASSERT_NE(parseDocument(ZOO), nullptr);
    std::string first = save(root_);
    ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << first;
    EXPECT_EQ(save(root_), first);
}

TEST_F(XMLTypesSaveTest, ParsePrintParseGivesEqualTypeCodes)
{
    const char *names[] = {"Geo::Color", "Geo::Point", "Geo::Shape", "Geo::Path", "ByLong"};
    ASSERT_NE(parseDocument(ZOO), nullptr);
    std::vector<DDS_TypeCode *> before;
    DDS_TCError error = 0;
    for (const char *name : names) {
        DDS_TypeCode *tc = typeOf(name);
        ASSERT_NE(tc, nullptr) << name;
        before.push_back(DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), tc, &error));
    }
    std::string text = save(root_);
    ASSERT_NE(parseDocument(text, "printed.xml"), nullptr) << text;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(DDS_TypeCode_equal(before[i], typeOf(names[i]), &error)) << names[i] << "\n" << text;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), before[i], &error);
    }
    /* The labels that named an enumerator and a constant read back as numbers. */
    DDS_TypeCode *shape = typeOf("Geo::Shape");
    EXPECT_EQ(DDS_TypeCode_member_label(shape, 0, 0, &error), -1);
    EXPECT_EQ(DDS_TypeCode_member_label(shape, 0, 1, &error), 7);
    EXPECT_EQ(DDS_TypeCode_member_label(typeOf("ByLong"), 0, 1, &error), 12);
}

/* A typedef hands its range and default to the members that use it: for every primitive, the text reads back. */
TEST_F(XMLTypesSaveTest, TypedefMembersOfEveryPrimitivePrintWellFormed)
{
    const char *types[] = {"boolean",       "octet",  "char",         "wchar",    "short",
                           "unsignedShort", "long",   "unsignedLong", "longLong", "unsignedLongLong",
                           "float",         "double", "longDouble",   "string",   "wstring"};
    for (const char *type : types) {
        std::string body = std::string("<typedef name=\"T\" type=\"") + type +
                           "\"/><struct name=\"S\"><member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"T\"/>"
                           "</struct>\n";
        ASSERT_NE(parseDocument("<types>\n" + body + "</types>\n"), nullptr) << type;
        std::string text = save(root_);
        std::string path = write("printed.xml", text);
        EXPECT_EQ(run("xmllint --noout '" + path + "' 2>&1; echo rc=$?"), "rc=0\n") << type << "\n" << text;
        EXPECT_NE(parseDocument(text, "again.xml"), nullptr) << type << "\n" << text;
    }
}

/* A value type's members keep their visibility through a print and a read. */
TEST_F(XMLTypesSaveTest, ValueTypeMemberVisibilityReadsBack)
{
    ASSERT_NE(
        parseDocument("<types>\n<valuetype name=\"V\"><member name=\"hidden\" type=\"long\" visibility=\"private\"/>"
                      "<member name=\"shown\" type=\"long\"/></valuetype>\n"
                      "<struct name=\"S\"><member name=\"v\" type=\"nonBasic\" nonBasicTypeName=\"V\"/></struct>\n"
                      "</types>\n"),
        nullptr);
    std::string text = save(root_);
    std::string path = write("printed.xml", text);
    EXPECT_EQ(run("xmllint --noout '" + path + "' 2>&1; echo rc=$?"), "rc=0\n") << text;
    ASSERT_NE(parseDocument(text, "printed.xml"), nullptr) << text;
    DDS_TCError error = 0;
    DDS_TypeCode *value = typeOf("V");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(DDS_TypeCode_member_visibility(value, 0, &error), 0) << text;
    EXPECT_EQ(DDS_TypeCode_member_visibility(value, 1, &error), 1) << text;
    DDS_TypeCode *holder = typeOf("S");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(DDS_TypeCode_member_visibility(holder, 0, &error), 1) << text;
}

/* A typedef's default, min and max of every kind print in a form that reads back as the same values. */
TEST_F(XMLTypesSaveTest, TypedefRangesOfEveryKindReadBack)
{
    const struct {
        const char *type;
        const char *attributes;
        const char *expected; /* the member's line, indentation excluded */
    } cases[] = {
        {"short", "default=\"-7\" min=\"-9\" max=\"300\"",
         "<member name=\"m\" type=\"short\" default=\"-7\" min=\"-9\" max=\"300\"/>"},
        {"unsignedShort", "default=\"65535\"", "<member name=\"m\" type=\"unsignedShort\" default=\"65535\"/>"},
        {"unsignedLong", "max=\"4000000000\"", "<member name=\"m\" type=\"unsignedLong\" max=\"4000000000\"/>"},
        {"longLong", "min=\"-9000000000\"", "<member name=\"m\" type=\"longLong\" min=\"-9000000000\"/>"},
        {"unsignedLongLong", "max=\"18000000000000000000\"",
         "<member name=\"m\" type=\"unsignedLongLong\" max=\"18000000000000000000\"/>"},
        {"float", "default=\"1.5\"", "<member name=\"m\" type=\"float\" default=\"1.500000\"/>"},
        {"octet", "default=\"200\"", "<member name=\"m\" type=\"octet\" default=\"200\"/>"},
        {"boolean", "default=\"true\"", "<member name=\"m\" type=\"boolean\" default=\"1\"/>"},
        {"string", "default=\"hi\"",
         "<member name=\"m\" type=\"string\" stringMaxLength=\"2147483647\" default=\"hi\"/>"},
        {"wstring", "default=\"hi\"",
         "<member name=\"m\" type=\"wstring\" stringMaxLength=\"2147483647\" default=\"hi\"/>"},
    };
    for (const auto &c : cases) {
        std::string body = std::string("<typedef name=\"T\" type=\"") + c.type + "\" " + c.attributes +
                           "/><struct name=\"S\"><member name=\"m\" type=\"nonBasic\" nonBasicTypeName=\"T\"/>"
                           "</struct>\n";
        ASSERT_NE(parseDocument("<types>\n" + body + "</types>\n"), nullptr) << c.type;
        std::string first = save(root_);
        std::string line = lineWith(first, "<member");
        size_t indent = line.find_first_not_of(' ');
        EXPECT_EQ(indent == std::string::npos ? line : line.substr(indent), c.expected) << c.type;
        ASSERT_NE(parseDocument(first, "again.xml"), nullptr) << c.type << "\n" << first;
        EXPECT_EQ(save(root_), first) << c.type;
    }
}

/* A member's own default, min and max are printed, over those its typedef hands it. */
TEST_F(XMLTypesSaveTest, AMembersOwnRangeIsPrintedOverItsTypedefs)
{
    ASSERT_NE(parseDocument("<types>\n<typedef name=\"T\" type=\"short\" default=\"-7\" min=\"-9\"/>\n"
                            "<struct name=\"S\"><member name=\"plain\" type=\"long\" default=\"5\" max=\"9\"/>"
                            "<member name=\"over\" type=\"nonBasic\" nonBasicTypeName=\"T\" default=\"-8\"/>"
                            "<member name=\"kept\" type=\"nonBasic\" nonBasicTypeName=\"T\"/></struct>\n</types>\n"),
              nullptr);
    const std::string first = save(root_);
    const struct {
        const char *anchor;
        const char *expected;
    } lines[] = {{"\"plain\"", "<member name=\"plain\" type=\"long\" default=\"5\" max=\"9\"/>"},
                 {"\"over\"", "<member name=\"over\" type=\"short\" default=\"-8\" min=\"-9\"/>"},
                 {"\"kept\"", "<member name=\"kept\" type=\"short\" default=\"-7\" min=\"-9\"/>"}};
    for (const auto &l : lines) {
        std::string line = lineWith(first, l.anchor);
        size_t indent = line.find_first_not_of(' ');
        EXPECT_EQ(indent == std::string::npos ? line : line.substr(indent), l.expected) << first;
    }
    ASSERT_NE(parseDocument(first, "again.xml"), nullptr) << first;
    EXPECT_EQ(save(root_), first);
}

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "XmlTestSupport.h"
#include "support/CommandOutput.h"
#include "xml/Dtd.h"

namespace {

std::string joined(const char *const *pieces, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += pieces[i];
    }
    return text;
}

int countLines(const std::string &text, const std::string &word)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        count += line.find(word) != std::string::npos;
    }
    return count;
}

class CompiledDtdTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const std::string &file : files_) {
            unlink(file.c_str());
        }
    }
    /* A document whose internal subset is the DTD, for xmllint. */
    std::string documentWith(const std::string &dtd, const std::string &body)
    {
        char path[] = "/tmp/qel_xml_compiled_dtd_XXXXXX";
        int descriptor = mkstemp(path);
        EXPECT_GE(descriptor, 0);
        close(descriptor);
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE dds [\n" << dtd << "]>\n" << body << "\n";
        files_.push_back(path);
        return path;
    }
    std::vector<std::string> files_;
};

TEST_F(CompiledDtdTest, PiecesHold1024CharactersButTheLast)
{
    struct {
        const char *const *pieces;
        int count;
    } const dtds[] = {{QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT},
                      {QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT}};
    for (const auto &dtd : dtds) {
        for (int i = 0; i < dtd.count - 1; ++i) {
            EXPECT_EQ(strlen(dtd.pieces[i]), 1024u) << i;
        }
        size_t last = strlen(dtd.pieces[dtd.count - 1]);
        EXPECT_GT(last, 0u);
        EXPECT_LE(last, 1024u);
    }
}

TEST_F(CompiledDtdTest, TheTextsAreWellFormedAndDeclareEveryElementAndAttribute)
{
    struct {
        std::string text;
        int elements;
        int attributes;
    } const dtds[] = {
        {joined(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT), 497, 177},
        {joined(QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT), 20, 105},
    };
    for (const auto &dtd : dtds) {
        std::string path = documentWith(dtd.text, "<dds/>");
        EXPECT_EQ(commandOutput("xmllint --noout " + path + " 2>&1; echo rc=$?"), "rc=0\n");
        std::string tree = commandOutput("xmllint --debug " + path + " 2>&1");
        EXPECT_EQ(countLines(tree, "ELEMDECL"), dtd.elements);
        EXPECT_EQ(countLines(tree, "ATTRDECL"), dtd.attributes);
    }
}

TEST_F(CompiledDtdTest, TheTypesDtdIsTheTailOfTheProfileDtd)
{
    std::string profile = joined(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
    std::string types = joined(QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT);
    ASSERT_GT(profile.size(), types.size());
    EXPECT_EQ(profile.substr(profile.size() - types.size()), types);
}

TEST_F(CompiledDtdTest, OneOrMoreChildrenAreTheDtdsOwnRule)
{
    std::string profile = joined(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
    std::string valid = documentWith(profile, "<dds><types><struct name='s'><member name='m' type='long'/></struct></types></dds>");
    EXPECT_EQ(commandOutput("xmllint --noout --valid " + valid + " 2>&1; echo rc=$?"), "rc=0\n");
    std::string empty = documentWith(profile, "<dds><types><struct name='s'/></types></dds>");
    EXPECT_NE(commandOutput("xmllint --noout --valid " + empty + " 2>&1").find("struct"), std::string::npos);
}

class ProfileDtdTest : public XmlParserFixture {
protected:
    void SetUp() override
    {
        XmlParserFixture::SetUp();
        QELXMLExtensionClass *library = XmlTest_newClass("qos_library", QEL_TRUE, QEL_FALSE);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, library));
        classes_.push_back(library);
    }
    QELXMLObject *parseProfile(const std::string &document)
    {
        return parseString(document, nullptr, QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
    }
};

TEST_F(ProfileDtdTest, ProfileDocumentsGetExactMessagesWithLines)
{
    struct Case {
        const char *document;
        const char *message; /* nullptr: valid */
    } const cases[] = {
        {"<dds>\n<qos_library name='lib'>\n<foo/>\n</qos_library>\n</dds>", "Parse error at line 3: Unexpected tag 'foo'"},
        {"<dds>\n<qos_library name='lib'>\n<qos_profile>\n</qos_profile></qos_library></dds>",
         "Parse error at line 3: Attribute 'name' is required"},
        {"<qos_library name='lib'/>", "Parse error at line 1: Unexpected root tag"},
        {"<dds>\n<?qel-linenumber 100?>\n<qos_library name='lib'><foo/></qos_library></dds>",
         "Parse error at line 100: Unexpected tag 'foo'"},
        {"<dds><qos_library name='l'><qos_profile name='p'><datawriter_qos><reliability><kind>RELIABLE</kind>"
         "</reliability></datawriter_qos></qos_profile></qos_library></dds>",
         nullptr},
        {"<dds><types><struct name='s'><member name='m' type='long'/></struct></types></dds>", nullptr},
        {"<dds><qos_library name='l'><datareader_qos/></qos_library></dds>", nullptr},
        {"<dds><domain_participant_library name='l'><domain_participant name='p'><publisher name='pub'>"
         "<data_writer name='w'/></publisher></domain_participant></domain_participant_library></dds>",
         "Attribute 'topic_ref' is required"},
        {"<dds><domain_library name='d'><domain name='x'><topic name='t'/></domain></domain_library></dds>",
         "Attribute 'register_type_ref' is required"},
        {"<dds><types><include file='x.xml'>text</include></types></dds>", "The element include cannot contain text"},
        {"<?xml version='1.0' standalone='yes'?>\n<dds>\n<foo/></dds>", "Parse error at line 3: Unexpected tag 'foo'"},
        {"<!DOCTYPE dds [<!ELEMENT dds ANY><!ENTITY x '<foo/>'>]>\n<dds>&x;</dds>", "Unexpected tag 'foo'"},
        {"<dds><qos_library name='l'><qos_profile name='p'><datawriter_qos><reliability>"
         "<kind>RELIABLE</kind>stray</reliability></datawriter_qos></qos_profile></qos_library></dds>",
         "The element reliability cannot contain text"},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        expectOutcome(parseProfile(c.document), c.document, c.message);
    }
}

TEST_F(ProfileDtdTest, TheExampleProfileFileIsValid)
{
    std::string path = std::string(QEL_SOURCE_DIR) + "/examples/example_qos_profiles.xml";
    QELXMLObject *root = QELXMLParser_parseFromFile(&parser_, QELXMLDtd_g_qosProfilePieces,
                                                    QELXMLDtd_QOS_PROFILE_PIECE_COUNT, path.c_str(), nullptr, nullptr);
    EXPECT_NE(root, nullptr) << XmlLogCapture::text();
    freeTree(root);
}

TEST_F(ProfileDtdTest, TheDdsVersionDefaultsTo600)
{
    QELXMLObject *root = parseProfile("<dds><qos_library name='l'/></dds>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(QELXMLParser_getLastXmlVersion(&parser_), "6.0.0");
    freeTree(root);
}

} // namespace

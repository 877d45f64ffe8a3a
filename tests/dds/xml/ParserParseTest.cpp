#include "ParserHarness.h"

#include <string.h>

#include "dds/xml/Dds.h"
#include "dds/xml/FileInfoList.h"

namespace {

using ParserParse = ParserHarness;

TEST_F(ParserParse, TwoFilesWithOneLibraryNameMergeIntoOneLibrary)
{
    std::string first = writeFile("first.xml",
                                  "<dds>\n"
                                  "  <qos_library name=\"L\">\n"
                                  "    <qos_profile name=\"P1\"/>\n"
                                  "  </qos_library>\n"
                                  "</dds>\n");
    std::string second = writeFile("second.xml",
                                   "<dds>\n"
                                   "  <qos_library name=\"L\">\n"
                                   "    <qos_profile name=\"P2\" base_name=\"P1\"/>\n"
                                   "  </qos_library>\n"
                                   "</dds>\n");
    ASSERT_TRUE(parseFile(first)) << LogCapture::text();
    ASSERT_TRUE(parseFile(second)) << LogCapture::text();

    DDS_XMLObject *library = DDS_XMLObject_get_first_child(root_);
    ASSERT_NE(nullptr, library);
    EXPECT_STREQ("L", DDS_XMLObject_get_name(library));
    EXPECT_EQ(nullptr, DDS_XMLObject_get_next_sibling(library));

    DDS_XMLObject *p1 = find("L::P1");
    DDS_XMLObject *p2 = find("::L::P2");
    ASSERT_NE(nullptr, p1);
    ASSERT_NE(nullptr, p2);
    EXPECT_EQ(library, DDS_XMLObject_get_parent(p2));
    EXPECT_EQ(p1, DDS_XMLObject_get_base(p2));
    EXPECT_TRUE(log_.contains("Loading : " + first));
}

TEST_F(ParserParse, ALibraryThatDoesNotReopenCannotBeDeclaredTwice)
{
    ASSERT_TRUE(parseString("<dds><participant_library name=\"A\"/></dds>"));
    EXPECT_FALSE(parseString("<dds><participant_library name=\"A\"/></dds>"));
    EXPECT_TRUE(log_.contains("XML object could not be added to the DOM"));
    EXPECT_TRUE(log_.contains("Error parsing string\n"));
    /* The first document's library stays. */
    EXPECT_NE(nullptr, find("A"));
}

struct VersionCase {
    const char *rootTag;
    bool expectHint;
};

TEST_F(ParserParse, AVersionOtherThanOursIsNamedAfterAValidationFailure)
{
    static const VersionCase cases[] = {
        {"<dds version=\"5.3.1\">", true},
        {"<dds version=\"6.0.0\">", false},
        {"<dds>", false},
    };
    for (const VersionCase &c : cases) {
        log_.clear();
        std::string document = std::string(c.rootTag) + "\n  <qos_library name=\"L\">\n    <bogus/>\n" +
                               "  </qos_library>\n</dds>\n";
        EXPECT_FALSE(parseString(document)) << c.rootTag;
        EXPECT_TRUE(log_.contains("Parse error at line 3: Unexpected tag 'bogus'")) << LogCapture::text();
        EXPECT_EQ(c.expectHint,
                  log_.contains("ATTENTION: The version declared in this file (\"5.3.1\") is different from the "
                                "version of QEL Data Distribution Service (\"6.0.0\")"))
            << c.rootTag << LogCapture::text();
        EXPECT_EQ(c.expectHint, log_.contains("ATTENTION")) << c.rootTag;
    }
}

TEST_F(ParserParse, AWellFormedErrorGivesNoVersionHint)
{
    EXPECT_FALSE(parseString("<dds version=\"5.3.1\"><qos_library name=\"L\"></dds>"));
    EXPECT_FALSE(log_.contains("ATTENTION"));
}

TEST_F(ParserParse, OnlyDdsAndTypesMayBeTheRootElement)
{
    EXPECT_FALSE(parseString("<qos_library name=\"L\"/>"));
    EXPECT_TRUE(log_.contains("Unexpected root tag"));
}

TEST_F(ParserParse, TheLastVersionIsTheRootElementsAttribute)
{
    ASSERT_TRUE(parseString("<dds version=\"5.3.1\"><qos_library name=\"L\"/></dds>"));
    EXPECT_STREQ("5.3.1", DDS_XMLParser_get_last_xml_version(parser_));
}

struct DirectoryCase {
    const char *fileName;
    const char *directory; /* nullptr: none */
};

TEST_F(ParserParse, TheDirectoryOfTheFileIsKeptForIncludes)
{
    static const DirectoryCase cases[] = {
        {"dir/sub/file.xml", "dir/sub/"},
        {"file.xml", nullptr},
        {"C:\\x\\y.xml", "C:\\x\\"},
    };
    for (const DirectoryCase &c : cases) {
        log_.clear();
        /* None of them exists: the parse fails after the directory was taken. */
        EXPECT_EQ(nullptr, DDS_XMLParser_parse_from_file(parser_, nullptr, 0, c.fileName, nullptr));
        if (c.directory == nullptr) {
            EXPECT_EQ(nullptr, parser_->includeDirectories[0]) << c.fileName;
        } else {
            EXPECT_STREQ(c.directory, parser_->includeDirectories[0]) << c.fileName;
        }
        EXPECT_EQ(nullptr, parser_->includeDirectories[1]);
        EXPECT_TRUE(log_.contains(std::string("!open file: ") + c.fileName)) << LogCapture::text();
        EXPECT_TRUE(log_.contains("!assert file info\n"));
    }
    /* A string has no directory. */
    (void)parseString("<dds><qos_library name=\"L\"/></dds>");
    EXPECT_EQ(nullptr, parser_->includeDirectories[0]);
}

TEST_F(ParserParse, BadParameters)
{
    const char *pieces[] = {"<dds/>"};
    EXPECT_EQ(nullptr, DDS_XMLParser_parse_from_file(parser_, nullptr, 0, nullptr, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: self\n"));
    log_.clear();
    EXPECT_EQ(nullptr, DDS_XMLParser_parse_from_file(parser_, nullptr, 3, "x.xml", nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: dtd_str\n"));
    log_.clear();
    EXPECT_EQ(nullptr, DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 0, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: self\n"));
    log_.clear();
    EXPECT_EQ(nullptr, DDS_XMLParser_parse_from_string(parser_, nullptr, 2, pieces, 1, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: dtd_str\n"));
    log_.clear();
    DDS_XMLParser_freeDOM(parser_, nullptr);
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: DOM\n"));
}

TEST_F(ParserParse, TheLastDefaultMarkWins)
{
    ASSERT_TRUE(parseString("<dds><qos_library name=\"L\"><qos_profile name=\"A\" is_default_qos=\"true\"/>"
                            "</qos_library></dds>"));
    ASSERT_TRUE(parseString("<dds><qos_library name=\"M\"><qos_profile name=\"B\" is_default_qos=\"true\"/>"
                            "</qos_library></dds>"));
    EXPECT_EQ(find("M::B"), DDS_XMLDds_get_default_qos_profile((DDS_XMLDds *)root_));
    EXPECT_EQ(nullptr, DDS_XMLDds_get_default_participant_factory_profile((DDS_XMLDds *)root_));
}

class ParserIgnoringMarks : public ParserHarness {
protected:
    DDS_Boolean ignoreDefaultMarks() const override { return DDS_BOOLEAN_TRUE; }
};

TEST_F(ParserIgnoringMarks, DefaultMarksAreForgottenAfterEachParse)
{
    ASSERT_TRUE(parseString("<dds><qos_library name=\"L\"><qos_profile name=\"A\" is_default_qos=\"true\"/>"
                            "</qos_library></dds>"));
    EXPECT_EQ(nullptr, DDS_XMLDds_get_default_qos_profile((DDS_XMLDds *)root_));
}

TEST_F(ParserIgnoringMarks, ATypesDocumentHasNoMarksToForget)
{
    /* The root is then not a <dds> object: nothing may be written into it as if it were. */
    StandInTypeDefinitions types;
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_TRUE);
    ASSERT_NE(nullptr, parser);
    const char *pieces[] = {"<types/>"};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(nullptr, root) << LogCapture::text();
    EXPECT_STREQ("types", DDS_XMLObject_get_tag_name(root));
    DDS_XMLParser_freeDOM(parser, root);
    DDS_XMLParser_delete(parser);
}

} // namespace

#include <string>

#include <gtest/gtest.h>

#include "xmlutils/XmlUtilsTestSupport.h"

struct DuplicateNameCase {
    const char *text;
    bool accepted;
    const char *expectedLog; /* for refused texts */
};

static const DuplicateNameCase DUPLICATE_NAME_CASES[] = {
    /* Same tag, same name. */
    {"<dds>\n<qos_profile name=\"p\"/>\n<qos_profile name=\"p\"/>\n</dds>", false,
     "line=3: an element with name=p already exists\n"},
    /* Different tags count too. */
    {"<dds>\n<qos_library name=\"x\"/>\n<other/>\n<qos_profile name=\"x\"/>\n</dds>", false,
     "line=4: an element with name=x already exists\n"},
    /* Schema and stylesheet prefixes are exempt. */
    {"<xs:schema xmlns:xs=\"urn:s\"><xs:element name=\"e\"/><xs:element name=\"e\"/></xs:schema>", true, nullptr},
    {"<xsl:t xmlns:xsl=\"urn:t\"><xsl:v name=\"e\"/><xsl:v name=\"e\"/></xsl:t>", true, nullptr},
    /* Only siblings are compared. */
    {"<dds><a name=\"n\"><b name=\"n\"/></a><c name=\"m\"/></dds>", true, nullptr},
    /* Distinct names and nameless siblings are fine. */
    {"<dds><a name=\"n\"/><a name=\"m\"/><a/><a/></dds>", true, nullptr},
};

TEST(ParserDuplicateName, SiblingsWithTheSameNameStopTheParse)
{
    for (const DuplicateNameCase &c : DUPLICATE_NAME_CASES) {
        XmlUtilsLogCapture log;
        QELXMLUTILSObject *root = nullptr;
        QELBool parsed = QELXMLUTILSParser_parseString(&root, c.text);
        EXPECT_EQ(parsed != QEL_FALSE, c.accepted) << c.text;
        if (c.accepted) {
            ASSERT_NE(root, nullptr);
            QELXMLUTILSObject_deleteNode(root);
            continue;
        }
        EXPECT_EQ(root, nullptr);
        const std::string &logged = XmlUtilsLogCapture::text();
        EXPECT_NE(logged.find(c.expectedLog), std::string::npos) << logged;
        EXPECT_NE(logged.find("!parse 'end of chunk' (reason=42)"), std::string::npos) << logged;
    }
}

TEST(ParserDuplicateName, DuplicateInALaterPieceFailsThatPiece)
{
    const char *pieces[] = {"<dds><a name=\"n\"/>", "<b name=\"n\"/>", "</dds>"};
    XmlUtilsLogCapture log;
    QELXMLUTILSObject *root = nullptr;
    EXPECT_FALSE(QELXMLUTILSParser_parseStringArray(&root, pieces, 3));
    EXPECT_EQ(root, nullptr);
    const std::string &logged = XmlUtilsLogCapture::text();
    EXPECT_NE(logged.find("line=1: an element with name=n already exists"), std::string::npos) << logged;
    EXPECT_NE(logged.find("(reason=42)"), std::string::npos) << logged;
}

/* libxml2 keeps no line above 65535 in a node: a duplicate further down is still reported at its own line. */
TEST(ParserDuplicateName, DuplicatePastLine65535NamesItsOwnLine)
{
    std::string text = "<dds>\n";
    for (int i = 0; i < 70000; ++i) {
        text += "<a/>\n";
    }
    text += "<b name=\"n\"/>\n<b name=\"n\"/>\n</dds>";
    XmlUtilsLogCapture log;
    QELXMLUTILSObject *root = nullptr;
    EXPECT_FALSE(QELXMLUTILSParser_parseString(&root, text.c_str()));
    EXPECT_EQ(root, nullptr);
    const std::string &logged = XmlUtilsLogCapture::text();
    EXPECT_NE(logged.find("line=70003: an element with name=n already exists"), std::string::npos) << logged;
}

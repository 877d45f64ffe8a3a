#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "xmlutils/XmlUtilsTestSupport.h"

/* The root's children, elements as their tag and processing instructions as "?data". */
static std::vector<std::string> QELXMLUTILSTest_children(QELXMLUTILSObject *root)
{
    std::vector<std::string> seen;
    for (xmlNodePtr child = root->node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            seen.push_back((const char *)child->name);
        } else if (child->type == XML_PI_NODE) {
            seen.push_back(std::string("?") + (const char *)child->content);
        }
    }
    return seen;
}

TEST(ParserMerge, DifferentRootTagChangesNothing)
{
    ParsedTree tree("<dds><a/></dds>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *before = tree.root();
    XmlUtilsLogCapture log;
    EXPECT_FALSE(QELXMLUTILSParser_parseString(tree.rootReference(), "<types><b/></types>"));
    EXPECT_EQ(tree.root(), before);
    EXPECT_EQ(QELXMLUTILSTest_children(tree.root()), (std::vector<std::string>{"a"}));
    EXPECT_NE(XmlUtilsLogCapture::text().find("invalid element's root tag\n"), std::string::npos);
}

TEST(ParserMerge, SameRootTagAppendsCopiesOfTopLevelElements)
{
    ParsedTree tree("<dds><a/></dds>");
    ASSERT_TRUE(tree.parsed());
    ASSERT_TRUE(QELXMLUTILSParser_parseString(tree.rootReference(),
                                              "<dds attr=\"ignored\">text<b><c>deep</c></b><!-- x --><d/></dds>"));
    EXPECT_EQ(QELXMLUTILSTest_children(tree.root()), (std::vector<std::string>{"a", "b", "d"}));
    QELXMLUTILSObject *b = QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChild(b)), "deep");
    EXPECT_EQ(xmlHasProp(tree.root()->node, BAD_CAST "attr"), nullptr);
}

TEST(ParserMerge, FilePathInstructionBracketsTheCopies)
{
    ParsedTree tree("<dds><a/></dds>");
    ASSERT_TRUE(tree.parsed());
    ASSERT_TRUE(QELXMLUTILSParser_parseString(tree.rootReference(),
                                              "<dds><?qel-filepath /tmp/x.xml?><b/><c/></dds>"));
    EXPECT_EQ(QELXMLUTILSTest_children(tree.root()),
              (std::vector<std::string>{"a", "?/tmp/x.xml", "b", "c", "?END-OF-XML-FRAGMENT"}));
}

TEST(ParserMerge, EmptyAddedRootMergesNothing)
{
    ParsedTree tree("<dds><a/></dds>");
    ASSERT_TRUE(tree.parsed());
    EXPECT_TRUE(QELXMLUTILSParser_parseString(tree.rootReference(), "<dds/>"));
    EXPECT_EQ(QELXMLUTILSTest_children(tree.root()), (std::vector<std::string>{"a"}));
}

TEST(ParserMerge, ADocumentOfVeryManyTopLevelElementsMergesWhole)
{
    static const int COUNT = 300000;
    std::string text = "<dds>";
    for (int i = 0; i < COUNT; ++i) {
        text += "<a/>";
    }
    text += "<last/></dds>";
    ParsedTree tree("<dds><first/></dds>");
    ASSERT_TRUE(tree.parsed());
    ASSERT_TRUE(QELXMLUTILSParser_parseString(tree.rootReference(), text.c_str()));
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(tree.root()), COUNT + 2);
    EXPECT_STREQ((const char *)xmlLastElementChild(tree.root()->node)->name, "last");
}

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "xmlutils/ObjectI.h"
#include "xmlutils/XmlUtilsTestSupport.h"

TEST(ObjectCopy, OverrideTextReplacesTheElementTextAndTravelsWithACopy)
{
    ParsedTree tree("<dds><a>own<b>inner</b></a><target/></dds>");
    ASSERT_TRUE(tree.parsed());
    xmlNodePtr aNode = xmlFirstElementChild(tree.root()->node);
    ASSERT_NE(aNode, nullptr);
    QELXMLUTILSObject *a = QELXMLUTILSObject_new(aNode, "replaced", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(a), "replaced");

    QELXMLUTILSObject *target = QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "target");
    ASSERT_NE(target, nullptr);
    QELXMLUTILSObject *copy = QELXMLUTILSObject_copyAsChild(target, a);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->node, a->node);
    EXPECT_EQ(copy->node->parent, target->node);
    EXPECT_STREQ(QELXMLUTILSObject_getText(copy), "replaced");
    /* The copy is deep, and its nodes have wrappers of their own. */
    QELXMLUTILSObject *innerCopy = QELXMLUTILSObject_getFirstChild(copy);
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(innerCopy), "inner");
    EXPECT_NE(innerCopy, QELXMLUTILSObject_getFirstChild(a));
}

TEST(ObjectCopy, OverrideFlagWithoutTextKeepsTheElementText)
{
    ParsedTree tree("<dds><a>own</a></dds>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *a = QELXMLUTILSObject_new(xmlFirstElementChild(tree.root()->node), nullptr, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->overrideFlag, 0);
    EXPECT_STREQ(QELXMLUTILSObject_getText(a), "own");
}

TEST(ObjectCopy, ProcessingInstructionIsAppendedAsLastChild)
{
    ParsedTree tree("<dds><a/></dds>");
    ASSERT_TRUE(tree.parsed());
    ASSERT_TRUE(QELXMLUTILSObject_addProcessingInstruction(tree.root(), "qel-filepath", "/x.xml"));
    xmlNodePtr last = xmlGetLastChild(tree.root()->node);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, XML_PI_NODE);
    EXPECT_STREQ((const char *)last->name, "qel-filepath");
    EXPECT_STREQ((const char *)last->content, "/x.xml");
}

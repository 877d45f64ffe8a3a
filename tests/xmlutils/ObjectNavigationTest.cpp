#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "xmlutils/XmlUtilsTestSupport.h"

static const char NAVIGATION_TEXT[] =
    "<root>\n"
    "  <a>first</a>\n"
    "  <!-- a comment -->\n"
    "  <b>\n"
    "    <c/>\n"
    "  </b>\n"
    "  text between\n"
    "  <a>second</a>\n"
    "</root>\n";

TEST(ObjectNavigation, FirstChildWithTagFindsTheFirstDirectMatch)
{
    ParsedTree tree(NAVIGATION_TEXT);
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *a = QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "a");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(a), "first");
    EXPECT_EQ(xmlGetLineNo(a->node), 2);
    /* Only direct children are searched; the tag is compared exactly. */
    EXPECT_EQ(QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "c"), nullptr);
    EXPECT_EQ(QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "A"), nullptr);
    EXPECT_EQ(QELXMLUTILSObject_getFirstChildWithTag(tree.root(), nullptr), nullptr);
}

TEST(ObjectNavigation, SiblingWalkVisitsElementsOnlyInOrderWithTheirLines)
{
    ParsedTree tree(NAVIGATION_TEXT);
    ASSERT_TRUE(tree.parsed());
    std::vector<std::string> tags;
    std::vector<long> lines;
    for (QELXMLUTILSObject *child = QELXMLUTILSObject_getFirstChild(tree.root()); child != nullptr;
         child = QELXMLUTILSObject_getNextSibling(child)) {
        tags.push_back(QELXMLUTILSObject_getTagName(child));
        lines.push_back(xmlGetLineNo(child->node));
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(lines, (std::vector<long>{2, 4, 8}));
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(tree.root()), 3);
}

TEST(ObjectNavigation, EachNodeHasOneWrapper)
{
    ParsedTree tree(NAVIGATION_TEXT);
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *first = QELXMLUTILSObject_getFirstChild(tree.root());
    EXPECT_EQ(QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "a"), first);
    EXPECT_EQ(first->node->_private, first);
}

TEST(ObjectNavigation, LeafHasNoChildren)
{
    ParsedTree tree("<r><leaf>v</leaf></r>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *leaf = QELXMLUTILSObject_getFirstChild(tree.root());
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(leaf), 0);
    EXPECT_EQ(QELXMLUTILSObject_getFirstChild(leaf), nullptr);
    EXPECT_EQ(QELXMLUTILSObject_getNextSibling(leaf), nullptr);
}

TEST(ObjectNavigation, NamesAndFullyQualifiedNames)
{
    ParsedTree tree("<lib name=\"lib\"><p name=\"p\"><x/><q name=\"q\"/></p></lib>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *p = QELXMLUTILSObject_getFirstChild(tree.root());
    ASSERT_NE(p, nullptr);
    QELXMLUTILSObject *x = QELXMLUTILSObject_getFirstChild(p);
    ASSERT_NE(x, nullptr);
    QELXMLUTILSObject *q = QELXMLUTILSObject_getNextSibling(x);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(tree.root()->fullyQualifiedName, "lib");
    EXPECT_STREQ(p->fullyQualifiedName, "lib::p");
    EXPECT_STREQ(x->fullyQualifiedName, "::");
    char anonymous[64];
    snprintf(anonymous, sizeof(anonymous), "anonymous_%p", (void *)x->node);
    EXPECT_STREQ(x->name, anonymous);
    EXPECT_STREQ(q->fullyQualifiedName, "lib::p::q");
}

TEST(ObjectNavigation, AnonymousRootHasAnEmptyScopedName)
{
    ParsedTree tree("<dds><p name=\"p\"/></dds>");
    ASSERT_TRUE(tree.parsed());
    EXPECT_STREQ(tree.root()->fullyQualifiedName, "");
    EXPECT_STREQ(QELXMLUTILSObject_getFirstChild(tree.root())->fullyQualifiedName, "::p");
}

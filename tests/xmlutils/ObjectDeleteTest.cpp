#include <gtest/gtest.h>
#include <libxml/tree.h>

#include "xmlutils/XmlUtilsTestSupport.h"

TEST(ObjectDelete, InnerElementGoesWithItsSubtreeOnly)
{
    ParsedTree tree("<r><a><x/><y/></a><b/></r>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *a = QELXMLUTILSObject_getFirstChild(tree.root());
    ASSERT_NE(a, nullptr);
    /* Wrap the grandchildren so that their wrappers must go as well. */
    ASSERT_NE(QELXMLUTILSObject_getNextSibling(QELXMLUTILSObject_getFirstChild(a)), nullptr);
    QELXMLUTILSObject_deleteNode(a);
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(tree.root()), 1);
    EXPECT_STREQ(QELXMLUTILSObject_getTagName(QELXMLUTILSObject_getFirstChild(tree.root())), "b");
}

TEST(ObjectDelete, RootFreesDocumentAndEveryWrapper)
{
    QELXMLUTILSObject *root = nullptr;
    ASSERT_TRUE(QELXMLUTILSParser_parseString(&root, "<r><a><b><c/></b></a></r>"));
    QELXMLUTILSObject *a = QELXMLUTILSObject_getFirstChild(root);
    QELXMLUTILSObject *b = QELXMLUTILSObject_getFirstChild(a);
    ASSERT_NE(QELXMLUTILSObject_getFirstChild(b), nullptr);
    /* Leak checking of the sanitizer build tells whether anything stayed behind. */
    QELXMLUTILSObject_deleteNode(root);
}

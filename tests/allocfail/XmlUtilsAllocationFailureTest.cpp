#include <string>

#include <gtest/gtest.h>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "xmlutils/Object.h"
#include "xmlutils/Parser.h"

namespace {

int XmlUtilsAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

/*
 * Tag, name and text of every element, walked through the wrappers as a
 * reader of the tree walks it; false when the walk could not reach every
 * child an element has (a wrapper could not be made).
 */
bool XmlUtilsAllocationFailureTest_render(QELXMLUTILSObject *element, std::string *text)
{
    const char *tag = QELXMLUTILSObject_getTagName(element);
    if (tag == nullptr) {
        return false;
    }
    std::string name = element->name;
    *text += std::string("(") + tag + (name.rfind("anonymous_", 0) == 0 ? std::string() : " name=" + name) + " '" +
             QELXMLUTILSObject_getText(element) + "'";
    int reached = 0;
    for (QELXMLUTILSObject *child = QELXMLUTILSObject_getFirstChild(element); child != nullptr;
         child = QELXMLUTILSObject_getNextSibling(child)) {
        if (!XmlUtilsAllocationFailureTest_render(child, text)) {
            return false;
        }
        ++reached;
    }
    *text += ")";
    return reached == QELXMLUTILSObject_getChildCount(element);
}

const char DOCUMENT[] = "<dds>\n"
                        "  <qos_library name=\"Library\">\n"
                        "    <qos_profile name=\"Profile\" base_name=\"Other\">\n"
                        "      <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth> 10 </depth></history>\n"
                        "      <text>a &amp; b</text><empty/>\n"
                        "    </qos_profile>\n"
                        "  </qos_library>\n"
                        "</dds>\n";

class XmlUtilsAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { QELLog_setPrintFunction(XmlUtilsAllocationFailureTest_dropLine); }
    void TearDown() override { QELLog_setPrintFunction(QELLog_getDefaultPrintFunction()); }
};

/*
 * Parsing a document and walking its tree, each allocation failing in turn
 * (the library's own through the heap adaptors too): the parse fails with
 * nothing made, or the walk ends short and says so, or the tree is the
 * document's, every name and text in place.
 */
TEST_F(XmlUtilsAllocationFailure, ParseAndWalkGiveTheWholeDocumentOrAFailure)
{
    std::string expected;
    QELXMLUTILSObject *root = nullptr;
    ASSERT_TRUE(QELXMLUTILSParser_parseString(&root, DOCUMENT));
    ASSERT_TRUE(XmlUtilsAllocationFailureTest_render(root, &expected));
    QELXMLUTILSObject_deleteNode(root);
    ASSERT_EQ(expected, "(dds ''(qos_library name=Library ''(qos_profile name=Profile ''(history ''(kind "
                        "'KEEP_LAST_HISTORY_QOS')(depth '10'))(text 'a & b')(empty ''))))");

    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            QELXMLUTILSObject *tree = nullptr;
            std::string rendered;
            FailingHeapScope scope(k, exhausted);
            bool parsed = QELXMLUTILSParser_parseString(&tree, DOCUMENT);
            bool whole = parsed && XmlUtilsAllocationFailureTest_render(tree, &rendered);
            bool hit = scope.end();
            if (!parsed) {
                EXPECT_EQ(tree, nullptr) << "allocation " << k;
            }
            if (whole) {
                EXPECT_EQ(rendered, expected) << "allocation " << k << (exhausted ? " on" : "");
            }
            if (tree != nullptr) {
                /* The walk that ended short is taken up again once memory is back. */
                std::string again;
                EXPECT_TRUE(XmlUtilsAllocationFailureTest_render(tree, &again)) << "allocation " << k;
                EXPECT_EQ(again, expected) << "allocation " << k;
                QELXMLUTILSObject_deleteNode(tree);
            }
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 10u);
    }
}

/*
 * Merging a second document into a loaded tree, each allocation failing in
 * turn: the tree takes every top-level element of the second document, or
 * the merge fails and the tree is as it was.
 */
TEST_F(XmlUtilsAllocationFailure, MergeIntoALoadedTreeIsWholeOrNothing)
{
    const char *second = "<dds><qos_library name=\"Second\"><qos_profile name=\"S\"><history><depth>3</depth>"
                         "</history></qos_profile></qos_library><types><struct name=\"T\"/></types></dds>";
    std::string before;
    std::string merged;
    QELXMLUTILSObject *root = nullptr;
    ASSERT_TRUE(QELXMLUTILSParser_parseString(&root, DOCUMENT));
    ASSERT_TRUE(XmlUtilsAllocationFailureTest_render(root, &before));
    ASSERT_TRUE(QELXMLUTILSParser_parseString(&root, second));
    ASSERT_TRUE(XmlUtilsAllocationFailureTest_render(root, &merged));
    QELXMLUTILSObject_deleteNode(root);
    ASSERT_NE(merged, before);

    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            QELXMLUTILSObject *tree = nullptr;
            EXPECT_TRUE(QELXMLUTILSParser_parseString(&tree, DOCUMENT));
            QELXMLUTILSObject *kept = tree;
            FailingHeapScope scope(k, exhausted);
            bool parsed = QELXMLUTILSParser_parseString(&tree, second);
            bool hit = scope.end();
            EXPECT_EQ(tree, kept);
            std::string rendered;
            EXPECT_TRUE(XmlUtilsAllocationFailureTest_render(tree, &rendered)) << "allocation " << k;
            EXPECT_EQ(rendered, parsed ? merged : before) << "allocation " << k << (exhausted ? " on" : "");
            QELXMLUTILSObject_deleteNode(tree);
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 10u);
    }
}

} // namespace

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include "xmlutils/ObjectI.h"
#include "xmlutils/ParserI.h"
#include "xmlutils/XmlUtilsTestSupport.h"

TEST(ParserParseString, BuildsTreeWhoseRootTheReferenceReceives)
{
    ParsedTree tree("<datawriter_qos>\n  <history>\n    <kind>KEEP_LAST</kind>\n  </history>\n</datawriter_qos>\n");
    ASSERT_TRUE(tree.parsed());
    ASSERT_NE(tree.root(), nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getTagName(tree.root()), "datawriter_qos");
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(tree.root()), 1);
}

TEST(ParserParseString, TextIsTrimmedAndAbsentTextIsEmpty)
{
    ParsedTree tree("<r><value>  12 \n</value><empty/><nested><x>1</x></nested></r>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *value = QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "value");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(value), "12");
    /* The text node in the tree is shortened too. */
    EXPECT_STREQ((const char *)value->node->children->content, "12");
    QELXMLUTILSObject *empty = QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(empty), "");
    QELXMLUTILSObject *nested = QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "nested");
    ASSERT_NE(nested, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(nested), "");
}

TEST(ParserParseString, EntityReferencesAndCdataAreDeliveredResolved)
{
    ParsedTree tree("<r><a>x &amp; &lt;y&gt;</a><b><![CDATA[ <raw> ]]></b></r>");
    ASSERT_TRUE(tree.parsed());
    EXPECT_STREQ(QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "a")), "x & <y>");
    EXPECT_STREQ(QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChildWithTag(tree.root(), "b")), "<raw>");
}

TEST(ParserParseString, PiecesAreReadAsOneDocument)
{
    const char *pieces[] = {"<r><a>fi", "rst</a>", "<b>second</b></r>"};
    QELXMLUTILSObject *root = nullptr;
    ASSERT_TRUE(QELXMLUTILSParser_parseStringArray(&root, pieces, 3));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChildWithTag(root, "a")), "first");
    EXPECT_STREQ(QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChildWithTag(root, "b")), "second");
    QELXMLUTILSObject_deleteNode(root);
}

/*
 * libxml2 stops a push parse that has more than ten million characters
 * of input before it at once. A longer document, whole or in pieces,
 * still parses: its first element's text ends in a two-byte character
 * that straddles the first mebibyte, and it keeps every element; the
 * same document cut short still fails.
 */
TEST(ParserParseString, DocumentsOfMoreThanTenMillionCharactersParse)
{
    const size_t mebibyte = 1u << 20;
    const std::string head = "<r><e>" + std::string(mebibyte - 1 - strlen("<r><e>"), 'a') + "\xc3\xa9</e>";
    std::string body;
    for (int i = 0; i < 10000; ++i) {
        body += "<e>" + std::string(1000, 'b') + "</e>";
    }
    const std::string tail = "<last>end</last></r>";
    ASSERT_GT(head.size() + body.size() + tail.size(), 10000000u);
    const std::string whole = head + body + tail;
    const std::string rest = body + tail;
    const std::string cut = head + body;
    struct Case {
        const char *name;
        std::vector<const char *> pieces;
        bool parses;
    };
    const Case cases[] = {
        {"whole", {whole.c_str()}, true},
        {"head and the rest", {head.c_str(), rest.c_str()}, true},
        {"cut short", {cut.c_str()}, false},
    };
    XmlUtilsLogCapture log;
    for (const Case &c : cases) {
        QELXMLUTILSObject *root = nullptr;
        ASSERT_EQ(QELXMLUTILSParser_parseStringArray(&root, c.pieces.data(), (int)c.pieces.size()), c.parses) << c.name;
        if (!c.parses) {
            EXPECT_EQ(root, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(QELXMLUTILSObject_getChildCount(root), 10002) << c.name;
        const char *first = QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChildWithTag(root, "e"));
        EXPECT_EQ(strlen(first), mebibyte - strlen("<r><e>") + 1) << c.name;
        EXPECT_STREQ(first + strlen(first) - 2, "\xc3\xa9") << c.name;
        EXPECT_STREQ(QELXMLUTILSObject_getText(QELXMLUTILSObject_getFirstChildWithTag(root, "last")), "end") << c.name;
        QELXMLUTILSObject_deleteNode(root);
    }
}

TEST(ParserParseString, MalformedTextFailsAndLeavesTheReferenceAlone)
{
    static const char *const MALFORMED[] = {
        "<r><a></r>", "<r>", "", "not xml at all", "<r></r><second/>", "<r a='1' a='2'/>",
    };
    XmlUtilsLogCapture log;
    for (const char *text : MALFORMED) {
        QELXMLUTILSObject *root = nullptr;
        EXPECT_FALSE(QELXMLUTILSParser_parseString(&root, text)) << text;
        EXPECT_EQ(root, nullptr) << text;
    }
    EXPECT_NE(XmlUtilsLogCapture::text().find("!parse 'end of chunk' (reason="), std::string::npos);
}

TEST(ParserParseString, FailedParseKeepsAnExistingTree)
{
    ParsedTree tree("<r><a/></r>");
    ASSERT_TRUE(tree.parsed());
    QELXMLUTILSObject *before = tree.root();
    XmlUtilsLogCapture log;
    EXPECT_FALSE(QELXMLUTILSParser_parseString(tree.rootReference(), "<r><b></r>"));
    EXPECT_EQ(tree.root(), before);
    EXPECT_EQ(QELXMLUTILSObject_getChildCount(tree.root()), 1);
}

TEST(ParserParseString, LibraryAllocatesThroughTheProgramHeap)
{
    ParsedTree tree("<r/>");
    ASSERT_TRUE(tree.parsed());
    xmlFreeFunc freeFunction = nullptr;
    xmlMallocFunc mallocFunction = nullptr;
    xmlReallocFunc reallocFunction = nullptr;
    xmlStrdupFunc strdupFunction = nullptr;
    ASSERT_EQ(xmlMemGet(&freeFunction, &mallocFunction, &reallocFunction, &strdupFunction), 0);
    EXPECT_EQ(freeFunction, &QELXMLUTILS_free);
    EXPECT_EQ(mallocFunction, &QELXMLUTILS_malloc);
    EXPECT_EQ(reallocFunction, &QELXMLUTILS_realloc);
    EXPECT_EQ(strdupFunction, &QELXMLUTILS_memStrdup);
}

TEST(ParserParseString, NamesAreNotKeptInADictionary)
{
    ParsedTree tree("<r><child/></r>");
    ASSERT_TRUE(tree.parsed());
    EXPECT_EQ(tree.root()->node->doc->dict, nullptr);
}

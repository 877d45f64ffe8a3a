#include <expat.h>

#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "xml/DtdParser.h"

namespace {

/* A name leaf of a content model. */
XML_cp nameLeaf(const char *name)
{
    XML_cp leaf = {};
    leaf.type = XML_CTYPE_NAME;
    leaf.quant = XML_CQUANT_NONE;
    leaf.name = const_cast<char *>(name);
    return leaf;
}

/* A group of the given children. */
XML_cp group(XML_cp *children, unsigned int count)
{
    XML_cp node = {};
    node.type = XML_CTYPE_SEQ;
    node.quant = XML_CQUANT_NONE;
    node.numchildren = count;
    node.children = children;
    return node;
}

TEST(DtdContentDepth, FirstMatchInDocumentOrderWhateverTheGroups)
{
    /* (((a) , b) , a , (c)) : the first a is the one inside the inner groups. */
    XML_cp innermost[] = {nameLeaf("a")};
    XML_cp inner[] = {group(innermost, 1), nameLeaf("b")};
    XML_cp last[] = {nameLeaf("c")};
    XML_cp top[] = {group(inner, 2), nameLeaf("a"), group(last, 1)};
    XML_cp model = group(top, 3);

    EXPECT_EQ(QELXMLDtdContent_findChild(&model, "a"), &innermost[0]);
    EXPECT_EQ(QELXMLDtdContent_findChild(&model, "b"), &inner[1]);
    EXPECT_EQ(QELXMLDtdContent_findChild(&model, "c"), &last[0]);
    EXPECT_EQ(QELXMLDtdContent_findChild(&model, "d"), nullptr);
    XML_cp empty = group(nullptr, 0);
    EXPECT_EQ(QELXMLDtdContent_findChild(&empty, "a"), nullptr);
}

/* A document may name its own DTD: the nesting of its groups must never decide the stack depth. */
TEST(DtdContentDepth, GroupsNestedDeeperThanAnyStackAreSearched)
{
    const unsigned int depth = 1000000;
    std::vector<XML_cp> groups(depth);
    XML_cp leaves[] = {nameLeaf("x"), nameLeaf("deep")};
    for (unsigned int i = 0; i + 1 < depth; ++i) {
        groups[i] = group(&groups[i + 1], 1);
    }
    groups[depth - 1] = group(leaves, 2);
    EXPECT_EQ(QELXMLDtdContent_findChild(&groups[0], "deep"), &leaves[1]);
    EXPECT_EQ(QELXMLDtdContent_findChild(&groups[0], "missing"), nullptr);
}

class DtdContentDepthParse : public XmlParserFixture {};

TEST_F(DtdContentDepthParse, DocumentsAreCheckedAgainstADeeplyNestedModel)
{
    const int depth = 300000;
    std::string dtd = "<!ELEMENT root " + std::string(depth, '(') + "item";
    for (int i = 0; i < depth; ++i) {
        dtd += ")*";
    }
    dtd += ">\n<!ELEMENT item (#PCDATA)>\n<!ELEMENT lib EMPTY>\n";
    const char *const pieces[] = {dtd.c_str()};

    struct Case {
        const char *document;
        bool valid;
    } const cases[] = {
        {"<root><item>t</item><item/></root>", true},
        {"<root>\n<lib/></root>", false},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        QELXMLObject *root = parseString(c.document, nullptr, pieces, 1);
        EXPECT_EQ(root != nullptr, c.valid) << c.document << XmlLogCapture::text();
        if (!c.valid) {
            EXPECT_TRUE(log_.contains("Parse error at line 2: Unexpected tag 'lib'")) << XmlLogCapture::text();
        }
        freeTree(root);
    }
}

}  // namespace

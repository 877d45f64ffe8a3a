#include <expat.h>

#include <string>

#include "XmlTestSupport.h"
#include "xml/Dtd.h"
#include "xml/DtdParser.h"

namespace {

/* The element table stays as the last document's DTD left it, so a parse fills it for inspection. */
class DtdParserTest : public XmlParserFixture {
protected:
    void readProfileDtd()
    {
        QELXMLObject *root = parseString("<dds/>", nullptr, QELXMLDtd_g_qosProfilePieces,
                                         QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
        ASSERT_NE(root, nullptr) << XmlLogCapture::text();
        freeTree(root);
    }
    QELXMLDtdElement *element(const char *name) { return QELXMLDtdParser_findElement(&parser_.dtdParser, name); }
};

TEST_F(DtdParserTest, DeclarationsBecomeElementsWithTheirAttributesInOrder)
{
    readProfileDtd();
    EXPECT_EQ(parser_.dtdParser.elementTable.nodeCount, 497);

    QELXMLDtdElement *profile = element("qos_profile");
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(profile->model->name, "qos_profile");
    const char *expected[] = {"name", "base_name", "is_default_qos", "is_default_participant_factory_profile"};
    int index = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&profile->attributes); node != nullptr;
         node = REDAInlineListNode_getNext(node), ++index) {
        ASSERT_LT(index, 4);
        EXPECT_STREQ(((QELXMLDtdAttribute *)node)->name, expected[index]);
    }
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(QELXMLDtdElement_findAttribute(profile, "name")->required);
    EXPECT_FALSE(QELXMLDtdElement_findAttribute(profile, "base_name")->required);
    EXPECT_EQ(QELXMLDtdElement_findAttribute(profile, "Name"), nullptr);

    QELXMLDtdAttribute *version = QELXMLDtdElement_findAttribute(element("dds"), "version");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->type, "CDATA");
    EXPECT_STREQ(version->defaultValue, "6.0.0");
}

TEST_F(DtdParserTest, ChildrenAreFoundAtAnyDepthOfTheContentModel)
{
    readProfileDtd();
    /* (memory_management?, (register_type* | topic*), (publisher* | ... | participant_qos?)) */
    QELXMLDtdElement *participant = element("domain_participant");
    ASSERT_NE(participant, nullptr);
    for (const char *child : {"memory_management", "topic", "participant_qos", "data_reader"}) {
        EXPECT_NE(QELXMLDtdElement_findChild(participant, child), nullptr) << child;
    }
    EXPECT_EQ(QELXMLDtdElement_findChild(participant, "qos_profile"), nullptr);
    EXPECT_EQ(QELXMLDtdElement_findChild(element("sec"), "sec"), nullptr);
    EXPECT_EQ(element("sec")->model->type, XML_CTYPE_MIXED);
    EXPECT_EQ(element("include")->model->type, XML_CTYPE_EMPTY);
}

TEST_F(DtdParserTest, NamesTooLongForTheLookupAreNotDeclared)
{
    readProfileDtd();
    EXPECT_EQ(element(std::string(600, 'a').c_str()), nullptr);
    EXPECT_EQ(element("undeclared"), nullptr);
    for (const char *undeclared : {"domain_id", "type_name", "topics"}) {
        EXPECT_EQ(element(undeclared), nullptr) << undeclared;
    }
}

TEST_F(DtdParserTest, TheNextDocumentsDtdReplacesTheTable)
{
    readProfileDtd();
    const char *const small[] = {"<!ELEMENT root EMPTY>\n"};
    QELXMLObject *root = parseString("<root/>", nullptr, small, 1);
    ASSERT_NE(root, nullptr);
    freeTree(root);
    EXPECT_EQ(parser_.dtdParser.elementTable.nodeCount, 1);
    EXPECT_EQ(element("dds"), nullptr);
}

} // namespace

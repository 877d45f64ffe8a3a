#include <expat.h>

#include <string.h>

#include <string>
#include <vector>

#include "XmlTestSupport.h"
#include "xml/Dtd.h"
#include "xml/DtdParser.h"
#include "xml/XmlSkiplist.h"

namespace {

/* The element table stays as the last document's DTD left it, so a parse fills it for inspection. */
class DtdParserTest : public XmlParserFixture {
protected:
    void readProfileDtd()
    {
        QELXMLObject *root =
            parseString("<dds/>", nullptr, QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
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

/* An attribute keeps copies of what it is made from, an absent type or default staying absent. */
TEST(DtdAttribute, KeepsItsOwnCopiesOfNameTypeAndDefault)
{
    struct AttributeCase {
        const char *name;
        const char *type;
        const char *defaultValue;
        QELBool required;
    };
    const AttributeCase cases[] = {
        {"kind", "(a|b)", "a", QEL_TRUE}, {"id", "ID", nullptr, QEL_FALSE},  {"x", nullptr, nullptr, QEL_FALSE},
        {"v", "CDATA", "", QEL_FALSE},    {nullptr, "CDATA", "d", QEL_TRUE},
    };
    auto same = [](const char *expected, const char *actual, const char *given) {
        if (expected == nullptr) {
            EXPECT_EQ(actual, nullptr);
        } else {
            ASSERT_NE(actual, nullptr);
            EXPECT_STREQ(actual, expected);
            EXPECT_NE(actual, given);
        }
    };
    for (const AttributeCase &c : cases) {
        std::string name = c.name ? c.name : "", type = c.type ? c.type : "",
                    value = c.defaultValue ? c.defaultValue : "";
        QELXMLDtdAttribute *attribute =
            QELXMLDtdAttribute_new(c.name ? name.c_str() : nullptr, c.type ? type.c_str() : nullptr,
                                   c.defaultValue ? value.c_str() : nullptr, c.required);
        ASSERT_NE(attribute, nullptr);
        name.assign(name.size(), '#');
        type.assign(type.size(), '#');
        value.assign(value.size(), '#');
        same(c.name, attribute->name, name.c_str());
        same(c.type, attribute->type, type.c_str());
        same(c.defaultValue, attribute->defaultValue, value.c_str());
        EXPECT_EQ(attribute->required, c.required);
        QELXMLDtdAttribute_delete(attribute);
    }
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

/* Whatever a search remembers, each element answers every name and element as a walk of its model does. */
TEST_F(DtdParserTest, ChildSearchesAnswerAsTheWalkOfTheModel)
{
    readProfileDtd();
    std::vector<std::string> names = {"", "absent", "qos_profile_", "value"};
    for (REDASkiplistNode *node = QELXMLSkiplist_first(&parser_.dtdParser.elementTable); node != nullptr;
         node = QELXMLSkiplist_next(node)) {
        names.push_back(((QELXMLDtdElement *)QELXMLSkiplist_data(node))->model->name);
    }
    for (int round = 0; round < 2; ++round) {
        for (REDASkiplistNode *node = QELXMLSkiplist_first(&parser_.dtdParser.elementTable); node != nullptr;
             node = QELXMLSkiplist_next(node)) {
            const QELXMLDtdElement *parent = (const QELXMLDtdElement *)QELXMLSkiplist_data(node);
            for (const std::string &name : names) {
                ASSERT_EQ(QELXMLDtdElement_findChild(parent, name.c_str()),
                          QELXMLDtdContent_findChild(parent->model, name.c_str()))
                    << parent->model->name << " " << name << " round " << round;
            }
            for (REDASkiplistNode *other = QELXMLSkiplist_first(&parser_.dtdParser.elementTable); other != nullptr;
                 other = QELXMLSkiplist_next(other)) {
                const QELXMLDtdElement *child = (const QELXMLDtdElement *)QELXMLSkiplist_data(other);
                ASSERT_EQ(QELXMLDtdElement_allowsChild(parent, child) != QEL_FALSE,
                          QELXMLDtdContent_findChild(parent->model, child->model->name) != nullptr)
                    << parent->model->name << " " << child->model->name << " round " << round;
            }
        }
    }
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

/* The lookup takes names up to 511 characters: one of them is found, a longer one is not, declared or not. */
TEST_F(DtdParserTest, TheLongestNameTheLookupTakesIsFound)
{
    const std::string longest(511, 'e');
    const std::string text =
        "<!ELEMENT dds ANY>\n<!ELEMENT " + longest + " EMPTY>\n<!ELEMENT " + longest + "x EMPTY>\n";
    const char *const dtd[] = {text.c_str()};
    QELXMLObject *root = parseString("<dds/>", nullptr, dtd, 1);
    ASSERT_NE(root, nullptr) << XmlLogCapture::text();
    freeTree(root);
    EXPECT_EQ(parser_.dtdParser.elementTable.nodeCount, 3);
    QELXMLDtdElement *found = element(longest.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->model->name), longest);
    EXPECT_EQ(element((longest + "x").c_str()), nullptr);
    EXPECT_EQ(element(longest.substr(1).c_str()), nullptr);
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

TEST_F(DtdParserTest, EveryDocumentReadWithTheSameDtdGetsItsAttributeDefaults)
{
    const char *const dtd[] = {"<!ELEMENT root EMPTY>\n", "<!ATTLIST root name CDATA \"fromdtd\">\n"};
    for (int document = 0; document < 3; ++document) {
        XmlTest_events().clear();
        QELXMLObject *root = parseString("<root/>", nullptr, dtd, 2);
        ASSERT_NE(root, nullptr) << document << XmlLogCapture::text();
        freeTree(root);
        ASSERT_FALSE(XmlTest_events().empty());
        EXPECT_EQ(XmlTest_events().front(), "new root fromdtd") << document;
    }
    EXPECT_EQ(parser_.dtdParser.elementTable.nodeCount, 1);
}

TEST_F(DtdParserTest, LaterDocumentsSeeTheSameAttributeValuesAsTheFirst)
{
    struct Case {
        const char *dtd;
        const char *document;
        const char *expectedEvent;
    };
    const Case cases[] = {
        {"<!ELEMENT root EMPTY><!ATTLIST root name CDATA \"a&quot;b&lt;c&#10;d&amp;e&#9;f\">", "<root/>",
         "new root a\"b<c\nd&e\tf"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name CDATA #FIXED \"fixed\">", "<root/>", "new root fixed"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name NMTOKENS #IMPLIED>", "<root name='  a   b '/>", "new root a b"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name (x|y) 'y'>", "<root/>", "new root y"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name (x|y) #IMPLIED>", "<root name='  y  '/>", "new root y"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name CDATA 'first'><!ATTLIST root name CDATA 'second'>", "<root/>",
         "new root first"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name CDATA #IMPLIED><!ATTLIST root name CDATA 'second'>", "<root/>",
         "new root ?"},
        {"<!ENTITY e 'from-entity'><!ELEMENT root EMPTY><!ATTLIST root name CDATA '&e;'>", "<root/>",
         "new root from-entity"},
        {"<!ELEMENT root ANY><!ENTITY e 'text'>", "<root>&e;</root>", "new root ?"},
        {"<!ELEMENT root EMPTY><!ATTLIST root name CDATA \"a&#13;b\">", "<root/>", "new root a\rb"},
        /* Parameter entities: the text is read again for every document rather than kept. */
        {"<!ENTITY % type 'CDATA'><!ELEMENT root EMPTY><!ATTLIST root name %type; 'typed'>", "<root/>",
         "new root typed"},
    };
    for (const Case &c : cases) {
        const char *const dtd[] = {c.dtd};
        for (int document = 0; document < 3; ++document) {
            XmlTest_events().clear();
            XmlLogCapture::text().clear();
            QELXMLObject *root = parseString(c.document, nullptr, dtd, 1);
            ASSERT_NE(root, nullptr) << c.dtd << " " << document << XmlLogCapture::text();
            freeTree(root);
            ASSERT_FALSE(XmlTest_events().empty());
            std::string event = XmlTest_events().front();
            if (event.rfind("new root anonymous_", 0) == 0) {
                event = "new root ?";
            }
            EXPECT_EQ(event, c.expectedEvent) << c.dtd << " " << document;
        }
    }
}

/* A table kept from a compiled-in DTD serves only that DTD: any other one, compiled-in or not, is read anew. */
TEST_F(DtdParserTest, EachDocumentGetsTheTableOfItsOwnDtdWhateverCameBefore)
{
    const char *const own[] = {"<!ELEMENT dds (item)*>\n<!ELEMENT item EMPTY>\n<!ATTLIST dds version CDATA '1.2'>\n"};
    struct Step {
        const char *const *pieces;
        int pieceCount;
        const char *document;
        const char *declared;    /* found in the table after the parse */
        const char *notDeclared; /* not found */
        const char *version;     /* the dds version the document got from its DTD, or NULL */
    };
    const Step profile = {
        QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT, "<dds/>", "qos_profile", "item", "6.0.0"};
    const Step types = {
        QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT, "<types/>", "struct", "qos_profile", nullptr};
    const Step mine = {own, 1, "<dds/>", "item", "qos_profile", "1.2"};
    const Step steps[] = {profile, profile, mine, profile, types, types, profile, mine, mine, profile};
    int profileElements = -1;
    int index = 0;
    for (const Step &step : steps) {
        XmlLogCapture::text().clear();
        QELXMLObject *root = parseString(step.document, nullptr, step.pieces, step.pieceCount);
        /* The fixture has no class for a types root: that document stops after its DTD is read. */
        if (step.version != nullptr) {
            ASSERT_NE(root, nullptr) << index << XmlLogCapture::text();
        }
        EXPECT_FALSE(log_.contains("DTD")) << index << XmlLogCapture::text();
        freeTree(root);
        EXPECT_NE(element(step.declared), nullptr) << index;
        EXPECT_EQ(element(step.notDeclared), nullptr) << index;
        if (step.version != nullptr) {
            EXPECT_STREQ(QELXMLParser_getLastXmlVersion(&parser_), step.version) << index;
        }
        if (step.pieces == QELXMLDtd_g_qosProfilePieces) {
            if (profileElements < 0) {
                profileElements = parser_.dtdParser.elementTable.nodeCount;
            }
            EXPECT_EQ(parser_.dtdParser.elementTable.nodeCount, profileElements) << index;
        }
        ++index;
    }
}

TEST_F(DtdParserTest, PiecesRewrittenInPlaceAreReadAgain)
{
    /* Same array, same addresses and lengths: only the text tells the two DTDs apart. */
    char declaration[] = "<!ELEMENT root EMPTY>\n";
    const char *const dtd[] = {declaration};
    QELXMLObject *root = parseString("<root/>", nullptr, dtd, 1);
    ASSERT_NE(root, nullptr) << XmlLogCapture::text();
    freeTree(root);

    memcpy(declaration + strlen("<!ELEMENT "), "item", 4);
    XmlLogCapture::text().clear();
    EXPECT_EQ(parseString("<root/>", nullptr, dtd, 1), nullptr);
    EXPECT_TRUE(log_.contains("root")) << XmlLogCapture::text();
    EXPECT_NE(element("item"), nullptr);
    EXPECT_EQ(element("root"), nullptr);
}

/* Declarations the fast reader leaves to expat: a malformed one fails the document every time it is given. */
TEST_F(DtdParserTest, AMalformedDeclarationFailsEveryDocumentReadWithIt)
{
    const char *const dtds[] = {
        "<!ELEMENT a (#PCDATA | b c)*>\n",
        "<!ELEMENT a (#PCDATA | )*>\n",
        "<!ELEMENT a ()>\n",
        "<!ELEMENT a ((b c))>\n",
        "<!ELEMENT a(b)>\n",
        "<!ELEMENT a EMPTY>\n<!ATTLIST a w (x y) #IMPLIED>\n",
    };
    for (const char *text : dtds) {
        const char *const dtd[] = {text};
        for (int document = 0; document < 2; ++document) {
            XmlLogCapture::text().clear();
            QELXMLObject *root = parseString("<a/>", nullptr, dtd, 1);
            EXPECT_EQ(root, nullptr) << text << document;
            freeTree(root);
            EXPECT_FALSE(XmlLogCapture::text().empty()) << text << document;
        }
    }
}

TEST_F(DtdParserTest, ADtdThatFailedIsNotKeptForTheNextDocument)
{
    const char *const dtd[] = {"<!ELEMENT root EMPTY>\n<!ATTLIST nowhere a CDATA #IMPLIED>\n"};
    for (int document = 0; document < 2; ++document) {
        XmlLogCapture::text().clear();
        EXPECT_EQ(parseString("<root/>", nullptr, dtd, 1), nullptr) << document;
        EXPECT_TRUE(log_.contains("Element not found")) << document << XmlLogCapture::text();
    }
}

TEST_F(DtdParserTest, ADocumentWithItsOwnDeclarationsHasTheDtdReadForIt)
{
    /* An unresolved parameter entity in the internal subset stops expat from recording later attribute lists. */
    const char *const dtd[] = {"<!ELEMENT root EMPTY>\n<!ATTLIST root name CDATA #IMPLIED>\n"};
    const std::string plain = "<root name='a'/>";
    const std::string ownDeclarations = "<!DOCTYPE root [ %undeclared; ]>\n<root name='b'/>";

    QELXMLObject *fresh = parseString(ownDeclarations, nullptr, dtd, 1);
    std::string freshLog = XmlLogCapture::text();
    if (fresh != nullptr) {
        freeTree(fresh);
    }
    XmlLogCapture::text().clear();
    QELXMLObject *root = parseString(plain, nullptr, dtd, 1);
    ASSERT_NE(root, nullptr) << XmlLogCapture::text();
    freeTree(root);

    XmlLogCapture::text().clear();
    QELXMLObject *afterPlain = parseString(ownDeclarations, nullptr, dtd, 1);
    EXPECT_EQ(afterPlain != nullptr, fresh != nullptr);
    EXPECT_EQ(XmlLogCapture::text(), freshLog);
    if (afterPlain != nullptr) {
        freeTree(afterPlain);
    }
    EXPECT_NE(freshLog.find("Unexpected attribute 'name'"), std::string::npos) << freshLog;

    XmlLogCapture::text().clear();
    root = parseString(plain, nullptr, dtd, 1);
    EXPECT_NE(root, nullptr) << XmlLogCapture::text();
    if (root != nullptr) {
        freeTree(root);
    }
}

} // namespace

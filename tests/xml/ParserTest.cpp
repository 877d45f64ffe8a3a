#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

#include "XmlTestSupport.h"

namespace {

using Events = std::vector<std::string>;

class ParserTest : public XmlParserFixture {};

TEST_F(ParserTest, HandlersRunInDocumentOrderWithTrimmedTexts)
{
    QELXMLObject *root = parseString(
        "<root name='r'>\n"
        "  <item name='a'> text of a <inner>  inner text </inner> after inner </item>\n"
        "  <lib name='l'/>\n"
        "</root>\n");
    ASSERT_NE(root, nullptr);
    Events expected = {"new root r",          "new item a",      "start a inner", "end a inner [inner text]",
                       "end a item [after inner]", "new lib l", "end l lib",     "end r root"};
    EXPECT_EQ(XmlTest_events(), expected);
    EXPECT_EQ(parser_.context.state, QEL_XML_PARSE_STATE_SUCCEEDED);
    freeTree(root);
}

TEST_F(ParserTest, ObjectsCloseAtTheirOwnEndTagsAboveAndBelowTheDepthOfKeptTagHashes)
{
    /* Tags nested deeper than the kept hashes are hashed again at their end. */
    const int wrappers = QEL_XML_TAG_HASH_STACK_SIZE + 6;
    std::string document = "<root name='r'><item name='a'>";
    for (int i = 0; i < wrappers; ++i) {
        document += "<w>";
    }
    document += "<item name='b'><w>x</w></item>";
    for (int i = 0; i < wrappers; ++i) {
        document += "</w>";
    }
    document += "<item name='c'/></item></root>";
    QELXMLObject *root = parseString(document);
    ASSERT_NE(root, nullptr);
    const Events &events = XmlTest_events();
    ASSERT_EQ(events.size(), (size_t)(2 + 2 * wrappers + 4 + 4));
    Events deepest(events.begin() + 2 + wrappers, events.begin() + 2 + wrappers + 4);
    EXPECT_EQ(deepest, (Events{"new item b", "start b w", "end b w [x]", "end b item"}));
    Events last(events.end() - 4, events.end());
    EXPECT_EQ(last, (Events{"new item c", "end c item", "end a item", "end r root"}));
    EXPECT_EQ(events[2 + wrappers + 4], "end a w");
    freeTree(root);
}

TEST_F(ParserTest, OnlyRootClassesMayBeDocumentRoots)
{
    EXPECT_EQ(parseString("<item name='a'/>"), nullptr);
    EXPECT_TRUE(log_.contains("Parse error at line 1: Unexpected root tag"));

    QELXMLObject *root = parseString("<root name='r'/>");
    ASSERT_NE(root, nullptr);
    XmlLogCapture::text().clear();
    EXPECT_EQ(parseString("<item name='b'/>", root), nullptr);
    EXPECT_TRUE(log_.contains("Unexpected root tag"));
    freeTree(root);
}

TEST_F(ParserTest, ADocumentWithoutClassesNeedsAGivenRoot)
{
    EXPECT_EQ(parseString("<unknown><more/></unknown>"), nullptr);
    EXPECT_TRUE(log_.contains("error parsing XML string: there is not extension class to manage the root object"));

    QELXMLObject *root = parseString("<root name='r'/>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(parseString("<unknown/>", root), root);
    freeTree(root);
}

TEST_F(ParserTest, LaterDocumentsContinueTheRootAndReopenableObjects)
{
    QELXMLObject *root = parseString("<dds name='d'><lib name='l'><item name='a'/></lib></dds>");
    ASSERT_NE(root, nullptr);
    XmlTest_events().clear();
    ASSERT_EQ(parseString("<dds><lib name='l'><item name='b'/></lib><item/></dds>", root), root);

    /* No second root object and no second end handler for it; the library got its end handler again. */
    ASSERT_GE(XmlTest_events().size(), 4u);
    EXPECT_EQ(XmlTest_events()[0], "new item b");
    EXPECT_EQ(XmlTest_events()[2], "end l lib");
    for (const std::string &event : XmlTest_events()) {
        EXPECT_EQ(event.find("new dds"), std::string::npos);
        EXPECT_EQ(event.find("end d dds"), std::string::npos);
    }

    QELXMLObject *lib = QELXMLObject_lookup(root, "l");
    ASSERT_NE(lib, nullptr);
    EXPECT_TRUE(lib->reopened);
    EXPECT_NE(QELXMLObject_lookup(root, "l::a"), nullptr);
    EXPECT_NE(QELXMLObject_lookup(root, "l::b"), nullptr);

    /* The unnamed item: "anonymous_" + parser address + counter, then the object's own address. */
    QELXMLObject *anonymous = QELXMLObject_getNextSibling(lib);
    ASSERT_NE(anonymous, nullptr);
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "anonymous_%p_%d_", (void *)&parser_, parser_.anonymousCounter);
    EXPECT_EQ(std::string(QELXMLObject_getName(anonymous)).rfind(prefix, 0), 0u) << QELXMLObject_getName(anonymous);
    freeTree(root);
}

TEST_F(ParserTest, ASiblingOfTheSameNameThatCannotReopenFailsAndEarlierAdditionsStay)
{
    QELXMLObject *root = parseString("<dds name='d'><item name='a'/></dds>");
    ASSERT_NE(root, nullptr);
    XmlTest_events().clear();
    EXPECT_EQ(parseString("<dds><item name='c'/><item name='a'/></dds>", root), nullptr);
    EXPECT_TRUE(log_.contains("Parse error at line 1: XML object could not be added to the DOM"));
    EXPECT_NE(QELXMLObject_lookup(root, "c"), nullptr);
    EXPECT_NE(QELXMLObject_lookup(root, "a"), nullptr);
    EXPECT_EQ(QELXMLObject_getChildCount(root), 2);
    EXPECT_EQ(parser_.context.state, QEL_XML_PARSE_STATE_FAILED);
    freeTree(root);
}

TEST_F(ParserTest, ElementTextIsLimitedTo32767Characters)
{
    std::string fits = "<root name='r'>" + std::string(QEL_XML_PARSER_TEXT_MAX_LENGTH, 't') + "</root>";
    QELXMLObject *root = parseString(fits);
    ASSERT_NE(root, nullptr);
    freeTree(root);

    std::string tooLong = "<root name='r'>" + std::string(QEL_XML_PARSER_TEXT_MAX_LENGTH + 1, 't') + "</root>";
    EXPECT_EQ(parseString(tooLong), nullptr);
    EXPECT_TRUE(log_.contains("Internal error while parsing line 1: text too long"));

    /* Blanks count as well, before the text (where they are not kept) as after it, and after an inner element. */
    const size_t most = QEL_XML_PARSER_TEXT_MAX_LENGTH;
    struct Case {
        std::string text;
        bool fits;
    } const cases[] = {
        {std::string(most - 1, ' ') + "t", true},
        {std::string(most, ' ') + "t", false},
        {std::string(most, '\n'), true},
        {std::string(most + 1, '\n'), false},
        {std::string(most / 2, '\t') + "t" + std::string(most / 2, ' '), true},
        {std::string(most / 2, '\t') + "t" + std::string(most / 2 + 1, ' '), false},
        {"<item name='a'/>" + std::string(most - 1, ' ') + "t", true},
        {"<item name='a'/>" + std::string(most, ' ') + "t", false},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        root = parseString("<root name='r'>" + c.text + "</root>");
        EXPECT_EQ(root != nullptr, c.fits) << c.text.size();
        EXPECT_EQ(log_.contains("text too long"), !c.fits) << c.text.size();
        freeTree(root);
    }
}

TEST_F(ParserTest, PiecesAreOneDocumentEvenWhenTheyCutANameApart)
{
    QELXMLObject *root = parseString(std::vector<std::string>{"<root name='r'><it", "em name='a'/></ro", "ot>"});
    ASSERT_NE(root, nullptr);
    EXPECT_NE(QELXMLObject_lookup(root, "a"), nullptr);
    freeTree(root);
}

TEST_F(ParserTest, TheRootElementsVersionIsKeptUntilTheNextParse)
{
    QELXMLObject *root = parseString("<root name='r' version='5.3.1'><item name='a' version='9'/></root>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(QELXMLParser_getLastXmlVersion(&parser_), "5.3.1");
    freeTree(root);
    root = parseString("<root name='r'/>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(QELXMLParser_getLastXmlVersion(&parser_), nullptr);
    freeTree(root);
}

TEST_F(ParserTest, ReferencesInTextsAndAttributesAreExpanded)
{
    setenv("QEL_XML_TEST_NAME", "expandedName", 1);
    QELXMLObject *root = parseString("<root name='r'><item name='$(QEL_XML_TEST_NAME)'> [$(QEL_XML_TEST_NAME)] </item></root>");
    ASSERT_NE(root, nullptr);
    EXPECT_NE(QELXMLObject_lookup(root, "expandedName"), nullptr);
    EXPECT_EQ(XmlTest_events()[2], "end expandedName item [[expandedName]]");
    freeTree(root);

    EXPECT_EQ(parseString("<root name='r'>$(QEL_XML_TEST_UNSET_VARIABLE)</root>"), nullptr);
    EXPECT_TRUE(log_.contains("error expanding environment variable"));
    unsetenv("QEL_XML_TEST_NAME");
}

/* A reference is found past dollar signs of plain text, and only a dollar sign before a parenthesis makes one. */
TEST_F(ParserTest, TextReferencesAreFoundPastPlainDollarSigns)
{
    setenv("QEL_XML_TEST_NAME", "expandedName", 1);
    const struct {
        const char *text;
        const char *event;
    } cases[] = {
        {"a$b $$(QEL_XML_TEST_NAME)", "end a item [a$b $expandedName]"},
        {"cost $5 ($)", "end a item [cost $5 ($)]"},
        {"ends with $", "end a item [ends with $]"},
    };
    for (const auto &c : cases) {
        XmlTest_events().clear();
        QELXMLObject *root = parseString(std::string("<root name='r'><item name='a'>") + c.text + "</item></root>");
        ASSERT_NE(root, nullptr) << c.text;
        ASSERT_GE(XmlTest_events().size(), 3u);
        EXPECT_EQ(XmlTest_events()[2], c.event) << c.text;
        freeTree(root);
    }
    unsetenv("QEL_XML_TEST_NAME");
}

TEST_F(ParserTest, ObjectsOfAnIncludedDocumentAreMarked)
{
    QELXMLObject *root = parseString("<dds name='d'><item name='a'/></dds>");
    ASSERT_NE(root, nullptr);
    parser_.included = QEL_TRUE;
    ASSERT_EQ(parseString("<dds><item name='b'/></dds>", root), root);
    parser_.included = QEL_FALSE;
    EXPECT_FALSE(QELXMLObject_lookup(root, "a")->included);
    EXPECT_TRUE(QELXMLObject_lookup(root, "b")->included);
    EXPECT_FALSE(root->included);
    freeTree(root);
}

TEST_F(ParserTest, RegisteringATagTwiceKeepsTheFirstClass)
{
    QELXMLExtensionClass *second = XmlTest_newClass("item", QEL_TRUE, QEL_TRUE);
    EXPECT_TRUE(QELXMLParser_registerExtensionClass(&parser_, second));
    EXPECT_TRUE(log_.contains("QELXMLParser_registerExtensionClass: Extension class 'item' already exists"));
    EXPECT_NE(QELXMLParser_findExtensionClassI(&parser_, "item"), second);
    EXPECT_FALSE(QELXMLParser_findExtensionClassI(&parser_, "item")->root);
    QELXMLExtensionClass_delete(second);
}

TEST_F(ParserTest, UnregisteringReturnsTheClass)
{
    QELXMLExtensionClass *item = QELXMLParser_findExtensionClassI(&parser_, "item");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(QELXMLParser_unregisterExtensionClass(&parser_, "item"), item);
    EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, "item"), nullptr);
    EXPECT_EQ(QELXMLParser_unregisterExtensionClass(&parser_, "item"), nullptr);
    ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, item));
}

TEST_F(ParserTest, ATagWithoutAClassFindsTheClassRegisteredLater)
{
    const std::string tags[] = {"extra", std::string(200, 'x')};
    for (const std::string &tag : tags) {
        EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, tag.c_str()), nullptr);
        QELXMLExtensionClass *extra = XmlTest_newClass(tag.c_str(), QEL_FALSE, QEL_FALSE);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, extra));
        EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, tag.c_str()), extra) << tag.size();
        EXPECT_EQ(QELXMLParser_unregisterExtensionClass(&parser_, tag.c_str()), extra);
        EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, tag.c_str()), nullptr);
        QELXMLExtensionClass_delete(extra);
    }
}

/* Classes whose tags share length and first letter: taking one out leaves the others found. */
TEST_F(ParserTest, TakingOutOneOfLikeTagsLeavesTheOthersFound)
{
    const char *const tags[] = {"alpha", "abcde", "azure"};
    QELXMLExtensionClass *made[3] = {};
    for (int i = 0; i < 3; ++i) {
        made[i] = XmlTest_newClass(tags[i], QEL_FALSE, QEL_FALSE);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, made[i]));
    }
    EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, "amber"), nullptr);
    EXPECT_EQ(QELXMLParser_unregisterExtensionClass(&parser_, "alpha"), made[0]);
    EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, "alpha"), nullptr);
    EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, "abcde"), made[1]);
    EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, "azure"), made[2]);
    EXPECT_NE(QELXMLParser_findExtensionClassI(&parser_, "item"), nullptr);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(QELXMLParser_unregisterExtensionClass(&parser_, tags[i]), made[i]);
        EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, tags[i]), nullptr);
    }
    for (QELXMLExtensionClass *extensionClass : made) {
        QELXMLExtensionClass_delete(extensionClass);
    }
}

/*
 * Tags whose records share a slot, and names that differ from a registered
 * tag in one byte only (first, middle, last, past a record's room), each get
 * their own answer, however often they take a slot from one another.
 */
TEST_F(ParserTest, EveryTagFindsItsOwnClassWhateverTagsWereLookedUpBefore)
{
    std::map<uint32_t, std::vector<std::string>> bySlot;
    for (int i = 0; bySlot.size() < 40 || bySlot.begin()->second.size() < 3; ++i) {
        std::string tag = "t" + std::to_string(i) + std::string((size_t)(i % 45), 'k');
        QELXMLTagKey key;
        QELXMLTagKey_make(&key, tag.c_str());
        bySlot[key.hash % QEL_XML_TAG_RECORD_SLOTS].push_back(tag);
        if (i > 100000) {
            break;
        }
    }
    std::vector<std::string> shared = bySlot.begin()->second;
    ASSERT_GE(shared.size(), 3u);
    std::vector<std::string> registered(shared.begin(), shared.begin() + 2);
    for (const char *length : {"abc", "abcdefg", "abcdefgh", "abcdefghijklmnop", "abcdefghijklmnopq",
                               "abcdefghijklmnopqrstuvwxyz01234", "abcdefghijklmnopqrstuvwxyz012345"}) {
        registered.push_back(length);
    }
    for (size_t length :
         {(size_t)100, (size_t)QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH, (size_t)QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH + 1}) {
        registered.push_back(std::string(length, 'L'));
    }
    std::vector<std::string> unregistered(shared.begin() + 2, shared.end());
    /* Two names of one hash: only their bytes tell them apart. */
    std::unordered_map<uint32_t, std::string> byHash;
    for (int i = 0; i < 1000000; ++i) {
        std::string tag = "h" + std::to_string(i * 7919) + "_tag";
        QELXMLTagKey key;
        QELXMLTagKey_make(&key, tag.c_str());
        auto inserted = byHash.emplace(key.hash, tag);
        if (!inserted.second) {
            registered.push_back(inserted.first->second);
            unregistered.push_back(tag);
            break;
        }
    }
    ASSERT_EQ(byHash.size() < 1000000u, true) << "no two names of one hash";
    for (size_t i = 2; i < registered.size(); ++i) {
        const std::string &tag = registered[i];
        for (size_t at : {(size_t)0, tag.size() / 2, tag.size() - 1}) {
            std::string near = tag;
            near[at] = 'Z';
            unregistered.push_back(near);
        }
        unregistered.push_back(tag + "Z");
        unregistered.push_back(tag.substr(1));
    }
    std::map<std::string, QELXMLExtensionClass *> expected;
    for (const std::string &tag : registered) {
        QELXMLExtensionClass *extensionClass = XmlTest_newClass(tag.c_str(), QEL_FALSE, QEL_FALSE);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, extensionClass));
        classes_.push_back(extensionClass);
        expected[tag] = extensionClass;
    }
    for (int round = 0; round < 3; ++round) {
        for (const std::vector<std::string> *tags : {&registered, &unregistered, &registered}) {
            for (const std::string &tag : *tags) {
                QELXMLExtensionClass *want = expected.count(tag) != 0 ? expected[tag] : nullptr;
                ASSERT_EQ(QELXMLParser_findExtensionClassI(&parser_, tag.c_str()), want) << tag << " round " << round;
            }
        }
    }
    /* A document's start tags take the same lookups, mixed with those of the fixture's classes. */
    std::string document = "<root name='r'>";
    for (size_t i = 0; i < registered.size(); ++i) {
        const std::string index = std::to_string(i);
        document += "<item name='i" + index + "'><" + unregistered[0] + "/></item><" + registered[i] + " name='n" +
                    index + "'/>";
    }
    document += "</root>";
    QELXMLObject *root = parseString(document);
    ASSERT_NE(root, nullptr) << XmlLogCapture::text();
    for (size_t i = 0; i < registered.size(); ++i) {
        QELXMLObject *object = QELXMLObject_lookup(root, ("n" + std::to_string(i)).c_str());
        ASSERT_NE(object, nullptr) << registered[i];
        EXPECT_EQ(object->extensionClass, expected[registered[i]]) << registered[i];
    }
    freeTree(root);
    for (const std::string &tag : registered) {
        EXPECT_EQ(QELXMLParser_unregisterExtensionClass(&parser_, tag.c_str()), expected[tag]);
        EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser_, tag.c_str()), nullptr) << tag;
    }
}

TEST_F(ParserTest, AFailedDocumentLeavesNoTreeBehind)
{
    /* Junk after the root element's end: the completed tree has no owner once NULL is returned. */
    const char *documents[] = {
        "<root name='r'><item name='a'/></root><junk/>",
        "<root name='r'><item name='a'/><item name='a'/></root>",
        "<root name='r'><item name='a'>",
    };
    for (const char *document : documents) {
        XmlTest_events().clear();
        EXPECT_EQ(parseString(document), nullptr) << document;
        EXPECT_EQ(parser_.root, nullptr);
        int created = 0;
        int deleted = 0;
        for (const std::string &event : XmlTest_events()) {
            created += event.rfind("new ", 0) == 0;
            deleted += event.rfind("delete ", 0) == 0;
        }
        EXPECT_EQ(created, deleted) << document;
    }
}

class ParserFileTest : public XmlParserFixture {
protected:
    std::string writeFile(const std::string &content)
    {
        char path[] = "/tmp/qel_xml_parser_XXXXXX";
        int descriptor = mkstemp(path);
        EXPECT_GE(descriptor, 0);
        close(descriptor);
        std::ofstream(path) << content;
        files_.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string &file : files_) {
            unlink(file.c_str());
        }
        XmlParserFixture::TearDown();
    }
    std::vector<std::string> files_;
};

TEST_F(ParserFileTest, FilesAreReadInChunksAndTheirNamesTrimmed)
{
    std::string document = "<root name='r'>\n";
    for (int i = 0; i < 300; ++i) {
        document += "  <item name='item" + std::to_string(i) + "'>value</item>\n";
    }
    document += "</root>\n";
    std::string path = writeFile(document);
    std::string name = " \t" + path + "\t ";
    QELXMLObject *root = QELXMLParser_parseFromFile(&parser_, nullptr, 0, name.c_str(), nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(QELXMLObject_getChildCount(root), 300);
    freeTree(root);
}

TEST_F(ParserFileTest, FileFailuresNameTheFile)
{
    std::string path = writeFile("<root name='r'>\n<item name='a'>\n</root>\n");
    EXPECT_EQ(QELXMLParser_parseFromFile(&parser_, nullptr, 0, path.c_str(), nullptr, nullptr), nullptr);
    EXPECT_TRUE(log_.contains("Parse error at line 3: mismatched tag"));
    EXPECT_TRUE(log_.contains("Parse error in file '" + path + "'"));

    EXPECT_EQ(QELXMLParser_parseFromFile(&parser_, nullptr, 0, "/nonexistent/file.xml", nullptr, nullptr), nullptr);
    EXPECT_TRUE(log_.contains("!open XML file"));

    std::string longName = "/tmp/" + std::string(600, 'f');
    XmlLogCapture::text().clear();
    EXPECT_EQ(QELXMLParser_parseFromFile(&parser_, nullptr, 0, longName.c_str(), nullptr, nullptr), nullptr);
    EXPECT_TRUE(log_.contains("!open XML file"));

    std::string noClass = writeFile("<unknown/>");
    EXPECT_EQ(QELXMLParser_parseFromFile(&parser_, nullptr, 0, noClass.c_str(), nullptr, nullptr), nullptr);
    EXPECT_TRUE(log_.contains("error parsing XML file: there is no extension class to manage the root object"));
}

} // namespace

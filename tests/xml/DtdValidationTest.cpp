#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "XmlTestSupport.h"
#include "support/Watchdog.h"

namespace {

const char *const kDtd[] = {
    "<!ELEMENT root (lib | item | pair | nest)*>\n"
    "<!ATTLIST root name CDATA #IMPLIED>\n"
    "<!ATTLIST root version CDATA \"6.0.0\">\n"
    "<!ELEMENT lib (item)*>\n"
    "<!ATTLIST lib name CDATA #REQUIRED>\n"
    "<!ATTLIST lib kind (one | two) #IMPLIED>\n"
    "<!ELEMENT item (#PCDATA)>\n"
    "<!ATTLIST item name CDATA #IMPLIED>\n"
    "<!ELEMENT pair (b, c)>\n"
    "<!ELEMENT b EMPTY>\n"
    "<!ELEMENT c (#PCDATA)>\n"
    "<!ELEMENT nest (nest)*>\n",
};

class DtdValidationTest : public XmlParserFixture {
protected:
    QELXMLObject *validate(const std::string &document, QELBool lenient = QEL_FALSE)
    {
        const char *text = document.c_str();
        return QELXMLParser_parseFromString_ex(&parser_, kDtd, 1, lenient, &text, 1, nullptr, nullptr);
    }
};

TEST_F(DtdValidationTest, DocumentsAreCheckedAgainstTheDeclarations)
{
    struct Case {
        const char *document;
        const char *message; /* nullptr: the document is valid */
    } const cases[] = {
        {"<root><lib name='l'><item>text</item></lib></root>", nullptr},
        {"<root>\n<lib name='l'>\n<foo/>\n</lib></root>", "Parse error at line 3: Unexpected tag 'foo'"},
        {"<other/>", "Parse error at line 1: Unexpected tag 'other'"},
        {"<root><lib name='l'><lib name='m'/></lib></root>", "Parse error at line 1: Unexpected tag 'lib'"},
        {"<root><pair><c/><b/></pair><pair><b/><b/></pair><pair/></root>", nullptr},
        {"<root><lib name='l' color='red'/></root>", "Parse error at line 1: Unexpected attribute 'color'"},
        {"<root>\n\n<lib/></root>", "Parse error at line 3: Attribute 'name' is required"},
        {"<root><lib name='l' kind='three'/></root>", nullptr},
        {"<root><lib name='l'>text</lib></root>", "Parse error at line 1: The element lib cannot contain text"},
        {"<root><lib name='l'>  \n\t </lib></root>", nullptr},
        {"<root><pair><b>x</b><c/></pair></root>", "Parse error at line 1: The element b cannot contain text"},
        {"<root><item><b/></item></root>", "Parse error at line 1: Unexpected tag 'b'"},
        {"<root>\n<?qel-linenumber 100?>\n<foo/></root>", "Parse error at line 100: Unexpected tag 'foo'"},
        {"<?qel-linenumber 100?>\n<root>\n<?qel-linenumber END-OF-XML-FRAGMENT?>\n<foo/></root>",
         "Parse error at line 4: Unexpected tag 'foo'"},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        QELXMLObject *root = validate(c.document);
        if (c.message == nullptr) {
            EXPECT_NE(root, nullptr) << c.document << "\n" << XmlLogCapture::text();
            EXPECT_EQ(parser_.context.state, QEL_XML_PARSE_STATE_SUCCEEDED);
        } else {
            EXPECT_EQ(root, nullptr) << c.document;
            EXPECT_TRUE(log_.contains(c.message)) << c.document << "\n" << XmlLogCapture::text();
            EXPECT_EQ(parser_.context.state, QEL_XML_PARSE_STATE_INVALID) << c.document;
        }
        freeTree(root);
    }
}

/* What a tag was found to be under one DTD does not carry over to the next document's DTD. */
TEST_F(DtdValidationTest, EachDocumentsTagsAreCheckedAgainstItsOwnDtd)
{
    const char *const withX[] = {"<!ELEMENT root (x | item)*>\n<!ELEMENT x EMPTY>\n<!ELEMENT item (#PCDATA)>\n"};
    const char *const withoutX[] = {"<!ELEMENT root (item)*>\n<!ELEMENT item (#PCDATA)>\n"};
    const char *const xHoldsText[] = {"<!ELEMENT root (x | item)*>\n<!ELEMENT x (#PCDATA)>\n<!ELEMENT item EMPTY>\n"};
    struct Case {
        const char *const *dtd;
        const char *document;
        const char *message; /* nullptr: the document is valid */
    } const cases[] = {
        {withX, "<root><x/><item>t</item><x/></root>", nullptr},
        {withoutX, "<root><item>t</item><x/></root>", "Unexpected tag 'x'"},
        {withX, "<root><item>t</item><x/></root>", nullptr},
        {xHoldsText, "<root><x>t</x></root>", nullptr},
        {xHoldsText, "<root><x/><item>t</item></root>", "The element item cannot contain text"},
        {withX, "<root><x>t</x></root>", "The element x cannot contain text"},
        {withoutX, "<root><item>t</item><item>u</item></root>", nullptr},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        expectOutcome(parseString(c.document, nullptr, c.dtd, 1), c.document, c.message);
    }
}

/* Children are checked alike whatever their place in a DTD of many elements, in any order they come. */
TEST_F(DtdValidationTest, ChildrenOfADtdOfManyElementsAreCheckedEachAgainstItsParent)
{
    const int count = 1300;
    std::string dtd = "<!ELEMENT root (";
    for (int i = 0; i < count; ++i) {
        dtd += (i == 0 ? "e" : " | e") + std::to_string(i);
    }
    dtd += ")*>\n";
    for (int i = 0; i < count; ++i) {
        /* Each element holds the one declared after it, the last none. */
        dtd +=
            "<!ELEMENT e" + std::to_string(i) + (i + 1 < count ? " (e" + std::to_string(i + 1) + ")?>\n" : " EMPTY>\n");
    }
    const char *const pieces[] = {dtd.c_str()};
    struct Case {
        const char *document;
        const char *message; /* nullptr: the document is valid */
    } const cases[] = {
        {"<root><e5/><e0><e1/></e0><e700><e701/></e700><e1299/></root>", nullptr},
        {"<root><e0><e1/></e0><e1298><e1299/></e1298><e5><e6/></e5></root>", nullptr},
        {"<root><e1298><e1299/></e1298><e1299><e0/></e1299></root>", "Unexpected tag 'e0'"},
        {"<root><e5><e6/></e5><e6><e5/></e6></root>", "Unexpected tag 'e5'"},
        {"<root><e700><e1299/></e700></root>", "Unexpected tag 'e1299'"},
        {"<root><e0><e1/></e0><e1298><e1299/></e1298><e700><e701/></e700></root>", nullptr},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        expectOutcome(parseString(c.document, nullptr, pieces, 1), c.document, c.message);
    }
}

TEST_F(DtdValidationTest, TheDtdsDefaultsReachTheDocument)
{
    QELXMLObject *root = validate("<root name='r'/>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(QELXMLParser_getLastXmlVersion(&parser_), "6.0.0");
    freeTree(root);
}

TEST_F(DtdValidationTest, WithoutADtdEverythingIsAccepted)
{
    const char *text = "<root><anything at='all'>text<more/></anything></root>";
    QELXMLObject *root = QELXMLParser_parseFromString(&parser_, nullptr, 0, &text, 1, nullptr, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(parser_.validationActive);
    freeTree(root);
}

TEST_F(DtdValidationTest, NestingIsLimitedBy128Entries)
{
    auto nested = [](int depth) {
        std::string document = "<root>";
        for (int i = 1; i < depth; ++i) {
            document += "<nest>";
        }
        for (int i = 1; i < depth; ++i) {
            document += "</nest>";
        }
        return document + "</root>";
    };
    QELXMLObject *root = validate(nested(128));
    EXPECT_NE(root, nullptr);
    freeTree(root);
    EXPECT_EQ(validate(nested(129)), nullptr);
    EXPECT_TRUE(log_.contains("DTD element stack is full"));
}

TEST_F(DtdValidationTest, LenientParsesSkipUndeclaredElementsButKeepRequiredAttributes)
{
    XmlTest_events().clear();
    QELXMLObject *root = validate("<root name='r'><unknown><item name='hidden'/></unknown><item name='seen'/></root>",
                                  QEL_TRUE);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(XmlLogCapture::text(), "");
    EXPECT_EQ(QELXMLObject_lookup(root, "hidden"), nullptr);
    EXPECT_NE(QELXMLObject_lookup(root, "seen"), nullptr);
    freeTree(root);

    EXPECT_EQ(validate("<root><lib/></root>", QEL_TRUE), nullptr);
    EXPECT_TRUE(log_.contains("Attribute 'name' is required"));
}

TEST_F(DtdValidationTest, LongPiecesAndDeclarationsCutAcrossPiecesAreRead)
{
    std::string comment = "<!--" + std::string(5000 - 7, 'x') + "-->";
    ASSERT_EQ(comment.size(), 5000u);
    std::string head = "<!ELEMENT root (it";
    std::string tail = "em)*>\n<!ELEMENT item (#PCDATA)>\n";
    const char *pieces[] = {comment.c_str(), head.c_str(), tail.c_str()};
    const char *text = "<root><item>x</item></root>";
    QELXMLObject *root = QELXMLParser_parseFromString(&parser_, pieces, 3, &text, 1, nullptr, nullptr);
    ASSERT_NE(root, nullptr) << XmlLogCapture::text();
    freeTree(root);
}

TEST_F(DtdValidationTest, BrokenDtdsFailEveryDocument)
{
    const char *const twice[] = {"<!ELEMENT root EMPTY>\n<!ELEMENT root EMPTY>\n"};
    const char *const early[] = {"<!ATTLIST root name CDATA #IMPLIED>\n<!ELEMENT root EMPTY>\n"};
    const char *const broken[] = {"<!ELEMENT root (a | >\n"};
    const std::string longName(600, 'n');
    const std::string longTwiceText = "<!ELEMENT root EMPTY>\n<!ELEMENT " + longName + " EMPTY>\n<!ELEMENT " +
                                      longName + " EMPTY>\n";
    const char *const longTwice[] = {longTwiceText.c_str()};
    struct Case {
        const char *const *dtd;
        const char *message;
    } const cases[] = {
        {twice, "!Element already exists: root"},
        {early, "!Element not found"},
        {broken, "Parse error at line 1: syntax error"},
        {longTwice, "!Element already exists: nnnn"},
    };
    for (const Case &c : cases) {
        XmlLogCapture::text().clear();
        const char *text = "<root/>";
        EXPECT_EQ(QELXMLParser_parseFromString(&parser_, c.dtd, 1, &text, 1, nullptr, nullptr), nullptr);
        EXPECT_TRUE(log_.contains(c.message)) << XmlLogCapture::text();
        EXPECT_TRUE(log_.contains("!parse DTD"));
        EXPECT_TRUE(log_.contains("error in processing external entity reference"));
    }
}

class DtdFileTest : public DtdValidationTest {
protected:
    void TearDown() override
    {
        for (const std::string &file : files_) {
            unlink(file.c_str());
        }
        DtdValidationTest::TearDown();
    }
    std::string writeFile(const std::string &content)
    {
        char path[] = "/tmp/qel_xml_dtd_XXXXXX";
        int descriptor = mkstemp(path);
        EXPECT_GE(descriptor, 0);
        close(descriptor);
        std::ofstream(path) << content;
        files_.push_back(path);
        return path;
    }
    std::vector<std::string> files_;
};

TEST_F(DtdFileTest, ADocumentNamingItsOwnDtdIsCheckedAgainstThatFile)
{
    std::string dtd = writeFile("<!ELEMENT root (item)*>\n<!ATTLIST root name CDATA #IMPLIED>\n<!ELEMENT item EMPTY>\n");
    std::string valid = "<!DOCTYPE root SYSTEM '" + dtd + "'>\n<root><item/></root>";
    QELXMLObject *root = validate(valid);
    ASSERT_NE(root, nullptr) << XmlLogCapture::text();
    freeTree(root);

    /* lib is declared by the given pieces, but not by the document's own DTD. */
    std::string invalid = "<!DOCTYPE root SYSTEM '" + dtd + "'>\n<root><lib name='l'/></root>";
    EXPECT_EQ(validate(invalid), nullptr);
    EXPECT_TRUE(log_.contains("Unexpected tag 'lib'"));

    XmlLogCapture::text().clear();
    EXPECT_EQ(validate("<!DOCTYPE root SYSTEM '/nonexistent/file.dtd'>\n<root/>"), nullptr);
    EXPECT_TRUE(log_.contains("!open DTD file"));
    EXPECT_TRUE(log_.contains("!parse DTD"));
}

/*
 * A document names its DTD itself: what it names may be a FIFO that no one
 * writes (an open waits for ever), a device or a directory. Only a regular
 * file is read; anything else fails the document at once and says why.
 */
TEST_F(DtdFileTest, ADtdThatIsNoRegularFileFailsTheDocumentAtOnce)
{
    std::string fifo = writeFile("");
    ASSERT_EQ(unlink(fifo.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    char directory[] = "/tmp/qel_xml_dtd_dir_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    Watchdog watchdog(120, "parsing documents whose DTD is no regular file");
    for (const std::string &named : {fifo, std::string(directory), std::string("/dev/zero")}) {
        XmlLogCapture::text().clear();
        EXPECT_EQ(validate("<!DOCTYPE root SYSTEM '" + named + "'>\n<root/>"), nullptr) << named;
        EXPECT_TRUE(log_.contains("'" + named + "' is not a regular file")) << named << "\n" << XmlLogCapture::text();
        EXPECT_TRUE(log_.contains("!open DTD file")) << named << "\n" << XmlLogCapture::text();
        EXPECT_TRUE(log_.contains("!parse DTD")) << named << "\n" << XmlLogCapture::text();
    }
    rmdir(directory);
}

TEST_F(DtdFileTest, ADocumentsDtdFileReachesOnlyTheDeclarationHandlers)
{
    std::string secret = writeFile("<!ELEMENT item EMPTY>");
    std::string dtd = writeFile("<?qel-linenumber 500?>\n<!ENTITY % more SYSTEM '" + secret +
                                "'>\n%more;\n<!ELEMENT root (item)*>\n<!ATTLIST root name CDATA #IMPLIED>\n");
    std::string document = "<!DOCTYPE root SYSTEM '" + dtd + "'>\n<root>\n<item/></root>";
    EXPECT_EQ(validate(document), nullptr);
    /* item comes only from the entity the DTD names, which is not read; the instruction shifts nothing. */
    EXPECT_TRUE(log_.contains("Parse error at line 3: Unexpected tag 'item'")) << XmlLogCapture::text();
}

TEST_F(DtdFileTest, ExternalEntitiesInTheDocumentAreRefused)
{
    std::string secret = writeFile("SECRET-CONTENT");
    std::vector<std::string> documents = {
        "<!DOCTYPE root [<!ENTITY x SYSTEM '" + secret + "'>]>\n<root><item>&x;</item></root>",
        "<!DOCTYPE root [<!ENTITY % p SYSTEM '" + secret + "'> %p;]>\n<root/>",
    };
    for (const std::string &document : documents) {
        XmlTest_events().clear();
        XmlLogCapture::text().clear();
        for (QELBool withDtd : {QEL_FALSE, QEL_TRUE}) {
            const char *text = document.c_str();
            QELXMLObject *root =
                QELXMLParser_parseFromString(&parser_, withDtd ? kDtd : nullptr, withDtd ? 1 : 0, &text, 1, nullptr, nullptr);
            EXPECT_EQ(root, nullptr) << document;
            freeTree(root);
        }
        EXPECT_TRUE(log_.contains("error in processing external entity reference")) << XmlLogCapture::text();
        EXPECT_FALSE(log_.contains("SECRET"));
        for (const std::string &event : XmlTest_events()) {
            EXPECT_EQ(event.find("SECRET"), std::string::npos) << event;
        }
    }
}

} // namespace

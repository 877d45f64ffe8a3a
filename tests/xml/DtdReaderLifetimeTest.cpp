#include <algorithm>
#include <string>

#include "XmlTestSupport.h"

/*
 * expat frees a parser made for an external entity by reaching back into the
 * parser it was made from, so the DTD reader must not outlive the document's
 * parser. An uninstrumented build with an expat that tracks its allocations
 * aborts on the old fault when the parser object is finalized.
 */
TEST(DtdReaderLifetime, TwoDocumentsWithOneDtdThenTheParserFinalized)
{
    XmlLogCapture log;
    const char *const dtd[] = {"<!ELEMENT root (item*)>\n<!ELEMENT item EMPTY>\n",
                               "<!ATTLIST item name CDATA \"fromdtd\">\n"};
    struct Document {
        const char *text;
        bool accepted;
    };
    /* The second and third document are checked against the table kept from the first. */
    const Document documents[] = {{"<root><item/></root>", true}, {"<root><item name='own'/><item/></root>", true},
                                  {"<root><root/></root>", false}};
    QELXMLParser parser{};
    ASSERT_TRUE(QELXMLParser_initialize(&parser));
    QELXMLExtensionClass *rootClass = XmlTest_newClass("root", QEL_FALSE, QEL_TRUE);
    QELXMLExtensionClass *itemClass = XmlTest_newClass("item", QEL_FALSE, QEL_FALSE);
    ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser, rootClass));
    ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser, itemClass));
    for (const Document &document : documents) {
        XmlTest_events().clear();
        const char *const text[] = {document.text};
        QELXMLObject *root = QELXMLParser_parseFromString(&parser, dtd, 2, text, 1, nullptr, nullptr);
        EXPECT_EQ(root != nullptr, document.accepted) << document.text << XmlLogCapture::text();
        if (root != nullptr) {
            const std::vector<std::string> &events = XmlTest_events();
            EXPECT_NE(std::find(events.begin(), events.end(), "new item fromdtd"), events.end()) << document.text;
            QELXMLParser_freeDOM(&parser, root);
        }
    }
    QELXMLParser_unregisterExtensionClass(&parser, "item");
    QELXMLParser_unregisterExtensionClass(&parser, "root");
    QELXMLExtensionClass_delete(itemClass);
    QELXMLExtensionClass_delete(rootClass);
    QELXMLParser_finalize(&parser);
}

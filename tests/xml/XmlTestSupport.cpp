#include "XmlTestSupport.h"

#include <string.h>

std::vector<std::string> &XmlTest_events()
{
    static std::vector<std::string> events;
    return events;
}

QELXMLObject *XmlTest_newObject(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                                QELXMLContext *context)
{
    (void)context;
    const char *name = QELXMLHelper_getAttributeValue(attributes, "name");
    XmlTest_events().push_back(std::string("new ") + extensionClass->tag + " " + (name ? name : "?"));
    return XmlTest_makeObject(extensionClass, parent, name ? name : "unnamed",
                              QELXMLHelper_getAttributeValue(attributes, "base_name"));
}

QELXMLObject *XmlTest_makeObject(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char *name,
                                 const char *baseName)
{
    XmlTestObject *object = nullptr;
    if (QELOsapiHeap_allocateStructure(&object, XmlTestObject) == nullptr) {
        return nullptr;
    }
    if (!QELXMLObject_initialize(&object->base, extensionClass, parent, name, baseName)) {
        QELOsapiHeap_freeStructure(object);
        return nullptr;
    }
    return &object->base;
}

void XmlTest_deleteObject(QELXMLObject *object)
{
    XmlTest_events().push_back(std::string("delete ") +
                               (QELXMLObject_getName(object) ? QELXMLObject_getName(object) : "?"));
    QELXMLObject_finalize(object);
    QELOsapiHeap_freeStructure(object);
}

void XmlTest_onStartTag(QELXMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    (void)attributes;
    (void)context;
    XmlTest_events().push_back(std::string("start ") + QELXMLObject_getName(object) + " " + tag);
}

void XmlTest_onEndTag(QELXMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    (void)context;
    std::string event = std::string("end ") + QELXMLObject_getName(object) + " " + tag;
    if (text[0] != '\0') {
        event += std::string(" [") + text + "]";
    }
    XmlTest_events().push_back(event);
}

QELXMLExtensionClass *XmlTest_newClass(const char *tag, QELBool reopen, QELBool root)
{
    return QELXMLExtensionClass_new(tag, nullptr, reopen, root, XmlTest_onStartTag, XmlTest_onEndTag,
                                    XmlTest_newObject, XmlTest_deleteObject, nullptr);
}

void XmlParserFixture::SetUp()
{
    XmlTest_events().clear();
    ASSERT_TRUE(QELXMLParser_initialize(&parser_));
    struct {
        const char *tag;
        QELBool reopen;
        QELBool root;
    } const kinds[] = {
        {"root", QEL_FALSE, QEL_TRUE},
        {"dds", QEL_TRUE, QEL_TRUE},
        {"lib", QEL_TRUE, QEL_FALSE},
        {"item", QEL_FALSE, QEL_FALSE},
    };
    for (const auto &kind : kinds) {
        QELXMLExtensionClass *extensionClass = XmlTest_newClass(kind.tag, kind.reopen, kind.root);
        ASSERT_NE(extensionClass, nullptr);
        ASSERT_TRUE(QELXMLParser_registerExtensionClass(&parser_, extensionClass));
        classes_.push_back(extensionClass);
    }
}

void XmlParserFixture::TearDown()
{
    for (QELXMLExtensionClass *extensionClass : classes_) {
        QELXMLParser_unregisterExtensionClass(&parser_, extensionClass->tag);
        QELXMLExtensionClass_delete(extensionClass);
    }
    QELXMLParser_finalize(&parser_);
}

QELXMLObject *XmlParserFixture::parseString(const std::string &document, QELXMLObject *root,
                                            const char *const *dtd, int dtdCount)
{
    return parseString(std::vector<std::string>{document}, root, dtd, dtdCount);
}

QELXMLObject *XmlParserFixture::parseString(const std::vector<std::string> &pieces, QELXMLObject *root,
                                            const char *const *dtd, int dtdCount)
{
    std::vector<const char *> texts;
    for (const std::string &piece : pieces) {
        texts.push_back(piece.c_str());
    }
    return QELXMLParser_parseFromString(&parser_, dtd, dtdCount, texts.data(), (int)texts.size(), root, nullptr);
}

void XmlParserFixture::freeTree(QELXMLObject *root)
{
    if (root != nullptr) {
        QELXMLParser_freeDOM(&parser_, root);
    }
}

void XmlParserFixture::expectOutcome(QELXMLObject *root, const std::string &document, const char *message)
{
    if (message == nullptr) {
        EXPECT_NE(root, nullptr) << document << "\n" << XmlLogCapture::text();
    } else {
        EXPECT_EQ(root, nullptr) << document;
        EXPECT_TRUE(log_.contains(message)) << document << "\n" << XmlLogCapture::text();
    }
    freeTree(root);
}

#ifndef QEL_TESTS_XML_XMLTESTSUPPORT_H
#define QEL_TESTS_XML_XMLTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "xml/ExtensionClass.h"
#include "xml/Helper.h"
#include "xml/Object.h"
#include "xml/Parser.h"
#include "xml/XmlLog.h"

/* Collects every log and debug line printed while a test runs. */
class XmlLogCapture {
public:
    XmlLogCapture()
    {
        text().clear();
        QELLog_setPrintFunction(collect);
        QELLog_setDebugPrintFunction(collect);
        savedMasks_ = QELXMLLog_g_masks;
        QELXMLLog_g_masks.submoduleMask = 0xFFFFu;
        QELXMLLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_WARNING;
    }
    ~XmlLogCapture()
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        QELLog_setDebugPrintFunction(QELLog_getDefaultPrintFunction());
        QELXMLLog_g_masks = savedMasks_;
    }
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    bool contains(const std::string &fragment) const { return text().find(fragment) != std::string::npos; }

private:
    static int collect(const char *line)
    {
        text() += line;
        return 0;
    }
    QELLogModuleMasks savedMasks_;
};

/* What the test classes' handlers saw, in order: "new tag name", "start obj tag", "end obj tag [text]". */
std::vector<std::string> &XmlTest_events();

/* A heap record of a test object: a QELXMLObject and nothing more. */
struct XmlTestObject {
    QELXMLObject base;
};

QELXMLObject *XmlTest_newObject(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                                QELXMLContext *context);
void XmlTest_deleteObject(QELXMLObject *object);
void XmlTest_onStartTag(QELXMLObject *object, const char *tag, const char **attributes, QELXMLContext *context);
void XmlTest_onEndTag(QELXMLObject *object, const char *tag, const char *text, QELXMLContext *context);

/* A class with the test handlers. */
QELXMLExtensionClass *XmlTest_newClass(const char *tag, QELBool reopen, QELBool root);

/* An object made directly, outside any parse. */
QELXMLObject *XmlTest_makeObject(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char *name,
                                 const char *baseName = nullptr);

/* A parser with classes "root" (root), "lib" (reopens), "item" and "dds" (root, reopens). */
class XmlParserFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QELXMLObject *parseString(const std::string &document, QELXMLObject *root = nullptr,
                              const char *const *dtd = nullptr, int dtdCount = 0);
    QELXMLObject *parseString(const std::vector<std::string> &pieces, QELXMLObject *root = nullptr,
                              const char *const *dtd = nullptr, int dtdCount = 0);
    void freeTree(QELXMLObject *root);
    /* A document expected valid parsed (message NULL), or failed with the message logged; the tree goes. */
    void expectOutcome(QELXMLObject *root, const std::string &document, const char *message);

    QELXMLParser parser_{};
    std::vector<QELXMLExtensionClass *> classes_;
    XmlLogCapture log_;
};

#endif

#ifndef QEL_TESTS_XMLUTILS_XMLUTILSTESTSUPPORT_H
#define QEL_TESTS_XMLUTILS_XMLUTILSTESTSUPPORT_H

#include <string>

#include <gtest/gtest.h>

#include "log/Log.h"
#include "xmlutils/Object.h"
#include "xmlutils/Parser.h"
#include "xmlutils/XMLUTILSLogMessages.h"

/* Collects what the XML utilities log while a test runs. */
class XmlUtilsLogCapture {
public:
    XmlUtilsLogCapture()
    {
        savedMasks_ = QELXMLUTILSLog_g_masks;
        QELXMLUTILSLog_g_masks.submoduleMask = 0xFFFFFFFFu;
        QELXMLUTILSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_ERROR;
        text().clear();
        QELLog_setPrintFunction(&XmlUtilsLogCapture::collect);
    }
    ~XmlUtilsLogCapture()
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        QELXMLUTILSLog_g_masks = savedMasks_;
    }
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }

private:
    static int collect(const char *line)
    {
        text() += line;
        return 0;
    }
    QELLogModuleMasks savedMasks_;
};

/* A parsed tree released at the end of the test. */
class ParsedTree {
public:
    explicit ParsedTree(const char *text) { parsed_ = QELXMLUTILSParser_parseString(&root_, text); }
    ~ParsedTree()
    {
        if (root_ != nullptr) {
            QELXMLUTILSObject_deleteNode(root_);
        }
    }
    QELBool parsed() const { return parsed_; }
    QELXMLUTILSObject *root() const { return root_; }
    QELXMLUTILSObject **rootReference() { return &root_; }

private:
    QELXMLUTILSObject *root_ = nullptr;
    QELBool parsed_ = QEL_FALSE;
};

#endif

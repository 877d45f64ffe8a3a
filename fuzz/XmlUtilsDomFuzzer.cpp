/*
 * The tool's DOM layer: the first line of the input names the sub-element to
 * select (none when there is no line break), the rest is the document. The
 * document is re-read and the element selected and printed as the tool does;
 * then it is read again in two pieces and merged into itself.
 */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <libxml/xmlerror.h>

#include "FuzzSupport.h"
#include "tool/XmlPrinter.h"
#include "xmlutils/Object.h"
#include "xmlutils/Parser.h"

namespace {

/* Deeper trees are walked no further. */
const int MAX_WALK_DEPTH = 64;

size_t walk(QELXMLUTILSObject *object, int depth)
{
    size_t seen = 0;
    for (; object != nullptr && depth <= MAX_WALK_DEPTH; object = QELXMLUTILSObject_getNextSibling(object)) {
        const char *text = QELXMLUTILSObject_getText(object);
        seen += strlen(QELXMLUTILSObject_getTagName(object)) + (text != nullptr ? strlen(text) : 0);
        seen += (size_t)QELXMLUTILSObject_getChildCount(object);
        seen += walk(QELXMLUTILSObject_getFirstChild(object), depth + 1);
    }
    return seen;
}

void ignoreLibraryMessage(void *, const char *, ...) {}

struct Harness {
    FILE *sink = nullptr;

    Harness()
    {
        FuzzSupport_quietLogs();
        /* The library's own parse messages would fill the run's output. */
        xmlSetGenericErrorFunc(nullptr, ignoreLibraryMessage);
        sink = fopen("/dev/null", "w");
        /* The selection reports its failures on standard output. */
        if (sink == nullptr || freopen("/dev/null", "w", stdout) == nullptr) {
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    std::string input = FuzzSupport_text(data, size);
    size_t newline = input.find('\n');
    std::string subTag = newline != std::string::npos ? input.substr(0, newline) : std::string();
    std::string document = newline != std::string::npos ? input.substr(newline + 1) : input;

    QELXMLUTILSObject *root = nullptr;
    QELXMLUTILSObject *selected = nullptr;
    if (selectXmlElement(document.c_str(), newline != std::string::npos ? subTag.c_str() : nullptr, &root,
                         &selected) == QOS_TOOL_SELECT_OK) {
        printXmlNode(selected, 0, harness.sink, 1);
        printXmlNode(selected, 0, harness.sink, 0);
        QELXMLUTILSObject_deleteNode(root);
    }

    std::string first = document.substr(0, document.size() / 2);
    std::string second = document.substr(document.size() / 2);
    const char *pieces[] = {first.c_str(), second.c_str()};
    QELXMLUTILSObject *tree = nullptr;
    if (QELXMLUTILSParser_parseStringArray(&tree, pieces, 2) && tree != nullptr) {
        QELXMLUTILSParser_parseString(&tree, document.c_str());
        walk(tree, 0);
        QELXMLUTILSObject_deleteNode(tree);
    }
    return 0;
}

#include <stdio.h>

#include "tool/XmlPrinter.h"
#include "xmlutils/Parser.h"

QosToolSelectResult selectXmlElement(const char *xmlText, const char *subTag, QELXMLUTILSObject **root,
                                     QELXMLUTILSObject **selected)
{
    *root = nullptr;
    *selected = nullptr;
    QELXMLUTILSObject *tree = nullptr;
    if (!QELXMLUTILSParser_parseString(&tree, xmlText) || tree == nullptr) {
        printf("Failed to read back the generated XML output! \n");
        return QOS_TOOL_SELECT_PARSE_FAILED;
    }
    QELXMLUTILSObject *element = tree;
    if (subTag != nullptr) {
        element = QELXMLUTILSObject_getFirstChildWithTag(tree, subTag);
        if (element == nullptr) {
            printf("The queried subtag '%s' couldn't be found! \n", subTag);
            QELXMLUTILSObject_deleteNode(tree);
            return QOS_TOOL_SELECT_SUBTAG_NOT_FOUND;
        }
    }
    *root = tree;
    *selected = element;
    return QOS_TOOL_SELECT_OK;
}

DDS_Boolean printXmlOutput(FILE *output, const char *xmlText, const char *subTag)
{
    QELXMLUTILSObject *root = nullptr;
    QELXMLUTILSObject *selected = nullptr;
    if (selectXmlElement(xmlText, subTag, &root, &selected) != QOS_TOOL_SELECT_OK) {
        return DDS_BOOLEAN_FALSE;
    }
    printXmlNode(selected, 0, output, 1);
    QELXMLUTILSObject_deleteNode(root);
    return DDS_BOOLEAN_TRUE;
}

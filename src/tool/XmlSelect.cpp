#include <stdio.h>

#include "tool/XmlPrinter.h"
#include "xmlutils/Parser.h"

/*
 * The wrappers of the element and all its descendants, made before anything
 * is looked up or printed: a walk that cannot make one ends early, and
 * printing would then leave out the rest of the document. False when one
 * could not be made.
 */
static bool QosTool_wrapWhole(QELXMLUTILSObject *element)
{
    if (QELXMLUTILSObject_getTagName(element) == nullptr) {
        return false;
    }
    int reached = 0;
    for (QELXMLUTILSObject *child = QELXMLUTILSObject_getFirstChild(element); child != nullptr;
         child = QELXMLUTILSObject_getNextSibling(child)) {
        if (!QosTool_wrapWhole(child)) {
            return false;
        }
        ++reached;
    }
    return reached == QELXMLUTILSObject_getChildCount(element);
}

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
    /* Wrapped whole first, so that a sub-tag that was there is never taken for a missing one. */
    if (!QosTool_wrapWhole(tree)) {
        printf("Failed to read back the generated XML output! \n");
        QELXMLUTILSObject_deleteNode(tree);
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

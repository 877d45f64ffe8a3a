#ifndef QEL_TOOL_XMLPRINTER_H
#define QEL_TOOL_XMLPRINTER_H

#include <stdio.h>

#include "dds/infrastructure/Types.h"
#include "xmlutils/Object.h"

/* How the choice of the element to print ended. */
enum QosToolSelectResult {
    QOS_TOOL_SELECT_OK = 0,
    QOS_TOOL_SELECT_PARSE_FAILED = 1,
    QOS_TOOL_SELECT_SUBTAG_NOT_FOUND = 2
};

/*
 * Re-reads the generated text and picks the element to print: the root, or
 * its first direct child tagged subTag. On success *root owns the tree (free
 * it with QELXMLUTILSObject_deleteNode) and *selected lies in it; otherwise
 * the reason has been printed and nothing is kept.
 */
QosToolSelectResult selectXmlElement(const char *xmlText, const char *subTag, QELXMLUTILSObject **root,
                                     QELXMLUTILSObject **selected);

/*
 * Prints the element and its descendants, four spaces per depth, tags and
 * text only; with single 0 its following siblings too.
 */
void printXmlNode(QELXMLUTILSObject *element, int depth, FILE *output, int single);

/* Select, print and release in one step; false when nothing could be printed. */
DDS_Boolean printXmlOutput(FILE *output, const char *xmlText, const char *subTag);

#endif

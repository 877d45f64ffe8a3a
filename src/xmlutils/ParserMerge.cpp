#include <string.h>

#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "xmlutils/ObjectI.h"
#include "xmlutils/ParserI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

/*
 * One copy per sibling, walked in a loop: a document may hold more top-level
 * elements than the stack has frames for.
 */
QELBool QELXMLUTILSParser_mergeChildList(QELXMLUTILSObject *parent, QELXMLUTILSObject *first)
{
    for (QELXMLUTILSObject *child = first; child != nullptr; child = QELXMLUTILSObject_getNextSibling(child)) {
        if (QELXMLUTILSObject_copyAsChild(parent, child) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "merge element DOM tree");
            if (child != first) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "merge next child");
            }
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELXMLUTILSParser_mergeRoot(QELXMLUTILSObject *existing, QELXMLUTILSObject *added)
{
    QELXMLUTILSObject *existingRoot = QELXMLUTILSObject_getRoot(existing);
    QELXMLUTILSObject *addedRoot = QELXMLUTILSObject_getRoot(added);
    if (existingRoot == nullptr || addedRoot == nullptr ||
        strcmp(QELXMLUTILSObject_getTagName(existingRoot), QELXMLUTILSObject_getTagName(addedRoot)) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, "element's root tag");
        return QEL_FALSE;
    }
    QELXMLUTILSObject *first = QELXMLUTILSObject_getFirstChild(addedRoot);
    if (first == nullptr) {
        return QEL_TRUE;
    }
    const char *path = QELXMLUTILSObject_getFilePath(first);
    if (path != nullptr &&
        !QELXMLUTILSObject_addProcessingInstruction(existing, QEL_XMLUTILS_FILEPATH_PI_TARGET, path)) {
        return QEL_FALSE;
    }
    if (!QELXMLUTILSParser_mergeChildList(existingRoot, first)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "merge child list");
        return QEL_FALSE;
    }
    if (path != nullptr && !QELXMLUTILSObject_addProcessingInstruction(existing, QEL_XMLUTILS_FILEPATH_PI_TARGET,
                                                                       QEL_XMLUTILS_FILEPATH_PI_END)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXMLUTILSParser_createRootAndMergeI(QELXMLUTILSObject **root, xmlDocPtr document)
{
    xmlNodePtr rootNode = xmlDocGetRootElement(document);
    QELXMLUTILSObject *added = rootNode != nullptr ? QELXMLUTILSObject_new(rootNode, nullptr, 0) : nullptr;
    if (added == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "XML DOM wrapper objects");
        xmlFreeDoc(document);
        return QEL_FALSE;
    }
    if (*root == nullptr) {
        *root = added;
        return QEL_TRUE;
    }
    QELBool merged = QELXMLUTILSParser_mergeRoot(*root, added);
    if (!merged) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "merge XML DOM");
    }
    /* What was merged is a copy: the new document goes either way. */
    QELXMLUTILSObject_deleteNode(added);
    if (!merged) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "create and merge new XML DOM");
    }
    return merged;
}

QELBool QELXMLUTILSParser_parseStringArray(QELXMLUTILSObject **root, const char *const *pieces, int pieceCount)
{
    if (root == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "root == NULL");
        return QEL_FALSE;
    }
    xmlDocPtr document = QELXMLUTILSParser_parseFromStringArrayI(pieces, pieceCount);
    if (document == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "parse XML string array");
        return QEL_FALSE;
    }
    return QELXMLUTILSParser_createRootAndMergeI(root, document);
}

QELBool QELXMLUTILSParser_parseString(QELXMLUTILSObject **root, const char *text)
{
    return QELXMLUTILSParser_parseStringArray(root, &text, 1);
}

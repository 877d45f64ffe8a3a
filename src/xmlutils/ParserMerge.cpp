#include <string.h>

#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "xmlutils/ObjectI.h"
#include "xmlutils/ParserI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

/*
 * One copy per sibling, walked in a loop: a document may hold more top-level
 * elements than the stack has frames for. The walk goes over the nodes, so
 * that a sibling whose wrapper cannot be made fails the merge rather than
 * ending it early.
 */
QELBool QELXMLUTILSParser_mergeChildList(QELXMLUTILSObject *parent, QELXMLUTILSObject *first)
{
    for (xmlNodePtr node = first->node; node != nullptr; node = xmlNextElementSibling(node)) {
        QELXMLUTILSObject *child = QELXMLUTILSObject_getXmlNodeWrapper(node);
        if (child == nullptr || QELXMLUTILSObject_copyAsChild(parent, child) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "merge element DOM tree");
            if (node != first->node) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "merge next child");
            }
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Removes what a failed merge added after mark (null: from the first child on), with the wrappers made for it. */
static void QELXMLUTILSParser_dropAddedChildren(xmlNodePtr parent, xmlNodePtr mark)
{
    xmlNodePtr next = nullptr;
    for (xmlNodePtr node = mark != nullptr ? mark->next : parent->children; node != nullptr; node = next) {
        next = node->next;
        if (node->type == XML_ELEMENT_NODE && node->_private != nullptr) {
            QELXMLUTILSObject_deleteNode((QELXMLUTILSObject *)node->_private);
        } else {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
    }
}

static QELBool QELXMLUTILSParser_mergeUnderRoot(QELXMLUTILSObject *existing, QELXMLUTILSObject *existingRoot,
                                                QELXMLUTILSObject *first)
{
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

/* A merge that fails leaves the existing tree as it was. */
QELBool QELXMLUTILSParser_mergeRoot(QELXMLUTILSObject *existing, QELXMLUTILSObject *added)
{
    QELXMLUTILSObject *existingRoot = QELXMLUTILSObject_getRoot(existing);
    QELXMLUTILSObject *addedRoot = QELXMLUTILSObject_getRoot(added);
    if (existingRoot == nullptr || addedRoot == nullptr ||
        strcmp(QELXMLUTILSObject_getTagName(existingRoot), QELXMLUTILSObject_getTagName(addedRoot)) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, "element's root tag");
        return QEL_FALSE;
    }
    xmlNodePtr firstNode = xmlFirstElementChild(addedRoot->node);
    if (firstNode == nullptr) {
        return QEL_TRUE;
    }
    QELXMLUTILSObject *first = QELXMLUTILSObject_getXmlNodeWrapper(firstNode);
    if (first == nullptr) {
        return QEL_FALSE;
    }
    xmlNodePtr existingMark = existing->node->last;
    xmlNodePtr rootMark = existingRoot->node->last;
    if (!QELXMLUTILSParser_mergeUnderRoot(existing, existingRoot, first)) {
        QELXMLUTILSParser_dropAddedChildren(existing->node, existingMark);
        if (existingRoot != existing) {
            QELXMLUTILSParser_dropAddedChildren(existingRoot->node, rootMark);
        }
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

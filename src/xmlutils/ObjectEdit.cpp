#include <string.h>

#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "xmlutils/ObjectI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

const char *QELXMLUTILSObject_getFilePath(QELXMLUTILSObject *self)
{
    for (xmlNodePtr sibling = self->node->prev; sibling != nullptr; sibling = sibling->prev) {
        if (sibling->type != XML_PI_NODE || sibling->name == nullptr ||
            strcmp((const char *)sibling->name, QEL_XMLUTILS_FILEPATH_PI_TARGET) != 0) {
            continue;
        }
        const char *path = (const char *)sibling->content;
        if (path == nullptr || strcmp(path, QEL_XMLUTILS_FILEPATH_PI_END) == 0) {
            return nullptr;
        }
        return path;
    }
    return nullptr;
}

QELBool QELXMLUTILSObject_addProcessingInstruction(QELXMLUTILSObject *self, const char *target, const char *data)
{
    xmlNodePtr instruction = xmlNewDocPI(self->node->doc, BAD_CAST target, BAD_CAST data);
    if (instruction == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "processing instruction");
        return QEL_FALSE;
    }
    if (xmlAddChild(self->node, instruction) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "processing instruction");
        xmlFreeNode(instruction);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* A copy must not point at the wrappers of the nodes it was made from. */
static void QELXMLUTILSObject_clearPrivate(xmlNodePtr node)
{
    node->_private = nullptr;
    if (node->type != XML_ELEMENT_NODE) {
        return;
    }
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        QELXMLUTILSObject_clearPrivate(child);
    }
}

static QELBool QELXMLUTILSObject_sameText(const xmlChar *left, const xmlChar *right)
{
    return (left == nullptr && right == nullptr) || (left != nullptr && right != nullptr && xmlStrEqual(left, right));
}

static QELBool QELXMLUTILSObject_sameNodeList(xmlNodePtr copy, xmlNodePtr source);

static QELBool QELXMLUTILSObject_sameNode(xmlNodePtr copy, xmlNodePtr source)
{
    if (copy->type != source->type || !QELXMLUTILSObject_sameText(copy->name, source->name)) {
        return QEL_FALSE;
    }
    /* An entity reference is copied by name: its text and children are the entity's, looked up anew. */
    if (copy->type == XML_ENTITY_REF_NODE) {
        return QEL_TRUE;
    }
    if (!QELXMLUTILSObject_sameText(copy->content, source->content)) {
        return QEL_FALSE;
    }
    if (copy->type != XML_ELEMENT_NODE) {
        return QELXMLUTILSObject_sameNodeList(copy->children, source->children);
    }
    xmlAttrPtr copyAttribute = copy->properties;
    xmlAttrPtr sourceAttribute = source->properties;
    for (; copyAttribute != nullptr && sourceAttribute != nullptr;
         copyAttribute = copyAttribute->next, sourceAttribute = sourceAttribute->next) {
        if (!QELXMLUTILSObject_sameText(copyAttribute->name, sourceAttribute->name) ||
            !QELXMLUTILSObject_sameNodeList(copyAttribute->children, sourceAttribute->children)) {
            return QEL_FALSE;
        }
    }
    return copyAttribute == nullptr && sourceAttribute == nullptr &&
           QELXMLUTILSObject_sameNodeList(copy->children, source->children);
}

static const xmlChar *QELXMLUTILSObject_textOf(xmlNodePtr node)
{
    return node->content != nullptr ? node->content : BAD_CAST "";
}

/*
 * The run of adjacent text nodes at *copy against the one at *source, as one
 * text each: the copy joins adjacent texts. Both are left at their runs'
 * last nodes.
 */
static QELBool QELXMLUTILSObject_sameTextRun(xmlNodePtr *copy, xmlNodePtr *source)
{
    xmlNodePtr copyNode = *copy;
    xmlNodePtr sourceNode = *source;
    const xmlChar *copyText = QELXMLUTILSObject_textOf(copyNode);
    const xmlChar *sourceText = QELXMLUTILSObject_textOf(sourceNode);
    for (;;) {
        while (*copyText == 0 && copyNode->next != nullptr && copyNode->next->type == XML_TEXT_NODE) {
            copyNode = copyNode->next;
            copyText = QELXMLUTILSObject_textOf(copyNode);
        }
        while (*sourceText == 0 && sourceNode->next != nullptr && sourceNode->next->type == XML_TEXT_NODE) {
            sourceNode = sourceNode->next;
            sourceText = QELXMLUTILSObject_textOf(sourceNode);
        }
        if (*copyText == 0 || *sourceText == 0 || *copyText != *sourceText) {
            break;
        }
        ++copyText;
        ++sourceText;
    }
    *copy = copyNode;
    *source = sourceNode;
    return *copyText == 0 && *sourceText == 0;
}

static QELBool QELXMLUTILSObject_sameNodeList(xmlNodePtr copy, xmlNodePtr source)
{
    for (; copy != nullptr && source != nullptr; copy = copy->next, source = source->next) {
        QELBool same = copy->type == XML_TEXT_NODE && source->type == XML_TEXT_NODE
                           ? QELXMLUTILSObject_sameTextRun(&copy, &source)
                           : QELXMLUTILSObject_sameNode(copy, source);
        if (!same) {
            return QEL_FALSE;
        }
    }
    return copy == nullptr && source == nullptr;
}

QELXMLUTILSObject *QELXMLUTILSObject_copyAsChild(QELXMLUTILSObject *parent, QELXMLUTILSObject *source)
{
    xmlNodePtr copy = xmlDocCopyNode(source->node, parent->node->doc, 1);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy element tree");
        return nullptr;
    }
    /* libxml2 leaves out, without a word, a name, text, attribute or child it could not copy. */
    if (!QELXMLUTILSObject_sameNode(copy, source->node)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy element tree");
        xmlFreeNode(copy);
        return nullptr;
    }
    QELXMLUTILSObject_clearPrivate(copy);
    if (xmlAddChild(parent->node, copy) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "add child node");
        xmlFreeNode(copy);
        return nullptr;
    }
    QELXMLUTILSObject *wrapper = QELXMLUTILSObject_new(copy, source->overrideText, source->overrideFlag);
    if (wrapper == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "copy XML wrapper object");
        xmlUnlinkNode(copy);
        xmlFreeNode(copy);
        return nullptr;
    }
    return wrapper;
}

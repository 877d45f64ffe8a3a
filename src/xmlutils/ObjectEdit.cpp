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

QELXMLUTILSObject *QELXMLUTILSObject_copyAsChild(QELXMLUTILSObject *parent, QELXMLUTILSObject *source)
{
    xmlNodePtr copy = xmlDocCopyNode(source->node, parent->node->doc, 1);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy element tree");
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

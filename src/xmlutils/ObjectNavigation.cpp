#include <string.h>

#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "xmlutils/ObjectI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

/* The wrapper of an element reached by a walk; a walk that cannot make one ends. */
static QELXMLUTILSObject *QELXMLUTILSObject_wrapWalked(xmlNodePtr node)
{
    if (node == nullptr) {
        return nullptr;
    }
    QELXMLUTILSObject *wrapper = QELXMLUTILSObject_getXmlNodeWrapper(node);
    if (wrapper == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "QELXMLUTILSObject");
    }
    return wrapper;
}

QELXMLUTILSObject *QELXMLUTILSObject_getFirstChild(QELXMLUTILSObject *self)
{
    return QELXMLUTILSObject_wrapWalked(xmlFirstElementChild(self->node));
}

QELXMLUTILSObject *QELXMLUTILSObject_getNextSibling(QELXMLUTILSObject *self)
{
    return QELXMLUTILSObject_wrapWalked(xmlNextElementSibling(self->node));
}

QELXMLUTILSObject *QELXMLUTILSObject_getFirstChildWithTag(QELXMLUTILSObject *self, const char *tag)
{
    if (tag == nullptr) {
        return nullptr;
    }
    for (xmlNodePtr child = xmlFirstElementChild(self->node); child != nullptr;
         child = xmlNextElementSibling(child)) {
        if (child->name != nullptr && strcmp((const char *)child->name, tag) == 0) {
            return QELXMLUTILSObject_wrapWalked(child);
        }
    }
    return nullptr;
}

int QELXMLUTILSObject_getChildCount(QELXMLUTILSObject *self)
{
    return (int)xmlChildElementCount(self->node);
}

const char *QELXMLUTILSObject_getTagName(const QELXMLUTILSObject *self)
{
    if (self->node == nullptr) {
        return nullptr;
    }
    return (const char *)self->node->name;
}

const char *QELXMLUTILSObject_getText(const QELXMLUTILSObject *self)
{
    if (self->overrideFlag && self->overrideText != nullptr) {
        return self->overrideText;
    }
    if (self->text != nullptr) {
        return (const char *)self->text;
    }
    return "";
}

QELXMLUTILSObject *QELXMLUTILSObject_getParent(QELXMLUTILSObject *self)
{
    for (xmlNodePtr ancestor = self->node->parent; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor->type == XML_ENTITY_REF_NODE) {
            continue;
        }
        if (ancestor->type != XML_ELEMENT_NODE) {
            return nullptr;
        }
        return QELXMLUTILSObject_getXmlNodeWrapper(ancestor);
    }
    return nullptr;
}

QELXMLUTILSObject *QELXMLUTILSObject_getRoot(QELXMLUTILSObject *self)
{
    xmlNodePtr rootNode = self->node->doc != nullptr ? xmlDocGetRootElement(self->node->doc) : nullptr;
    if (rootNode == nullptr) {
        rootNode = self->node;
        for (xmlNodePtr ancestor = rootNode->parent; ancestor != nullptr; ancestor = ancestor->parent) {
            if (ancestor->type == XML_ELEMENT_NODE) {
                rootNode = ancestor;
            }
        }
    }
    return QELXMLUTILSObject_getXmlNodeWrapper(rootNode);
}

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "xmlutils/ObjectI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

static char *QELXMLUTILSObject_copyString(const char *text)
{
    size_t length = strlen(text);
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

/*
 * The name attribute's value, or "anonymous_<node address>" with the address
 * as printf's %p writes it, written here: most elements of a tree are anonymous.
 */
static char *QELXMLUTILSObject_makeName(xmlNodePtr node)
{
    xmlChar *attribute = xmlGetProp(node, BAD_CAST "name");
    if (attribute != nullptr) {
        char *name = QELXMLUTILSObject_copyString((const char *)attribute);
        xmlFree(attribute);
        return name;
    }
    /* A name attribute whose value could not be had is no anonymous element. */
    if (xmlHasProp(node, BAD_CAST "name") != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy name attribute");
        return nullptr;
    }
    static const char prefix[] = "anonymous_0x";
    char digits[2 * sizeof(uintptr_t)];
    size_t count = 0;
    for (uintptr_t value = (uintptr_t)node; value != 0; value >>= 4) {
        digits[count++] = "0123456789abcdef"[value & 0xf];
    }
    size_t length = sizeof(prefix) - 1 + count;
    char *name = nullptr;
    if (QELOsapiHeap_allocateString(&name, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return nullptr;
    }
    memcpy(name, prefix, sizeof(prefix) - 1);
    for (size_t i = 0; i < count; ++i) {
        name[sizeof(prefix) - 1 + i] = digits[count - 1 - i];
    }
    name[length] = '\0';
    return name;
}

/*
 * The first child's text, trimmed at both ends in the tree itself, as a
 * copy made by libxml2 into *text; null when the first child holds no
 * text. False when the copy cannot be made.
 */
static QELBool QELXMLUTILSObject_makeText(xmlNodePtr node, xmlChar **text)
{
    *text = nullptr;
    xmlNodePtr child = node->children;
    if (child == nullptr || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) ||
        child->content == nullptr) {
        return QEL_TRUE;
    }
    char *content = (char *)child->content;
    char *trimmed = QELOsapiUtility_trim(content);
    if (trimmed != content) {
        memmove(content, trimmed, strlen(trimmed) + 1);
    }
    *text = xmlStrdup(child->content);
    if (*text == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy element text");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELXMLUTILSObject_initialize(QELXMLUTILSObject *self, xmlNodePtr node, const char *overrideText,
                                     int32_t overrideFlag)
{
    memset(self, 0, sizeof(*self));
    self->node = node;
    node->_private = self;

    self->name = QELXMLUTILSObject_makeName(node);
    if (self->name == nullptr) {
        QELXMLUTILSObject_finalize(self);
        return QEL_FALSE;
    }
    self->fullyQualifiedName = QELXMLUTILSObject_buildFullyQualifiedName(self);
    if (self->fullyQualifiedName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "build fully qualified name");
        QELXMLUTILSObject_finalize(self);
        return QEL_FALSE;
    }
    if (!QELXMLUTILSObject_makeText(node, &self->text)) {
        QELXMLUTILSObject_finalize(self);
        return QEL_FALSE;
    }
    if (overrideText != nullptr) {
        self->overrideText = QELXMLUTILSObject_copyString(overrideText);
        if (self->overrideText == nullptr) {
            QELXMLUTILSObject_finalize(self);
            return QEL_FALSE;
        }
        self->overrideFlag = overrideFlag;
    }
    return QEL_TRUE;
}

void QELXMLUTILSObject_finalize(QELXMLUTILSObject *self)
{
    if (self->node != nullptr && self->node->_private == self) {
        self->node->_private = nullptr;
    }
    self->node = nullptr;
    if (self->name != nullptr) {
        QELOsapiHeap_freeString(self->name);
        self->name = nullptr;
    }
    if (self->fullyQualifiedName != nullptr) {
        QELOsapiHeap_freeString(self->fullyQualifiedName);
        self->fullyQualifiedName = nullptr;
    }
    if (self->overrideText != nullptr) {
        QELOsapiHeap_freeString(self->overrideText);
        self->overrideText = nullptr;
    }
    self->overrideFlag = 0;
    if (self->text != nullptr) {
        xmlFree(self->text);
        self->text = nullptr;
    }
}

QELXMLUTILSObject *QELXMLUTILSObject_new(xmlNodePtr node, const char *overrideText, int32_t overrideFlag)
{
    QELXMLUTILSObject *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELXMLUTILSObject) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELXMLUTILSObject));
        return nullptr;
    }
    if (!QELXMLUTILSObject_initialize(self, node, overrideText, overrideFlag)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "QELXMLUTILSObject");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

QELXMLUTILSObject *QELXMLUTILSObject_getXmlNodeWrapper(xmlNodePtr node)
{
    if (node->_private != nullptr) {
        return (QELXMLUTILSObject *)node->_private;
    }
    QELXMLUTILSObject *wrapper = QELXMLUTILSObject_new(node, nullptr, 0);
    if (wrapper == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "QELXMLUTILSObject");
    }
    return wrapper;
}

/*
 * Wrappers are made on demand, so an element without one may still have
 * wrapped descendants: every element below is visited.
 */
static void QELXMLUTILSObject_deleteDescendantWrappers(xmlNodePtr node)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        QELXMLUTILSObject_deleteDescendantWrappers(child);
        QELXMLUTILSObject *wrapper = (QELXMLUTILSObject *)child->_private;
        if (wrapper != nullptr) {
            QELXMLUTILSObject_finalize(wrapper);
            QELOsapiHeap_freeStructure(wrapper);
        }
    }
}

void QELXMLUTILSObject_deleteTree(QELXMLUTILSObject *self)
{
    if (self->node != nullptr) {
        QELXMLUTILSObject_deleteDescendantWrappers(self->node);
    }
    QELXMLUTILSObject_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

void QELXMLUTILSObject_deleteNode(QELXMLUTILSObject *self)
{
    xmlNodePtr node = self->node;
    QELXMLUTILSObject_deleteTree(self);
    if (node == nullptr) {
        return;
    }
    if (node->doc != nullptr && xmlDocGetRootElement(node->doc) == node) {
        xmlFreeDoc(node->doc);
    } else {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
    }
}

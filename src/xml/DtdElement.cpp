/* Declared elements and their attributes, as read from a DTD. */

#include <expat.h>
#include <string.h>

#include "osapi/Heap.h"
#include "xml/DtdParser.h"
#include "xml/XmlLog.h"

static char *QELXMLDtd_copyString(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t length = strlen(text);
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) == nullptr) {
        QELXMLLog_error(QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

QELXMLDtdAttribute *QELXMLDtdAttribute_new(const char *name, const char *type, const char *defaultValue,
                                           QELBool required)
{
    QELXMLDtdAttribute *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELXMLDtdAttribute) == nullptr) {
        QELXMLLog_error(QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELXMLDtdAttribute));
        return nullptr;
    }
    self->name = QELXMLDtd_copyString(name);
    self->type = QELXMLDtd_copyString(type);
    self->defaultValue = QELXMLDtd_copyString(defaultValue);
    self->required = required;
    if ((name != nullptr && self->name == nullptr) || (type != nullptr && self->type == nullptr) ||
        (defaultValue != nullptr && self->defaultValue == nullptr)) {
        QELXMLDtdAttribute_delete(self);
        return nullptr;
    }
    return self;
}

void QELXMLDtdAttribute_delete(QELXMLDtdAttribute *self)
{
    if (self->name != nullptr) {
        QELOsapiHeap_freeString(self->name);
    }
    if (self->type != nullptr) {
        QELOsapiHeap_freeString(self->type);
    }
    if (self->defaultValue != nullptr) {
        QELOsapiHeap_freeString(self->defaultValue);
    }
    QELOsapiHeap_freeStructure(self);
}

QELXMLDtdElement *QELXMLDtdElement_new(XML_cp *model, XML_ParserStruct *expatParser)
{
    QELXMLDtdElement *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELXMLDtdElement) == nullptr) {
        QELXMLLog_error(QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELXMLDtdElement));
        return nullptr;
    }
    self->expatParser = expatParser;
    self->model = model;
    memset(&self->attributes, 0, sizeof(self->attributes));
    return self;
}

void QELXMLDtdElement_delete(QELXMLDtdElement *self)
{
    if (self->model != nullptr) {
        if (self->model->name != nullptr) {
            QELOsapiHeap_freeString(self->model->name);
            self->model->name = nullptr;
        }
        XML_FreeContentModel(self->expatParser, self->model);
        self->model = nullptr;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->attributes); node != nullptr;
         node = REDAInlineList_getFirst(&self->attributes)) {
        REDAInlineList_removeNodeEA(node);
        QELXMLDtdAttribute_delete((QELXMLDtdAttribute *)node);
    }
    QELOsapiHeap_freeStructure(self);
}

int QELXMLDtdElement_compareName(const void *left, const void *right)
{
    return strcmp(((const QELXMLDtdElement *)left)->model->name, ((const QELXMLDtdElement *)right)->model->name);
}

QELXMLDtdAttribute *QELXMLDtdElement_findAttribute(QELXMLDtdElement *self, const char *name)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->attributes); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        QELXMLDtdAttribute *attribute = (QELXMLDtdAttribute *)node;
        if (attribute->name != nullptr && strcmp(attribute->name, name) == 0) {
            return attribute;
        }
    }
    return nullptr;
}

QELBool QELXMLDtdElement_addAttribute(QELXMLDtdElement *self, QELXMLDtdAttribute *attribute)
{
    REDAInlineList_addNodeToBackEA(&self->attributes, &attribute->link);
    return QEL_TRUE;
}

const XML_cp *QELXMLDtdContent_findChild(const XML_cp *model, const char *name)
{
    for (unsigned int i = 0; i < model->numchildren; ++i) {
        const XML_cp *child = &model->children[i];
        if (child->name == nullptr) {
            const XML_cp *found = QELXMLDtdContent_findChild(child, name);
            if (found != nullptr) {
                return found;
            }
        } else if (strcmp(child->name, name) == 0) {
            return child;
        }
    }
    return nullptr;
}

const XML_cp *QELXMLDtdElement_findChild(const QELXMLDtdElement *self, const char *name)
{
    return QELXMLDtdContent_findChild(self->model, name);
}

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

/*
 * Models may nest deeper than any stack (the walk in findChild is iterative
 * too): the copy is built breadth first, in its own block used as the queue.
 * While a node waits, its children pointer is still the source's; once its
 * children are queued it holds the index of the first of them.
 */
XML_cp *QELXMLDtdModel_copy(const XML_cp *model)
{
    /* Most models are one level deep: room for the top and its children is mostly all it takes. */
    size_t capacity = 1 + (size_t)model->numchildren;
    size_t filled = 1;
    size_t nameBytes = 0;
    XML_cp *nodes = (XML_cp *)QELOsapiHeap_malloc(capacity * sizeof(XML_cp));
    if (nodes == nullptr) {
        QELXMLLog_error(QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)(capacity * sizeof(XML_cp)));
        return nullptr;
    }
    nodes[0] = *model;
    nodes[0].name = nullptr;
    for (size_t at = 0; at < filled; ++at) {
        const XML_cp *children = nodes[at].children;
        unsigned int count = nodes[at].numchildren;
        if (filled + count > capacity) {
            while (filled + count > capacity) {
                capacity *= 2;
            }
            XML_cp *grown = (XML_cp *)QELOsapiHeap_realloc(nodes, capacity * sizeof(XML_cp));
            if (grown == nullptr) {
                QELXMLLog_error(QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)(capacity * sizeof(XML_cp)));
                QELOsapiHeap_free(nodes);
                return nullptr;
            }
            nodes = grown;
        }
        for (unsigned int i = 0; i < count; ++i) {
            nodes[filled + i] = children[i];
            nameBytes += children[i].name != nullptr ? strlen(children[i].name) + 1 : 0;
        }
        nodes[at].children = (XML_cp *)(uintptr_t)filled;
        filled += count;
    }
    /* The names follow the nodes in the same block. */
    XML_cp *copy = (XML_cp *)QELOsapiHeap_realloc(nodes, filled * sizeof(XML_cp) + nameBytes);
    if (copy == nullptr) {
        QELXMLLog_error(QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)(filled * sizeof(XML_cp) + nameBytes));
        QELOsapiHeap_free(nodes);
        return nullptr;
    }
    char *names = (char *)(copy + filled);
    for (size_t at = 0; at < filled; ++at) {
        copy[at].children = copy[at].numchildren != 0 ? copy + (uintptr_t)copy[at].children : nullptr;
        if (copy[at].name != nullptr) {
            size_t length = strlen(copy[at].name) + 1;
            memcpy(names, copy[at].name, length);
            copy[at].name = names;
            names += length;
        }
    }
    return copy;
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
        if (self->expatParser != nullptr) {
            XML_FreeContentModel(self->expatParser, self->model);
        } else {
            QELOsapiHeap_free(self->model);
        }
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

/* One group being searched: the group and the index of its next child. */
struct QELXMLDtdContentFrame {
    const XML_cp *group;
    unsigned int next;
};

#define QEL_XML_DTD_CONTENT_LOCAL_DEPTH 32

const XML_cp *QELXMLDtdContent_findChild(const XML_cp *model, const char *name)
{
    /*
     * A document may name its own DTD, so groups can nest as deep as its text
     * allows: walk them depth first with a stack of our own (on the heap past
     * the first levels) rather than by recursion.
     */
    QELXMLDtdContentFrame local[QEL_XML_DTD_CONTENT_LOCAL_DEPTH];
    QELXMLDtdContentFrame *stack = local;
    size_t capacity = QEL_XML_DTD_CONTENT_LOCAL_DEPTH;
    size_t depth = 0;
    const XML_cp *found = nullptr;

    stack[depth++] = {model, 0};
    while (depth > 0 && found == nullptr) {
        QELXMLDtdContentFrame *top = &stack[depth - 1];
        if (top->next >= top->group->numchildren) {
            --depth;
            continue;
        }
        const XML_cp *child = &top->group->children[top->next++];
        if (child->name != nullptr) {
            if (strcmp(child->name, name) == 0) {
                found = child;
            }
            continue;
        }
        if (depth == capacity) {
            QELXMLDtdContentFrame *larger = nullptr;
            if (QELOsapiHeap_allocateArray(&larger, capacity * 2, QELXMLDtdContentFrame) == nullptr) {
                QELXMLLog_error(QEL_LOG_ANY_FAILURE_s, "search a deeply nested content model");
                break;
            }
            memcpy(larger, stack, depth * sizeof(*stack));
            if (stack != local) {
                QELOsapiHeap_freeArray(stack);
            }
            stack = larger;
            capacity *= 2;
        }
        stack[depth++] = {child, 0};
    }
    if (stack != local) {
        QELOsapiHeap_freeArray(stack);
    }
    return found;
}

const XML_cp *QELXMLDtdElement_findChild(const QELXMLDtdElement *self, const char *name)
{
    return QELXMLDtdContent_findChild(self->model, name);
}

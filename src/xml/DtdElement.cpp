/* Declared elements and their attributes, as read from a DTD. */

#include <expat.h>
#include <string.h>

#include "osapi/Heap.h"
#include "xml/DtdParser.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

/* Copies text (with its terminator) to *cursor and moves past it; NULL stays NULL. */
static char *QELXMLDtd_placeString(char **cursor, const char *text, size_t length)
{
    if (text == nullptr) {
        return nullptr;
    }
    char *copy = *cursor;
    memcpy(copy, text, length + 1);
    *cursor += length + 1;
    return copy;
}

/*
 * The attribute and its three strings live in one block: a DTD declares
 * hundreds of attributes, and four blocks each cost four times the allocating.
 */
QELXMLDtdAttribute *QELXMLDtdAttribute_new(const char *name, const char *type, const char *defaultValue,
                                           QELBool required)
{
    const size_t nameLength = (name != nullptr) ? strlen(name) : 0;
    const size_t typeLength = (type != nullptr) ? strlen(type) : 0;
    const size_t valueLength = (defaultValue != nullptr) ? strlen(defaultValue) : 0;
    const size_t total = sizeof(QELXMLDtdAttribute) + (name != nullptr ? nameLength + 1 : 0) +
                         (type != nullptr ? typeLength + 1 : 0) + (defaultValue != nullptr ? valueLength + 1 : 0);
    char *block = nullptr;
    if (total >= UINT32_MAX || QELOsapiHeap_allocateArray(&block, total, char) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELXMLDtdAttribute));
        return nullptr;
    }
    QELXMLDtdAttribute *self = (QELXMLDtdAttribute *)block;
    char *cursor = block + sizeof(QELXMLDtdAttribute);
    self->name = QELXMLDtd_placeString(&cursor, name, nameLength);
    self->type = QELXMLDtd_placeString(&cursor, type, typeLength);
    self->defaultValue = QELXMLDtd_placeString(&cursor, defaultValue, valueLength);
    self->required = required;
    return self;
}

void QELXMLDtdAttribute_delete(QELXMLDtdAttribute *self)
{
    QELOsapiHeap_freeArray(self);
}

QELXMLDtdElement *QELXMLDtdElement_new(XML_cp *model)
{
    QELXMLDtdElement *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELXMLDtdElement) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELXMLDtdElement));
        return nullptr;
    }
    QELXMLDtdElement_initialize(self, model);
    return self;
}

void QELXMLDtdElement_initialize(QELXMLDtdElement *self, XML_cp *model)
{
    self->model = model;
    self->fromTable = QEL_FALSE;
    memset(&self->attributes, 0, sizeof(self->attributes));
    self->requiredCount = 0;
    self->id = QEL_XML_DTD_ELEMENT_NO_ID;
    self->childBits = nullptr;
    self->childBitWords = 0;
}

void QELXMLDtdElement_delete(QELXMLDtdElement *self)
{
    if (self->model != nullptr && !self->fromTable) {
        QELXMLDtdContent_free(self->model);
    }
    self->model = nullptr;
    if (self->childBits != nullptr) {
        QELOsapiHeap_freeArray(self->childBits);
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->attributes); node != nullptr;
         node = REDAInlineList_getFirst(&self->attributes)) {
        REDAInlineList_removeNodeEA(node);
        QELXMLDtdAttribute_delete((QELXMLDtdAttribute *)node);
    }
    if (!self->fromTable) {
        QELOsapiHeap_freeStructure(self);
    }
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
        /* Most declared names differ from the one asked in their first character. */
        if (attribute->name != nullptr && attribute->name[0] == name[0] && strcmp(attribute->name, name) == 0) {
            return attribute;
        }
    }
    return nullptr;
}

QELBool QELXMLDtdElement_addAttribute(QELXMLDtdElement *self, QELXMLDtdAttribute *attribute)
{
    REDAInlineList_addNodeToBackEA(&self->attributes, &attribute->link);
    if (attribute->required) {
        ++self->requiredCount;
    }
    return QEL_TRUE;
}

/* One group being walked: the group and the index of its next child. */
struct QELXMLDtdContentFrame {
    const XML_cp *group;
    unsigned int next;
};

#define QEL_XML_DTD_CONTENT_LOCAL_DEPTH 32

/*
 * A document may name its own DTD, so groups can nest as deep as its text
 * allows: models are walked depth first with a stack of our own (on the heap
 * past the first levels) rather than by recursion.
 */
struct QELXMLDtdContentStack {
    QELXMLDtdContentFrame local[QEL_XML_DTD_CONTENT_LOCAL_DEPTH];
    QELXMLDtdContentFrame *frames;
    size_t capacity;
    size_t depth;
};

static void QELXMLDtdContentStack_start(QELXMLDtdContentStack *self, const XML_cp *model)
{
    self->frames = self->local;
    self->capacity = QEL_XML_DTD_CONTENT_LOCAL_DEPTH;
    self->frames[0] = {model, 0};
    self->depth = 1;
}

static QELBool QELXMLDtdContentStack_push(QELXMLDtdContentStack *self, const XML_cp *group, const char *what)
{
    if (self->depth == self->capacity) {
        QELXMLDtdContentFrame *larger = nullptr;
        if (QELOsapiHeap_allocateArray(&larger, self->capacity * 2, QELXMLDtdContentFrame) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, what);
            return QEL_FALSE;
        }
        memcpy(larger, self->frames, self->depth * sizeof(*self->frames));
        if (self->frames != self->local) {
            QELOsapiHeap_freeArray(self->frames);
        }
        self->frames = larger;
        self->capacity *= 2;
    }
    self->frames[self->depth++] = {group, 0};
    return QEL_TRUE;
}

/* The next child of the innermost group not yet done, or NULL once the whole model is walked. */
static const XML_cp *QELXMLDtdContentStack_nextChild(QELXMLDtdContentStack *self)
{
    while (self->depth > 0) {
        QELXMLDtdContentFrame *top = &self->frames[self->depth - 1];
        if (top->next < top->group->numchildren) {
            return &top->group->children[top->next++];
        }
        --self->depth;
    }
    return nullptr;
}

static void QELXMLDtdContentStack_finish(QELXMLDtdContentStack *self)
{
    if (self->frames != self->local) {
        QELOsapiHeap_freeArray(self->frames);
    }
}

const XML_cp *QELXMLDtdContent_findChild(const XML_cp *model, const char *name)
{
    QELXMLDtdContentStack stack;
    QELXMLDtdContentStack_start(&stack, model);
    const XML_cp *found = nullptr;
    for (const XML_cp *child = QELXMLDtdContentStack_nextChild(&stack); child != nullptr && found == nullptr;
         child = QELXMLDtdContentStack_nextChild(&stack)) {
        if (child->name != nullptr) {
            /* Most names differ in their first character: strcmp is called for the few that do not. */
            if (child->name[0] == name[0] && strcmp(child->name, name) == 0) {
                found = child;
            }
        } else if (!QELXMLDtdContentStack_push(&stack, child, "search a deeply nested content model")) {
            break;
        }
    }
    QELXMLDtdContentStack_finish(&stack);
    return found;
}

XML_cp *QELXMLDtdContent_allocate(size_t nodeCount, size_t nameBytes)
{
    const size_t slotCount = nodeCount + (nameBytes + sizeof(XML_cp) - 1) / sizeof(XML_cp);
    if (slotCount > UINT32_MAX / sizeof(XML_cp)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy a content model this large");
        return nullptr;
    }
    XML_cp *nodes = nullptr;
    if (QELOsapiHeap_allocateArray(&nodes, slotCount, XML_cp) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, (int)slotCount,
                (int)sizeof(XML_cp));
        return nullptr;
    }
    return nodes;
}

/*
 * The model lives in one block of ours: its nodes, breadth first (every
 * group's children side by side, as expat lays them out), then their names.
 * The top node is named after the element, which makes it the table's key.
 */
XML_cp *QELXMLDtdContent_copy(const char *elementName, const XML_cp *model)
{
    size_t nodeCount = 1;
    size_t nameBytes = strlen(elementName) + 1;
    QELXMLDtdContentStack stack;
    QELXMLDtdContentStack_start(&stack, model);
    for (const XML_cp *child = QELXMLDtdContentStack_nextChild(&stack); child != nullptr;
         child = QELXMLDtdContentStack_nextChild(&stack)) {
        ++nodeCount;
        if (child->name != nullptr) {
            nameBytes += strlen(child->name) + 1;
        }
        if (child->numchildren > 0 &&
            !QELXMLDtdContentStack_push(&stack, child, "copy a deeply nested content model")) {
            QELXMLDtdContentStack_finish(&stack);
            return nullptr;
        }
    }
    QELXMLDtdContentStack_finish(&stack);

    XML_cp *nodes = QELXMLDtdContent_allocate(nodeCount, nameBytes);
    if (nodes == nullptr) {
        return nullptr;
    }
    char *names = (char *)(nodes + nodeCount);
    size_t length = strlen(elementName) + 1;
    memcpy(names, elementName, length);
    nodes[0] = *model;
    nodes[0].name = names;
    names += length;
    /* The copies placed so far are the queue: each still points at its source's children until it is reached. */
    size_t placed = 1;
    for (size_t i = 0; i < placed; ++i) {
        XML_cp *node = &nodes[i];
        const unsigned int childCount = node->numchildren;
        if (childCount == 0) {
            node->children = nullptr;
            continue;
        }
        memcpy(&nodes[placed], node->children, childCount * sizeof(XML_cp));
        node->children = &nodes[placed];
        for (unsigned int c = 0; c < childCount; ++c) {
            XML_cp *child = &node->children[c];
            if (child->name != nullptr) {
                length = strlen(child->name) + 1;
                memcpy(names, child->name, length);
                child->name = names;
                names += length;
            }
        }
        placed += childCount;
    }
    return nodes;
}

void QELXMLDtdContent_free(XML_cp *model)
{
    QELOsapiHeap_freeArray(model);
}

const XML_cp *QELXMLDtdElement_findChild(const QELXMLDtdElement *self, const char *name)
{
    return QELXMLDtdContent_findChild(self->model, name);
}

/* Room for the bits of ids up to id, at least as many as a profile DTD declares; false when there is none. */
static bool QELXMLDtdElement_makeChildBits(QELXMLDtdElement *self, uint32_t id)
{
    uint32_t words = self->childBitWords == 0 ? 8 : self->childBitWords;
    while (words <= id / 64) {
        words *= 2;
    }
    uint64_t *bits = nullptr;
    if (QELOsapiHeap_allocateArray(&bits, 2 * (size_t)words, uint64_t) == nullptr) {
        return false;
    }
    if (self->childBits != nullptr) {
        memcpy(bits, self->childBits, 2 * (size_t)self->childBitWords * sizeof(uint64_t));
        QELOsapiHeap_freeArray(self->childBits);
    }
    self->childBits = bits;
    self->childBitWords = words;
    return true;
}

QELBool QELXMLDtdElement_learnChild(const QELXMLDtdElement *self, const QELXMLDtdElement *child)
{
    uint32_t id = child->id;
    QELXMLDtdElement *own = const_cast<QELXMLDtdElement *>(self);
    /* An element outside a table, or without room for the bits, is simply searched every time. */
    if (id == QEL_XML_DTD_ELEMENT_NO_ID ||
        (id / 64 >= self->childBitWords && !QELXMLDtdElement_makeChildBits(own, id))) {
        return QELXMLDtdContent_findChild(self->model, child->model->name) != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    uint64_t *pair = &own->childBits[2 * (id / 64)];
    uint64_t bit = (uint64_t)1 << (id % 64);
    if ((pair[0] & bit) == 0) {
        /* Ids name one element while the table lasts, and the element's model never changes. */
        if (QELXMLDtdContent_findChild(self->model, child->model->name) != nullptr) {
            pair[1] |= bit;
        }
        pair[0] |= bit;
    }
    return (pair[1] & bit) != 0 ? QEL_TRUE : QEL_FALSE;
}

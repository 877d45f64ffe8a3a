/* Objects of the parsed tree: creation, children, scoped lookup, accessors. */

#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "xml/ExtensionClass.h"
#include "xml/Helper.h"
#include "xml/Object.h"
#include "xml/ObjectIndex.h"
#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

#define QEL_XML_ANONYMOUS_PREFIX "anonymous_"

int QELXMLObject_compareName(const void *left, const void *right)
{
    return strcmp(QELXMLObject_getName((const QELXMLObject *)left), QELXMLObject_getName((const QELXMLObject *)right));
}

static bool QELXMLObject_isAnonymous(const QELXMLObject *self)
{
    const char *name = QELXMLObject_getName(self);
    return name != nullptr && strncmp(name, QEL_XML_ANONYMOUS_PREFIX, sizeof(QEL_XML_ANONYMOUS_PREFIX) - 1) == 0;
}

/*
 * Index nodes come from the heap one by one, through one description every
 * index shares. Most parents hold a handful of children: a pool per level
 * made for each parent cost several times the nodes it ever held, and was
 * given back buffer by buffer with the tree.
 */
#define QEL_XML_OBJECT_INDEX_MAX_LEVEL 4

static void *QELXMLObject_createIndexNode(uint8_t level, void *)
{
    REDASkiplistNode *node = nullptr;
    QELOsapiHeap_allocateBufferNotAligned(&node, REDA_SKIPLIST_NODE_SIZE(level));
    return node;
}

static void QELXMLObject_destroyIndexNode(void *, REDASkiplistNode *node)
{
    QELOsapiHeap_freeBufferNotAligned(node);
}

static REDASkiplistDescription *QELXMLObject_indexDescription(void)
{
    static REDASkiplistDescription description = [] {
        REDASkiplistDescription made;
        REDASkiplistDescription_initialize(&made, QEL_XML_OBJECT_INDEX_MAX_LEVEL, QELXMLObject_createIndexNode, nullptr,
                                           QELXMLObject_destroyIndexNode, nullptr, nullptr, nullptr);
        return made;
    }();
    return &description;
}

static bool QELXMLObject_hasIndex(const QELXMLObject *self)
{
    return self->childIndex != nullptr;
}

QELXMLObject *QELXMLObject_findChildByName(const QELXMLObject *self, const char *name)
{
    if (!QELXMLObject_hasIndex(self) || !self->childIndex->listMade) {
        return nullptr;
    }
    QELXMLObject key;
    /* A key whose whole fully qualified name is the name. */
    key.fullyQualifiedName = (char *)name;
    key.nameOffset = 0;
    return (QELXMLObject *)QELXMLSkiplist_find(&self->childIndex->list, &key);
}

/* Both names live in one block, which the fully qualified name begins. */
static void QELXMLObject_releaseNames(QELXMLObject *self)
{
    if (self->fullyQualifiedName != nullptr) {
        QELOsapiHeap_freeString(self->fullyQualifiedName);
        self->fullyQualifiedName = nullptr;
    }
    self->nameOffset = 0;
}

static void QELXMLObject_releaseIndex(QELXMLObject *self)
{
    if (QELXMLObject_hasIndex(self)) {
        if (self->childIndex->listMade) {
            REDASkiplist_finalize(&self->childIndex->list);
        }
        QELOsapiHeap_freeStructure(self->childIndex);
        self->childIndex = nullptr;
    }
}

QELBool QELXMLObject_initialize(QELXMLObject *self, QELXMLExtensionClass *extensionClass, QELXMLObject *parent,
                                const char *name, const char *baseName)
{
    if (self->alive == QEL_XML_ALIVE) {
        return QEL_TRUE;
    }
    self->fullyQualifiedName = nullptr;
    self->nameOffset = 0;
    self->childIndex = nullptr;

    self->extensionClass = extensionClass;
    memset(&self->siblingLink, 0, sizeof(self->siblingLink));
    memset(&self->stackLink, 0, sizeof(self->stackLink));
    self->parent = parent;
    self->base = nullptr;

    size_t nameLength = strlen(name);
    if (nameLength > QEL_XML_OBJECT_NAME_MAX_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "object name too long");
        QELXMLObject_releaseIndex(self);
        return QEL_FALSE;
    }

    /* Anonymous names take the object's address so that they stay unique across documents. */
    char address[QEL_XML_ADDRESS_TEXT_LENGTH];
    size_t addressLength = 0;
    bool anonymous = strncmp(name, QEL_XML_ANONYMOUS_PREFIX, sizeof(QEL_XML_ANONYMOUS_PREFIX) - 1) == 0;
    if (anonymous) {
        addressLength = QELXMLHelper_formatAddress(address, self);
    }
    size_t ownLength = anonymous ? nameLength + 1 + addressLength : nameLength;

    /*
     * One block for both names: the fully qualified name ends with the
     * object's own, where the name begins; a root's empty one is the
     * block's first byte. Trees hold many objects, each name a block of its own
     * cost more than the characters.
     */
    size_t parentLength = parent != nullptr ? strlen(parent->fullyQualifiedName) : 0;
    size_t prefixLength = parent != nullptr ? parentLength + 2 : 1;
    char *names = nullptr;
    if (QELOsapiHeap_allocateString(&names, prefixLength + ownLength) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d,
                (int)(parent != nullptr ? parentLength + ownLength : ownLength));
        QELXMLObject_releaseIndex(self);
        return QEL_FALSE;
    }
    if (parent != nullptr) {
        memcpy(names, parent->fullyQualifiedName, parentLength);
        memcpy(names + parentLength, "::", 2);
    } else {
        names[0] = '\0';
    }
    char *own = names + prefixLength;
    memcpy(own, name, nameLength);
    if (anonymous) {
        own[nameLength] = '_';
        memcpy(own + nameLength + 1, address, addressLength + 1);
    } else {
        own[nameLength] = '\0';
    }
    self->fullyQualifiedName = names;
    self->nameOffset = (uint32_t)prefixLength;

    if (baseName != nullptr) {
        self->base = QELXMLObject_lookupI(parent != nullptr ? parent : self, baseName, QEL_TRUE);
        if (self->base == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_BASE_OBJECT_NOT_FOUND_s, baseName);
            QELXMLObject_releaseNames(self);
            QELXMLObject_releaseIndex(self);
            return QEL_FALSE;
        }
    }

    self->reopened = QEL_FALSE;
    self->included = QEL_FALSE;
    self->alive = QEL_XML_ALIVE;
    return QEL_TRUE;
}

void QELXMLObject_finalize(QELXMLObject *self)
{
    if (self->alive != QEL_XML_ALIVE) {
        return;
    }
    QELXMLObject_releaseNames(self);
    /*
     * Anonymous children go first, in document order, then the named ones in name order; each delete
     * handler finalizes and frees its own subtree. A child's link is read before the child goes.
     */
    QELXMLObject *anonymous = QELXMLObject_getFirstChild(self);
    while (anonymous != nullptr) {
        QELXMLObject *next = QELXMLObject_getNextSibling(anonymous);
        if (QELXMLObject_isAnonymous(anonymous)) {
            anonymous->extensionClass->deleteObject(anonymous);
        }
        anonymous = next;
    }
    for (REDASkiplistNode *node = QELXMLObject_hasIndex(self) && self->childIndex->listMade
                                      ? QELXMLSkiplist_first(&self->childIndex->list)
                                      : nullptr;
         node != nullptr;) {
        REDASkiplistNode *next = QELXMLSkiplist_next(node);
        QELXMLObject *child = (QELXMLObject *)QELXMLSkiplist_data(node);
        child->extensionClass->deleteObject(child);
        node = next;
    }
    QELXMLObject_releaseIndex(self);
    self->parent = nullptr;
    self->alive = QEL_XML_DEAD;
}

QELBool QELXMLObject_addChild(QELXMLObject *self, QELXMLObject *child)
{
    if (!QELXMLObject_hasIndex(self)) {
        QELXMLObjectChildIndex *index = nullptr;
        if (QELOsapiHeap_allocateStructure(&index, struct QELXMLObjectChildIndex) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                    (int)sizeof(QELXMLObjectChildIndex));
            return QEL_FALSE;
        }
        memset(index, 0, sizeof(*index));
        self->childIndex = index;
    }
    QELXMLObjectChildIndex *index = self->childIndex;
    if (!QELXMLObject_isAnonymous(child)) {
        if (!index->listMade) {
            if (!REDASkiplist_init(&index->list, QELXMLObject_indexDescription(), QELXMLObject_compareName, nullptr, 0,
                                   0)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "skiplist");
                return QEL_FALSE;
            }
            index->listMade = true;
        }
        QELBool existed = QEL_FALSE;
        if (REDASkiplist_assertNodeEA(&index->list, &existed, child, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "XML object");
            return QEL_FALSE;
        }
        if (existed) {
            if (QELXMLLog_isEnabled(QEL_LOG_LEVEL_ERROR)) {
                QELLog_debugPrint("%s: XML object with name '%s' already exists\n", "QELXMLObject_addChild",
                                  child->fullyQualifiedName);
            }
            return QEL_FALSE;
        }
    }
    REDAInlineList_addNodeToBackEA(&index->children, &child->siblingLink);
    return QEL_TRUE;
}

/* Copies the part before the first "::" into buffer; false when it is longer than a name can be. */
static QELBool QELXMLObject_copyPart(char *buffer, const char *scopedName, const char *separator)
{
    size_t length = (size_t)(separator - scopedName);
    if (length > QEL_XML_OBJECT_NAME_MAX_LENGTH) {
        return QEL_FALSE;
    }
    memcpy(buffer, scopedName, length);
    buffer[length] = '\0';
    return QEL_TRUE;
}

QELXMLObject *QELXMLObject_lookupI(QELXMLObject *self, const char *scopedName, QELBool searchUpward)
{
    if (strncmp(scopedName, "::", 2) == 0) {
        /* Each leading "::" leads to the same root: skip the whole run here, so that a
         * name from a document cannot make the lookup recurse once per separator. */
        do {
            scopedName += 2;
        } while (strncmp(scopedName, "::", 2) == 0);
        QELXMLObject *root = QELXMLObject_getRoot(self);
        return QELXMLObject_lookupI(root != nullptr ? root : self, scopedName, QEL_FALSE);
    }
    if (self->parent == nullptr && strcmp(scopedName, QELXMLObject_getName(self)) == 0) {
        return self;
    }

    QELXMLObject *result = nullptr;
    const char *separator = strstr(scopedName, "::");
    if (separator == nullptr) {
        result = QELXMLObject_findChildByName(self, scopedName);
    } else {
        char first[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
        const char *rest = separator + 2;
        if (QELXMLObject_copyPart(first, scopedName, separator)) {
            if (strcmp(first, QELXMLObject_getName(self)) != 0) {
                QELXMLObject *child = QELXMLObject_findChildByName(self, first);
                if (child != nullptr) {
                    result = QELXMLObject_lookupI(child, rest, QEL_FALSE);
                }
            } else {
                const char *restSeparator = strstr(rest, "::");
                if (restSeparator == nullptr) {
                    result = QELXMLObject_findChildByName(self, rest);
                } else {
                    char second[QEL_XML_OBJECT_NAME_MAX_LENGTH + 1];
                    if (QELXMLObject_copyPart(second, rest, restSeparator)) {
                        QELXMLObject *child = QELXMLObject_findChildByName(self, second);
                        if (child != nullptr) {
                            result = QELXMLObject_lookupI(child, restSeparator + 2, QEL_FALSE);
                        }
                    }
                }
            }
        }
    }
    if (result == nullptr && searchUpward && self->parent != nullptr) {
        return QELXMLObject_lookupI(self->parent, scopedName, QEL_TRUE);
    }
    return result;
}

QELXMLObject *QELXMLObject_lookup(QELXMLObject *self, const char *scopedName)
{
    return QELXMLObject_lookupI(self, scopedName, QEL_TRUE);
}

const char *QELXMLObject_getName(const QELXMLObject *self)
{
    return self->fullyQualifiedName != nullptr ? self->fullyQualifiedName + self->nameOffset : nullptr;
}
const char *QELXMLObject_getFullyQualifiedName(const QELXMLObject *self)
{
    return self->fullyQualifiedName;
}
QELXMLObject *QELXMLObject_getRoot(const QELXMLObject *self)
{
    /* Trees are a few levels deep: following the parents costs less than a pointer in every object. */
    if (self->alive != QEL_XML_ALIVE) {
        return nullptr;
    }
    const QELXMLObject *at = self;
    while (at->parent != nullptr) {
        at = at->parent;
    }
    return (QELXMLObject *)at;
}
QELXMLObject *QELXMLObject_getParent(const QELXMLObject *self)
{
    return self->parent;
}
QELXMLObject *QELXMLObject_getBase(const QELXMLObject *self)
{
    return self->base;
}
QELXMLExtensionClass *QELXMLObject_getExtensionClass(const QELXMLObject *self)
{
    return self->extensionClass;
}
const char *QELXMLObject_getTagName(const QELXMLObject *self)
{
    return self->extensionClass->tag;
}

int32_t QELXMLObject_getChildCount(const QELXMLObject *self)
{
    return QELXMLObject_hasIndex(self) ? REDAInlineList_getSize(&self->childIndex->children) : 0;
}

QELXMLObject *QELXMLObject_getFirstChildWithTag(const QELXMLObject *self, const char *tag)
{
    QELXMLObject *child = QELXMLObject_getFirstChild(self);
    while (child != nullptr && strcmp(QELXMLObject_getTagName(child), tag) != 0) {
        child = QELXMLObject_getNextSibling(child);
    }
    return child;
}

QELXMLObject *QELXMLObject_getNextSiblingWithTag(const QELXMLObject *self, const char *tag)
{
    QELXMLObject *sibling = QELXMLObject_getNextSibling(self);
    while (sibling != nullptr && strcmp(QELXMLObject_getTagName(sibling), tag) != 0) {
        sibling = QELXMLObject_getNextSibling(sibling);
    }
    return sibling;
}

#ifndef QEL_XML_OBJECT_H
#define QEL_XML_OBJECT_H

#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"

/* Alive markers shared by the records of the XML framework. */
#define QEL_XML_ALIVE 29508
#define QEL_XML_DEAD 29509

/* Longest object name, and longest part of a scoped name. */
#define QEL_XML_OBJECT_NAME_MAX_LENGTH 512

struct QELXMLExtensionClass;

/*
 * Most objects never get a child: their index and list are made with the first one, apart from the object.
 * Anonymous children stay out of the name index: their names end with their own address, so none can clash
 * with another and no document can name one; most children are anonymous QoS elements, and most parents
 * then never need the index at all.
 */
struct QELXMLObjectChildIndex {
    REDASkiplist list; /* named children; made with the first */
    bool listMade;
    REDAInlineList children; /* in document order, anonymous ones included */
};

/*
 * One node of a parsed configuration tree. Every DDS XML object begins with
 * this record, so a pointer to either is a pointer to both. The sibling link
 * must stay first: the child list hands back its nodes as objects.
 */
struct QELXMLObject {
    REDAInlineListNode siblingLink; /* in the parent's child list */
    REDAInlineListNode stackLink;   /* in the parser's stack of open objects */
    /*
     * "" for a root, else parent's + "::" + name. The object's own name is
     * the tail of the same block (QELXMLObject_getName), or follows a root's "".
     */
    char *fullyQualifiedName;
    QELXMLObject *parent; /* NULL for a root, which is found by following parents (QELXMLObject_getRoot) */
    QELXMLObject *base;
    /* Children by name and in document order; NULL until the first child, as most objects never get one. */
    struct QELXMLObjectChildIndex *childIndex;
    QELXMLExtensionClass *extensionClass;
    /* Trees hold many objects: the small members share one word. */
    uint16_t alive;
    uint8_t reopened;    /* a later start tag continued the object */
    uint8_t included;    /* read from an included document */
    uint32_t nameOffset; /* where the name begins in fullyQualifiedName */
};

QELBool QELXMLObject_initialize(QELXMLObject *self, QELXMLExtensionClass *extensionClass, QELXMLObject *parent,
                                const char *name, const char *baseName);
void QELXMLObject_finalize(QELXMLObject *self);
QELBool QELXMLObject_addChild(QELXMLObject *self, QELXMLObject *child);

/* Scoped lookup: "::" separates parts, a leading "::" starts at the root. */
QELXMLObject *QELXMLObject_lookup(QELXMLObject *self, const char *scopedName);
QELXMLObject *QELXMLObject_lookupI(QELXMLObject *self, const char *scopedName, QELBool searchUpward);

int QELXMLObject_compareName(const void *left, const void *right);

const char *QELXMLObject_getName(const QELXMLObject *self);
const char *QELXMLObject_getFullyQualifiedName(const QELXMLObject *self);
QELXMLObject *QELXMLObject_getRoot(const QELXMLObject *self);
QELXMLObject *QELXMLObject_getParent(const QELXMLObject *self);
QELXMLObject *QELXMLObject_getBase(const QELXMLObject *self);
QELXMLExtensionClass *QELXMLObject_getExtensionClass(const QELXMLObject *self);
const char *QELXMLObject_getTagName(const QELXMLObject *self);
int32_t QELXMLObject_getChildCount(const QELXMLObject *self);

/* Walks over children run for every element of a profile: in line. */
inline QELXMLObject *QELXMLObject_getFirstChild(const QELXMLObject *self)
{
    /* The sibling link is the object's first member. */
    return self->childIndex != nullptr ? (QELXMLObject *)REDAInlineList_getFirst(&self->childIndex->children) : nullptr;
}

inline QELXMLObject *QELXMLObject_getNextSibling(const QELXMLObject *self)
{
    return (QELXMLObject *)REDAInlineListNode_getNext(&self->siblingLink);
}
QELXMLObject *QELXMLObject_getFirstChildWithTag(const QELXMLObject *self, const char *tag);
QELXMLObject *QELXMLObject_getNextSiblingWithTag(const QELXMLObject *self, const char *tag);

#endif

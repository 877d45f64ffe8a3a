#ifndef QEL_DDS_XML_OBJECT_H
#define QEL_DDS_XML_OBJECT_H

#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "xml/Context.h"
#include "xml/ExtensionClass.h"
#include "xml/Object.h"

struct QELXMLSaveContext;

/*
 * The DDS view of a parsed XML object: the same record as the generic
 * object. Every DDS element class creates objects that begin with it; the
 * DDS layer reaches them through the checked operations below.
 */
typedef QELXMLObject DDS_XMLObject;
typedef QELXMLExtensionClass DDS_XMLExtensionClass;

/* Accessors: NULL (with a bad-parameter message) for a NULL object. */
DDS_XMLObject *DDS_XMLObject_get_next_sibling(DDS_XMLObject *self);
DDS_XMLObject *DDS_XMLObject_get_first_child(DDS_XMLObject *self);
DDS_XMLObject *DDS_XMLObject_get_root(DDS_XMLObject *self);
DDS_XMLObject *DDS_XMLObject_get_parent(DDS_XMLObject *self);
DDS_XMLObject *DDS_XMLObject_get_base(DDS_XMLObject *self);
const char *DDS_XMLObject_get_tag_name(DDS_XMLObject *self);
const char *DDS_XMLObject_get_name(DDS_XMLObject *self);
const char *DDS_XMLObject_get_fully_qualified_name(DDS_XMLObject *self);

void *DDS_XMLExtensionClass_get_user_data(DDS_XMLExtensionClass *self);

/* Scoped lookup ("::"-separated), searched from the object upwards. */
DDS_XMLObject *DDS_XMLObject_lookup(DDS_XMLObject *self, const char *name);

/* Exact, case-sensitive tag match; the sibling form never returns self. */
DDS_XMLObject *DDS_XMLObject_get_first_child_with_tag(DDS_XMLObject *self, const char *tag);
DDS_XMLObject *DDS_XMLObject_get_next_sibling_with_tag(DDS_XMLObject *self, const char *tag);

DDS_Boolean DDS_XMLObject_initialize(DDS_XMLObject *self, DDS_XMLExtensionClass *extensionClass,
                                     DDS_XMLObject *parent, const char *name, const char *baseName);
void DDS_XMLObject_finalize(DDS_XMLObject *self);

/* Delete handler of objects that own nothing beyond the generic object. */
void DDS_XMLObject_delete(DDS_XMLObject *self);

/*
 * XML save of the tree: one object through its class's save handler
 * (nothing for objects read from an included document or classes without
 * one), and the children of an object one level deeper.
 */
void DDS_XMLObject_save(DDS_XMLObject *self, QELXMLSaveContext *context);
int DDS_XMLObject_save_children(DDS_XMLObject *self, QELXMLSaveContext *context);
/* The base's fully qualified name without its leading "::", or NULL. */
const char *DDS_XMLHelper_get_base_name(DDS_XMLObject *self);

/* One entry of an ancestor list; the object is referenced, not owned. */
struct DDS_XMLObjectNode {
    REDAInlineListNode node; /* owning list, next, previous */
    DDS_XMLObject *object;
    int32_t flag;            /* 1 at creation */
};

/* An ancestor list: sentinel, first, last, count. */
typedef REDAInlineList DDS_XMLObjectNodeList;

DDS_XMLObjectNode *DDS_XMLObjectNode_new(DDS_XMLObject *object);
/*
 * Appends a node for each of count objects (at most 32), in order, the flag
 * of the i-th being bit i of flags; false, with the list as it was, when
 * memory ran out.
 */
DDS_Boolean DDS_XMLObjectNodeList_appendObjects(DDS_XMLObjectNodeList *self, DDS_XMLObject *const *objects,
                                                int32_t count, uint32_t flags);
/* Unlinks and frees every node; the objects are untouched. */
void DDS_XMLObjectNodeList_finalize(DDS_XMLObjectNodeList *self);

#endif

#ifndef QEL_XML_EXTENSIONCLASS_H
#define QEL_XML_EXTENSIONCLASS_H

#include "osapi/Types.h"

struct QELXMLObject;
struct QELXMLContext;
struct QELXMLExtensionClass;
struct QELXMLSaveContext;

/*
 * Handlers of one tag. A handler reports a failure by setting the context's
 * error flag, which stops the parse; results other than a created object
 * are ignored. attributes: NULL-terminated {name, value, ...}.
 */
/* An element without a class of its own starts inside an object of this class. */
typedef void (*QELXMLExtensionClass_OnStartTag)(QELXMLObject *object, const char *tag,
                                                const char **attributes, QELXMLContext *context);
/* The object's own end tag, or that of an inner element without a class; text is trimmed and expanded. */
typedef void (*QELXMLExtensionClass_OnEndTag)(QELXMLObject *object, const char *tag, const char *text,
                                              QELXMLContext *context);
typedef QELXMLObject *(*QELXMLExtensionClass_NewObject)(QELXMLExtensionClass *extensionClass,
                                                       QELXMLObject *parent, const char **attributes,
                                                       QELXMLContext *context);
/* Finalizes the object (which deletes its children) and frees it. */
typedef void (*QELXMLExtensionClass_DeleteObject)(QELXMLObject *object);
typedef void (*QELXMLExtensionClass_SaveObject)(QELXMLObject *object, QELXMLSaveContext *context);

struct QELXMLExtensionClass {
    int32_t alive;
    char *tag;
    uint32_t tagHash;      /* the tag's QELXMLTagKey hash: most end tags are told from the open object's by it */
    void *userData;        /* for the handlers; the parser never reads it */
    QELBool reopen;        /* a start tag naming an existing child continues it */
    QELBool root;          /* the tag may be a document's root element */
    QELXMLExtensionClass_OnStartTag onStartTag;     /* may be NULL */
    QELXMLExtensionClass_OnEndTag onEndTag;         /* may be NULL */
    QELXMLExtensionClass_NewObject newObject;       /* required */
    QELXMLExtensionClass_DeleteObject deleteObject; /* required */
    QELXMLExtensionClass_SaveObject saveObject;     /* may be NULL */
};

QELXMLExtensionClass *QELXMLExtensionClass_new(const char *tag, void *userData, QELBool reopen, QELBool root,
                                               QELXMLExtensionClass_OnStartTag onStartTag,
                                               QELXMLExtensionClass_OnEndTag onEndTag,
                                               QELXMLExtensionClass_NewObject newObject,
                                               QELXMLExtensionClass_DeleteObject deleteObject,
                                               QELXMLExtensionClass_SaveObject saveObject);
QELBool QELXMLExtensionClass_initialize(QELXMLExtensionClass *self, const char *tag, void *userData,
                                        QELBool reopen, QELBool root,
                                        QELXMLExtensionClass_OnStartTag onStartTag,
                                        QELXMLExtensionClass_OnEndTag onEndTag,
                                        QELXMLExtensionClass_NewObject newObject,
                                        QELXMLExtensionClass_DeleteObject deleteObject,
                                        QELXMLExtensionClass_SaveObject saveObject);
void QELXMLExtensionClass_delete(QELXMLExtensionClass *self);
int QELXMLExtensionClass_compareTag(const void *left, const void *right);

#endif

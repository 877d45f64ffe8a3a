/* Element classes: the handler records of one tag each. */

#include <string.h>

#include "osapi/Heap.h"
#include "xml/DtdParser.h"
#include "xml/ExtensionClass.h"
#include "xml/Object.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

QELBool QELXMLExtensionClass_initialize(QELXMLExtensionClass *self, const char *tag, void *userData,
                                        QELBool reopen, QELBool root,
                                        QELXMLExtensionClass_OnStartTag onStartTag,
                                        QELXMLExtensionClass_OnEndTag onEndTag,
                                        QELXMLExtensionClass_NewObject newObject,
                                        QELXMLExtensionClass_DeleteObject deleteObject,
                                        QELXMLExtensionClass_SaveObject saveObject)
{
    if (self->alive == QEL_XML_ALIVE) {
        return QEL_TRUE;
    }
    size_t length = strlen(tag);
    self->tag = nullptr;
    if (QELOsapiHeap_allocateString(&self->tag, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        return QEL_FALSE;
    }
    memcpy(self->tag, tag, length + 1);
    QELXMLTagKey key;
    QELXMLTagKey_make(&key, self->tag);
    self->tagHash = key.hash;
    self->userData = userData;
    self->reopen = reopen;
    self->root = root;
    self->onStartTag = onStartTag;
    self->onEndTag = onEndTag;
    self->newObject = newObject;
    self->deleteObject = deleteObject;
    self->saveObject = saveObject;
    self->alive = QEL_XML_ALIVE;
    return QEL_TRUE;
}

QELXMLExtensionClass *QELXMLExtensionClass_new(const char *tag, void *userData, QELBool reopen, QELBool root,
                                               QELXMLExtensionClass_OnStartTag onStartTag,
                                               QELXMLExtensionClass_OnEndTag onEndTag,
                                               QELXMLExtensionClass_NewObject newObject,
                                               QELXMLExtensionClass_DeleteObject deleteObject,
                                               QELXMLExtensionClass_SaveObject saveObject)
{
    QELXMLExtensionClass *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELXMLExtensionClass) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELXMLExtensionClass));
        return nullptr;
    }
    if (!QELXMLExtensionClass_initialize(self, tag, userData, reopen, root, onStartTag, onEndTag, newObject,
                                         deleteObject, saveObject)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "extension class");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void QELXMLExtensionClass_delete(QELXMLExtensionClass *self)
{
    if (self->alive == QEL_XML_ALIVE && self->tag != nullptr) {
        QELOsapiHeap_freeString(self->tag);
        self->tag = nullptr;
    }
    self->alive = QEL_XML_DEAD;
    QELOsapiHeap_freeStructure(self);
}

int QELXMLExtensionClass_compareTag(const void *left, const void *right)
{
    return strcmp(((const QELXMLExtensionClass *)left)->tag, ((const QELXMLExtensionClass *)right)->tag);
}

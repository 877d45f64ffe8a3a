/* Parser set-up and tear-down, the class table, and freeing of trees. */

#include <string.h>

#include "osapi/Heap.h"
#include "xml/Parser.h"
#include "xml/ParserStack.h"
#include "xml/XmlLog.h"
#include "xml/XmlSkiplist.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

QELBool QELXMLParser_initialize(QELXMLParser *self)
{
    if (self->alive == QEL_XML_ALIVE) {
        return QEL_TRUE;
    }
    memset(self, 0, sizeof(*self));
    self->classGeneration = 1;
    self->relayMinimumLength = QEL_XML_PARSER_RELAY_MINIMUM_LENGTH_DEFAULT;
    if (!QELXMLSkiplist_create(__func__, &self->classTable, &self->classTableAllocator, 31, 6,
                               QELXMLExtensionClass_compareTag, "error allocating a skip list description",
                               "qos skip list")) {
        return QEL_FALSE;
    }
    if (!QELXMLDtdParser_initialize(&self->dtdParser)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "DTD parser");
        QELXMLSkiplist_destroy(&self->classTable, &self->classTableAllocator);
        return QEL_FALSE;
    }
    if (QELOsapiHeap_allocateString(&self->text, QEL_XML_PARSER_TEXT_BUFFER_SIZE - 1) == nullptr ||
        QELOsapiHeap_allocateArray(&self->dtdElementStack, QEL_XML_DTD_ELEMENT_STACK_SIZE, QELXMLDtdElement *) ==
            nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d,
                QEL_XML_PARSER_TEXT_BUFFER_SIZE - 2);
        if (self->text != nullptr) {
            QELOsapiHeap_freeString(self->text);
            self->text = nullptr;
        }
        QELXMLDtdParser_finalize(&self->dtdParser);
        QELXMLSkiplist_destroy(&self->classTable, &self->classTableAllocator);
        return QEL_FALSE;
    }
    self->alive = QEL_XML_ALIVE;
    return QEL_TRUE;
}

static void QELXMLParser_releaseRecord(QELXMLTagRecord *record)
{
    if (record->length >= QEL_XML_TAG_RECORD_NAME_SIZE) {
        QELOsapiHeap_freeString(record->longName);
    }
    record->length = 0;
}

void QELXMLParser_finalize(QELXMLParser *self)
{
    if (self->alive != QEL_XML_ALIVE) {
        return;
    }
    QELXMLSkiplist_destroy(&self->classTable, &self->classTableAllocator);
    QELXMLDtdParser_finalize(&self->dtdParser);
    QELOsapiHeap_freeString(self->text);
    self->text = nullptr;
    QELOsapiHeap_freeArray(self->dtdElementStack);
    self->dtdElementStack = nullptr;
    if (self->lastVersion != nullptr) {
        QELOsapiHeap_freeString(self->lastVersion);
        self->lastVersion = nullptr;
    }
    QELXMLParser_forgetDocumentDtd(self);
    for (QELXMLTagRecord &record : self->tagRecords) {
        QELXMLParser_releaseRecord(&record);
    }
    self->alive = QEL_XML_DEAD;
}

/* The table changed: what the records answer may no longer hold. */
static void QELXMLParser_forgetClassLookups(QELXMLParser *self)
{
    /* After 2^32 - 1 changes a generation comes back; 0 is skipped, as it marks what was never looked up. */
    if (++self->classGeneration == 0) {
        self->classGeneration = 1;
    }
}

/* The filter bit of a tag of that length (its whole length). */
static uint32_t QELXMLParser_classFilterBit(const char *tag, size_t length)
{
    return (uint32_t)((length * 31u + (unsigned char)tag[0]) % 256u);
}

static void QELXMLParser_setClassFilterBit(QELXMLParser *self, const char *tag)
{
    uint32_t bit = QELXMLParser_classFilterBit(tag, strlen(tag));
    self->classTagFilter[bit / 64] |= (uint64_t)1 << (bit % 64);
}

/* Most start tags name no class: those whose bit is clear are answered without a search of the table. */
static bool QELXMLParser_mayNameClass(const QELXMLParser *self, const QELXMLTagKey *key)
{
    if (key->length > QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH) {
        return true; /* a longer name's length is not kept whole */
    }
    uint32_t bit = QELXMLParser_classFilterBit(key->name, key->length);
    return (self->classTagFilter[bit / 64] & ((uint64_t)1 << (bit % 64))) != 0;
}

QELBool QELXMLParser_registerExtensionClass(QELXMLParser *self, QELXMLExtensionClass *extensionClass)
{
    QELXMLParser_forgetClassLookups(self);
    QELXMLParser_setClassFilterBit(self, extensionClass->tag);
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->classTable, &existed, extensionClass, 0, 0) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "extension class");
        return QEL_FALSE;
    }
    if (existed && QELXMLLog_isEnabled(QEL_LOG_LEVEL_WARNING)) {
        QELLog_debugPrint("%s: Extension class '%s' already exists\n", "QELXMLParser_registerExtensionClass",
                          extensionClass->tag);
    }
    return QEL_TRUE;
}

QELXMLExtensionClass *QELXMLParser_unregisterExtensionClass(QELXMLParser *self, const char *tag)
{
    QELXMLParser_forgetClassLookups(self);
    QELXMLExtensionClass key;
    key.tag = (char *)tag;
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->classTable, &key);
    if (node == nullptr) {
        return nullptr;
    }
    QELXMLExtensionClass *extensionClass = (QELXMLExtensionClass *)QELXMLSkiplist_data(node);
    REDASkiplist_deleteNode(&self->classTable, node);
    memset(self->classTagFilter, 0, sizeof(self->classTagFilter));
    for (REDASkiplistNode *at = QELXMLSkiplist_first(&self->classTable); at != nullptr; at = QELXMLSkiplist_next(at)) {
        QELXMLParser_setClassFilterBit(self, ((const QELXMLExtensionClass *)QELXMLSkiplist_data(at))->tag);
    }
    return extensionClass;
}

static QELXMLExtensionClass *QELXMLParser_searchExtensionClass(QELXMLParser *self, const char *tag)
{
    QELXMLExtensionClass key;
    key.tag = (char *)tag;
    return (QELXMLExtensionClass *)QELXMLSkiplist_find(&self->classTable, &key);
}

/* Asked for every start tag: the memo answers the tags seen lately, the table the rest. */
QELXMLExtensionClass *QELXMLParser_findExtensionClassI(QELXMLParser *self, const char *tag)
{
    QELXMLTagKey key;
    QELXMLTagKey_make(&key, tag);
    return QELXMLParser_findExtensionClassByKey(self, &key);
}

QELXMLTagRecord *QELXMLParser_recordTag(QELXMLParser *self, QELXMLTagKey *key)
{
    if (key->record != nullptr) {
        return key->record;
    }
    size_t length = key->length;
    if (length == 0 || length > QEL_XML_DTD_ELEMENT_NAME_MAX_LENGTH) {
        return nullptr;
    }
    QELXMLTagRecord *record = &self->tagRecords[key->hash % QEL_XML_TAG_RECORD_SLOTS];
    if (record->hash != key->hash || !QELXMLParser_recordNames(record, key->name, length)) {
        char *longName = nullptr;
        if (length >= QEL_XML_TAG_RECORD_NAME_SIZE && QELOsapiHeap_allocateString(&longName, length) == nullptr) {
            /* Without room for the copy the tag is simply searched. */
            return nullptr;
        }
        QELXMLParser_releaseRecord(record);
        if (longName != nullptr) {
            memcpy(longName, key->name, length + 1);
            record->longName = longName;
        } else {
            memcpy(record->name, key->name, length + 1);
        }
        record->hash = key->hash;
        record->length = (uint32_t)length;
        record->classGeneration = 0;
        record->elementGeneration = 0;
    }
    key->record = record;
    return record;
}

QELXMLExtensionClass *QELXMLParser_findExtensionClassByKey(QELXMLParser *self, const QELXMLTagKey *key)
{
    QELXMLTagRecord *record = QELXMLParser_recordOfKey(self, key);
    if (record == nullptr) {
        return QELXMLParser_mayNameClass(self, key) ? QELXMLParser_searchExtensionClass(self, key->name) : nullptr;
    }
    if (record->classGeneration != self->classGeneration) {
        record->extensionClass =
            QELXMLParser_mayNameClass(self, key) ? QELXMLParser_searchExtensionClass(self, key->name) : nullptr;
        record->classGeneration = self->classGeneration;
    }
    return record->extensionClass;
}

void QELXMLParser_freeDOM(QELXMLParser *self, QELXMLObject *root)
{
    if (root == nullptr) {
        return;
    }
    if (self->root == root) {
        self->root = nullptr;
    }
    root->extensionClass->deleteObject(root);
}

const char *QELXMLParser_getLastXmlVersion(const QELXMLParser *self)
{
    return self->lastVersion;
}

const QELOsapiFileIdentity *QELXMLParser_getReadDtdFiles(const QELXMLParser *self, int32_t *count)
{
    *count = self->dtdParser.readFileCount;
    return self->dtdParser.readFiles;
}

void QELXMLParser_forgetReadDtdFiles(QELXMLParser *self)
{
    self->dtdParser.readFileCount = 0;
}

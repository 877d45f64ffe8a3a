/* expat's callbacks for a document: start and end tags, text and instructions. */

#include <expat.h>
#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "xml/AttributeDescriptor.h"
#include "xml/Helper.h"
#include "xml/ObjectIndex.h"
#include "xml/Parser.h"
#include "xml/ParserRelay.h"
#include "xml/ParserStack.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

#define QEL_XML_LINE_NUMBER_TARGET "qel-linenumber"
#define QEL_XML_LINE_NUMBER_RESET "END-OF-XML-FRAGMENT"

static int QELXMLParser_line(QELXMLParser *self)
{
    return QELXMLContext_getCurrentLineNumber(&self->context);
}

static void QELXMLParser_failAt(QELXMLParser *self, const char *reason)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_PARSE_ERROR_ds, QELXMLParser_line(self), reason);
    self->context.error = 1;
}

static void QELXMLParser_keepVersion(QELXMLParser *self, const char **attributes)
{
    const char *version = QELXMLHelper_getAttributeValue(attributes, "version");
    if (version == nullptr) {
        return;
    }
    if (self->lastVersion != nullptr) {
        QELOsapiHeap_freeString(self->lastVersion);
        self->lastVersion = nullptr;
    }
    size_t length = strlen(version);
    if (QELOsapiHeap_allocateString(&self->lastVersion, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)length);
        self->context.error = 1;
        return;
    }
    memcpy(self->lastVersion, version, length + 1);
}

/* "anonymous_%p_%d" of the parser and counter, written without the formatter: one for every unnamed element. */
static void QELXMLParser_formatAnonymousName(char (&out)[64], const QELXMLParser *self, int32_t counter)
{
    static const char prefix[] = "anonymous_";
    memcpy(out, prefix, sizeof(prefix) - 1);
    size_t at = sizeof(prefix) - 1;
    at += QELXMLHelper_formatAddress(out + at, self);
    out[at++] = '_';
    uint32_t magnitude = counter < 0 ? 0u - (uint32_t)counter : (uint32_t)counter;
    if (counter < 0) {
        out[at++] = '-';
    }
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        out[at++] = digits[--count];
    }
    out[at] = '\0';
}

/* Creates, or continues, the object of an element that has a class, and makes it the current one. */
static void QELXMLParser_openObject(QELXMLParser *self, QELXMLExtensionClass *extensionClass, const char *tag,
                                    const char **expatAttributes, QELXMLAttributeDescriptor *descriptor)
{
    QELXMLObject *parent = QELXMLParser_getCurrentObject(self);
    QELXMLObject *object = nullptr;
    bool created = false;

    if (parent == nullptr && self->root != nullptr) {
        object = self->root;
        object->reopened = QEL_TRUE;
    } else {
        /* The name as written: a reopened object is found by it before any expansion. */
        const char *name = QELXMLHelper_getAttributeValue(expatAttributes, "name");
        char anonymousName[64];
        if (name == nullptr) {
            self->anonymousCounter = (int32_t)((uint32_t)self->anonymousCounter + 1u);
            QELXMLParser_formatAnonymousName(anonymousName, self, self->anonymousCounter);
            const char *pair[2] = {"name", anonymousName};
            if (!QELXMLAttributeDescriptor_addAttribute(descriptor, pair)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "ad name attribute");
                self->context.error = 1;
                return;
            }
        } else if (extensionClass->reopen && parent != nullptr) {
            object = QELXMLObject_findChildByName(parent, name);
            if (object != nullptr) {
                object->reopened = QEL_TRUE;
            }
        }
        if (object == nullptr) {
            object = extensionClass->newObject(extensionClass, parent, descriptor->attributes, &self->context);
            if (object == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_ERROR_PROCESSING_TAG_ds, QELXMLParser_line(self), tag);
                self->context.error = 1;
                return;
            }
            object->included = self->included;
            created = true;
        }
    }
    if (created && parent != nullptr && !QELXMLObject_addChild(parent, object)) {
        QELXMLParser_failAt(self, "XML object could not be added to the DOM");
        extensionClass->deleteObject(object);
        return;
    }
    QELXMLParser_pushObject(self, object);
}

static void QELXMLParser_handleStartTag(QELXMLParser *self, const QELXMLTagKey &key, const char **attributes)
{
    const char *tag = key.name;
    if (self->validationActive) {
        QELBool skip = QEL_FALSE;
        if (!QELXMLParser_validateOnStartTag(self, &key, attributes, &skip)) {
            self->context.state = QEL_XML_PARSE_STATE_INVALID;
            self->context.error = 1;
            return;
        }
        if (skip) {
            return;
        }
    }
    ++self->context.depth;
    self->textLength = 0;
    if (self->context.depth == 1) {
        QELXMLParser_keepVersion(self, attributes);
    }

    QELXMLAttributeDescriptor descriptor;
    descriptor.alive = 0; /* initialize sets the rest */
    if (!QELXMLAttributeDescriptor_initialize(&descriptor, attributes)) {
        QELXMLParser_failAt(self, "error initializing QELXMLAttributeDescriptor");
        return;
    }

    /* The record made for the tag's other lookups mostly answers at once. */
    const QELXMLTagRecord *record = key.record;
    QELXMLExtensionClass *extensionClass = (record != nullptr && record->classGeneration == self->classGeneration)
                                               ? record->extensionClass
                                               : QELXMLParser_findExtensionClassByKey(self, &key);
    if (extensionClass == nullptr) {
        QELXMLObject *current = QELXMLParser_getCurrentObject(self);
        if (current != nullptr && current->extensionClass->onStartTag != nullptr) {
            current->extensionClass->onStartTag(current, tag, descriptor.attributes, &self->context);
        }
    } else if (self->context.depth == 1 && !extensionClass->root) {
        QELXMLParser_failAt(self, "Unexpected root tag");
    } else {
        QELXMLParser_openObject(self, extensionClass, tag, attributes, &descriptor);
    }
    QELXMLAttributeDescriptor_finalize(&descriptor);
}

/* Whether the end tag is the object's own: tags of another hash cannot be. */
static bool QELXMLParser_closesObject(const QELXMLObject *object, uint32_t tagHash, const char *tag)
{
    const QELXMLExtensionClass *extensionClass = object->extensionClass;
    return extensionClass->tagHash == tagHash && strcmp(extensionClass->tag, tag) == 0;
}

/* Whether the text holds a reference "$(": a '$' is rare in element texts, and looked for first. */
static bool QELXMLParser_holdsReference(const char *text)
{
    for (const char *dollar = strchr(text, '$'); dollar != nullptr; dollar = strchr(dollar + 1, '$')) {
        if (dollar[1] == '(') {
            return true;
        }
    }
    return false;
}

static void QELXMLParser_handleEndTag(QELXMLParser *self, const char *tag)
{
    /* expat hands over no NUL character: the text ends where its length says. */
    self->text[self->textLength] = '\0';
    QELXMLHelper_trimWhitespaceOfLength(self->text, (size_t)self->textLength);
    self->textLength = 0;
    if (self->text[0] != '\0' && QELXMLParser_holdsReference(self->text) &&
        QELXMLHelper_expandEnvironmentVariables(self->text) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_INTERNAL_ERROR_ds, QELXMLParser_line(self),
                "error expanding environment variable");
        self->context.error = 1;
        return;
    }
    if (self->validationActive) {
        QELBool skip = QEL_FALSE;
        if (!QELXMLParser_checkEndTag(self, tag, &skip)) {
            self->context.state = QEL_XML_PARSE_STATE_INVALID;
            self->context.error = 1;
            return;
        }
        if (skip) {
            return;
        }
    }

    QELXMLObject *current = QELXMLParser_getCurrentObject(self);
    if (current == nullptr) {
        --self->context.depth;
        return;
    }
    if (self->context.depth != 1 && !QELXMLParser_closesObject(current, self->context.tagHash, tag)) {
        if (current->extensionClass->onEndTag != nullptr) {
            current->extensionClass->onEndTag(current, tag, self->text, &self->context);
        }
        --self->context.depth;
        return;
    }

    bool hadRoot = self->root != nullptr;
    QELXMLObject *object = QELXMLParser_popObject(self);
    bool stackEmpty = QELXMLParser_getCurrentObject(self) == nullptr;
    if (stackEmpty && !hadRoot) {
        self->root = object;
    }
    /* A continued root has had its end handler when its own document ended. */
    if (!(stackEmpty && hadRoot) && object->extensionClass->onEndTag != nullptr) {
        object->extensionClass->onEndTag(object, tag, self->text, &self->context);
    }
    --self->context.depth;
}

/*
 * After a handler failed a document expat holds whole, expat reads on only
 * to the end of the piece the document would have been fed in that held
 * the failing event (its tokens are complete in that piece), so that the
 * errors of its own it finds are those it would have found then.
 */
static void QELXMLParser_markFailure(QELXMLParser *self)
{
    if (!self->context.error || !self->wholeDocument || self->stopIndex >= 0) {
        return;
    }
    int64_t index = QELXMLParser_eventByteIndex(self);
    int64_t end = index >= 0 ? index + QELXMLParser_eventByteCount(self) : 0;
    int64_t pieceEnd = 0;
    bool last = false;
    if (self->feedPieces == nullptr) {
        pieceEnd = (end + QEL_XML_PARSER_CHUNK_SIZE - 1) / QEL_XML_PARSER_CHUNK_SIZE * QEL_XML_PARSER_CHUNK_SIZE;
        /* A file of whole chunks ends with an empty read: the last chunk was not the final one. */
        if (pieceEnd >= self->feedLength) {
            pieceEnd = self->feedLength;
            last = self->feedLength % QEL_XML_PARSER_CHUNK_SIZE != 0;
        }
    } else {
        int64_t pieceStart = 0;
        for (int32_t i = 0; i < self->feedPieceCount; ++i) {
            pieceEnd = pieceStart + (int64_t)strlen(self->feedPieces[i]);
            if (pieceStart < end && end <= pieceEnd) {
                last = i == self->feedPieceCount - 1;
                break;
            }
            pieceStart = pieceEnd;
        }
    }
    self->stopIndex = pieceEnd;
    self->stopFinal = last ? QEL_TRUE : QEL_FALSE;
}

/* Whether the parse has failed; expat is stopped once it reads past the piece of the failure, unless that was the last. */
static bool QELXMLParser_skipAfterFailure(QELXMLParser *self)
{
    if (!self->context.error) {
        return false;
    }
    if (self->stopIndex >= 0 && !self->stopFinal && QELXMLParser_eventByteIndex(self) >= self->stopIndex) {
        QELXMLParser_stopExpat(self);
    }
    return true;
}

void QELXMLParser_onStartTag(void *userData, const char *tag, const char **attributes)
{
    /* The tag's hash serves its element's and its class's lookups, and the handlers' own at its start and end. */
    QELXMLTagKey key;
    QELXMLTagKey_make(&key, tag);
    QELXMLParser_onStartTagKey((QELXMLParser *)userData, &key, attributes);
}

void QELXMLParser_onStartTagKey(QELXMLParser *self, QELXMLTagKey *tag, const char **attributes)
{
    if (QELXMLParser_skipAfterFailure(self)) {
        return;
    }
    QELXMLTagKey &key = *tag;
    QELXMLParser_recordKey(self, &key);
    if (self->tagDepth >= 0 && self->tagDepth < QEL_XML_TAG_HASH_STACK_SIZE) {
        self->tagHashes[self->tagDepth] = key.hash;
    }
    ++self->tagDepth;
    self->context.tagHash = key.hash;
    QELXMLParser_handleStartTag(self, key, attributes);
    QELXMLParser_markFailure(self);
}

void QELXMLParser_onEndTag(void *userData, const char *tag)
{
    QELXMLParser *self = (QELXMLParser *)userData;
    if (QELXMLParser_skipAfterFailure(self)) {
        return;
    }
    --self->tagDepth;
    if (self->tagDepth >= 0 && self->tagDepth < QEL_XML_TAG_HASH_STACK_SIZE) {
        self->context.tagHash = self->tagHashes[self->tagDepth];
    } else {
        QELXMLTagKey key;
        QELXMLTagKey_make(&key, tag);
        self->context.tagHash = key.hash;
    }
    QELXMLParser_handleEndTag(self, tag);
    QELXMLParser_markFailure(self);
}

void QELXMLParser_onCharacterData(void *userData, const char *data, int length)
{
    QELXMLParser *self = (QELXMLParser *)userData;
    if (QELXMLParser_skipAfterFailure(self) || length <= 0) {
        return;
    }
    if ((int64_t)self->textLength + length < QEL_XML_PARSER_TEXT_MAX_LENGTH + 1) {
        memcpy(self->text + self->textLength, data, (size_t)length);
        self->textLength += length;
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_XML_LOG_INTERNAL_ERROR_ds, QELXMLParser_eventLineNumber(self), "text too long");
    self->context.error = 1;
    QELXMLParser_markFailure(self);
}

void QELXMLParser_onProcessingInstruction(void *userData, const char *target, const char *data)
{
    QELXMLParser *self = (QELXMLParser *)userData;
    if (strcmp(target, QEL_XML_LINE_NUMBER_TARGET) != 0 || data == nullptr) {
        return;
    }
    if (strcmp(data, QEL_XML_LINE_NUMBER_RESET) == 0) {
        QELXMLContext_resetLineOffset(&self->context);
        return;
    }
    int64_t line = 0;
    if (!QELOsapiUtility_strtoll(data, &line)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set line context");
        return;
    }
    /*
     * The line after the instruction's own is reported as the given number.
     * The number is brought into range before the subtraction: the lowest
     * 64-bit number, which a long enough negative text reads as, has no predecessor.
     */
    int32_t offset;
    if (line > INT32_MAX) {
        offset = INT32_MAX;
    } else if (line <= INT32_MIN) {
        offset = INT32_MIN;
    } else {
        offset = (int32_t)(line - 1);
    }
    QELXMLContext_setLineOffset(&self->context, (int)offset);
}

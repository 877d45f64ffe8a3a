/* expat in a thread of its own for large documents: its events recorded there, handled here in order. */

#include "xml/ParserRelay.h"

#include <expat.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "osapi/Heap.h"
#include "osapi/JoinableThread.h"
#include "osapi/Semaphore.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

/* Blocks in flight between the threads, and the size of one: expat runs this far ahead at most. */
#define QEL_XML_RELAY_SLOTS 16
#define QEL_XML_RELAY_BLOCK_SIZE (64 * 1024)
/*
 * expat, the faster, waits for room when all blocks are full; it is woken
 * only once half of them are free again. Waking a thread costs more than
 * handling a block on some machines, so it is done seldom.
 */
#define QEL_XML_RELAY_REFILL (QEL_XML_RELAY_SLOTS / 2)
/* The largest record: its size and offsets are 32-bit, and the heap's requests are. */
#define QEL_XML_RELAY_RECORD_MAX ((size_t)INT32_MAX)
/* Longer character data is recorded as several pieces of one place, so that text never makes a block grow. */
#define QEL_XML_RELAY_TEXT_PIECE (16 * 1024)

enum QELXMLRelayEventKind : uint8_t {
    QEL_XML_RELAY_START_TAG = 1,
    QEL_XML_RELAY_END_TAG,
    QEL_XML_RELAY_CHARACTER_DATA,
    QEL_XML_RELAY_PROCESSING_INSTRUCTION,
    QEL_XML_RELAY_START_DOCTYPE,
    QEL_XML_RELAY_EXTERNAL_ENTITY,
    QEL_XML_RELAY_FINISH
};

/* Flags of a record. */
#define QEL_XML_RELAY_IN_DOCUMENT 0x1u /* character data: the bytes are the document's own, at the offset given */
#define QEL_XML_RELAY_FAILED 0x1u      /* finish: a record could not be made, expat was stopped there */

/*
 * One event, kept small: records cross from one processor's cache to
 * another's, and a document makes several times its size of them. What an
 * event carries follows its record:
 * - start tag: the tag's hash and key length, `length` + 1 offsets (from the
 *   first offset) of the tag and the attribute strings, then the strings;
 * - end tag: the tag;
 * - character data: the offset of the bytes in the document, or the bytes;
 * - instruction, doctype: offsets of the strings (0 for none), then the strings;
 * - entity reference: expat's own pointers to its arguments, valid while it waits.
 */
struct QELXMLRelayEvent {
    uint8_t kind;
    uint8_t flags;
    uint16_t reserved;
    uint32_t size;   /* of the whole record, a multiple of 4 */
    uint32_t index;  /* a document given whole is under 2 GB */
    uint32_t count;
    uint32_t length; /* bytes of data; attribute strings; the doctype's internal subset flag; expat's status */
};
static_assert(sizeof(QELXMLRelayEvent) == 20, "records stay small");

/* A block, written by expat's thread until handed over; `used` is set when it is. */
struct alignas(64) QELXMLRelayBlock {
    char *bytes;
    size_t capacity;
    size_t used;
};

/*
 * What each thread writes as it goes lies on cache lines of its own: a line
 * both threads write moves between processors at every event otherwise.
 */
struct QELXMLParserRelay {
    QELXMLParser *parser;
    XML_ParserStruct *expat;
    const char *document;
    int length;
    QELOsapiSemaphore *expatWake;
    QELOsapiSemaphore *handlersWake;
    QELOsapiSemaphore *answered; /* an entity reference was served here */
    QELXMLRelayBlock slots[QEL_XML_RELAY_SLOTS];
    /*
     * Blocks handed over and handed back, counted from the start; a thread
     * that waits says so before it checks again, and the other wakes it.
     */
    alignas(64) std::atomic<uint64_t> published;
    alignas(64) std::atomic<uint64_t> consumed;
    alignas(64) std::atomic<bool> expatWaits;
    alignas(64) std::atomic<bool> handlersWait;
    alignas(64) std::atomic<bool> stopping; /* the handlers stopped the parse: expat stops at its next event */
    /* expat's thread only */
    alignas(64) int32_t writeSlot; /* the slot being filled, -1 for none */
    size_t writeUsed;              /* bytes of it filled */
    uint64_t written;              /* slots handed over */
    bool failed;
    /* the handlers' thread only, but for the answer, read after `answered` */
    alignas(64) uint64_t read;
    int entityResult;
    QELXMLEventPlace place;  /* of the event being handled */
    const char **attributes; /* the array a start tag's handler is given */
    size_t attributeCapacity;
};

static size_t QELXMLParserRelay_align(size_t size)
{
    return (size + 3u) & ~(size_t)3u;
}

/* Hands the slot being filled over to the handlers. */
static void QELXMLParserRelay_publish(QELXMLParserRelay *self)
{
    if (self->writeSlot < 0) {
        return;
    }
    self->slots[self->writeSlot].used = self->writeUsed;
    ++self->written;
    self->writeSlot = -1;
    self->published.store(self->written);
    if (self->handlersWait.load()) {
        (void)QELOsapiSemaphore_give(self->handlersWake);
    }
}

/* Waits until a slot is free. */
static void QELXMLParserRelay_waitForRoom(QELXMLParserRelay *self)
{
    while (self->written - self->consumed.load(std::memory_order_acquire) >= QEL_XML_RELAY_SLOTS) {
        self->expatWaits.store(true);
        if (self->written - self->consumed.load() >= QEL_XML_RELAY_SLOTS) {
            (void)QELOsapiSemaphore_take(self->expatWake, nullptr);
        }
        self->expatWaits.store(false, std::memory_order_relaxed);
    }
}

/* Room for a record of `size` bytes, in a new slot when the current one is full; NULL when a block cannot grow. */
static char *QELXMLParserRelay_reserve(QELXMLParserRelay *self, size_t size)
{
    QELXMLRelayBlock *block = self->writeSlot >= 0 ? &self->slots[self->writeSlot] : nullptr;
    if (block != nullptr && self->writeUsed + size > block->capacity && self->writeUsed > 0) {
        QELXMLParserRelay_publish(self);
        block = nullptr;
    }
    if (block == nullptr) {
        QELXMLParserRelay_waitForRoom(self);
        self->writeSlot = (int32_t)(self->written % QEL_XML_RELAY_SLOTS);
        block = &self->slots[self->writeSlot];
        self->writeUsed = 0;
    }
    if (size > block->capacity) {
        /* A start tag larger than a block: that slot keeps the larger block (within what a record can state). */
        void *grown = size <= QEL_XML_RELAY_RECORD_MAX ? QELOsapiHeap_realloc(block->bytes, size) : nullptr;
        if (grown == nullptr) {
            self->failed = true;
            return nullptr;
        }
        block->bytes = (char *)grown;
        block->capacity = size;
    }
    char *at = block->bytes + self->writeUsed;
    self->writeUsed += size;
    return at;
}

/* Whether expat is to stop reading: the handlers stopped, or a record could not be made. */
static bool QELXMLParserRelay_stops(QELXMLParserRelay *self)
{
    if (!self->failed && !self->stopping.load(std::memory_order_relaxed)) {
        return false;
    }
    (void)XML_StopParser(self->expat, XML_FALSE);
    return true;
}

/* A record of `payload` bytes more, with the place of expat's current event. */
static QELXMLRelayEvent *QELXMLParserRelay_record(QELXMLParserRelay *self, uint8_t kind, size_t payload)
{
    size_t size = QELXMLParserRelay_align(sizeof(QELXMLRelayEvent) + payload);
    QELXMLRelayEvent *event = (QELXMLRelayEvent *)QELXMLParserRelay_reserve(self, size);
    if (event == nullptr) {
        (void)XML_StopParser(self->expat, XML_FALSE);
        return nullptr;
    }
    event->kind = kind;
    event->flags = 0;
    event->reserved = 0;
    event->size = (uint32_t)size;
    int64_t index = XML_GetCurrentByteIndex(self->expat);
    if (index < 0) {
        index = 0;
    } else if (index > self->length) {
        index = self->length;
    }
    int count = XML_GetCurrentByteCount(self->expat);
    event->index = (uint32_t)index;
    event->count = count > 0 ? (uint32_t)count : 0u;
    event->length = 0;
    return event;
}

/* Records the strings (NULL ones as offset 0) after their offsets, which `offsets` receives from the first offset. */
static void QELXMLParserRelay_keepStrings(uint32_t *offsets, const char *const *strings, const size_t *lengths,
                                          size_t count)
{
    char *base = (char *)offsets;
    uint32_t at = (uint32_t)(count * sizeof(uint32_t));
    for (size_t i = 0; i < count; ++i) {
        if (strings[i] == nullptr) {
            offsets[i] = 0;
            continue;
        }
        memcpy(base + at, strings[i], lengths[i] + 1);
        offsets[i] = at;
        at += (uint32_t)(lengths[i] + 1);
    }
}

/* Records the few strings of an event; false when no record could be made. */
static bool QELXMLParserRelay_recordStrings(QELXMLParserRelay *self, uint8_t kind, const char *const *strings,
                                            size_t count, uint32_t length)
{
    size_t lengths[3];
    size_t payload = count * sizeof(uint32_t);
    for (size_t i = 0; i < count; ++i) {
        lengths[i] = strings[i] != nullptr ? strlen(strings[i]) : 0;
        payload += strings[i] != nullptr ? lengths[i] + 1 : 0;
    }
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, kind, payload);
    if (event == nullptr) {
        return false;
    }
    event->length = length;
    QELXMLParserRelay_keepStrings((uint32_t *)(event + 1), strings, lengths, count);
    return true;
}

/* expat's user data is the relay while it relays: its thread reads nothing the handlers write. */
static QELXMLParserRelay *QELXMLParserRelay_of(void *userData)
{
    return (QELXMLParserRelay *)userData;
}

static void QELXMLParserRelay_onStartTag(void *userData, const char *tag, const char **attributes)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    /* The tag is hashed here: this thread has time to spare. */
    QELXMLTagKey key;
    QELXMLTagKey_make(&key, tag);
    size_t count = 0;
    size_t strings = strlen(tag) + 1;
    for (; attributes[count] != nullptr; ++count) {
        strings += strlen(attributes[count]) + 1;
    }
    QELXMLRelayEvent *event =
        QELXMLParserRelay_record(self, QEL_XML_RELAY_START_TAG, (count + 3) * sizeof(uint32_t) + strings);
    if (event == nullptr) {
        return;
    }
    event->length = (uint32_t)count;
    uint32_t *head = (uint32_t *)(event + 1);
    head[0] = key.hash;
    head[1] = (uint32_t)key.length;
    uint32_t *offsets = head + 2;
    char *base = (char *)offsets;
    uint32_t at = (uint32_t)((count + 1) * sizeof(uint32_t));
    for (size_t i = 0; i <= count; ++i) {
        const char *text = i == 0 ? tag : attributes[i - 1];
        size_t size = strlen(text) + 1;
        memcpy(base + at, text, size);
        offsets[i] = at;
        at += (uint32_t)size;
    }
}

static void QELXMLParserRelay_onEndTag(void *userData, const char *tag)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    size_t size = strlen(tag) + 1;
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_END_TAG, size);
    if (event != nullptr) {
        memcpy(event + 1, tag, size);
    }
}

static void QELXMLParserRelay_onCharacterData(void *userData, const char *data, int length)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    /* Most text is the document's own bytes, which stay where they are: only their offset crosses. */
    uintptr_t start = (uintptr_t)self->document;
    uintptr_t at = (uintptr_t)data;
    if (at >= start && at - start <= (uintptr_t)self->length && (uintptr_t)length <= start + self->length - at) {
        QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_CHARACTER_DATA, sizeof(uint32_t));
        if (event != nullptr) {
            event->flags = QEL_XML_RELAY_IN_DOCUMENT;
            event->length = (uint32_t)length;
            uint32_t offset = (uint32_t)(at - start);
            memcpy(event + 1, &offset, sizeof(offset));
        }
        return;
    }
    for (int done = 0; done < length; done += QEL_XML_RELAY_TEXT_PIECE) {
        int piece = length - done < QEL_XML_RELAY_TEXT_PIECE ? length - done : QEL_XML_RELAY_TEXT_PIECE;
        QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_CHARACTER_DATA, (size_t)piece);
        if (event == nullptr) {
            return;
        }
        memcpy(event + 1, data + done, (size_t)piece);
        event->length = (uint32_t)piece;
    }
}

static void QELXMLParserRelay_onProcessingInstruction(void *userData, const char *target, const char *data)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    const char *strings[] = {target, data};
    (void)QELXMLParserRelay_recordStrings(self, QEL_XML_RELAY_PROCESSING_INSTRUCTION, strings, 2, 0);
}

static void QELXMLParserRelay_onStartDoctype(void *userData, const char *doctypeName, const char *systemId,
                                             const char *publicId, int hasInternalSubset)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    const char *strings[] = {doctypeName, systemId, publicId};
    (void)QELXMLParserRelay_recordStrings(self, QEL_XML_RELAY_START_DOCTYPE, strings, 3,
                                          (uint32_t)hasInternalSubset);
}

/*
 * Loading the DTD changes what expat itself knows of the document, so expat
 * waits here while the handlers' thread, having handled everything before,
 * serves the reference; the strings stay expat's meanwhile.
 */
static int QELXMLParserRelay_onExternalEntityRef(XML_ParserStruct *expat, const char *context, const char *base,
                                                 const char *systemId, const char *publicId)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(XML_GetUserData(expat));
    if (QELXMLParserRelay_stops(self)) {
        return XML_STATUS_ERROR;
    }
    const char *arguments[] = {context, base, systemId, publicId};
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_EXTERNAL_ENTITY, sizeof(arguments));
    if (event == nullptr) {
        return XML_STATUS_ERROR;
    }
    memcpy(event + 1, arguments, sizeof(arguments));
    QELXMLParserRelay_publish(self);
    (void)QELOsapiSemaphore_take(self->answered, nullptr);
    return self->entityResult;
}

static void *QELXMLParserRelay_run(void *parameter)
{
    QELXMLParserRelay *self = (QELXMLParserRelay *)parameter;
    int status = (int)XML_ParseBuffer(self->expat, self->length, XML_TRUE);
    /* The record of the end needs no room the parse could not get: a block always holds it. */
    bool failed = self->failed;
    self->failed = false;
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_FINISH, 0);
    event->length = (uint32_t)status;
    event->flags = failed ? QEL_XML_RELAY_FAILED : 0;
    QELXMLParserRelay_publish(self);
    return nullptr;
}

/* The string at the offset from `base`, NULL for offset 0. */
static const char *QELXMLParserRelay_string(const uint32_t *base, uint32_t offset)
{
    return offset != 0 ? (const char *)base + offset : nullptr;
}

/* The attribute array of a start tag, in this thread's own array; NULL when it cannot hold them. */
static const char **QELXMLParserRelay_attributes(QELXMLParserRelay *self, const QELXMLRelayEvent *event)
{
    size_t count = event->length;
    if (count + 1 > self->attributeCapacity) {
        size_t capacity = count + 1 > 2 * self->attributeCapacity ? count + 1 : 2 * self->attributeCapacity;
        /* A record holds fewer strings than this; the bound only keeps the request within the heap's. */
        void *grown = capacity <= QEL_XML_RELAY_RECORD_MAX / sizeof(const char *)
                          ? QELOsapiHeap_realloc(self->attributes, capacity * sizeof(const char *))
                          : nullptr;
        if (grown == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, (int)capacity,
                    (int)sizeof(const char *));
            return nullptr;
        }
        self->attributes = (const char **)grown;
        self->attributeCapacity = capacity;
    }
    const uint32_t *offsets = (const uint32_t *)(event + 1) + 2;
    for (size_t i = 0; i < count; ++i) {
        self->attributes[i] = (const char *)offsets + offsets[i + 1];
    }
    self->attributes[count] = nullptr;
    return self->attributes;
}

/* Runs the handler of one event; false at the end of the events. */
static bool QELXMLParserRelay_handle(QELXMLParserRelay *self, const QELXMLRelayEvent *event, int *status)
{
    QELXMLParser *parser = self->parser;
    if (event->kind == QEL_XML_RELAY_FINISH) {
        *status = (int)event->length;
        if (event->flags & QEL_XML_RELAY_FAILED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "record XML events");
            parser->context.error = 1;
            *status = XML_STATUS_ERROR;
        }
        return false;
    }
    self->place.index = event->index;
    self->place.count = event->count;
    const uint32_t *payload = (const uint32_t *)(event + 1);
    if (event->kind == QEL_XML_RELAY_EXTERNAL_ENTITY) {
        if (parser->relayAborted) {
            self->entityResult = XML_STATUS_ERROR;
        } else {
            /* expat waits meanwhile: the handler may find the parser as its user data. */
            const char *arguments[4];
            memcpy(arguments, payload, sizeof(arguments));
            XML_SetUserData(self->expat, parser);
            self->entityResult =
                QELXMLParser_onExternalEntityRef(self->expat, arguments[0], arguments[1], arguments[2], arguments[3]);
            XML_SetUserData(self->expat, self);
        }
        (void)QELOsapiSemaphore_give(self->answered);
        return true;
    }
    if (parser->relayAborted) {
        return true;
    }
    switch (event->kind) {
    case QEL_XML_RELAY_START_TAG: {
        const char **attributes = QELXMLParserRelay_attributes(self, event);
        if (attributes == nullptr) {
            parser->context.error = 1;
            break;
        }
        const uint32_t *offsets = payload + 2;
        QELXMLTagKey key;
        key.name = (const char *)offsets + offsets[0];
        key.hash = payload[0];
        key.length = payload[1];
        key.record = nullptr;
        QELXMLParser_onStartTagKey(parser, &key, attributes);
        break;
    }
    case QEL_XML_RELAY_END_TAG:
        QELXMLParser_onEndTag(parser, (const char *)payload);
        break;
    case QEL_XML_RELAY_CHARACTER_DATA:
        if (event->flags & QEL_XML_RELAY_IN_DOCUMENT) {
            QELXMLParser_onCharacterData(parser, self->document + payload[0], (int)event->length);
        } else {
            QELXMLParser_onCharacterData(parser, (const char *)payload, (int)event->length);
        }
        break;
    case QEL_XML_RELAY_PROCESSING_INSTRUCTION:
        QELXMLParser_onProcessingInstruction(parser, QELXMLParserRelay_string(payload, payload[0]),
                                             QELXMLParserRelay_string(payload, payload[1]));
        break;
    case QEL_XML_RELAY_START_DOCTYPE:
        QELXMLParser_onStartDoctype(parser, QELXMLParserRelay_string(payload, payload[0]),
                                    QELXMLParserRelay_string(payload, payload[1]),
                                    QELXMLParserRelay_string(payload, payload[2]), (int)event->length);
        break;
    default:
        break;
    }
    return true;
}

static void QELXMLParserRelay_finalize(QELXMLParserRelay *self)
{
    for (QELXMLRelayBlock &block : self->slots) {
        if (block.bytes != nullptr) {
            QELOsapiHeap_free(block.bytes);
        }
    }
    if (self->attributes != nullptr) {
        QELOsapiHeap_free(self->attributes);
    }
    QELOsapiSemaphore_delete(self->expatWake);
    QELOsapiSemaphore_delete(self->handlersWake);
    QELOsapiSemaphore_delete(self->answered);
}

static bool QELXMLParserRelay_initialize(QELXMLParserRelay *self, QELXMLParser *parser, const char *document,
                                         int length)
{
    self->parser = parser;
    self->expat = parser->expatParser;
    self->document = document;
    self->length = length;
    self->writeSlot = -1;
    self->stopping.store(false, std::memory_order_relaxed);
    self->published.store(0, std::memory_order_relaxed);
    self->consumed.store(0, std::memory_order_relaxed);
    self->expatWaits.store(false, std::memory_order_relaxed);
    self->handlersWait.store(false, std::memory_order_relaxed);
    self->expatWake = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    self->handlersWake = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    self->answered = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->expatWake == nullptr || self->handlersWake == nullptr || self->answered == nullptr) {
        return false;
    }
    for (QELXMLRelayBlock &block : self->slots) {
        block.bytes = (char *)QELOsapiHeap_malloc(QEL_XML_RELAY_BLOCK_SIZE);
        if (block.bytes == nullptr) {
            return false;
        }
        block.capacity = QEL_XML_RELAY_BLOCK_SIZE;
    }
    return true;
}

static void QELXMLParserRelay_setHandlers(QELXMLParserRelay *self, bool relayed)
{
    XML_ParserStruct *expat = self->expat;
    XML_SetUserData(expat, relayed ? (void *)self : (void *)self->parser);
    if (relayed) {
        XML_SetElementHandler(expat, QELXMLParserRelay_onStartTag, QELXMLParserRelay_onEndTag);
        XML_SetCharacterDataHandler(expat, QELXMLParserRelay_onCharacterData);
        XML_SetProcessingInstructionHandler(expat, QELXMLParserRelay_onProcessingInstruction);
        XML_SetExternalEntityRefHandler(expat, QELXMLParserRelay_onExternalEntityRef);
        XML_SetStartDoctypeDeclHandler(expat, QELXMLParserRelay_onStartDoctype);
    } else {
        XML_SetElementHandler(expat, QELXMLParser_onStartTag, QELXMLParser_onEndTag);
        XML_SetCharacterDataHandler(expat, QELXMLParser_onCharacterData);
        XML_SetProcessingInstructionHandler(expat, QELXMLParser_onProcessingInstruction);
        XML_SetExternalEntityRefHandler(expat, QELXMLParser_onExternalEntityRef);
        XML_SetStartDoctypeDeclHandler(expat, QELXMLParser_onStartDoctype);
    }
}

/* Waits until expat has handed a block over. */
static void QELXMLParserRelay_waitForBlock(QELXMLParserRelay *self)
{
    while (self->read == self->published.load(std::memory_order_acquire)) {
        self->handlersWait.store(true);
        if (self->read == self->published.load()) {
            (void)QELOsapiSemaphore_take(self->handlersWake, nullptr);
        }
        self->handlersWait.store(false, std::memory_order_relaxed);
    }
}

/* Hands the block just handled back, waking expat when it waits and half of the blocks are free. */
static void QELXMLParserRelay_handBack(QELXMLParserRelay *self)
{
    ++self->read;
    self->consumed.store(self->read);
    if (self->expatWaits.load() &&
        self->published.load(std::memory_order_relaxed) - self->read <= QEL_XML_RELAY_SLOTS - QEL_XML_RELAY_REFILL) {
        (void)QELOsapiSemaphore_give(self->expatWake);
    }
}

int QELXMLParser_parseRelayed(QELXMLParser *self, const char *document, int length, QELBool *relayed)
{
    *relayed = QEL_FALSE;
    QELXMLParserRelay relay{};
    if (!QELXMLParserRelay_initialize(&relay, self, document, length)) {
        QELXMLParserRelay_finalize(&relay);
        return XML_STATUS_ERROR;
    }
    self->relay = &relay;
    self->relayAborted = QEL_FALSE;
    QELXMLParserRelay_setHandlers(&relay, true);
    QELOsapiJoinableThread *thread = QELOsapiJoinableThread_new("qelXmlRelay", QEL_OSAPI_THREAD_PRIORITY_DEFAULT, 0,
                                                                0, nullptr, QELXMLParserRelay_run, &relay);
    if (thread == nullptr) {
        QELXMLParserRelay_setHandlers(&relay, false);
        self->relay = nullptr;
        QELXMLParserRelay_finalize(&relay);
        return XML_STATUS_ERROR;
    }
    *relayed = QEL_TRUE;
    self->context.relayedPlace = &relay.place;
    int status = XML_STATUS_ERROR;
    for (bool more = true; more;) {
        QELXMLParserRelay_waitForBlock(&relay);
        QELXMLRelayBlock *block = &relay.slots[relay.read % QEL_XML_RELAY_SLOTS];
        const size_t used = block->used;
        for (size_t at = 0; more && at < used;) {
            const QELXMLRelayEvent *event = (const QELXMLRelayEvent *)(block->bytes + at);
            at += event->size;
            more = QELXMLParserRelay_handle(&relay, event, &status);
        }
        QELXMLParserRelay_handBack(&relay);
    }
    QELOsapiJoinableThread_delete(thread);
    self->context.relayedPlace = nullptr;
    self->relay = nullptr;
    QELXMLParserRelay_setHandlers(&relay, false);
    QELXMLParserRelay_finalize(&relay);
    return self->relayAborted ? XML_STATUS_ERROR : status;
}

int64_t QELXMLParser_eventByteIndex(QELXMLParser *self)
{
    const QELXMLEventPlace *place = self->context.relayedPlace;
    return place != nullptr ? place->index : (int64_t)XML_GetCurrentByteIndex(self->expatParser);
}

int64_t QELXMLParser_eventByteCount(QELXMLParser *self)
{
    const QELXMLEventPlace *place = self->context.relayedPlace;
    return place != nullptr ? place->count : (int64_t)XML_GetCurrentByteCount(self->expatParser);
}

int QELXMLParser_eventLineNumber(QELXMLParser *self)
{
    const QELXMLEventPlace *place = self->context.relayedPlace;
    return place != nullptr ? QELXMLContext_getExpatLineNumber(&self->context)
                            : (int)XML_GetCurrentLineNumber(self->expatParser);
}

void QELXMLParser_stopExpat(QELXMLParser *self)
{
    if (self->relay == nullptr) {
        (void)XML_StopParser(self->expatParser, XML_FALSE);
        return;
    }
    self->relayAborted = QEL_TRUE;
    self->relay->stopping.store(true, std::memory_order_relaxed);
}

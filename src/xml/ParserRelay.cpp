/* expat in a thread of its own for large documents: its events recorded there, handled here in order. */

#include "xml/ParserRelay.h"

#include <expat.h>
#include <string.h>

#include <atomic>

#include "osapi/Heap.h"
#include "osapi/JoinableThread.h"
#include "osapi/Semaphore.h"
#include "xml/XmlLog.h"

QEL_LOG_SITE(QELXMLLog_g_masks, QEL_XML_SUBMODULE_MASK_PARSER);

/* Blocks in flight between the threads, and the size of one: expat runs this far ahead at most. */
#define QEL_XML_RELAY_SLOTS 4
#define QEL_XML_RELAY_BLOCK_SIZE (64 * 1024)
/* Longer character data is recorded as several pieces of one place, so that text never makes a block grow. */
#define QEL_XML_RELAY_TEXT_PIECE (16 * 1024)

enum QELXMLRelayEventKind : uint32_t {
    QEL_XML_RELAY_START_TAG = 1,
    QEL_XML_RELAY_END_TAG,
    QEL_XML_RELAY_CHARACTER_DATA,
    QEL_XML_RELAY_PROCESSING_INSTRUCTION,
    QEL_XML_RELAY_START_DOCTYPE,
    QEL_XML_RELAY_EXTERNAL_ENTITY,
    QEL_XML_RELAY_FINISH
};

/* One event; a start tag's attribute array follows it, then the strings every event owns. */
struct QELXMLRelayEvent {
    uint32_t kind;
    uint32_t size; /* of the whole record, a multiple of 8 */
    QELXMLEventPlace place;
    const char *text;    /* tag, data, instruction target, doctype name, entity context */
    const char *more[3]; /* instruction data; doctype system and public id; entity base, system and public id */
    int32_t length;      /* bytes of data; the doctype's internal subset flag; expat's final status */
    int32_t failed;      /* finish: a record could not be made, expat was stopped there */
};

struct QELXMLRelayBlock {
    char *bytes;
    size_t capacity;
    size_t used;
};

struct QELXMLParserRelay {
    QELXMLParser *parser;
    XML_ParserStruct *expat;
    const char *document;
    int length;
    QELXMLRelayBlock slots[QEL_XML_RELAY_SLOTS];
    QELOsapiSemaphore *empty;    /* slots expat's thread may fill */
    QELOsapiSemaphore *filled;   /* slots this thread may handle */
    QELOsapiSemaphore *answered; /* an entity reference was served here */
    /* expat's thread only */
    int32_t writeSlot; /* the slot being filled, -1 for none */
    uint64_t written;  /* slots handed over */
    QELXMLLineCount lines;
    bool failed;
    /* the handlers' thread only, but for the answer, read after `answered` */
    uint64_t read;
    int entityResult;
    std::atomic<bool> stopping; /* the handlers stopped the parse: expat stops at its next event */
};

static size_t QELXMLParserRelay_align(size_t size)
{
    return (size + 7u) & ~(size_t)7u;
}

/* Hands the slot being filled over to the handlers. */
static void QELXMLParserRelay_publish(QELXMLParserRelay *self)
{
    if (self->writeSlot < 0) {
        return;
    }
    ++self->written;
    self->writeSlot = -1;
    (void)QELOsapiSemaphore_give(self->filled);
}

/* Room for a record of `size` bytes, in a new slot when the current one is full; NULL when a block cannot grow. */
static char *QELXMLParserRelay_reserve(QELXMLParserRelay *self, size_t size)
{
    QELXMLRelayBlock *block = self->writeSlot >= 0 ? &self->slots[self->writeSlot] : nullptr;
    if (block != nullptr && block->used + size > block->capacity && block->used > 0) {
        QELXMLParserRelay_publish(self);
        block = nullptr;
    }
    if (block == nullptr) {
        (void)QELOsapiSemaphore_take(self->empty, nullptr);
        self->writeSlot = (int32_t)(self->written % QEL_XML_RELAY_SLOTS);
        block = &self->slots[self->writeSlot];
        block->used = 0;
    }
    if (size > block->capacity) {
        /* A start tag larger than a block: that slot keeps the larger block. */
        void *grown = QELOsapiHeap_realloc(block->bytes, size);
        if (grown == nullptr) {
            self->failed = true;
            return nullptr;
        }
        block->bytes = (char *)grown;
        block->capacity = size;
    }
    char *at = block->bytes + block->used;
    block->used += size;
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

static QELXMLRelayEvent *QELXMLParserRelay_record(QELXMLParserRelay *self, uint32_t kind, size_t size)
{
    size = QELXMLParserRelay_align(size);
    QELXMLRelayEvent *event = (QELXMLRelayEvent *)QELXMLParserRelay_reserve(self, size);
    if (event == nullptr) {
        (void)XML_StopParser(self->expat, XML_FALSE);
        return nullptr;
    }
    event->kind = kind;
    event->size = (uint32_t)size;
    int64_t index = XML_GetCurrentByteIndex(self->expat);
    if (index < 0) {
        index = 0;
    } else if (index > self->length) {
        index = self->length;
    }
    event->place.index = index;
    event->place.count = XML_GetCurrentByteCount(self->expat);
    QELXMLLineCount_advance(&self->lines, self->document, index);
    event->place.line = self->lines.line;
    event->text = nullptr;
    event->more[0] = nullptr;
    event->more[1] = nullptr;
    event->more[2] = nullptr;
    event->length = 0;
    event->failed = 0;
    return event;
}

static size_t QELXMLParserRelay_measure(const char *text)
{
    return text != nullptr ? strlen(text) + 1 : 0;
}

/* Copies the string to `at`, returning the copy (NULL for NULL) and moving `at` past it. */
static const char *QELXMLParserRelay_keep(char *&at, const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    size_t size = strlen(text) + 1;
    memcpy(at, text, size);
    const char *copy = at;
    at += size;
    return copy;
}

static QELXMLParserRelay *QELXMLParserRelay_of(void *userData)
{
    return ((QELXMLParser *)userData)->relay;
}

static void QELXMLParserRelay_onStartTag(void *userData, const char *tag, const char **attributes)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    size_t count = 0;
    size_t strings = strlen(tag) + 1;
    for (; attributes[count] != nullptr; ++count) {
        strings += strlen(attributes[count]) + 1;
    }
    size_t array = (count + 1) * sizeof(const char *);
    QELXMLRelayEvent *event =
        QELXMLParserRelay_record(self, QEL_XML_RELAY_START_TAG, sizeof(QELXMLRelayEvent) + array + strings);
    if (event == nullptr) {
        return;
    }
    const char **copies = (const char **)(event + 1);
    char *at = (char *)(copies + count + 1);
    event->text = QELXMLParserRelay_keep(at, tag);
    for (size_t i = 0; i < count; ++i) {
        copies[i] = QELXMLParserRelay_keep(at, attributes[i]);
    }
    copies[count] = nullptr;
}

static void QELXMLParserRelay_onEndTag(void *userData, const char *tag)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    QELXMLRelayEvent *event =
        QELXMLParserRelay_record(self, QEL_XML_RELAY_END_TAG, sizeof(QELXMLRelayEvent) + strlen(tag) + 1);
    if (event != nullptr) {
        char *at = (char *)(event + 1);
        event->text = QELXMLParserRelay_keep(at, tag);
    }
}

static void QELXMLParserRelay_onCharacterData(void *userData, const char *data, int length)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    for (int at = 0; at < length; at += QEL_XML_RELAY_TEXT_PIECE) {
        int piece = length - at < QEL_XML_RELAY_TEXT_PIECE ? length - at : QEL_XML_RELAY_TEXT_PIECE;
        QELXMLRelayEvent *event =
            QELXMLParserRelay_record(self, QEL_XML_RELAY_CHARACTER_DATA, sizeof(QELXMLRelayEvent) + (size_t)piece);
        if (event == nullptr) {
            return;
        }
        memcpy(event + 1, data + at, (size_t)piece);
        event->text = (const char *)(event + 1);
        event->length = piece;
    }
}

static void QELXMLParserRelay_onProcessingInstruction(void *userData, const char *target, const char *data)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    size_t size = sizeof(QELXMLRelayEvent) + QELXMLParserRelay_measure(target) + QELXMLParserRelay_measure(data);
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_PROCESSING_INSTRUCTION, size);
    if (event != nullptr) {
        char *at = (char *)(event + 1);
        event->text = QELXMLParserRelay_keep(at, target);
        event->more[0] = QELXMLParserRelay_keep(at, data);
    }
}

static void QELXMLParserRelay_onStartDoctype(void *userData, const char *doctypeName, const char *systemId,
                                             const char *publicId, int hasInternalSubset)
{
    QELXMLParserRelay *self = QELXMLParserRelay_of(userData);
    if (QELXMLParserRelay_stops(self)) {
        return;
    }
    size_t size = sizeof(QELXMLRelayEvent) + QELXMLParserRelay_measure(doctypeName) +
                  QELXMLParserRelay_measure(systemId) + QELXMLParserRelay_measure(publicId);
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_START_DOCTYPE, size);
    if (event != nullptr) {
        char *at = (char *)(event + 1);
        event->text = QELXMLParserRelay_keep(at, doctypeName);
        event->more[0] = QELXMLParserRelay_keep(at, systemId);
        event->more[1] = QELXMLParserRelay_keep(at, publicId);
        event->length = hasInternalSubset;
    }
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
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_EXTERNAL_ENTITY, sizeof(QELXMLRelayEvent));
    if (event == nullptr) {
        return XML_STATUS_ERROR;
    }
    event->text = context;
    event->more[0] = base;
    event->more[1] = systemId;
    event->more[2] = publicId;
    QELXMLParserRelay_publish(self);
    (void)QELOsapiSemaphore_take(self->answered, nullptr);
    return self->entityResult;
}

static void *QELXMLParserRelay_run(void *parameter)
{
    QELXMLParserRelay *self = (QELXMLParserRelay *)parameter;
    int status = (int)XML_ParseBuffer(self->expat, self->length, XML_TRUE);
    /* The record of the end needs no room the parse could not get: it goes in a block of its own if need be. */
    bool failed = self->failed;
    self->failed = false;
    QELXMLRelayEvent *event = QELXMLParserRelay_record(self, QEL_XML_RELAY_FINISH, sizeof(QELXMLRelayEvent));
    event->length = status;
    event->failed = failed ? 1 : 0;
    QELXMLParserRelay_publish(self);
    return nullptr;
}

/* Runs the handler of one event; false at the end of the events. */
static bool QELXMLParserRelay_handle(QELXMLParserRelay *self, const QELXMLRelayEvent *event, int *status)
{
    QELXMLParser *parser = self->parser;
    if (event->kind == QEL_XML_RELAY_FINISH) {
        *status = event->length;
        if (event->failed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "record XML events");
            parser->context.error = 1;
            *status = XML_STATUS_ERROR;
        }
        return false;
    }
    if (event->kind == QEL_XML_RELAY_EXTERNAL_ENTITY) {
        if (parser->relayAborted) {
            self->entityResult = XML_STATUS_ERROR;
        } else {
            parser->context.relayedPlace = &event->place;
            self->entityResult = QELXMLParser_onExternalEntityRef(self->expat, event->text, event->more[0],
                                                                  event->more[1], event->more[2]);
        }
        (void)QELOsapiSemaphore_give(self->answered);
        return true;
    }
    if (parser->relayAborted) {
        return true;
    }
    parser->context.relayedPlace = &event->place;
    switch (event->kind) {
    case QEL_XML_RELAY_START_TAG:
        QELXMLParser_onStartTag(parser, event->text, (const char **)(event + 1));
        break;
    case QEL_XML_RELAY_END_TAG:
        QELXMLParser_onEndTag(parser, event->text);
        break;
    case QEL_XML_RELAY_CHARACTER_DATA:
        QELXMLParser_onCharacterData(parser, event->text, event->length);
        break;
    case QEL_XML_RELAY_PROCESSING_INSTRUCTION:
        QELXMLParser_onProcessingInstruction(parser, event->text, event->more[0]);
        break;
    case QEL_XML_RELAY_START_DOCTYPE:
        QELXMLParser_onStartDoctype(parser, event->text, event->more[0], event->more[1], event->length);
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
    QELOsapiSemaphore_delete(self->empty);
    QELOsapiSemaphore_delete(self->filled);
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
    self->lines.line = 1;
    self->lines.index = 0;
    self->lines.afterCr = QEL_FALSE;
    self->stopping.store(false, std::memory_order_relaxed);
    QELOsapiSemaphoreProperty slots = {0, QEL_XML_RELAY_SLOTS};
    self->empty = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, &slots);
    self->filled = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr);
    self->answered = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->empty == nullptr || self->filled == nullptr || self->answered == nullptr) {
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

static void QELXMLParserRelay_setHandlers(XML_ParserStruct *expat, bool relayed)
{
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
    QELXMLParserRelay_setHandlers(self->expatParser, true);
    QELOsapiJoinableThread *thread = QELOsapiJoinableThread_new("qelXmlRelay", QEL_OSAPI_THREAD_PRIORITY_DEFAULT, 0, 0,
                                                                nullptr, QELXMLParserRelay_run, &relay);
    if (thread == nullptr) {
        QELXMLParserRelay_setHandlers(self->expatParser, false);
        self->relay = nullptr;
        QELXMLParserRelay_finalize(&relay);
        return XML_STATUS_ERROR;
    }
    *relayed = QEL_TRUE;
    int status = XML_STATUS_ERROR;
    for (bool more = true; more;) {
        (void)QELOsapiSemaphore_take(relay.filled, nullptr);
        QELXMLRelayBlock *block = &relay.slots[relay.read % QEL_XML_RELAY_SLOTS];
        for (size_t at = 0; more && at < block->used;) {
            const QELXMLRelayEvent *event = (const QELXMLRelayEvent *)(block->bytes + at);
            at += event->size;
            more = QELXMLParserRelay_handle(&relay, event, &status);
        }
        ++relay.read;
        (void)QELOsapiSemaphore_give(relay.empty);
    }
    QELOsapiJoinableThread_delete(thread);
    self->context.relayedPlace = nullptr;
    self->relay = nullptr;
    QELXMLParserRelay_setHandlers(self->expatParser, false);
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
    return place != nullptr ? place->line : (int)XML_GetCurrentLineNumber(self->expatParser);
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

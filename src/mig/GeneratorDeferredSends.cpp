#include <string.h>

#include "mig/GeneratorI.h"
#include "mig/MigLog.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"
#include "reda/ExclusiveArea.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_GENERATOR);

namespace {

/*
 * Only messages up to this size are kept. Keeping one lets the writers it serves go on writing while it is sent, and
 * what they write meanwhile leaves together in the next message: that pays for its copy while messages are small.
 * A larger message already carries many samples, or a fragment: its copy would cost about as much as the send.
 */
const int32_t kKeptMessageMax = 16 * 1024;
/* Room for the kept messages of one publishing run; a run that finishes more sends what it kept and goes on. */
const int32_t kDeferredCapacity = 256 * 1024;

/* One kept message: this header, its destinations, then its bytes; entries start 8-byte aligned. */
struct DeferredMessage {
    int32_t length;
    int32_t destinationCount;
    int32_t transportPriority;
    int32_t reserved;
};

int32_t entrySize(int32_t destinationCount, int32_t length)
{
    const int64_t size =
        (int64_t)sizeof(DeferredMessage) + (int64_t)destinationCount * sizeof(REDAWeakReference) + length;
    return (int32_t)((size + 7) & ~(int64_t)7);
}

bool holdsAnyArea(REDAWorker *worker)
{
    return REDAInlineList_getSize(&worker->heldAreas) > 0;
}

QELBool sendKept(MIGGeneratorContext *context, REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    int32_t offset = 0;
    while (offset < context->deferredUsed) {
        const unsigned char *entry = context->deferred + offset;
        DeferredMessage message;
        memcpy(&message, entry, sizeof(message));
        const REDAWeakReference *destinations = (const REDAWeakReference *)(entry + sizeof(DeferredMessage));
        HUVA_Transport_Buffer buffer;
        buffer.length = message.length;
        buffer.pointer =
            (char *)(entry + sizeof(DeferredMessage) + message.destinationCount * sizeof(REDAWeakReference));
        if (!QELNetioSender_sendCached(context->sender, &context->destinationCache, destinations,
                                       message.destinationCount, &buffer, 1, message.transportPriority, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_FAILURE_s, "send a kept message");
            ok = QEL_FALSE;
        }
        offset += entrySize(message.destinationCount, message.length);
    }
    context->deferredUsed = 0;
    return ok;
}

/* Keeps a copy of the message; false when it is not kept (too large, or its room cannot be allocated). */
bool keep(MIGGeneratorContext *context, const REDABuffer *buffers, int32_t count, REDAWorker *worker)
{
    int64_t length = 0;
    for (int32_t i = 0; i < count; ++i) {
        length += buffers[i].length;
    }
    if (length > kKeptMessageMax ||
        context->destinationCount > kDeferredCapacity / (int32_t)sizeof(REDAWeakReference)) {
        return false;
    }
    const int32_t size = entrySize(context->destinationCount, (int32_t)length);
    if (size > kDeferredCapacity) {
        return false;
    }
    if (context->deferred == nullptr) {
        QELOsapiHeap_allocateBufferAligned(&context->deferred, kDeferredCapacity, 8);
        if (context->deferred == nullptr) {
            return false;
        }
    }
    /* No room left: what was kept goes first, so that the messages keep their order. */
    if (context->deferredUsed + size > kDeferredCapacity) {
        sendKept(context, worker);
    }
    unsigned char *entry = context->deferred + context->deferredUsed;
    const DeferredMessage message = {(int32_t)length, context->destinationCount, context->transportPriority, 0};
    memcpy(entry, &message, sizeof(message));
    unsigned char *out = entry + sizeof(DeferredMessage);
    const size_t destinationBytes = (size_t)context->destinationCount * sizeof(REDAWeakReference);
    memcpy(out, context->destinations, destinationBytes);
    out += destinationBytes;
    for (int32_t i = 0; i < count; ++i) {
        memcpy(out, buffers[i].pointer, (size_t)buffers[i].length);
        out += buffers[i].length;
    }
    context->deferredUsed += size;
    return true;
}

} // namespace

QELBool MIGGenerator_deferSends(MIGGenerator *self, REDAWorker *worker)
{
    MIGGeneratorContext *context = MIGGenerator_getContext(self, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    context->deferSends = QEL_TRUE;
    return QEL_TRUE;
}

QELBool MIGGenerator_sendDeferred(MIGGenerator *self, REDAWorker *worker)
{
    MIGGeneratorContext *context = MIGGenerator_getContext(self, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    return context->deferredUsed > 0 ? sendKept(context, worker) : QEL_TRUE;
}

QELBool MIGGeneratorContext_send(MIGGeneratorContext *context, const REDABuffer *buffers, int32_t count,
                                 REDAWorker *worker)
{
    if (context->deferSends && context->group == nullptr && context->destinations != nullptr &&
        context->destinationCount > 0 && holdsAnyArea(worker) && keep(context, buffers, count, worker)) {
        return QEL_TRUE;
    }
    /* Sent now: anything kept goes before it. */
    if (context->deferredUsed > 0) {
        sendKept(context, worker);
    }
    return context->group == nullptr
               ? QELNetioSender_sendCached(context->sender, &context->destinationCache, context->destinations,
                                           context->destinationCount, buffers, count, context->transportPriority,
                                           worker)
               : QELNetioSender_send(context->sender, context->group, context->destinations, context->destinationCount,
                                     buffers, count, context->transportPriority, worker);
}

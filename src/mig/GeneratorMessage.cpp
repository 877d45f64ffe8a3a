#include <string.h>

#include "mig/Crc32.h"
#include "mig/GeneratorI.h"
#include "mig/MigLog.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_GENERATOR);

namespace {

const int32_t kSubmessageSizeMaxForProtection = 65536;

/* The kinds of local entity whose submessages the security plug-ins protect. */
QELBool isProtectableEntity(uint32_t entityId)
{
    const uint32_t kind = entityId & MIG_RTPS_ENTITY_KIND_MASK;
    return kind == MIG_RTPS_ENTITY_KIND_WRITER_WITH_KEY || kind == MIG_RTPS_ENTITY_KIND_WRITER_NO_KEY ||
           kind == MIG_RTPS_ENTITY_KIND_READER_NO_KEY || kind == MIG_RTPS_ENTITY_KIND_READER_WITH_KEY ||
           kind == MIG_RTPS_ENTITY_KIND_ISOLATED_READER_NO_KEY || kind == MIG_RTPS_ENTITY_KIND_ISOLATED_READER_WITH_KEY;
}

void writeCrcSubmessage(MIGGeneratorContext *context)
{
    unsigned char *out = MIGGeneratorContext_beginSubmessage(context, MIG_RTPS_CRC);
    MIGGenerator_writeSubmessageHeader(out, MIG_RTPS_CRC, 0, MIG_RTPS_CRC_SIZE, context->littleEndian);
    memset(out + 4, 0, 8);
    MIGGeneratorContext_appendFixed(context, MIG_RTPS_CRC_SIZE);
    context->messageLength += MIG_RTPS_CRC_SIZE;
}

/* Seconds since the corruption period began, or -1 when the clock cannot say. */
int64_t corruptionElapsed(MIGGenerator *self)
{
    QELNtpTime now = {0, 0};
    if (self->clock == nullptr || !self->clock->getTime(self->clock, &now)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_GET_TIME);
        return -1;
    }
    int64_t start = __atomic_load_n(&self->corruptionStart, __ATOMIC_RELAXED);
    if (start == 0) {
        return 0;
    }
    return (int64_t)now.sec - (start - 1);
}

/*
 * A destination that asks for protection gets it or nothing: without an encoder its messages would leave in
 * clear, so they do not leave at all.
 */
bool protectionReady(MIGGenerator *self, MIGGeneratorContext *context, const MIGSecureDestination *secure)
{
    if (!secure->submessageProtection && !secure->messageProtection) {
        return true;
    }
    const MIGMessageEncoder *encoder = self->property.messageEncoder;
    if (encoder == nullptr || encoder->encode == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_TEXT_s, "protected destination without a message encoder");
        return false;
    }
    if (!MIGGeneratorContext_allocateProtectionBuffers(context, secure->messageProtection ? QEL_TRUE : QEL_FALSE,
                                                       secure->submessageProtection ? QEL_TRUE : QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_ALIGNED_dd, (int)MIG_GENERATOR_PROTECTION_BUFFER_SIZE, 4);
        return false;
    }
    return true;
}

/* MIG_GENERATOR_OK, MIG_GENERATOR_NO_ROOM when the protected list or its buffer is full, else MIG_GENERATOR_FAILED. */
int protectSubmessage(MIGGenerator *self, MIGGeneratorContext *context, int32_t size, REDAWorker *worker)
{
    /* The submessage's own buffers: from its start to the write position. */
    REDABuffer buffers[MIG_GENERATOR_SUBMESSAGE_BUFFERS_MAX];
    int32_t count = 0;
    for (int32_t index = context->submessageGatherIndex; index <= context->currentGatherIndex; ++index) {
        REDABuffer piece = context->gatherList[index];
        if (index == context->submessageGatherIndex) {
            piece.pointer += context->submessageOffset;
            piece.length -= context->submessageOffset;
        }
        if (piece.length <= 0) {
            continue;
        }
        if (count == MIG_GENERATOR_SUBMESSAGE_BUFFERS_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_TEXT_s, "too many buffers in submessage");
            return MIG_GENERATOR_FAILED;
        }
        buffers[count++] = piece;
    }
    MIGSecureDestination *secure = context->secureDestination;
    MIGMessageEncoder *encoder = self->property.messageEncoder;
    REDABuffer out = {0, (char *)context->submessageProtectionBuffer + context->submessageProtectionUsed};
    if (isProtectableEntity(context->localEntityId) && context->submessageId != MIG_RTPS_INFO_TS &&
        context->submessageId != MIG_RTPS_INFO_DST) {
        const REDAInlineList *receivers = REDAInlineList_getSize(&secure->submessageReceivers) > 0
                                              ? &secure->submessageReceivers
                                              : &secure->allSubmessageReceivers;
        if (!encoder->encode(encoder, &out, buffers, count, context->localEntityId, secure->localHandle, receivers,
                             worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_ENCODE_SUBMESSAGE);
            return MIG_GENERATOR_FAILED;
        }
    }
    if (out.length > 0) {
        if (context->submessageProtectionUsed + out.length > context->messageSizeMax ||
            context->submessageProtectionUsed + out.length > MIG_GENERATOR_PROTECTION_BUFFER_SIZE ||
            context->protectedCount + 1 >= context->gatherMax) {
            if (QELLogModuleMasks_getVerbosity(MIGLog_g_masks) & QEL_LOG_LEVEL_PERIODIC) {
                QEL_LOG(QEL_LOG_LEVEL_PERIODIC, MIG_LOG_SPACE_ASSERT);
            }
            return MIG_GENERATOR_NO_ROOM;
        }
        if (context->invertByte != nullptr && context->invertProtectedByte == nullptr) {
            /* The marked payload byte, at its place in the protected submessage. */
            const unsigned char *payloadStart = (const unsigned char *)buffers[count - 1].pointer;
            int64_t offset = context->invertByte - payloadStart + MIG_GENERATOR_PROTECTED_SUBMESSAGE_PAYLOAD_OFFSET;
            if (offset >= 0 && offset < out.length) {
                context->invertProtectedByte = (unsigned char *)out.pointer + offset;
            }
        }
        context->protectedList[context->protectedCount++] = out;
        context->submessageProtectionUsed += out.length;
        context->protectedLength += out.length;
        context->anySubmessageProtected = QEL_TRUE;
        return MIG_GENERATOR_OK;
    }
    if (context->protectedCount + count >= context->gatherMax) {
        return MIG_GENERATOR_NO_ROOM;
    }
    for (int32_t i = 0; i < count; ++i) {
        context->protectedList[context->protectedCount++] = buffers[i];
    }
    context->protectedLength += size;
    return MIG_GENERATOR_OK;
}

} // namespace

void MIGGenerator_writeSubmessageHeader(unsigned char *out, uint8_t id, uint8_t flags, int32_t size,
                                        QELBool littleEndian)
{
    out[0] = id;
    out[1] = (uint8_t)((flags & ~MIG_RTPS_FLAG_E) | (littleEndian ? MIG_RTPS_FLAG_E : 0));
    uint16_t octets = size > MIG_RTPS_SUBMESSAGE_SIZE_MAX ? 0 : (uint16_t)(size - MIG_RTPS_SUBMESSAGE_HEADER_SIZE);
    MIGRtps_write16(out + 2, octets, littleEndian);
}

void MIGGeneratorContext_reset(MIGGenerator *self, MIGGeneratorContext *context)
{
    memset(&context->infoDstPrefix, 0, sizeof(context->infoDstPrefix));
    context->infoTsValid = QEL_FALSE;
    context->infoTsTime.sec = 0;
    context->infoTsTime.frac = 0;
    context->writePosition = 0;
    context->currentGatherIndex = 1;
    context->gatherList[1].length = 0;
    context->gatherList[1].pointer = (char *)context->encodeBuffer;
    context->messageLength = MIG_RTPS_HEADER_SIZE;
    context->protectedLength = MIG_RTPS_HEADER_SIZE + context->messageProtectionOverhead;
    context->protectedCount = 1;
    context->submessageProtectionUsed = 0;
    context->anySubmessageProtected = QEL_FALSE;
    context->invertByte = nullptr;
    context->invertProtectedByte = nullptr;
    context->localEntityId = 0;
    context->computeCrc = self->property.computeCrc != 0;
    if (context->computeCrc) {
        writeCrcSubmessage(context);
        context->protectedLength = context->messageLength + context->messageProtectionOverhead;
        const MIGSecureDestination *secure = context->secureDestination;
        if (context->protectedList != nullptr && secure != nullptr && secure->submessageProtection) {
            /* Also first in what is sent when submessages are protected. */
            context->protectedList[context->protectedCount++] = context->gatherList[1];
        }
    }
}

QELBool MIGGeneratorContext_hasRoom(const MIGGeneratorContext *context, int32_t size, int32_t encodeBytes,
                                    int32_t gatherEntries)
{
    bool room = (int64_t)context->messageSizeMax - context->messageLength >= size &&
                (int64_t)context->messageSizeMax - context->submessageProtectionOverhead - context->protectedLength >=
                    size &&
                context->encodeBufferSize - context->writePosition >= encodeBytes &&
                context->currentGatherIndex + gatherEntries < context->gatherMax &&
                (context->protectedList == nullptr || context->protectedCount + gatherEntries < context->gatherMax);
    if (!room && (QELLogModuleMasks_getVerbosity(MIGLog_g_masks) & QEL_LOG_LEVEL_PERIODIC)) {
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, MIG_LOG_SPACE_ASSERT);
    }
    return room ? QEL_TRUE : QEL_FALSE;
}

unsigned char *MIGGeneratorContext_beginSubmessage(MIGGeneratorContext *context, uint8_t id)
{
    context->submessageId = id;
    context->submessageGatherIndex = context->currentGatherIndex;
    context->submessageOffset = context->gatherList[context->currentGatherIndex].length;
    return context->encodeBuffer + context->writePosition;
}

void MIGGeneratorContext_appendFixed(MIGGeneratorContext *context, int32_t length)
{
    context->writePosition += length;
    context->gatherList[context->currentGatherIndex].length += length;
}

void MIGGeneratorContext_appendBuffer(MIGGeneratorContext *context, const void *pointer, int32_t length)
{
    REDABuffer *entry = &context->gatherList[++context->currentGatherIndex];
    entry->length = length;
    entry->pointer = (char *)pointer;
}

void MIGGeneratorContext_closeBuffers(MIGGeneratorContext *context)
{
    REDABuffer *entry = &context->gatherList[++context->currentGatherIndex];
    entry->length = 0;
    entry->pointer = (char *)context->encodeBuffer + context->writePosition;
}

int MIGGenerator_finishSubmessage(MIGGenerator *self, MIGGeneratorContext *context, int32_t size,
                                  REDAWorker *worker)
{
    context->messageLength += size;
    MIGSecureDestination *secure = context->secureDestination;
    if (secure != nullptr && secure->submessageProtection && context->protectedList != nullptr) {
        /* A full protected list is a full message: the adder sends it and tries again, as for any lack of room. */
        const int protection = protectSubmessage(self, context, size, worker);
        if (protection == MIG_GENERATOR_NO_ROOM) {
            return MIG_GENERATOR_NO_ROOM;
        }
        if (protection != MIG_GENERATOR_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_FAILURE_s, "process current submessage buffers");
            return MIG_GENERATOR_FAILED;
        }
    } else {
        context->protectedLength = context->messageLength + context->messageProtectionOverhead;
    }
    if (size > MIG_RTPS_SUBMESSAGE_SIZE_MAX) {
        /* Its length field says "to the end": nothing may follow it. */
        if (!MIGGenerator_flush(self, context, self->rtpsHeader, worker)) {
            return MIG_GENERATOR_SEND_FAILED;
        }
    }
    return MIG_GENERATOR_OK;
}

QELBool MIGGenerator_beginMessage(MIGGenerator *self, int32_t endianness, QELNetioSenderDestinationGroup *group,
                                  const REDAWeakReference *destinations, int32_t destinationCount,
                                  int32_t transportPriority, MIGSecureDestination *secureDestination,
                                  REDAWorker *worker)
{
    MIGGeneratorContext *context = MIGGenerator_getContext(self, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    if (__atomic_load_n(&self->property.crcCorruptionDuration, __ATOMIC_RELAXED) > 0 &&
        __atomic_load_n(&self->corruptionStart, __ATOMIC_RELAXED) == 0) {
        QELNtpTime now = {0, 0};
        if (self->clock == nullptr || !self->clock->getTime(self->clock, &now)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_GET_TIME);
        } else {
            int64_t expected = 0;
            __atomic_compare_exchange_n(&self->corruptionStart, &expected, (int64_t)now.sec + 1, false,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED);
        }
    }
    int32_t messageSizeMax = 0;
    int32_t gatherCountMax = 0;
    const QELBool queried =
        group == nullptr ? QELNetioSender_queryLeastCommonCapabilityCached(context->sender, &context->destinationCache,
                                                                           &messageSizeMax, &gatherCountMax,
                                                                           destinations, destinationCount, worker)
                         : QELNetioSender_queryLeastCommonCapability(context->sender, &messageSizeMax, &gatherCountMax,
                                                                     group, destinations, destinationCount, worker);
    if (!queried) {
        return QEL_FALSE;
    }
    if (secureDestination != nullptr && secureDestination->resetReceiversAtBegin) {
        MIGInterceptorHandleList_clear(secureDestination);
    }
    if (secureDestination != nullptr && !protectionReady(self, context, secureDestination)) {
        return QEL_FALSE;
    }
    if (messageSizeMax > kSubmessageSizeMaxForProtection && secureDestination != nullptr &&
        (secureDestination->submessageProtection || secureDestination->messageProtection)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, MIG_LOG_MESSAGE_SIZE_MAX_CHANGED_dds, (int)messageSizeMax,
                (int)kSubmessageSizeMaxForProtection,
                "because protected messages cannot be longer in this implementation; configure a smaller "
                "message_size_max so that larger samples are fragmented");
        messageSizeMax = kSubmessageSizeMaxForProtection;
    }
    context->messageProtectionOverhead =
        secureDestination != nullptr && secureDestination->messageProtection ? self->property.messageProtectionOverhead
                                                                             : 0;
    context->submessageProtectionOverhead = secureDestination != nullptr && secureDestination->submessageProtection
                                                ? self->property.submessageProtectionOverhead
                                                : 0;
    context->littleEndian = endianness != MIG_GENERATOR_ENDIAN_BIG;
    context->needsSwap = !context->littleEndian;
    context->group = group;
    context->destinations = destinations;
    context->destinationCount = destinationCount;
    context->transportPriority = transportPriority;
    context->secureDestination = secureDestination;
    context->gatherMax = gatherCountMax < self->property.gatherBufferCountMax ? gatherCountMax
                                                                              : self->property.gatherBufferCountMax;
    if (context->gatherMax > context->gatherListSize - 1) {
        context->gatherMax = context->gatherListSize - 1; /* contexts keep the size they were made with */
    }
    context->messageSizeMax = messageSizeMax;
    MIGGeneratorContext_reset(self, context);
    return QEL_TRUE;
}

QELBool MIGGenerator_flush(MIGGenerator *self, MIGGeneratorContext *context, const unsigned char *header,
                           REDAWorker *worker)
{
    const int32_t emptyLength = MIG_RTPS_HEADER_SIZE + (context->computeCrc ? MIG_RTPS_CRC_SIZE : 0);
    if (context->messageLength <= emptyLength) {
        MIGGeneratorContext_reset(self, context);
        return QEL_TRUE;
    }
    context->gatherList[0].length = MIG_RTPS_HEADER_SIZE;
    context->gatherList[0].pointer = (char *)header;
    int32_t count = context->currentGatherIndex + (context->gatherList[context->currentGatherIndex].length > 0 ? 1 : 0);
    const REDABuffer *buffers = context->gatherList;
    if (context->anySubmessageProtected) {
        context->protectedList[0].length = MIG_RTPS_HEADER_SIZE;
        context->protectedList[0].pointer = (char *)header;
        buffers = context->protectedList;
        count = context->protectedCount;
    }
    if (context->computeCrc) {
        /* The CRC submessage is the first thing in the encode buffer; it covers the buffers that are sent. */
        int64_t length = 0;
        for (int32_t i = 0; i < count; ++i) {
            length += buffers[i].length;
        }
        unsigned char *crcSubmessage = context->encodeBuffer;
        MIGRtps_write32(crcSubmessage + 4, (uint32_t)length, context->littleEndian);
        MIGRtps_write32(crcSubmessage + 8, 0, context->littleEndian);
        uint32_t crc = 0;
        for (int32_t i = 0; i < count; ++i) {
            crc = MIGCrc32_update(crc, buffers[i].pointer, (size_t)buffers[i].length);
        }
        if (context->corruptCrc) {
            crc += 1;
        }
        MIGRtps_write32(crcSubmessage + 8, crc, context->littleEndian);
    }
    MIGSecureDestination *secure = context->secureDestination;
    unsigned char *invert = context->anySubmessageProtected ? context->invertProtectedByte : context->invertByte;
    REDABuffer single;
    if (secure != nullptr && secure->messageProtection && context->messageProtectionBuffer != nullptr) {
        MIGMessageEncoder *encoder = self->property.messageEncoder;
        REDABuffer out = {0, (char *)context->messageProtectionBuffer};
        const REDAInlineList *receivers = REDAInlineList_getSize(&secure->messageReceivers) > 0
                                              ? &secure->messageReceivers
                                              : &secure->allMessageReceivers;
        if (!encoder->encode(encoder, &out, buffers, count, 0, nullptr, receivers, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_ENCODE_RTPS_MESSAGE);
            MIGGeneratorContext_reset(self, context);
            return QEL_FALSE;
        }
        if (out.length > context->messageSizeMax) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_ENCODED_MESSAGE_TOO_LARGE_dd, (int)out.length,
                    (int)context->messageSizeMax);
            MIGGeneratorContext_reset(self, context);
            return QEL_FALSE;
        }
        if (out.length > 0) {
            if (invert != nullptr) {
                /* The byte's place in the message before protection, moved by the protected message's header. */
                int64_t offset = -1;
                int64_t position = 0;
                for (int32_t i = 0; i < count && offset < 0; ++i) {
                    const unsigned char *start = (const unsigned char *)buffers[i].pointer;
                    if (invert >= start && invert < start + buffers[i].length) {
                        offset = position + (invert - start);
                    }
                    position += buffers[i].length;
                }
                offset += MIG_GENERATOR_PROTECTED_MESSAGE_OFFSET;
                invert = offset >= MIG_GENERATOR_PROTECTED_MESSAGE_OFFSET && offset < out.length
                             ? (unsigned char *)out.pointer + offset
                             : nullptr;
            }
            single = out;
            buffers = &single;
            count = 1;
        }
    }
    if (invert != nullptr) {
        *invert = (unsigned char)~*invert;
    }
    QELBool sent = MIGGeneratorContext_send(context, buffers, count, worker);
    if (invert != nullptr) {
        *invert = (unsigned char)~*invert;
    }
    MIGGeneratorContext_reset(self, context);
    return sent;
}

static QELBool finish(MIGGenerator *self, const unsigned char *header, QELBool corruptionBookkeeping,
                      REDAWorker *worker)
{
    MIGGeneratorContext *context = MIGGenerator_getContext(self, worker);
    if (context == nullptr) {
        return QEL_FALSE;
    }
    if (corruptionBookkeeping) {
        int32_t duration = __atomic_load_n(&self->property.crcCorruptionDuration, __ATOMIC_RELAXED);
        if (duration > 0 || context->corruptCrc) {
            int64_t elapsed = corruptionElapsed(self);
            if (elapsed > duration) {
                context->corruptCrc = QEL_FALSE;
                __atomic_store_n(&self->property.crcCorruptionDuration, 0, __ATOMIC_RELAXED);
            }
        }
    }
    return MIGGenerator_flush(self, context, header, worker);
}

QELBool MIGGenerator_finishMessage(MIGGenerator *self, REDAWorker *worker)
{
    return finish(self, self->rtpsHeader, QEL_TRUE, worker);
}

QELBool MIGGenerator_finishMessageRtpx(MIGGenerator *self, REDAWorker *worker)
{
    return finish(self, self->rtpxHeader, QEL_FALSE, worker);
}

#include <string.h>

#include "mig/GeneratorI.h"
#include "mig/MigLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(MIGLog_g_masks, MIG_SUBMODULE_MASK_GENERATOR);

namespace {

void buildHeader(unsigned char *header, char lastLetter, const MIGRtpsGuidPrefix *prefix)
{
    header[0] = 'R';
    header[1] = 'T';
    header[2] = 'P';
    header[3] = (unsigned char)lastLetter;
    header[4] = MIG_RTPS_PROTOCOL_VERSION_MAJOR;
    header[5] = MIG_RTPS_PROTOCOL_VERSION_MINOR;
    header[6] = MIG_RTPS_VENDOR_ID_MAJOR;
    header[7] = MIG_RTPS_VENDOR_ID_MINOR;
    MIGRtps_writeGuidPrefix(header + 8, prefix);
}

void freeContext(MIGGeneratorContext *context)
{
    if (context == nullptr) {
        return;
    }
    QELOsapiHeap_freeArray(context->gatherList);
    QELOsapiHeap_freeArray(context->protectedList);
    if (context->encodeBuffer != nullptr) {
        QELOsapiHeap_freeBufferAligned(context->encodeBuffer);
    }
    if (context->submessageProtectionBuffer != nullptr) {
        QELOsapiHeap_freeBufferAligned(context->submessageProtectionBuffer);
    }
    if (context->messageProtectionBuffer != nullptr) {
        QELOsapiHeap_freeBufferAligned(context->messageProtectionBuffer);
    }
    if (context->deferred != nullptr) {
        QELOsapiHeap_freeBufferAligned(context->deferred);
    }
    QELOsapiHeap_freeStructure(context);
}

} // namespace

MIGGenerator *MIGGenerator_new(uint32_t hostId, uint32_t appId, uint32_t instanceId, QELNetioSender *sender,
                               const MIGGeneratorProperty *property, QELClock *clock,
                               REDAWorkerFactory *workerFactory)
{
    if (sender == nullptr || workerFactory == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_PRECONDITION);
        return nullptr;
    }
    MIGGenerator *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, MIGGenerator);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(MIGGenerator));
        return nullptr;
    }
    self->guidPrefix.hostId = hostId;
    self->guidPrefix.appId = appId;
    self->guidPrefix.instanceId = instanceId;
    const MIGGeneratorProperty defaults = MIG_GENERATOR_PROPERTY_DEFAULT;
    self->property = property != nullptr ? *property : defaults;
    if (self->property.gatherBufferCountMax < 2) {
        self->property.gatherBufferCountMax = 2;
    }
    buildHeader(self->rtpsHeader, 'S', &self->guidPrefix);
    buildHeader(self->rtpxHeader, 'X', &self->guidPrefix);
    self->sender = sender;
    self->clock = clock;
    self->workerFactory = workerFactory;
    self->contextSlot = REDAWorkerFactory_createObjectPerWorker(workerFactory, "MIGGeneratorContext",
                                                                MIGGenerator_createContext, self,
                                                                MIGGenerator_destroyContext, self);
    if (self->contextSlot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_CREATE_WORKER_SPECIFIC_OBJECT);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void MIGGenerator_delete(MIGGenerator *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    if (self->contextSlot != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(self->workerFactory, self->contextSlot, worker);
    }
    QELOsapiHeap_freeStructure(self);
}

void MIGGenerator_getGuidPrefix(const MIGGenerator *self, MIGRtpsGuidPrefix *prefix)
{
    *prefix = self->guidPrefix;
}

void MIGGenerator_getProperty(const MIGGenerator *self, MIGGeneratorProperty *property)
{
    *property = self->property;
    property->crcCorruptionDuration = __atomic_load_n(&self->property.crcCorruptionDuration, __ATOMIC_RELAXED);
}

void MIGGenerator_setProperty(MIGGenerator *self, const MIGGeneratorProperty *property)
{
    int32_t duration = property->crcCorruptionDuration;
    self->property = *property;
    if (self->property.gatherBufferCountMax < 2) {
        self->property.gatherBufferCountMax = 2;
    }
    __atomic_store_n(&self->property.crcCorruptionDuration, duration, __ATOMIC_RELAXED);
}

QELBool MIGGeneratorContext_allocateProtectionBuffers(MIGGeneratorContext *context, QELBool message, QELBool submessage)
{
    if (message && context->messageProtectionBuffer == nullptr) {
        QELOsapiHeap_allocateBufferAligned(&context->messageProtectionBuffer, MIG_GENERATOR_PROTECTION_BUFFER_SIZE, 4);
        if (context->messageProtectionBuffer == nullptr) {
            return QEL_FALSE;
        }
    }
    if (submessage && context->submessageProtectionBuffer == nullptr) {
        QELOsapiHeap_allocateBufferAligned(&context->submessageProtectionBuffer, MIG_GENERATOR_PROTECTION_BUFFER_SIZE,
                                           4);
        if (context->submessageProtectionBuffer == nullptr) {
            return QEL_FALSE;
        }
    }
    if (submessage && context->protectedList == nullptr) {
        QELOsapiHeap_allocateArray(&context->protectedList, context->gatherListSize, REDABuffer);
        if (context->protectedList == nullptr) {
            return QEL_FALSE;
        }
        /* The header entry is the gather list's; a new context sets both afterwards. */
        context->protectedList[0] = context->gatherList[0];
    }
    return QEL_TRUE;
}

void *MIGGenerator_createContext(void *generator, REDAWorker *worker)
{
    (void)worker;
    MIGGenerator *self = (MIGGenerator *)generator;
    const MIGGeneratorProperty *property = &self->property;
    MIGGeneratorContext *context = nullptr;
    QELOsapiHeap_allocateStructure(&context, MIGGeneratorContext);
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(MIGGeneratorContext));
        return nullptr;
    }
    context->gatherListSize = property->gatherBufferCountMax + 1;
    QELOsapiHeap_allocateArray(&context->gatherList, context->gatherListSize, REDABuffer);
    int64_t encodeSize = (int64_t)property->gatherBufferCountMax * 64;
    if (encodeSize < property->minBufferSize) {
        encodeSize = property->minBufferSize;
    }
    context->encodeBufferSize = (int32_t)(encodeSize > 0x7FFFFFF0 ? 0x7FFFFFF0 : encodeSize);
    QELOsapiHeap_allocateBufferAligned(&context->encodeBuffer, context->encodeBufferSize, 4);
    bool ok = context->gatherList != nullptr && context->encodeBuffer != nullptr;
    const bool protection = property->messageEncoder != nullptr && property->messageEncoder->encode != nullptr;
    if (ok && protection) {
        ok = MIGGeneratorContext_allocateProtectionBuffers(context, property->messageProtectionBuffers != 0,
                                                           property->submessageProtectionBuffers != 0);
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_NO_HEAP_ALIGNED_dd, (int)context->encodeBufferSize, 4);
        freeContext(context);
        return nullptr;
    }
    context->guidPrefix = self->guidPrefix;
    context->sender = self->sender;
    context->gatherList[0].length = MIG_RTPS_HEADER_SIZE;
    context->gatherList[0].pointer = (char *)self->rtpsHeader;
    if (context->protectedList != nullptr) {
        context->protectedList[0] = context->gatherList[0];
    }
    context->corruptCrc = __atomic_load_n(&self->property.crcCorruptionDuration, __ATOMIC_RELAXED) > 0;
    context->littleEndian = QEL_TRUE;
    context->needsSwap = QEL_FALSE;
    context->gatherMax = property->gatherBufferCountMax;
    context->messageSizeMax = MIG_RTPS_HEADER_SIZE;
    MIGGeneratorContext_reset(self, context);
    return context;
}

void MIGGenerator_destroyContext(void *context, void *generator, REDAWorker *worker)
{
    (void)generator;
    (void)worker;
    freeContext((MIGGeneratorContext *)context);
}

MIGGeneratorContext *MIGGenerator_getContext(MIGGenerator *self, REDAWorker *worker)
{
    MIGGeneratorContext *context = (MIGGeneratorContext *)REDAWorker_assertObject(worker, self->contextSlot);
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, MIG_LOG_GET_s, "context");
    }
    return context;
}

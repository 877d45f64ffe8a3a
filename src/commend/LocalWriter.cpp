#include "commend/LocalWriter.h"

#include <string.h>

#include "commend/CommendLogI.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "netio/Configurator.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_ENDPOINT);

namespace {

/* Protected messages stay within what the security plug-ins encode in one piece. */
const int32_t kProtectedMessageSizeMax = 65536;
const int32_t kFragmentSizeFieldMax = 65535;

QELBool isCdrEncapsulation(uint16_t id)
{
    static const uint16_t kCdr[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11};
    for (uint16_t cdr : kCdr) {
        if (id == cdr) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

template <typename T> int order(T left, T right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

int compareWeakReference(const REDAWeakReference *left, const REDAWeakReference *right)
{
    int cmp = order((uintptr_t)left->manager, (uintptr_t)right->manager);
    if (cmp == 0) {
        cmp = order(left->slot, right->slot);
    }
    if (cmp == 0) {
        cmp = order(left->epoch, right->epoch);
    }
    return cmp;
}

QELBool copyEncapsulations(COMMENDLocalWriterRO *self, const COMMENDAnonWriterServiceWriterProperty *property)
{
    if (property->transportEncapsulationCount < 1 || property->transportEncapsulations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "transport encapsulation count");
        return QEL_FALSE;
    }
    if (property->encapsulationCount < 1 || property->encapsulations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "encapsulation info count");
        return QEL_FALSE;
    }
    QELOsapiHeap_allocateArray(&self->transportEncapsulations, property->transportEncapsulationCount,
                               struct COMMENDTransportEncapsulationInfo);
    if (self->transportEncapsulations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "alloc array for transportEncapsulationInfo");
        return QEL_FALSE;
    }
    memcpy(self->transportEncapsulations, property->transportEncapsulations,
           sizeof(COMMENDTransportEncapsulationInfo) * (size_t)property->transportEncapsulationCount);
    self->transportEncapsulationCount = property->transportEncapsulationCount;
    QELOsapiHeap_allocateArray(&self->encapsulations, property->encapsulationCount, struct QELEncapsulationInfo);
    if (self->encapsulations == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "alloc array for encapsulationInfo");
        return QEL_FALSE;
    }
    memcpy(self->encapsulations, property->encapsulations,
           sizeof(QELEncapsulationInfo) * (size_t)property->encapsulationCount);
    self->encapsulationCount = property->encapsulationCount;
    self->defaultEncapsulationIndex = 0;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        if (isCdrEncapsulation(self->encapsulations[i].encapsulationId)) {
            self->defaultEncapsulationIndex = i;
            break;
        }
    }
    REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    pool.growth.initial = 2;
    pool.growth.maximal = -1;
    pool.growth.increment = -1;
    self->transportPool = REDAFastBufferPool_new(self->transportEncapsulationCount * 4, 4, &pool);
    if (self->transportPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_CREATE_s, "transport plugin pool");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

void COMMENDLocalWriterRO_computeFragmentation(int32_t *thresholdOut, int32_t *fragmentSizeOut,
                                               int32_t minMaxMessageSize, QELBool protectedMessages,
                                               int32_t rtpsOverhead, QELBool userFragmentSizeEnabled,
                                               int32_t userFragmentSizeMax)
{
    int64_t threshold = minMaxMessageSize;
    if (protectedMessages && threshold > kProtectedMessageSizeMax) {
        threshold = kProtectedMessageSizeMax;
    }
    threshold -= rtpsOverhead;
    if (threshold < 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_TEXT_s, "fragment size not large enough for RTPS overhead");
        threshold = 0;
    }
    if (userFragmentSizeEnabled && userFragmentSizeMax > 0 && userFragmentSizeMax < threshold) {
        threshold = userFragmentSizeMax;
    }
    int64_t fragmentSize = threshold;
    if (threshold > kFragmentSizeFieldMax) {
        fragmentSize = (int64_t)kFragmentSizeFieldMax - rtpsOverhead;
    }
    *thresholdOut = (int32_t)threshold;
    *fragmentSizeOut = (int32_t)fragmentSize;
}

QELBool COMMENDLocalWriterRO_init(COMMENDLocalWriterRO *self, COMMENDFacade *facade, uint32_t writerObjectId,
                                  const COMMENDAnonWriterServiceWriterProperty *property,
                                  QELBool keepNoEncapsulations, REDAWorker *worker)
{
    if (self == nullptr || facade == nullptr || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    self->keyed = property->keyed;
    self->transportAliases = property->transportAliases;
    self->writerSettingA = property->writerSettingA;
    self->fragmentationEnabled = property->fragmentationEnabled;
    self->userFragmentSizeEnabled = property->userFragmentSizeEnabled;
    self->userFragmentSetting = property->userFragmentSetting;
    self->userFragmentSizeMax = property->userFragmentSizeMax;
    self->writerSettingB = property->writerSettingB;
    self->rtpsOverhead = property->rtpsOverhead;
    self->writerSettingC = property->writerSettingC;
    self->writerSettingD = property->writerSettingD;
    self->writerSettingE = property->writerSettingE;
    self->encapsulationCount = 0;
    self->encapsulations = nullptr;
    self->defaultEncapsulationIndex = 0;
    self->transportEncapsulationCount = 0;
    self->transportEncapsulations = nullptr;
    self->transportPool = nullptr;
    /* A refused init keeps none of the copies it made: callers finalize only what init gave them. */
    if (!keepNoEncapsulations && !copyEncapsulations(self, property)) {
        COMMENDLocalWriterRO_finalize(self);
        return QEL_FALSE;
    }
    if (!property->fragmentationEnabled) {
        self->fragmentSize = 0;
        self->fragmentationThreshold = 0;
        return QEL_TRUE;
    }
    int32_t minMaxMessageSize = 0;
    if (facade->configurator == nullptr ||
        !QELNetioConfigurator_getMinMaxMessageSize(facade->configurator, &property->transportAliases,
                                                   &minMaxMessageSize, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "failed to determine fragment size");
        COMMENDLocalWriterRO_finalize(self);
        return QEL_FALSE;
    }
    COMMENDLocalWriterRO_computeFragmentation(&self->fragmentationThreshold, &self->fragmentSize, minMaxMessageSize,
                                              property->protectedMessages, property->rtpsOverhead,
                                              property->userFragmentSizeEnabled, property->userFragmentSizeMax);
    MIGRtpsGuidPrefix prefix = {0, 0, 0};
    if (facade->generator != nullptr) {
        MIGGenerator_getGuidPrefix(facade->generator, &prefix);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_WRITER_FRAGMENTATION_xxxxdd, prefix.hostId, prefix.appId,
            prefix.instanceId, writerObjectId, self->fragmentationThreshold, self->fragmentSize);
    return QEL_TRUE;
}

void COMMENDLocalWriterRO_finalize(COMMENDLocalWriterRO *self)
{
    if (self->encapsulations != nullptr) {
        QELOsapiHeap_freeArray(self->encapsulations);
        self->encapsulations = nullptr;
    }
    if (self->transportEncapsulations != nullptr) {
        QELOsapiHeap_freeArray(self->transportEncapsulations);
        self->transportEncapsulations = nullptr;
    }
    if (self->transportPool != nullptr) {
        REDAFastBufferPool_delete(self->transportPool);
        self->transportPool = nullptr;
    }
}

int COMMENDLocalWriterRO_compare(const void *left, const void *right)
{
    return order(memcmp(left, right, sizeof(COMMENDLocalWriterRO)), 0);
}

int COMMENDWriterGroupKey_compare(const void *left, const void *right)
{
    const COMMENDWriterGroupKey *a = static_cast<const COMMENDWriterGroupKey *>(left);
    const COMMENDWriterGroupKey *b = static_cast<const COMMENDWriterGroupKey *>(right);
    int cmp = order(a->writerObjectId, b->writerObjectId);
    if (cmp == 0) {
        cmp = order(a->multicast, b->multicast);
    }
    if (cmp == 0) {
        cmp = order(a->maxMessageSize, b->maxMessageSize);
    }
    return cmp != 0 ? cmp : compareWeakReference(&a->destination, &b->destination);
}

int COMMENDWriterLocatorKey_compare(const void *left, const void *right)
{
    const COMMENDWriterLocatorKey *a = static_cast<const COMMENDWriterLocatorKey *>(left);
    const COMMENDWriterLocatorKey *b = static_cast<const COMMENDWriterLocatorKey *>(right);
    int cmp = order(a->writerObjectId, b->writerObjectId);
    if (cmp == 0) {
        cmp = order(a->multicast, b->multicast);
    }
    return cmp != 0 ? cmp : compareWeakReference(&a->destination, &b->destination);
}

int COMMENDWriterReaderKey_compare(const void *left, const void *right)
{
    const COMMENDWriterReaderKey *a = static_cast<const COMMENDWriterReaderKey *>(left);
    const COMMENDWriterReaderKey *b = static_cast<const COMMENDWriterReaderKey *>(right);
    int cmp = order(a->writerObjectId, b->writerObjectId);
    if (cmp == 0) {
        cmp = compareWeakReference(&a->first, &b->first);
    }
    return cmp != 0 ? cmp : compareWeakReference(&a->second, &b->second);
}

QELBool COMMENDFacade_sendAck(COMMENDFacade *self, int32_t *submessageSizeOut, const REDAWeakReference *destinations,
                              int32_t destinationCount, int32_t transportPriority, uint8_t flags, uint32_t readerId,
                              const MIGRtpsGuid *remoteWriter, const MIGRtpsBitmap *snState, uint32_t count,
                              int32_t kind, MIGSecureDestination *secureDestination, REDAWorker *worker)
{
    if (destinationCount < 1) {
        MIGRtpsGuidPrefix prefix = {0, 0, 0};
        if (self->generator != nullptr) {
            MIGGenerator_getGuidPrefix(self->generator, &prefix);
        }
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_NO_DESTINATIONS_xxxxxxxxs, prefix.hostId, prefix.appId,
                prefix.instanceId, readerId, remoteWriter->prefix.hostId, remoteWriter->prefix.appId,
                remoteWriter->prefix.instanceId, remoteWriter->objectId, "send ACKs/NACKs");
        return QEL_FALSE;
    }
    if (!MIGGenerator_beginMessage(self->generator, -1, nullptr, destinations, destinationCount, transportPriority,
                                   secureDestination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    int32_t size = 0;
    if (!MIGGenerator_addAck(self->generator, &size, flags, readerId, remoteWriter, snState, count, kind, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "ACK");
        MIGGenerator_finishMessage(self->generator, worker);
        return QEL_FALSE;
    }
    if (!MIGGenerator_finishMessage(self->generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    if (submessageSizeOut != nullptr) {
        *submessageSizeOut = size;
    }
    return QEL_TRUE;
}

QELBool COMMENDFacade_sendAppAck(COMMENDFacade *self, int32_t unusedWord, const REDAWeakReference *destinations,
                                 int32_t destinationCount, int32_t transportPriority, uint8_t flags, uint32_t readerId,
                                 const MIGRtpsGuid *remoteWriter, MIGRtpsAppAck *appAck,
                                 MIGSecureDestination *secureDestination, REDAWorker *worker)
{
    (void)unusedWord;
    if (destinationCount < 1) {
        /* Nothing to send is not a failure. */
        QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_PRECONDITION);
        return QEL_TRUE;
    }
    if (!MIGGenerator_beginMessage(self->generator, -1, nullptr, destinations, destinationCount, transportPriority,
                                   secureDestination, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "beginMessage");
        return QEL_FALSE;
    }
    if (!MIGGenerator_addAppAck(self->generator, flags, readerId, remoteWriter, appAck, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ADD_TO_MIG_s, "APP_ACK");
        MIGGenerator_finishMessage(self->generator, worker);
        return QEL_FALSE;
    }
    if (!MIGGenerator_finishMessage(self->generator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "finishMessage");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

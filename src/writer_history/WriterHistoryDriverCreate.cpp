#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "reda/FastBufferPool.h"
#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryDriverBatchState.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* Creation, listener change and teardown of the driver. */

namespace {

const char kCreateName[] = "PRESWriterHistoryDriver_new";
const char kKeyMaterialProperty[] = "dds.data_writer.history.key_material_key";
const char kFilterOnSerializedProperty[] = "dds.data_writer.test.filter_on_serialized_only";

/* ---- The driver's own serialization-buffer pools (when the type plug-in supplies none) ---- */

void *Create_createBufferPool(const HUVA_WriterHistory_Callbacks *, int32_t bufferSize, int32_t alignment,
                              int32_t initialCount)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = initialCount > 0 ? initialCount : 1;
    property.growth.maximal = -1;
    property.growth.increment = -1;
    return REDAFastBufferPool_new(bufferSize, alignment < 1 ? 4 : alignment, &property);
}

void Create_deleteBufferPool(void *pool)
{
    if (pool != nullptr) {
        REDAFastBufferPool_delete((REDAFastBufferPool *)pool);
    }
}

int32_t Create_getBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t, const void *)
{
    if (pool == nullptr) {
        return 0;
    }
    element->buffer = (char *)REDAFastBufferPool_getBuffer((REDAFastBufferPool *)pool, -1);
    element->length = element->buffer != nullptr ? REDAFastBufferPool_getBufferSize((REDAFastBufferPool *)pool) : 0;
    return 1;
}

void Create_returnBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t)
{
    if (pool != nullptr && element->buffer != nullptr) {
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)pool, element->buffer);
    }
}

/*
 * The type plug-in's own buffer functions. Their record is {length, pointer}
 * and they take the endpoint data, so the "pool" handed to the store is the
 * driver, through which these adapters reach both.
 */
void *Create_createTypePluginPool(const HUVA_WriterHistory_Callbacks *callbacks, int32_t, int32_t, int32_t)
{
    return callbacks->driver;
}

int32_t Create_typePluginGetBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t encapsulationId,
                                   const void *userData)
{
    PRESWriterHistoryDriver *self = (PRESWriterHistoryDriver *)pool;
    REDABuffer buffer = {element->length, element->buffer};
    if (!self->typePlugin->get_buffer(self->endpointData, &buffer, (QELCdrEncapsulationId)encapsulationId, userData)) {
        return 0;
    }
    element->length = buffer.length;
    element->buffer = buffer.pointer;
    return 1;
}

int32_t Create_typePluginGetBufferWithParams(void *pool, HUVA_WriterHistory_SerializedData *element,
                                             const void *userData, const HUVA_WriterHistory_BufferParams *params)
{
    PRESWriterHistoryDriver *self = (PRESWriterHistoryDriver *)pool;
    REDABuffer buffer = {element->length, element->buffer};
    if (!self->typePlugin->get_buffer_with_params(
            self->endpointData, &buffer, (QELCdrEncapsulationId)params->encapsulationId, userData, (void *)params)) {
        return 0;
    }
    element->length = buffer.length;
    element->buffer = buffer.pointer;
    return 1;
}

void Create_typePluginReturnBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t encapsulationId)
{
    PRESWriterHistoryDriver *self = (PRESWriterHistoryDriver *)pool;
    REDABuffer buffer = {element->length, element->buffer};
    self->typePlugin->return_buffer(self->endpointData, &buffer, (QELCdrEncapsulationId)encapsulationId);
}

void Create_typePluginReturnBufferWithParams(void *pool, HUVA_WriterHistory_SerializedData *element,
                                             const HUVA_WriterHistory_BufferParams *params)
{
    PRESWriterHistoryDriver *self = (PRESWriterHistoryDriver *)pool;
    REDABuffer buffer = {element->length, element->buffer};
    self->typePlugin->return_buffer_with_params(self->endpointData, &buffer,
                                                (QELCdrEncapsulationId)params->encapsulationId, (void *)params);
}

QELBool Create_setBufferCallbacks(PRESWriterHistoryDriver *self)
{
    HUVA_WriterHistory_Callbacks *callbacks = &self->callbacks;
    const PRESTypePlugin *type = self->typePlugin;
    QELBool anyGetter = (type->get_buffer != nullptr || type->get_buffer_with_params != nullptr) ? QEL_TRUE : QEL_FALSE;
    QELBool anyReturn =
        (type->return_buffer != nullptr || type->return_buffer_with_params != nullptr) ? QEL_TRUE : QEL_FALSE;
    if (!anyGetter && !anyReturn) {
        callbacks->createBufferPool = Create_createBufferPool;
        callbacks->deleteBufferPool = Create_deleteBufferPool;
        callbacks->getBuffer = Create_getBuffer;
        callbacks->returnBuffer = Create_returnBuffer;
        return QEL_TRUE;
    }
    callbacks->createBufferPool = Create_createTypePluginPool;
    callbacks->deleteBufferPool = nullptr;
    if (type->get_buffer != nullptr && type->return_buffer != nullptr) {
        callbacks->getBuffer = Create_typePluginGetBuffer;
        callbacks->returnBuffer = Create_typePluginReturnBuffer;
        return QEL_TRUE;
    }
    if (type->get_buffer_with_params != nullptr && type->return_buffer_with_params != nullptr) {
        callbacks->getBufferWithParams = Create_typePluginGetBufferWithParams;
        callbacks->returnBufferWithParams = Create_typePluginReturnBufferWithParams;
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_BUFFER_FUNCTIONS);
    return QEL_FALSE;
}

/* Virtual writers are ordered by GUID: four words, the first most significant, unsigned. */
int Create_compareVirtualWriter(const void *left, const void *right)
{
    const HUVA_WriterHistory_VirtualWriterInfo *a = (const HUVA_WriterHistory_VirtualWriterInfo *)left;
    const HUVA_WriterHistory_VirtualWriterInfo *b = (const HUVA_WriterHistory_VirtualWriterInfo *)right;
    const uint32_t wa[4] = {a->guid.prefix.hostId, a->guid.prefix.appId, a->guid.prefix.instanceId, a->guid.objectId};
    const uint32_t wb[4] = {b->guid.prefix.hostId, b->guid.prefix.appId, b->guid.prefix.instanceId, b->guid.objectId};
    for (int i = 0; i < 4; ++i) {
        if (wa[i] != wb[i]) {
            return wa[i] < wb[i] ? -1 : 1;
        }
    }
    return 0;
}

template <typename T>
QELBool Create_array(T **array, int32_t count)
{
    if (QELOsapiHeap_allocateArray(array, count > 0 ? count : 1, T) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_NO_HEAP_ARRAY_dd, (int)count, (int)sizeof(T));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELCdrStream *Create_stream(const PRESWriterHistoryDriver *self, const char *name)
{
    QELCdrStream *stream = QELCdrStream_new();
    if (stream == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, name);
        return nullptr;
    }
    QELCdrStream_init(stream);
    stream->zeroPadding = self->property.streamAlignmentMode == 0 ? 1 : 0;
    return stream;
}

QELBool Create_isPlainCdr(uint16_t id)
{
    return (id == QEL_CDR_ENCAPSULATION_ID_CDR_BE || id == QEL_CDR_ENCAPSULATION_ID_CDR_LE ||
            id == QEL_CDR_ENCAPSULATION_ID_CDR2_BE || id == QEL_CDR_ENCAPSULATION_ID_CDR2_LE)
               ? QEL_TRUE
               : QEL_FALSE;
}

} // namespace

/* The writer's key material as the store keeps it: made by the security plug-in, encoded with the key. */
QELBool PRESWriterHistoryDriver_getCryptoTokens(PRESWriterHistoryDriver *self,
                                                HUVA_WriterHistory_Property *historyProperty)
{
    PRESWriterHistoryDriverSecurityParticipant *security = self->securityParticipant;
    const PRESSecurityPlugin *plugin = security->plugin;
    if (plugin == nullptr || plugin->createLocalDataWriterCryptoTokens == nullptr ||
        plugin->encodeLocalDataWriterCryptoTokens == nullptr || self->tokenSequence == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (!plugin->createLocalDataWriterCryptoTokens(security->participant, self->tokenSequence, self->cryptoHandle)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "create_local_datawriter_crypto_tokens");
        return QEL_FALSE;
    }
    REDABuffer size = {0, nullptr};
    if (!plugin->encodeLocalDataWriterCryptoTokens(security->participant, &size, self->tokenSequence,
                                                   self->property.keyMaterialKey) ||
        size.length <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "encode_local_datawriter_crypto_tokens");
        return QEL_FALSE;
    }
    unsigned char *tokens = nullptr;
    if (QELOsapiHeap_allocateArray(&tokens, size.length, unsigned char) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_NO_HEAP_ARRAY_dd, (int)size.length, 1);
        return QEL_FALSE;
    }
    REDABuffer encoded = {size.length, (char *)tokens};
    if (!plugin->encodeLocalDataWriterCryptoTokens(security->participant, &encoded, self->tokenSequence,
                                                   self->property.keyMaterialKey)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "encode_local_datawriter_crypto_tokens");
        memset(tokens, 0, (size_t)size.length);
        QELOsapiHeap_freeArray(tokens);
        return QEL_FALSE;
    }
    historyProperty->cryptoTokens = tokens;
    historyProperty->cryptoTokensLength = encoded.length;
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setCryptoTokens(PRESWriterHistoryDriver *self,
                                                const HUVA_WriterHistory_CryptoTokens *stored)
{
    PRESWriterHistoryDriverSecurityParticipant *security = self->securityParticipant;
    const PRESSecurityPlugin *plugin = security->plugin;
    REDABuffer in = {stored->length, (char *)stored->data};
    if (plugin == nullptr || plugin->decodeLocalDataWriterCryptoTokens == nullptr || self->tokenSequence == nullptr ||
        !plugin->decodeLocalDataWriterCryptoTokens(security->participant, &in, self->tokenSequence,
                                                   self->property.keyMaterialKey)) {
        QEL_LOG(
            QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0], security->guidPrefix[1],
            security->guidPrefix[2],
            "decode_local_datawriter_crypto_tokens. Possible wrong value for dds.data_writer.history.key_material_key");
        return QEL_FALSE;
    }
    if (plugin->setLocalDataWriterCryptoTokens == nullptr ||
        !plugin->setLocalDataWriterCryptoTokens(security->participant, self->cryptoHandle, self->tokenSequence)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "set_local_datawriter_crypto_tokens");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESWriterHistoryDriver_returnCryptoTokens(PRESWriterHistoryDriver *self,
                                                HUVA_WriterHistory_Property *historyProperty)
{
    if (historyProperty->cryptoTokens != nullptr) {
        memset(historyProperty->cryptoTokens, 0, (size_t)historyProperty->cryptoTokensLength);
        QELOsapiHeap_freeArray(historyProperty->cryptoTokens);
    }
    historyProperty->cryptoTokens = nullptr;
    historyProperty->cryptoTokensLength = 0;
    if (self->tokenSequence != nullptr && self->securityParticipant != nullptr &&
        self->securityParticipant->plugin != nullptr &&
        self->securityParticipant->plugin->returnLocalDataWriterCryptoTokens != nullptr &&
        !self->securityParticipant->plugin->returnLocalDataWriterCryptoTokens(self->securityParticipant->participant,
                                                                              self->tokenSequence)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "return crypto tokens");
    }
}

namespace {

QELBool Create_recoverSequenceNumbers(PRESWriterHistoryDriver *self, REDASequenceNumber *firstAvailableSns,
                                      REDASequenceNumber *lastAvailableSns, REDASequenceNumber *firstNonReclaimableSns)
{
    HUVA_WriterHistory_Plugin *plugin = self->plugin;
    for (int32_t i = 0; i < self->sessionCount; ++i) {
        int32_t index = self->sessionIndexes[i];
        REDASequenceNumber firstNonReclaimable;
        REDASequenceNumber firstAvailable;
        REDASequenceNumber nextSn;
        REDASequenceNumber lastAvailable;
        QELNtpTime keepUntil;
        int32_t result =
            plugin->get_first_non_reclaimable_sn(plugin, &firstNonReclaimable, &keepUntil, self->_whHnd, 1, &index);
        if (result != 0) {
            PRESWriterHistoryDriver_logPluginResult(self, result, "get_first_non_reclaimable_sn", kCreateName);
            return QEL_FALSE;
        }
        result = plugin->get_first_available_sn(plugin, &firstAvailable, &nextSn, self->_whHnd, 1, &index);
        if (result != 0) {
            PRESWriterHistoryDriver_logPluginResult(self, result, "get_first_available_sn", kCreateName);
            return QEL_FALSE;
        }
        result = plugin->get_last_available_sn(plugin, &lastAvailable, self->_whHnd, 1, &index);
        if (result != 0) {
            PRESWriterHistoryDriver_logPluginResult(self, result, "get_last_available_sn", kCreateName);
            return QEL_FALSE;
        }
        if (firstAvailableSns != nullptr) {
            firstAvailableSns[i] = firstAvailable;
        }
        if (lastAvailableSns != nullptr) {
            lastAvailableSns[i] = lastAvailable;
        }
        if (firstNonReclaimableSns != nullptr) {
            firstNonReclaimableSns[i] = firstNonReclaimable;
        }
        REDASequenceNumber lastAcked = firstNonReclaimable;
        REDASequenceNumber_minusminus(&lastAcked);
        self->lastAckedSn[i] = lastAcked;
        self->lastSentSn[i] = lastAcked;
    }
    int32_t whole = HUVA_WRITER_HISTORY_SESSION_INDEX_ALL;
    REDASequenceNumber nextSn;
    int32_t result = plugin->get_next_sn(plugin, &nextSn, self->_whHnd, 1, &whole);
    if (result != 0) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "get_next_sn", kCreateName);
        return QEL_FALSE;
    }
    self->virtualWriterInfo->nextSn = nextSn;
    return QEL_TRUE;
}

QELBool Create_virtualWriters(PRESWriterHistoryDriver *self)
{
    int32_t expected =
        self->property.maxVirtualWriters > 0 ? self->property.maxVirtualWriters : self->property.initialVirtualWriters;
    if (!REDASkiplist_newDefaultAllocator(
            &self->_virtualWriterInfoSkiplistDescription, REDASkiplist_getLevelFromCount(expected),
            self->property.initialVirtualWriters > 0 ? self->property.initialVirtualWriters : 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "_virtualWriterInfoSkiplistDescription");
        return QEL_FALSE;
    }
    self->virtualWriterInfoSkiplistDescriptionCreated = 1;
    self->_virtualWriterInfoList =
        REDASkiplist_new(&self->_virtualWriterInfoSkiplistDescription, Create_compareVirtualWriter, nullptr, 0, 0);
    if (self->_virtualWriterInfoList == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "_virtualWriterInfoList");
        return QEL_FALSE;
    }
    REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    pool.growth.initial = self->property.initialVirtualWriters > 0 ? self->property.initialVirtualWriters : 1;
    pool.growth.maximal = self->property.maxVirtualWriters;
    pool.growth.increment = -1;
    self->_virtualWriterInfoPool =
        REDAFastBufferPool_new((int32_t)sizeof(HUVA_WriterHistory_VirtualWriterInfo), 8, &pool);
    if (self->_virtualWriterInfoPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "_virtualWriterInfoPool");
        return QEL_FALSE;
    }
    self->virtualWriterInfo =
        (HUVA_WriterHistory_VirtualWriterInfo *)REDAFastBufferPool_getBuffer(self->_virtualWriterInfoPool, -1);
    if (self->virtualWriterInfo == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "virtualWriterInfo");
        return QEL_FALSE;
    }
    self->virtualWriterInfo->guid = self->writerGuid;
    self->virtualWriterInfo->nextSn.high = 0;
    self->virtualWriterInfo->nextSn.low = 1;
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(self->_virtualWriterInfoList, &existed, self->virtualWriterInfo, 0, 0) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_ADD_s, "virtualWriterInfo");
        REDAFastBufferPool_returnBuffer(self->_virtualWriterInfoPool, self->virtualWriterInfo);
        self->virtualWriterInfo = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool Create_sessions(PRESWriterHistoryDriver *self, int32_t sessionCount, int32_t *callerIndexes)
{
    self->sessionCount = sessionCount;
    if (!Create_array(&self->sessionIndexes, sessionCount) || !Create_array(&self->sessionCounts, sessionCount) ||
        !Create_array(&self->lastAckedSn, sessionCount) || !Create_array(&self->lastSentSn, sessionCount) ||
        !Create_array(&self->sendWindows, sessionCount) || !Create_array(&self->parameterStreams, sessionCount)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < sessionCount; ++i) {
        self->sessionIndexes[i] = i;
        if (callerIndexes != nullptr) {
            callerIndexes[i] = i;
        }
        self->sendWindows[i] = self->property.reliabilityKind == 2 ? self->property.sendWindowSize : 0;
    }
    self->sendWindowSize = self->property.sendWindowSize;
    return QEL_TRUE;
}

QELBool Create_encapsulations(PRESWriterHistoryDriver *self, int32_t count, const QELEncapsulationInfo *given)
{
    self->encapsulationCount = count > 0 ? count : 1;
    if (!Create_array(&self->encapsulations, self->encapsulationCount) ||
        !Create_array(&self->serializedSampleMaxSizes, self->encapsulationCount) ||
        !Create_array(&self->serializedKeyMaxSizes, self->encapsulationCount)) {
        return QEL_FALSE;
    }
    if (count <= 0 || given == nullptr) {
        self->encapsulations[0].encapsulationId = QEL_CDR_ENCAPSULATION_ID_CDR_LE;
        self->encapsulations[0].disabled = 0;
    } else {
        memcpy(self->encapsulations, given, sizeof(QELEncapsulationInfo) * (size_t)count);
    }
    self->keyEncapsulationIndex = 0;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        if (Create_isPlainCdr(self->encapsulations[i].encapsulationId)) {
            self->keyEncapsulationIndex = i;
            self->hasPlainCdrEncapsulation = 1;
        }
    }
    return QEL_TRUE;
}

} // namespace

PRESWriterHistoryDriver *PRESWriterHistoryDriver_new(
    REDASequenceNumber *firstAvailableSns, REDASequenceNumber *lastAvailableSns,
    REDASequenceNumber *firstNonReclaimableSns, const PRESWriterHistoryDriverProperty *property,
    const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *writerGuid, void *batchArgument,
    const HUVA_WriterHistory_DurableSubscription *durableSubscriptions, int32_t durableSubscriptionCount,
    const PRESPropertyQosPolicy *propertySequence, const PRESPropertyQosPolicy *propertyQos, PRESTypePlugin *typePlugin,
    void *endpointData, const char *attributePrefix, HUVA_WriterHistory_Plugin *plugin, int32_t sessionCount,
    int32_t *sessionIndexes, QELClock *clock, QELClock *sourceTimestampClock, int32_t encapsulationCount,
    const QELEncapsulationInfo *encapsulations, const PRESWriterHistoryDriverListener *listener,
    const PRESWriterHistoryDriverListenerContext *listenerContext, void *createHistoryArgument,
    const PRESWriterHistoryDriverSecurity *security)
{
    PRESWriterHistoryDriver *self = nullptr;
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    HUVA_WriterHistory_Property historyProperty;
    HUVA_WriterHistory_CryptoTokens *storedTokens = nullptr;
    QELBool tokensTaken = QEL_FALSE;
    QELBool ok = QEL_FALSE;
    memset(&historyProperty, 0, sizeof(historyProperty));

    if (property == nullptr || writerGuid == nullptr || typePlugin == nullptr || plugin == nullptr ||
        sessionCount < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return nullptr;
    }
    if (QELOsapiHeap_allocateStructure(&self, struct PRESWriterHistoryDriver) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESWriterHistoryDriver));
        return nullptr;
    }
    QELOsapiHeap_enterActivityContext(context, self, kCreateName);
    if (!PRESSequenceProperty_to_writerHistoryAttributeSeq(&self->attributes, propertySequence, propertyQos,
                                                           attributePrefix != nullptr ? attributePrefix : "")) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "to_writerHistoryAttributeSeq");
        goto done;
    }
    if (listener != nullptr) {
        self->listener = *listener;
    }
    if (listenerContext != nullptr) {
        self->listenerContext = *listenerContext;
    }
    self->nextKeepDurationExpiry.sec = QEL_NTP_TIME_SEC_MAX;
    self->nextKeepDurationExpiry.frac = QEL_NTP_TIME_FRAC_MAX;
    if (!PRESWriterHistoryDriverProperty_copy(property, &self->property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_INIT_s, "property");
        goto done;
    }
    if (!Create_encapsulations(self, encapsulationCount, encapsulations) ||
        !Create_sessions(self, sessionCount, sessionIndexes)) {
        goto done;
    }
    self->plugin = plugin;
    self->typePlugin = typePlugin;
    self->endpointData = endpointData;
    self->clock = clock;
    self->sourceTimestampClock = sourceTimestampClock;
    self->keyKind = typePlugin->get_key_kind != nullptr ? typePlugin->get_key_kind() : PRES_TYPEPLUGIN_NO_KEY;
    self->writerGuid = *writerGuid;
    self->reliable = property->reliabilityKind == 2 ? 1 : 0;
    self->asynchronous = property->asynchronous;
    self->keepVirtualWriters = property->keepVirtualWriters != 0 ? 1 : 0;
    self->lifespan = property->lifespan;
    self->deadlinePeriod = property->deadlinePeriod;
    self->lastBatchSourceTimestamp.sec = 0;
    self->batchArgument = batchArgument;
    if (security != nullptr && security->participant != nullptr) {
        self->securityParticipant = security->participant;
        self->cryptoHandle = security->cryptoHandle;
        self->tokenSequence = security->tokenSequence;
    }
    /* Signing needs the security plug-in: a placeholder signature would pass a forged sample as signed. */
    if (property->computeSampleSignature &&
        (self->securityParticipant == nullptr || self->securityParticipant->plugin == nullptr ||
         self->securityParticipant->plugin->sign == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SIGN_WITHOUT_SECURITY_PLUGIN);
        goto done;
    }

    self->metaDataSize = (self->keyKind == PRES_TYPEPLUGIN_NO_KEY || property->disableInlineKeyHash) ? 152 : 172;
    if (property->batchSourceTimestampResolution.sec != QEL_NTP_TIME_SEC_MAX) {
        self->metaDataSize += 8;
    }
    if (!Create_array(&self->nonCacheableSessionIds,
                      property->channels.count > sessionCount ? property->channels.count : sessionCount)) {
        goto done;
    }
    if (!PRESWriterHistoryDriver_propertyToWriterHistoryProperty(&historyProperty, &self->property, self,
                                                                 self->metaDataSize, self->nonCacheableSessionIds)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "propertyToWriterHistoryProperty");
        goto done;
    }
    /* The caller's index array keeps 0 to count-1: overwriting its head with this list would misnumber sessions. */
    self->nonCacheableSessionCount = historyProperty.nonCacheableSessionCount;

    if ((self->stream = Create_stream(self, "stream")) == nullptr ||
        (self->batchSampleInfoStream = Create_stream(self, "batchSampleInfoStream")) == nullptr) {
        goto done;
    }
    self->remoteReaderFilterFinite = (property->finiteFilterFlag && property->maxRemoteReaderFilters != -1) ? 1 : 0;
    self->batchMetaDataLimit = historyProperty.batchMaxMetaDataBytes;

    self->callbacks.driver = self;
    if (!Create_setBufferCallbacks(self)) {
        goto done;
    }
    self->callbacks.initializeSample = PRESWriterHistoryDriver_initializeSample;
    self->callbacks.finalizeSample = nullptr;
    self->callbacks.initializeInstance = PRESWriterHistoryDriver_initializeInstance;
    self->callbacks.finalizeInstance = PRESWriterHistoryDriver_finalizeInstance;
    self->callbacks.onRemoveSample = PRESWriterHistoryDriver_onRemoveSample;
    self->callbacks.onReplaceInstance = PRESWriterHistoryDriver_onReplaceInstance;
    self->callbacks.onApplicationAcknowledgement = PRESWriterHistoryDriver_onApplicationAcknowledgement;
    self->callbacks.getMaxSerializedKeySize = PRESWriterHistoryDriver_getMaxSerializedSize;
    self->callbacks.closeBatch = PRESWriterHistoryDriver_closeBatch;
    self->callbacks.finalizeBatchSample = PRESWriterHistoryDriver_finalizeBatchSample;
    if (property->channels.count >= 1) {
        self->callbacks.evaluateSample = PRESWriterHistoryDriver_evaluateSampleCallback;
    }

    if (!Create_virtualWriters(self)) {
        goto done;
    }
    {
        QELBool filterOnSerialized = QEL_FALSE;
        self->filterOnSerializedOnly =
            PRESPropertyQosPolicy_getBooleanValue(propertyQos, &filterOnSerialized, kFilterOnSerializedProperty)
                ? filterOnSerialized
                : property->filterOnSerializedOnly;
    }

    if (self->securityParticipant != nullptr && self->cryptoHandle != nullptr &&
        self->securityParticipant->plugin != nullptr &&
        self->securityParticipant->plugin->getTransformedSerializedSize != nullptr) {
        int32_t largest = 0;
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            if (self->serializedSampleMaxSizes[i].size > largest) {
                largest = self->serializedSampleMaxSizes[i].size;
            }
        }
        if (largest > 0) {
            self->preAllocatedBufferSize = largest;
            if (QELOsapiHeap_allocateBufferAligned(&self->_preAllocatedSerializedSampleBuffer, largest, 4) == nullptr ||
                (property->batchingEnabled &&
                 QELOsapiHeap_allocateBufferAligned(&self->_preAllocatedSerializedBatchSampleBuffer, largest, 4) ==
                     nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "_preAllocatedSerializedSampleBuffer");
                goto done;
            }
        }
    }

    {
        QELBool secure = (self->securityParticipant != nullptr && self->cryptoHandle != nullptr) ? QEL_TRUE : QEL_FALSE;
        QELBool tokenStore =
            (plugin->get_crypto_tokens != nullptr && plugin->return_crypto_tokens != nullptr) ? QEL_TRUE : QEL_FALSE;
        if (secure && tokenStore) {
            if (self->property.keyMaterialKey == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PROPERTY_REQUIRED_ssss,
                        PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self),
                        kKeyMaterialProperty, "durable writer history that stores protected payload");
                goto done;
            }
            if (!PRESWriterHistoryDriver_getCryptoTokens(self, &historyProperty)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "getCryptoTokens");
                goto done;
            }
        }
        int32_t result =
            plugin->create_history(plugin, &self->_whHnd, &historyProperty, &self->callbacks, virtualGuid, writerGuid,
                                   &self->attributes, clock, sourceTimestampClock, createHistoryArgument);
        if (result != 0 || self->_whHnd == nullptr) {
            self->_whHnd = nullptr;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "_whHnd");
            goto done;
        }
        if (tokenStore) {
            if (plugin->get_crypto_tokens(plugin, &storedTokens, self->_whHnd) != 0 || storedTokens == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "get_crypto_tokens");
                goto done;
            }
            tokensTaken = QEL_TRUE;
            if (!secure && storedTokens->length >= 1) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_UNSECURE_WITH_TOKENS);
                goto done;
            }
            if (secure && storedTokens->length < 1) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURE_WITHOUT_TOKENS);
                goto done;
            }
            if (secure && !PRESWriterHistoryDriver_setCryptoTokens(self, storedTokens)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "setCryptoTokens");
                goto done;
            }
        }
    }

    if (!Create_recoverSequenceNumbers(self, firstAvailableSns, lastAvailableSns, firstNonReclaimableSns)) {
        goto done;
    }
    {
        REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool.growth.initial = property->initialBlockedWriters > 0 ? property->initialBlockedWriters : 1;
        pool.growth.maximal = property->maxBlockedWriters;
        pool.growth.increment = property->blockedWriterIncrement;
        self->unblockRequestPool =
            REDAFastBufferPool_new((int32_t)sizeof(PRESWriterHistoryDriverUnblockRequest), 8, &pool);
        if (self->unblockRequestPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "unblockRequestPool");
            goto done;
        }
        REDAInlineList_init(&self->unblockRequestList);
    }
    if ((self->finalizeBatchSampleInfoStream = Create_stream(self, "finalizeBatchSampleInfoStream")) == nullptr) {
        goto done;
    }
    for (int32_t i = 0; i < self->sessionCount; ++i) {
        if ((self->parameterStreams[i] = Create_stream(self, "parameterStream")) == nullptr) {
            goto done;
        }
    }
    if (typePlugin->kind != PRES_TYPEPLUGIN_KIND_BUILTIN && property->channels.count >= 1 &&
        self->hasPlainCdrEncapsulation && property->poolBufferMaxSize != 0) {
        REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        int32_t size = self->serializedSampleMaxSizes[self->keyEncapsulationIndex].size;
        self->serializedSamplePool = REDAFastBufferPool_new(size > 0 ? size : 4, 4, &pool);
        if (self->serializedSamplePool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "serializedSamplePool");
            goto done;
        }
    }
    self->historyProperty = historyProperty;
    self->historyProperty.cryptoTokens = nullptr;
    if (!PRESWriterHistoryDriver_createFilteredReaderPool(self) || !PRESWriterHistoryDriver_createBatchState(self)) {
        goto done;
    }
    self->historyProperty.cryptoTokensLength = 0;

    self->turboModeEnabled = property->turboModeEnabled;
    self->turboFrequencyMin = property->turboFrequencyMin;
    self->turboFrequencyMax = property->turboFrequencyMax;
    self->turboMaxDataBytes = property->turboMaxDataBytes;
    self->turboSamplesPerReevaluation = property->turboSamplesPerReevaluation;
    self->currentBatchMaxDataBytes = property->turboModeEnabled ? 1 : historyProperty.batchMaxDataBytes;
    self->turboCountdown = property->turboSamplesPerReevaluation;
    self->turboCurrentFrequency = property->turboFrequencyMin;
    self->turboLastEvaluation = PRESWriterHistoryDriver_readClock(clock);
    {
        /* The frequencies come from properties, any two 32-bit numbers: their span is taken in 64 bits. */
        const int64_t span = (int64_t)property->turboFrequencyMax - property->turboFrequencyMin;
        const int64_t step = span > 0 ? property->turboMaxDataBytes / span : property->turboMaxDataBytes;
        self->turboStep = step < 1 ? 1 : (int32_t)step;
    }

    if (durableSubscriptions != nullptr && durableSubscriptionCount >= 1 &&
        !PRESWriterHistoryDriver_setDurableSubscriptions(self, durableSubscriptions, durableSubscriptionCount,
                                                         nullptr)) {
        goto done;
    }
    ok = QEL_TRUE;

done:
    QELOsapiHeap_leaveActivityContext(context);
    if (tokensTaken) {
        plugin->return_crypto_tokens(plugin, self->_whHnd);
    }
    PRESWriterHistoryDriver_returnCryptoTokens(self, &historyProperty);
    if (!ok) {
        PRESWriterHistoryDriver_delete(self);
        return nullptr;
    }
    return self;
}

void PRESWriterHistoryDriver_setListener(PRESWriterHistoryDriver *self, const PRESWriterHistoryDriverListener *listener)
{
    if (listener != nullptr) {
        self->listener = *listener;
    } else {
        memset(&self->listener, 0, sizeof(self->listener));
    }
}

void PRESWriterHistoryDriver_delete(PRESWriterHistoryDriver *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->_whHnd != nullptr) {
        self->plugin->destroy_history(self->plugin, self->_whHnd);
        self->_whHnd = nullptr;
    }
    PRESWriterHistoryDriver_freeTemporaryBuffer(self);
    PRESWriterHistoryDriver_destroySharedFilterSample(self);
    PRESWriterHistoryDriver_deleteBatchState(self);
    QELOsapiHeap_freeBufferAligned(self->_preAllocatedSerializedSampleBuffer);
    QELOsapiHeap_freeBufferAligned(self->_preAllocatedSerializedBatchSampleBuffer);
    QELCdrStream_delete(self->stream);
    QELCdrStream_delete(self->batchSampleInfoStream);
    QELCdrStream_delete(self->finalizeBatchSampleInfoStream);
    if (self->unblockRequestPool != nullptr) {
        REDAInlineListNode *node = REDAInlineList_getFirst(&self->unblockRequestList);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->unblockRequestPool, node);
            node = next;
        }
        REDAFastBufferPool_delete(self->unblockRequestPool);
    }
    if (self->parameterStreams != nullptr) {
        for (int32_t i = 0; i < self->sessionCount; ++i) {
            QELCdrStream_delete(self->parameterStreams[i]);
        }
        QELOsapiHeap_freeArray(self->parameterStreams);
    }
    if (self->serializedSamplePool != nullptr) {
        REDAFastBufferPool_delete(self->serializedSamplePool);
    }
    QELOsapiHeap_freeArray(self->sessionIndexes);
    QELOsapiHeap_freeArray(self->sessionCounts);
    QELOsapiHeap_freeArray(self->lastAckedSn);
    QELOsapiHeap_freeArray(self->lastSentSn);
    QELOsapiHeap_freeArray(self->sendWindows);
    QELOsapiHeap_freeArray(self->nonCacheableSessionIds);
    QELOsapiHeap_freeArray(self->encapsulations);
    QELOsapiHeap_freeArray(self->serializedSampleMaxSizes);
    QELOsapiHeap_freeArray(self->serializedKeyMaxSizes);
    if (self->_virtualWriterInfoList != nullptr) {
        REDASkiplistNode *node = REDASkiplist_getFirstNode(self->_virtualWriterInfoList);
        while (node != nullptr) {
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            if (self->_virtualWriterInfoPool != nullptr) {
                REDAFastBufferPool_returnBuffer(self->_virtualWriterInfoPool, node->userData);
            }
            node = next;
        }
        REDASkiplist_delete(self->_virtualWriterInfoList);
    }
    if (self->virtualWriterInfoSkiplistDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->_virtualWriterInfoSkiplistDescription);
    }
    if (self->_virtualWriterInfoPool != nullptr) {
        REDAFastBufferPool_delete(self->_virtualWriterInfoPool);
    }
    if (self->filteredReaderNodePool != nullptr) {
        REDAFastBufferPool_delete(self->filteredReaderNodePool);
    }
    HUVA_WriterHistory_AttributeSeq_finalize(&self->attributes);
    PRESWriterHistoryDriverProperty_finalize(&self->property);
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}

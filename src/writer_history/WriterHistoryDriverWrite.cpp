#include <string.h>

#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryDriverBatchState.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* Instances, writes, original-writer sequence numbers and the send window. */

namespace {

const char kRegisterInstance[] = "register_instance";

QELBool Write_isUnsetHandle(const HUVA_WriterHistory_InstanceHandle *handle)
{
    static const unsigned char kZero[HUVA_WRITER_HISTORY_KEY_HASH_LENGTH] = {};
    return (handle->kind == 0 && handle->length == HUVA_WRITER_HISTORY_KEY_HASH_LENGTH &&
            memcmp(handle->keyHash, kZero, sizeof(kZero)) == 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool Write_isZeroGuid(const MIGRtpsGuid *guid)
{
    return (guid->prefix.hostId == 0 && guid->prefix.appId == 0 && guid->prefix.instanceId == 0 && guid->objectId == 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool Write_isSameGuid(const MIGRtpsGuid *left, const MIGRtpsGuid *right)
{
    return memcmp(left, right, sizeof(MIGRtpsGuid)) == 0 ? QEL_TRUE : QEL_FALSE;
}

int64_t Write_timeToInt64(const QELNtpTime *time)
{
    return (int64_t)(((uint64_t)(uint32_t)time->sec << 32) | (uint64_t)time->frac);
}

QELNtpTime Write_timeFromInt64(int64_t value)
{
    QELNtpTime time;
    time.sec = (int32_t)(uint32_t)((uint64_t)value >> 32);
    time.frac = (uint32_t)value;
    return time;
}

QELBool Write_isInfinite(const QELNtpTime *time)
{
    return (time->sec == QEL_NTP_TIME_SEC_MAX && time->frac == QEL_NTP_TIME_FRAC_MAX) ? QEL_TRUE : QEL_FALSE;
}

/*
 * With batching in source-timestamp order: a timestamp older than the last
 * one is raised to it when within the tolerance, refused (reason 7) beyond.
 */
QELBool Write_checkTimestampOrder(PRESWriterHistoryDriver *self, int32_t *failReason,
                                  const HUVA_WriterHistory_InstanceHandle *handle, QELNtpTime *timestamp)
{
    if (!self->property.batchingEnabled || !self->property.orderBySourceTimestamp || timestamp == nullptr) {
        return QEL_TRUE;
    }
    QELNtpTime last = *timestamp;
    if (self->property.orderScopeTopic) {
        last = self->lastBatchSourceTimestamp;
    } else {
        HUVA_WriterHistory_Instance *instance = nullptr;
        if (self->plugin->find_instance(self->plugin, &instance, self->_whHnd, handle, 1) == 0 && instance != nullptr) {
            last = instance->lastSourceTimestamp;
        }
    }
    if (Write_timeToInt64(timestamp) >= Write_timeToInt64(&last)) {
        return QEL_TRUE;
    }
    int64_t limit = Write_isInfinite(&self->property.sourceTimestampTolerance)
                        ? 0
                        : Write_timeToInt64(&last) - Write_timeToInt64(&self->property.sourceTimestampTolerance);
    if (Write_timeToInt64(timestamp) < limit) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_FAILURE_s, "timestamp order");
        PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER);
        return QEL_FALSE;
    }
    *timestamp = last;
    (void)Write_timeFromInt64;
    return QEL_TRUE;
}

/* Hands a write or dispose to add_sample and accounts for it. */
QELBool Write_add(PRESWriterHistoryDriver *self, int32_t *failReason,
                  HUVA_WriterHistory_VirtualWriterInfo *outWriterInfo, const PRESWriterHistoryDriverWriteParams *params,
                  int32_t kind, int32_t endianness, const PRESFilterStatus *filterStatus, void *handedOn1,
                  const char *activity)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, activity);
    QELBool ok = QEL_FALSE;
    HUVA_WriterHistory_RelatedIdentity related;
    HUVA_WriterHistory_VirtualWriterInfo *original = nullptr;
    HUVA_WriterHistory_InstanceHandle handle;
    QELBool computed = QEL_FALSE;
    QELBool topicQuery = QEL_FALSE;
    int32_t createInstance = 0;
    int32_t result = 0;

    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    if (params->sessionSampleCount != nullptr) {
        *params->sessionSampleCount = 0;
    }
    if (params->sessionSamples != nullptr) {
        params->sessionSamples[0] = nullptr;
    }
    memset(&related, 0, sizeof(related));
    if (params->relatedIdentity != nullptr) {
        related = *params->relatedIdentity;
    }
    topicQuery = Write_isZeroGuid(&related.topicQueryGuid) ? QEL_FALSE : QEL_TRUE;

    if (params->originalWriterInfo != nullptr) {
        original = PRESWriterHistoryDriver_resolveAndCheckOriginalWriterInfo(self, failReason,
                                                                             params->originalWriterInfo, topicQuery);
        if (original == nullptr) {
            goto done;
        }
        if (outWriterInfo != nullptr) {
            outWriterInfo->guid = params->originalWriterInfo->guid;
            outWriterInfo->nextSn = params->originalWriterInfo->sn;
        }
    } else if (outWriterInfo != nullptr) {
        *outWriterInfo = *self->virtualWriterInfo;
    }
    if (!params->skipSendWindowCheck && !PRESWriterHistoryDriver_checkSendWindow(self, failReason)) {
        goto done;
    }
    if (!PRESWriterHistoryDriver_resolveHandle(self, failReason, &handle, &computed, params->userSample,
                                               params->handle)) {
        goto done;
    }
    createInstance = computed ? 1 : (self->keyKind == PRES_TYPEPLUGIN_NO_KEY ? 0 : self->property.keyHashOnGivenHandle);
    result = self->plugin->add_sample(
        self->plugin, params->sessionSampleCount, params->sessionSamples, params->sessionIndexes,
        params->firstAvailableSns, params->secondSns, self->_whHnd, kind, &handle, params->sourceTimestamp, endianness,
        params->userSample, handedOn1, filterStatus, params->guid, params->originalWriterInfo,
        params->relatedSampleIdentity, params->now, params->handedOn2, createInstance, params->handedOn3, &related);
    if (result == HUVA_WRITER_HISTORY_RETCODE_NO_MATCHING_SESSIONS) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_SAMPLE_DISCARDED);
        ok = QEL_TRUE;
        goto done;
    }
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_setFailReason(
            failReason, PRESWriterHistoryDriver_logPluginResult(self, result, "add_sample", activity));
        goto done;
    }
    if (!topicQuery) {
        REDASequenceNumber_plusplus(&self->virtualWriterInfo->nextSn);
        if (original != nullptr && original != self->virtualWriterInfo) {
            REDASequenceNumber_plusplus(&original->nextSn);
        }
    }
    ok = QEL_TRUE;

done:
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

} // namespace

uint32_t PRESWriterHistoryDriver_getHandleKind(const PRESWriterHistoryDriver *self)
{
    uint16_t id = self->encapsulations[self->keyEncapsulationIndex].encapsulationId;
    if (id >= QEL_CDR_ENCAPSULATION_ID_CDR2_BE && id <= QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE) {
        return self->property.forceMd5KeyHash ? 4u : 3u;
    }
    return self->property.forceMd5KeyHash ? 2u : 1u;
}

void PRESWriterHistoryDriver_getInstanceHandle(const PRESWriterHistoryDriver *self,
                                               HUVA_WriterHistory_InstanceHandle *handle,
                                               const HUVA_WriterHistory_InstanceHandle *keyHash)
{
    memcpy(handle->keyHash, keyHash->keyHash, sizeof(handle->keyHash));
    handle->length = keyHash->length;
    handle->kind = self->keyKind == PRES_TYPEPLUGIN_NO_KEY ? 0u : PRESWriterHistoryDriver_getHandleKind(self);
}

QELBool PRESWriterHistoryDriver_computeKeyHash(PRESWriterHistoryDriver *self, HUVA_WriterHistory_InstanceHandle *handle,
                                               const void *userSample)
{
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    uint16_t id = self->encapsulations[self->keyEncapsulationIndex].encapsulationId;
    if (userSample == nullptr || self->typePlugin->instance_to_keyhash == nullptr ||
        !self->typePlugin->instance_to_keyhash(self->endpointData, &keyHash, userSample, id)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "instanceToKeyHash");
        return QEL_FALSE;
    }
    memset(handle, 0, sizeof(*handle));
    memcpy(handle->keyHash, keyHash.value, sizeof(handle->keyHash));
    handle->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    handle->kind = PRESWriterHistoryDriver_getHandleKind(self);
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_resolveHandle(PRESWriterHistoryDriver *self, int32_t *failReason,
                                              HUVA_WriterHistory_InstanceHandle *resolved, QELBool *computed,
                                              const void *userSample, const HUVA_WriterHistory_InstanceHandle *given)
{
    *computed = QEL_FALSE;
    if (self->keyKind == PRES_TYPEPLUGIN_NO_KEY) {
        memset(resolved, 0, sizeof(*resolved));
        resolved->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
        return QEL_TRUE;
    }
    if (given == nullptr || Write_isUnsetHandle(given)) {
        if (!PRESWriterHistoryDriver_computeKeyHash(self, resolved, userSample)) {
            PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_KEY_HASH);
            return QEL_FALSE;
        }
        *computed = QEL_TRUE;
        return QEL_TRUE;
    }
    *resolved = *given;
    return QEL_TRUE;
}

QELNtpTime PRESWriterHistoryDriver_readClock(QELClock *clock)
{
    QELNtpTime now = {0, 0};
    if (clock != nullptr && clock->getTime != nullptr) {
        clock->getTime(clock, &now);
    }
    return now;
}

QELBool PRESWriterHistoryDriver_getInstance(PRESWriterHistoryDriver *self, const void *userSample,
                                            const HUVA_WriterHistory_InstanceHandle *handle,
                                            HUVA_WriterHistory_Instance **instance, REDAWorker *)
{
    HUVA_WriterHistory_InstanceHandle resolved;
    QELBool computed = QEL_FALSE;
    *instance = nullptr;
    if (!PRESWriterHistoryDriver_resolveHandle(self, nullptr, &resolved, &computed, userSample, handle)) {
        return QEL_FALSE;
    }
    int32_t result = self->plugin->find_instance(self->plugin, instance, self->_whHnd, &resolved, 1);
    if (result == HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
        *instance = nullptr;
        return QEL_FALSE;
    }
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "find_instance", __func__);
        *instance = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_isHandleOfSample(PRESWriterHistoryDriver *self, QELBool *matches,
                                                 const void *userSample,
                                                 const HUVA_WriterHistory_InstanceHandle *handle)
{
    *matches = QEL_TRUE;
    if (self->keyKind != PRES_TYPEPLUGIN_GET_KEY || userSample == nullptr || handle == nullptr ||
        Write_isUnsetHandle(handle)) {
        return QEL_TRUE;
    }
    HUVA_WriterHistory_Instance *instance = nullptr;
    if (self->plugin->find_instance(self->plugin, &instance, self->_whHnd, handle, 1) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        return QEL_TRUE;
    }
    HUVA_WriterHistory_InstanceHandle own;
    if (!PRESWriterHistoryDriver_computeKeyHash(self, &own, userSample)) {
        *matches = QEL_FALSE;
        return QEL_FALSE;
    }
    *matches = own.length == handle->length && memcmp(own.keyHash, handle->keyHash, sizeof(own.keyHash)) == 0
                   ? QEL_TRUE
                   : QEL_FALSE;
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_registerInstance(PRESWriterHistoryDriver *self, int32_t *failReason,
                                                 HUVA_WriterHistory_InstanceHandle *outHandle, const void *userSample,
                                                 const HUVA_WriterHistory_InstanceHandle *handle,
                                                 const QELNtpTime *sourceTimestamp, REDAWorker *)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_registerInstance");
    QELBool ok = QEL_FALSE;
    HUVA_WriterHistory_InstanceHandle resolved;
    QELBool computed = QEL_FALSE;
    QELNtpTime timestamp = {0, 0};
    const QELNtpTime *timestampArgument = sourceTimestamp;
    int32_t result;

    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    if (!PRESWriterHistoryDriver_resolveHandle(self, failReason, &resolved, &computed, userSample, handle)) {
        goto done;
    }
    if (sourceTimestamp != nullptr) {
        timestamp = *sourceTimestamp;
        timestampArgument = &timestamp;
        if (!Write_checkTimestampOrder(self, failReason, &resolved, &timestamp)) {
            goto done;
        }
    }
    result =
        self->plugin->register_instance(self->plugin, self->_whHnd, &resolved, userSample, timestampArgument, nullptr);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_setFailReason(
            failReason, PRESWriterHistoryDriver_logPluginResult(self, result, kRegisterInstance, __func__));
        goto done;
    }
    if (outHandle != nullptr) {
        PRESWriterHistoryDriver_getInstanceHandle(self, outHandle, &resolved);
    }
    ok = QEL_TRUE;

done:
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

QELBool PRESWriterHistoryDriver_registerInstanceX(PRESWriterHistoryDriver *self, int32_t *failReason,
                                                  HUVA_WriterHistory_InstanceHandle *outHandle,
                                                  const uint32_t guidKey[4], const QELNtpTime *sourceTimestamp,
                                                  REDAWorker *)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_registerInstanceX");
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    for (int i = 0; i < 4; ++i) {
        handle.keyHash[4 * i] = (unsigned char)(guidKey[i] >> 24);
        handle.keyHash[4 * i + 1] = (unsigned char)(guidKey[i] >> 16);
        handle.keyHash[4 * i + 2] = (unsigned char)(guidKey[i] >> 8);
        handle.keyHash[4 * i + 3] = (unsigned char)guidKey[i];
    }
    handle.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    handle.kind = 1;
    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    const void *keySample = self->property.disableSerializeKeyInDispose ? nullptr : (const void *)guidKey;
    int32_t result =
        self->plugin->register_instance(self->plugin, self->_whHnd, &handle, keySample, sourceTimestamp, nullptr);
    QELBool ok = QEL_TRUE;
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_setFailReason(
            failReason, PRESWriterHistoryDriver_logPluginResult(self, result, kRegisterInstance, __func__));
        ok = QEL_FALSE;
    } else if (outHandle != nullptr) {
        *outHandle = handle;
    }
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

QELBool PRESWriterHistoryDriver_enable(PRESWriterHistoryDriver *self, REDAWorker *)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_enable");
    HUVA_WriterHistory_InstanceHandle unset;
    memset(&unset, 0, sizeof(unset));
    unset.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
    int32_t result = self->plugin->register_instance(self->plugin, self->_whHnd, &unset, nullptr, nullptr, nullptr);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, kRegisterInstance, __func__);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result == HUVA_WRITER_HISTORY_RETCODE_OK ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESWriterHistoryDriver_checkSendWindow(PRESWriterHistoryDriver *self, int32_t *failReason)
{
    if (self->sendWindowSize < 1) {
        return QEL_TRUE;
    }
    for (int32_t i = 0; i < self->sessionCount; ++i) {
        int32_t count = 0;
        int32_t index = self->sessionIndexes[i];
        int32_t result = self->plugin->get_non_reclaimable_samples_count(self->plugin, &count, self->_whHnd, 1, &index);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_setFailReason(
                failReason,
                PRESWriterHistoryDriver_logPluginResult(self, result, "get_non_reclaimable_samples_count", __func__));
            return QEL_FALSE;
        }
        if (count >= self->sendWindowSize) {
            PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

HUVA_WriterHistory_VirtualWriterInfo *PRESWriterHistoryDriver_resolveAndCheckOriginalWriterInfo(
    PRESWriterHistoryDriver *self, int32_t *failReason, HUVA_WriterHistory_OriginalWriterInfo *info, QELBool skipCheck)
{
    HUVA_WriterHistory_VirtualWriterInfo *entry = nullptr;
    if (Write_isZeroGuid(&info->guid) || Write_isSameGuid(&info->guid, &self->writerGuid)) {
        info->guid = self->writerGuid;
        entry = self->virtualWriterInfo;
    } else {
        HUVA_WriterHistory_VirtualWriterInfo key;
        key.guid = info->guid;
        REDASkiplistNode *node = REDASkiplist_findNode(self->_virtualWriterInfoList, &key);
        if (node != nullptr) {
            entry = (HUVA_WriterHistory_VirtualWriterInfo *)node->userData;
        } else {
            entry =
                (HUVA_WriterHistory_VirtualWriterInfo *)REDAFastBufferPool_getBuffer(self->_virtualWriterInfoPool, -1);
            if (entry == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "virtualWriterInfo");
                PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES);
                return nullptr;
            }
            entry->guid = info->guid;
            entry->nextSn.high = 0;
            entry->nextSn.low = 1;
            if (self->plugin->get_last_available_virtual_sn != nullptr) {
                REDASequenceNumber last;
                int32_t result = self->plugin->get_last_available_virtual_sn(self->plugin, &last, self->_whHnd, entry);
                if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
                    PRESWriterHistoryDriver_setFailReason(
                        failReason, PRESWriterHistoryDriver_logPluginResult(self, result,
                                                                            "get_last_available_virtual_sn", __func__));
                    REDAFastBufferPool_returnBuffer(self->_virtualWriterInfoPool, entry);
                    return nullptr;
                }
                REDASequenceNumber_plusplus(&last);
                entry->nextSn = last;
            }
            QELBool existed = QEL_FALSE;
            if (REDASkiplist_assertNodeEA(self->_virtualWriterInfoList, &existed, entry, 0, 0) == nullptr) {
                REDAFastBufferPool_returnBuffer(self->_virtualWriterInfoPool, entry);
                if (failReason != nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_ADD_s, "virtualWriterInfo");
                    *failReason = PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES;
                }
                return nullptr;
            }
        }
    }
    if (skipCheck) {
        return entry;
    }
    static const REDASequenceNumber kUnknown = MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN;
    if (REDASequenceNumber_compare(&info->sn, &kUnknown) == 0) {
        info->sn = entry->nextSn;
    } else if (REDASequenceNumber_compare(&info->sn, &entry->nextSn) >= 0) {
        entry->nextSn = info->sn;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_SN_OUT_OF_ORDER_du, (int)entry->nextSn.high,
                (unsigned)entry->nextSn.low);
        if (!self->property.allowOutOfOrderWrite) {
            PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN);
            return nullptr;
        }
    }
    return entry;
}

QELBool PRESWriterHistoryDriver_addWrite(PRESWriterHistoryDriver *self, int32_t *failReason,
                                         HUVA_WriterHistory_VirtualWriterInfo *outWriterInfo,
                                         const PRESWriterHistoryDriverWriteParams *params, REDAWorker *)
{
    int32_t endianness = self->property.historyEndianness != -1 ? self->property.historyEndianness : params->endianness;
    return Write_add(self, failReason, outWriterInfo, params, HUVA_WRITER_HISTORY_KIND_WRITE, endianness,
                     params->filterStatus, params->handedOn1, "PRESWriterHistoryDriver_addWrite");
}

QELBool PRESWriterHistoryDriver_addDispose(PRESWriterHistoryDriver *self, int32_t *failReason,
                                           HUVA_WriterHistory_VirtualWriterInfo *outWriterInfo,
                                           const PRESWriterHistoryDriverWriteParams *params, REDAWorker *)
{
    PRESFilterStatus zeroStatus;
    memset(&zeroStatus, 0, sizeof(zeroStatus));
    int32_t kind = self->property.disposeAlsoUnregisters ? HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER
                                                         : HUVA_WRITER_HISTORY_KIND_DISPOSE;
    return Write_add(self, failReason, outWriterInfo, params, kind, self->property.historyEndianness, &zeroStatus,
                     nullptr, "PRESWriterHistoryDriver_addDispose");
}

QELBool PRESWriterHistoryDriver_addHistorical(PRESWriterHistoryDriver *self, int32_t *failReason,
                                              HUVA_WriterHistory_Sample **sessionSample, int32_t *sessionIndex,
                                              REDASequenceNumber *firstAvailableSn, REDASequenceNumber *secondSn,
                                              HUVA_WriterHistory_Sample *storedSample,
                                              const QELNtpTime *sourceTimestamp, int32_t endianness, void *handedOn,
                                              const QELNtpTime *now, QELBool noData, QELBool skipSendWindowCheck,
                                              REDAWorker *)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_addHistorical");
    QELBool ok = QEL_FALSE;
    HUVA_WriterHistory_RelatedIdentity identity;
    memset(&identity, 0, sizeof(identity));
    /*
     * The word handed on is the GUID of the TopicQuery answered: the copy carries it, so that a reader's other
     * TopicQueries, whose queues track the same session of this writer, leave it to the one that asked.
     */
    if (handedOn != nullptr) {
        memcpy(&identity.topicQueryGuid, handedOn, sizeof(identity.topicQueryGuid));
    }
    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    if (skipSendWindowCheck || PRESWriterHistoryDriver_checkSendWindow(self, failReason)) {
        int32_t result =
            self->plugin->add_historical_sample(self->plugin, sessionSample, sessionIndex, firstAvailableSn, secondSn,
                                                self->_whHnd, storedSample, sourceTimestamp, endianness, handedOn, now,
                                                noData ? HUVA_WRITER_HISTORY_HISTORICAL_FLAG_NO_DATA : 0, &identity);
        if (result == HUVA_WRITER_HISTORY_RETCODE_OK) {
            ok = QEL_TRUE;
        } else if (result == HUVA_WRITER_HISTORY_RETCODE_NO_MATCHING_SESSIONS) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_SAMPLE_DISCARDED);
            ok = QEL_TRUE;
        } else {
            PRESWriterHistoryDriver_setFailReason(
                failReason, PRESWriterHistoryDriver_logPluginResult(self, result, "add_historical_sample", __func__));
        }
    }
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

int32_t PRESWriterHistoryDriver_finish(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                                       const QELNtpTime *now, REDAWorker *worker)
{
    int32_t spaceFreed = 0;
    int32_t result = self->plugin->return_sample_loan(self->plugin, &spaceFreed, self->_whHnd, sample, now);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        return PRESWriterHistoryDriver_logPluginResult(self, result, "return_sample_loan", __func__);
    }
    if (spaceFreed) {
        PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    }
    return PRES_WRITER_HISTORY_DRIVER_REASON_NONE;
}

QELBool PRESWriterHistoryDriver_flush(PRESWriterHistoryDriver *self, int32_t *failReason,
                                      HUVA_WriterHistory_Sample **batchSamples, int32_t *sessionIndexes,
                                      REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
                                      int32_t *count, QELBool skipSendWindowCheck, REDAWorker *)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELBool ok = QEL_TRUE;
    int32_t flushed = 0;
    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    if (count != nullptr) {
        *count = 0;
    }
    if (self->openBatches == nullptr || self->openBatches[0] == nullptr) {
        return QEL_TRUE;
    }
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_flush");
    if (!skipSendWindowCheck && !PRESWriterHistoryDriver_checkSendWindow(self, failReason)) {
        ok = QEL_FALSE;
    } else if (!PRESWriterHistoryDriver_handBatchGroups(self, failReason)) {
        ok = QEL_FALSE;
    } else {
        int32_t result =
            self->plugin->flush_batch(self->plugin, &flushed, batchSamples, sessionIndexes, firstAvailableSns,
                                      secondSns, self->_whHnd, self->sessionCount, self->sessionIndexes);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_setFailReason(
                failReason, PRESWriterHistoryDriver_logPluginResult(self, result, "flush_batch", __func__));
            ok = QEL_FALSE;
        } else {
            for (int32_t i = 0; i < self->sessionCount; ++i) {
                self->openBatches[i] = nullptr;
            }
            self->flushPending = 0;
            if (count != nullptr) {
                *count = flushed;
            }
        }
    }
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

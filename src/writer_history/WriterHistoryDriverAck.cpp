#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* Acknowledgements, asynchronous completions, counts and the other history settings, forwarded to the store. */

namespace {

const REDASequenceNumber &Ack_min(const REDASequenceNumber &left, const REDASequenceNumber &right)
{
    return REDASequenceNumber_compare(&left, &right) < 0 ? left : right;
}

int32_t Ack_sessionPosition(const PRESWriterHistoryDriver *self, int32_t sessionIndex)
{
    return (sessionIndex >= 0 && sessionIndex < self->sessionCount) ? sessionIndex : -1;
}

void Ack_serveAfterAcknowledgement(PRESWriterHistoryDriver *self, int32_t spaceFreed, REDAWorker *worker)
{
    if (spaceFreed || PRESWriterHistoryDriver_mustAlwaysServe(self)) {
        PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    }
}

QELBool Ack_changeFirstNonReclaimable(PRESWriterHistoryDriver *self, REDASequenceNumber *firstUnackedSn,
                                      const REDASequenceNumber *sn, int32_t sessionIndex,
                                      const MIGRtpsGuid *remoteReaderGuid, int32_t flag, const QELNtpTime *now,
                                      REDAWorker *worker, const char *method)
{
    int32_t spaceFreed = 0;
    int32_t result = self->plugin->change_first_non_reclaimable_sn(
        self->plugin, &spaceFreed, firstUnackedSn, self->_whHnd, sessionIndex, remoteReaderGuid, flag, sn, now);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "change_first_non_reclaimable_sn", method);
        return QEL_FALSE;
    }
    Ack_serveAfterAcknowledgement(self, spaceFreed, worker);
    return QEL_TRUE;
}

/* The SN up to which a reliable asynchronous writer's samples are both acknowledged and sent, plus one. */
REDASequenceNumber Ack_reclaimableBound(const PRESWriterHistoryDriver *self, int32_t position)
{
    REDASequenceNumber bound = Ack_min(self->lastAckedSn[position], self->lastSentSn[position]);
    REDASequenceNumber_plusplus(&bound);
    return bound;
}

typedef int32_t (*CountOperation)(HUVA_WriterHistory_Plugin *plugin, int32_t *counts, HUVA_WriterHistory_Handle history,
                                  int32_t n, const int32_t *sessionIndexes);

QELBool Ack_getCounts(PRESWriterHistoryDriver *self, int32_t *counts, int32_t n, const int32_t *sessionIndexes,
                      CountOperation operation, const char *operationName, const char *method)
{
    if (n <= 0) {
        return QEL_TRUE;
    }
    /* Callers ask for a few counts on every write: those indexes stay on the stack. */
    int32_t inlineIndexes[8] = {};
    int32_t *indexes = inlineIndexes;
    if (n > (int32_t)(sizeof(inlineIndexes) / sizeof(inlineIndexes[0]))) {
        indexes = nullptr;
        if (QELOsapiHeap_allocateArray(&indexes, n, int32_t) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_NO_HEAP_ARRAY_dd, (int)n, (int)sizeof(int32_t));
            return QEL_FALSE;
        }
    }
    QELBool pseudo = QEL_FALSE;
    for (int32_t i = 0; i < n; ++i) {
        indexes[i] = sessionIndexes[i];
        if (indexes[i] == PRES_WRITER_HISTORY_DRIVER_SESSION_MAX ||
            indexes[i] == PRES_WRITER_HISTORY_DRIVER_SESSION_SUM) {
            indexes[i] = 0;
            pseudo = QEL_TRUE;
        }
    }
    QELBool ok = QEL_TRUE;
    int32_t result = operation(self->plugin, counts, self->_whHnd, n, indexes);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, operationName, method);
        ok = QEL_FALSE;
    } else if (pseudo && self->sessionCount > 1) {
        result = operation(self->plugin, self->sessionCounts, self->_whHnd, self->sessionCount, self->sessionIndexes);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_logPluginResult(self, result, operationName, method);
            ok = QEL_FALSE;
        } else {
            int32_t maximum = -1;
            int32_t sum = 0;
            for (int32_t i = 0; i < self->sessionCount; ++i) {
                if (self->sessionCounts[i] > maximum) {
                    maximum = self->sessionCounts[i];
                }
                sum += self->sessionCounts[i];
            }
            for (int32_t i = 0; i < n; ++i) {
                if (sessionIndexes[i] == PRES_WRITER_HISTORY_DRIVER_SESSION_MAX) {
                    counts[i] = maximum;
                } else if (sessionIndexes[i] == PRES_WRITER_HISTORY_DRIVER_SESSION_SUM) {
                    counts[i] = sum;
                }
            }
        }
    }
    if (indexes != inlineIndexes) {
        QELOsapiHeap_freeArray(indexes);
    }
    return ok;
}

} // namespace

QELBool PRESWriterHistoryDriver_changeFirstUnackedSn(PRESWriterHistoryDriver *self, REDASequenceNumber *firstUnackedSn,
                                                     const REDASequenceNumber *newSn, int32_t sessionIndex,
                                                     const MIGRtpsGuid *remoteReaderGuid, int32_t noClamp,
                                                     const QELNtpTime *now, REDAWorker *worker)
{
    REDASequenceNumber handed = *newSn;
    int32_t position = Ack_sessionPosition(self, sessionIndex);
    if (self->asynchronous && !noClamp && position >= 0) {
        REDASequenceNumber lastAcked = *newSn;
        REDASequenceNumber_minusminus(&lastAcked);
        self->lastAckedSn[position] = lastAcked;
        handed = Ack_reclaimableBound(self, position);
    }
    return Ack_changeFirstNonReclaimable(self, firstUnackedSn, &handed, sessionIndex, remoteReaderGuid, noClamp, now,
                                         worker, __func__);
}

QELBool PRESWriterHistoryDriver_completeBeAsynchPubBySample(PRESWriterHistoryDriver *self,
                                                            HUVA_WriterHistory_Sample *sample, int32_t sessionIndex,
                                                            const QELNtpTime *now, REDAWorker *worker)
{
    int32_t position = Ack_sessionPosition(self, sessionIndex);
    if (self->reliable && position >= 0) {
        /*
         * The sample is sent; what may go is what is both sent and acknowledged. Recording the smaller of the two as
         * sent would hold back every later acknowledgement: the writer's history would stay full.
         */
        self->lastSentSn[position] = sample->sn;
        REDASequenceNumber handed = Ack_min(self->lastAckedSn[position], sample->sn);
        REDASequenceNumber_plusplus(&handed);
        return Ack_changeFirstNonReclaimable(self, nullptr, &handed, sessionIndex, nullptr, 0, now, worker, __func__);
    }
    int32_t spaceFreed = 0;
    int32_t result = self->plugin->make_sample_reclaimable(self->plugin, &spaceFreed, self->_whHnd, sample,
                                                           sessionIndex, nullptr, now);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "make_sample_reclaimable", __func__);
        return QEL_FALSE;
    }
    Ack_serveAfterAcknowledgement(self, spaceFreed, worker);
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_completeBeAsynchPub(PRESWriterHistoryDriver *self, const REDASequenceNumber *sn,
                                                    int32_t sessionIndex, const QELNtpTime *now, REDAWorker *worker)
{
    int32_t position = Ack_sessionPosition(self, sessionIndex);
    if (self->reliable && position >= 0) {
        self->lastSentSn[position] = *sn;
        REDASequenceNumber handed = Ack_reclaimableBound(self, position);
        return Ack_changeFirstNonReclaimable(self, nullptr, &handed, sessionIndex, nullptr, 0, now, worker, __func__);
    }
    int32_t spaceFreed = 0;
    int32_t result =
        self->plugin->make_sample_reclaimable(self->plugin, &spaceFreed, self->_whHnd, nullptr, sessionIndex, sn, now);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "make_sample_reclaimable", __func__);
        return QEL_FALSE;
    }
    Ack_serveAfterAcknowledgement(self, spaceFreed, worker);
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_completeBeAsynchPubAndPrior(PRESWriterHistoryDriver *self, const REDASequenceNumber *sn,
                                                            int32_t sessionIndex, const QELNtpTime *now,
                                                            REDAWorker *worker)
{
    int32_t position = Ack_sessionPosition(self, sessionIndex);
    REDASequenceNumber handed = *sn;
    if (self->reliable && position >= 0) {
        self->lastSentSn[position] = *sn;
        handed = Ack_reclaimableBound(self, position);
    } else {
        REDASequenceNumber_plusplus(&handed);
    }
    return Ack_changeFirstNonReclaimable(self, nullptr, &handed, sessionIndex, nullptr, 0, now, worker, __func__);
}

void PRESWriterHistoryDriver_getSessionLastSn(const PRESWriterHistoryDriver *self, REDASequenceNumber *sns, int32_t n,
                                              const int32_t *sessionIndexes)
{
    for (int32_t i = 0; i < n; ++i) {
        int32_t position = Ack_sessionPosition(self, sessionIndexes[i]);
        if (position < 0) {
            sns[i].high = -1;
            sns[i].low = 0xFFFFFFFFu;
            continue;
        }
        const REDASequenceNumber &acked = self->lastAckedSn[position];
        const REDASequenceNumber &sent = self->lastSentSn[position];
        sns[i] = REDASequenceNumber_compare(&acked, &sent) < 0 ? acked : sent;
    }
}

QELBool PRESWriterHistoryDriver_getNonReclaimableCount(PRESWriterHistoryDriver *self, int32_t *counts, int32_t n,
                                                       const int32_t *sessionIndexes)
{
    return Ack_getCounts(self, counts, n, sessionIndexes, self->plugin->get_non_reclaimable_samples_count,
                         "get_non_reclaimable_samples_count", __func__);
}

QELBool PRESWriterHistoryDriver_getAppAckNonReclaimableCount(PRESWriterHistoryDriver *self, int32_t *counts, int32_t n,
                                                             const int32_t *sessionIndexes)
{
    return Ack_getCounts(self, counts, n, sessionIndexes, self->plugin->get_app_ack_non_reclaimable_samples_count,
                         "get_app_ack_non_reclaimable_samples_count", __func__);
}

int32_t PRESWriterHistoryDriver_setSendWindowSize(PRESWriterHistoryDriver *self, int32_t newSize, int32_t sessionIndex)
{
    int32_t position = Ack_sessionPosition(self, sessionIndex);
    if (position >= 0) {
        self->sendWindows[position] = newSize;
    }
    int32_t smallest = self->sendWindows[0];
    for (int32_t i = 1; i < self->sessionCount; ++i) {
        if (self->sendWindows[i] < smallest) {
            smallest = self->sendWindows[i];
        }
    }
    self->sendWindowSize = smallest;
    return smallest;
}

QELBool PRESWriterHistoryDriver_getFirstNonReclaimableSn(PRESWriterHistoryDriver *self, REDASequenceNumber *sns,
                                                         QELNtpTime *times, int32_t n, const int32_t *sessionIndexes)
{
    int32_t result =
        self->plugin->get_first_non_reclaimable_sn(self->plugin, sns, times, self->_whHnd, n, sessionIndexes);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "get_first_non_reclaimable_sn", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_assertAckDelayElapsed(PRESWriterHistoryDriver *self, REDASequenceNumber *firstKeptSns,
                                                      QELNtpTime *nextExpiry, const QELNtpTime *now, int32_t n,
                                                      const int32_t *sessionIndexes, REDAWorker *worker)
{
    int32_t spaceFreed = 0;
    int32_t result = self->plugin->check_sample_keep_duration(
        self->plugin, &spaceFreed, firstKeptSns, &self->nextKeepDurationExpiry, self->_whHnd, n, sessionIndexes, now);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "check_sample_keep_duration", __func__);
        return QEL_FALSE;
    }
    if (nextExpiry != nullptr) {
        *nextExpiry = self->nextKeepDurationExpiry;
    }
    Ack_serveAfterAcknowledgement(self, spaceFreed, worker);
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_isSampleAppAck(PRESWriterHistoryDriver *self, int32_t *failReason,
                                               int32_t *acknowledged, const HUVA_WriterHistory_SampleIdentity *identity)
{
    HUVA_WriterHistory_SampleIdentity copy = *identity;
    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    int32_t result = self->plugin->is_sample_app_ack(self->plugin, acknowledged, self->_whHnd, &copy);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_setFailReason(
            failReason, PRESWriterHistoryDriver_logPluginResult(self, result, "is_sample_app_ack", __func__));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_assertAppAck(PRESWriterHistoryDriver *self, int32_t *failReason,
                                             MIGRtpsAppAckPerVirtualWriter *appAck, void *reserved,
                                             const MIGRtpsGuid *remoteReaderGuid, int32_t sessionIndex,
                                             const QELNtpTime *now, REDAWorker *worker)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_assertAppAck");
    int32_t spaceFreed = 0;
    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    int32_t result = self->plugin->assert_app_ack(self->plugin, &spaceFreed, self->_whHnd, appAck, reserved,
                                                  remoteReaderGuid, sessionIndex, now, worker);
    QELBool ok = QEL_TRUE;
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_setFailReason(
            failReason, PRESWriterHistoryDriver_logPluginResult(self, result, "assert_app_ack", __func__));
        ok = QEL_FALSE;
    } else if (spaceFreed) {
        PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

QELBool PRESWriterHistoryDriver_assertRemoteReader(PRESWriterHistoryDriver *self, void *reserved,
                                                   const MIGRtpsGuid *remoteReaderGuid,
                                                   const char *durableSubscriptionName, QELBool serve,
                                                   int32_t needsAppAck, int32_t sessionIndex, int32_t asserted,
                                                   REDAWorker *worker)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_assertRemoteReader");
    int32_t spaceFreed = 0;
    int32_t result =
        self->plugin->assert_remote_reader(self->plugin, &spaceFreed, self->_whHnd, reserved, remoteReaderGuid,
                                           durableSubscriptionName, needsAppAck, sessionIndex, asserted);
    QELBool ok = QEL_TRUE;
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "assert_remote_reader");
        ok = QEL_FALSE;
    } else if (spaceFreed && serve) {
        PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

QELBool PRESWriterHistoryDriver_removeRemoteReader(PRESWriterHistoryDriver *self, void *reserved,
                                                   const MIGRtpsGuid *remoteReaderGuid, QELBool serve,
                                                   REDAWorker *worker)
{
    int32_t spaceFreed = 0;
    int32_t result =
        self->plugin->remove_app_ack_reader(self->plugin, &spaceFreed, self->_whHnd, reserved, remoteReaderGuid);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "remove_app_ack_reader");
        return QEL_FALSE;
    }
    if (spaceFreed && serve) {
        PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setDurableSubscriptions(PRESWriterHistoryDriver *self,
                                                        const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                        int32_t count, REDAWorker *worker)
{
    int32_t spaceFreed = 0;
    int32_t result =
        self->plugin->set_durable_subscriptions(self->plugin, &spaceFreed, self->_whHnd, subscriptions, count);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_TEXT_s, "set_durable_subscriptions");
        return QEL_FALSE;
    }
    self->durableSubscriptionsSet = 1;
    PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_beginCoherentChanges(PRESWriterHistoryDriver *self)
{
    int32_t result = self->plugin->begin_coherent_changes(self->plugin, self->_whHnd);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "begin_coherent_changes", __func__);
        return QEL_FALSE;
    }
    self->inCoherentSet = 1;
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_pruneExpiredEntries(PRESWriterHistoryDriver *self, REDASequenceNumber *firstSn,
                                                    REDASequenceNumber *nextSn, int32_t sessionIndex,
                                                    const QELNtpTime *now, REDAWorker *worker)
{
    int32_t spaceFreed = 0;
    int32_t result = self->plugin->prune_expired_samples(self->plugin, &spaceFreed, self->_whHnd, now, 0);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "prune_expired_samples", __func__);
        return QEL_FALSE;
    }
    if (spaceFreed) {
        PRESWriterHistoryDriver_serviceUnblockRequests(self, worker);
    }
    if (firstSn != nullptr && nextSn != nullptr) {
        result = self->plugin->get_first_available_sn(self->plugin, firstSn, nextSn, self->_whHnd, 1, &sessionIndex);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_logPluginResult(self, result, "get_first_available_sn", __func__);
            return QEL_FALSE;
        }
    }
    return spaceFreed ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESWriterHistoryDriver_checkDeadline(PRESWriterHistoryDriver *self, int32_t *missedCount,
                                              HUVA_WriterHistory_InstanceHandle *handle, QELNtpTime *nextDeadline,
                                              const QELNtpTime *now)
{
    int32_t result = self->plugin->check_deadline(self->plugin, missedCount, handle, nextDeadline, self->_whHnd, now);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "check_deadline", __func__);
        return QEL_FALSE;
    }
    if (handle != nullptr) {
        handle->kind = self->keyKind == PRES_TYPEPLUGIN_NO_KEY ? 0u : PRESWriterHistoryDriver_getHandleKind(self);
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setDeadlinePeriod(PRESWriterHistoryDriver *self, const QELNtpTime *period)
{
    int32_t result = self->plugin->set_deadline(self->plugin, self->_whHnd, period, nullptr);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "set_deadline", __func__);
        return QEL_FALSE;
    }
    self->deadlinePeriod = *period;
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setLifespan(PRESWriterHistoryDriver *self, const QELNtpTime *duration)
{
    int32_t result = self->plugin->set_lifespan(self->plugin, self->_whHnd, duration, nullptr);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "set_lifespan", __func__);
        return QEL_FALSE;
    }
    self->lifespan = *duration;
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setAutopurgeInstanceOnUnregisterDelay(PRESWriterHistoryDriver *self,
                                                                      const QELNtpTime *delay)
{
    int32_t result = self->plugin->setAutoPurgeInstanceOnUnregister(self->plugin, self->_whHnd, delay);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "setAutoPurgeInstanceOnUnregister", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setAutopurgeInstanceOnDisposeDelay(PRESWriterHistoryDriver *self,
                                                                   const QELNtpTime *delay)
{
    int32_t result = self->plugin->setAutoPurgeInstanceOnDispose(self->plugin, self->_whHnd, delay);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "setAutoPurgeInstanceOnDispose", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_setSampleKeepDuration(PRESWriterHistoryDriver *self, const QELNtpTime *minimum,
                                                      const QELNtpTime *maximum)
{
    int32_t result = self->plugin->set_sample_keep_duration(self->plugin, self->_whHnd, minimum, maximum);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "set_sample_keep_duration", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t PRESWriterHistoryDriver_scaleSampleKeepDuration(PRESWriterHistoryDriver *self, const QELNtpTime *scale)
{
    int32_t result = self->plugin->scale_sample_keep_duration(self->plugin, self->_whHnd, 0, scale);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        return PRESWriterHistoryDriver_logPluginResult(self, result, "scale_sample_keep_duration", __func__);
    }
    return PRES_WRITER_HISTORY_DRIVER_REASON_NONE;
}

QELBool PRESWriterHistoryDriver_setSampleKeepDurationMode(PRESWriterHistoryDriver *self, int32_t n,
                                                          const int32_t *sessionIndexes, int32_t disable,
                                                          int32_t acksExpected)
{
    int32_t result = self->plugin->set_sample_keep_duration_mode(self->plugin, self->_whHnd, n, sessionIndexes, disable,
                                                                 acksExpected);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "set_sample_keep_duration_mode", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESWriterHistoryDriver_beginInstanceIteration(PRESWriterHistoryDriver *self)
{
    int32_t result = self->plugin->begin_instance_iteration(self->plugin, self->_whHnd, nullptr, nullptr);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "begin_instance_iteration", __func__);
    }
}

HUVA_WriterHistory_Instance *PRESWriterHistoryDriver_getInstanceIteration(PRESWriterHistoryDriver *self)
{
    for (;;) {
        HUVA_WriterHistory_Instance *instance = nullptr;
        int32_t result = self->plugin->next_instance(self->plugin, &instance, self->_whHnd);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
            PRESWriterHistoryDriver_logPluginResult(self, result, "end_instance_iteration", __func__);
            return nullptr;
        }
        if (instance == nullptr || instance->registered) {
            return instance;
        }
    }
}

void PRESWriterHistoryDriver_endInstanceIteration(PRESWriterHistoryDriver *self)
{
    int32_t result = self->plugin->end_instance_iteration(self->plugin, self->_whHnd);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "end_instance_iteration", __func__);
    }
}

QELBool PRESWriterHistoryDriver_getWriterInfo(PRESWriterHistoryDriver *self, void **list, int32_t sessionIndex)
{
    /* The open-batch answer of explicit application acknowledgement needs the batch path, which keeps no batch here. */
    int32_t result = self->plugin->get_virtual_writer_info_list(self->plugin, list, self->_whHnd, sessionIndex);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "get_virtual_writer_info_list", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_isTurboModeEnabled(const PRESWriterHistoryDriver *self)
{
    return self->turboModeEnabled ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESWriterHistoryDriver_updateTurboModeCurrentBlockingTime(PRESWriterHistoryDriver *self, int64_t time)
{
    if (self->turboModeEnabled) {
        self->turboBlockingTime += time;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_mustFilterSerialized(const PRESWriterHistoryDriver *self)
{
    switch (self->typePlugin->kind) {
    case PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA1:
    case 0x4A415641u:
    case PRES_TYPEPLUGIN_KIND_SERIALIZED:
    case PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2:
        return QEL_TRUE;
    default:
        return self->filterOnSerializedOnly ? QEL_TRUE : QEL_FALSE;
    }
}

int32_t PRESWriterHistoryDriver_getPluginClassId(const PRESWriterHistoryDriver *self)
{
    return self->plugin->classId;
}

QELBool PRESFilterStatus_copy(PRESFilterStatus *destination, const PRESFilterStatus *source)
{
    if ((destination->extension == nullptr) != (source->extension == nullptr)) {
        return QEL_FALSE;
    }
    if (destination->extension != nullptr && destination->extension != source->extension &&
        destination->extension[0].rejected != source->extension[0].rejected) {
        return QEL_FALSE;
    }
    destination->rejected = source->rejected;
    destination->unevaluated = source->unevaluated;
    destination->passedReaders = nullptr;
    destination->unfilteredReaders = nullptr;
    if (destination->extension != nullptr && destination->extension != source->extension) {
        memcpy(destination->extension, source->extension,
               sizeof(COMMENDFilterStatusEx) * (size_t)source->extension[0].rejected);
    }
    return QEL_TRUE;
}

#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * Per-sample filter results for the remote readers: settled again when a
 * reader's filter changes (refilter), settled on demand when a reader asks
 * for a sample (requestData), copied from the write path; and the per-instance
 * list of readers whose key-only filter was settled.
 */

namespace {

/* The rejected and unevaluated words that hold index i, or false when the status has no room for it. */
QELBool Status_words(PRESFilterStatus *status, int32_t index, uint32_t **rejected, uint32_t **unevaluated)
{
    if (index < 0) {
        return QEL_FALSE;
    }
    if (index < 32) {
        *rejected = &status->rejected;
        *unevaluated = &status->unevaluated;
        return QEL_TRUE;
    }
    int32_t pair = index / 32;
    if (status->extension == nullptr || pair >= (int32_t)status->extension[0].rejected) {
        return QEL_FALSE;
    }
    *rejected = &status->extension[pair].rejected;
    *unevaluated = &status->extension[pair].unevaluated;
    return QEL_TRUE;
}

/* Raises the highest pair in use to index's pair. */
void Status_raiseHighestPair(PRESFilterStatus *status, int32_t index)
{
    if (status->extension != nullptr && index >= 0 && status->extension[0].unevaluated < (uint32_t)(index / 32)) {
        status->extension[0].unevaluated = (uint32_t)(index / 32);
    }
}

void Status_clearUnevaluated(PRESFilterStatus *status, int32_t index)
{
    uint32_t *rejected = nullptr;
    uint32_t *unevaluated = nullptr;
    if (Status_words(status, index, &rejected, &unevaluated)) {
        *unevaluated &= ~(1u << (index % 32));
    }
}

/* Evaluates filter on sample for index into status; false when no answer was had. */
QELBool Refilter_settle(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                        const PRESWriterReaderFilter *filter, PRESFilterStatus *status, int32_t index, int32_t *pass)
{
    int32_t result = PRESWriterHistoryDriver_evaluateFilter(self, pass, sample, filter);
    if (result == PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED) {
        PRESFilterStatus_recordResult(status, index, *pass);
        return QEL_TRUE;
    }
    if (result == PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "evaluate filter");
    }
    PRESFilterStatus_markUnevaluated(status, index);
    return QEL_FALSE;
}

} // namespace

void PRESFilterStatus_markUnevaluated(PRESFilterStatus *status, int32_t index)
{
    uint32_t *rejected = nullptr;
    uint32_t *unevaluated = nullptr;
    if (!Status_words(status, index, &rejected, &unevaluated)) {
        return;
    }
    *unevaluated |= 1u << (index % 32);
    COMMENDFilterStatusEx *extension = status->extension;
    if (extension != nullptr && extension[0].unevaluated == (uint32_t)(index / 32)) {
        uint32_t highest = extension[0].rejected > 0 ? extension[0].rejected - 1 : 0;
        while (highest > 0 && extension[highest].unevaluated == 0xFFFFFFFFu) {
            --highest;
        }
        extension[0].unevaluated = highest;
    }
}

void PRESFilterStatus_recordResult(PRESFilterStatus *status, int32_t index, int32_t pass)
{
    uint32_t *rejected = nullptr;
    uint32_t *unevaluated = nullptr;
    if (!Status_words(status, index, &rejected, &unevaluated)) {
        return;
    }
    if (pass) {
        *rejected &= ~(1u << (index % 32));
    } else {
        *rejected |= 1u << (index % 32);
    }
}

void PRESWriterHistoryDriver_refilter(PRESWriterHistoryDriver *self, int32_t filterIndex,
                                      const PRESWriterReaderFilter *filter, int32_t sessionCount,
                                      const int32_t *sessionIndexes)
{
    if (!self->remoteReaderFilterFinite) {
        return;
    }
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_refilter");
    for (int32_t s = 0; s < sessionCount; ++s) {
        int32_t session = sessionIndexes[s];
        if (self->plugin->begin_sample_iteration(self->plugin, self->_whHnd, session, nullptr, 1) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "begin_sample_iteration");
        }
        for (;;) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            if (self->plugin->next_sample(self->plugin, &sample, self->_whHnd, session) !=
                HUVA_WRITER_HISTORY_RETCODE_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "next_sample");
                self->plugin->end_sample_iteration(self->plugin, self->_whHnd, session);
                QELOsapiHeap_leaveActivityContext(context);
                return;
            }
            if (sample == nullptr) {
                break;
            }
            if (sample->kind != 0) {
                continue;
            }
            if (filter == nullptr) {
                PRESFilterStatus_markUnevaluated(&sample->filterStatus, filterIndex);
                continue;
            }
            Status_raiseHighestPair(&sample->filterStatus, filterIndex);
            Status_clearUnevaluated(&sample->filterStatus, filterIndex);
            int32_t pass = 0;
            Refilter_settle(self, sample, filter, &sample->filterStatus, filterIndex, &pass);
        }
        if (self->plugin->end_sample_iteration(self->plugin, self->_whHnd, session) != HUVA_WRITER_HISTORY_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "end_sample_iteration");
        }
    }
    QELOsapiHeap_leaveActivityContext(context);
}

QELBool PRESWriterHistoryDriver_requestData(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample **sampleOut,
                                            QELBool *found, void *passedOn1, const REDASequenceNumber *lowestSn,
                                            const REDASequenceNumber *upperSn, REDASequenceNumber *requestedSn,
                                            void *passedOn2, const QELNtpTime *now, int32_t filterIndex,
                                            PRESFilterStatus *status, const PRESWriterReaderFilter *filter,
                                            int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, "PRESWriterHistoryDriver_requestData");
    *found = QEL_FALSE;
    *sampleOut = nullptr;
    HUVA_WriterHistory_Sample *sample = nullptr;
    int32_t result = self->plugin->find_sample(self->plugin, &sample, passedOn1, lowestSn, upperSn, requestedSn,
                                               self->_whHnd, sessionIndex, passedOn2, remoteReaderGuid, now);
    if (result == HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION || (result == 0 && sample == nullptr)) {
        QELOsapiHeap_leaveActivityContext(context);
        return QEL_TRUE;
    }
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "find_sample", __func__);
        QELOsapiHeap_leaveActivityContext(context);
        return QEL_FALSE;
    }
    if (filterIndex != PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX && status != nullptr) {
        uint32_t *rejected = nullptr;
        uint32_t *unevaluated = nullptr;
        QELBool stored = (self->remoteReaderFilterFinite && filterIndex >= 0 &&
                          Status_words(&sample->filterStatus, filterIndex, &rejected, &unevaluated) &&
                          !(*unevaluated & (1u << (filterIndex % 32))))
                             ? QEL_TRUE
                             : QEL_FALSE;
        if (stored) {
            PRESFilterStatus_recordResult(status, filterIndex, (*rejected & (1u << (filterIndex % 32))) ? 0 : 1);
        } else if (self->remoteReaderFilterFinite && self->property.refilterKind != 2) {
            PRESFilterStatus_markUnevaluated(status, filterIndex);
        } else {
            /* On demand: into the sample's status in finite mode (and the caller's), else the caller's alone. */
            PRESFilterStatus *target = self->remoteReaderFilterFinite ? &sample->filterStatus : status;
            if (filter == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, "no policy to refilter in onDataRequest");
            } else {
                int32_t pass = 0;
                if (Refilter_settle(self, sample, filter, target, filterIndex, &pass)) {
                    if (target != status) {
                        PRESFilterStatus_recordResult(status, filterIndex, pass);
                    }
                    if (PRESWriterHistoryDriver_mustFilterSerialized(self) && filter->serializedSupport) {
                        Status_raiseHighestPair(target, filterIndex);
                        Status_clearUnevaluated(target, filterIndex);
                    }
                } else if (target != status) {
                    /* No answer stored: the reader judges the sample itself. */
                    PRESFilterStatus_markUnevaluated(status, filterIndex);
                }
            }
        }
    }
    memset(sample->sendInfo, 0, sizeof(sample->sendInfo));
    *sampleOut = sample;
    *found = QEL_TRUE;
    QELOsapiHeap_leaveActivityContext(context);
    return QEL_TRUE;
}

void PRESWriterHistoryDriver_setSampleFilterStatus(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                                                   const PRESFilterStatus *status)
{
    if (self->remoteReaderFilterFinite) {
        PRESFilterStatus_copy(&sample->filterStatus, status);
    }
}

QELBool PRESWriterHistoryDriver_createFilteredReaderPool(PRESWriterHistoryDriver *self)
{
    if (!self->property.keyOnlyFilterOptimization || self->keyKind != PRES_TYPEPLUGIN_GET_KEY ||
        self->filteredReaderNodePool != nullptr) {
        return QEL_TRUE;
    }
    REDAFastBufferPoolProperty pool = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    pool.growth.initial = self->property.keyOnlyFilterNodeInitial > 0 ? self->property.keyOnlyFilterNodeInitial : 1;
    pool.growth.maximal = self->property.keyOnlyFilterNodeMax;
    pool.growth.increment = self->property.keyOnlyFilterNodeIncrement;
    self->filteredReaderNodePool =
        REDAFastBufferPool_new((int32_t)sizeof(PRESWriterHistoryDriverFilteredReaderNode),
                               (int32_t)alignof(PRESWriterHistoryDriverFilteredReaderNode), &pool);
    if (self->filteredReaderNodePool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "Key Only Filtered Readers BufferPool");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESWriterHistoryDriver_addFilteredReaderToInstance(PRESWriterHistoryDriver *self,
                                                            HUVA_WriterHistory_Instance *instance,
                                                            void *const reader[3])
{
    PRESWriterHistoryDriverFilteredReaderNode *node =
        self->filteredReaderNodePool != nullptr
            ? (PRESWriterHistoryDriverFilteredReaderNode *)REDAFastBufferPool_getBuffer(self->filteredReaderNodePool,
                                                                                        -1)
            : nullptr;
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "filtered reader node");
        return QEL_FALSE;
    }
    memset(&node->node, 0, sizeof(node->node));
    memcpy(node->reader, reader, sizeof(node->reader));
    REDAInlineList_addNodeToFrontEA(&instance->filteredReaders, &node->node);
    return QEL_TRUE;
}

void PRESWriterHistoryDriver_removeFilteredReaderFromInstance(PRESWriterHistoryDriver *self,
                                                              HUVA_WriterHistory_Instance *,
                                                              PRESWriterHistoryDriverFilteredReaderNode *node)
{
    REDAInlineList_removeNodeEA(&node->node);
    memset(&node->node, 0, sizeof(node->node));
    if (self->filteredReaderNodePool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->filteredReaderNodePool, node);
    }
}

void PRESWriterHistoryDriver_removeAllFilteredReadersFromInstance(PRESWriterHistoryDriver *self,
                                                                  HUVA_WriterHistory_Instance *instance)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&instance->filteredReaders);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESWriterHistoryDriver_removeFilteredReaderFromInstance(self, instance,
                                                                 (PRESWriterHistoryDriverFilteredReaderNode *)node);
        node = next;
    }
}

#include <string.h>

#include "cdr/Stream.h"
#include "pres/common/TypePlugin.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* The instance, removal, replacement and acknowledgement callbacks of the callback record. */

int32_t PRESWriterHistoryDriver_initializeInstance(const HUVA_WriterHistory_Callbacks *callbacks,
                                                   HUVA_WriterHistory_Instance *instance, int32_t initialize,
                                                   const void *keySample)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    if (!initialize) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    QELBool keepKey = (self->keyKind == PRES_TYPEPLUGIN_GET_KEY ||
                       (self->keyKind == PRES_TYPEPLUGIN_USER_KEY && !self->property.disableSerializeKeyInDispose))
                          ? QEL_TRUE
                          : QEL_FALSE;
    if (keySample != nullptr && keepKey && instance->keyData != nullptr) {
        QELCdrStream *stream = self->stream;
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            REDABuffer *key = &instance->keyData[i];
            uint16_t encapsulationId = self->encapsulations[i].encapsulationId;
            QELCdrStream_setBuffer(stream, key->pointer, key->length);
            QELCdrStream_setEndianness(stream, 1);
            stream->encapsulationOptions = 0;
            stream->zeroPadding = 1;
            if (key->pointer == nullptr || self->typePlugin->serialize_key == nullptr ||
                !self->typePlugin->serialize_key(self->endpointData, keySample, stream, QEL_TRUE, encapsulationId,
                                                 QEL_TRUE, self->endpointPluginQos)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SERIALIZE_ERROR_sssd, "key",
                        PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self),
                        (int)encapsulationId);
                return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
            }
            key->length = (int32_t)(stream->currentPosition - stream->bufferStart);
        }
    }
    REDAInlineList_init(&instance->filteredReaders);
    instance->filterGeneration = 0;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_finalizeInstance(const HUVA_WriterHistory_Callbacks *callbacks,
                                                 HUVA_WriterHistory_Instance *instance)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    REDAInlineListNode *node = REDAInlineList_getFirst(&instance->filteredReaders);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        if (self->filteredReaderNodePool != nullptr) {
            REDAFastBufferPool_returnBuffer(self->filteredReaderNodePool, node);
        }
        node = next;
    }
    instance->filterGeneration = 0;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_onRemoveSample(const HUVA_WriterHistory_Callbacks *callbacks, void *removedSample)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    /* The record is the sample's cookie: its first word, the length, tells whether there is anything to release. */
    if (removedSample != nullptr && static_cast<const REDABuffer *>(removedSample)->length != 0 &&
        self->typePlugin != nullptr && self->typePlugin->on_sample_removed != nullptr) {
        self->typePlugin->on_sample_removed(self->endpointData, removedSample);
    }
    if (self->listener.onSampleRemoved == nullptr) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    if (!self->listener.onSampleRemoved(&self->listener, removedSample, self->listenerContext.listenerData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "onSampleRemoved");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_onReplaceInstance(const HUVA_WriterHistory_Callbacks *callbacks,
                                                  HUVA_WriterHistory_Instance *instance)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    if (self->listener.onInstanceReplaced == nullptr) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    if (!self->listener.onInstanceReplaced(&self->listener, instance, self->listenerContext.listenerData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "onInstanceReplaced");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_onApplicationAcknowledgement(
    const HUVA_WriterHistory_Callbacks *callbacks, const MIGRtpsGuid *virtualWriterGuid,
    const REDASequenceNumber *virtualSn, const REDABuffer *cookie, const REDABuffer *responseData, int32_t responseFlag,
    void *remoteReader, int32_t sessionIndex, HUVA_WriterHistory_Sample *sessionSample, REDAWorker *worker)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    if (self->listener.onApplicationAcknowledgement == nullptr) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    QELBool hasResponse =
        (responseFlag != 0 && responseData != nullptr && responseData->length != 0) ? QEL_TRUE : QEL_FALSE;
    if (!hasResponse && !self->property.notifyEveryAppAck) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    static const REDABuffer kEmptyCookie = {0, nullptr};
    if (!self->listener.onApplicationAcknowledgement(
            &self->listener, virtualWriterGuid, virtualSn, cookie != nullptr ? cookie : &kEmptyCookie, responseData,
            responseFlag, remoteReader, sessionIndex, sessionSample, self->listenerContext.listenerData, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "onApplicationAcknowledgement");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_getMaxSerializedSize(const HUVA_WriterHistory_Callbacks *callbacks, uint32_t *size,
                                                     const void *sample)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    uint32_t largest = 0;
    if (self->typePlugin != nullptr && self->typePlugin->get_serialized_sample_size != nullptr) {
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            uint32_t one = self->typePlugin->get_serialized_sample_size(
                self->endpointData, QEL_TRUE, self->encapsulations[i].encapsulationId, 0, sample);
            if (one > largest) {
                largest = one;
            }
        }
    }
    *size = largest;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

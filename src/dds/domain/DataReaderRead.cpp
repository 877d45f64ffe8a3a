#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/TopicDescription.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/ReturnCode.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsReader.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* 0xffff is any state; other masks keep the state bits of their kind. */
int32_t DDS_DataReader_stateMaskI(DDS_UnsignedLong mask, DDS_UnsignedLong bits)
{
    return mask == DDS_ANY_STATE_MASK ? -1 : (int32_t)(mask & bits);
}

struct DDS_DataReaderReadArguments {
    DDS_Boolean *isLoan;
    void ***receivedData;
    DDS_Long *dataCount;
    DDS_SampleInfoSeq *infoSeq;
    DDS_Long dataSeqLength;
    DDS_Long dataSeqMaximum;
    DDS_Boolean dataSeqOwned;
    void *copyBuffer;
    DDS_Long elementSize;
    DDS_Long maxSamples;
};

/* Steps shared by every read: arguments, state, sequences, legality, then the loan or copy decision. */
DDS_ReturnCode_t DDS_DataReader_prepareReadI(DDS_DataReader *self, const DDS_DataReaderReadArguments &a,
                                             int32_t *maximum, REDAWorker **worker)
{
    const char *missing = a.receivedData == nullptr ? "received_data"
                          : a.dataCount == nullptr  ? "data_count"
                          : a.isLoan == nullptr     ? "is_loan"
                          : a.infoSeq == nullptr    ? "info_seq"
                                                    : nullptr;
    if (missing != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    const DDS_Long infoMaximum = DDS_SampleInfoSeq_get_maximum(a.infoSeq);
    const bool infoOwned = DDS_SampleInfoSeq_has_ownership(a.infoSeq) != 0;
    if (DDS_SampleInfoSeq_get_length(a.infoSeq) != a.dataSeqLength || infoMaximum != a.dataSeqMaximum ||
        infoOwned != (a.dataSeqOwned != 0) ||
        (a.dataSeqMaximum > 0 && (!infoOwned || !a.dataSeqOwned || a.maxSamples > a.dataSeqMaximum))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   *worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (a.dataSeqMaximum == 0) {
        *a.isLoan = DDS_BOOLEAN_TRUE;
        *maximum = a.maxSamples;
    } else {
        if (a.copyBuffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "data_seq_contiguous_buffer_for_copy");
            return DDS_RETCODE_BAD_PARAMETER;
        }
        *a.isLoan = DDS_BOOLEAN_FALSE;
        *maximum = a.maxSamples == -1 ? a.dataSeqMaximum : a.maxSamples;
    }
    return DDS_RETCODE_OK;
}

/*
 * Into the application's elements the queue copies each sample before it marks it read or takes it, so that a copy
 * that fails for want of memory leaves the samples it did not copy in the reader; null on loan.
 */
PRESReaderQueueSampleCopy *DDS_DataReader_copyOfI(const DDS_DataReaderReadArguments &a, PRESReaderQueueSampleCopy *copy)
{
    if (*a.isLoan) {
        return nullptr;
    }
    memset(copy, 0, sizeof(*copy));
    copy->destination = static_cast<char *>(a.copyBuffer);
    copy->elementSize = a.elementSize;
    return copy;
}

/*
 * Hands what the queue lent to the caller: a loan tied by the read token, or the copies it made with the loan
 * returned. A copy that failed before any sample was copied fails the call; after some, the call gives those.
 */
DDS_ReturnCode_t DDS_DataReader_deliverI(DDS_DataReader *self, const DDS_DataReaderReadArguments &a, void **samples,
                                         int32_t sampleCount, PRESReaderQueueSampleInfo **infos, int32_t infoCount,
                                         const PRESReaderQueueSampleCopy *copy, REDAWorker *worker)
{
    *a.dataCount = sampleCount;
    *a.receivedData = samples;
    if (sampleCount == 0) {
        DDS_SampleInfoSeq_set_length(a.infoSeq, 0);
        if (samples != nullptr || infos != nullptr) {
            PRESPsReader_finish(self->presentation_reader, samples, sampleCount, infos, infoCount, QEL_FALSE, worker);
        }
        return copy != nullptr && copy->failed ? DDS_RETCODE_ERROR : DDS_RETCODE_NO_DATA;
    }
    if (*a.isLoan) {
        if (!DDS_SampleInfoSeq_loan_discontiguous(a.infoSeq, reinterpret_cast<DDS_SampleInfo **>(infos), infoCount,
                                                  infoCount)) {
            PRESPsReader_finish(self->presentation_reader, samples, sampleCount, infos, infoCount, QEL_FALSE, worker);
            *a.dataCount = 0;
            *a.receivedData = nullptr;
            return DDS_RETCODE_ERROR;
        }
        DDS_SampleInfoSeq_set_read_tokenI(a.infoSeq, self, samples);
        return DDS_RETCODE_OK;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!DDS_SampleInfoSeq_set_length(a.infoSeq, infoCount)) {
        result = DDS_RETCODE_ERROR;
    } else {
        for (int32_t i = 0; i < infoCount; ++i) {
            DDS_SampleInfo *element = DDS_SampleInfoSeq_get_reference(a.infoSeq, i);
            if (element == nullptr) {
                result = DDS_RETCODE_ERROR;
                continue;
            }
            memcpy(element, infos[i], sizeof(*element));
        }
    }
    PRESPsReader_finish(self->presentation_reader, samples, sampleCount, infos, infoCount, QEL_TRUE, worker);
    *a.receivedData = nullptr;
    return result;
}

const char *DDS_InstanceHandle_protectionNameI(const DDS_InstanceHandle_t *handle)
{
    return handle->kind == 2 || handle->kind == 4 ? "Secure" : "Non-Secure";
}

const char *DDS_InstanceHandle_encodingNameI(const DDS_InstanceHandle_t *handle)
{
    return handle->kind == 3 || handle->kind == 4 ? "xcdr2" : "xcdr";
}

} // namespace

DDS_ReturnCode_t DDS_DataReader_read_or_take_untypedI(DDS_DataReader *self, DDS_Boolean *isLoan, void ***receivedData,
                                                      DDS_Long *dataCount, DDS_SampleInfoSeq *infoSeq,
                                                      DDS_Long dataSeqLength, DDS_Long dataSeqMaximum,
                                                      DDS_Boolean dataSeqOwned, void *copyBuffer, DDS_Long elementSize,
                                                      DDS_Long maxSamples, DDS_UnsignedLong sampleStates,
                                                      DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates,
                                                      DDS_Boolean take)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_DataReaderReadArguments a = {isLoan,         receivedData, dataCount,  infoSeq,     dataSeqLength,
                                           dataSeqMaximum, dataSeqOwned, copyBuffer, elementSize, maxSamples};
    int32_t maximum = 0;
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataReader_prepareReadI(self, a, &maximum, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    void **samples = nullptr;
    int32_t sampleCount = 0;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t infoCount = 0;
    const int32_t s = DDS_DataReader_stateMaskI(sampleStates, 0x3u);
    const int32_t v = DDS_DataReader_stateMaskI(viewStates, 0x3u);
    const int32_t i = DDS_DataReader_stateMaskI(instanceStates, 0x7u);
    PRESReaderQueueSampleCopy copyStorage;
    PRESReaderQueueSampleCopy *copy = DDS_DataReader_copyOfI(a, &copyStorage);
    const QELBool done = PRESPsReader_readOrTakeI(self->presentation_reader, nullptr, &samples, &sampleCount, &infos,
                                                  &infoCount, maximum, s, v, i, take ? QEL_TRUE : QEL_FALSE,
                                                  PRES_PS_READER_QUEUE_SELECTION_ALL, -1, copy, worker);
    if (!done) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_DataReader_deliverI(self, a, samples, sampleCount, infos, infoCount, copy, worker);
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_instance_untypedI(
    DDS_DataReader *self, DDS_Boolean *isLoan, void ***receivedData, DDS_Long *dataCount, DDS_SampleInfoSeq *infoSeq,
    DDS_Long dataSeqLength, DDS_Long dataSeqMaximum, DDS_Boolean dataSeqOwned, void *copyBuffer, DDS_Long elementSize,
    DDS_Long maxSamples, const DDS_InstanceHandle_t *handle, const DDS_GUID_t *topicQueryGuid,
    DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates, DDS_Boolean take)
{
    if (self == nullptr || handle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "a_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (handle->kind != 0 && handle->kind != 1) {
        /* A reader names its instances by the plain kind, whatever hashes its keys: no other kind is its own. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_HANDLE_UNEXPECTED_sss, "a_handle",
                DDS_InstanceHandle_protectionNameI(handle), DDS_InstanceHandle_encodingNameI(handle));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_DataReaderReadArguments a = {isLoan,         receivedData, dataCount,  infoSeq,     dataSeqLength,
                                           dataSeqMaximum, dataSeqOwned, copyBuffer, elementSize, maxSamples};
    const char *missing = receivedData == nullptr ? "received_data"
                          : dataCount == nullptr  ? "data_count"
                          : isLoan == nullptr     ? "is_loan"
                          : infoSeq == nullptr    ? "info_seq"
                                                  : nullptr;
    if (missing != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_Long keyKind = 0;
    const DDS_ReturnCode_t keyResult = DDS_TopicDescription_get_key_kind(self->topic_description, &keyKind);
    if (keyResult != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
        return keyResult;
    }
    PRESReaderQueueSampleInfoHandle instance;
    memset(&instance, 0, sizeof(instance));
    memcpy(instance.value, handle->value, sizeof(instance.value));
    instance.length = handle->length;
    instance.isValid = handle->kind != 0 ? 1 : 0;
    if (keyKind != 0 && handle->kind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "a_handle (NIL)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* The one instance of an unkeyed topic is named by the handle its samples carry, or by nil as it was before. */
    if (keyKind == 0 && handle->kind != 0 && !PRESPsReaderQueue_namesInstance(&instance)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "a_handle (not the instance of an unkeyed topic)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    int32_t maximum = 0;
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataReader_prepareReadI(self, a, &maximum, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    MIGRtpsGuid queryGuid;
    memset(&queryGuid, 0, sizeof(queryGuid));
    if (topicQueryGuid != nullptr) {
        DDS_GUID_to_presentation_guidI(topicQueryGuid, &queryGuid);
    }
    void **samples = nullptr;
    int32_t sampleCount = 0;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t infoCount = 0;
    int32_t reason = 0;
    const int32_t s = DDS_DataReader_stateMaskI(sampleStates, 0x3u);
    const int32_t v = DDS_DataReader_stateMaskI(viewStates, 0x3u);
    const int32_t i = DDS_DataReader_stateMaskI(instanceStates, 0x7u);
    const MIGRtpsGuid *queryArgument = topicQueryGuid != nullptr ? &queryGuid : nullptr;
    PRESReaderQueueSampleCopy copyStorage;
    PRESReaderQueueSampleCopy *copy = DDS_DataReader_copyOfI(a, &copyStorage);
    const QELBool done = PRESPsReader_readOrTakeInstanceI(
        self->presentation_reader, nullptr, &reason, &samples, &sampleCount, &infos, &infoCount, maximum, &instance,
        queryArgument, s, v, i, take ? QEL_TRUE : QEL_FALSE, PRES_PS_READER_QUEUE_SELECTION_ALL, -1, copy, worker);
    if (!done) {
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    return DDS_DataReader_deliverI(self, a, samples, sampleCount, infos, infoCount, copy, worker);
}

DDS_ReturnCode_t DDS_DataReader_return_loan_untypedI(DDS_DataReader *self, void **loanedSamples, DDS_Long sampleCount,
                                                     DDS_SampleInfoSeq *infoSeq)
{
    if (self == nullptr || infoSeq == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "info_seq");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    void *tokenReader = nullptr;
    void *tokenSamples = nullptr;
    DDS_SampleInfoSeq_get_read_tokenI(infoSeq, &tokenReader, &tokenSamples);
    if (tokenReader != self || tokenSamples != loanedSamples) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_PRECONDITION_NOT_MET);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    PRESReaderQueueSampleInfo **infos =
        reinterpret_cast<PRESReaderQueueSampleInfo **>(DDS_SampleInfoSeq_get_discontiguous_bufferI(infoSeq));
    const DDS_Long infoCount = DDS_SampleInfoSeq_get_maximum(infoSeq);
    if (!DDS_SampleInfoSeq_unloan(infoSeq)) {
        return DDS_RETCODE_ERROR;
    }
    DDS_SampleInfoSeq_set_read_tokenI(infoSeq, nullptr, nullptr);
    PRESPsReader_finish(self->presentation_reader, loanedSamples, sampleCount, infos, infoCount, QEL_TRUE, worker);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataReader_read_or_take_next_instance_untypedI(
    DDS_DataReader *self, DDS_Boolean *isLoan, void ***receivedData, DDS_Long *dataCount, DDS_SampleInfoSeq *infoSeq,
    DDS_Long dataSeqLength, DDS_Long dataSeqMaximum, DDS_Boolean dataSeqOwned, void *copyBuffer, DDS_Long elementSize,
    DDS_Long maxSamples, const DDS_InstanceHandle_t *previousHandle, DDS_UnsignedLong sampleStates,
    DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates, DDS_Boolean take)
{
    if (self == nullptr || previousHandle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "previous_handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (previousHandle->kind != 0 && previousHandle->kind != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_HANDLE_UNEXPECTED_sss, "previous_handle",
                DDS_InstanceHandle_protectionNameI(previousHandle), DDS_InstanceHandle_encodingNameI(previousHandle));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_DataReaderReadArguments a = {isLoan,         receivedData, dataCount,  infoSeq,     dataSeqLength,
                                           dataSeqMaximum, dataSeqOwned, copyBuffer, elementSize, maxSamples};
    int32_t maximum = 0;
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataReader_prepareReadI(self, a, &maximum, &worker);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    PRESReaderQueueSampleInfoHandle previous;
    memset(&previous, 0, sizeof(previous));
    memcpy(previous.value, previousHandle->value, sizeof(previous.value));
    previous.length = previousHandle->length;
    previous.isValid = previousHandle->kind != 0 ? 1 : 0;
    void **samples = nullptr;
    int32_t sampleCount = 0;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t infoCount = 0;
    const int32_t s = DDS_DataReader_stateMaskI(sampleStates, 0x3u);
    const int32_t v = DDS_DataReader_stateMaskI(viewStates, 0x3u);
    const int32_t i = DDS_DataReader_stateMaskI(instanceStates, 0x7u);
    PRESReaderQueueSampleCopy copyStorage;
    PRESReaderQueueSampleCopy *copy = DDS_DataReader_copyOfI(a, &copyStorage);
    const QELBool done = PRESPsReader_readOrTakeNextInstanceI(
        self->presentation_reader, nullptr, &samples, &sampleCount, &infos, &infoCount, maximum, &previous, s, v, i,
        take ? QEL_TRUE : QEL_FALSE, PRES_PS_READER_QUEUE_SELECTION_ALL, -1, copy, worker);
    if (!done) {
        return DDS_RETCODE_ERROR;
    }
    return DDS_DataReader_deliverI(self, a, samples, sampleCount, infos, infoCount, copy, worker);
}

DDS_ReturnCode_t DDS_DataReader_get_key_value_untypedI(DDS_DataReader *self, void *keyHolder,
                                                       const DDS_InstanceHandle_t *handle)
{
    if (self == nullptr || keyHolder == nullptr || handle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (keyHolder == nullptr ? "key_holder" : "handle (NULL)"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (handle->kind != 0 && handle->kind != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_HANDLE_UNEXPECTED_sss, "handle",
                DDS_InstanceHandle_protectionNameI(handle), DDS_InstanceHandle_encodingNameI(handle));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_Long keyKind = 0;
    const DDS_ReturnCode_t keyResult = DDS_TopicDescription_get_key_kind(self->topic_description, &keyKind);
    if (keyResult != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
        return keyResult;
    }
    if (keyKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "get key for unkeyed type");
        return DDS_RETCODE_OK;
    }
    if (handle->kind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "handle (NIL)");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    PRESReaderQueueSampleInfoHandle instance;
    memset(&instance, 0, sizeof(instance));
    memcpy(instance.value, handle->value, sizeof(instance.value));
    instance.length = handle->length;
    instance.isValid = 1;
    int32_t reason = 0;
    if (!PRESPsReader_getReaderKey(self->presentation_reader, &reason, keyHolder, &instance, worker)) {
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    return DDS_RETCODE_OK;
}

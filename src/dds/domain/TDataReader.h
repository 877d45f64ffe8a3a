#ifndef QEL_DDS_DOMAIN_TDATAREADER_H
#define QEL_DDS_DOMAIN_TDATAREADER_H

#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/qos/TopicDescription.h"

/*
 * The typed reader over the untyped read and take: one instance per sample type T with its sequence Seq. An
 * instance is a constant record naming the type and its sequence operations; the typed operations of that type
 * forward to these with it.
 */
template <typename T, typename Seq>
struct TDataReaderType {
    const char *typeName; /* the endpoint type name a reader's topic must have */
    DDS_Long (*get_length)(Seq *self);
    DDS_Long (*get_maximum)(Seq *self);
    DDS_Boolean (*has_ownership)(Seq *self);
    T *(*get_contiguous_buffer)(Seq *self);
    T **(*get_discontiguous_buffer)(Seq *self);
    DDS_Boolean (*set_length)(Seq *self, DDS_Long length);
    DDS_Boolean (*loan_discontiguous)(Seq *self, T **buffer, DDS_Long length, DDS_Long maximum);
    DDS_Boolean (*unloan)(Seq *self);
};

#define TDATAREADER_TYPE(T, SEQ, TYPE_NAME)                                                                \
    {                                                                                                      \
        TYPE_NAME, SEQ##_get_length, SEQ##_get_maximum, SEQ##_has_ownership, SEQ##_get_contiguous_bufferI, \
            SEQ##_get_discontiguous_bufferI, SEQ##_set_length, SEQ##_loan_discontiguous, SEQ##_unloan      \
    }

/* The template's log sites, in one unit: "ERROR: Bad parameter: %s\n" with the name, and "!unloan sequence\n". */
void TDataReader_log_bad_parameterI(const char *name);
void TDataReader_log_unloan_failureI(void);

/* The reader when its topic's endpoint type is T's; NULL (logged) otherwise. */
template <typename T, typename Seq>
DDS_DataReader *TDataReader_narrow(const TDataReaderType<T, Seq> &type, DDS_DataReader *reader)
{
    if (reader == nullptr) {
        TDataReader_log_bad_parameterI("null reader");
        return nullptr;
    }
    const char *name = reader->topic_description != nullptr
                           ? DDS_TopicDescription_get_endpoint_type_name(reader->topic_description)
                           : nullptr;
    if (name == nullptr || strcmp(name, type.typeName) != 0) {
        TDataReader_log_bad_parameterI("wrong type reader");
        return nullptr;
    }
    return reader;
}

/* Which untyped read runs: all samples, one instance, or the instance after one. */
enum class TDataReaderSelection { All, Instance, NextInstance };

/* The shared body: the untyped read with the sequence's shape, then the copies counted or the loan lent to it. */
template <typename T, typename Seq>
DDS_ReturnCode_t TDataReader_read_or_take_selectedI(const TDataReaderType<T, Seq> &type, DDS_DataReader *self,
                                                    Seq *receivedData, DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                                    TDataReaderSelection selection, const DDS_InstanceHandle_t *handle,
                                                    DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                                                    DDS_UnsignedLong instanceStates, DDS_Boolean take)
{
    if (receivedData == nullptr) {
        TDataReader_log_bad_parameterI("received_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **samples = nullptr;
    DDS_Long count = 0;
    const DDS_Long length = type.get_length(receivedData);
    const DDS_Long maximum = type.get_maximum(receivedData);
    const DDS_Boolean owned = type.has_ownership(receivedData);
    void *buffer = maximum > 0 ? type.get_contiguous_buffer(receivedData) : nullptr;
    const DDS_Long size = (DDS_Long)sizeof(T);
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    switch (selection) {
    case TDataReaderSelection::All:
        result = DDS_DataReader_read_or_take_untypedI(self, &isLoan, &samples, &count, infoSeq, length, maximum, owned,
                                                      buffer, size, maxSamples, sampleStates, viewStates,
                                                      instanceStates, take);
        break;
    case TDataReaderSelection::Instance:
        result = DDS_DataReader_read_or_take_instance_untypedI(self, &isLoan, &samples, &count, infoSeq, length,
                                                               maximum, owned, buffer, size, maxSamples, handle,
                                                               nullptr, sampleStates, viewStates, instanceStates, take);
        break;
    case TDataReaderSelection::NextInstance:
        result = DDS_DataReader_read_or_take_next_instance_untypedI(self, &isLoan, &samples, &count, infoSeq, length,
                                                                    maximum, owned, buffer, size, maxSamples, handle,
                                                                    sampleStates, viewStates, instanceStates, take);
        break;
    }
    if (result == DDS_RETCODE_NO_DATA) {
        type.set_length(receivedData, 0);
        return result;
    }
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!isLoan) {
        return type.set_length(receivedData, count) ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    if (!type.loan_discontiguous(receivedData, reinterpret_cast<T **>(samples), count, count)) {
        /* The sequence cannot hold the loan: it goes back at once. */
        DDS_DataReader_return_loan_untypedI(self, samples, count, infoSeq);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

template <typename T, typename Seq>
DDS_ReturnCode_t TDataReader_read_or_take(const TDataReaderType<T, Seq> &type, DDS_DataReader *self, Seq *receivedData,
                                          DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                          DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                                          DDS_UnsignedLong instanceStates, DDS_Boolean take)
{
    return TDataReader_read_or_take_selectedI(type, self, receivedData, infoSeq, maxSamples, TDataReaderSelection::All,
                                              nullptr, sampleStates, viewStates, instanceStates, take);
}

template <typename T, typename Seq>
DDS_ReturnCode_t TDataReader_read_or_take_instanceI(const TDataReaderType<T, Seq> &type, DDS_DataReader *self,
                                                    Seq *receivedData, DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                                    const DDS_InstanceHandle_t *handle, DDS_UnsignedLong sampleStates,
                                                    DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates,
                                                    DDS_Boolean take)
{
    return TDataReader_read_or_take_selectedI(type, self, receivedData, infoSeq, maxSamples,
                                              TDataReaderSelection::Instance, handle, sampleStates, viewStates,
                                              instanceStates, take);
}

template <typename T, typename Seq>
DDS_ReturnCode_t
TDataReader_read_or_take_next_instanceI(const TDataReaderType<T, Seq> &type, DDS_DataReader *self, Seq *receivedData,
                                        DDS_SampleInfoSeq *infoSeq, DDS_Long maxSamples,
                                        const DDS_InstanceHandle_t *previousHandle, DDS_UnsignedLong sampleStates,
                                        DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates, DDS_Boolean take)
{
    return TDataReader_read_or_take_selectedI(type, self, receivedData, infoSeq, maxSamples,
                                              TDataReaderSelection::NextInstance, previousHandle, sampleStates,
                                              viewStates, instanceStates, take);
}

/* Nothing is on loan when both sequences own their buffers: 0 without asking the reader. */
template <typename T, typename Seq>
DDS_ReturnCode_t TDataReader_return_loan(const TDataReaderType<T, Seq> &type, DDS_DataReader *self, Seq *receivedData,
                                         DDS_SampleInfoSeq *infoSeq)
{
    if (receivedData == nullptr) {
        TDataReader_log_bad_parameterI("received_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (type.has_ownership(receivedData) && infoSeq != nullptr && DDS_SampleInfoSeq_has_ownership(infoSeq)) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t result = DDS_DataReader_return_loan_untypedI(
        self, reinterpret_cast<void **>(type.get_discontiguous_buffer(receivedData)), type.get_maximum(receivedData),
        infoSeq);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!type.unloan(receivedData)) {
        TDataReader_log_unloan_failureI();
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

#endif

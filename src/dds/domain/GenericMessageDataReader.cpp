#include "dds/domain/GenericMessageDataReader.h"

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/TDataReader.h"

namespace {

const TDataReaderType<DDS_ParticipantGenericMessage, DDS_ParticipantGenericMessageSeq> kGenericMessageReader =
    TDATAREADER_TYPE(DDS_ParticipantGenericMessage, DDS_ParticipantGenericMessageSeq,
                     DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME);

} // namespace

DDS_DataReader *DDS_ParticipantGenericMessageDataReader_narrow(DDS_DataReader *reader)
{
    return TDataReader_narrow(kGenericMessageReader, reader);
}

DDS_ReturnCode_t DDS_ParticipantGenericMessageDataReader_take(
    DDS_DataReader *self, DDS_ParticipantGenericMessageSeq *receivedData, DDS_SampleInfoSeq *infoSeq,
    DDS_Long maxSamples, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates)
{
    return TDataReader_read_or_take(kGenericMessageReader, self, receivedData, infoSeq, maxSamples, sampleStates,
                                    viewStates, instanceStates, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_ParticipantGenericMessageDataReader_return_loan(DDS_DataReader *self,
                                                                     DDS_ParticipantGenericMessageSeq *receivedData,
                                                                     DDS_SampleInfoSeq *infoSeq)
{
    return TDataReader_return_loan(kGenericMessageReader, self, receivedData, infoSeq);
}

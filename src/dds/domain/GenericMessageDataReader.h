#ifndef QEL_DDS_DOMAIN_GENERICMESSAGEDATAREADER_H
#define QEL_DDS_DOMAIN_GENERICMESSAGEDATAREADER_H

#include "dds/domain/DataReader.h"
#include "dds/qos/GenericMessage.h"

/* The typed reader of the participant generic message type, over the untyped read and take. */
DDS_DataReader *DDS_ParticipantGenericMessageDataReader_narrow(DDS_DataReader *reader);
DDS_ReturnCode_t DDS_ParticipantGenericMessageDataReader_take(
    DDS_DataReader *self, DDS_ParticipantGenericMessageSeq *receivedData, DDS_SampleInfoSeq *infoSeq,
    DDS_Long maxSamples, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates, DDS_UnsignedLong instanceStates);
/* Nothing is on loan when both sequences own their buffers: 0 at once. */
DDS_ReturnCode_t DDS_ParticipantGenericMessageDataReader_return_loan(DDS_DataReader *self,
                                                                     DDS_ParticipantGenericMessageSeq *receivedData,
                                                                     DDS_SampleInfoSeq *infoSeq);

#endif

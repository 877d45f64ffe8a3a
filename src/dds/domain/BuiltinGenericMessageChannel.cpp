#include <string.h>

#include "dds/domain/BuiltinGenericMessage.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Subscriber.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/TopicDescription.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

constexpr size_t kGmGuidPrefixLength = 12;

bool isGenericMessageReader(DDS_DataReader *reader)
{
    const char *typeName = reader != nullptr && reader->topic_description != nullptr
                               ? DDS_TopicDescription_get_endpoint_type_name(reader->topic_description)
                               : nullptr;
    return typeName != nullptr && strcmp(typeName, DDS_PARTICIPANT_GENERIC_MESSAGE_TYPE_NAME) == 0;
}

/* Tokens and handshakes speak for the participant that sends them, never for another one. */
bool isFromItsWriter(const DDS_ParticipantGenericMessage *message, const DDS_SampleInfo *info)
{
    return memcmp(message->message_identity.source_guid.value, info->publication_handle.value, kGmGuidPrefixLength) ==
           0;
}

} // namespace

DDS_Boolean DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(DDS_DomainParticipant *participant,
                                                                         DDS_DataReader *,
                                                                         DDS_ParticipantGenericMessageSeq *messages,
                                                                         DDS_SampleInfoSeq *infos)
{
    DDS_Boolean result = DDS_BOOLEAN_TRUE;
    const DDS_Long count = DDS_ParticipantGenericMessageSeq_get_length(messages);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(infos, i);
        if (info == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "info");
            return DDS_BOOLEAN_FALSE;
        }
        const DDS_ParticipantGenericMessage *message = DDS_ParticipantGenericMessageSeq_get_reference(messages, i);
        if (message == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "message");
            return DDS_BOOLEAN_FALSE;
        }
        if (!info->valid_data) {
            continue;
        }
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
        if (presentation == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "presentation participant");
            return DDS_BOOLEAN_FALSE;
        }
        REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
        if (worker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker");
            return DDS_BOOLEAN_FALSE;
        }
        if (!isFromItsWriter(message, info)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_BUILTIN_LOG_FOREIGN_SENDER_s, "participant generic message");
            continue;
        }
        const DDS_Long kind = DDS_ParticipantGenericMessage_kind_of_classI(message->message_class_id);
        int32_t status = 0;
        result = PRESParticipant_dispatchBuiltinChannelSample(
                     presentation, &status, DDS_PARTICIPANT_GENERIC_MESSAGE_TOPIC_NAME, kind, 0, message, info, worker)
                     ? DDS_BOOLEAN_TRUE
                     : DDS_BOOLEAN_FALSE;
    }
    return result;
}

void DDS_ParticipantGenericMessageListener_onDataAvailable(void *, DDS_DataReader *reader)
{
    if (!isGenericMessageReader(reader)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "narrow reader");
        return;
    }
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **samples = nullptr;
    DDS_Long count = 0;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
        reader, &isLoan, &samples, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr,
        (DDS_Long)sizeof(DDS_ParticipantGenericMessage), DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
        DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE);
    if (result != DDS_RETCODE_OK) {
        if (result != DDS_RETCODE_NO_DATA) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "take");
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return;
    }
    DDS_ParticipantGenericMessageSeq messages = DDS_SEQUENCE_INITIALIZER;
    DDS_Subscriber *subscriber = DDS_DataReader_get_subscriber(reader);
    DDS_DomainParticipant *participant = subscriber != nullptr ? DDS_Subscriber_get_participant(subscriber) : nullptr;
    if (!DDS_ParticipantGenericMessageSeq_loan_discontiguous(
            &messages, reinterpret_cast<DDS_ParticipantGenericMessage **>(samples), count, count) ||
        !DDS_DomainParticipantGenericMessageDispatcher_dispatchSample(participant, reader, &messages, &infos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "dispatch participant generic message");
    }
    DDS_ParticipantGenericMessageSeq_unloan(&messages);
    if (DDS_DataReader_return_loan_untypedI(reader, samples, count, &infos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "return loan");
    }
    DDS_ParticipantGenericMessageSeq_finalize(&messages);
    DDS_SampleInfoSeq_finalize(&infos);
}

#include <string.h>

#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinServiceRequestChannel.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

constexpr DDS_Long kSrReadSampleState = 1;
constexpr DDS_Long kSrAliveInstanceState = 1;
constexpr DDS_Long kSrDisposedInstanceState = 2;
constexpr DDS_Long kSrNoWritersInstanceState = 4;
constexpr DDS_Long kSrDisposeKind = 1;
constexpr DDS_Long kSrUnregisterKind = 2;
constexpr int32_t kSrOutOfResourcesStatus = 0x20d1003;
constexpr size_t kSrGuidPrefixLength = 12;

/* The user's "DDSServiceRequest" reader in the builtin subscriber, or NULL when either is missing. */
DDS_DataReader *userServiceRequestReader(DDS_DomainParticipant *participant)
{
    DDS_Builtin *builtin = &participant->builtin;
    if (DDS_Builtin_get_subscriberI(builtin, DDS_BUILTIN_SUBSCRIBER_KIND) == nullptr) {
        return nullptr;
    }
    return DDS_Builtin_lookup_datareaderI(builtin, DDS_SERVICE_REQUEST_TOPIC_NAME);
}

DDS_DomainParticipant *participantOf(DDS_DataReader *reader)
{
    DDS_Subscriber *subscriber = DDS_DataReader_get_subscriber(reader);
    return subscriber != nullptr ? DDS_Subscriber_get_participant(subscriber) : nullptr;
}

void writerGuidOf(const DDS_SampleInfo *info, DDS_GUID_t *guid)
{
    memcpy(guid->value, info->publication_handle.value, sizeof(guid->value));
}

/* Copies one request of the batch into the user's reader; false after logging. */
bool addSampleToUserReader(DDS_DataReader *internalReader, DDS_DataReader *userReader,
                           const DDS_DataWriterQos *writerQos, DDS_UnsignedLong serviceIdFilter,
                           const DDS_ServiceRequest *sample, const DDS_SampleInfo *info, DDS_ServiceRequest *keyHolder)
{
    if ((info->sample_state & kSrReadSampleState) != 0) {
        return true; /* copied on an earlier pass */
    }
    const DDS_ServiceRequest *request = sample;
    if (!info->valid_data && info->instance_state != kSrAliveInstanceState) {
        if (DDS_ServiceRequestDataReader_get_key_value(internalReader, keyHolder, &info->instance_handle) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key value");
            return false;
        }
        request = keyHolder;
    }
    if (serviceIdFilter != 0 && serviceIdFilter != (DDS_UnsignedLong)request->service_id) {
        return true;
    }
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    DDS_WriteParams_from_sample_infoI(&params, info);
    DDS_GUID_t writerGuid = {};
    writerGuidOf(info, &writerGuid);
    if (DDS_DataReader_assert_remote_writer_queue(userReader, &writerGuid, writerQos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "remote writer queue");
        return false;
    }
    if (info->valid_data) {
        if (DDS_ServiceRequestDataReader_add_sample_to_remote_writer_queue(userReader, request, &writerGuid, &params) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "sample to cache data reader");
            return false;
        }
    } else if (info->instance_state == kSrNoWritersInstanceState) {
        if (DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(userReader, &writerGuid, &params,
                                                                            kSrUnregisterKind) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "unregister to cache data reader");
            return false;
        }
    } else if (info->instance_state == kSrDisposedInstanceState) {
        if (DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(userReader, &writerGuid, &params,
                                                                            kSrDisposeKind) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "dispose to cache data reader");
            return false;
        }
    }
    return true;
}

/*
 * A peer reports reachability only of its own locators: a request naming
 * another participant than the one of its writer is not passed on.
 */
bool isForgedReachabilityRequest(const DDS_ServiceRequest *request, const DDS_SampleInfo *info)
{
    return request->service_id == DDS_SERVICE_ID_LOCATOR_REACHABILITY &&
           memcmp(request->instance_id.value, info->publication_handle.value, kSrGuidPrefixLength) != 0;
}

} // namespace

void DDS_WriteParams_from_sample_infoI(DDS_WriteParams_t *self, const DDS_SampleInfo *info)
{
    DDS_GUID_from_presentation_guidI(&info->original_virtual_writer_guid, &self->identity.writer_guid);
    self->identity.sequence_number.high = info->original_virtual_sequence_number.high;
    self->identity.sequence_number.low = info->original_virtual_sequence_number.low;
    DDS_GUID_from_presentation_guidI(&info->related_original_virtual_writer_guid,
                                     &self->related_sample_identity.writer_guid);
    self->related_sample_identity.sequence_number.high = info->related_original_virtual_sequence_number.high;
    self->related_sample_identity.sequence_number.low = info->related_original_virtual_sequence_number.low;
    self->source_timestamp = info->source_timestamp;
    self->handle = info->instance_handle;
    self->flag = info->flag;
    DDS_GUID_from_presentation_guidI(&info->source_guid, &self->source_guid);
    DDS_GUID_from_presentation_guidI(&info->related_source_guid, &self->related_source_guid);
    DDS_GUID_from_presentation_guidI(&info->related_subscription_guid, &self->related_reader_guid);
    DDS_GUID_from_presentation_guidI(&info->topic_query_guid, &self->fourth_guid);
    self->words[0] = (DDS_Long)info->related_epoch[0];
    self->words[1] = (DDS_Long)info->related_epoch[1];
}

DDS_Boolean DDS_ServiceRequestChannel_addSamplesToUserReader(DDS_DataReader *reader, DDS_SampleInfoSeq *infos,
                                                             DDS_DomainParticipant *participant,
                                                             DDS_ServiceRequestSeq *samples)
{
    DDS_DataReader *userReader = userServiceRequestReader(participant);
    if (userReader == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_ServiceRequestDataReader_narrow(userReader) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "narrow cache data reader");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DataWriterQos writerQos = DDS_DataWriterQos_INITIALIZER;
    DDS_ServiceRequest keyHolder = {};
    bool ok = DDS_ServiceRequest_initialize(&keyHolder) != DDS_BOOLEAN_FALSE;
    if (!ok || !DDS_Builtin_get_service_request_datawriter_qosI(&participant->builtin, &writerQos, participant,
                                                                DDS_BOOLEAN_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "service request datawriter qos");
        ok = false;
    }
    const DDS_Long count = ok ? DDS_ServiceRequestSeq_get_length(samples) : 0;
    for (DDS_Long i = 0; ok && i < count; ++i) {
        const DDS_ServiceRequest *sample = DDS_ServiceRequestSeq_get_reference(samples, i);
        if (sample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "reference to DDS_ServiceRequest sample");
            ok = false;
            break;
        }
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(infos, i);
        if (info == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "SampleInfo reference");
            ok = false;
            break;
        }
        ok = addSampleToUserReader(reader, userReader, &writerQos, participant->builtin.service_id_filter, sample, info,
                                   &keyHolder);
    }
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_ServiceRequest_finalize(&keyHolder);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_ServiceRequestChannel_removeSampleFromReader(DDS_DataReader *reader, const DDS_InstanceHandle_t *handle)
{
    DDS_ServiceRequestSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_ReturnCode_t result =
        DDS_ServiceRequestDataReader_take_instance(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, handle,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK);
    bool ok = result == DDS_RETCODE_OK || result == DDS_RETCODE_NO_DATA;
    if (result == DDS_RETCODE_OK) {
        ok = DDS_ServiceRequestDataReader_return_loan(reader, &samples, &infos) == DDS_RETCODE_OK;
    }
    DDS_ServiceRequestSeq_finalize(&samples);
    DDS_SampleInfoSeq_finalize(&infos);
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(DDS_DomainParticipant *participant,
                                                                           DDS_Boolean *keep, DDS_DataReader *reader,
                                                                           DDS_ServiceRequestSeq *samples,
                                                                           DDS_SampleInfoSeq *infos)
{
    *keep = DDS_BOOLEAN_FALSE;
    DDS_Boolean result = DDS_BOOLEAN_TRUE;
    DDS_ServiceRequest keyHolder = {};
    DDS_ServiceRequest_initialize(&keyHolder);
    const DDS_Long count = DDS_ServiceRequestSeq_get_length(samples);
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(infos, i);
        const DDS_ServiceRequest *request = DDS_ServiceRequestSeq_get_reference(samples, i);
        if (!info->valid_data) {
            if (DDS_ServiceRequestDataReader_get_key_value(reader, &keyHolder, &info->instance_handle) !=
                DDS_RETCODE_OK) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_BUILTIN_LOG_FAILURE_s, "get ServiceRequest key");
                continue;
            }
            request = &keyHolder;
        }
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
        if (presentation == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "presentation participant");
            result = DDS_BOOLEAN_FALSE;
            break;
        }
        REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
        if (worker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker");
            result = DDS_BOOLEAN_FALSE;
            break;
        }
        if (isForgedReachabilityRequest(request, info)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_BUILTIN_LOG_FOREIGN_SENDER_s, "locator reachability request");
            continue;
        }
        int32_t status = 0;
        if (!PRESParticipant_dispatchBuiltinChannelSample(presentation, &status, DDS_SERVICE_REQUEST_TOPIC_NAME,
                                                          request->service_id, 0, request, info, worker)) {
            result = DDS_BOOLEAN_FALSE;
        }
        if (status == kSrOutOfResourcesStatus) {
            *keep = DDS_BOOLEAN_TRUE;
        }
    }
    DDS_ServiceRequest_finalize(&keyHolder);
    return result;
}

void DDS_ServiceRequest_onDataAvailable(void *, DDS_DataReader *reader)
{
    if (DDS_ServiceRequestDataReader_narrow(reader) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "narrow reader");
        return;
    }
    DDS_DomainParticipant *participant = participantOf(reader);
    DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
    int removed = 0;
    DDS_ServiceRequestSeq samples = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    for (;;) {
        const DDS_ReturnCode_t result =
            DDS_ServiceRequestDataReader_read_next_instance(reader, &samples, &infos, DDS_LENGTH_UNLIMITED, &previous,
                                                            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK);
        if (result == DDS_RETCODE_NO_DATA) {
            /* A pass that removed nothing would only find the same requests again. */
            if (removed < 1) {
                break;
            }
            previous = DDS_HANDLE_NIL;
            removed = 0;
            continue;
        }
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "take");
            break;
        }
        previous = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
        if (!DDS_ServiceRequestChannel_addSamplesToUserReader(reader, &infos, participant, &samples)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ADD_FAILURE_s, "samples to built-in ServiceRequest DataReader");
        }
        DDS_Boolean keep = DDS_BOOLEAN_FALSE;
        const DDS_Boolean dispatched = DDS_DomainParticipantRequestDispatcher_dispatchServiceRequests(
            participant, &keep, reader, &samples, &infos);
        if (DDS_ServiceRequestDataReader_return_loan(reader, &samples, &infos) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "return loan");
            break;
        }
        if (!dispatched && keep) {
            continue;
        }
        ++removed;
        DDS_ServiceRequestChannel_removeSampleFromReader(reader, &previous);
        if (!dispatched) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "dispatch service requests");
        }
    }
    DDS_ServiceRequestSeq_finalize(&samples);
    DDS_SampleInfoSeq_finalize(&infos);
}

void DDS_ServiceRequestChannel_onSubscriptionMatched(void *, DDS_DataReader *reader,
                                                     const DDS_SubscriptionMatchedStatus *status)
{
    if (status->current_count_change >= 0) {
        return;
    }
    DDS_DomainParticipant *participant = participantOf(reader);
    DDS_DataReader *userReader = participant != nullptr ? userServiceRequestReader(participant) : nullptr;
    if (userReader == nullptr) {
        return;
    }
    DDS_GUID_t writerGuid = {};
    memcpy(writerGuid.value, status->last_publication_handle.value, sizeof(writerGuid.value));
    const DDS_ReturnCode_t result = DDS_DataReader_delete_remote_writer_queue(userReader, &writerGuid);
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_DELETE_FAILED_s, "remote writer queue");
    }
}

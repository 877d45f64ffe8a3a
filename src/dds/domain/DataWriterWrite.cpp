#include <stddef.h>
#include <string.h>

#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/SampleInfo.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicDescription.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/Guid.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/qos/DataPolicies.h"
#include "log/CommonMessages.h"
#include "osapi/NtpTime.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsWriterBatch.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

#define DDS_DATAWRITER_REPRESENTATION_XCDR2 2
#define DDS_DATAWRITER_SECURITY_KEY_PROTECTED 0x20u
#define DDS_DATAWRITER_SECURITY_PROTECTED 0x10u

const DDS_SampleIdentity DDS_AUTO_SAMPLE_IDENTITY = {{{0}}, {-1, 0xFFFFFFFFu}};
const DDS_WriteParams_t DDS_WRITEPARAMS_DEFAULT = {
    DDS_BOOLEAN_FALSE,
    {{{0}}, {-1, 0xFFFFFFFFu}},
    {{{0}}, {-1, 0xFFFFFFFFu}},
    {-1, 0},
    DDS_COOKIE_DEFAULT,
    {{0}, 16, 0},
    0,
    0,
    0,
    {{0}},
    {{0}},
    {{0}},
    {{0}},
    {0, 0},
};

namespace {

PRESPsWriter *DDS_DataWriter_presentationRecordI(DDS_DataWriter *writer)
{
    return reinterpret_cast<PRESPsWriter *>(reinterpret_cast<char *>(writer->presentation_writer) -
                                            offsetof(PRESPsWriter, endpointEntity));
}

/*
 * The protection the writer's instance handles show: a writer whose key hashes are MD5 digests by its own choice
 * gives handles of the protected kinds, as one whose keys are protected, and takes back only those.
 */
DDS_Long DDS_DataWriter_handle_protection_kindI(DDS_DataWriter *writer, DDS_Long protectionKind)
{
    return PRESPsWriter_forcesMd5KeyHashI(DDS_DataWriter_presentationRecordI(writer)) ? 2 : protectionKind;
}

bool DDS_GUID_is_zeroI(const DDS_GUID_t &guid)
{
    static const DDS_GUID_t zero = {{0}};
    return memcmp(&guid, &zero, sizeof(zero)) == 0;
}

bool DDS_SampleIdentity_is_unknownI(const DDS_SampleIdentity &identity)
{
    return DDS_SampleIdentity_equalsI(&identity, &DDS_AUTO_SAMPLE_IDENTITY) != 0;
}

void DDS_SampleIdentity_to_presentationI(const DDS_SampleIdentity &identity, HUVA_WriterHistory_OriginalWriterInfo *out)
{
    DDS_GUID_to_presentation_guidI(&identity.writer_guid, &out->guid);
    out->sn.high = identity.sequence_number.high;
    out->sn.low = identity.sequence_number.low;
}

void DDS_GUID_from_presentationI(const MIGRtpsGuid &guid, DDS_GUID_t *out)
{
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    DDS_Entity_guid_to_instance_handleI(&guid, &handle);
    memcpy(out->value, handle.value, sizeof(out->value));
}

/*
 * A write or dispose that gives a sample and a set handle goes by the handle: one of another instance would file
 * the sample under that instance (whose key would then read as the sample's everywhere), so it is refused.
 */
DDS_ReturnCode_t DDS_DataWriter_check_handle_of_sampleI(DDS_DataWriter *self, const DDS_InstanceHandle_t *handle,
                                                        const void *instanceData, REDAWorker *worker)
{
    if (instanceData == nullptr || DDS_InstanceHandle_equalsI(handle, &DDS_HANDLE_NIL)) {
        return DDS_RETCODE_OK;
    }
    QELBool matches = QEL_TRUE;
    if (!PRESPsWriter_isHandleOfSample(self->presentation_writer, &matches,
                                       reinterpret_cast<const HUVA_WriterHistory_InstanceHandle *>(handle),
                                       instanceData, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "instance of the sample");
        return DDS_RETCODE_ERROR;
    }
    if (!matches) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "handle of another instance than the sample's");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

/* The common gate of the operations below: enabled and legal against the writer's area. */
DDS_ReturnCode_t DDS_DataWriter_check_writableI(DDS_DataWriter *self, REDAWorker **worker)
{
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   *worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DataWriter_is_xcdr2I(DDS_DataWriter *writer, DDS_Boolean *isXcdr2)
{
    if (writer == nullptr || isXcdr2 == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, writer == nullptr ? "self" : "is_xcdr2");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (writer->presentation_writer == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const PRESPsWriter *record = DDS_DataWriter_presentationRecordI(writer);
    *isXcdr2 =
        record->representation.length > 0 && record->representation.value[0] == DDS_DATAWRITER_REPRESENTATION_XCDR2
            ? DDS_BOOLEAN_TRUE
            : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriter_get_data_protection_kindI(DDS_DataWriter *writer, DDS_Long *kind)
{
    if (writer == nullptr || kind == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, writer == nullptr ? "self" : "protection_kind");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (writer->presentation_writer == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    const uint32_t attributes =
        reinterpret_cast<PRESPsEndpointEntity *>(writer->presentation_writer)->security.attributes;
    *kind = (attributes & DDS_DATAWRITER_SECURITY_KEY_PROTECTED) != 0 ? 2
            : (attributes & DDS_DATAWRITER_SECURITY_PROTECTED) != 0   ? 1
                                                                      : 0;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_Endpoint_is_instance_handle_compatibleI(DDS_Boolean isXcdr2, DDS_Long protectionKind,
                                                        const DDS_InstanceHandle_t *handle)
{
    if (handle->kind == 0) {
        return DDS_BOOLEAN_TRUE;
    }
    const bool keyProtected = protectionKind == 2;
    const DDS_Long expected = isXcdr2 ? (keyProtected ? 4 : 3) : (keyProtected ? 2 : 1);
    return handle->kind == expected ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_WriteParams_is_consistent(const DDS_WriteParams_t *self, DDS_Boolean isXcdr2, DDS_Long protectionKind)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->flag >= 0x10000u) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "flag (only bits 0-15 are valid)");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_SampleIdentity &related = self->related_sample_identity;
    if (!DDS_SampleIdentity_is_unknownI(related) &&
        (DDS_GUID_is_zeroI(related.writer_guid) ||
         (related.sequence_number.high == -1 && related.sequence_number.low == 0xFFFFFFFFu))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "related_sample_identity");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->handle.kind != 0) {
        const bool handleXcdr2 = self->handle.kind == 3 || self->handle.kind == 4;
        if (handleXcdr2 != (isXcdr2 != 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_HANDLE_EXPECTED_ss, "handle", isXcdr2 ? "xcdr2" : "xcdr");
            return DDS_BOOLEAN_FALSE;
        }
        const bool handleProtected = self->handle.kind == 2 || self->handle.kind == 4;
        if (handleProtected != (protectionKind == 2)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_HANDLE_EXPECTED_ss, "handle",
                    protectionKind == 2 ? "Secure" : "Non-Secure");
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (self->source_timestamp.sec >= 0 && self->source_timestamp.nanosec >= 1000000000u) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "source_timestamp");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_WriteParams_t_initialize(DDS_WriteParams_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    memset(self, 0, sizeof(*self));
    DDS_Cookie_t_initialize(&self->cookie);
    DDS_WriteParams_copy(self, &DDS_WRITEPARAMS_DEFAULT);
}

DDS_WriteParams_t *DDS_WriteParams_copy(DDS_WriteParams_t *self, const DDS_WriteParams_t *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    if (self == src) {
        return self;
    }
    DDS_Cookie_t cookie = self->cookie;
    *self = *src;
    self->cookie = cookie;
    if (DDS_Cookie_t_copy(&self->cookie, &src->cookie) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "cookie");
        return nullptr;
    }
    return self;
}

void DDS_WriteParams_t_finalize(DDS_WriteParams_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_Cookie_t_finalize(&self->cookie);
}

void DDS_WriteParams_to_presentation_paramsI(const DDS_WriteParams_t *self, PRESPsWriteParams *out,
                                             QELNtpTime *timeBuffer, PRESPsWriteCookie *cookieBuffer)
{
    memset(out, 0, sizeof(*out));
    out->writtenIdentity.sn.high = -1;
    out->writtenIdentity.sn.low = 0xFFFFFFFFu;
    if (!DDS_SampleIdentity_is_unknownI(self->related_sample_identity)) {
        DDS_SampleIdentity_to_presentationI(self->related_sample_identity, &out->relatedSampleIdentity);
    }
    out->instanceHandle = reinterpret_cast<const HUVA_WriterHistory_InstanceHandle *>(&self->handle);
    if (self->source_timestamp.sec >= 0) {
        DDS_Time_to_ntp_timeI(&self->source_timestamp, timeBuffer);
        out->sourceTimestamp = timeBuffer;
    }
    /* A view of the caller's octets is enough: the history copies the cookie it keeps before the write returns. */
    PRESSequenceOctet cookie;
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->cookie, &cookie);
    cookieBuffer->word = cookie.maximum;
    cookieBuffer->length = cookie.length;
    cookieBuffer->value = cookie.buffer;
    out->cookie = cookieBuffer;
    out->word = self->priority;
    out->historyWord = self->presentation_word;
    out->flags = (int32_t)self->flag;
    DDS_GUID_to_presentation_guidI(&self->related_reader_guid, &out->guids[0]);
    DDS_GUID_to_presentation_guidI(&self->source_guid, &out->guids[1]);
    DDS_GUID_to_presentation_guidI(&self->related_source_guid, &out->guids[2]);
    DDS_GUID_to_presentation_guidI(&self->fourth_guid, &out->guids[3]);
    out->words[0] = self->words[0];
    out->words[1] = self->words[1];
}

void DDS_WriteParams_get_written_identityI(DDS_WriteParams_t *self, const PRESPsWriteParams *written)
{
    if (!self->replace_auto) {
        return;
    }
    DDS_GUID_from_presentationI(written->writtenIdentity.guid, &self->identity.writer_guid);
    self->identity.sequence_number.high = written->writtenIdentity.sn.high;
    self->identity.sequence_number.low = written->writtenIdentity.sn.low;
}

namespace {

/* A batching writer's samples, written or disposed, go into its batch; the others are written one by one. */
QELBool DDS_DataWriter_write_presentationI(DDS_DataWriter *self, int32_t *reason, int32_t kind,
                                           const unsigned char *keyHash,
                                           const HUVA_WriterHistory_OriginalWriterInfo *identity,
                                           const void *instanceData, PRESPsWriteParams *params, REDAWorker *worker)
{
    if (PRESPsWriter_isBatchingI(self->presentation_writer)) {
        HUVA_WriterHistory_SampleIdentity sampleIdentity;
        memset(&sampleIdentity, 0, sizeof(sampleIdentity));
        if (identity != nullptr) {
            sampleIdentity.guid = identity->guid;
            sampleIdentity.sn = identity->sn;
        }
        return PRESPsWriter_writeBatchInternal(self->presentation_writer, reason, kind, -1, keyHash,
                                               identity != nullptr ? &sampleIdentity : nullptr, instanceData, nullptr,
                                               params, worker);
    }
    return kind == PRES_PS_WRITER_BATCH_KIND_DISPOSE
               ? PRESPsWriter_disposeInternal(self->presentation_writer, reason, keyHash, identity, instanceData,
                                              params, worker)
               : PRESPsWriter_writeInternal(self->presentation_writer, reason, -1, keyHash, identity, instanceData,
                                            params, worker);
}

} // namespace

DDS_ReturnCode_t DDS_DataWriter_write_w_params_untyped_generalI(DDS_DataWriter *self, const unsigned char *keyHash,
                                                                const void *instanceData, DDS_WriteParams_t *params)
{
    if (self == nullptr || instanceData == nullptr || params == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr ? "self" : (instanceData == nullptr ? "data" : "params"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Boolean isXcdr2 = DDS_BOOLEAN_FALSE;
    DDS_Long protectionKind = 0;
    if (DDS_DataWriter_is_xcdr2I(self, &isXcdr2) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "is_xcdr2");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DataWriter_get_data_protection_kindI(self, &protectionKind) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "protection_kind");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_WriteParams_is_consistent(params, isXcdr2, DDS_DataWriter_handle_protection_kindI(self, protectionKind))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataWriter_check_writableI(self, &worker);
    if (result == DDS_RETCODE_OK) {
        result = DDS_DataWriter_check_handle_of_sampleI(self, &params->handle, instanceData, worker);
    }
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    HUVA_WriterHistory_OriginalWriterInfo identity;
    memset(&identity, 0, sizeof(identity));
    const HUVA_WriterHistory_OriginalWriterInfo *identityArgument = nullptr;
    if (!DDS_SampleIdentity_is_unknownI(params->identity)) {
        DDS_SampleIdentity_to_presentationI(params->identity, &identity);
        identityArgument = &identity;
    }
    PRESPsWriteParams presentationParams;
    QELNtpTime timestamp = {0, 0};
    PRESPsWriteCookie cookie;
    DDS_WriteParams_to_presentation_paramsI(params, &presentationParams, &timestamp, &cookie);
    int32_t reason = PRES_PS_WRITE_RETCODE_ERROR;
    if (!DDS_DataWriter_write_presentationI(self, &reason, PRES_PS_WRITER_BATCH_KIND_WRITE, keyHash, identityArgument,
                                            instanceData, &presentationParams, worker)) {
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    DDS_WriteParams_get_written_identityI(params, &presentationParams);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DataWriter_dispose_untyped_generalI(DDS_DataWriter *self, const unsigned char *keyHash,
                                                         const void *instanceData, const DDS_InstanceHandle_t *handle,
                                                         const DDS_SampleIdentity *identity)
{
    if (self == nullptr || handle == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "handle");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Boolean isXcdr2 = DDS_BOOLEAN_FALSE;
    DDS_Long protectionKind = 0;
    DDS_DataWriter_is_xcdr2I(self, &isXcdr2);
    if (DDS_DataWriter_get_data_protection_kindI(self, &protectionKind) == DDS_RETCODE_OK) {
        protectionKind = DDS_DataWriter_handle_protection_kindI(self, protectionKind);
    }
    if (!DDS_Endpoint_is_instance_handle_compatibleI(isXcdr2, protectionKind, handle)) {
        const bool handleProtected = handle->kind == 2 || handle->kind == 4;
        const bool handleXcdr2 = handle->kind == 3 || handle->kind == 4;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_HANDLE_UNEXPECTED_sss, "handle",
                handleProtected ? "Secure" : "Non-Secure", handleXcdr2 ? "xcdr2" : "xcdr");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_Long keyKind = 0;
    const DDS_ReturnCode_t keyResult = DDS_TopicDescription_get_key_kind(&self->topic->description, &keyKind);
    if (keyResult != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
        return keyResult;
    }
    if (keyKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "disposing unkeyed instance");
        return DDS_RETCODE_OK;
    }
    if (instanceData == nullptr && handle->kind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = nullptr;
    DDS_ReturnCode_t result = DDS_DataWriter_check_writableI(self, &worker);
    if (result == DDS_RETCODE_OK) {
        result = DDS_DataWriter_check_handle_of_sampleI(self, handle, instanceData, worker);
    }
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    params.instanceHandle = reinterpret_cast<const HUVA_WriterHistory_InstanceHandle *>(handle);
    HUVA_WriterHistory_OriginalWriterInfo converted;
    memset(&converted, 0, sizeof(converted));
    const HUVA_WriterHistory_OriginalWriterInfo *identityArgument = nullptr;
    if (identity != nullptr) {
        DDS_SampleIdentity_to_presentationI(*identity, &converted);
        identityArgument = &converted;
    }
    int32_t reason = PRES_PS_WRITE_RETCODE_ERROR;
    if (!DDS_DataWriter_write_presentationI(self, &reason, PRES_PS_WRITER_BATCH_KIND_DISPOSE, keyHash, identityArgument,
                                            instanceData, &params, worker)) {
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    return DDS_RETCODE_OK;
}

DDS_InstanceHandle_t DDS_DataWriter_register_instance_untypedI(DDS_DataWriter *self, const void *instanceData)
{
    if (self == nullptr || instanceData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "instance");
        return DDS_HANDLE_NIL;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_HANDLE_NIL;
    }
    DDS_Long keyKind = 0;
    if (DDS_TopicDescription_get_key_kind(&self->topic->description, &keyKind) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "key kind");
        return DDS_HANDLE_NIL;
    }
    if (keyKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "registering unkeyed instance");
        return DDS_HANDLE_NIL;
    }
    REDAWorker *worker = nullptr;
    if (DDS_DataWriter_check_writableI(self, &worker) != DDS_RETCODE_OK) {
        return DDS_HANDLE_NIL;
    }
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    /* A refused registration gives nil, whatever the history may have written into the handle before it failed. */
    if (!PRESPsWriter_registerInstance(self->presentation_writer,
                                       reinterpret_cast<HUVA_WriterHistory_InstanceHandle *>(&handle), instanceData,
                                       nullptr, worker)) {
        return DDS_HANDLE_NIL;
    }
    return handle;
}

void DDS_WriteParams_to_sample_infoI(const DDS_WriteParams_t *self, DDS_SampleInfo *info)
{
    memset(info, 0, sizeof(*info));
    info->instance_handle = DDS_HANDLE_NIL;
    info->publication_handle = DDS_HANDLE_NIL;
    if (self->source_timestamp.sec < 0) {
        info->source_timestamp.sec = -1;
        info->source_timestamp.nanosec = 0;
    } else {
        info->source_timestamp = self->source_timestamp;
    }
    info->instance_handle = self->handle;
    /* The sample's identity is both its virtual and its original virtual identity. */
    DDS_GUID_to_presentation_guidI(&self->identity.writer_guid, &info->virtual_writer_guid);
    info->original_virtual_writer_guid = info->virtual_writer_guid;
    info->virtual_sequence_number.high = self->identity.sequence_number.high;
    info->virtual_sequence_number.low = self->identity.sequence_number.low;
    info->original_virtual_sequence_number = info->virtual_sequence_number;
    DDS_GUID_to_presentation_guidI(&self->related_sample_identity.writer_guid,
                                   &info->related_original_virtual_writer_guid);
    info->related_original_virtual_sequence_number.high = self->related_sample_identity.sequence_number.high;
    info->related_original_virtual_sequence_number.low = self->related_sample_identity.sequence_number.low;
    info->flag = self->flag;
    DDS_GUID_to_presentation_guidI(&self->source_guid, &info->source_guid);
    DDS_GUID_to_presentation_guidI(&self->related_source_guid, &info->related_source_guid);
    DDS_GUID_to_presentation_guidI(&self->related_reader_guid, &info->related_subscription_guid);
    DDS_GUID_to_presentation_guidI(&self->fourth_guid, &info->topic_query_guid);
    info->related_epoch[0] = (DDS_UnsignedLong)self->words[0];
    info->related_epoch[1] = (DDS_UnsignedLong)self->words[1];
}

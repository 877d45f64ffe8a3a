#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/BuiltinParticipantTransform.h"
#include "dds/domain/BuiltinTopicDataI.h"
#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/BuiltinTransformI.h"
#include "dds/infrastructure/Duration.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* The locators into the sequence's existing buffer; it must hold them all. */
bool participantCopyLocators(DDS_LocatorSeq *sequence, int32_t count, const QELNetioLocator *locators)
{
    if (count <= 0) {
        return DDS_LocatorSeq_set_length(sequence, 0) != 0;
    }
    if (count > DDS_LocatorSeq_get_maximum(sequence) || !DDS_LocatorSeq_set_length(sequence, count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        DDS_Locator_t *to = DDS_LocatorSeq_get_reference(sequence, i);
        to->kind = locators[i].kind;
        to->port = locators[i].port;
        memcpy(to->address, locators[i].address, sizeof(to->address));
    }
    return true;
}

/* Lends an exactly sized array of initialised locators to the sequence; the array is freed when that fails. */
bool participantLendLocators(DDS_LocatorSeq *sequence, int32_t count, const char *what)
{
    if (count < 1) {
        return true;
    }
    DDS_Locator_t *array = nullptr;
    if (QELOsapiHeap_allocateArray(&array, count, DDS_Locator_t) == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI(what);
    }
    for (int32_t i = 0; i < count; ++i) {
        DDS_Locator_t_initialize(&array[i]);
    }
    if (!DDS_LocatorSeq_loan_contiguous(sequence, array, 0, count)) {
        QELOsapiHeap_freeArray(array);
        return DDS_BuiltinTransform_out_of_resourcesI(what);
    }
    return true;
}

/* A name of 256 characters or more does not fit the sample's buffer. */
bool participantNameFits(const char *name, const char *message)
{
    if (name != nullptr && strlen(name) >= DDS_BUILTIN_TOPIC_NAME_CAPACITY) {
        return DDS_BuiltinTransform_failedI(message);
    }
    return true;
}

bool participantPrepareName(char **buffer, const char *name, const char *message)
{
    if (name == nullptr) {
        return true;
    }
    if (!participantNameFits(name, message)) {
        return false;
    }
    if (*buffer == nullptr && (*buffer = DDS_BuiltinTopicData_allocate_nameI()) == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI("participant name");
    }
    return true;
}

/* Storage for every member, each exactly as large as the announcement needs. */
bool participantPrepareHeap(DDS_ParticipantBuiltinTopicData *sample, const DISCBuiltinTopicParticipantParameterData *p)
{
    if (p->user_data.length > 0) {
        DDS_Octet *buffer = nullptr;
        if (QELOsapiHeap_allocateArray(&buffer, p->user_data.length, DDS_Octet) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("user data");
        }
        if (!DDS_OctetSeq_loan_contiguous(&sample->user_data.value, buffer, 0, p->user_data.length)) {
            QELOsapiHeap_freeArray(buffer);
            return DDS_BuiltinTransform_out_of_resourcesI("user data");
        }
    }
    if (p->property.length > 0 &&
        (!DDS_PropertySeq_set_maximum(&sample->property.value, (DDS_Long)p->property.length) ||
         !DDS_PropertySeq_set_length(&sample->property.value, 0))) {
        return DDS_BuiltinTransform_out_of_resourcesI("property data");
    }
    if (!participantLendLocators(&sample->metatraffic_unicast_locators, p->metatraffic_unicast_locators.count,
                                 "metatraffic unicast locator") ||
        !participantLendLocators(&sample->metatraffic_multicast_locators, p->metatraffic_multicast_locators.count,
                                 "metatraffic multicast locator") ||
        !participantLendLocators(&sample->default_unicast_locators, p->default_unicast_locators.count,
                                 "unicast locator")) {
        return false;
    }
    if (!participantPrepareName(&sample->participant_name.name, p->participant_name.name,
                                "participant name exceeds max length") ||
        !participantPrepareName(&sample->participant_name.role_name, p->participant_name.role_name,
                                "participant roleName exceeds max length")) {
        return false;
    }
    if (p->transport_info.length > 0) {
        DDS_TransportInfo_t *array = nullptr;
        if (QELOsapiHeap_allocateArray(&array, p->transport_info.length, DDS_TransportInfo_t) == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("transport info sequence");
        }
        if (!DDS_TransportInfoSeq_loan_contiguous(&sample->transport_info, array, 0, p->transport_info.length)) {
            QELOsapiHeap_freeArray(array);
            return DDS_BuiltinTransform_failedI("loan transport_info");
        }
    }
    return true;
}

/* A locator buffer of the pool (sixteen initialised locators) lent to the sequence; nothing when none announced. */
bool participantLendPooledLocators(DDS_LocatorSeq *sequence, int32_t count, REDAFastBufferPool *pool,
                                   const char *missingPool, const char *tooMany, const char *storage,
                                   const char *loanFailed)
{
    if (count < 1) {
        return true;
    }
    if (pool == nullptr) {
        return DDS_BuiltinTransform_failedI(missingPool);
    }
    if (count > DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT) {
        return DDS_BuiltinTransform_failedI(tooMany);
    }
    DDS_Locator_t *buffer = (DDS_Locator_t *)REDAFastBufferPool_getBuffer(pool, -1);
    if (buffer == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI(storage);
    }
    if (!DDS_LocatorSeq_loan_contiguous(sequence, buffer, 0, DDS_BUILTIN_TOPIC_DATA_POOL_LOCATOR_COUNT)) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
        return DDS_BuiltinTransform_failedI(loanFailed);
    }
    return true;
}

bool participantPooledName(char **buffer, const char *name, REDAFastBufferPool *pool, const char *tooLong)
{
    if (name == nullptr) {
        return true;
    }
    if (pool == nullptr) {
        return DDS_BuiltinTransform_failedI("NULL participantNamePool");
    }
    if (!participantNameFits(name, tooLong)) {
        return false;
    }
    if ((*buffer = (char *)REDAFastBufferPool_getBuffer(pool, -1)) == nullptr) {
        return DDS_BuiltinTransform_out_of_resourcesI("participant name");
    }
    (*buffer)[0] = '\0';
    return true;
}

/* Storage for every member from the pools, sized in advance by the pool record's limits. */
bool participantPreparePooled(DDS_ParticipantBuiltinTopicData *sample,
                              const DISCBuiltinTopicParticipantParameterData *p,
                              DDS_ParticipantBuiltinTopicDataPool *pools)
{
    if (p->user_data.length > 0) {
        if (pools == nullptr || pools->userDataPool == nullptr) {
            return DDS_BuiltinTransform_failedI("NULL userDataPool");
        }
        const int32_t size = REDAFastBufferPool_getBufferSize(pools->userDataPool);
        if (p->user_data.length > size) {
            return DDS_BuiltinTransform_failedI("unmatched user data max length");
        }
        DDS_Octet *buffer = (DDS_Octet *)REDAFastBufferPool_getBuffer(pools->userDataPool, -1);
        if (buffer == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("user data");
        }
        if (!DDS_OctetSeq_loan_contiguous(&sample->user_data.value, buffer, 0, size)) {
            REDAFastBufferPool_returnBuffer(pools->userDataPool, buffer);
            return DDS_BuiltinTransform_failedI("loan contiguous userDataPool");
        }
    }
    if (p->property.length > 0) {
        if (pools == nullptr || pools->propertyPool == nullptr) {
            return DDS_BuiltinTransform_failedI("NULL propertyPool");
        }
        DDS_Property_t *buffer = (DDS_Property_t *)REDAFastBufferPool_getBuffer(pools->propertyPool, -1);
        if (buffer == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("property data");
        }
        /* The conversion duplicates each string into an element: no element may hold a stale pointer. */
        memset(buffer, 0, sizeof(DDS_Property_t) * (size_t)pools->propertyListMaxLength);
        if (!DDS_PropertySeq_loan_contiguous(&sample->property.value, buffer, 0, pools->propertyListMaxLength)) {
            REDAFastBufferPool_returnBuffer(pools->propertyPool, buffer);
            return DDS_BuiltinTransform_failedI("loan contiguous propertyPool");
        }
    }
    DDS_ParticipantBuiltinTopicDataPool empty = {};
    DDS_ParticipantBuiltinTopicDataPool *record = pools != nullptr ? pools : &empty;
    if (!participantLendPooledLocators(&sample->metatraffic_unicast_locators, p->metatraffic_unicast_locators.count,
                                       record->metatrafficUnicastLocatorsPool, "NULL metatrafficUnicastLocatorsPool",
                                       "unmatched metatraffic unicast locators max length",
                                       "metatraffic unicast locators", "loan metatraffic_unicast_locators") ||
        !participantLendPooledLocators(&sample->metatraffic_multicast_locators, p->metatraffic_multicast_locators.count,
                                       record->metatrafficMulticastLocatorsPool,
                                       "NULL metatrafficMulticastLocatorsPool",
                                       "unmatched metatraffic multicast locators max length",
                                       "metatraffic multicast locators", "loan metatraffic_multicast_locators") ||
        !participantLendPooledLocators(&sample->default_unicast_locators, p->default_unicast_locators.count,
                                       record->defaultUnicastLocatorsPool, "NULL defaultUnicastLocatorsPool",
                                       "unmatched default unicast locators max length", "unicast locators",
                                       "loan default_unicast_locators")) {
        return false;
    }
    if (!participantPooledName(&sample->participant_name.name, p->participant_name.name, record->participantNamePool,
                               "participant name exceeds max length") ||
        !participantPooledName(&sample->participant_name.role_name, p->participant_name.role_name,
                               record->participantNamePool, "participant roleName exceeds max length")) {
        return false;
    }
    if (p->transport_info.length > 0) {
        if (record->transportInfoPool == nullptr) {
            return DDS_BuiltinTransform_failedI("NULL transportInfoPool");
        }
        DDS_TransportInfo_t *buffer =
            (DDS_TransportInfo_t *)REDAFastBufferPool_getBuffer(record->transportInfoPool, -1);
        if (buffer == nullptr) {
            return DDS_BuiltinTransform_out_of_resourcesI("transport info data");
        }
        if (!DDS_TransportInfoSeq_loan_contiguous(&sample->transport_info, buffer, 0,
                                                  record->transportInfoListMaxLength)) {
            REDAFastBufferPool_returnBuffer(record->transportInfoPool, buffer);
            return DDS_BuiltinTransform_failedI("loan contiguous transportInfoPool");
        }
    }
    return true;
}

} // namespace

DDS_Boolean DDS_EntityNameQosPolicy_copy_into_buffersI(DDS_EntityNameQosPolicy *self,
                                                       const PRESEntityNameQosPolicy *source)
{
    char **targets[] = {&self->name, &self->role_name};
    const char *sources[] = {source->name, source->role_name};
    for (int i = 0; i < 2; ++i) {
        if (sources[i] == nullptr) {
            DDS_BuiltinTopicData_free_stringI(targets[i]);
        } else if (!DDS_BuiltinTopicData_copy_nameI(*targets[i], sources[i])) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(
    const DISCBuiltinTopicParticipantData *participant, DDS_ParticipantBuiltinTopicData *sample)
{
    const DISCBuiltinTopicParticipantParameterData *p = participant->parameters;
    memcpy(&sample->key, &participant->key, sizeof(sample->key));
    if (p->user_data.length > DDS_OctetSeq_get_maximum(&sample->user_data.value) ||
        !DDS_OctetSeq_set_length(&sample->user_data.value, p->user_data.length)) {
        return DDS_BuiltinTransform_get_failedI("user_data");
    }
    if (p->user_data.length > 0) {
        memcpy(DDS_OctetSeq_get_contiguous_bufferI(&sample->user_data.value), p->user_data.buffer,
               (size_t)p->user_data.length);
    }
    if (DDS_PropertyQosPolicy_from_presentation_qos_policy(&sample->property, &p->property) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("property");
    }
    sample->rtps_protocol_version.major = (DDS_Octet)(p->protocol_version >> 8);
    sample->rtps_protocol_version.minor = (DDS_Octet)(p->protocol_version & 0xFFu);
    sample->rtps_vendor_id.vendorId[0] = (DDS_Octet)(p->vendor_id >> 8);
    sample->rtps_vendor_id.vendorId[1] = (DDS_Octet)(p->vendor_id & 0xFFu);
    sample->dds_builtin_endpoints = p->builtin_endpoint_mask;
    if (!participantCopyLocators(&sample->metatraffic_unicast_locators, p->metatraffic_unicast_locators.count,
                                 p->metatraffic_unicast_locators.locator)) {
        return DDS_BuiltinTransform_get_failedI("metatraffic_unicast_locators");
    }
    if (!participantCopyLocators(&sample->metatraffic_multicast_locators, p->metatraffic_multicast_locators.count,
                                 p->metatraffic_multicast_locators.locator)) {
        return DDS_BuiltinTransform_get_failedI("metatraffic_multicast_locators");
    }
    if (!participantCopyLocators(&sample->default_unicast_locators, p->default_unicast_locators.count,
                                 p->default_unicast_locators.locator)) {
        return DDS_BuiltinTransform_get_failedI("default_unicast_locators");
    }
    DDS_Duration_from_ntp_time(&sample->lease_duration, &p->lease_duration);
    if (DDS_ProductVersion_from_presentation(&sample->product_version, &p->product_version) != DDS_RETCODE_OK) {
        return DDS_BuiltinTransform_get_failedI("product_version");
    }
    /* Only the one announced value is kept; any other word reads as the default kind. */
    sample->discovery_kind = p->plugin_promiscuity_kind == 0xFFFF ? 0xFFFF : 1;
    if (!DDS_EntityNameQosPolicy_copy_into_buffersI(&sample->participant_name, &p->participant_name)) {
        return DDS_BuiltinTransform_get_failedI("participant_name");
    }
    sample->domain_id = p->domain_id;
    if (p->transport_info.length > DDS_TransportInfoSeq_get_maximum(&sample->transport_info) ||
        !DDS_TransportInfoSeq_set_length(&sample->transport_info, p->transport_info.length)) {
        return DDS_BuiltinTransform_get_failedI("transport info");
    }
    for (int32_t i = 0; i < p->transport_info.length; ++i) {
        DDS_TransportInfo_t *info = DDS_TransportInfoSeq_get_reference(&sample->transport_info, i);
        info->class_id = p->transport_info.buffer[i].first;
        info->message_size_max = p->transport_info.buffer[i].second;
    }
    DDS_Duration_from_ntp_time(&sample->vendor_duration, &p->vendor_duration);
    sample->vendor_word = p->vendor_builtin_endpoint_mask;
    /* An unknown service kind keeps the sample's. */
    DDS_ServiceQosPolicy_from_presentation_qos_policy(&sample->service, &p->service_kind);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform(DDS_ParticipantBuiltinTopicData *sample,
                                                     const DISCBuiltinTopicParticipantData *participant,
                                                     DDS_ParticipantBuiltinTopicDataPool *pools)
{
    if (sample == nullptr || participant == nullptr || participant->parameters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!participantPreparePooled(sample, participant->parameters, pools)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(participant, sample)) {
        DDS_BuiltinTransform_failedI("transform members");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform_NoPool(DDS_ParticipantBuiltinTopicData *sample,
                                                            const DISCBuiltinTopicParticipantData *participant)
{
    if (sample == nullptr || participant == nullptr || participant->parameters == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!participantPrepareHeap(sample, participant->parameters)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(participant, sample)) {
        DDS_BuiltinTransform_failedI("transform members");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_ParticipantBuiltinTopicData_finalize_NoPoolI(DDS_ParticipantBuiltinTopicData *sample)
{
    if (sample == nullptr) {
        return;
    }
    if (!DDS_OctetSeq_has_ownership(&sample->user_data.value)) {
        DDS_Octet *buffer = DDS_OctetSeq_get_contiguous_bufferI(&sample->user_data.value);
        DDS_OctetSeq_unloan(&sample->user_data.value);
        if (buffer != nullptr) {
            QELOsapiHeap_freeArray(buffer);
        }
    }
    DDS_PropertySeq_finalize(&sample->property.value);
    if (!DDS_TransportInfoSeq_has_ownership(&sample->transport_info)) {
        DDS_TransportInfo_t *array = DDS_TransportInfoSeq_get_contiguous_bufferI(&sample->transport_info);
        DDS_TransportInfoSeq_unloan(&sample->transport_info);
        DDS_TransportInfoSeq_finalize(&sample->transport_info);
        if (array != nullptr) {
            QELOsapiHeap_freeArray(array);
        }
    }
    DDS_BuiltinTransform_free_lent_locatorsI(&sample->metatraffic_unicast_locators);
    DDS_BuiltinTransform_free_lent_locatorsI(&sample->metatraffic_multicast_locators);
    DDS_BuiltinTransform_free_lent_locatorsI(&sample->default_unicast_locators);
    DDS_BuiltinTopicData_free_stringI(&sample->participant_name.name);
    DDS_BuiltinTopicData_free_stringI(&sample->participant_name.role_name);
}

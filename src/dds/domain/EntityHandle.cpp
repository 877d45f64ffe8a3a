#include <string.h>

#include "cdr/Guid.h"
#include "dds/domain/Entity.h"
#include "osapi/NtpTime.h"

const DDS_InstanceHandle_t DDS_HANDLE_NIL = {{0}, 16, 0};

DDS_Long DDS_BuiltinTopicKey_get_entity_kindI(const DDS_BuiltinTopicKey_t *key)
{
    const DDS_UnsignedLong entityId = key->value[3];
    if (entityId == DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID) {
        return DDS_ENTITY_KIND_PARTICIPANT;
    }
    const DDS_UnsignedLong kind = entityId & 0xFFu;
    const DDS_UnsignedLong low = kind & 0x3Fu;
    switch (kind) {
    case 0x0A:
    case 0x4A:
    case 0x8A:
    case 0xCA:
    case 0x3F:
        return DDS_ENTITY_KIND_TOPIC;
    default:
        break;
    }
    if (low == 0x02 || low == 0x03) {
        return DDS_ENTITY_KIND_DATAWRITER;
    }
    if (low == 0x04 || low == 0x07 || low == 0x3C || low == 0x3D) {
        return DDS_ENTITY_KIND_DATAREADER;
    }
    switch (kind) {
    case 0x08:
    case 0x48:
    case 0x88:
    case 0xC8:
        return DDS_ENTITY_KIND_PUBLISHER;
    case 0x09:
    case 0x49:
    case 0x89:
    case 0xC9:
    case 0x3E:
        return DDS_ENTITY_KIND_SUBSCRIBER;
    default:
        return DDS_ENTITY_KIND_UNKNOWN;
    }
}

void DDS_Entity_guid_to_instance_handleI(const MIGRtpsGuid *guid, DDS_InstanceHandle_t *handle)
{
    const uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
    for (int i = 0; i < 4; ++i) {
        handle->value[4 * i] = (DDS_Octet)(words[i] >> 24);
        handle->value[4 * i + 1] = (DDS_Octet)(words[i] >> 16);
        handle->value[4 * i + 2] = (DDS_Octet)(words[i] >> 8);
        handle->value[4 * i + 3] = (DDS_Octet)words[i];
    }
    handle->kind = 1;
}

DDS_Boolean DDS_InstanceHandle_equalsI(const DDS_InstanceHandle_t *a, const DDS_InstanceHandle_t *b)
{
    if (a->kind != b->kind || a->length != b->length) {
        return DDS_BOOLEAN_FALSE;
    }
    /* A length beyond the value would read past it; compare what exists. */
    size_t length = a->length < 0 ? 0 : (size_t)a->length;
    if (length > sizeof(a->value)) {
        length = sizeof(a->value);
    }
    return memcmp(a->value, b->value, length) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_InstanceHandle_copyI(const DDS_InstanceHandle_t *source, DDS_InstanceHandle_t *destination)
{
    *destination = *source;
}

void DDS_InstanceHandle_copy_to_fromI(DDS_InstanceHandle_t *destination, const DDS_InstanceHandle_t *source)
{
    *destination = *source;
}

DDS_InstanceHandle_t *DDS_InstanceHandle_assignI(DDS_InstanceHandle_t *destination, const DDS_InstanceHandle_t *source)
{
    *destination = *source;
    return destination;
}

void DDS_Time_to_ntp_timeI(const DDS_Time_t *time, QELNtpTime *ntp)
{
    if (time->sec < 0) {
        ntp->sec = (int32_t)0xFFFFFFFF;
        ntp->frac = 0;
        return;
    }
    ntp->sec = time->sec;
    /* nanosec * 2^32 / 10^9: the constant is 2^61 / 10^9, so bits 29..60 of the product. */
    ntp->frac = (uint32_t)(((uint64_t)time->nanosec * 0x89705F41ull) >> 29);
}

DDS_Boolean DDS_SampleIdentity_equalsI(const DDS_SampleIdentity *a, const DDS_SampleIdentity *b)
{
    return a->sequence_number.high == b->sequence_number.high && a->sequence_number.low == b->sequence_number.low &&
                   memcmp(&a->writer_guid, &b->writer_guid, sizeof(a->writer_guid)) == 0
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

#include <string.h>

#include "dds/infrastructure/Guid.h"

DDS_Boolean DDS_GUID_equals(const DDS_GUID_t *a, const DDS_GUID_t *b)
{
    return memcmp(a->value, b->value, sizeof(a->value)) == 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

void DDS_GUID_copy(DDS_GUID_t *destination, const DDS_GUID_t *source)
{
    memcpy(destination->value, source->value, sizeof(destination->value));
}

static uint32_t DDS_GUID_wordFromOctets(const DDS_Octet *octets)
{
    return ((uint32_t)octets[0] << 24) | ((uint32_t)octets[1] << 16) | ((uint32_t)octets[2] << 8) |
           (uint32_t)octets[3];
}

static void DDS_GUID_wordToOctets(uint32_t word, DDS_Octet *octets)
{
    octets[0] = (DDS_Octet)(word >> 24);
    octets[1] = (DDS_Octet)(word >> 16);
    octets[2] = (DDS_Octet)(word >> 8);
    octets[3] = (DDS_Octet)word;
}

void DDS_GUID_to_presentation_guidI(const DDS_GUID_t *guid, MIGRtpsGuid *out)
{
    out->prefix.hostId = DDS_GUID_wordFromOctets(&guid->value[0]);
    out->prefix.appId = DDS_GUID_wordFromOctets(&guid->value[4]);
    out->prefix.instanceId = DDS_GUID_wordFromOctets(&guid->value[8]);
    out->objectId = DDS_GUID_wordFromOctets(&guid->value[12]);
}

void DDS_GUID_from_presentation_guidI(const MIGRtpsGuid *guid, DDS_GUID_t *out)
{
    DDS_GUID_wordToOctets(guid->prefix.hostId, &out->value[0]);
    DDS_GUID_wordToOctets(guid->prefix.appId, &out->value[4]);
    DDS_GUID_wordToOctets(guid->prefix.instanceId, &out->value[8]);
    DDS_GUID_wordToOctets(guid->objectId, &out->value[12]);
}

static void DDS_SampleIdentity_fromPresentation(const PRESSampleIdentity *identity, DDS_SampleIdentity *out)
{
    DDS_GUID_from_presentation_guidI(&identity->writerGuid, &out->writer_guid);
    out->sequence_number.high = identity->high;
    out->sequence_number.low = identity->low;
}

void DDS_SampleIdentity_from_presentation_firstI(const PRESSampleInfoIdentities *info, DDS_SampleIdentity *out)
{
    DDS_SampleIdentity_fromPresentation(&info->first, out);
}

void DDS_SampleIdentity_from_presentation_secondI(const PRESSampleInfoIdentities *info, DDS_SampleIdentity *out)
{
    DDS_SampleIdentity_fromPresentation(&info->second, out);
}

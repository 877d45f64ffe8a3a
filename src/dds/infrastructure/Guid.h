#ifndef QEL_DDS_INFRASTRUCTURE_GUID_H
#define QEL_DDS_INFRASTRUCTURE_GUID_H

#include "cdr/Guid.h"
#include "dds/infrastructure/Types.h"

/* A sample identity as the presentation layer keeps it. */
struct PRESSampleIdentity {
    MIGRtpsGuid writerGuid;
    DDS_Long high;
    DDS_UnsignedLong low;
};

/* The two sample identities a presentation-layer sample info carries, in this order. */
struct PRESSampleInfoIdentities {
    PRESSampleIdentity first;
    PRESSampleIdentity second;
};

DDS_Boolean DDS_GUID_equals(const DDS_GUID_t *a, const DDS_GUID_t *b);
void DDS_GUID_copy(DDS_GUID_t *destination, const DDS_GUID_t *source);
void DDS_GUID_to_presentation_guidI(const DDS_GUID_t *guid, MIGRtpsGuid *out);
void DDS_GUID_from_presentation_guidI(const MIGRtpsGuid *guid, DDS_GUID_t *out);

void DDS_SampleIdentity_from_presentation_firstI(const PRESSampleInfoIdentities *info, DDS_SampleIdentity *out);
void DDS_SampleIdentity_from_presentation_secondI(const PRESSampleInfoIdentities *info, DDS_SampleIdentity *out);

/* Element types set up with allocation settings (the settings are not read). */
DDS_Boolean DDS_GUID_t_initialize_ex(DDS_GUID_t *self, const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_GUID_t_copy(DDS_GUID_t *destination, const DDS_GUID_t *source);
DDS_Boolean DDS_SequenceNumber_t_initialize_ex(DDS_SequenceNumber_t *self,
                                               const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_MessageIdentity_t_initialize_ex(DDS_MessageIdentity_t *self,
                                                const DDS_ElementAllocationParams_t *settings);
DDS_Boolean DDS_MessageIdentity_t_copy(DDS_MessageIdentity_t *destination, const DDS_MessageIdentity_t *source);
DDS_Boolean DDS_KindPortAddress_t_initialize_ex(DDS_KindPortAddress_t *self);

#endif

#include "dds/domain/Builtin.h"

/*
 * The builtin entities' own enabling and deletion belong to the builtin
 * topics' layer, which does not make them yet: until it does, a participant
 * holds no builtin entity, so there is nothing to enable or delete.
 */
DDS_ReturnCode_t DDS_Builtin_enableI(DDS_Builtin *self, DDS_DomainParticipant *participant, DDS_Boolean enabledNow)
{
    (void)self;
    (void)participant;
    (void)enabledNow;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Builtin_shutdownI(DDS_Builtin *self, DDS_DomainParticipant *participant)
{
    (void)self;
    (void)participant;
    return DDS_RETCODE_OK;
}

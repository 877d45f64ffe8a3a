#include "dds/domain/Builtin.h"

/*
 * The builtin readers, writers and groups belong to the builtin topics'
 * layer, which does not make them yet: of the builtin entities a participant
 * holds only the topics its factory made, and deletion takes those.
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
    (void)participant;
    return DDS_Builtin_delete_topicsI(self);
}

#include <string.h>

#include "dds/domain/ParticipantParts.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/factory/DomainParticipantFactory.h"

void DDS_DomainParticipant_set_service_identityI(DDS_DomainParticipantRemoteEndpointConfigListener *self,
                                                 const DDS_DomainParticipantFactoryParticipantSharedRecord *shared,
                                                 const MIGRtpsGuid *guid)
{
    memset(self, 0, sizeof(*self));
    if (shared != nullptr) {
        static_assert(sizeof(self->entries) == sizeof(shared->words), "the factory's first three words");
        memcpy(self->entries, shared->words, sizeof(self->entries));
    }
    self->guid = *guid;
}

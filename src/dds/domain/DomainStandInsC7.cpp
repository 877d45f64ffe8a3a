#include "dds/domain/DomainParticipant.h"
#include "pres/participant/Participant.h"

/*
 * Stand-in until the trust plug-ins part of the participant exists: the
 * presentation participant's security setting.
 */
DDS_Boolean DDS_DomainParticipant_is_security_enabledI(DDS_DomainParticipant *self)
{
    PRESParticipant *presentation =
        self != nullptr ? DDS_DomainParticipant_get_presentation_participantI(self) : nullptr;
    return presentation != nullptr && PRESParticipant_isSecurityEnabled(presentation) ? DDS_BOOLEAN_TRUE
                                                                                      : DDS_BOOLEAN_FALSE;
}

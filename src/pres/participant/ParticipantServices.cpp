#include "pres/participant/ParticipantI.h"

void PRESParticipant_registerServices(void)
{
    static const PRESParticipantServices services = {PRESParticipant_lookupFlowController,
                                                     PRESParticipant_lookupContentFilterType};
    PRESParticipantServices_register(&services);
}

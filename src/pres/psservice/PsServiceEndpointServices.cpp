#include "pres/participant/ParticipantEndpointServices.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsWriterI.h"

void PRESPsService_registerParticipantEndpointServices(void)
{
    static const PRESParticipantEndpointServices services = {PRESPsReader_takeEachI, PRESPsWriter_registerInstance};
    PRESParticipantEndpointServices_register(&services);
}

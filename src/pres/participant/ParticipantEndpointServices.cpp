#include "pres/participant/ParticipantEndpointServices.h"

#include "dds/infrastructure/ServiceTableDefine.h"

DDS_SERVICE_TABLE_DEFINE(PRESParticipantEndpointServices, PRES_PARTICIPANT_ENDPOINT_SERVICES)

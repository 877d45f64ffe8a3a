#include "pres/participant/ParticipantReaderServices.h"

#include "dds/infrastructure/ServiceTableDefine.h"

DDS_SERVICE_TABLE_DEFINE(PRESParticipantReaderServices, PRES_PARTICIPANT_READER_SERVICES)

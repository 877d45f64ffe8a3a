#include "dds/infrastructure/ServiceTableDefine.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/qos/TopicDescription.h"

DDS_SERVICE_TABLE_DEFINE(DDS_ParticipantServices, DDS_PARTICIPANT_SERVICES)
DDS_SERVICE_TABLE_DEFINE(PRESParticipantServices, PRES_PARTICIPANT_SERVICES)
DDS_SERVICE_TABLE_DEFINE(DDS_SqlFilterServices, DDS_SQL_FILTER_SERVICES)
DDS_SERVICE_TABLE_DEFINE(DDS_TopicDescriptionServices, DDS_TOPIC_DESCRIPTION_SERVICES)

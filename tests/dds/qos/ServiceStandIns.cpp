#include "dds/qos/ParticipantGlue.h"

/*
 * The participant and presentation services of the stand-ins
 * (ParticipantGlueStandIns.cpp, EntityQosParticipantStandIns.cpp,
 * EntityQosPresentationStandIns.cpp), registered as those layers would when
 * they start.
 */
#define STAND_IN_DECLARE(RETURN, NAME, PARAMETERS) RETURN NAME PARAMETERS;
#define STAND_IN_ENTRY(RETURN, NAME, PARAMETERS) NAME,
#define STAND_IN_NO_DATA(TYPE, NAME)

DDS_PARTICIPANT_SERVICES(STAND_IN_DECLARE, STAND_IN_NO_DATA)
PRES_PARTICIPANT_SERVICES(STAND_IN_DECLARE, STAND_IN_NO_DATA)

static const DDS_ParticipantServices standInParticipantServices = {
    DDS_PARTICIPANT_SERVICES(STAND_IN_ENTRY, STAND_IN_NO_DATA)};
static const PRESParticipantServices standInPresentationServices = {
    PRES_PARTICIPANT_SERVICES(STAND_IN_ENTRY, STAND_IN_NO_DATA)};

static const bool standInServicesRegistered = (DDS_ParticipantServices_register(&standInParticipantServices),
                                               PRESParticipantServices_register(&standInPresentationServices), true);

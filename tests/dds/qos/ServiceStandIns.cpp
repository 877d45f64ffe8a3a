#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/TopicDescription.h"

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

/* Descriptions of these tests stand on a pair of names {topic, type} in place of a presentation topic. */
static const char *standInTopicName(const DDS_TopicDescription *self)
{
    return static_cast<const char *const *>(self->presentation_topic)[0];
}

static const char *standInTypeName(const DDS_TopicDescription *self)
{
    return static_cast<const char *const *>(self->presentation_topic)[1];
}

static const DDS_TopicDescriptionServices standInTopicDescriptionServices = {standInTopicName, standInTypeName};
static const bool standInTopicDescriptionRegistered =
    (DDS_TopicDescriptionServices_register(&standInTopicDescriptionServices), true);

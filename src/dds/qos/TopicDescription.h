#ifndef QEL_DDS_QOS_TOPICDESCRIPTION_H
#define QEL_DDS_QOS_TOPICDESCRIPTION_H

#include <stdint.h>

#include "dds/infrastructure/ServiceTable.h"
#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;

#define DDS_TOPIC_DESCRIPTION_KIND_TOPIC 0
#define DDS_TOPIC_DESCRIPTION_KIND_CONTENT_FILTERED_TOPIC 2

/*
 * What topics and content-filtered topics share, so that endpoints are made
 * from either. The names are not kept here: the presentation topic is asked
 * each time, through the entity layer's services (the policy checks that read
 * them lie beneath it).
 */
struct DDS_TopicDescription {
    DDS_Long kind;
    void *presentation_topic; /* the presentation topic (kind 0) or content-filtered topic (kind 2) */
    DDS_DomainParticipant *participant;
    void *user_object;
    DDS_Long key_kind;
    const char *endpoint_type_name; /* NULL when the type plug-in names none */
};

/* The entity layer's answers for a description of a known kind; NULL until it registers them. */
#define DDS_TOPIC_DESCRIPTION_SERVICES(FUNCTION, DATA)                                                      \
    FUNCTION(const char *, DDS_TopicDescription_get_presentation_nameI, (const DDS_TopicDescription *self)) \
    FUNCTION(const char *, DDS_TopicDescription_get_presentation_type_nameI, (const DDS_TopicDescription *self))

DDS_SERVICE_TABLE_DECLARE(DDS_TopicDescriptionServices, DDS_TOPIC_DESCRIPTION_SERVICES)

/*
 * Each gives NULL, with a bad-parameter message, for a NULL description;
 * the names also for a kind other than a topic's or a content-filtered
 * topic's ("self->_kind").
 */
const char *DDS_TopicDescription_get_name(const DDS_TopicDescription *self);
const char *DDS_TopicDescription_get_type_name(const DDS_TopicDescription *self);
const char *DDS_TopicDescription_get_endpoint_type_name(const DDS_TopicDescription *self);

/*
 * The process-wide dynamic-data implementation selector: 1 the second
 * generation, 0 the first. Nothing in the system writes it; tests of the
 * first generation may. The policy checks and the dynamic-data front both ask
 * it through DDS_DynamicData_is_first_generation_enabled.
 */
extern uint8_t DDS_DynamicData_g_implementationSelector;
DDS_Boolean DDS_DynamicData_is_first_generation_enabled(void);

#endif

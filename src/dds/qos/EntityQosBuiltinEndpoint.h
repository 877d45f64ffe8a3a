#ifndef QEL_DDS_QOS_ENTITYQOSBUILTINENDPOINT_H
#define QEL_DDS_QOS_ENTITYQOSBUILTINENDPOINT_H

#include "dds/infrastructure/Types.h"

/*
 * How the conversion of a writer's or reader's QoS treats the endpoint it
 * is for: a user endpoint, one of the builtin endpoints that may be created
 * with a QoS, the stateless message endpoint (which also names its peer),
 * the volatile secure message endpoint (marked builtin without being one),
 * or a builtin endpoint that cannot be created this way.
 */
enum DDS_EntityQosEndpointKind : DDS_Long {
    DDS_ENTITY_QOS_USER_ENDPOINT = 0,
    DDS_ENTITY_QOS_BUILTIN_ENDPOINT = 1,
    DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT = 2,
    DDS_ENTITY_QOS_SECURE_VOLATILE_ENDPOINT = 3,
    DDS_ENTITY_QOS_REFUSED_ENDPOINT = 4,
};

/* The entity ids of the builtin endpoints the decision knows. */
#define DDS_ENTITY_ID_SPDP_PARTICIPANT_WRITER 0x000100C2u
#define DDS_ENTITY_ID_SPDP_PARTICIPANT_READER 0x000100C7u
#define DDS_ENTITY_ID_LOCATOR_PING_WRITER 0x00020182u
#define DDS_ENTITY_ID_LOCATOR_PING_READER 0x00020187u
#define DDS_ENTITY_ID_STATELESS_MESSAGE_WRITER 0x000201C3u
#define DDS_ENTITY_ID_STATELESS_MESSAGE_READER 0x000201C4u
#define DDS_ENTITY_ID_SECURE_VOLATILE_MESSAGE_WRITER 0xFF0202C3u
#define DDS_ENTITY_ID_SECURE_VOLATILE_MESSAGE_READER 0xFF0202C4u

#endif

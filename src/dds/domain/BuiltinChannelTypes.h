#ifndef QEL_DDS_DOMAIN_BUILTINCHANNELTYPES_H
#define QEL_DDS_DOMAIN_BUILTINCHANNELTYPES_H

#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;

/*
 * The types of the service-request and participant-message channels. Their
 * plug-ins are not in this build yet: registering either is refused with 2
 * (unsupported), 1 for a NULL participant.
 */
DDS_ReturnCode_t DDS_ServiceRequestTypeSupport_register_type(DDS_DomainParticipant *participant, const char *typeName);
DDS_ReturnCode_t DDS_ParticipantGenericMessageTypeSupport_register_type(DDS_DomainParticipant *participant,
                                                                        const char *typeName);

#endif

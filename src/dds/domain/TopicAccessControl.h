#ifndef QEL_DDS_DOMAIN_TOPICACCESSCONTROL_H
#define QEL_DDS_DOMAIN_TOPICACCESSCONTROL_H

#include "dds/infrastructure/Types.h"

struct DDS_TopicQos;
struct PRESParticipant;
struct PRESSecurityPluginInterface;

/*
 * The name the access-control plug-in knows a topic by: the presentation
 * and discovery layers' internal names map to their public ones, any other
 * name passes unchanged.
 */
const char *DDS_DomainParticipantTrustPlugins_mapTopicName(const char *topicName);
/*
 * Whether the local permissions allow creating the topic. Without a security
 * table, true. Otherwise the topic's attributes are asked under the mapped
 * name (a failure refuses); a topic protected for both reading and writing
 * needs a creation check that the table does not offer, so it is refused;
 * any other topic is allowed. part: the presentation participant the table
 * answers for.
 */
DDS_Boolean DDS_DomainParticipantTrustPlugins_checkCreateTopic(PRESParticipant *part,
                                                               const PRESSecurityPluginInterface *security,
                                                               DDS_Long domainId, const char *topicName,
                                                               const DDS_TopicQos *qos);

#endif

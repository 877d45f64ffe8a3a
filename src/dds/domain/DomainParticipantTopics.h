#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTTOPICS_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTTOPICS_H

#include "dds/domain/Listener.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

struct DDS_ContentFilteredTopic;
struct DDS_DomainParticipant;
struct DDS_Topic;
struct DDS_TopicQos;

/*
 * The topics of a participant. Names up to 255 characters; the builtin
 * topics' names are reserved. DDS_TOPIC_QOS_DEFAULT by address stands for
 * the participant's default for that topic name.
 */
DDS_Topic *DDS_DomainParticipant_create_topic_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                        const char *topicName, const char *typeName,
                                                        const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                                        DDS_StatusMask mask);
DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topicName, const char *typeName,
                                              const DDS_TopicQos *qos, const DDS_TopicListener *listener,
                                              DDS_StatusMask mask);
/* A builtin topic with its builtin type, QoS and kind, kept in the builtin record. */
DDS_Topic *DDS_DomainParticipant_create_builtin_topic_disabledI(DDS_DomainParticipant *self, DDS_Boolean *needEnable,
                                                                const char *topicName);
/* NULL topic: 0 with no hook called. */
DDS_ReturnCode_t DDS_DomainParticipant_delete_topic(DDS_DomainParticipant *self, DDS_Topic *topic);
/* 0, 3 without a participant, 4 for another participant's topic, 12 when illegal for the calling thread. */
DDS_ReturnCode_t DDS_DomainParticipant_get_delete_topic_permissionI(DDS_Topic *topic, DDS_DomainParticipant *self);
/* The listed user topics (kind 0x0A): as the publishers' listing. */
DDS_ReturnCode_t DDS_DomainParticipant_get_topics(DDS_DomainParticipant *self, DDS_TopicSeq *topics);

/*
 * A content-filtered topic of a topic of this participant: a name below 256
 * characters, at most 100 parameters, and a non-empty expression for the
 * "DDSSQL" and "DDSSTRINGMATCH" filters.
 */
DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *relatedTopic, const char *filterExpression,
    const DDS_StringSeq *filterParameters, const char *filterName);

/*
 * NULL topic: 0. PRECONDITION_NOT_MET for another participant's topic or
 * while a reader uses it; 12 when illegal for the calling thread.
 */
DDS_ReturnCode_t DDS_DomainParticipant_delete_contentfilteredtopic(DDS_DomainParticipant *self,
                                                                   DDS_ContentFilteredTopic *topic);

#endif

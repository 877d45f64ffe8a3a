#ifndef QEL_DDS_DOMAIN_BUILTINENTITYQOS_H
#define QEL_DDS_DOMAIN_BUILTINENTITYQOS_H

#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/*
 * The QoS of a participant's builtin topics, subscribers and publisher: built
 * in code, never from profiles. Each fills a record that owns no memory yet.
 */
void DDS_Builtin_get_default_topic_qosI(DDS_TopicQos *qos);
void DDS_Builtin_get_default_subscriber_qosI(DDS_SubscriberQos *qos);
void DDS_Builtin_get_default_publisher_qosI(DDS_PublisherQos *qos);

#endif

#ifndef QEL_DDS_XML_QOS_XMLQOSVALUE_H
#define QEL_DDS_XML_QOS_XMLQOSVALUE_H

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

/* The QoS value a QoS element holds: one area large enough for the QoS record of every entity kind. */
union DDS_XMLQosValue {
    DDS_DomainParticipantQos participant;
    DDS_TopicQos topic;
    DDS_PublisherQos publisher;
    DDS_SubscriberQos subscriber;
    DDS_DataWriterQos datawriter;
    DDS_DataReaderQos datareader;
    DDS_DomainParticipantFactoryQos participantFactory;
};

#endif

#ifndef QEL_DDS_XML_QOS_XMLQOSVALUE_H
#define QEL_DDS_XML_QOS_XMLQOSVALUE_H

/*
 * The QoS value a QoS element holds: one area large enough for the QoS
 * record of every entity kind. A kind whose record this build does not have
 * yet is left out; its tags then fail at element creation.
 */
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/TopicQos.h"

#if __has_include("dds/qos/DataReaderQos.h")
#include "dds/qos/DataReaderQos.h"
#define DDS_XML_QOS_HAS_DATAREADER 1
#endif
#if __has_include("dds/qos/PublisherQos.h")
#include "dds/qos/PublisherQos.h"
#define DDS_XML_QOS_HAS_PUBLISHER 1
#endif
#if __has_include("dds/qos/SubscriberQos.h")
#include "dds/qos/SubscriberQos.h"
#define DDS_XML_QOS_HAS_SUBSCRIBER 1
#endif
#if __has_include("dds/qos/DomainParticipantQos.h")
#include "dds/qos/DomainParticipantQos.h"
#define DDS_XML_QOS_HAS_PARTICIPANT 1
#endif
#if __has_include("dds/qos/DomainParticipantFactoryQos.h")
#include "dds/qos/DomainParticipantFactoryQos.h"
#define DDS_XML_QOS_HAS_PARTICIPANT_FACTORY 1
#endif

union DDS_XMLQosValue {
    DDS_TopicQos topic;
    DDS_DataWriterQos datawriter;
#ifdef DDS_XML_QOS_HAS_DATAREADER
    DDS_DataReaderQos datareader;
#endif
#ifdef DDS_XML_QOS_HAS_PUBLISHER
    DDS_PublisherQos publisher;
#endif
#ifdef DDS_XML_QOS_HAS_SUBSCRIBER
    DDS_SubscriberQos subscriber;
#endif
#ifdef DDS_XML_QOS_HAS_PARTICIPANT
    DDS_DomainParticipantQos participant;
#endif
#ifdef DDS_XML_QOS_HAS_PARTICIPANT_FACTORY
    DDS_DomainParticipantFactoryQos participantFactory;
#endif
};

#endif

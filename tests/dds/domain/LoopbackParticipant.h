#ifndef QEL_TESTS_DDS_DOMAIN_LOOPBACKPARTICIPANT_H
#define QEL_TESTS_DDS_DOMAIN_LOOPBACKPARTICIPANT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/TestDomain.h"

using LoopbackProperties = std::vector<std::pair<std::string, std::string>>;

/* The factory's default participant QoS on loopback without builtin discovery, with the properties given. */
inline void LoopbackParticipant_initializeQos(DDS_DomainParticipantFactory *factory,
                                              const LoopbackProperties &properties, DDS_DomainParticipantQos *qos)
{
    DDS_DomainParticipantQos_initialize(qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, qos);
    qos->transport_builtin.mask = 1;
    qos->discovery_config.builtin_discovery_plugins = 0;
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                             "lo", DDS_BOOLEAN_FALSE);
    for (const auto &property : properties) {
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, property.first.c_str(), property.second.c_str(),
                                                 DDS_BOOLEAN_FALSE);
    }
}

/* A loopback participant of the process factory without builtin discovery, with the properties given. */
inline DDS_DomainParticipant *LoopbackParticipant_create(DDS_DomainParticipantFactory *factory, DDS_Long domainId,
                                                         const LoopbackProperties &properties)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeQos(factory, properties, &qos);
    DDS_DomainParticipant *made = DDS_DomainParticipantFactory_create_participant(factory, domainId, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return made;
}

/* The factory's default participant QoS with the default discovery over loopback, 127.0.0.1 its only peer. */
inline void LoopbackParticipant_initializeDiscoveringQos(DDS_DomainParticipantFactory *factory,
                                                         DDS_DomainParticipantQos *qos)
{
    DDS_DomainParticipantQos_initialize(qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, qos);
    qos->transport_builtin.mask = 1;
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                             "lo", DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.transport.UDPv4.builtin.ignore_loopback_interface",
                                             "0", DDS_BOOLEAN_FALSE);
    DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos->discovery.multicast_receive_addresses, 0);
}

/* What a test changes of a participant's QoS before the participant is made. */
using LoopbackQosAdjust = std::function<void(DDS_DomainParticipantQos *)>;

/*
 * A participant with the default discovery over loopback, 127.0.0.1 its only peer, with the properties given and its
 * QoS adjusted as given.
 */
inline DDS_DomainParticipant *LoopbackParticipant_createDiscovering(DDS_DomainParticipantFactory *factory,
                                                                    DDS_Long domainId,
                                                                    const LoopbackProperties &properties = {},
                                                                    const LoopbackQosAdjust &adjust = {})
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    for (const auto &property : properties) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first.c_str(), property.second.c_str(),
                                                 DDS_BOOLEAN_FALSE);
    }
    if (adjust) {
        adjust(&qos);
    }
    DDS_DomainParticipant *made = DDS_DomainParticipantFactory_create_participant(factory, domainId, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return made;
}

/* Deletes the publisher and the subscriber (either may be null) with what they contain; each expected to succeed. */
inline void LoopbackParticipant_deleteGroups(DDS_DomainParticipant *participant, DDS_Publisher *publisher,
                                             DDS_Subscriber *subscriber)
{
    if (publisher != nullptr) {
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    }
    if (subscriber != nullptr) {
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);
    }
}

/*
 * Deletes the participant after its publisher and subscriber (either may be null) with what they contain, and its
 * topic; each deletion expected to succeed.
 */
inline void LoopbackParticipant_deleteWith(DDS_DomainParticipantFactory *factory, DDS_DomainParticipant *participant,
                                           DDS_Publisher *publisher, DDS_Subscriber *subscriber, DDS_Topic *topic)
{
    LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

/* Registers the plug-in as "KeyedPair" and makes the topic "Keyed" of it; null when either fails. */
inline DDS_Topic *LoopbackParticipant_createKeyedTopic(DDS_DomainParticipant *participant, PRESTypePlugin *plugin)
{
    if (DDS_DomainParticipant_register_type(participant, "KeyedPair", plugin, nullptr) != DDS_RETCODE_OK) {
        return nullptr;
    }
    return DDS_DomainParticipant_create_topic(participant, "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
}

/*
 * Two participants with a topic each, A's publisher and B's subscriber: what a test of the path from one to the
 * other makes, and deletes after each case.
 */
struct LoopbackPair {
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participants[2] = {nullptr, nullptr};
    DDS_Topic *topics[2] = {nullptr, nullptr};
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;

    /*
     * Both participants with the default discovery over loopback, in the suite's test domain, each with the topic of
     * the type (registered with registerType, a type support's register operation); A's publisher, B's subscriber.
     * Both participants take the properties given, and their QoS is adjusted as given.
     */
    void makeDiscovering(const char *suite, const char *topicName, const char *typeName,
                         DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *),
                         const LoopbackProperties &properties = {}, const LoopbackQosAdjust &adjust = {})
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        const DDS_Long domain = TestDomain_for(suite);
        ASSERT_GE(domain, 0) << "no test domain left";
        for (int i = 0; i < 2; ++i) {
            participants[i] = LoopbackParticipant_createDiscovering(factory, domain, properties, adjust);
            ASSERT_NE(participants[i], nullptr);
            ASSERT_EQ(registerType(participants[i], typeName), DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants[i], topicName, typeName, &DDS_TOPIC_QOS_DEFAULT,
                                                           nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
    }

    /* Everything made, the participants last, each deletion expected to succeed; the pair can be made again. */
    void deleteAll()
    {
        LoopbackParticipant_deleteGroups(participants[0], publisher, nullptr);
        LoopbackParticipant_deleteGroups(participants[1], nullptr, subscriber);
        for (int i = 0; i < 2; ++i) {
            if (topics[i] != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topics[i]), DDS_RETCODE_OK);
            }
            if (participants[i] != nullptr) {
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]), DDS_RETCODE_OK);
            }
            topics[i] = nullptr;
            participants[i] = nullptr;
        }
        publisher = nullptr;
        subscriber = nullptr;
    }
};

#endif

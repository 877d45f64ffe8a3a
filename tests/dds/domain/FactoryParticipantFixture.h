#ifndef QEL_TESTS_DDS_DOMAIN_FACTORYPARTICIPANTFIXTURE_H
#define QEL_TESTS_DDS_DOMAIN_FACTORYPARTICIPANTFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/TestDomain.h"

/*
 * One participant of the process factory on loopback (no discovery; a domain
 * of its own so that concurrent runs do not share ports), one topic, two
 * publishers and two subscribers.
 */
class FactoryParticipantFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        DDS_DomainParticipantQos qos;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        qos.transport_builtin.mask = 1;
        qos.discovery_config.builtin_discovery_plugins = 0;
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "lo", DDS_BOOLEAN_FALSE);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
        participant = DDS_DomainParticipantFactory_create_participant(
            factory, TestDomain_for("FactoryParticipantFixture"), &qos, participantListener, participantMask);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        plugin = PairTypePlugin::make(true);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "KeyedPair", &plugin, nullptr), DDS_RETCODE_OK);
        topic =
            DDS_DomainParticipant_create_topic(participant, "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        for (DDS_Publisher *&p : publishers) {
            p = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(p, nullptr);
        }
        for (DDS_Subscriber *&s : subscribers) {
            s = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(s, nullptr);
        }
    }
    void TearDown() override
    {
        memset(&factory->participantListener, 0, sizeof(factory->participantListener));
        if (participant != nullptr) {
            for (DDS_Publisher *p : publishers) {
                if (p != nullptr) {
                    EXPECT_EQ(DDS_Publisher_delete_contained_entities(p), DDS_RETCODE_OK);
                    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, p), DDS_RETCODE_OK);
                }
            }
            for (DDS_Subscriber *s : subscribers) {
                if (s != nullptr) {
                    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(s), DDS_RETCODE_OK);
                    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, s), DDS_RETCODE_OK);
                }
            }
            if (topic != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }
    REDAWorker *worker() { return DDS_DomainParticipant_get_worker_per_threadI(participant); }

public:
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    /* What a derived fixture gives the participant at creation. */
    const DDS_DomainParticipantListener *participantListener = nullptr;
    DDS_StatusMask participantMask = 0;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publishers[2] = {};
    DDS_Subscriber *subscribers[2] = {};
    DDS_ParticipantChannelOperations saved;
    PRESTypePlugin plugin;
};

#endif

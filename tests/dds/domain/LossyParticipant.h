#ifndef QEL_TESTS_DDS_DOMAIN_LOSSYPARTICIPANT_H
#define QEL_TESTS_DDS_DOMAIN_LOSSYPARTICIPANT_H

/*
 * A participant of ours made by the factory with the default discovery, its only transport UDPv4 on loopback behind
 * the lossy test transport: every datagram either way, the discovery traffic included, may be dropped, sent twice or
 * held back behind the next one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LoopbackParticipant.h"
#include "commend/LossyTransport.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "transport/UdpTestSupport.h"

/*
 * A participant, disabled, its only transport UDPv4 on loopback behind a new lossy wrapper seeded with seed, then
 * enabled. tune changes the qos after the transport settings; prepare sets the wrapper before it is installed, as
 * its send threads read its settings unlocked; beforeEnable, when given, may register what must be in place before
 * the participant is enabled (discovery plug-ins). What was made is the caller's to delete, also after a failure.
 */
inline bool LossyParticipant_create(DDS_DomainParticipantFactory *factory, DDS_Long domain, uint32_t seed,
                                    UdpLoopbackProperty &udpProperty, std::unique_ptr<LossyTransport> &lossy,
                                    DDS_DomainParticipant **participant,
                                    const std::function<void(DDS_DomainParticipantQos &)> &tune,
                                    const std::function<void(LossyTransport &)> &prepare,
                                    const std::function<bool(DDS_DomainParticipant *)> &beforeEnable = nullptr)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 0;
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "lossy://127.0.0.1", ',');
    DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
    if (tune)
        tune(qos);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    DDS_DomainParticipantQos_finalize(&qos);
    if (*participant == nullptr)
        return false;
    HUVA_Transport_Plugin *udp = newLoopbackUdp(udpProperty, false);
    if (udp == nullptr)
        return false;
    lossy.reset(new LossyTransport(udp, seed));
    if (prepare)
        prepare(*lossy);
    DDS_StringSeq aliases = DDS_SEQUENCE_INITIALIZER;
    DDS_StringSeq_initialize(&aliases);
    DDS_StringSeq_from_delimited_string(&aliases, "lossy", ',');
    const uint8_t networkAddress[16] = {};
    const HUVA_Transport_Handle handle =
        HUVA_Transport_Support_register_transport(*participant, &lossy->base, &aliases, networkAddress);
    DDS_StringSeq_finalize(&aliases);
    return handle.participant != nullptr && (!beforeEnable || beforeEnable(*participant)) &&
           DDS_Entity_enable(DDS_DomainParticipant_as_entityI(*participant)) == DDS_RETCODE_OK;
}

/*
 * Endpoint discovery repaired at the pace of a test, not of the defaults' seconds: at the default heartbeat period a
 * lost announcement of an endpoint waits one to two periods for each repair round, and through this transport's loss
 * a writer and reader took 6 to 12 s to match in 17 of 285 pairs, against the 20 s several tests wait for it.
 */
inline void LossyParticipant_quickEndpointDiscovery(DDS_DomainParticipantQos &qos)
{
    DDS_DiscoveryConfigQosPolicy &config = qos.discovery_config;
    for (DDS_RtpsReliableWriterProtocol_t *writer : {&config.publication_writer, &config.subscription_writer}) {
        writer->heartbeat_period = {0, 50000000u};
        writer->fast_heartbeat_period = {0, 20000000u};
        writer->late_joiner_heartbeat_period = {0, 20000000u};
        writer->max_nack_response_delay = {0, 5000000u};
        writer->max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    }
    for (DDS_RtpsReliableReaderProtocol_t *reader : {&config.publication_reader, &config.subscription_reader}) {
        reader->min_heartbeat_response_delay = {0, 0u};
        reader->max_heartbeat_response_delay = {0, 5000000u};
    }
}

/*
 * One participant: disabled, its only transport UDPv4 on loopback behind a lossy wrapper, then enabled; a topic, and
 * a publisher or a subscriber, when the test makes them here.
 */
struct LossyParticipant {
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    bool withLoss = true;     /* false: the wrapper only cuts the path when told to */
    bool withReorder = false; /* true: besides the loss, some datagrams reordered either way */
    /* true: endpoint discovery repaired at a test's pace, for tests whose claims are about the data path */
    bool quickDiscovery = false;
    /* Called on the participant made disabled, before it is enabled; false fails the creation. */
    std::function<bool(DDS_DomainParticipant *)> beforeEnable;

    bool create(DDS_DomainParticipantFactory *factory, DDS_Long domain, uint32_t seed,
                const std::function<void(DDS_DomainParticipantQos &)> &tune = nullptr)
    {
        return LossyParticipant_create(
            factory, domain, seed, udpProperty, lossy, &participant,
            [&](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
                if (quickDiscovery)
                    LossyParticipant_quickEndpointDiscovery(qos);
                if (tune)
                    tune(qos);
            },
            [this](LossyTransport &wrapper) {
                /* Loss starts with discovery. */
                if (withLoss) {
                    wrapper.dropPpm = 50000;
                    wrapper.duplicatePpm = 20000;
                    wrapper.holdPpm = 20000;
                }
                if (withLoss && withReorder) {
                    wrapper.reorderPpm = 20000;
                    wrapper.receiveReorderPpm = 20000;
                }
            },
            beforeEnable);
    }
    /* After the participant: the application owns the transport it registered. */
    void destroy(DDS_DomainParticipantFactory *factory)
    {
        if (participant != nullptr) {
            LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
            if (topic != nullptr) {
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
            participant = nullptr;
            /* Gone with it: the participant can be made again. */
            topic = nullptr;
            publisher = nullptr;
            subscriber = nullptr;
        }
        if (lossy != nullptr) {
            lossy->base.delete_plugin(&lossy->base, nullptr);
            lossy.reset();
        }
    }
};

/* Registers a type under a name with a participant: a type support's register operation, or a loaded type's. */
using LossyParticipant_RegisterType = std::function<DDS_ReturnCode_t(DDS_DomainParticipant *, const char *)>;

/*
 * Both sides in domain, side i seeded with firstSeed + i and its qos tuned as given, each with the type registered
 * and the topic; side 0's publisher, side 1's subscriber. Each side's loss, reordering and UDP settings are set
 * before by the caller, who checks for a fatal failure; what was made is left for destroy.
 */
inline void LossyParticipant_createPair(LossyParticipant (&sides)[2], DDS_DomainParticipantFactory *factory,
                                        DDS_Long domain, uint32_t firstSeed, const char *topicName,
                                        const char *typeName, const LossyParticipant_RegisterType &registerType,
                                        const std::function<void(DDS_DomainParticipantQos &)> &tune = nullptr)
{
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(sides[i].create(factory, domain, firstSeed + (uint32_t)i, tune));
        ASSERT_EQ(registerType(sides[i].participant, typeName), DDS_RETCODE_OK);
        sides[i].topic = DDS_DomainParticipant_create_topic(sides[i].participant, topicName, typeName,
                                                            &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(sides[i].topic, nullptr);
    }
    sides[0].publisher =
        DDS_DomainParticipant_create_publisher(sides[0].participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    sides[1].subscriber =
        DDS_DomainParticipant_create_subscriber(sides[1].participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sides[0].publisher, nullptr);
    ASSERT_NE(sides[1].subscriber, nullptr);
}

/*
 * On a side made: the type registered, a topic of it for each of the count names into topics, a publisher and a
 * subscriber; false when one of them could not be made (what was made is left for LossyParticipant_deleteTopics).
 */
inline bool LossyParticipant_makeTopics(LossyParticipant &side, const char *typeName,
                                        const LossyParticipant_RegisterType &registerType, const char *const *names,
                                        DDS_Topic **topics, int count)
{
    if (registerType(side.participant, typeName) != DDS_RETCODE_OK)
        return false;
    for (int i = 0; i < count; ++i) {
        topics[i] = DDS_DomainParticipant_create_topic(side.participant, names[i], typeName, &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
        if (topics[i] == nullptr)
            return false;
    }
    side.publisher = DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    side.subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    return side.publisher != nullptr && side.subscriber != nullptr;
}

/* The side's groups and the count topics LossyParticipant_makeTopics made, deleted (before the side is destroyed). */
inline void LossyParticipant_deleteTopics(LossyParticipant &side, DDS_Topic **topics, int count)
{
    if (side.participant == nullptr)
        return;
    LoopbackParticipant_deleteGroups(side.participant, side.publisher, side.subscriber);
    side.publisher = nullptr;
    side.subscriber = nullptr;
    for (int i = 0; i < count; ++i) {
        if (topics[i] != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(side.participant, topics[i]), DDS_RETCODE_OK);
        topics[i] = nullptr;
    }
}

/* A suite over two lossy sides: the factory, and each side destroyed after each test, also after a failure. */
class LossyPairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override
    {
        for (LossyParticipant &side : sides)
            side.destroy(factory);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    LossyParticipant sides[2];
};

#endif

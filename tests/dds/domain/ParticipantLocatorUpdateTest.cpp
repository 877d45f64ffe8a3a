#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantLocatorUpdate.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "netio/Locator.h"
#include "pres/participant/Participant.h"
#include "support/TestDomain.h"

namespace {

/* A loopback participant of the process factory without builtin discovery, enabled or not. */
DDS_DomainParticipant *createLoopbackParticipant(DDS_DomainParticipantFactory *factory, bool enable,
                                                 bool loopbackOnly = true)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    qos.discovery_config.builtin_discovery_plugins = 0;
    if (loopbackOnly) {
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "lo", DDS_BOOLEAN_FALSE);
    }
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.ignore_loopback_interface",
                                             "0", DDS_BOOLEAN_FALSE);
    DDS_DomainParticipant *participant = nullptr;
    if (enable) {
        participant = DDS_DomainParticipantFactory_create_participant(
            factory, TestDomain_for("ParticipantLocatorUpdate"), &qos, nullptr, 0);
    } else {
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, &autoenable, TestDomain_for("ParticipantLocatorUpdate"), &qos, nullptr, 0, DDS_BOOLEAN_TRUE,
            DDS_BOOLEAN_TRUE);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

class ParticipantLocatorUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
        /* The process's first participant starts the logger, which takes over the print function a capture set. */
        static bool loggerStarted = false;
        if (!loggerStarted) {
            DDS_DomainParticipant *first = createLoopbackParticipant(factory, false);
            ASSERT_NE(first, nullptr);
            ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, first), DDS_RETCODE_OK);
            loggerStarted = true;
        }
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            participant->destroying = DDS_BOOLEAN_FALSE;
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_ParticipantChannelOperations saved;
};

TEST_F(ParticipantLocatorUpdateTest, DisabledParticipantOnlyLogsTheChange)
{
    participant = createLoopbackParticipant(factory, false);
    ASSERT_NE(participant, nullptr);
    const PRESLocatorQosPolicy before = participant->presentation.metatrafficUnicastLocators;
    DdsLogCapture log;
    DDS_DomainParticipant_onNetworkInterfaceChanged(participant, nullptr, nullptr);
    const std::string text = log.take();
    EXPECT_NE(text.find("network change detected\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Failed to update locators"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    EXPECT_EQ(memcmp(&before, &participant->presentation.metatrafficUnicastLocators, sizeof(before)), 0);
}

/* While destruction runs another thread may hold the participant's lock: the listener must not wait for it. */
TEST_F(ParticipantLocatorUpdateTest, DuringDestructionReturnsBeforeTakingTheLock)
{
    participant = createLoopbackParticipant(factory, true);
    ASSERT_NE(participant, nullptr);
    std::atomic<int> stage{0};
    std::thread holder([&] {
        EXPECT_EQ(DDS_Entity_lock(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK);
        stage = 1;
        while (stage != 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(DDS_Entity_unlock(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK);
    });
    while (stage != 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    participant->destroying = DDS_BOOLEAN_TRUE;
    std::atomic<bool> returned{false};
    std::thread listener([&] {
        DDS_DomainParticipant_onNetworkInterfaceChanged(participant, nullptr, nullptr);
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(returned.load());
    stage = 2;
    holder.join();
    listener.join();
    participant->destroying = DDS_BOOLEAN_FALSE;
}

/* An enabled participant with endpoints: its lists are recomputed and every endpoint's property set again. */
TEST_F(ParticipantLocatorUpdateTest, EnabledParticipantUpdatesItselfAndItsEndpoints)
{
    participant = createLoopbackParticipant(factory, true);
    ASSERT_NE(participant, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    /* A writer with a transport selection has its unicast list recomputed; a reader without keeps its own. */
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(participant, &writerQos), DDS_RETCODE_OK);
    ASSERT_EQ(
        DDS_StringSeq_from_delimited_string(&writerQos.transport_selection.enabled_transports, "builtin.udpv4", ','),
        DDS_RETCODE_OK);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &writerQos, nullptr, 0);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(
        DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0),
        nullptr);
    {
        DdsLogCapture log;
        DDS_DomainParticipant_onNetworkInterfaceChanged(participant, nullptr, nullptr);
        const std::string text = log.take();
        EXPECT_NE(text.find("network change detected\n"), std::string::npos);
        EXPECT_EQ(text.find("Failed to update locators"), std::string::npos) << text;
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    }
    PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    ASSERT_TRUE(PRESParticipant_getProperty(participant->presentation.presentationParticipant, &property, worker));
    EXPECT_GT(property.metatrafficUnicastLocators.count, 0);
    EXPECT_EQ(memcmp(&property.metatrafficUnicastLocators, &participant->presentation.metatrafficUnicastLocators,
                     sizeof(PRESLocatorQosPolicy)),
              0);
    EXPECT_EQ(participant->presentation.builtinUnicastEntryports.count,
              participant->presentation.metatrafficUnicastLocators.count);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

bool run(const std::string &command)
{
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/* Whether the announced metatraffic unicast list holds 10.77.0.1. */
bool announces(DDS_DomainParticipant *participant)
{
    static PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!PRESParticipant_getProperty(participant->presentation.presentationParticipant, &property, worker)) {
        return false;
    }
    const unsigned char wanted[4] = {10, 77, 0, 1};
    for (DDS_Long i = 0; i < property.metatrafficUnicastLocators.count; ++i) {
        if (memcmp(&property.metatrafficUnicastLocators.locator[i].address[12], wanted, 4) == 0) {
            return true;
        }
    }
    return false;
}

/*
 * An address added to an interface of a network namespace of our
 * own is announced within 5 s. The child does the whole run in the
 * namespace and tells by its exit status: 0 seen, 2 not seen, 3 no
 * participant, 77 no namespace here, 78 no interface pair.
 */
TEST_F(ParticipantLocatorUpdateTest, AddressAddedToTheInterfaceIsAnnouncedInANamespace)
{
    if (geteuid() != 0 || !run("ip -V")) {
        GTEST_SKIP() << "no network namespace of our own here (needs root and iproute2)";
    }
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0 || !run("ip link set lo up")) {
            _exit(77);
        }
        /* The namespace holds nothing but its own interfaces: the participant may use them all. */
        DDS_DomainParticipant *inside = createLoopbackParticipant(factory, true, false);
        if (inside == nullptr) {
            _exit(3);
        }
        int code = announces(inside) ? 4 : 2;
        /*
         * The transport keeps one loopback address, and an address added to lo is one: an interface pair of the
         * namespace's own carries it.
         */
        if (!run("ip link add qelv0 type veth peer name qelv1") || !run("ip link set qelv1 up") ||
            !run("ip link set qelv0 up")) {
            DDS_DomainParticipantFactory_delete_participant(factory, inside);
            _exit(78);
        }
        if (code == 2 && run("ip addr add 10.77.0.1/32 dev qelv0")) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline && code != 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                code = announces(inside) ? 0 : 2;
            }
        }
        DDS_DomainParticipantFactory_delete_participant(factory, inside);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no network namespace of our own here (unshare refused)";
    }
    if (WEXITSTATUS(status) == 78) {
        GTEST_SKIP() << "no interface pair can be made in the namespace (veth)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not announced within 5 s, 3: no participant, 4: announced before";
}

} // namespace

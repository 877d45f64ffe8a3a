#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinLogCapture.h"
#include "ParticipantStandIns.h"
#include "dds/domain/BuiltinChannelForwarder.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/ExternalServices.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "support/Sanitizers.h"
#include "support/TestDomain.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_TEST_LEAK_CHECK 1
#endif
#endif
#if !defined(QEL_TEST_LEAK_CHECK) && defined(__SANITIZE_ADDRESS__)
#define QEL_TEST_LEAK_CHECK 1
#endif
#if defined(QEL_TEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#else
#define QEL_TEST_LEAK_CHECK 0
#endif

namespace {

#if QEL_TEST_LEAK_CHECK
/*
 * The leaks found once the thread count is back at before and quiet: the leak check stops every thread to scan
 * it, and one still starting or ending then can crash the scan itself (seen once on a loaded machine).
 */
int leaksOnceQuiet(int threadsBefore)
{
    EXPECT_EQ(ParticipantStandIns_quietThreadCount(), threadsBefore);
    return __lsan_do_recoverable_leak_check();
}
#endif

/*
 * Participants of the process factory, made and deleted through the factory
 * over loopback in a domain whose ports lie below the system's range for
 * unnamed sockets. The liveliness and locator-ping channels are stand-ins
 * (ParticipantStandIns.h).
 */
class FactoryParticipantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        qos.transport_builtin.mask = 1;
        addProperty("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
        addProperty("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
        /* These participants are made without the builtin types, so the builtin endpoints cannot exist. */
        addProperty("dds.domain_participant.auto_enable_builtin_entities", "false");
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
    }
    void TearDown() override
    {
        DDS_ParticipantChannel_g_operations = saved;
        DDS_DomainParticipantQos_finalize(&qos);
    }
    void addProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipantQos qos;
    DDS_ParticipantChannelOperations saved;
};

/*
 * Made disabled, without the builtin topics and the discovery plug-ins, then
 * enabled on loopback: the factory counts and lists it, and deletion takes
 * its implicit groups with it but waits for the application's.
 */
TEST_F(FactoryParticipantTest, AParticipantWithGroupsComesAndGoesLeavingNothing)
{
    if (QEL_TEST_THREAD_SANITIZER) {
        /* Known, left until mended: under this sanitizer a thread of an earlier participant is still leaving. */
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    }
    qos.discovery_config.builtin_discovery_plugins = 0;
    /* The factory's worker and the process's own threads exist before the count is taken. */
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    /* Reserved before the count: the reservation keeps a descriptor open. */
    const DDS_Long domain = TestDomain_for("FactoryParticipant");
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    const int descriptorsBefore = ParticipantStandIns_entryCount("/proc/self/fd");
    const int32_t countBefore = factory->participantCount;
    for (int cycle = 0; cycle < 2; ++cycle) {
        DdsLogCapture log;
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, &autoenable, domain, &qos, nullptr, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
        ASSERT_NE(participant, nullptr) << log.output();
        EXPECT_TRUE(autoenable);
        EXPECT_TRUE(log.contains("created participant: domain=" + std::to_string(domain) + ", index=-1\n"))
            << log.output();
        EXPECT_EQ(factory->participantCount, countBefore + 1);
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK) << log.output();
        /* Listed by the factory: its builtin topic key finds it. */
        DDS_BuiltinTopicKey_t key;
        memset(&key, 0, sizeof(key));
        ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participant, &key), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &key), participant);

        /* The service keeps room for the publisher's and subscriber's records. */
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr) << log.output();
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr) << log.output();
        ASSERT_NE(DDS_DomainParticipant_get_implicit_publisher(participant), nullptr) << log.output();
        ASSERT_NE(DDS_DomainParticipant_get_implicit_subscriber(participant), nullptr) << log.output();
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);

        log.clear();
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK)
            << log.output();
        EXPECT_TRUE(log.contains("deleted participant: domain=" + std::to_string(domain) + ", index=")) << log.output();
        EXPECT_EQ(factory->participantCount, countBefore);
        EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &key), nullptr);
        EXPECT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore) << cycle;
        EXPECT_EQ(ParticipantStandIns_entryCount("/proc/self/fd"), descriptorsBefore) << cycle;
    }
}

/*
 * A participant deleted once is refused a second deletion, its freed record left unread, and nothing of the
 * factory's other participant changes: still counted, listed and working. Deleted in turn, it is refused again too.
 */
TEST_F(FactoryParticipantTest, ASecondDeletionOfAParticipantIsRefusedAndTouchesNothing)
{
    qos.discovery_config.builtin_discovery_plugins = 0;
    const DDS_Long domain = TestDomain_for("FactoryParticipant");
    DdsLogCapture log;
    const auto make = [&] {
        DDS_DomainParticipant *made = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, nullptr, domain, &qos, nullptr, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
        EXPECT_NE(made, nullptr) << log.output();
        EXPECT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(made)), DDS_RETCODE_OK) << log.output();
        return made;
    };
    DDS_DomainParticipant *staying = make();
    ASSERT_NE(staying, nullptr);
    DDS_DomainParticipant *leaving = make();
    ASSERT_NE(leaving, nullptr);
    DDS_BuiltinTopicKey_t key;
    memset(&key, 0, sizeof(key));
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(staying, &key), DDS_RETCODE_OK);
    const int32_t countBefore = factory->participantCount;
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, leaving), DDS_RETCODE_OK) << log.output();
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, leaving), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(factory->participantCount, countBefore - 1);
    EXPECT_EQ(DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(factory, &key), staying);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(staying, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    EXPECT_NE(publisher, nullptr) << log.output();
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(staying, publisher), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, staying), DDS_RETCODE_OK) << log.output();
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, staying), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(factory->participantCount, countBefore - 2);
}

/*
 * Two threads that delete the same participant at once: one deletes it, the other is refused without reading it,
 * and the factory counts one participant fewer, round after round.
 */
TEST_F(FactoryParticipantTest, AParticipantDeletedByTwoThreadsAtOnceIsDeletedOnce)
{
    qos.discovery_config.builtin_discovery_plugins = 0;
    const DDS_Long domain = TestDomain_for("FactoryParticipant");
    DdsLogCapture log;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, nullptr, domain, &qos, nullptr, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
        ASSERT_NE(participant, nullptr) << log.output();
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK) << log.output();
        const int32_t countBefore = factory->participantCount;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        DDS_ReturnCode_t results[2] = {DDS_RETCODE_ERROR, DDS_RETCODE_ERROR};
        std::vector<std::thread> threads;
        for (DDS_ReturnCode_t &result : results) {
            threads.emplace_back([&, target = &result] {
                ++ready;
                while (!go) {
                    std::this_thread::yield();
                }
                *target = DDS_DomainParticipantFactory_delete_participant(factory, participant);
            });
        }
        while (ready != 2) {
            std::this_thread::yield();
        }
        go = true;
        for (std::thread &thread : threads) {
            thread.join();
        }
        std::vector<DDS_ReturnCode_t> sorted(results, results + 2);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<DDS_ReturnCode_t>{DDS_RETCODE_OK, DDS_RETCODE_PRECONDITION_NOT_MET}));
        EXPECT_EQ(factory->participantCount, countBefore - 1);
    }
}

/*
 * One thread deletes the process's last participant while another keeps asking to let the factory go: the factory
 * stays until the deletion is over, which succeeds and finds every record it still uses (the sanitizers watch), and
 * a factory let go afterwards is made again by the next get_instance.
 */
TEST_F(FactoryParticipantTest, TheFactoryOutlivesTheDeletionOfItsLastParticipant)
{
    qos.discovery_config.builtin_discovery_plugins = 0;
    const DDS_Long domain = TestDomain_for("FactoryParticipant");
    DdsLogCapture log;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        if (factory->participantCount != 0) {
            GTEST_SKIP() << "another test left a participant: the factory cannot be let go";
        }
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, nullptr, domain, &qos, nullptr, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
        ASSERT_NE(participant, nullptr) << log.output();
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK) << log.output();
        std::atomic<bool> started{false};
        std::atomic<bool> deleted{false};
        DDS_ReturnCode_t deletion = DDS_RETCODE_ERROR;
        DDS_ReturnCode_t finalization = DDS_RETCODE_PRECONDITION_NOT_MET;
        std::thread finalizer([&] {
            started = true;
            while (!deleted && finalization != DDS_RETCODE_OK) {
                finalization = DDS_DomainParticipantFactory_finalize_instance();
            }
        });
        while (!started) {
            std::this_thread::yield();
        }
        deletion = DDS_DomainParticipantFactory_delete_participant(factory, participant);
        deleted = true;
        finalizer.join();
        EXPECT_EQ(deletion, DDS_RETCODE_OK) << log.output();
        EXPECT_TRUE(finalization == DDS_RETCODE_OK || finalization == DDS_RETCODE_PRECONDITION_NOT_MET) << finalization;
    }
    factory = DDS_DomainParticipantFactory_get_instance();
    EXPECT_NE(factory, nullptr);
}

/* With the default discovery plug-ins: their builtin topics, groups and endpoints are made, enabled and deleted. */
TEST_F(FactoryParticipantTest, AParticipantWithTheDefaultDiscoveryComesAndGoes)
{
    DdsLogCapture log;
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        factory, &autoenable, TestDomain_for("FactoryParticipantDiscovery"), &qos, nullptr, 0, DDS_BOOLEAN_FALSE,
        DDS_BOOLEAN_TRUE);
    ASSERT_NE(participant, nullptr) << log.output();
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK) << log.output();
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK) << log.output();
}

/*
 * Participants made and deleted by several threads at once, the deletions let go together: every creation and
 * deletion succeeds, and the factory counts each participant once, none left once all went.
 */
TEST_F(FactoryParticipantTest, ParticipantsMadeAndDeletedOnSeveralThreadsAtOnceAreEachCountedOnce)
{
    const int32_t countBefore = __atomic_load_n(&factory->participantCount, __ATOMIC_RELAXED);
    const int threads = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::atomic<int> made{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&] {
                DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
                DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
                    factory, &autoenable, TestDomain_for("FactoryParticipantThreads"), &qos, nullptr, 0,
                    DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE);
                if (participant == nullptr ||
                    DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)) != DDS_RETCODE_OK)
                    ++failures;
                /* Every thread deletes once all made theirs (bounded: a failed one still counts). */
                ++made;
                for (int waited = 0; made < threads && waited < 20000; ++waited)
                    usleep(1000);
                if (DDS_DomainParticipantFactory_delete_participant(factory, participant) != DDS_RETCODE_OK)
                    ++failures;
            });
        }
        for (std::thread &each : running)
            each.join();
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(__atomic_load_n(&factory->participantCount, __ATOMIC_RELAXED), countBefore);
    }
}

/*
 * Created, enabled and deleted a hundred times with the default discovery plug-ins: every thread, UDP socket and
 * allocation of a cycle goes with it.
 */
TEST_F(FactoryParticipantTest, AHundredParticipantsWithDiscoveryLeaveNoThreadSocketOrLeak)
{
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    const int socketsBefore = ParticipantStandIns_udpSocketCount();
    ASSERT_GE(socketsBefore, 0);
    for (int cycle = 0; cycle < 100; ++cycle) {
        DdsLogCapture log;
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, &autoenable, TestDomain_for("FactoryParticipantDiscovery"), &qos, nullptr, 0, DDS_BOOLEAN_FALSE,
            DDS_BOOLEAN_TRUE);
        ASSERT_NE(participant, nullptr) << cycle << log.output();
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK)
            << cycle << log.output();
        /* Enabled, it holds its receive sockets and its threads. */
        EXPECT_GT(ParticipantStandIns_udpSocketCount(), socketsBefore) << cycle;
        EXPECT_GT(ParticipantStandIns_entryCount("/proc/self/task"), threadsBefore) << cycle;
        ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK)
            << cycle << log.output();
        ASSERT_EQ(ParticipantStandIns_udpSocketCount(), socketsBefore) << cycle;
        ASSERT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore) << cycle;
    }
#if QEL_TEST_LEAK_CHECK
    EXPECT_EQ(leaksOnceQuiet(threadsBefore), 0);
#endif
}

/*
 * With the default discovery plug-ins, creation failing at one step after another, before and after the discovery
 * part: no participant, and no thread, UDP socket or allocation of the attempt left behind.
 */
TEST_F(FactoryParticipantTest, EachFailingCreationStepWithDiscoveryLeavesNothing)
{
    if (QEL_TEST_THREAD_SANITIZER) {
        /* Known, left until mended: under this sanitizer a thread of an earlier participant is still leaving. */
        GTEST_SKIP() << "thread counts are not settled under ThreadSanitizer";
    }
    struct Case {
        const char *property;
        const char *value;
        DDS_Long autoIdKind;
        bool refuseLiveliness; /* the channel made after the discovery part */
        const char *message;
    } cases[] = {
        {nullptr, nullptr, 5, false, "ERROR: Inconsistent QoS\n"},
        {"dds.clock.internal_clock", "Monotonic", 0, false, "!get internal clock\n"},
        {"dds.clock.external_clock", "sundial", 0, false, "!get external clock\n"},
        {"com.qel.serv.load_plugin", "security", 0, false, "!create builtin trust plugins support\n"},
        {"dds.domain_participant.max_announced_locator_list_size", "17", 0, false,
         "!create presentation participant\n"},
        {nullptr, nullptr, 0, true, "!create builtin liveliness support\n"},
    };
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    const int socketsBefore = ParticipantStandIns_udpSocketCount();
    const int32_t countBefore = factory->participantCount;
    const DDS_ParticipantChannelOperations channels = DDS_ParticipantChannel_g_operations;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        DDS_DomainParticipantQos attempt;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&attempt), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantQos_copy(&attempt, &qos), DDS_RETCODE_OK);
        if (c.property != nullptr) {
            ASSERT_EQ(
                DDS_PropertyQosPolicyHelper_add_property(&attempt.property, c.property, c.value, DDS_BOOLEAN_FALSE),
                DDS_RETCODE_OK);
        }
        attempt.wire_protocol.rtps_auto_id_kind = (DDS_RtpsAutoIdKind)c.autoIdKind;
        DDS_ParticipantChannel_g_operations = channels;
        if (c.refuseLiveliness) {
            DDS_ParticipantChannel_g_operations.interParticipantNew =
                [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
                   const PRESInterParticipantProperty *, REDAWorker *) { return (PRESInterParticipant *)nullptr; };
        }
        DdsLogCapture log;
        DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
        EXPECT_EQ(DDS_DomainParticipantFactory_create_participant_disabledI(
                      factory, &autoenable, TestDomain_for("FactoryParticipantDiscovery"), &attempt, nullptr, 0,
                      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE),
                  nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_EQ(factory->participantCount, countBefore);
        EXPECT_EQ(ParticipantStandIns_udpSocketCount(), socketsBefore);
        EXPECT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore);
        DDS_DomainParticipantQos_finalize(&attempt);
    }
    DDS_ParticipantChannel_g_operations = channels;
#if QEL_TEST_LEAK_CHECK
    EXPECT_EQ(leaksOnceQuiet(threadsBefore), 0);
#endif
}

TEST_F(FactoryParticipantTest, CreationRegistersTheBuiltinTopicsAndFilters)
{
    qos.discovery_config.builtin_discovery_plugins = 0;
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, TestDomain_for("FactoryParticipant"), &qos, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    EXPECT_TRUE(DDS_DomainParticipant_is_enabledI(participant));
    /* Its publish/subscribe service hands the builtin channels the DDS layer's sample forwarder. */
    PRESService *service = &participant->service.service->table;
    ASSERT_NE(service->getBuiltinChannelForwarder, nullptr);
    EXPECT_EQ(service->getBuiltinChannelForwarder(service, nullptr), DDS_BuiltinChannelForwarder_get_instance());
    EXPECT_NE(participant->builtin.internal_service_request_topic, nullptr);
    EXPECT_NE(participant->builtin.internal_secure_service_request_topic, nullptr);
    /* Each topic keeps its whole record: a neighbour's creation leaves its representation intact. */
    for (DDS_Topic *topic :
         {participant->builtin.internal_service_request_topic,
          participant->builtin.internal_secure_service_request_topic, participant->builtin.service_request_topic}) {
        ASSERT_NE(topic, nullptr);
        EXPECT_EQ(DDS_DataRepresentationIdSeq_get_length(&topic->representation.value), 1);
    }
    DDS_StringSeq names;
    DDS_StringSeq_initialize(&names);
    ASSERT_EQ(DDS_DomainParticipant_get_registered_contentfilters(participant, &names), DDS_RETCODE_OK);
    std::string listed;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
        listed += std::string(*DDS_StringSeq_get_reference(&names, i)) + ",";
    }
    DDS_StringSeq_finalize(&names);
    for (const char *filter : {"DDSSQL,", "DDSSTRINGMATCH,", "DDSPRIFLTR,"}) {
        EXPECT_NE(listed.find(filter), std::string::npos) << listed;
    }
    /* The factory's XML plug-in reaches both through the domain services. */
    EXPECT_EQ(DDS_DomainServices_get()->DDS_DomainParticipantFactory_create_participant,
              DDS_DomainParticipantFactory_create_participant);
    ASSERT_EQ(DDS_DomainServices_get()->DDS_DomainParticipantFactory_delete_participant,
              DDS_DomainParticipantFactory_delete_participant);
    EXPECT_EQ(DDS_DomainServices_get()->DDS_DomainParticipantFactory_delete_participant(factory, participant),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore);
}

/* Types reach the presentation participant, where topics and writers look them up; a repeat is harmless. */
TEST_F(FactoryParticipantTest, RegisteredTypesReachThePresentationParticipant)
{
    qos.discovery_config.builtin_discovery_plugins = 0;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, TestDomain_for("FactoryParticipant"), &qos, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESTypePlugin *builtin = PRESParticipant_lookupTypePlugin(presentation, "DDS_ServiceRequest", worker);
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(PRESParticipant_lookupTypePlugin(presentation, "Renamed", worker), nullptr);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DDS_DomainParticipant_register_type(participant, "Renamed", builtin, nullptr), DDS_RETCODE_OK);
    }
    EXPECT_NE(PRESParticipant_lookupTypePlugin(presentation, "Renamed", worker), nullptr);
    EXPECT_TRUE(DDS_DomainParticipant_is_type_registeredI(participant, "Renamed"));
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, "Renamed", "Renamed", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

TEST_F(FactoryParticipantTest, RefusedRequestsMakeNothing)
{
    qos.discovery_config.builtin_discovery_plugins = 0;
    const int32_t countBefore = factory->participantCount;
    struct Case {
        DDS_Long domainId;
        DDS_Long domainGain;
        DDS_Long participantGain;
        bool made;
        const char *message;
    } cases[] = {
        /* Domains whose ports would run into the next domain's are refused. */
        {3, 250, 1000, true, nullptr},
        {4, 250, 1000, false, "ERROR: Bad parameter: domainId\n"},
        /*
         * So are those whose ports begin past the last port number: they could never bind one, and for the largest
         * the ports' arithmetic overflows (250 times 8589905 passes the largest 32-bit value, 250 times 17179870
         * wraps to the ports of domain 0).
         */
        {232, 250, 2, true, nullptr},
        {233, 250, 2, false, "ERROR: Bad parameter: domainId\n"},
        {262, 250, 2, false, "ERROR: Bad parameter: domainId\n"},
        {8589905, 250, 2, false, "ERROR: Bad parameter: domainId\n"},
        {17179870, 250, 2, false, "ERROR: Bad parameter: domainId\n"},
        {2147483647, 250, 2, false, "ERROR: Bad parameter: domainId\n"},
        {58, 1000, 2, true, nullptr},
        {59, 1000, 2, false, "ERROR: Bad parameter: domainId\n"},
    };
    for (const Case &c : cases) {
        qos.wire_protocol.rtps_well_known_ports.domain_id_gain = c.domainGain;
        qos.wire_protocol.rtps_well_known_ports.participant_id_gain = c.participantGain;
        /* Removed from the caller's QoS whatever creation's outcome. */
        addProperty("com.qel.serv.internal_plugin_context", "x");
        DdsLogCapture log;
        DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
            factory, nullptr, c.domainId, &qos, nullptr, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(participant != nullptr, c.made) << c.domainId << log.output();
        EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&qos.property, "com.qel.serv.internal_plugin_context"),
                  nullptr);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
        if (participant != nullptr) {
            EXPECT_FALSE(DDS_DomainParticipant_is_enabledI(participant));
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        EXPECT_EQ(factory->participantCount, countBefore);
    }
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_create_participant(factory, 0, nullptr, nullptr, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: qos\n"));
}

} // namespace

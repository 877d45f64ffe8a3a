#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BuiltinLogCapture.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "support/TestDomain.h"

namespace {

/*
 * Participants of the process factory, created and destroyed through the
 * participant layer alone. The builtin channels' creation is the presentation
 * layer's and not there yet: the test hands out token channels.
 */
class ParticipantLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        globals = DDS_DomainParticipantGlobals_get_instanceI();
        /* Starts the factory's worker factory, as its first participant creation does. */
        ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        /* The builtin discovery plug-ins are not made by their layer yet either. */
        qos.discovery_config.builtin_discovery_plugins = 0;
        /* Made without the builtin types, these participants cannot have builtin endpoints. */
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(
                      &qos.property, "dds.domain_participant.auto_enable_builtin_entities", "false", DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
    }
    void TearDown() override
    {
        DDS_ParticipantChannel_g_operations = saved;
        DDS_DomainParticipantQos_finalize(&qos);
    }
    DDS_DomainParticipant *create(DDS_Long domainId)
    {
        return DDS_DomainParticipant_createI(factory, domainId, &qos, nullptr, 0, globals, nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
    }
    void addProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipantGlobals *globals = nullptr;
    DDS_DomainParticipantQos qos;
    DDS_ParticipantChannelOperations saved;
};

TEST_F(ParticipantLifecycleTest, CreatesADisabledParticipantAndDestroysIt)
{
    qos.wire_protocol.participant_id = 2;
    qos.wire_protocol.rtps_host_id = 0x0a0b0c0du;
    qos.user_object.participant_user_object.size = 24;
    qos.user_object.participant_user_object.alignment = 16;
    DDS_DomainParticipant *participant = create(3);
    ASSERT_NE(participant, nullptr);
    /* The application's bytes follow the record in the storage the presentation participant reserved. */
    char *userObject = static_cast<char *>(DDS_Entity_get_user_objectI(DDS_DomainParticipant_as_entityI(participant)));
    ASSERT_NE(userObject, nullptr);
    EXPECT_EQ((uintptr_t)userObject % 16, 0u);
    EXPECT_GE(userObject, (char *)participant + sizeof(*participant));
    memset(userObject, 0x5a, 24);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    ASSERT_NE(presentation, nullptr);
    EXPECT_EQ(PRESEntity_getUserObject(presentation), participant);
    EXPECT_EQ(participant->domainId, 3);
    EXPECT_EQ(participant->participantIndex, 2);
    EXPECT_FALSE(DDS_DomainParticipant_is_enabledI(participant));
    EXPECT_EQ(PRESParticipant_findService(presentation, 1), &participant->service.service->table);
    MIGRtpsGuid guid;
    PRESParticipant_getGuid(presentation, &guid);
    EXPECT_EQ(guid.prefix.hostId, 0x0a0b0c0du);
    EXPECT_EQ(guid.objectId, 0x000001c1u);
    EXPECT_NE(participant->liveliness.channel, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_destroyI(participant, factory), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_destroyI(nullptr, factory), DDS_RETCODE_OK);
}

TEST_F(ParticipantLifecycleTest, AFailingStepLeavesNothingBehind)
{
    struct Case {
        const char *property;
        const char *value;
        DDS_Long autoIdKind;
        bool refuseLiveliness;
        const char *message;
    } cases[] = {
        {"dds.clock.internal_clock", "Monotonic", 0, false, "!get internal clock\n"},
        {"dds.clock.external_clock", "sundial", 0, false, "!get external clock\n"},
        {nullptr, nullptr, 5, false, "!invalid rtps_auto_id_kind\n"},
        {"dds.domain_participant.max_announced_locator_list_size", "17", 0, false,
         "!create presentation participant\n"},
        {"com.qel.serv.load_plugin", "security", 0, false, "!create builtin trust plugins support\n"},
        {nullptr, nullptr, 0, true, "!create builtin liveliness support\n"},
    };
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    for (const Case &c : cases) {
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        qos.discovery_config.builtin_discovery_plugins = 0;
        if (c.property != nullptr) {
            addProperty(c.property, c.value);
        }
        qos.wire_protocol.rtps_auto_id_kind = (DDS_RtpsAutoIdKind)c.autoIdKind;
        if (c.refuseLiveliness) {
            /* a channel that cannot be made, whatever the presentation layer would do */
            DDS_ParticipantChannel_g_operations.interParticipantNew =
                [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
                   const PRESInterParticipantProperty *, REDAWorker *) { return (PRESInterParticipant *)nullptr; };
        }
        DdsLogCapture log;
        EXPECT_EQ(create(0), nullptr) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << log.output();
        EXPECT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore) << c.message;
    }
}

/*
 * Enabling over the loopback interface only, in a domain of its own whose
 * ports lie below the range the system hands out to unnamed sockets.
 */
TEST_F(ParticipantLifecycleTest, EnablingReservesIndicesThatOtherParticipantsCannotTake)
{
    qos.transport_builtin.mask = 1;
    addProperty("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    addProperty("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    DDS_DomainParticipant *automatic[2] = {nullptr, nullptr};
    for (DDS_Long index = 0; index < 2; ++index) {
        automatic[index] = create(TestDomain_for("ParticipantLifecycle"));
        ASSERT_NE(automatic[index], nullptr);
        DdsLogCapture log;
        /* Through the entity base, as applications and the factory enable it. */
        ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(automatic[index])), DDS_RETCODE_OK)
            << log.output();
        EXPECT_TRUE(log.contains("Domain " + std::to_string(TestDomain_for("ParticipantLifecycle")) +
                                 ":USING PARTICIPANT INDEX=" + std::to_string(index) + "\n"))
            << log.output();
        EXPECT_EQ(automatic[index]->participantIndex, index);
        EXPECT_TRUE(DDS_DomainParticipant_is_enabledI(automatic[index]));
    }
    /* A second enable touches nothing. */
    EXPECT_EQ(DDS_DomainParticipant_enableI(automatic[0]), DDS_RETCODE_OK);

    qos.wire_protocol.participant_id = 0;
    DDS_DomainParticipant *explicitIndex = create(TestDomain_for("ParticipantLifecycle"));
    ASSERT_NE(explicitIndex, nullptr);
    {
        DdsLogCapture log;
        EXPECT_NE(DDS_DomainParticipant_enableI(explicitIndex), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("Participant index 0 is in use. PLEASE SPECIFY A DIFFERENT PARTICIPANT INDEX.\n"))
            << log.output();
    }
    EXPECT_FALSE(DDS_DomainParticipant_is_enabledI(explicitIndex));
    EXPECT_EQ(DDS_DomainParticipant_destroyI(automatic[0], factory), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_enableI(explicitIndex), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_destroyI(explicitIndex, factory), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_destroyI(automatic[1], factory), DDS_RETCODE_OK);
    EXPECT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore);
}

TEST_F(ParticipantLifecycleTest, EnablingRefusesAReceiveBufferSmallerThanTheTransportsMessages)
{
    qos.transport_builtin.mask = 1;
    qos.receiver_pool.buffer_size = 1024;
    addProperty("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    DDS_DomainParticipant *participant = create(TestDomain_for("ParticipantLifecycle"));
    ASSERT_NE(participant, nullptr);
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_enableI(participant), DDS_RETCODE_INCONSISTENT_POLICY);
        EXPECT_TRUE(log.contains("inconsistent QoS policies: builtin_udpv4_transport_property.parent.message_size_max "
                                 "and participant_qos.receiver_pool.buffer_size\n"))
            << log.output();
    }
    EXPECT_FALSE(DDS_DomainParticipant_is_enabledI(participant));
    EXPECT_EQ(DDS_DomainParticipant_destroyI(participant, factory), DDS_RETCODE_OK);
}

/* Auto-throttling, when a participant's property asks for it, hands its service the factory's spin rate. */
TEST_F(ParticipantLifecycleTest, AutoThrottlingGivesTheServiceTheFactorysSpinRate)
{
    const uint64_t spins = DDS_DomainParticipantFactory_get_spin_per_usec(factory);
    const struct {
        const char *value;
        uint64_t expected;
    } cases[] = {{"true", spins}, {"false", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        DDS_PropertyQosPolicyHelper_remove_property(&qos.property, "dds.domain_participant.auto_throttle.enable");
        addProperty("dds.domain_participant.auto_throttle.enable", c.value);
        DDS_DomainParticipant *participant = create(TestDomain_for("ParticipantLifecycle"));
        ASSERT_NE(participant, nullptr);
        ASSERT_NE(participant->service.service, nullptr);
        participant->service.service->spinsPerMicrosecond = 0;
        DdsLogCapture log;
        ASSERT_EQ(DDS_DomainParticipant_enableI(participant), DDS_RETCODE_OK) << log.output();
        EXPECT_EQ(participant->service.service->spinsPerMicrosecond, c.expected);
        EXPECT_EQ(DDS_DomainParticipant_destroyI(participant, factory), DDS_RETCODE_OK);
    }
}

TEST_F(ParticipantLifecycleTest, CyclesLeaveNoThreadOrDescriptorBehind)
{
    qos.transport_builtin.mask = 1;
    addProperty("dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo");
    addProperty("dds.transport.UDPv4.builtin.ignore_loopback_interface", "0");
    /* Reserved before the count: the reservation keeps a descriptor open. */
    const DDS_Long domain = TestDomain_for("ParticipantLifecycle");
    const int threadsBefore = ParticipantStandIns_quietThreadCount();
    const int descriptorsBefore = ParticipantStandIns_entryCount("/proc/self/fd");
    DDS_Long firstIndex = -1;
    for (int cycle = 0; cycle < 5; ++cycle) {
        DDS_DomainParticipant *participant = create(domain);
        ASSERT_NE(participant, nullptr) << cycle;
        ASSERT_EQ(DDS_DomainParticipant_enableI(participant), DDS_RETCODE_OK) << cycle;
        /* Every cycle finds the index the previous one gave back. */
        firstIndex = cycle == 0 ? participant->participantIndex : firstIndex;
        EXPECT_EQ(participant->participantIndex, firstIndex) << cycle;
        ASSERT_EQ(DDS_DomainParticipant_destroyI(participant, factory), DDS_RETCODE_OK) << cycle;
        EXPECT_EQ(ParticipantStandIns_settledThreadCount(threadsBefore), threadsBefore) << cycle;
        EXPECT_EQ(ParticipantStandIns_entryCount("/proc/self/fd"), descriptorsBefore) << cycle;
    }
}

TEST_F(ParticipantLifecycleTest, DestructionIsRefusedWholeWhileATopicRemains)
{
    DDS_DomainParticipant *participant = create(TestDomain_for("ParticipantLifecycle"));
    ASSERT_NE(participant, nullptr);
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(presentation, &status, &plugin, "T", nullptr, worker));
    PRESTopic *topic =
        PRESParticipant_createTopic(presentation, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0, worker);
    ASSERT_NE(topic, nullptr);
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_destroyI(participant, factory), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("!delete DDS participant (checkShutdownPrecondition)\n"));
    }
    /* Nothing was torn down: the service and the channels are all still there. */
    EXPECT_FALSE(participant->destroying);
    EXPECT_EQ(PRESParticipant_findService(presentation, 1), &participant->service.service->table);
    EXPECT_NE(participant->liveliness.channel, nullptr);
    ASSERT_TRUE(PRESParticipant_destroyTopic(presentation, &status, topic, worker));
    ASSERT_TRUE(PRESParticipant_unregisterAllTypes(presentation, &status, worker));
    EXPECT_EQ(DDS_DomainParticipant_destroyI(participant, factory), DDS_RETCODE_OK);
}

} // namespace

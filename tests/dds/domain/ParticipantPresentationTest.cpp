#include <gtest/gtest.h>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "pres/psservice/PsService.h"

namespace {

class ParticipantPresentationTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        DDS_DomainParticipantQos_initialize(&qos);
        part = &dds->presentation;
        DDS_DiscoveryQosPolicy_initialize(&part->discovery);
        DDS_DomainParticipantPresentation_reset_entryportsI(part);
    }
    void TearDown() override
    {
        /* The fixture deletes the presentation participant itself. */
        part->presentationParticipant = nullptr;
        EXPECT_EQ(DDS_DomainParticipantPresentation_finalize(part, worker), DDS_RETCODE_OK);
        part->presentationParticipant = participant;
        DDS_DomainParticipantQos_finalize(&qos);
        DomainParticipantFixture::TearDown();
    }
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantPresentation *part = nullptr;
};

TEST_F(ParticipantPresentationTest, CachedPoliciesAreDeepCopiesOfTheQos)
{
    qos.wire_protocol.rtps_well_known_ports.port_base = 9000;
    qos.wire_protocol.rtps_reserved_port_mask = DDS_RTPS_RESERVED_PORT_MASK_ALL;
    ASSERT_EQ(DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ','),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantPresentation_cache_irreversible_qos(&qos, part), DDS_RETCODE_OK);
    EXPECT_EQ(part->wellKnownPorts.port_base, 9000);
    EXPECT_EQ(part->reservedPortMask, DDS_RTPS_RESERVED_PORT_MASK_ALL);
    ASSERT_EQ(DDS_StringSeq_get_length(&part->discovery.initial_peers), 1);
    EXPECT_NE(DDS_StringSeq_get(&part->discovery.initial_peers, 0), DDS_StringSeq_get(&qos.discovery.initial_peers, 0));
    EXPECT_STREQ(DDS_StringSeq_get(&part->discovery.initial_peers, 0), "builtin.udpv4://127.0.0.1");
}

TEST_F(ParticipantPresentationTest, UserObjectStorageHoldsTheRecordAndTheApplicationsBytes)
{
    struct Case {
        DDS_UserObjectSettings_t user;
        int32_t size; /* -1: beyond 32 bits, refused */
        int32_t alignment;
    };
    const int32_t big = 0x7FFFFFFF;
    const size_t record = 100;
    const Case cases[] = {
        {{0, 0}, 104, 8},        {{16, 16}, 128, 16},     {{big - 104, 8}, big, 8},
        {{big - 103, 8}, -1, 8}, {{big, 1024}, -1, 1024},
    };
    for (const Case &c : cases) {
        PRESUserObjectSettings settings = {0, 0};
        DDS_DomainParticipantPresentation_placeRecordI(&settings, c.user, record);
        EXPECT_EQ(settings.size, c.size) << c.user.size << "/" << c.user.alignment;
        EXPECT_EQ(settings.alignment, c.alignment) << c.user.size << "/" << c.user.alignment;
    }
}

TEST_F(ParticipantPresentationTest, MetatrafficMulticastLocatorsMustBeMulticast)
{
    DdsLogCapture log;
    part->metatrafficMulticastLocators.count = 1;
    QELNetioLocator &locator = part->metatrafficMulticastLocators.locator[0];
    memset(&locator, 0, sizeof(locator));
    locator.kind = 1;
    const unsigned char unicast[4] = {10, 0, 0, 1};
    memcpy(&locator.address[12], unicast, sizeof(unicast));
    DDS_Boolean enabledNow = DDS_BOOLEAN_TRUE;
    EXPECT_EQ(DDS_DomainParticipantPresentation_enable(part, 0, &qos, &enabledNow, worker), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("no default unicast locators\n"));
    EXPECT_TRUE(log.contains("ignoring invalid multicast group address: "
                             "0000:0000:0000:0000:0000:0000:0A00:0001\n"))
        << log.output();
}

TEST_F(ParticipantPresentationTest, TearDownStepsWithAndWithoutAPresentationParticipant)
{
    EXPECT_EQ(DDS_DomainParticipantPresentation_checkShutdownPrecondition(part, worker), DDS_RETCODE_OK);
    DDS_DomainParticipantPresentation empty = {};
    EXPECT_EQ(DDS_DomainParticipantPresentation_wakeup(&empty, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantPresentation_prefinalize(&empty, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantPresentation_checkShutdownPrecondition(&empty, worker), DDS_RETCODE_OK);
    empty.locatorPingDisabled = DDS_BOOLEAN_TRUE;
    EXPECT_TRUE(DDS_DomainParticipantPresentation_is_locator_ping_disabled(&empty));
    EXPECT_EQ(DDS_DomainParticipantPresentation_finalize(&empty, worker), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipantPresentation_is_locator_ping_disabled(&empty));
}

TEST_F(ParticipantPresentationTest, QosReadBackCarriesTheCachedPolicies)
{
    qos.wire_protocol.rtps_well_known_ports.domain_id_gain = 300;
    qos.discovery.accept_unknown_peers = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantPresentation_cache_irreversible_qos(&qos, part), DDS_RETCODE_OK);
    DDS_DomainParticipantQos read;
    DDS_DomainParticipantQos_initialize(&read);
    ASSERT_EQ(DDS_DomainParticipantPresentation_get_qos(part, dds, &read, DDS_BOOLEAN_TRUE, worker), DDS_RETCODE_OK);
    EXPECT_EQ(read.wire_protocol.rtps_well_known_ports.domain_id_gain, 300);
    EXPECT_FALSE(read.discovery.accept_unknown_peers);
    DDS_DomainParticipantQos_finalize(&read);
}

} // namespace

namespace {

QELBool ParticipantPresentationTest_hasGroup(PRESService *, REDAWorker *)
{
    return QEL_TRUE;
}

TEST_F(ParticipantPresentationTest, ShutdownIsRefusedWhileAGroupRemains)
{
    EXPECT_EQ(DDS_DomainParticipant_checkShutdownPreconditionI(dds, worker), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_DomainParticipant_is_enabledI(dds));
    PRESPsService service;
    memset(&service, 0, sizeof(service));
    service.table.hasGroup = ParticipantPresentationTest_hasGroup;
    dds->service.service = &service;
    dds->service.serviceClassId = 1;
    EXPECT_EQ(DDS_DomainParticipant_get_ps_serviceI(dds), &service);
    EXPECT_EQ(DDS_DomainParticipant_get_discovery_service_idI(dds), DDS_DomainParticipant_get_service_idI(dds));
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_checkShutdownPreconditionI(dds, worker), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("!service has outstanding publisher/subscriber\n"));
    EXPECT_TRUE(log.contains("!delete service checkShutdownPrecondition\n"));
    dds->service.service = nullptr;
}

} // namespace

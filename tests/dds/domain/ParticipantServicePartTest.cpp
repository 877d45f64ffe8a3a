#include <gtest/gtest.h>
#include <string.h>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/qos/DomainParticipantQos.h"
#include "event/ActiveDatabase.h"
#include "pres/psservice/PsService.h"

/* The service part over the fixture's presentation participant and its table database. */
class ParticipantServicePartTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        activeDatabase.database = database;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        if (part.service != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantService_prefinalize(&part, participant, worker), DDS_RETCODE_OK);
            DDS_DomainParticipantService_finalize(&part, dds, worker);
        }
        DDS_DomainParticipantQos_finalize(&qos);
        DomainParticipantFixture::TearDown();
    }
    DDS_ReturnCode_t initialize(const DDS_DomainParticipantRemoteEndpointConfigListener *listener = nullptr)
    {
        return DDS_DomainParticipantService_initialize(
            &part, nullptr, &qos, participant, dds, nullptr, 0, listener, nullptr, &activeDatabase,
            participant->tableEA, participant->recordEA, participant->recordEA, clock, factory, worker);
    }

    QELEventActiveDatabase activeDatabase{};
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantService part{};
};

TEST_F(ParticipantServicePartTest, InstallsTheServiceUnderClassOneAndGivesItsLimitsBack)
{
    qos.resource_limits.local_writer_allocation.initial_count = 3;
    qos.resource_limits.local_writer_allocation.max_count = 9;
    qos.resource_limits.remote_reader_hash_buckets = 7;
    ASSERT_EQ(initialize(), DDS_RETCODE_OK);
    ASSERT_NE(part.service, nullptr);
    EXPECT_EQ(part.serviceClassId, 1);
    EXPECT_EQ(PRESParticipant_findService(participant, 1), &part.service->table);

    DDS_DomainParticipantQos back;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&back), DDS_RETCODE_OK);
    DDS_DomainParticipantService_get_qos(&part, &back, worker);
    EXPECT_EQ(back.resource_limits.local_writer_allocation.initial_count, 3);
    EXPECT_EQ(back.resource_limits.local_writer_allocation.max_count, 9);
    EXPECT_EQ(back.resource_limits.remote_reader_hash_buckets, 7);
    DDS_DomainParticipantQos_finalize(&back);

    EXPECT_EQ(DDS_DomainParticipantService_prefinalize(&part, participant, worker), DDS_RETCODE_OK);
    EXPECT_EQ(PRESParticipant_findService(participant, 1), nullptr);
    DDS_DomainParticipantService_finalize(&part, dds, worker);
    EXPECT_EQ(part.service, nullptr);
}

TEST_F(ParticipantServicePartTest, AQosTheServiceCannotTakeCreatesNothing)
{
    DdsLogCapture log;
    qos.resource_limits.max_partition_cumulative_characters = 300;
    EXPECT_EQ(initialize(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: Failed to set QoS\n"));
    EXPECT_EQ(part.service, nullptr);
    EXPECT_EQ(PRESParticipant_findService(participant, 1), nullptr);
}

TEST_F(ParticipantServicePartTest, InstallsTheRemoteEndpointListenerOnlyWithAllThreeEntries)
{
    static int entry;
    struct Case {
        bool thirdSet;
        bool installed;
    } cases[] = {{true, true}, {false, false}};
    for (const Case &c : cases) {
        DDS_DomainParticipantRemoteEndpointConfigListener listener{};
        listener.entries[0] = &entry;
        listener.entries[1] = &entry;
        listener.entries[2] = c.thirdSet ? &entry : nullptr;
        ASSERT_EQ(initialize(&listener), DDS_RETCODE_OK);
        PRESService *table = &part.service->table;
        EXPECT_EQ(table->getRemoteEndpointConfigListener(table) == &listener, c.installed) << c.thirdSet;
        EXPECT_EQ(DDS_DomainParticipantService_prefinalize(&part, participant, worker), DDS_RETCODE_OK);
        DDS_DomainParticipantService_finalize(&part, dds, worker);
    }
}

TEST_F(ParticipantServicePartTest, ShutdownAndFinalizeAcceptAPartNeverInitialized)
{
    EXPECT_EQ(DDS_DomainParticipantService_prefinalize(&part, participant, worker), DDS_RETCODE_OK);
    DDS_DomainParticipantService_finalize(&part, dds, worker);
    EXPECT_EQ(DDS_DomainParticipantService_checkShutdownPrecondition(&part, dds, worker), DDS_RETCODE_OK);
}

TEST_F(ParticipantServicePartTest, PrefinalizingTheParticipantTakesItsServiceOut)
{
    ASSERT_EQ(initialize(), DDS_RETCODE_OK);
    dds->service = part;
    EXPECT_EQ(DDS_DomainParticipant_checkShutdownPreconditionI(dds, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_prefinalizeI(dds, worker), DDS_RETCODE_OK);
    EXPECT_EQ(PRESParticipant_findService(participant, 1), nullptr);
    DDS_DomainParticipantService_finalize(&part, dds, worker);
    dds->service = part;
}

TEST_F(ParticipantServicePartTest, AServiceNoLongerInstalledCannotBePrefinalized)
{
    ASSERT_EQ(initialize(), DDS_RETCODE_OK);
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_removeService(participant, &status, 1, worker));
    dds->service = part;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_prefinalizeI(dds, worker), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("ERROR: Failed to set RemoteEndpointConfigListener\n"));
        EXPECT_TRUE(log.contains("!delete service prefinalize\n"));
    }
    PRESService *table = &part.service->table;
    EXPECT_TRUE(table->shutdown(table, &status, worker));
    DDS_DomainParticipantService_finalize(&part, dds, worker);
    dds->service = part;
}

/*
 * A service that cannot be installed because another holds its class is unwound alone: the failure is reported and
 * the installed service keeps its place and its remote-endpoint listener.
 */
TEST_F(ParticipantServicePartTest, AServiceThatCannotBeInstalledLeavesTheInstalledOneInPlace)
{
    static int entry;
    DDS_DomainParticipantRemoteEndpointConfigListener listener{};
    listener.entries[0] = &entry;
    listener.entries[1] = &entry;
    listener.entries[2] = &entry;
    ASSERT_EQ(initialize(&listener), DDS_RETCODE_OK);
    PRESService *installed = &part.service->table;

    DDS_DomainParticipantService second{};
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipantService_initialize(
                      &second, nullptr, &qos, participant, dds, nullptr, 0, &listener, nullptr, &activeDatabase,
                      participant->tableEA, participant->recordEA, participant->recordEA, clock, factory, worker),
                  DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("!install publish/subscribe service\n")) << log.output();
    }
    EXPECT_EQ(second.service, nullptr);
    EXPECT_EQ(PRESParticipant_findService(participant, 1), installed);
    EXPECT_EQ(installed->getRemoteEndpointConfigListener(installed), &listener);
}

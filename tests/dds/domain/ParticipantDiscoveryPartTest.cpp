#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/domain/ParticipantDiscoveryPart.h"
#include "dds/qos/DomainParticipantQos.h"

namespace {

/* What the fake plug-in operations saw. */
struct DiscoveryPluginLog {
    int spdpCreated = 0;
    int sedpCreated = 0;
    int deleted = 0;
    int enabled = 0;
    int shutDown = 0;
    DDS_Long paOnlyMode = -1;
    DDS_Long spdpServiceId = -1;
    DDS_Long sedpServiceId = -1;
};
DiscoveryPluginLog g_plugins;
int g_pluginToken;

DISCSimpleParticipantDiscoveryPlugin *fakeSpdpNew(PRESParticipant *, REDAExclusiveArea *, REDAExclusiveArea *,
                                                  const DISCSimpleParticipantDiscoveryPluginProperty *property,
                                                  DDS_Long, DISCPluginManager *, REDAWorker *)
{
    ++g_plugins.spdpCreated;
    g_plugins.paOnlyMode = property->paOnlyMode;
    g_plugins.spdpServiceId = property->serviceClassId;
    return (DISCSimpleParticipantDiscoveryPlugin *)&g_pluginToken;
}

DISCSimpleEndpointDiscoveryPlugin *fakeSedpNew(PRESParticipant *, REDAExclusiveArea *, REDAExclusiveArea *,
                                               const DISCSimpleEndpointDiscoveryPluginProperty *property,
                                               DISCPluginManager *, REDAWorker *)
{
    ++g_plugins.sedpCreated;
    g_plugins.sedpServiceId = property->serviceClassId;
    return (DISCSimpleEndpointDiscoveryPlugin *)&g_pluginToken;
}

/* The part over the fixture's presentation participant, its database and areas. */
class ParticipantDiscoveryPartTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        saved = DDS_ParticipantDiscovery_g_pluginOperations;
        g_plugins = DiscoveryPluginLog();
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        DDS_DomainParticipantDiscovery_shutdownI(&part, worker);
        DDS_DomainParticipantDiscovery_finalize(&part, worker);
        DDS_ParticipantDiscovery_g_pluginOperations = saved;
        DDS_DomainParticipantQos_finalize(&qos);
        DomainParticipantFixture::TearDown();
    }
    static void installFakes()
    {
        DDS_ParticipantDiscoveryPluginOperations &ops = DDS_ParticipantDiscovery_g_pluginOperations;
        ops.spdpNew = fakeSpdpNew;
        ops.sedpNew = fakeSedpNew;
        ops.spdpDelete = [](DISCSimpleParticipantDiscoveryPlugin *) { ++g_plugins.deleted; };
        ops.sedpDelete = [](DISCSimpleEndpointDiscoveryPlugin *) { ++g_plugins.deleted; };
        ops.spdpEnable = [](DISCSimpleParticipantDiscoveryPlugin *, REDAWorker *) {
            ++g_plugins.enabled;
            return QEL_TRUE;
        };
        ops.sedpEnable = [](DISCSimpleEndpointDiscoveryPlugin *, REDAWorker *) {
            ++g_plugins.enabled;
            return QEL_TRUE;
        };
        ops.spdpShutdown = [](DISCSimpleParticipantDiscoveryPlugin *, REDAWorker *) {
            ++g_plugins.shutDown;
            return QEL_TRUE;
        };
        ops.sedpShutdown = [](DISCSimpleEndpointDiscoveryPlugin *, REDAWorker *) {
            ++g_plugins.shutDown;
            return QEL_TRUE;
        };
    }
    DDS_ReturnCode_t initialize()
    {
        return DDS_DomainParticipantDiscovery_initialize(&part, 3, dds, &qos, participant, 1, participant->tableEA,
                                                         participant->tableEA, participant->tableEA,
                                                         participant->recordEA, database, worker);
    }

    DDS_ParticipantDiscoveryPluginOperations saved;
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantDiscovery part{};
};

TEST_F(ParticipantDiscoveryPartTest, TheMaskDecidesWhichPluginsAreMade)
{
    installFakes();
    struct Case {
        DDS_UnsignedLong mask;
        int spdp;
        int sedp;
        DDS_Long paOnlyMode;
        const char *disabled[3];
    } cases[] = {
        {0, 0, 0, -1, {"Simple Participant Discovery Protocol", "Simple Endpoint Discovery Protocol", "PA Client"}},
        {4, 1, 1, 1, {"Simple Participant Discovery Protocol", "Simple Endpoint Discovery Protocol", nullptr}},
        {3, 1, 1, 0, {"PA Client", nullptr, nullptr}},
        {1, 1, 0, 0, {"Simple Endpoint Discovery Protocol", "PA Client", nullptr}},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        g_plugins = DiscoveryPluginLog();
        qos.discovery_config.builtin_discovery_plugins = c.mask;
        ASSERT_EQ(initialize(), DDS_RETCODE_OK) << c.mask;
        EXPECT_NE(part.pluginManager, nullptr);
        EXPECT_EQ(g_plugins.spdpCreated, c.spdp) << c.mask;
        EXPECT_EQ(g_plugins.sedpCreated, c.sedp) << c.mask;
        EXPECT_EQ(g_plugins.paOnlyMode, c.paOnlyMode) << c.mask;
        if (c.spdp) {
            EXPECT_EQ(g_plugins.spdpServiceId, 1);
        }
        for (const char *name : c.disabled) {
            if (name != nullptr) {
                EXPECT_TRUE(log.contains(std::string("builtin discovery plugin ") + name + " disabled\n"))
                    << c.mask << " " << name;
            }
        }
        /* Without a plug-in enabling has nothing to do. */
        if (c.mask == 0) {
            EXPECT_EQ(DDS_DomainParticipantDiscovery_enableI(&part, DDS_BOOLEAN_TRUE, nullptr, nullptr, participant,
                                                             nullptr, worker),
                      DDS_RETCODE_OK);
            EXPECT_EQ(g_plugins.enabled, 0);
        }
        EXPECT_EQ(DDS_DomainParticipantDiscovery_shutdownI(&part, worker), DDS_RETCODE_OK);
        EXPECT_EQ(g_plugins.shutDown, c.spdp + c.sedp);
        DDS_DomainParticipantDiscovery_finalize(&part, worker);
        EXPECT_EQ(g_plugins.deleted, c.spdp + c.sedp);
        EXPECT_EQ(part.pluginManager, nullptr);
    }
}

TEST_F(ParticipantDiscoveryPartTest, APluginThatCannotBeMadeUndoesThePart)
{
    DDS_ParticipantDiscovery_g_pluginOperations.spdpNew =
        [](PRESParticipant *, REDAExclusiveArea *, REDAExclusiveArea *,
           const DISCSimpleParticipantDiscoveryPluginProperty *, DDS_Long, DISCPluginManager *,
           REDAWorker *) -> DISCSimpleParticipantDiscoveryPlugin * { return nullptr; };
    DdsLogCapture log;
    EXPECT_EQ(initialize(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: Failed to set SPDP initialize\n"));
    EXPECT_TRUE(log.contains("ERROR: Failed to set simple participant discovery plugin\n"));
    EXPECT_EQ(part.pluginManager, nullptr);
    EXPECT_EQ(part.spdpPlugin, nullptr);
    EXPECT_EQ(part.isShutDown, 1);
}

TEST_F(ParticipantDiscoveryPartTest, ShutsDownOnceAndGivesTheDiscoveryConfigurationBack)
{
    installFakes();
    qos.discovery_config.builtin_discovery_plugins = 3;
    qos.discovery_config.participant_liveliness_lease_duration.sec = 42;
    ASSERT_EQ(initialize(), DDS_RETCODE_OK);

    DDS_DomainParticipantQos back;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&back), DDS_RETCODE_OK);
    DDS_DomainParticipantDiscovery_get_qos(&part, &back);
    EXPECT_EQ(back.discovery_config.participant_liveliness_lease_duration.sec, 42);
    EXPECT_EQ(back.discovery_config.builtin_discovery_plugins, 3u);
    DDS_DomainParticipantQos_finalize(&back);

    EXPECT_EQ(DDS_DomainParticipantDiscovery_shutdownI(&part, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantDiscovery_shutdownI(&part, worker), DDS_RETCODE_OK);
    EXPECT_EQ(g_plugins.shutDown, 2);
}

} // namespace

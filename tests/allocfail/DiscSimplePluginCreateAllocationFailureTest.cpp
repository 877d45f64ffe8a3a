#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

namespace {

int DiscSimplePluginCreateAllocationFailure_dropLine(const char *)
{
    return 0;
}

/*
 * The participant and endpoint discovery plug-ins made from the default participant QoS over the fixture's
 * manager and recording service, every attempt over a fresh manager. A creation that fails gives back every
 * group and endpoint it made and leaves no registration with the manager, whose shutdown would call the freed
 * plug-in's listener; the next creation succeeds.
 */
class DiscSimplePluginCreateAllocationFailure : public BuiltinEntitiesFixture {
protected:
    void SetUp() override
    {
        BuiltinEntitiesFixture::SetUp();
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        memset(&spdpProperty, 0, sizeof(spdpProperty));
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipantQos_to_simple_participant_discovery_property(&qos, &spdpProperty, nullptr));
        memset(&sedpProperty, 0, sizeof(sedpProperty));
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, &sedpProperty, nullptr));
        DDS_DomainParticipantQos_finalize(&qos);
        spdpProperty.guidPrefix = participant->guid.prefix;
        spdpProperty.serviceClassId = 1;
        sedpProperty.guidPrefix = participant->guid.prefix;
        sedpProperty.serviceClassId = 1;
        QELLog_setPrintFunction(DiscSimplePluginCreateAllocationFailure_dropLine);
    }
    void TearDown() override
    {
        destroy();
        QELLog_setPrintFunction(nullptr);
        BuiltinEntitiesFixture::TearDown();
    }
    bool create(bool endpointPlugin)
    {
        if (endpointPlugin) {
            sedp = DISCSimpleEndpointDiscoveryPlugin_new(participant, readerArea, writerArea, &sedpProperty, manager,
                                                         worker);
            return sedp != nullptr;
        }
        QELNetioLocator peers[2];
        memset(peers, 0, sizeof(peers));
        peers[0].kind = peers[1].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
        peers[0].port = 7400;
        peers[1].port = 7410;
        spdp = DISCSimpleParticipantDiscoveryPlugin_new(participant, peers, 2, readerArea, writerArea, &spdpProperty,
                                                        QEL_FALSE, manager, worker);
        return spdp != nullptr;
    }
    /* As the participant goes: the manager's shutdown tears the plug-ins down, then the records are freed. */
    void destroy()
    {
        if (spdp != nullptr || sedp != nullptr) {
            EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
        }
        if (spdp != nullptr) {
            DISCSimpleParticipantDiscoveryPlugin_delete(spdp);
            spdp = nullptr;
        }
        if (sedp != nullptr) {
            DISCSimpleEndpointDiscoveryPlugin_delete(sedp);
            sedp = nullptr;
        }
    }
    /* The endpoints the service still holds: made and not destroyed. */
    size_t liveEndpoints() const
    {
        size_t destroyedEndpoints = 0;
        for (uint32_t id : service.destroyed) {
            destroyedEndpoints += id != 0u ? 1u : 0u;
        }
        return service.endpoints.size() - destroyedEndpoints;
    }
    size_t liveGroups() const
    {
        size_t destroyedGroups = 0;
        for (uint32_t id : service.destroyed) {
            destroyedGroups += id == 0u ? 1u : 0u;
        }
        return service.groups.size() - destroyedGroups;
    }

    DISCSimpleParticipantDiscoveryPluginProperty spdpProperty;
    DISCSimpleEndpointDiscoveryPluginProperty sedpProperty;
    DISCSimpleParticipantDiscoveryPlugin *spdp = nullptr;
    DISCSimpleEndpointDiscoveryPlugin *sedp = nullptr;
};

TEST_F(DiscSimplePluginCreateAllocationFailure, CreationFailsWhole)
{
    for (bool endpointPlugin : {false, true}) {
        const char *name = endpointPlugin ? "endpoint plug-in" : "participant plug-in";
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                TearDown();
                SetUp();
                bool created;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    created = create(endpointPlugin);
                    fired = scope.end();
                }
                if (!created) {
                    EXPECT_TRUE(fired) << name << " k " << k;
                    EXPECT_EQ(0u, liveEndpoints()) << name << " k " << k;
                    EXPECT_EQ(0u, liveGroups()) << name << " k " << k;
                    EXPECT_EQ(0, manager->pdpCount + manager->edpCount) << name << " k " << k;
                    /* The types the failed creation registered stay with the participant until it goes. */
                    int32_t status = 0;
                    EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, worker)) << name << " k " << k;
                    EXPECT_TRUE(create(endpointPlugin)) << name << " k " << k;
                }
                EXPECT_EQ(endpointPlugin ? 4u : 2u, liveEndpoints()) << name << " k " << k;
                destroy();
                return fired;
            });
            EXPECT_GT(reached, 0u) << name;
            if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
                printf("%s: %llu allocations\n", name, (unsigned long long)reached);
            }
        }
    }
}

} // namespace

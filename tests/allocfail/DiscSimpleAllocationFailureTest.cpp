#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/ParticipantDiscoveryPlugin.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

namespace {

const MIGRtpsGuid kDiscSimpleAllocationFailurePeer = {{0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu},
                                                      DISC_PARTICIPANT_OBJECT_ID};

int DiscSimpleAllocationFailure_dropLine(const char *)
{
    return 0;
}

/*
 * Announcements of a remote participant and its endpoints fed to two participant and two endpoint plug-ins in
 * the calling thread, as the receive thread would.
 */
class DiscSimpleAllocationFailure : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        pdp[0] = registerPdp(&plugins[0]);
        pdp[1] = registerPdp(&plugins[1]);
        edp[0] = registerEdp(&plugins[2]);
        edp[1] = registerEdp(&plugins[3]);
        for (auto *registration : {(void *)pdp[0], (void *)pdp[1], (void *)edp[0], (void *)edp[1]}) {
            ASSERT_NE(nullptr, registration);
        }
        memset(&parameters, 0, sizeof(parameters));
        parameters.metatraffic_unicast_locators.count = 1;
        parameters.metatraffic_unicast_locators.locator[0].kind = 1;
        parameters.metatraffic_unicast_locators.locator[0].port = 7410;
        parameters.vendor_number = 1;
        info = {{2, 1, 0, 0, 0}};
        origin = {{kDiscSimpleAllocationFailurePeer.prefix, 0x000100C2u}, {0, 0u}};
        memset(&publicationParameters, 0, sizeof(publicationParameters));
        memset(&subscriptionParameters, 0, sizeof(subscriptionParameters));
        strcpy(topicName, "Square");
        publicationParameters.topic_name = topicName;
        subscriptionParameters.topic_name = topicName;
        QELLog_setPrintFunction(DiscSimpleAllocationFailure_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(nullptr);
        DiscoveryFixture::TearDown();
    }
    /* Tables that grow by one record at a time: every new remote entity allocates. */
    void adjustManagerProperty(DISCPluginManagerProperty *property) override
    {
        for (PRESTableSettings *table :
             {&property->remoteParticipants, &property->remoteWriters, &property->remoteReaders}) {
            table->allocation.initial_count = 1;
            table->allocation.max_count = -1;
            table->allocation.incremental_count = 1;
        }
        property->endpointDiscoveryEnabled = endpointDiscoveryEnabled_;
    }
    /*
     * A fresh manager, workers and tables for each attempt, so that each sees the same allocations; another
     * participant with a writer and a reader fills the tables' first records.
     */
    void renew()
    {
        TearDown();
        SetUp();
        const MIGRtpsGuid other = {{0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu}, DISC_PARTICIPANT_OBJECT_ID};
        knownRemoteParticipants().insert(prefixKey(other.prefix));
        knownRemoteParticipants().insert(prefixKey(kDiscSimpleAllocationFailurePeer.prefix));
        ASSERT_TRUE(assertParticipant(0, other));
        DISCBuiltinTopicPublicationData writer;
        memset(&writer, 0, sizeof(writer));
        writer.participant_key = other;
        writer.key = {other.prefix, 0x00000302u};
        writer.parameters = &publicationParameters;
        ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteWriter(edp[0], nullptr, &writer, &origin, nullptr, worker));
        DISCBuiltinTopicSubscriptionData reader;
        memset(&reader, 0, sizeof(reader));
        reader.participant_key = other;
        reader.key = {other.prefix, 0x00000307u};
        reader.parameters = &subscriptionParameters;
        ASSERT_TRUE(DISCEndpointDiscoveryPlugin_assertRemoteReader(edp[0], nullptr, &reader, &origin, nullptr, worker));
    }

    QELBool assertParticipant(int plugin, const MIGRtpsGuid &guid = kDiscSimpleAllocationFailurePeer)
    {
        DISCBuiltinTopicParticipantData data;
        memset(&data, 0, sizeof(data));
        data.key = guid;
        data.parameters = &parameters;
        return DISCParticipantDiscoveryPlugin_assertRemoteParticipant(pdp[plugin], nullptr, nullptr, &data, &origin,
                                                                      nullptr, &info, worker);
    }
    QELBool removeParticipant(int plugin)
    {
        return DISCParticipantDiscoveryPlugin_removeRemoteParticipant(
            pdp[plugin], nullptr, &kDiscSimpleAllocationFailurePeer, &origin, &info, worker);
    }
    QELBool assertWriter(int plugin, uint32_t objectId)
    {
        DISCBuiltinTopicPublicationData data;
        memset(&data, 0, sizeof(data));
        data.participant_key = kDiscSimpleAllocationFailurePeer;
        data.key = {kDiscSimpleAllocationFailurePeer.prefix, objectId};
        data.parameters = &publicationParameters;
        return DISCEndpointDiscoveryPlugin_assertRemoteWriter(edp[plugin], nullptr, &data, &origin, nullptr, worker);
    }
    QELBool assertReader(int plugin, uint32_t objectId)
    {
        DISCBuiltinTopicSubscriptionData data;
        memset(&data, 0, sizeof(data));
        data.participant_key = kDiscSimpleAllocationFailurePeer;
        data.key = {kDiscSimpleAllocationFailurePeer.prefix, objectId};
        data.parameters = &subscriptionParameters;
        return DISCEndpointDiscoveryPlugin_assertRemoteReader(edp[plugin], nullptr, &data, &origin, nullptr, worker);
    }
    bool hasParticipant()
    {
        DISCRemoteParticipantRW record;
        return remoteParticipant(kDiscSimpleAllocationFailurePeer, &record);
    }
    bool hasEndpoint(int32_t slot, uint32_t objectId)
    {
        DISCRemoteEndpointRW record;
        return remoteEndpoint(slot, {kDiscSimpleAllocationFailurePeer.prefix, objectId}, &record);
    }
    void clearCalls()
    {
        for (TestPlugin &plugin : plugins) {
            plugin.calls.clear();
        }
    }

    static void report(const char *what, uint64_t reached)
    {
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("%s: %llu allocations\n", what, (unsigned long long)reached);
        }
    }

    DISCPdpRegistration *pdp[2] = {};
    DISCEdpRegistration *edp[2] = {};
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCParticipantDiscoveryInfo info;
    DISCSampleOrigin origin;
    DISCBuiltinTopicPublicationParameterData publicationParameters;
    DISCBuiltinTopicSubscriptionParameterData subscriptionParameters;
    char topicName[16];
    int32_t endpointDiscoveryEnabled_ = 1;
};

/*
 * A new remote participant is either asserted whole (the record, the presentation participant's copy, the
 * listeners told) or refused; asserting it again unarmed discovers it, and its removal takes it away.
 */
TEST_F(DiscSimpleAllocationFailure, AssertionOfANewParticipantFailsWhole)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            renew();
            QELBool asserted;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                asserted = assertParticipant(0);
                fired = scope.end();
            }
            if (!asserted) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_TRUE(assertParticipant(0)) << "k " << k;
            }
            EXPECT_TRUE(hasParticipant()) << "k " << k;
            EXPECT_EQ(2u, scriptedParticipants().stored.size()) << "k " << k;
            /* the second plug-in's assertion is a reannouncement */
            EXPECT_TRUE(assertParticipant(1)) << "k " << k;
            EXPECT_TRUE(removeParticipant(0)) << "k " << k;
            EXPECT_FALSE(hasParticipant()) << "k " << k;
            EXPECT_EQ(1u, scriptedParticipants().stored.size()) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
        report("assert participant", reached);
    }
}

/* A remote endpoint is either asserted whole or refused, and the next announcement of it asserts it. */
TEST_F(DiscSimpleAllocationFailure, AssertionOfAnEndpointFailsWhole)
{
    for (bool writer : {true, false}) {
        const int32_t slot =
            writer ? DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS : DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS;
        const uint32_t objectId = writer ? 0x00000102u : 0x00000207u;
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                renew();
                EXPECT_TRUE(assertParticipant(0)) << "k " << k;
                const int assertsBefore = service.asserts;
                QELBool asserted;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    asserted = writer ? assertWriter(0, objectId) : assertReader(0, objectId);
                    fired = scope.end();
                }
                if (!asserted) {
                    EXPECT_TRUE(fired) << "k " << k;
                    EXPECT_TRUE(writer ? assertWriter(0, objectId) : assertReader(0, objectId)) << "k " << k;
                }
                EXPECT_TRUE(hasEndpoint(slot, objectId)) << "k " << k;
                EXPECT_LT(assertsBefore, service.asserts) << "k " << k;
                /* the second plug-in's assertion counts once more; the removal takes it from both */
                EXPECT_TRUE(writer ? assertWriter(1, objectId) : assertReader(1, objectId)) << "k " << k;
                const MIGRtpsGuid guid = {kDiscSimpleAllocationFailurePeer.prefix, objectId};
                EXPECT_TRUE(
                    writer ? DISCEndpointDiscoveryPlugin_removeRemoteWriter(edp[0], nullptr, &guid, &origin, worker)
                           : DISCEndpointDiscoveryPlugin_removeRemoteReader(edp[0], nullptr, &guid, &origin, worker))
                    << "k " << k;
                EXPECT_FALSE(hasEndpoint(slot, objectId)) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
            report(writer ? "assert writer" : "assert reader", reached);
        }
    }
}

/* The manager is made whole (its tables answer, a participant asserts) or not at all, and the next one is made. */
TEST_F(DiscSimpleAllocationFailure, ManagerCreationFailsWhole)
{
    const char tag[] = "blue";
    for (int32_t endpointDiscovery : {1, 0}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
                EXPECT_TRUE(DISCPluginManager_delete(manager, worker));
                DISCPluginManagerProperty made = property;
                made.domainTag = tag;
                made.endpointDiscoveryEnabled = endpointDiscovery;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    manager = DISCPluginManager_new(participant, database, managerArea, &made, worker);
                    fired = scope.end();
                }
                if (manager == nullptr) {
                    EXPECT_TRUE(fired) << "k " << k;
                    manager = DISCPluginManager_new(participant, database, managerArea, &made, worker);
                }
                EXPECT_NE(nullptr, manager) << "k " << k;
                if (manager == nullptr) {
                    manager = DISCPluginManager_new(participant, database, managerArea, &property, worker);
                    return false;
                }
                EXPECT_STREQ(tag, manager->property.domainTag) << "k " << k;
                pdp[0] = registerPdp(&plugins[0]);
                parameters.domain_tag = tag;
                EXPECT_TRUE(assertParticipant(0)) << "k " << k;
                EXPECT_TRUE(hasParticipant()) << "k " << k;
                EXPECT_TRUE(removeParticipant(0)) << "k " << k;
                parameters.domain_tag = nullptr;
                return fired;
            });
            EXPECT_GT(reached, 3u);
            report(endpointDiscovery ? "manager" : "manager keeping participant data", reached);
        }
    }
}

/*
 * With endpoint discovery off the manager keeps a copy of each remote participant's data in pooled buffers: an
 * assertion that cannot copy them is refused whole, and the next one keeps the copy.
 */
TEST_F(DiscSimpleAllocationFailure, AssertionKeepingTheParticipantDataFailsWhole)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            endpointDiscoveryEnabled_ = 0;
            renew();
            parameters.participant_name.name = topicName;
            QELBool asserted;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                asserted = assertParticipant(0);
                fired = scope.end();
            }
            if (!asserted) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_TRUE(assertParticipant(0)) << "k " << k;
            }
            EXPECT_TRUE(hasParticipant()) << "k " << k;
            EXPECT_TRUE(assertParticipant(1)) << "k " << k;
            EXPECT_TRUE(removeParticipant(0)) << "k " << k;
            EXPECT_FALSE(hasParticipant()) << "k " << k;
            parameters.participant_name.name = nullptr;
            return fired;
        });
        EXPECT_GT(reached, 0u);
        report("assert participant keeping its data", reached);
    }
}

} // namespace

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

namespace {

const MIGRtpsGuidPrefix kDiscSimpleAnnouncementPeer = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu};

int DiscSimpleAnnouncementAllocationFailure_dropLine(const char *)
{
    return 0;
}

/*
 * The participant discovery plug-in's detector handed a remote participant's announcement in the calling thread,
 * as the receive thread hands it: the participant and its announcer are asserted and its locators join the
 * announcer's destinations. A failure drops the announcement or some of its locators; the next announcement
 * discovers the participant, and no destination is counted more often than without the failure.
 */
class DiscSimpleAnnouncementAllocationFailure : public SimpleParticipantPluginFixture {
protected:
    void SetUp() override
    {
        SimpleParticipantPluginFixture::SetUp();
        plugin.enabled = 1;
        memset(&remote, 0, sizeof(remote));
        remote.builtin_endpoint_mask = 0x3fu;
        remote.vendor_number = 1;
        remote.metatraffic_unicast_locators.count = 8;
        for (int i = 0; i < 8; ++i) {
            QELNetioLocator &locator = remote.metatraffic_unicast_locators.locator[i];
            locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
            locator.address[15] = (unsigned char)(10 + i);
            locator.port = 7410;
        }
        memset(&sample, 0, sizeof(sample));
        sample.parameters = &remote;
        memset(&info, 0, sizeof(info));
        setHandle(&info.instanceHandle, kDiscSimpleAnnouncementPeer, DISC_PARTICIPANT_OBJECT_ID);
        setHandle(&info.publicationHandle, kDiscSimpleAnnouncementPeer, DISC_SPDP_ANNOUNCER_OBJECT_ID);
        info.instanceState = 1;
        info.validData = 1;
        info.viewState = 1;
        QELLog_setPrintFunction(DiscSimpleAnnouncementAllocationFailure_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(nullptr);
        SimpleParticipantPluginFixture::TearDown();
    }
    /* Tables that grow by one record at a time: a new remote entity allocates. */
    void adjustManagerProperty(DISCPluginManagerProperty *property) override
    {
        for (PRESTableSettings *table :
             {&property->remoteParticipants, &property->remoteWriters, &property->remoteReaders}) {
            table->allocation.initial_count = 1;
            table->allocation.max_count = -1;
            table->allocation.incremental_count = 1;
        }
    }
    /* A fresh plug-in and manager, another peer already discovered: its records and locators fill the first room. */
    void renew()
    {
        TearDown();
        SetUp();
        const MIGRtpsGuidPrefix other = {0x0D0D0D0Du, 0x0B0B0B0Bu, 0x0C0C0C0Cu};
        knownRemoteParticipants().insert(prefixKey(other));
        DISCBuiltinTopicParticipantParameterData otherRemote = remote;
        for (int i = 0; i < otherRemote.metatraffic_unicast_locators.count; ++i) {
            otherRemote.metatraffic_unicast_locators.locator[i].address[14] = 1;
        }
        DISCBuiltinTopicParticipantData otherSample = sample;
        otherSample.parameters = &otherRemote;
        PRESReaderQueueSampleInfo otherInfo = info;
        setHandle(&otherInfo.instanceHandle, other, DISC_PARTICIPANT_OBJECT_ID);
        setHandle(&otherInfo.publicationHandle, other, DISC_SPDP_ANNOUNCER_OBJECT_ID);
        spdpScript().samples.assign(1, &otherSample);
        spdpScript().infos.assign(1, &otherInfo);
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    }
    void deliver()
    {
        spdpScript().samples.assign(1, &sample);
        spdpScript().infos.assign(1, &info);
        DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(listenerOf(&plugin), &reader, worker);
    }
    bool discovered()
    {
        DISCRemoteParticipantRW record;
        return remoteParticipant({kDiscSimpleAnnouncementPeer, DISC_PARTICIPANT_OBJECT_ID}, &record);
    }
    int32_t useCount(int i)
    {
        QELNetioLocatorInlineListNode *node =
            QELNetioLocatorInlineList_find(&plugin.destinations.list, &remote.metatraffic_unicast_locators.locator[i]);
        return node == nullptr ? 0 : node->useCount;
    }

    DISCBuiltinTopicParticipantParameterData remote;
    DISCBuiltinTopicParticipantData sample;
    PRESReaderQueueSampleInfo info;
};

TEST_F(DiscSimpleAnnouncementAllocationFailure, AnAnnouncementIsTakenWholeOrTakenAgain)
{
    /* What one announcement does without a failure. */
    renew();
    deliver();
    ASSERT_TRUE(discovered());
    const int asserts = service.asserts;
    const int32_t counts[2] = {useCount(0), useCount(7)};
    ASSERT_GT(counts[0], 0);
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            renew();
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                deliver();
                fired = scope.end();
            }
            /* The peer announces itself again. */
            deliver();
            EXPECT_TRUE(discovered()) << "k " << k;
            EXPECT_EQ(2u, scriptedParticipants().stored.size()) << "k " << k;
            EXPECT_LE(asserts, service.asserts) << "k " << k;
            /* A locator the failure left out stays out until the peer's locators change; none counts twice. */
            EXPECT_LE(useCount(0), counts[0]) << "k " << k;
            EXPECT_LE(useCount(7), counts[1]) << "k " << k;
            if (!fired) {
                EXPECT_EQ(counts[0], useCount(0)) << "k " << k;
                EXPECT_EQ(counts[1], useCount(7)) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
        if (getenv("QEL_ALLOCFAIL_REPORT") != nullptr) {
            printf("announcement: %llu allocations\n", (unsigned long long)reached);
        }
    }
}

} // namespace

#include <algorithm>

#include "BeWriterServiceFixture.h"

namespace {

class BeWriterReadersTest : public BeWriterFixture {
protected:
    void SetUp() override
    {
        BeWriterFixture::SetUp();
        makeService();
        makeWriter();
    }
};

} // namespace

TEST_F(BeWriterReadersTest, TwoReadersOnOneLocatorShareOneGroup)
{
    const QELNetioLocator shared = locator(7400);
    const COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&shared, 1);
    ASSERT_TRUE(assertReader(1, property));
    ASSERT_TRUE(assertReader(2, property));
    EXPECT_EQ(1, groupCount());
    COMMENDBeGroupRW group = groupAt(shared);
    EXPECT_EQ(2, group.referenceCount);
    EXPECT_EQ(2, group.readerSlotCount);
    EXPECT_EQ(std::vector<std::string>{"new pair 7400"}, log.calls);

    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ(1, groupAt(shared).referenceCount);
    ASSERT_TRUE(removeReader(2));
    EXPECT_EQ(0, groupCount());
    EXPECT_EQ((std::vector<std::string>{"new pair 7400", "deleted pair 7400"}), log.calls);
}

TEST_F(BeWriterReadersTest, TooManyListedLocatorsAreRefused)
{
    QELNetioLocator unicast[17];
    for (uint32_t i = 0; i < 17; ++i) {
        unicast[i] = locator(7400 + i);
    }
    const QELNetioLocator multicast[2] = {multicastLocator(7500), multicastLocator(7501)};
    struct Case {
        int32_t unicastCount;
        int32_t multicastCount;
    };
    const Case cases[] = {{17, 0}, {1, 2}};
    for (const Case &c : cases) {
        CommendLogCapture capture;
        COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(unicast, c.unicastCount);
        property.multicastLocators = multicast;
        property.multicastLocatorCount = c.multicastCount;
        EXPECT_FALSE(assertReader(1, property));
        EXPECT_EQ("COMMENDBeWriterService_assertRemoteReader:!precondition\n", capture.output());
    }
    EXPECT_EQ(0, groupCount());
}

TEST_F(BeWriterReadersTest, ReachableLocatorsBeyondTheRecordAreDroppedWithAWarning)
{
    QELNetioLocator reachable[20];
    for (uint32_t i = 0; i < 20; ++i) {
        reachable[i] = locator(7400 + i);
    }
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(nullptr, 0);
    property.reachableLocators = reachable;
    property.reachableLocatorCount = 20;
    CommendLogCapture capture;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_TRUE(capture.contains("beyond 16 unicast and 4 multicast"));
    EXPECT_EQ(16, groupCount());
}

TEST_F(BeWriterReadersTest, MatchedDestinationsNeverWritePastTheCallersRoom)
{
    const QELNetioLocator unicast[3] = {locator(7401), locator(7402), locator(7403)};
    ASSERT_TRUE(assertReader(1, readerProperty(unicast, 3)));
    QELNetioLocator room[4];
    memset(room, 0xAB, sizeof(room));
    int32_t count = 2;
    EXPECT_FALSE(COMMENDBeWriterService_getMatchedDestinations(&service->base, &count, room, &writer, worker));
    EXPECT_EQ(3, count);
    EXPECT_EQ(0xABu, ((unsigned char *)&room[2])[0]); /* untouched past the room given */

    count = 4;
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedDestinations(&service->base, &count, room, &writer, worker));
    EXPECT_EQ(3, count);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(7401u + (uint32_t)i, room[i].port);
    }
}

TEST_F(BeWriterReadersTest, MulticastReaderCountsOnlyInItsMulticastGroup)
{
    const QELNetioLocator unicast = locator(7400);
    const QELNetioLocator multicast = multicastLocator(7500);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&unicast, 1);
    property.multicastLocators = &multicast;
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ(1, groupCount());
    const COMMENDBeGroupRW group = groupAt(multicast, 1);
    EXPECT_EQ(-1, group.referenceCount);
    EXPECT_EQ(0, group.readerSlotCount);
    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ(0, groupCount());
}

TEST_F(BeWriterReadersTest, FifthReaderIsCountedButNotListed)
{
    const QELNetioLocator shared = locator(7400);
    for (uint32_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(assertReader(i, readerProperty(&shared, 1)));
    }
    const COMMENDBeGroupRW group = groupAt(shared);
    EXPECT_EQ(5, group.referenceCount);
    EXPECT_EQ(4, group.readerSlotCount);
    EXPECT_EQ(5, group.readerNodes.size);
}

TEST_F(BeWriterReadersTest, ReassertingUnchangedLocatorsChangesNothing)
{
    const QELNetioLocator unicast[2] = {locator(7401), locator(7402)};
    const COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(unicast, 2);
    ASSERT_TRUE(assertReader(1, property));
    CommendLogCapture capture;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ("", capture.output());
    EXPECT_EQ(1, groupAt(unicast[0]).referenceCount);
    EXPECT_EQ(1, groupAt(unicast[1]).referenceCount);
}

TEST_F(BeWriterReadersTest, ChangedLocatorsMoveTheReaderBetweenGroups)
{
    const QELNetioLocator before[2] = {locator(7401), locator(7402)};
    const QELNetioLocator after[2] = {locator(7402), locator(7403)};
    ASSERT_TRUE(assertReader(1, readerProperty(before, 2)));
    ASSERT_TRUE(assertReader(1, readerProperty(after, 2)));
    EXPECT_EQ(2, groupCount());
    EXPECT_EQ(1, groupAt(after[0]).referenceCount);
    EXPECT_EQ(1, groupAt(after[1]).referenceCount);
    /* The dropped locator leaves before the new one's group is made. */
    EXPECT_EQ((std::vector<std::string>{"new pair 7401", "new pair 7402", "deleted pair 7401", "new pair 7403"}),
              log.calls);
    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ(0, groupCount());
}

TEST_F(BeWriterReadersTest, ChangedMulticastLocatorsMoveTheReaderBetweenGroupsAndBackToUnicast)
{
    const QELNetioLocator unicast = locator(7400);
    const QELNetioLocator first = multicastLocator(7500);
    const QELNetioLocator second = multicastLocator(7501);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&unicast, 1);
    property.multicastLocators = &first;
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(1, property));
    ASSERT_EQ(1, groupCount());

    property.multicastLocators = &second;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ(1, groupCount()) << "the old multicast group goes with its last reader";
    EXPECT_EQ(-1, groupAt(second, 1).referenceCount);

    property.multicastLocators = nullptr;
    property.multicastLocatorCount = 0;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ(1, groupCount());
    EXPECT_EQ(1, groupAt(unicast).referenceCount) << "served at its unicast locator again";
    EXPECT_EQ(1, groupAt(unicast).readerSlotCount);
    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ(0, groupCount());
}

/* Its unicast locator was registered while it was multicast; once back, the samples must go there. */
TEST_F(BeWriterReadersTest, AReaderFirstSeenMulticastIsSentToAtItsUnicastLocatorOnceBack)
{
    const QELNetioLocator unicast = locator(7400);
    const QELNetioLocator multicast = multicastLocator(7500);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&unicast, 1);
    property.multicastLocators = &multicast;
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(1, property));
    property.multicastLocators = nullptr;
    property.multicastLocatorCount = 0;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ((std::vector<std::string>{"new pair 7500", "deleted pair 7500", "new pair 7400"}), log.calls);
    ASSERT_TRUE(write(sample(1)));
    ASSERT_EQ(1u, transport.sends.size());
    EXPECT_EQ(7400u, transport.sends[0].port);
    /* Asking the sender again held the destination no longer: once the reader goes, it is gone. */
    ASSERT_TRUE(removeReader(1));
    const int created = transport.created;
    ASSERT_TRUE(assertReader(2, readerProperty(&unicast, 1)));
    EXPECT_EQ(created + 1, transport.created);
}

TEST_F(BeWriterReadersTest, AReaderBackFromItsMulticastGroupSharesTheUnicastGroupAgain)
{
    const QELNetioLocator unicast = locator(7400);
    const QELNetioLocator multicast = multicastLocator(7500);
    ASSERT_TRUE(assertReader(2, readerProperty(&unicast, 1)));
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&unicast, 1);
    ASSERT_TRUE(assertReader(1, property));
    ASSERT_EQ(2, groupAt(unicast).referenceCount);
    property.multicastLocators = &multicast;
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ(1, groupAt(unicast).referenceCount);
    property.multicastLocators = nullptr;
    property.multicastLocatorCount = 0;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ(2, groupAt(unicast).referenceCount);
    ASSERT_TRUE(removeReader(2));
    EXPECT_EQ(1, groupAt(unicast).referenceCount) << "the other reader leaving keeps ours";
    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ(0, groupCount());
}

TEST_F(BeWriterReadersTest, UnreachableLocatorIsReportedAndTheReaderKept)
{
    QELNetioLocator unreachable = locator(7400);
    unreachable.kind = 99; /* no plug-in of that class */
    const QELNetioLocator reachable = locator(7401);
    const QELNetioLocator both[2] = {unreachable, reachable};
    CommendLogCapture capture;
    ASSERT_TRUE(assertReader(1, readerProperty(both, 2)));
    EXPECT_TRUE(capture.contains("Discovered remote reader with GUID 0XA1,0XA2,0XA3,0X1 using a non-addressable "
                                 "locator.\nThis can occur if the transport is not installed and/or enabled in the "
                                 "local participant.\nSee "));
    EXPECT_TRUE(capture.contains(" for additional info.\n"));
    EXPECT_EQ((std::vector<std::string>{"unreachable 7400", "new pair 7401"}), log.calls);
    EXPECT_EQ(1, groupCount());
}

/*
 * A locator whose encapsulations the writer has none of cannot be written to: it is reported, and what the writer
 * writes goes to the other readers only, never in an encapsulation the locator did not offer.
 */
TEST_F(BeWriterReadersTest, LocatorOfferingNoneOfTheWritersEncapsulationsIsReportedAndSentNothing)
{
    QELNetioLocator foreign = locator(7400);
    foreign.encapsulationCount = 1;
    foreign.encapsulations[0] = 2; /* the writer has 1 only */
    ASSERT_TRUE(assertReader(1, readerProperty(&foreign, 1)));
    const QELNetioLocator reachable = locator(7401);
    ASSERT_TRUE(assertReader(2, readerProperty(&reachable, 1)));
    EXPECT_EQ((std::vector<std::string>{"new pair 7400", "unreachable 7400", "new pair 7401"}), log.calls);
    ASSERT_TRUE(write(sample(1)));
    ASSERT_EQ(1u, transport.sends.size());
    EXPECT_EQ(7401u, transport.sends[0].port);
}

TEST_F(BeWriterReadersTest, DestroyingTheWriterReleasesEveryDestination)
{
    const QELNetioLocator unicast[2] = {locator(7401), locator(7402)};
    ASSERT_TRUE(assertReader(1, readerProperty(unicast, 2)));
    ASSERT_TRUE(assertReader(2, readerProperty(unicast, 1)));
    ASSERT_TRUE(COMMENDBeWriterService_destroyWriter(&service->base, kWriter, worker));
    /* Every destination is gone from the sender: a new registration makes a new send resource. */
    const int created = transport.created;
    makeWriter();
    ASSERT_TRUE(assertReader(3, readerProperty(unicast, 1)));
    EXPECT_EQ(created + 1, transport.created);
}

TEST_F(BeWriterReadersTest, InvalidatedFilterUnlistsTheReader)
{
    const QELNetioLocator shared = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&shared, 1);
    property.filterIndex = 3;
    ASSERT_TRUE(assertReader(1, property));
    EXPECT_EQ(1, groupAt(shared).filteredReaderCount);
    const std::vector<uint32_t> g = guid(1);
    ASSERT_TRUE(COMMENDBeWriterService_invalidateRemoteReaderFilter(&service->base, kWriter, g.data(), worker));
    const COMMENDBeGroupRW group = groupAt(shared);
    EXPECT_EQ(0, group.filteredReaderCount);
    EXPECT_EQ(0, group.readerSlotCount);
    EXPECT_EQ(1, group.referenceCount);
}

TEST_F(BeWriterReadersTest, LocatorPairListenersMayCallBackIntoTheService)
{
    std::vector<QELBool> results;
    log.onPair = [&]() {
        COMMENDLocalWriterStatistics statistics;
        results.push_back(
            COMMENDBeWriterService_getLocalWriterStatistics(&service->base, &statistics, &writer, QEL_FALSE, worker));
    };
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ((std::vector<QELBool>{QEL_TRUE, QEL_TRUE}), results);
}

TEST_F(BeWriterReadersTest, GroupSeparationIsTheSmallestOfItsReaders)
{
    const QELNetioLocator shared = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty slow = readerProperty(&shared, 1);
    slow.minimumSeparation = {2, 0};
    COMMENDBeWriterServiceRemoteReaderProperty fast = readerProperty(&shared, 1);
    fast.minimumSeparation = {1, 0};
    ASSERT_TRUE(assertReader(1, slow));
    EXPECT_EQ(2, groupAt(shared).minimumSeparation.sec);
    ASSERT_TRUE(assertReader(2, fast));
    EXPECT_EQ(1, groupAt(shared).minimumSeparation.sec);
    /* The reader that gave the minimum asks for more: the group takes the next smallest. */
    COMMENDBeWriterServiceRemoteReaderProperty slower = fast;
    slower.minimumSeparation = {3, 0};
    ASSERT_TRUE(assertReader(2, slower));
    EXPECT_EQ(2, groupAt(shared).minimumSeparation.sec);
    ASSERT_TRUE(removeReader(1));
    EXPECT_EQ(3, groupAt(shared).minimumSeparation.sec);
}

/*
 * Readers that expect inline QoS are listed first, and a write gives the
 * group's messages the optional inline QoS while any of them is listed.
 * Whichever listed readers go, in whatever order, the ones left that expect
 * it are still counted and still first.
 */
TEST_F(BeWriterReadersTest, ReadersExpectingInlineQosStayCountedAndFirstWhateverGoes)
{
    const QELNetioLocator shared = locator(7400);
    struct Case {
        std::vector<uint32_t> removed;
        int32_t inlineLeft;
    };
    /* Readers 1 and 2 expect inline QoS, 3 does not. */
    const Case cases[] = {{{1}, 1}, {{1, 3}, 1}, {{3, 1}, 1}, {{2, 3}, 1}, {{1, 2}, 0}, {{3}, 2}};
    for (const Case &c : cases) {
        std::map<uint32_t, REDAWeakReference> references;
        for (uint32_t id = 1; id <= 3; ++id) {
            COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&shared, 1);
            property.expectsInlineQos = id != 3 ? QEL_TRUE : QEL_FALSE;
            ASSERT_TRUE(assertReader(id, property, &references[id]));
        }
        for (uint32_t id : c.removed) {
            ASSERT_TRUE(removeReader(id));
        }
        const COMMENDBeGroupRW group = groupAt(shared);
        ASSERT_EQ(3 - (int32_t)c.removed.size(), group.readerSlotCount);
        EXPECT_EQ(c.inlineLeft, group.inlineQosReaderCount) << "case " << c.removed[0];
        for (int32_t i = 0; i < group.readerSlotCount; ++i) {
            const bool isPlain =
                group.readerSlots[i].slot == references[3].slot && group.readerSlots[i].epoch == references[3].epoch;
            EXPECT_EQ(i >= group.inlineQosReaderCount, isPlain) << "slot " << i << ", case " << c.removed[0];
        }
        MIGGeneratorSample &s = sample(1);
        ASSERT_TRUE(write(s));
        EXPECT_EQ(c.inlineLeft > 0 ? QEL_TRUE : QEL_FALSE, s.useOptionalInlineQos) << "case " << c.removed[0];
        for (uint32_t id = 1; id <= 3; ++id) {
            if (std::find(c.removed.begin(), c.removed.end(), id) == c.removed.end()) {
                ASSERT_TRUE(removeReader(id));
            }
        }
        ASSERT_EQ(0, groupCount());
    }
}

/*
 * A multicast reader's unicast locators serve no group, also when the same
 * re-assertion drops its multicast locator: the unicast one it leaves must
 * not take a count from the group another reader keeps there.
 */
TEST_F(BeWriterReadersTest, AMulticastReaderLeavingAUnicastLocatorKeepsTheOtherReadersGroup)
{
    const QELNetioLocator shared = locator(7400);
    const QELNetioLocator moved = locator(7401);
    const QELNetioLocator multicast = multicastLocator(7500);
    struct Case {
        const char *name;
        bool keepsMulticast;
    };
    const Case cases[] = {{"drops multicast", false}, {"keeps multicast", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(assertReader(2, readerProperty(&shared, 1)));
        COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&shared, 1);
        property.multicastLocators = &multicast;
        property.multicastLocatorCount = 1;
        ASSERT_TRUE(assertReader(1, property));
        ASSERT_EQ(1, groupAt(shared).referenceCount);

        property.unicastLocators = &moved;
        if (!c.keepsMulticast) {
            property.multicastLocators = nullptr;
            property.multicastLocatorCount = 0;
        }
        CommendLogCapture capture;
        ASSERT_TRUE(assertReader(1, property));
        EXPECT_FALSE(capture.contains("group not found")) << capture.output();
        const COMMENDBeGroupRW group = groupAt(shared);
        EXPECT_EQ(1, group.referenceCount);
        EXPECT_EQ(1, group.readerSlotCount);
        if (c.keepsMulticast) {
            EXPECT_EQ(-1, groupAt(multicast, 1).referenceCount);
            EXPECT_EQ(2, groupCount());
        } else {
            EXPECT_EQ(1, groupAt(moved).referenceCount);
            EXPECT_EQ(2, groupCount());
        }

        transport.sends.clear();
        ASSERT_TRUE(write(sample(1)));
        std::vector<uint32_t> ports;
        for (const PortTransport::Send &send : transport.sends) {
            ports.push_back(send.port);
        }
        std::sort(ports.begin(), ports.end());
        EXPECT_EQ((std::vector<uint32_t>{7400u, c.keepsMulticast ? 7500u : 7401u}), ports);

        ASSERT_TRUE(removeReader(1));
        ASSERT_TRUE(removeReader(2));
        ASSERT_EQ(0, groupCount());
    }
}

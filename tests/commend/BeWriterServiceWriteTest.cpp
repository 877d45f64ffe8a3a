#include <algorithm>
#include <set>

#include "BeWriterServiceFixture.h"

namespace {

class BeWriterWriteTest : public BeWriterFixture {
protected:
    COMMENDLocalWriterStatistics writerStatistics()
    {
        COMMENDLocalWriterStatistics statistics;
        memset(&statistics, 0, sizeof(statistics));
        EXPECT_TRUE(
            COMMENDBeWriterService_getLocalWriterStatistics(&service->base, &statistics, &writer, QEL_FALSE, worker));
        return statistics;
    }
    COMMENDMatchedSubscriptionStatistics readerStatistics(uint32_t objectId)
    {
        COMMENDMatchedSubscriptionStatistics statistics;
        memset(&statistics, 0, sizeof(statistics));
        const std::vector<uint32_t> g = guid(objectId);
        EXPECT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatistics(&service->base, &statistics, g.data(),
                                                                            &writer, QEL_FALSE, worker));
        return statistics;
    }
    /* The submessage ids of every send, in order. */
    std::vector<std::vector<uint8_t>> idsOfSends()
    {
        std::vector<std::vector<uint8_t>> ids;
        for (const PortTransport::Send &send : transport.sends) {
            std::vector<uint8_t> one;
            for (const Submessage &s : submessagesOf(send.bytes)) {
                one.push_back(s.id);
            }
            ids.push_back(one);
        }
        return ids;
    }
};

const uint8_t kInfoTs = MIG_RTPS_INFO_TS;
const uint8_t kInfoDst = MIG_RTPS_INFO_DST;
const uint8_t kData = MIG_RTPS_DATA;
const uint8_t kGap = MIG_RTPS_GAP;

} // namespace

TEST_F(BeWriterWriteTest, WithoutReadersNothingIsSent)
{
    makeService();
    makeWriter();
    EXPECT_TRUE(write(sample(1)));
    EXPECT_TRUE(transport.sends.empty());
}

TEST_F(BeWriterWriteTest, TwentyDestinationsGoInMessagesOfSixteenAndFour)
{
    makeService(16);
    makeWriter();
    for (uint32_t i = 0; i < 20; ++i) {
        const QELNetioLocator l = locator(7400 + i);
        ASSERT_TRUE(assertReader(i + 1, readerProperty(&l, 1)));
    }
    ASSERT_TRUE(write(sample(1)));
    ASSERT_EQ(20u, transport.sends.size());
    std::set<uint32_t> ports;
    for (const PortTransport::Send &send : transport.sends) {
        ports.insert(send.port);
        EXPECT_EQ(transport.sends[0].bytes, send.bytes);
    }
    EXPECT_EQ(20u, ports.size());
    /* One pushed sample per message: two messages for twenty destinations. */
    EXPECT_EQ(2u, writerStatistics().pushedSampleCount.total);
    EXPECT_EQ(1u, readerStatistics(20).pushedSampleCount.total);
}

TEST_F(BeWriterWriteTest, ListedReadersWithFiltersGetTheirVerdicts)
{
    makeService();
    makeWriter();
    const QELNetioLocator shared = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty unfiltered = readerProperty(&shared, 1);
    ASSERT_TRUE(assertReader(1, unfiltered));
    COMMENDBeWriterServiceRemoteReaderProperty passing = readerProperty(&shared, 1);
    passing.filterIndex = 0;
    const uint32_t passingSignature[4] = {0x11, 0x12, 0x13, 0x14};
    memcpy(passing.filterSignature, passingSignature, sizeof(passingSignature));
    ASSERT_TRUE(assertReader(2, passing));
    COMMENDBeWriterServiceRemoteReaderProperty rejecting = readerProperty(&shared, 1);
    rejecting.filterIndex = 1;
    const uint32_t rejectingSignature[4] = {0x21, 0x22, 0x23, 0x24};
    memcpy(rejecting.filterSignature, rejectingSignature, sizeof(rejectingSignature));
    ASSERT_TRUE(assertReader(3, rejecting));

    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    filter.rejectedMask = 1u << 1; /* index 1 rejects, index 0 passes */
    ASSERT_TRUE(write(sample(1), &filter));
    ASSERT_EQ(1u, transport.sends.size());
    std::vector<Submessage> submessages = submessagesOf(transport.sends[0].bytes);
    auto data = std::find_if(submessages.begin(), submessages.end(), [](const Submessage &s) { return s.id == kData; });
    ASSERT_NE(submessages.end(), data);
    EXPECT_TRUE(data->flags & MIG_RTPS_DATA_FLAG_Q);
    const bool little = (data->flags & MIG_RTPS_FLAG_E) != 0;
    const std::vector<unsigned char> &body = data->body;
    size_t at = 20; /* inline QoS after the fixed fields */
    bool found = false;
    while (at + 4 <= body.size()) {
        const uint32_t header = read32(body, at, little);
        const uint16_t id = little ? (uint16_t)(header & 0xFFFF) : (uint16_t)(header >> 16);
        const uint16_t length = little ? (uint16_t)(header >> 16) : (uint16_t)(header & 0xFFFF);
        if (id == MIG_RTPS_PID_SENTINEL) {
            break;
        }
        if (id == COMMEND_BE_WRITER_PID_CONTENT_FILTER_INFO) {
            found = true;
            EXPECT_EQ(16 * 2 + 12, length);
            EXPECT_EQ(1u, read32(body, at + 4, little));          /* one bitmap */
            EXPECT_EQ(0x80000000u, read32(body, at + 8, little)); /* the first examined reader passes */
            EXPECT_EQ(2u, read32(body, at + 12, little));         /* two signatures */
            EXPECT_EQ(0x11u, read32(body, at + 16, little));
            EXPECT_EQ(0x24u, read32(body, at + 16 + 16 + 12, little));
        }
        at += 4 + length;
    }
    EXPECT_TRUE(found);
    /* The sample comes back as it was given. */
    EXPECT_EQ(MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, log.history[1].flags);
    EXPECT_EQ(0, log.history[1].inlineQos.length);
}

TEST_F(BeWriterWriteTest, EveryListedReaderRejectingFiltersTheSampleOut)
{
    makeService();
    makeWriter();
    const QELNetioLocator shared = locator(7400);
    for (uint32_t i = 0; i < 2; ++i) {
        COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&shared, 1);
        property.filterIndex = (int32_t)i;
        ASSERT_TRUE(assertReader(i + 1, property));
    }
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    filter.rejectedMask = 3;
    ASSERT_TRUE(write(sample(1), &filter));
    EXPECT_TRUE(transport.sends.empty());
    EXPECT_EQ(1u, writerStatistics().filteredSampleCount.total);
    EXPECT_EQ(1u, readerStatistics(1).filteredSampleCount.total);
    EXPECT_EQ(1u, readerStatistics(2).filteredSampleCount.total);
}

TEST_F(BeWriterWriteTest, LateReaderGetsAGapForWhatItMissed)
{
    writerProperty.filteredGaps = QEL_TRUE;
    makeService();
    makeWriter();
    for (uint32_t sn = 1; sn <= 10; ++sn) {
        ASSERT_TRUE(write(sample(sn)));
    }
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    ASSERT_TRUE(write(sample(11)));
    ASSERT_EQ(2u, transport.sends.size());
    std::vector<Submessage> gap = submessagesOf(transport.sends[0].bytes);
    ASSERT_EQ(2u, gap.size());
    EXPECT_EQ(kInfoDst, gap[0].id);
    EXPECT_EQ(kGap, gap[1].id);
    const bool little = (gap[1].flags & 1) != 0;
    EXPECT_EQ(1u, read32(gap[1].body, 12, little));  /* gapStart 1 */
    EXPECT_EQ(11u, read32(gap[1].body, 20, little)); /* list base 11 */
    EXPECT_EQ(1u, writerStatistics().sentGapCount.total);
    EXPECT_EQ(1u, readerStatistics(1).sentGapCount.total);
    EXPECT_EQ((std::vector<uint8_t>{kInfoTs, kData}), idsOfSends()[1]); /* to no particular reader */
}

/*
 * A reader that gains a locator joins a new group, or one that goes on without it: a GAP sent there names
 * only what that reader was never sent, wherever it was sent to.
 */
TEST_F(BeWriterWriteTest, AReaderWhoseLocatorsChangeIsNeverToldThatWhatItWasSentIsIrrelevant)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> before; /* reader 1's ports while samples 1 to 3 go */
        std::vector<uint32_t> after;  /* and for samples 4 and 5 */
        uint32_t rejectsThree;        /* the readers that reject sample 3 (bit 1: reader 2), and 4 */
        uint32_t rejectsFour;
        uint32_t otherToldFrom; /* reader 2's GAP from here to the next sample; 0: none */
    };
    const Case cases[] = {
        {"GainsALocatorOfItsOwn", {7400}, {7400, 7401}, 0, 2, 0},
        {"LeavesTheSharedLocator", {7400, 7401}, {7401}, 0, 2, 4},
        {"JoinsTheOtherReadersLocatorAfterItSkippedOne", {7401}, {7400}, 2, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writerProperty.filteredGaps = QEL_TRUE;
        makeService();
        makeWriter();
        auto ports = [](const std::vector<uint32_t> &list) {
            std::vector<QELNetioLocator> out;
            for (uint32_t port : list) {
                out.push_back(locator(port));
            }
            return out;
        };
        /* Reader 2 stays at 7400; its group skips what it rejects while it is listed there alone. */
        const QELNetioLocator shared = locator(7400);
        COMMENDBeWriterServiceRemoteReaderProperty other = readerProperty(&shared, 1);
        other.filterIndex = 1;
        ASSERT_TRUE(assertReader(2, other));
        std::vector<QELNetioLocator> at = ports(c.before);
        COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(at.data(), (int32_t)at.size());
        property.filterIndex = 0;
        ASSERT_TRUE(assertReader(1, property));
        COMMENDBeWriterFilterResult filter;
        memset(&filter, 0, sizeof(filter));
        for (uint32_t sn = 1; sn <= 3; ++sn) {
            filter.rejectedMask = sn == 3 ? c.rejectsThree : 0;
            ASSERT_TRUE(write(sample(sn), &filter));
        }
        at = ports(c.after);
        property = readerProperty(at.data(), (int32_t)at.size());
        property.filterIndex = 0;
        ASSERT_TRUE(assertReader(1, property));
        transport.sends.clear();
        filter.rejectedMask = c.rejectsFour;
        ASSERT_TRUE(write(sample(4), &filter));
        filter.rejectedMask = 0;
        ASSERT_TRUE(write(sample(5), &filter));
        uint32_t otherToldFrom = 0;
        for (const PortTransport::Send &send : transport.sends) {
            for (const Submessage &s : submessagesOf(send.bytes)) {
                if (s.id != kGap) {
                    continue;
                }
                const bool little = (s.flags & 1) != 0;
                const uint32_t reader = read32(s.body, 0, false);
                const uint32_t start = read32(s.body, 12, little);
                const uint32_t base = read32(s.body, 20, little);
                EXPECT_NE(1u, reader) << "GAP [" << start << ", " << base << ") to port " << send.port;
                if (reader == 2) {
                    EXPECT_EQ(start + 1, base);
                    otherToldFrom = start;
                }
            }
        }
        EXPECT_EQ(c.otherToldFrom, otherToldFrom) << "reader 2 is still told what it filtered out";
    }
}

/*
 * A reader moving to its multicast group, new or made by a reader matched since, was sent the samples before
 * at its unicast locator: the group's GAP, to every reader there, must not call them irrelevant.
 */
TEST_F(BeWriterWriteTest, AReaderMovingToAMulticastGroupGetsNoGapForWhatItWasSent)
{
    for (const bool groupExists : {false, true}) {
        SCOPED_TRACE(groupExists ? "the group exists" : "the group is new");
        TearDown();
        SetUp();
        writerProperty.filteredGaps = QEL_TRUE;
        makeService();
        makeWriter();
        const QELNetioLocator unicast = locator(7400);
        const QELNetioLocator group = multicastLocator(7600);
        COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&unicast, 1);
        ASSERT_TRUE(assertReader(1, property));
        for (uint32_t sn = 1; sn <= 3; ++sn) {
            ASSERT_TRUE(write(sample(sn)));
        }
        property.multicastLocators = &group;
        property.multicastLocatorCount = 1;
        if (groupExists) {
            ASSERT_TRUE(assertReader(2, property));
        }
        ASSERT_TRUE(assertReader(1, property));
        transport.sends.clear();
        ASSERT_TRUE(write(sample(4)));
        ASSERT_EQ(1u, transport.sends.size());
        EXPECT_EQ(7600u, transport.sends[0].port);
        EXPECT_EQ((std::vector<std::vector<uint8_t>>{{kInfoTs, kData}}), idsOfSends());
    }
}

/* A group reached by multicast has no one reader to name: its GAP goes to every reader. */
TEST_F(BeWriterWriteTest, LateMulticastReaderGetsAGapToEveryReaderOfTheGroup)
{
    writerProperty.filteredGaps = QEL_TRUE;
    makeService();
    makeWriter();
    for (uint32_t sn = 1; sn <= 10; ++sn) {
        ASSERT_TRUE(write(sample(sn)));
    }
    const QELNetioLocator unicast = locator(7400);
    const QELNetioLocator group = multicastLocator(7600);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&unicast, 1);
    property.multicastLocators = &group;
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(1, property));
    ASSERT_TRUE(assertReader(2, property));
    ASSERT_TRUE(write(sample(11)));
    ASSERT_EQ(2u, transport.sends.size());
    EXPECT_EQ(7600u, transport.sends[0].port);
    std::vector<Submessage> gap = submessagesOf(transport.sends[0].bytes);
    ASSERT_EQ(1u, gap.size()) << "no INFO_DST: to every reader";
    EXPECT_EQ(kGap, gap[0].id);
    const bool little = (gap[0].flags & 1) != 0;
    EXPECT_EQ(1u, read32(gap[0].body, 12, little));  /* gapStart 1 */
    EXPECT_EQ(11u, read32(gap[0].body, 20, little)); /* list base 11 */
    EXPECT_EQ(1u, writerStatistics().sentGapCount.total);
    EXPECT_EQ((std::vector<uint8_t>{kInfoTs, kData}), idsOfSends()[1]);
    EXPECT_EQ(7600u, transport.sends[1].port);
}

TEST_F(BeWriterWriteTest, MinimumSeparationFiltersByTime)
{
    makeService();
    makeWriter();
    const QELNetioLocator l = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&l, 1);
    property.minimumSeparation = {1, 0};
    ASSERT_TRUE(assertReader(1, property));
    MIGGeneratorSample &first = sample(1);
    first.sourceTimestamp = {10, 0};
    MIGGeneratorSample &second = sample(2);
    second.sourceTimestamp = {10, 0x80000000u};
    MIGGeneratorSample &third = sample(3);
    third.sourceTimestamp = {11, 0};
    ASSERT_TRUE(write(first));
    ASSERT_TRUE(write(second));
    ASSERT_TRUE(write(third));
    EXPECT_EQ(2u, transport.sends.size());
    EXPECT_EQ(1u, writerStatistics().filteredSampleCount.total);
    EXPECT_EQ(1u, readerStatistics(1).filteredSampleCount.total);
}

/* A separation is a remote reader's word: one below zero filters nothing, as zero does. */
TEST_F(BeWriterWriteTest, ANegativeMinimumSeparationFiltersNothing)
{
    makeService();
    makeWriter();
    const QELNtpTime separations[] = {{-1, 0}, {-1, 0xFFFFFFFFu}, {INT32_MIN, 0}};
    QELNetioLocator locators[3];
    for (int i = 0; i < 3; ++i) {
        locators[i] = locator(7400 + (uint32_t)i);
        COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&locators[i], 1);
        property.minimumSeparation = separations[i];
        ASSERT_TRUE(assertReader(i + 1, property));
    }
    for (int i = 1; i <= 3; ++i) {
        MIGGeneratorSample &each = sample(i);
        each.sourceTimestamp = {10, (uint32_t)i};
        ASSERT_TRUE(write(each));
    }
    EXPECT_EQ(9u, transport.sends.size());
    EXPECT_EQ(0u, writerStatistics().filteredSampleCount.total);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(0u, readerStatistics(i).filteredSampleCount.total) << i;
    }
}

TEST_F(BeWriterWriteTest, LargeSamplesGoInFragments)
{
    writerProperty.base.fragmentationEnabled = QEL_TRUE;
    makeService();
    makeWriter();
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    ASSERT_TRUE(write(sample(1, 150000)));
    std::vector<uint32_t> fragments;
    for (const PortTransport::Send &send : transport.sends) {
        for (const Submessage &s : submessagesOf(send.bytes)) {
            if (s.id == MIG_RTPS_DATA_FRAG) {
                fragments.push_back(read32(s.body, 4 + 4 + 4 + 8, (s.flags & 1) != 0));
            }
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), fragments); /* ceil(150000 / 64995) */
}

TEST_F(BeWriterWriteTest, DirectedSampleGoesToItsReaderAndTheMulticastGroups)
{
    makeService();
    makeWriter();
    const QELNetioLocator unicast = locator(7401);
    ASSERT_TRUE(assertReader(1, readerProperty(&unicast, 1)));
    const QELNetioLocator other = locator(7402);
    ASSERT_TRUE(assertReader(2, readerProperty(&other, 1)));
    const QELNetioLocator multicast = multicastLocator(7500);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&other, 1);
    property.multicastLocators = &multicast;
    property.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(3, property));

    struct Case {
        uint32_t objectId;
        std::set<uint32_t> ports;
    };
    const Case cases[] = {{1, {7401, 7500}}, {9, {7500}}};
    uint32_t sn = 1;
    for (const Case &c : cases) {
        transport.sends.clear();
        MIGGeneratorSample &s = sample(sn++);
        s.relatedGuid = {{0xA1, 0xA2, 0xA3}, c.objectId};
        ASSERT_TRUE(write(s));
        std::set<uint32_t> ports;
        for (const PortTransport::Send &send : transport.sends) {
            ports.insert(send.port);
        }
        EXPECT_EQ(c.ports, ports) << c.objectId;
    }
}

TEST_F(BeWriterWriteTest, SerializationOnDemandIsHandedBack)
{
    makeService();
    makeWriter();
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    MIGGeneratorSample &s = sample(1);
    MIGGeneratorSerializedData serialized[1] = {{0, 0, nullptr}};
    s.serializedData = serialized;
    log.serializeResult = QEL_FALSE;
    CommendLogCapture capture;
    ASSERT_TRUE(write(s));
    EXPECT_TRUE(capture.contains("!serialize sample"));
    EXPECT_TRUE(transport.sends.empty());
    EXPECT_EQ((std::vector<std::string>{"new pair 7400", "serialize 1"}), log.calls);
}

TEST_F(BeWriterWriteTest, ReaderWithOnlyUnreachableLocatorsIsKeptWithoutGroups)
{
    makeService();
    makeWriter();
    QELNetioLocator unreachable = locator(7400);
    unreachable.kind = 99;
    ASSERT_TRUE(assertReader(1, readerProperty(&unreachable, 1)));
    const QELNetioLocator other = locator(7401);
    ASSERT_TRUE(assertReader(2, readerProperty(&other, 1)));
    QELNetioLocator found[2];
    int32_t count = 2;
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedDestinations(&service->base, &count, found, &writer, worker));
    ASSERT_EQ(1, count);
    EXPECT_EQ(7401u, found[0].port);
    ASSERT_TRUE(write(sample(1)));
    ASSERT_EQ(1u, transport.sends.size());
    EXPECT_EQ(7401u, transport.sends[0].port);
    EXPECT_TRUE(removeReader(1));
}

TEST_F(BeWriterWriteTest, ChangingEncapsulationsSendTheGatherBuiltSoFar)
{
    const QELEncapsulationInfo two[2] = {{1}, {2}};
    transportEncapsulation = {1, 2, {1, 2, 0, 0, 0, 0, 0, 0}};
    writerProperty.base.encapsulations = two;
    writerProperty.base.encapsulationCount = 2;
    makeService();
    makeWriter();
    const uint16_t offered[3] = {1, 2, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        QELNetioLocator l = locator(7400 + i);
        l.encapsulationCount = 1;
        l.encapsulations[0] = offered[i];
        ASSERT_TRUE(assertReader(i + 1, readerProperty(&l, 1)));
    }
    MIGGeneratorSample &s = sample(1);
    char first[12] = {1}, second[16] = {2};
    MIGGeneratorSerializedData serialized[2] = {{0, (int32_t)sizeof(first), first},
                                                {0, (int32_t)sizeof(second), second}};
    s.serializedData = serialized;
    ASSERT_TRUE(write(s));
    ASSERT_EQ(3u, transport.sends.size());
    /* Each change of encapsulation between consecutive groups ends a message. */
    EXPECT_EQ(3u, writerStatistics().pushedSampleCount.total);
    EXPECT_NE(transport.sends[0].bytes.size(), transport.sends[1].bytes.size());
}

TEST_F(BeWriterWriteTest, SessionWriterWithoutFragmentationCannotSendATooLargeSample)
{
    writerProperty.session = QEL_TRUE;
    makeService();
    makeWriter();
    const QELNetioLocator l = locator(7400);
    ASSERT_TRUE(assertReader(1, readerProperty(&l, 1)));
    CommendLogCapture capture;
    ASSERT_TRUE(write(sample(1, 70000)));
    EXPECT_TRUE(capture.contains("!fragment data. Not supported by this writer.\n"));
    EXPECT_TRUE(capture.contains("sample cannot be sent\n"));
    EXPECT_TRUE(transport.sends.empty());
}

/*
 * A sample meant for listed readers only: the multicast groups, then the
 * unicast groups of each listed reader that is not skipped. Two listed readers
 * behind one locator must not get the sample twice.
 */
TEST_F(BeWriterWriteTest, SampleForListedReadersGoesOnceToEachOfTheirLocatorsAndTheMulticastGroups)
{
    makeService();
    makeWriter();
    const QELNetioLocator shared = locator(7401);
    const QELNetioLocator own = locator(7402);
    const QELNetioLocator skipped = locator(7403);
    const QELNetioLocator unlisted = locator(7404);
    const QELNetioLocator multicast = multicastLocator(7500);
    REDAWeakReference references[5];
    ASSERT_TRUE(assertReader(1, readerProperty(&shared, 1), &references[0]));
    ASSERT_TRUE(assertReader(2, readerProperty(&shared, 1), &references[1]));
    ASSERT_TRUE(assertReader(3, readerProperty(&own, 1), &references[2]));
    ASSERT_TRUE(assertReader(4, readerProperty(&skipped, 1), &references[3]));
    COMMENDBeWriterServiceRemoteReaderProperty withMulticast = readerProperty(&unlisted, 1);
    withMulticast.multicastLocators = &multicast;
    withMulticast.multicastLocatorCount = 1;
    ASSERT_TRUE(assertReader(5, withMulticast, &references[4]));
    const QELNetioLocator alsoUnlisted = locator(7405);
    ASSERT_TRUE(assertReader(6, readerProperty(&alsoUnlisted, 1)));

    COMMENDBeWriterReaderNode nodes[4];
    memset(nodes, 0, sizeof(nodes));
    REDAInlineList first, second;
    REDAInlineList_init(&first);
    REDAInlineList_init(&second);
    for (int i = 0; i < 4; ++i) {
        nodes[i].reader = references[i];
        REDAInlineList_addNodeToBackEA(i < 2 ? &first : &second, &nodes[i].node);
    }
    nodes[3].skip = QEL_TRUE;
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    filter.readerLists[0] = &first;
    filter.readerLists[1] = &second;
    ASSERT_TRUE(write(sample(1), &filter));

    std::multiset<uint32_t> ports;
    for (const PortTransport::Send &send : transport.sends) {
        ports.insert(send.port);
    }
    EXPECT_EQ((std::multiset<uint32_t>{7401, 7402, 7500}), ports);
}

TEST_F(BeWriterWriteTest, VerdictOfAFilterIndexFrom32UpIsReadFromItsMaskPair)
{
    makeService();
    makeWriter();
    const QELNetioLocator own = locator(7400);
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(&own, 1);
    property.filterIndex = 40;
    ASSERT_TRUE(assertReader(1, property));
    struct Case {
        const char *name;
        uint32_t rejected;
        uint32_t none;
        bool sent;
    };
    const uint32_t bit = 1u << (40 % 32);
    const Case cases[] = {{"passes", ~bit, 0, true}, {"rejects", bit, 0, false}, {"no verdict", bit, bit, true}};
    uint32_t sn = 0;
    for (const Case &c : cases) {
        transport.sends.clear();
        /* Pair i / 32 holds index i; the inline masks speak for indexes 0 to 31 only. */
        const uint32_t pairs[2][2] = {{~0u, 0}, {c.rejected, c.none}};
        COMMENDBeWriterFilterResult filter;
        memset(&filter, 0, sizeof(filter));
        filter.rejectedMask = bit;
        filter.maskPairs = pairs;
        ASSERT_TRUE(write(sample(++sn), &filter));
        EXPECT_EQ(c.sent, !transport.sends.empty()) << c.name;
    }
    EXPECT_EQ(1u, writerStatistics().filteredSampleCount.total);
}

/*
 * Late readers behind one locator each get a GAP of their own for what they missed, named to them; a message holds
 * eight of them, the next ones go on in another, and the sample follows to all of them at once.
 */
TEST_F(BeWriterWriteTest, EveryLateReaderBehindOneLocatorIsToldItsOwnGap)
{
    writerProperty.filteredGaps = QEL_TRUE;
    makeService();
    makeWriter();
    for (uint32_t sn = 1; sn <= 3; ++sn) {
        ASSERT_TRUE(write(sample(sn)));
    }
    const QELNetioLocator l = locator(7400);
    for (uint32_t r = 1; r <= 9; ++r) {
        ASSERT_TRUE(assertReader(r, readerProperty(&l, 1)));
    }
    transport.sends.clear();
    ASSERT_TRUE(write(sample(4)));
    std::vector<std::vector<uint32_t>> toldPerMessage;
    for (const PortTransport::Send &send : transport.sends) {
        std::vector<uint32_t> told;
        for (const Submessage &s : submessagesOf(send.bytes)) {
            if (s.id != kGap) {
                continue;
            }
            const bool little = (s.flags & 1) != 0;
            EXPECT_EQ(1u, read32(s.body, 12, little)); /* gapStart 1 */
            EXPECT_EQ(4u, read32(s.body, 20, little)); /* list base 4 */
            told.push_back(read32(s.body, 0, false));  /* the reader's entity id */
        }
        toldPerMessage.push_back(told);
    }
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{1, 2, 3, 4, 5, 6, 7, 8}, {9}, {}}), toldPerMessage);
    ASSERT_EQ(3u, transport.sends.size());
    EXPECT_EQ((std::vector<uint8_t>{kInfoTs, kData}), idsOfSends()[2]);
    EXPECT_EQ(9u, writerStatistics().sentGapCount.total);
    EXPECT_EQ(1u, readerStatistics(9).sentGapCount.total);
}

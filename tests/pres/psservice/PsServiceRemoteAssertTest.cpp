#include <algorithm>
#include <vector>

#include "netio/LocatorList.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/psservice/PsServiceRemoteEndpointFixture.h"

namespace {

class PsServiceRemoteAssertTest : public PsServiceRemoteEndpointFixture {
protected:
    PRESPsServiceRemoteWriterRO wro;
    PRESPsServiceRemoteWriterRW wrw;
    PRESPsServiceRemoteReaderRO rro;
    PRESPsServiceRemoteReaderRW rrw;
    bool readWriter(const MIGRtpsGuid &guid)
    {
        return readRecord(PRES_PS_SERVICE_TABLE_REMOTE_WRITER, guid, &wro, &wrw);
    }
    bool readReader(const MIGRtpsGuid &guid)
    {
        return readRecord(PRES_PS_SERVICE_TABLE_REMOTE_READER, guid, &rro, &rrw);
    }
};

TEST_F(PsServiceRemoteAssertTest, ANewWriterIsRecordedCountedAndLinkedThroughTheEvent)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    p->parameters.publication_name.name = (char *)"pub";
    p->parameters.user_data = {4, 4, (DDS_Octet *)"abcd"};
    PsServiceLogCapture log;
    int32_t reason = 0;
    ASSERT_TRUE(assertEndpoint(guid, p, &reason));
    EXPECT_EQ(0x20d1001, reason);
    EXPECT_TRUE(log.contains("PRESPsService_assertRemoteEndpoint:TypeObject not received (topic: 'Topic', type: "
                             "'Type')"))
        << log.output();
    ASSERT_TRUE(readWriter(guid));
    EXPECT_EQ(1, wro.reliable);
    EXPECT_EQ(1, wro.durability.kind);
    EXPECT_STREQ("pub", wro.publicationName.name);
    ASSERT_NE(nullptr, wro.publicationName.role_name);
    EXPECT_STREQ("", wro.publicationName.role_name);
    EXPECT_EQ(1, wrw.asserted);
    EXPECT_EQ(3, wrw.ownershipStrength);
    EXPECT_EQ(1, wrw.unicastLocators.length);
    EXPECT_EQ(7400u, wrw.unicastLocators.buffer[0].locator.port);
    EXPECT_EQ(0.0f, wrw.unicastLocators.buffer[0].lossProbability);
    EXPECT_EQ(4, wrw.userData.length);
    EXPECT_EQ(0, memcmp("abcd", wrw.userData.buffer, 4));
    EXPECT_EQ(-1, wrw.partition.slot);
    EXPECT_EQ(1, wrw.lifespanChanged);
    EXPECT_EQ(1, service->remoteWriterCount);
    ASSERT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT));
    const PRESPsServiceLinkEventData *event = (const PRESPsServiceLinkEventData *)generator.posts[0].storage.data();
    EXPECT_EQ(0x00000102u, event->objectId);
    EXPECT_NE(-1, event->remoteEndpoint.slot);
    ASSERT_EQ((std::vector<char>{'a'}), configListener.calls);
}

TEST_F(PsServiceRemoteAssertTest, AKnownEndpointKeepsItsDescriptionAndPostsTheModifyEvent)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    ASSERT_TRUE(assertEndpoint(guid, p));
    PRESPsRemoteWriterProperty *q = writerProperty();
    q->parameters.durability.kind = 3;
    q->parameters.deadline = {9, 0};
    q->parameters.ownership_strength = 8;
    q->parameters.unicast_locators.locator[0] = udp(7411);
    PsServiceLogCapture log;
    ASSERT_TRUE(assertEndpoint(guid, q)) << log.output();
    ASSERT_TRUE(readWriter(guid));
    EXPECT_EQ(1, wro.durability.kind);
    EXPECT_EQ(9, wrw.deadlinePeriod.sec);
    EXPECT_EQ(8, wrw.ownershipStrength);
    EXPECT_EQ(3, wrw.previousOwnershipStrength);
    EXPECT_EQ(7411u, wrw.unicastLocators.buffer[0].locator.port);
    EXPECT_EQ(0, wrw.lifespanChanged);
    EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT));
    EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT));
    EXPECT_EQ(1, service->remoteWriterCount);
    ASSERT_EQ((std::vector<char>{'a', 'm'}), configListener.calls);
    EXPECT_EQ(1, configListener.previous.count);
    EXPECT_EQ(7400u, configListener.previous.locator[0].port);
}

/*
 * A peer's lease, deadline and latency budget are kept as our own rounding of the nanoseconds they stand for: a
 * peer that rounds 800 ms up on the wire, one unit of the fraction above ours, offers what our 800 ms asks for.
 * Ours, whole seconds and infinite come back as they were.
 */
TEST_F(PsServiceRemoteAssertTest, APeersDurationsAreKeptInOurOwnRounding)
{
    const struct {
        const char *what;
        QELNtpTime announced;
        QELNtpTime kept;
    } cases[] = {
        {"800 ms rounded up", {0, 3435973837u}, {0, 3435973836u}},
        {"800 ms ours", {0, 3435973836u}, {0, 3435973836u}},
        {"300 ms rounded up", {2, 1288490189u}, {2, 1288490188u}},
        {"whole seconds", {9, 0}, {9, 0}},
        {"infinite", {0x7FFFFFFF, 0xFFFFFFFFu}, {0x7FFFFFFF, 0xFFFFFFFFu}},
    };
    uint32_t objectId = 0x00000102u;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const MIGRtpsGuid writerGuid = guidOf(objectId);
        const MIGRtpsGuid readerGuid = guidOf(objectId + 5);
        objectId += 0x100;
        PRESPsRemoteWriterProperty *w = writerProperty();
        w->parameters.liveliness.lease_duration = c.announced;
        w->parameters.deadline = c.announced;
        w->parameters.latency_budget = c.announced;
        ASSERT_TRUE(assertEndpoint(writerGuid, w));
        PRESPsRemoteReaderProperty *r = readerProperty();
        r->parameters.liveliness.lease_duration = c.announced;
        r->parameters.deadline = c.announced;
        r->parameters.latency_budget = c.announced;
        ASSERT_TRUE(assertEndpoint(readerGuid, r));
        ASSERT_TRUE(readWriter(writerGuid));
        ASSERT_TRUE(readReader(readerGuid));
        for (const QELNtpTime &kept : {wro.liveliness.lease_duration, wrw.deadlinePeriod, wrw.latencyBudgetDuration,
                                       rro.liveliness.lease_duration, rrw.deadlinePeriod, rrw.latencyBudgetDuration}) {
            EXPECT_EQ(c.kept.sec, kept.sec);
            EXPECT_EQ(c.kept.frac, kept.frac);
        }
    }
}

TEST_F(PsServiceRemoteAssertTest, TheCountLimitSparesBuiltinAndIsolatedKinds)
{
    service->remoteWriters.maximal = 0;
    service->remoteReaders.maximal = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(assertEndpoint(guidOf(0x00000102u), writerProperty()));
    EXPECT_TRUE(log.contains("pres psRemoteWriter exceed maximum count 0\n")) << log.output();
    EXPECT_FALSE(assertEndpoint(guidOf(0x00000107u), readerProperty()));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    /* Built-in (top bits set) and isolated kinds are neither refused nor counted. */
    EXPECT_TRUE(assertEndpoint(guidOf(0x000003C2u), writerProperty()));
    EXPECT_TRUE(assertEndpoint(guidOf(0x0000033Cu), readerProperty()));
    EXPECT_TRUE(assertEndpoint(guidOf(0x0000043Du), readerProperty()));
    EXPECT_EQ(0, service->remoteWriterCount);
    EXPECT_EQ(0, service->remoteReaderCount);
    /* A built-in endpoint is not told to the configuration listener. */
    EXPECT_EQ((std::vector<char>{'a', 'a'}), configListener.calls);

    service->remoteWriters.maximal = -1;
    EXPECT_TRUE(assertEndpoint(guidOf(0x00000102u), writerProperty()));
    EXPECT_EQ(1, service->remoteWriterCount);
}

/* A writer announced without channels (as discovery's builtin writers are) writes one session all the same. */
TEST_F(PsServiceRemoteAssertTest, AWriterWithoutChannelsKeepsOneSession)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    p->channelSequenceNumbers = nullptr;
    p->channelCount = 0;
    ASSERT_TRUE(assertEndpoint(guid, p));
    ASSERT_TRUE(readWriter(guid));
    EXPECT_EQ(1, wrw.sequenceNumberCount);
    EXPECT_NE(nullptr, wrw.sequenceNumbers);
}

/* The enabled vendor option marks a remote writer's TopicQuery channels; without it it has none. */
TEST_F(PsServiceRemoteAssertTest, TheVendorOptionMarksTopicQueryChannels)
{
    const struct {
        uint32_t flag;
        int32_t channels;
    } cases[] = {{0, 0}, {1, 1}};
    uint32_t objectId = 0x00000302u;
    for (const auto &c : cases) {
        const MIGRtpsGuid guid = guidOf(objectId);
        objectId += 0x100u;
        PRESPsRemoteWriterProperty *p = writerProperty();
        p->parameters.vendor_option = {c.flag, c.flag};
        ASSERT_TRUE(assertEndpoint(guid, p));
        ASSERT_TRUE(readWriter(guid));
        EXPECT_EQ(c.channels, wro.topicQueryChannels) << c.flag;
    }
}

TEST_F(PsServiceRemoteAssertTest, SequenceNumbersKeepTheLargestAndGrowWithALongerList)
{
    const MIGRtpsGuid one = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    REDASequenceNumber single[1] = {{0, 7}};
    p->channelSequenceNumbers = single;
    p->channelCount = 1;
    ASSERT_TRUE(assertEndpoint(one, p));
    ASSERT_TRUE(readWriter(one));
    EXPECT_EQ(1, wrw.sequenceNumberCount);

    const MIGRtpsGuid three = guidOf(0x00000202u);
    REDASequenceNumber first[3] = {{0, 5}, {1, 0}, {-1, 0xFFFFFFFFu}};
    p->channelSequenceNumbers = first;
    p->channelCount = 3;
    ASSERT_TRUE(assertEndpoint(three, p));
    REDASequenceNumber smaller[3] = {{0, 4}, {0, 0xFFFFFFFFu}, {0, 0}};
    p->channelSequenceNumbers = smaller;
    ASSERT_TRUE(assertEndpoint(three, p));
    /* The arrays live in the heap beside the record: read them while it stands. */
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &three));
    PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(3, rw->sequenceNumberCount);
    EXPECT_EQ(5u, rw->sequenceNumbers[0].low);
    EXPECT_EQ(1, rw->sequenceNumbers[1].high);
    EXPECT_EQ(0, rw->sequenceNumbers[2].high);
    EXPECT_EQ(0u, rw->sequenceNumbers[2].low);
    EXPECT_EQ(1, rw->secondSequenceNumbers[1].high);
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);

    /* A longer list than at creation grows both arrays and keeps what they held. */
    REDASequenceNumber longer[3] = {{0, 1}, {0, 1}, {2, 2}};
    p->channelSequenceNumbers = longer;
    p->channelCount = 3;
    ASSERT_TRUE(assertEndpoint(one, p));
    cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &one));
    rw = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    ASSERT_NE(nullptr, rw);
    EXPECT_EQ(3, rw->sequenceNumberCount);
    EXPECT_EQ(3, rw->sequenceNumberCapacity);
    EXPECT_EQ(7u, rw->sequenceNumbers[0].low);
    EXPECT_EQ(7u, rw->secondSequenceNumbers[0].low);
    EXPECT_EQ(1u, rw->sequenceNumbers[1].low);
    EXPECT_EQ(2, rw->secondSequenceNumbers[2].high);
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
}

/*
 * The announced channel count sizes the record's arrays and the sessions linked per reader: the service takes the
 * channels of its most locator filters (two here) and a TopicQuery channel, and refuses a writer announcing more.
 */
TEST_F(PsServiceRemoteAssertTest, AChannelCountPastWhatTheServiceHoldsFailsTheAssertion)
{
    const struct {
        int32_t channels;
        bool asserted;
    } cases[] = {{3, true}, {4, false}, {0x10000000, false}, {INT32_MAX, false}};
    uint32_t id = 0x00000102u;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        const MIGRtpsGuid guid = guidOf(id);
        id += 0x10000u;
        PRESPsRemoteWriterProperty *p = writerProperty();
        p->channelSequenceNumbers = nullptr;
        p->channelCount = c.channels;
        EXPECT_EQ(c.asserted, assertEndpoint(guid, p));
        EXPECT_EQ(c.asserted, readWriter(guid));
        if (c.asserted) {
            EXPECT_EQ(c.channels, wrw.sequenceNumberCount);
        }
    }
}

TEST_F(PsServiceRemoteAssertTest, DataLongerThanItsPoolBufferFailsTheAssertion)
{
    static DDS_Octet bytes[17] = {};
    const struct {
        const char *name;
        int which;
    } cases[] = {{"user data", 0}, {"group data", 1}, {"topic data", 2}};
    uint32_t key = 0x102u;
    for (const auto &c : cases) {
        PRESPsRemoteWriterProperty *p = writerProperty();
        PRESSequenceOctet *octets[3] = {&p->parameters.user_data, &p->parameters.group_data, &p->parameters.topic_data};
        *octets[c.which] = {17, 17, bytes};
        const MIGRtpsGuid guid = guidOf(key);
        key += 0x100u;
        PsServiceLogCapture log;
        EXPECT_FALSE(assertEndpoint(guid, p)) << c.name;
        EXPECT_TRUE(log.contains("pres psRemoteWriter: length 17 exceeds buffer of 16")) << c.name << log.output();
        /* The record stays, never asserted nor linked. */
        ASSERT_TRUE(readWriter(guid)) << c.name;
        EXPECT_EQ(0, wrw.asserted) << c.name;
    }
    EXPECT_EQ(0, postsTo(PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT));
    /* Exactly the buffer's size fits. */
    PRESPsRemoteWriterProperty *p = writerProperty();
    p->parameters.user_data = {16, 16, bytes};
    EXPECT_TRUE(assertEndpoint(guidOf(0x00000F02u), p));
}

TEST_F(PsServiceRemoteAssertTest, AnIgnoredEndpointReturnsTheIgnoreReasonAndTellsNoListener)
{
    const MIGRtpsGuid guid = guidOf(0x00000107u);
    ASSERT_TRUE(PRESParticipant_assertEntityToIgnoreTable(participant, &guid, worker));
    int32_t reason = 0;
    EXPECT_FALSE(assertEndpoint(guid, readerProperty(), &reason));
    EXPECT_EQ(0x20d1013, reason);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    EXPECT_TRUE(configListener.calls.empty());
    EXPECT_TRUE(generator.posts.empty());
}

TEST_F(PsServiceRemoteAssertTest, ADirectLinkPostsNothing)
{
    EXPECT_TRUE(assertEndpoint(guidOf(0x00000107u), readerProperty(), nullptr, QEL_FALSE));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_REMOTE_READER));
    EXPECT_TRUE(generator.posts.empty());
    /* The slot of the service interface always asks for the event. */
    const MIGRtpsGuid second = guidOf(0x207u);
    EXPECT_TRUE(service->table.assertRemoteEndpoint(&service->table, nullptr, &second, readerProperty(), worker));
    EXPECT_EQ(1, postsTo(PRES_PS_SERVICE_EVENT_LINK_TO_LOCAL_ENDPOINT));
}

TEST_F(PsServiceRemoteAssertTest, AFailedPostFailsTheAssertion)
{
    generator.refuse = true;
    PsServiceLogCapture log;
    EXPECT_FALSE(assertEndpoint(guidOf(0x00000107u), readerProperty()));
    EXPECT_TRUE(log.contains("!add event\n"));
    EXPECT_TRUE(configListener.calls.empty());
}

TEST_F(PsServiceRemoteAssertTest, AReaderKeepsItsFilterLocatorsAndDispatchWords)
{
    const MIGRtpsGuid guid = guidOf(0x00000107u);
    PRESPsRemoteReaderProperty *p = readerProperty();
    char filter[] = "cft\0rel\0DDSSQL\0x > %0\0003\0";
    PRESContentFilterProperty &cf = p->parameters.content_filter_property;
    cf.buffer = filter;
    cf.totalLength = (DDS_Long)sizeof(filter) - 1;
    cf.capacity = cf.totalLength;
    cf.contentFilterTopicName = filter;
    cf.relatedTopicName = filter + 4;
    cf.filterClassName = filter + 8;
    cf.filterExpression = filter + 15;
    cf.parameters = filter + 22;
    cf.parameterCount = 1;
    p->parameters.multicast_locators.count = 1;
    p->parameters.multicast_locators.locator[0] = udp(7401);
    p->parameters.vendor_number64 = 0x0000000500000006ull;
    ASSERT_TRUE(assertEndpoint(guid, p));
    ASSERT_TRUE(readReader(guid));
    EXPECT_EQ(cf.totalLength, rrw.contentFilterProperty.totalLength);
    EXPECT_STREQ("x > %0", rrw.contentFilterProperty.filterExpression);
    EXPECT_STREQ("rel", rrw.contentFilterProperty.relatedTopicName);
    EXPECT_EQ(1, rrw.multicastLocators.length);
    EXPECT_EQ(7401u, rrw.multicastLocators.buffer[0].locator.port);
    EXPECT_EQ(5u, rrw.topicQueryDispatchWords[0]);
    EXPECT_EQ(6u, rrw.topicQueryDispatchWords[1]);

    /* Without a filter the names stay and the expression goes; a zero dispatch value keeps the stored one. */
    PRESPsRemoteReaderProperty *q = readerProperty();
    ASSERT_TRUE(assertEndpoint(guid, q));
    ASSERT_TRUE(readReader(guid));
    EXPECT_EQ(3 + 3 + 3 + 6, rrw.contentFilterProperty.totalLength);
    EXPECT_EQ(nullptr, rrw.contentFilterProperty.filterExpression);
    EXPECT_EQ(0, rrw.contentFilterProperty.parameterCount);
    EXPECT_STREQ("cft", rrw.contentFilterProperty.contentFilterTopicName);
    EXPECT_EQ(5u, rrw.topicQueryDispatchWords[0]);

    /* Longer than the participant's maximum (64 here): refused with the advice. */
    static char longFilter[80] = "a";
    PRESPsRemoteReaderProperty *r = readerProperty();
    r->parameters.content_filter_property.buffer = longFilter;
    r->parameters.content_filter_property.totalLength = 80;
    PsServiceLogCapture log;
    EXPECT_FALSE(assertEndpoint(guidOf(0x00000207u), r));
    EXPECT_TRUE(log.contains("current length: 80, max. length: 64")) << log.output();
}

TEST_F(PsServiceRemoteAssertTest, DataTagsThatDoNotFitAreDroppedWithAWarning)
{
    PRESPsRemoteWriterProperty *p = writerProperty();
    PRESProperty entries[3] = {};
    char strings[64] = "a\0b\0c\0d\0e\0f";
    for (int i = 0; i < 3; ++i) {
        entries[i].name = strings + 4 * i;
        entries[i].value = strings + 4 * i + 2;
    }
    PRESDataTagQosPolicy &tags = p->parameters.data_tags;
    tags.maximum = 3;
    tags.length = 3;
    tags.entries = entries;
    tags.stringArea = strings;
    tags.stringCapacity = sizeof(strings);
    tags.stringUsed = 12;
    PsServiceLogCapture log;
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    EXPECT_TRUE(assertEndpoint(guid, p));
    EXPECT_TRUE(log.contains("!enough resources to store all the data tags for DataWriter in topic Topic"))
        << log.output();
    ASSERT_TRUE(readWriter(guid));
    EXPECT_EQ(2u, wro.dataTags.length);
}

TEST_F(PsServiceRemoteAssertTest, SecurityAttributesFromTheAnnouncementOrTheParticipant)
{
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    const uint32_t v = 0x80000000u;
    const struct {
        int32_t flags;
        uint32_t info[2];
        uint32_t mask[2];
        uint32_t flagsOut;
    } cases[] = {
        {-1, {v | 1, v | 2}, {v | 1, v | 2}, v},
        {-1, {0, 0}, {0, 0}, v},
        {-1, {v | 4, 0}, {v | 4, 0}, v},
        {-1, {0, v | 4}, {0, v | 4}, v},
        {0, {0, 0}, {PRESParticipantSecurityAttributes_toMask(0), 0}, 0},
    };
    for (const auto &c : cases) {
        PRESPsServiceEndpointSecurityInfo info = {7, 7};
        uint32_t flags = 7;
        ASSERT_TRUE(PRESPsService_getEndpointSecurityAttributes(c.flags, c.info, &info, service, &flags, &guid, "t"));
        EXPECT_EQ(c.mask[0], info.endpointAttributes);
        EXPECT_EQ(c.mask[1], info.pluginEndpointAttributes);
        EXPECT_EQ(c.flagsOut, flags);
    }
}

TEST_F(PsServiceRemoteAssertTest, ARemoteTopicOfTheSameParticipantIsFound)
{
    int32_t exists = 7;
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    ASSERT_TRUE(PRESPsService_remoteTopicFromRemoteParticipantExists("Type", "Topic", service, &exists, &guid, worker));
    EXPECT_EQ(0, exists);
    ASSERT_TRUE(assertEndpoint(guidOf(0x00000207u), readerProperty()));
    ASSERT_TRUE(PRESPsService_remoteTopicFromRemoteParticipantExists("Type", "Topic", service, &exists, &guid, worker));
    EXPECT_EQ(1, exists);
    ASSERT_TRUE(PRESPsService_remoteTopicFromRemoteParticipantExists("Type", "Other", service, &exists, &guid, worker));
    EXPECT_EQ(0, exists);
    const MIGRtpsGuid stranger = {{9, 9, 9}, 0x102u};
    ASSERT_TRUE(
        PRESPsService_remoteTopicFromRemoteParticipantExists("Type", "Topic", service, &exists, &stranger, worker));
    EXPECT_EQ(0, exists);
}

TEST_F(PsServiceRemoteAssertTest, NeitherWriterNorReaderIsAPrecondition)
{
    PsServiceLogCapture log;
    EXPECT_FALSE(assertEndpoint(guidOf(0x00000101u), writerProperty()));
    EXPECT_TRUE(log.contains("!precondition\n"));
}

} // namespace

namespace {

TEST_F(PsServiceRemoteAssertTest, AnEndpointWithoutLocatorsTakesItsParticipantsDefaults)
{
    participant->property.defaultUnicastLocators.count = 1;
    participant->property.defaultUnicastLocators.locator[0] = udp(7777);
    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    p->parameters.unicast_locators.count = 0;
    ASSERT_TRUE(assertEndpoint(guid, p));
    ASSERT_TRUE(readWriter(guid));
    ASSERT_EQ(1, wrw.unicastLocators.length);
    EXPECT_EQ(7777u, wrw.unicastLocators.buffer[0].locator.port);
}

} // namespace

namespace {

/*
 * An endpoint that announces no locators of its own pings through its participant's, which the participant's own
 * assertion made destinations of the locator ping channel: the endpoint's removal leaves them to the participant.
 */
/* A locator ping channel of the participant, its destinations read back as ports. */
struct PingChannelStand {
    PRESParticipant *participant;
    REDADatabase *database;
    REDAWorker *worker;
    PRESLocatorPingChannel channel;

    PingChannelStand(PRESParticipant *p, REDADatabase *d, REDAWorker *w) : participant(p), database(d), worker(w)
    {
        memset(&channel, 0, sizeof(channel));
        channel.groupExclusiveArea = REDADatabase_createExclusiveArea(database, 60, worker);
        EXPECT_TRUE(QELNetioDestinationList_init(&channel.destinationList, channel.groupExclusiveArea));
        participant->locatorPingChannel = &channel;
    }
    ~PingChannelStand()
    {
        participant->locatorPingChannel = nullptr;
        QELNetioDestinationList_finalize(&channel.destinationList);
        REDADatabase_releaseExclusiveArea(database, channel.groupExclusiveArea, worker);
    }
    std::vector<uint32_t> pinged()
    {
        std::vector<uint32_t> ports;
        QELNetioLocatorInlineListNode *node = nullptr;
        EXPECT_TRUE(QELNetioDestinationList_startIteration(&channel.destinationList, &node, worker));
        for (; node != nullptr; node = (QELNetioLocatorInlineListNode *)REDAInlineListNode_getNext(&node->node)) {
            ports.push_back(node->locator.port);
        }
        EXPECT_TRUE(QELNetioDestinationList_endIteration(&channel.destinationList, worker));
        std::sort(ports.begin(), ports.end());
        return ports;
    }
};

TEST_F(PsServiceRemoteAssertTest, AnEndpointOnItsParticipantsLocatorsLeavesThemPingedWhenItGoes)
{
    participant->property.defaultUnicastLocators.count = 1;
    participant->property.defaultUnicastLocators.locator[0] = udp(7777);
    PingChannelStand stand(participant, database, worker);
    const QELNetioLocator participantLocator = udp(7777);
    ASSERT_TRUE(PRESLocatorPingChannel_addDestinations(&stand.channel, &participantLocator, 1, worker));

    const MIGRtpsGuid guid = guidOf(0x00000102u);
    PRESPsRemoteWriterProperty *p = writerProperty();
    p->parameters.unicast_locators.count = 0;
    ASSERT_TRUE(assertEndpoint(guid, p));
    EXPECT_EQ(std::vector<uint32_t>{7777u}, stand.pinged());
    ASSERT_TRUE(assertEndpoint(guid, p)) << "announced again, unchanged";
    EXPECT_EQ(std::vector<uint32_t>{7777u}, stand.pinged());
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(&service->table, &status, &guid, worker));
    EXPECT_EQ(std::vector<uint32_t>{7777u}, stand.pinged()) << "still the participant's destination";
}

/* A reader's own multicast locators are pinged while it lives, as long as another reader still announces them. */
TEST_F(PsServiceRemoteAssertTest, AReadersOwnMulticastLocatorsStopBeingPingedWhenTheLastReaderOfThemGoes)
{
    PingChannelStand stand(participant, database, worker);
    const MIGRtpsGuid first = guidOf(0x00000107u);
    const MIGRtpsGuid second = guidOf(0x00000207u);
    for (const MIGRtpsGuid &guid : {first, second}) {
        PRESPsRemoteReaderProperty *p = readerProperty();
        p->parameters.unicast_locators.count = 1;
        p->parameters.unicast_locators.locator[0] = udp(guid.objectId == first.objectId ? 7411 : 7412);
        p->parameters.multicast_locators.count = 1;
        p->parameters.multicast_locators.locator[0] = udp(7401);
        ASSERT_TRUE(assertEndpoint(guid, p));
    }
    EXPECT_EQ((std::vector<uint32_t>{7401u, 7411u, 7412u}), stand.pinged());
    int32_t status = 0;
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(&service->table, &status, &first, worker));
    EXPECT_EQ((std::vector<uint32_t>{7401u, 7412u}), stand.pinged()) << "the other reader's group stays";
    ASSERT_TRUE(PRESPsService_removeRemoteEndpoint(&service->table, &status, &second, worker));
    EXPECT_TRUE(stand.pinged().empty());
}

/*
 * The ping channel holds a writer's own locators while its record is asserted: an assertion that failed part way
 * gave it none, and one that failed on an asserted record moved them with the record.
 */
TEST_F(PsServiceRemoteAssertTest, PingedLocatorsFollowWhatTheAssertedRecordHolds)
{
    static DDS_Octet bytes[17] = {};
    struct Announcement {
        uint32_t port;
        bool fits;
    };
    const struct {
        const char *name;
        std::vector<Announcement> announcements;
        std::vector<uint32_t> pinged;
        bool removedFirst;
        std::vector<uint32_t> pingedAfterFirstRemoval;
    } cases[] = {
        {"refused, then removed", {{7411, false}}, {7411}, true, {7411}},
        {"refused, then accepted", {{7411, false}, {7411, true}}, {7411}, false, {7411}},
        {"accepted, then refused on new locators", {{7412, true}, {7413, false}}, {7411, 7413}, true, {7411}},
    };
    PingChannelStand stand(participant, database, worker);
    uint32_t key = 0x102u;
    for (const auto &c : cases) {
        const MIGRtpsGuid other = guidOf(key);
        const MIGRtpsGuid guid = guidOf(key + 0x100u);
        key += 0x200u;
        PRESPsRemoteWriterProperty *p = writerProperty();
        p->parameters.unicast_locators.count = 1;
        p->parameters.unicast_locators.locator[0] = udp(7411);
        ASSERT_TRUE(assertEndpoint(other, p)) << c.name;
        for (const Announcement &a : c.announcements) {
            p = writerProperty();
            p->parameters.unicast_locators.count = 1;
            p->parameters.unicast_locators.locator[0] = udp(a.port);
            p->parameters.user_data = {a.fits ? 16 : 17, a.fits ? 16 : 17, bytes};
            PsServiceLogCapture log;
            EXPECT_EQ(a.fits, assertEndpoint(guid, p) != QEL_FALSE) << c.name << " " << a.port;
        }
        EXPECT_EQ(c.pinged, stand.pinged()) << c.name;
        int32_t status = 0;
        ASSERT_TRUE(
            PRESPsService_removeRemoteEndpoint(&service->table, &status, c.removedFirst ? &guid : &other, worker))
            << c.name;
        EXPECT_EQ(c.pingedAfterFirstRemoval, stand.pinged()) << c.name;
        ASSERT_TRUE(
            PRESPsService_removeRemoteEndpoint(&service->table, &status, c.removedFirst ? &other : &guid, worker))
            << c.name;
        EXPECT_TRUE(stand.pinged().empty()) << c.name;
    }
}

TEST_F(PsServiceRemoteAssertTest, WithSecurityABuiltinEndpointNeedsNoSecurityInfo)
{
    participant->property.securityEnabled = 1;
    const uint32_t none[2] = {0, 0};
    PRESPsServiceEndpointSecurityInfo info = {7, 7};
    uint32_t flags = 7;
    const MIGRtpsGuid builtin = guidOf(0x000003C2u);
    EXPECT_TRUE(PRESPsService_getEndpointSecurityAttributes(-1, none, &info, service, &flags, &builtin, "t"));
    EXPECT_EQ(0u, info.endpointAttributes);
    EXPECT_EQ(0u, info.pluginEndpointAttributes);
    EXPECT_EQ(0x80000000u, flags);
    participant->property.securityEnabled = 0;
}

} // namespace

namespace {

/*
 * An assertion can run inside a participant removal's walk, which holds the remote endpoint tables locked through
 * the worker's first cursors (a discovery reader's listener, called by the walk, takes another participant's
 * announcement and asserts its builtin endpoints): the walk keeps its cursor and its lock, and once it finishes the
 * worker holds nothing.
 */
TEST_F(PsServiceRemoteAssertTest, AnAssertionInsideALockedWalkOfTheTableLeavesTheWalkItsCursor)
{
    struct Case {
        uint32_t objectId;
        int32_t table;
    };
    for (const Case &c : {Case{0x00000102u, PRES_PS_SERVICE_TABLE_REMOTE_WRITER},
                          Case{0x00000107u, PRES_PS_SERVICE_TABLE_REMOTE_READER}}) {
        const MIGRtpsGuid guid = guidOf(c.objectId);
        REDACursor *walk = PRESPsService_startLockedCursorI(service, c.table, 0, worker);
        ASSERT_NE(nullptr, walk);
        if (c.table == PRES_PS_SERVICE_TABLE_REMOTE_WRITER) {
            ASSERT_TRUE(assertEndpoint(guid, writerProperty())) << c.objectId;
        } else {
            ASSERT_TRUE(assertEndpoint(guid, readerProperty())) << c.objectId;
        }
        EXPECT_TRUE(REDACursor_isStarted(walk)) << c.objectId;
        EXPECT_TRUE(REDAWorker_holdsExclusiveArea(worker, walk->table->tableArea)) << c.objectId;
        REDACursor_finish(walk);
        EXPECT_EQ(0, worker->level) << c.objectId;
        EXPECT_EQ(1, records(c.table)) << c.objectId;
    }
}

} // namespace

namespace {

/*
 * A participant that moves its default locators takes along every endpoint of it that announced none of its own,
 * however many there are (the records are followed a few at a time), and leaves those that did alone.
 */
TEST_F(PsServiceRemoteAssertTest, EndpointsOnTheirParticipantsLocatorsAllFollowItsNewOnes)
{
    participant->property.defaultUnicastLocators.count = 1;
    participant->property.defaultUnicastLocators.locator[0] = udp(7777);
    std::vector<MIGRtpsGuid> following;
    for (uint32_t i = 1; i <= 9; ++i) {
        following.push_back(guidOf(0x102u + 0x100u * i));
        PRESPsRemoteWriterProperty *p = writerProperty();
        p->parameters.unicast_locators.count = 0;
        ASSERT_TRUE(assertEndpoint(following.back(), p)) << i;
    }
    following.push_back(guidOf(0x00000107u));
    PRESPsRemoteReaderProperty *reader = readerProperty();
    reader->parameters.unicast_locators.count = 0;
    ASSERT_TRUE(assertEndpoint(following.back(), reader));
    const MIGRtpsGuid own = guidOf(0x00000002u);
    ASSERT_TRUE(assertEndpoint(own, writerProperty()));

    participant->property.defaultUnicastLocators.locator[0] = udp(7778);
    generator.posts.clear();
    ASSERT_TRUE(PRESPsService_followRemoteParticipantLocators(&service->table, &participant->guid.prefix, worker));
    for (const MIGRtpsGuid &guid : following) {
        const bool writer = guid.objectId != 0x00000107u;
        PRESPsServiceRemoteLocatorSeq &unicast = writer ? wrw.unicastLocators : rrw.unicastLocators;
        ASSERT_TRUE(writer ? readWriter(guid) : readReader(guid)) << guid.objectId;
        ASSERT_EQ(1, unicast.length) << guid.objectId;
        EXPECT_EQ(7778u, unicast.buffer[0].locator.port) << guid.objectId;
    }
    ASSERT_TRUE(readWriter(own));
    ASSERT_EQ(1, wrw.unicastLocators.length);
    EXPECT_EQ(7400u, wrw.unicastLocators.buffer[0].locator.port);
    EXPECT_EQ((int32_t)following.size(), postsTo(PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT));

    /* Nothing moved: nothing to tell the matches. */
    generator.posts.clear();
    ASSERT_TRUE(PRESPsService_followRemoteParticipantLocators(&service->table, &participant->guid.prefix, worker));
    EXPECT_EQ(0, postsTo(PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT));
}

} // namespace

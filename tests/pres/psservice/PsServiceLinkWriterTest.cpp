#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceMatchFixture.h"
#include "reda/FastBufferPool.h"

namespace {

/* A filter class that compiles anything and lets its writers evaluate every reader themselves. */
DDS_Long psLinkCompile(void *, void *, const char *, const char *const *, DDS_Long, DDS_TypeCode *, const char *,
                       void *, DDS_Long *error, void **compiled)
{
    *error = 0;
    *compiled = (void *)(intptr_t)1;
    return 0;
}
DDS_Long psLinkWriterCompile(void *, void *, DDS_Long *words, const char *, const char *, DDS_Long, DDS_TypeCode *,
                             const char *, DDS_Octet *)
{
    words[0] = 0;
    words[1] = 0;
    return 0;
}
DDS_Long psLinkWriterAttach(void *, void **writerFilterData, const void *)
{
    *writerFilterData = nullptr;
    return 0;
}
DDS_Long psLinkWriterDetach(void *, void *)
{
    return 0;
}

using PsContentLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

class PsServiceLinkWriterTest : public PsServiceMatchFixture {
protected:
    void TearDown() override
    {
        for (PRESPsWriter *w : writers) {
            releaseWriter(w);
        }
        PsServiceMatchFixture::TearDown();
    }
    PRESPsWriter *writer(uint32_t objectId, bool reliable, int32_t topic = 0)
    {
        PRESPsWriter *made = addWriter(objectId, reliable, topic, &writerRef);
        writers.push_back(made);
        return made;
    }
    QELBool link() { return PRESPsService_linkToRemoteReader(service, &writerRef, worker); }
    /* The reader's filter as discovery stores it: the strings packed in a pooled buffer. */
    void setReaderFilter(const REDAWeakReference &readerRef, const char *className, const char *expression)
    {
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &readerRef));
        PRESPsServiceRemoteReaderRW *rw =
            (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
        PRESContentFilterProperty &filter = rw->contentFilterProperty;
        filter.buffer =
            (char *)REDAFastBufferPool_getBuffer(service->pools[PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY], -1);
        ASSERT_NE(nullptr, filter.buffer);
        filter.capacity = property.contentFilterPropertyMaxLength;
        char *at = filter.buffer;
        char **fields[4] = {&filter.contentFilterTopicName, &filter.relatedTopicName, &filter.filterClassName,
                            &filter.filterExpression};
        const char *values[4] = {"cft", "Square", className, expression};
        for (int i = 0; i < 4; ++i) {
            strcpy(at, values[i]);
            *fields[i] = at;
            at += strlen(values[i]) + 1;
        }
        filter.parameters = at;
        filter.totalLength = (DDS_Long)(at - filter.buffer);
        REDACursor_finishReadWriteArea(readers);
        REDACursor_finish(readers);
    }
    static size_t occurrences(const std::string &text, const std::string &part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    std::vector<PRESPsWriter *> writers;
};

TEST_F(PsServiceLinkWriterTest, ACompatiblePairIsLinkedOnceAndReportedNewActive)
{
    writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    addRemoteReader(remote, true);
    PsContentLogCapture log;
    ASSERT_TRUE(link());
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(1, rw.matched);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_RELIABLE, rw.serviceFlags);
    EXPECT_EQ(1, rw.counted);
    EXPECT_EQ(1, rw.raisedServiceCount);
    EXPECT_EQ(-1, rw.furtherWords[0]);
    EXPECT_EQ(PRES_PS_SERVICE_FILTER_INDEX_NONE, rw.filterIndex);
    EXPECT_EQ(1, service->writerMatchCount);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    EXPECT_TRUE(log.contains("writer liveliness change to NEW_ACTIVE\n"));
    char line[128];
    snprintf(line, sizeof(line), "assert remote %#X,%#X,%#X,%#X, local 0x00000102 in reliable writer service\n",
             remote.prefix.hostId, remote.prefix.appId, remote.prefix.instanceId, remote.objectId);
    EXPECT_TRUE(log.contains(line)) << log.output();
    /* A pair that has a record is changed only by the modification operations. */
    psMatchCalls().clear();
    ASSERT_TRUE(link());
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(1, service->writerMatchCount);
}

TEST_F(PsServiceLinkWriterTest, AnAssertionWithoutTheEventLinksTheLocalWriterAtOnce)
{
    writer(0x102, true);
    PRESPsRemoteReaderProperty property;
    memset(&property, 0, sizeof(property));
    DISCBuiltinTopicSubscriptionParameterData &p = property.parameters;
    p.topic_name = (char *)"Square";
    p.type_name = (char *)"T";
    p.reliability.kind = PRES_RELIABILITY_RELIABLE;
    p.durability.direct_communication = 1;
    p.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.latency_budget = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.product_version = {6, 1, 0, 0};
    const MIGRtpsGuid remote = ownGuid(0x207);
    int32_t reason = 0;
    /* The link runs inside the assertion, which still holds the remote reader table. */
    ASSERT_TRUE(PRESPsService_assertRemoteEndpoint(service, &reason, &remote, &property, QEL_FALSE, worker));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(1, rw.matched);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    EXPECT_EQ(1, service->writerMatchCount);
}

/* A remote reader whose first announcement was refused is linked by the next one that is taken. */
TEST_F(PsServiceLinkWriterTest, AReaderRefusedOnceIsLinkedWhenItsNextAnnouncementIsTaken)
{
    writer(0x102, true);
    static DDS_Octet bytes[17] = {};
    PRESPsRemoteReaderProperty property;
    memset(&property, 0, sizeof(property));
    DISCBuiltinTopicSubscriptionParameterData &p = property.parameters;
    p.topic_name = (char *)"Square";
    p.type_name = (char *)"T";
    p.reliability.kind = PRES_RELIABILITY_RELIABLE;
    p.durability.direct_communication = 1;
    p.deadline = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.latency_budget = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.liveliness.lease_duration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    p.product_version = {6, 1, 0, 0};
    p.user_data = {17, 17, bytes}; /* one octet more than the service's buffers take */
    const MIGRtpsGuid remote = ownGuid(0x207);
    int32_t reason = 0;
    EXPECT_FALSE(PRESPsService_assertRemoteEndpoint(service, &reason, &remote, &property, QEL_FALSE, worker));
    PRESPsServiceMatchRW rw;
    EXPECT_FALSE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    /* The remote application shortens its user data and announces itself again. */
    p.user_data = {16, 16, bytes};
    ASSERT_TRUE(PRESPsService_assertRemoteEndpoint(service, &reason, &remote, &property, QEL_FALSE, worker));
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    EXPECT_EQ(1, service->writerMatchCount);
}

TEST_F(PsServiceLinkWriterTest, TheServicesOfAPairFollowReliabilityAndDelegation)
{
    struct Case {
        bool writerReliable;
        bool readerReliable;
        int32_t durability;
        int32_t delegate;
        uint32_t flags;
    };
    const Case cases[] = {
        {true, false, 0, 0, PRES_PS_SERVICE_MATCH_BEST_EFFORT},
        {true, true, 2, 1, PRES_PS_SERVICE_MATCH_BEST_EFFORT}, /* TRANSIENT reader of a delegating writer */
        {true, true, 3, 1, PRES_PS_SERVICE_MATCH_BEST_EFFORT},
        {true, true, 0, 1, PRES_PS_SERVICE_MATCH_RELIABLE},
        {true, true, 2, 0, PRES_PS_SERVICE_MATCH_RELIABLE},
        {false, false, 0, 0, PRES_PS_SERVICE_MATCH_BEST_EFFORT},
    };
    uint32_t objectId = 0x102;
    for (const Case &c : cases) {
        SCOPED_TRACE(objectId);
        PRESPsWriter *w = writer(objectId, c.writerReliable);
        w->delegateReliability = c.delegate;
        w->durability.kind = c.durability; /* a durable reader needs as durable a writer */
        const MIGRtpsGuid remote = ownGuid(objectId + 5);
        addRemoteReader(remote, c.readerReliable, 0, c.durability);
        psMatchCalls().clear();
        ASSERT_TRUE(link());
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, objectId, &rw));
        EXPECT_EQ(c.flags, rw.serviceFlags);
        EXPECT_EQ(c.flags == PRES_PS_SERVICE_MATCH_RELIABLE ? 1 : 0, rw.reliablePair);
        objectId += 0x100;
    }
}

TEST_F(PsServiceLinkWriterTest, OtherTopicsAndInconsistentKindsGetNoRecord)
{
    writer(0x102, true);
    const MIGRtpsGuid otherTopic = ownGuid(0x207);
    const MIGRtpsGuid keyless = ownGuid(0x304);
    const MIGRtpsGuid isolated = ownGuid(0x43D);
    const MIGRtpsGuid builtin = ownGuid(0x5C7);
    addRemoteReader(otherTopic, true, 1);
    ASSERT_TRUE(link());
    EXPECT_EQ(0u, PRESTopic_getStatusChanges(topics[0], worker));
    for (const MIGRtpsGuid &g : {keyless, isolated, builtin}) {
        addRemoteReader(g, true);
    }
    ASSERT_TRUE(link());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(PRES_STATUS_INCONSISTENT_TOPIC, PRESTopic_getStatusChanges(topics[0], worker));
}

TEST_F(PsServiceLinkWriterTest, KindsThatMayDifferInTheVendorBit)
{
    struct Case {
        uint32_t writer;
        uint32_t reader;
        bool consistent;
    };
    const Case cases[] = {
        {0x02, 0x07, true},  {0x02, 0x04, false}, {0x03, 0x04, true},  {0x02, 0x3D, false}, {0x03, 0x3C, false},
        {0x02, 0x47, true},  {0x42, 0x07, true},  {0x43, 0x04, true},  {0x02, 0x87, false}, {0xC2, 0xC7, true},
        {0x82, 0xC7, false}, {0x82, 0xC4, false}, {0xC2, 0x44, false}, {0x02, 0x3E, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.consistent, PRESPsService_isKindConsistentI(c.writer, c.reader))
            << std::hex << c.writer << " " << c.reader;
    }
}

TEST_F(PsServiceLinkWriterTest, AnUnmatchedPairKeepsARecordAndAnIncompatibleOneRaisesItsStatus)
{
    PRESPsWriter *w = writer(0x102, false);
    char partitionName[] = "A";
    const PRESPartitionQosPolicy partition = {2, 1, partitionName}; /* a partition the reader does not share */
    ASSERT_TRUE(PRESPsQosPolicy_addPartition(service, nullptr, &w->head.partition, &partition, worker));
    const MIGRtpsGuid remote = ownGuid(0x207);
    addRemoteReader(remote, true);
    ASSERT_TRUE(link());
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
    EXPECT_EQ(0, rw.matched);
    EXPECT_EQ(0, w->offeredIncompatibleQos.totalCount);

    PRESPsQosTable_removePartition(service, &w->head.partition, worker);
    w->head.partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    const MIGRtpsGuid second = ownGuid(0x307);
    addRemoteReader(second, true);
    ASSERT_TRUE(link());
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, second, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
    EXPECT_EQ(0, rw.matched);
    EXPECT_EQ(1, w->offeredIncompatibleQos.totalCount);
    EXPECT_EQ(1, w->offeredIncompatibleQos.totalCountChange); /* nobody listened */
    EXPECT_EQ(11, w->offeredIncompatibleQos.lastPolicyId);
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(2, service->writerMatchCount);
}

class PsServiceLinkWriterLimitTest : public PsServiceLinkWriterTest {
protected:
    void customize() override { property.matchingWriterReaderPairs.allocation = {1, 2, 1}; }
};

TEST_F(PsServiceLinkWriterLimitTest, AFullServiceLogsTheMaximumOncePerNewPairAndLinksNothing)
{
    writer(0x102, true);
    for (uint32_t id : {0x207u, 0x307u, 0x407u}) {
        addRemoteReader(ownGuid(id), true);
    }
    PsServiceLogCapture log;
    ASSERT_TRUE(link());
    EXPECT_EQ(2, service->writerMatchCount);
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ(1u, occurrences(log.output(), "pres writer matching remote reader exceed maximum count 2\n"));
    EXPECT_EQ((std::vector<std::string>{"207/0", "307/0"}), calls("reliable writer"));
    /* A later pass logs again only for the pair that has no record. */
    log.clear();
    ASSERT_TRUE(link());
    EXPECT_EQ(1u, occurrences(log.output(), "exceed maximum count 2\n"));
}

TEST_F(PsServiceLinkWriterTest, EverySessionOfAWriterIsTold)
{
    PRESPsWriter *w = writer(0x102, false);
    setChannels(w, 2, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    addRemoteReader(remote, false);
    PsServiceLogCapture log;
    ASSERT_TRUE(link());
    EXPECT_EQ((std::vector<std::string>{"207/0", "207/1", "207/2"}), calls("best effort writer"));
    for (const char *id : {"local 0x00000102 in", "local 0x00000202 in", "local 0x00000302 in"}) {
        EXPECT_TRUE(log.contains(id)) << id;
    }
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_BEST_EFFORT, rw.serviceFlags);
    /* The writer service's record of the reader is kept for the write path's unfiltered readers: the last channel's. */
    EXPECT_EQ(701, rw.remoteReader.slot);
    EXPECT_EQ(1, REDAInlineList_getSize(&w->unfilteredUnicastMatches));
}

TEST_F(PsServiceLinkWriterTest, ARemoteReaderIsLinkedWithTheTablesLockedInEitherOrder)
{
    writer(0x102, true);
    writer(0x202, false);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference reader = addRemoteReader(remote, false);
    /* The direct link of an assertion holds the remote table. */
    REDACursor *held = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    ASSERT_TRUE(REDACursor_lockTable(held, nullptr));
    EXPECT_TRUE(PRESPsService_linkToLocalWriter(service, &reader, worker));
    REDACursor_finish(held);
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ((std::vector<std::string>{"207/0", "207/0"}), calls("best effort writer"));
    /* The link event locks the matching table first. */
    const MIGRtpsGuid second = ownGuid(0x307);
    const REDAWeakReference secondRef = addRemoteReader(second, false);
    PRESPsServiceLinkEventData data = {secondRef, second.objectId};
    QELNtpTime now = {5, 0};
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    EXPECT_EQ(0, PRESPsService_onLinkToLocalEndpointEvent(&service->eventListeners[0].listener, &newTime, &newSnooze,
                                                          &now, &now, &now, &data, worker));
    EXPECT_EQ(4, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
}

TEST_F(PsServiceLinkWriterTest, AGoneOrDisabledWriterLinksNothing)
{
    PRESPsWriter *w = writer(0x102, true);
    addRemoteReader(ownGuid(0x207), true);
    REDAWeakReference stale = writerRef;
    stale.epoch += 7;
    EXPECT_TRUE(PRESPsService_linkToRemoteReader(service, &stale, worker));
    w->head.protocolFlags = 0;
    EXPECT_TRUE(link());
    w->head.protocolFlags = 1;
    w->endpointEntity.state = 2;
    EXPECT_TRUE(link());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    w->endpointEntity.state = 1;
}

TEST_F(PsServiceLinkWriterTest, SessionSecurityEntriesComeInTheStatesOrder)
{
    PRESPsServiceMatchSecurity security = {};
    static MIGInterceptorHandleNode arrays[4][3];
    security.sessionNodes[0] = arrays[0];
    security.sessionNodes[2] = arrays[2];
    void *out[4] = {nullptr, nullptr, nullptr, (void *)&security};
    PRESPsService_getMatchSessionSecurity(&security, out, 2);
    EXPECT_EQ(&arrays[2][2], out[0]); /* the session's whole node */
    EXPECT_EQ(nullptr, out[1]);
    EXPECT_EQ(&arrays[0][2], out[2]);
    EXPECT_EQ((void *)&security, out[3]); /* a missing array leaves its slot */
}

TEST_F(PsServiceLinkWriterTest, TheLinkEventOfAnEnabledWriterLinksIt)
{
    writer(0x102, true);
    addRemoteReader(ownGuid(0x207), true);
    MIGRtpsGuid data = ownGuid(0x102); /* what enabling posts */
    const QELNtpTime now = {5, 0};
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    const QELEventListener *listener = &service->eventListeners[PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT].listener;
    EXPECT_EQ(PRESPsService_onLinkToRemoteEndpointEvent, listener->onEvent);
    EXPECT_EQ(0, listener->onEvent(listener, &newTime, &newSnooze, &now, &now, &now, &data, worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
}

TEST_F(PsServiceLinkWriterTest, AFilteredReaderGetsAFilterIndexOfTheWriter)
{
    PRESContentFilterType type = {};
    type.compile = psLinkCompile;
    type.operation1 = (void *)psLinkWriterCompile;
    type.operations7To10[1] = (void *)psLinkWriterAttach;
    type.operations7To10[2] = (void *)psLinkWriterDetach;
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "WRITERSIDE", &type, 0, worker));
    PRESPsWriter *w = writer(0x102, false);
    w->writerSideFiltering = 1;
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference readerRef = addRemoteReader(remote, false);
    setReaderFilter(readerRef, "WRITERSIDE", "x > 1");

    ASSERT_TRUE(link());
    PRESPsServiceMatchRW match_;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &match_));
    EXPECT_EQ(0u, match_.filterIndex);
    ASSERT_NE(nullptr, match_.filterRecord);
    EXPECT_EQ(1, ((const PRESContentFilterPolicy *)match_.filterRecord)->doFilter);
    EXPECT_EQ(1, w->filtersInUse);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER));
    ASSERT_EQ(1u, psMatchCalls().size());
    EXPECT_EQ(0, psMatchCalls()[0].filterIndex);
    /* The filtered record carries the writer service's reference; the pair is not an unfiltered one. */
    REDACursor *cursor =
        PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, worker);
    const uint32_t writerKey[2] = {0x08, 0x102};
    PRESPsServiceFilteredWrrKey key = {};
    ASSERT_TRUE(PRESPsService_findFilteredWrrRecordKey(&key, cursor, writerKey, &readerRef));
    EXPECT_EQ(1, key.flagA);
    EXPECT_EQ(1, key.flagB);
    PRESPsServiceFilteredWrrRW filtered;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &filtered, (int32_t)sizeof(filtered), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    EXPECT_EQ(700, filtered.writerServiceReader.slot);
    EXPECT_EQ(0, REDAInlineList_getSize(&w->unfilteredUnicastMatches));
    PRESPsService_removeWriterFilteredTypeRecords(service, writerKey, worker);
}

TEST_F(PsServiceLinkWriterTest, ASessionWhoseChannelFilterCannotMeetTheReadersIsSkipped)
{
    PRESPsWriter *w = writer(0x102, false);
    setChannels(w, 2, true); /* the TopicQuery session has no channel filter */
    char narrow[] = "x < 3";
    channels[1].filterExpression.value = narrow;
    const MIGRtpsGuid remote = ownGuid(0x207);
    setReaderFilter(addRemoteReader(remote, false), "DDSSQL", "x > 5");
    ASSERT_TRUE(link());
    EXPECT_EQ((std::vector<std::string>{"207/0", "207/2"}), calls("best effort writer"));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(2, rw.sessionFilters.length);
}

TEST_F(PsServiceLinkWriterTest, LocatorsThatLoseEverythingStayOutOfTheProperty)
{
    writer(0x102, false);
    static PRESPsServiceRemoteLocator kMixed[3] = {};
    const float losses[3] = {0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        kMixed[i].locator.kind = 1;
        kMixed[i].locator.port = 7400u + (uint32_t)i;
        kMixed[i].lossProbability = losses[i];
    }
    static PRESPsServiceRemoteLocator kLost[2] = {};
    kLost[0].lossProbability = 1.0f;
    kLost[1].lossProbability = 1.5f;
    struct Case {
        uint32_t reader;
        PRESPsServiceRemoteLocator *locators;
        int32_t count;
        int32_t expected;
    };
    const Case cases[] = {{0x207, kMixed, 3, 2}, {0x307, kLost, 2, 0}};
    for (const Case &c : cases) {
        const REDAWeakReference readerRef = addRemoteReader(ownGuid(c.reader), false);
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &readerRef));
        PRESPsServiceRemoteReaderRW *rw =
            (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
        rw->unicastLocators = {c.count, c.count, c.locators};
        REDACursor_finishReadWriteArea(readers);
        REDACursor_finish(readers);
    }
    ASSERT_TRUE(link());
    ASSERT_EQ(2u, psMatchCalls().size());
    EXPECT_EQ(2, psMatchCalls()[0].unicastCount);
    EXPECT_EQ(0, psMatchCalls()[1].unicastCount);
}

/* The stateless message reader reaches the anonymous writer service with its reachable locators as a list. */
TEST_F(PsServiceLinkWriterTest, TheStatelessMessageReaderGetsItsReachableLocatorsFromTheAnonymousService)
{
    writer(0x000201C3u, false);
    static PRESPsServiceRemoteLocator kLocators[3] = {};
    const float losses[3] = {0.0f, 1.0f, 0.5f};
    for (int i = 0; i < 3; ++i) {
        kLocators[i].locator.kind = 1;
        kLocators[i].locator.port = 7410u + (uint32_t)i;
        kLocators[i].lossProbability = losses[i];
    }
    const REDAWeakReference readerRef = addRemoteReader(ownGuid(0x000201C4u), false);
    REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &readerRef));
    PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
    rw->unicastLocators = {3, 3, kLocators};
    REDACursor_finishReadWriteArea(readers);
    REDACursor_finish(readers);
    ASSERT_TRUE(link());
    EXPECT_EQ((std::vector<std::string>{"201c4/0"}), calls("anon writer"));
    ASSERT_EQ(1u, psMatchCalls().size());
    EXPECT_EQ(2, psMatchCalls()[0].unicastCount);
}

/* A writer with channels that answers TopicQueries; its TopicQuery session is the one after its channel sessions. */
struct PsLinkTopicQueryCase {
    int32_t channels;
    bool reliable;
    int32_t topicQuerySession;
};

class PsServiceLinkWriterTopicQueryTest : public PsServiceLinkWriterTest,
                                          public ::testing::WithParamInterface<PsLinkTopicQueryCase> {};

/*
 * Every session is asserted, but only the TopicQuery session without a place for the service's record of the
 * reader: the record the match keeps for the write path is the last channel session's.
 */
TEST_P(PsServiceLinkWriterTopicQueryTest, OnlyTheSessionAfterTheChannelsIsLinkedAsTheTopicQuerySession)
{
    const PsLinkTopicQueryCase c = GetParam();
    PRESPsWriter *w = writer(0x102, c.reliable);
    setChannels(w, c.channels, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    addRemoteReader(remote, c.reliable);
    ASSERT_TRUE(link());
    ASSERT_EQ((size_t)c.topicQuerySession + 1, psMatchCalls().size());
    for (const PsMatchServiceCall &call : psMatchCalls()) {
        SCOPED_TRACE(call.session);
        EXPECT_EQ(c.reliable ? "reliable writer" : "best effort writer", call.service);
        EXPECT_EQ(call.session != c.topicQuerySession, call.firstArgument);
    }
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(700 + c.topicQuerySession - 1, rw.remoteReader.slot);
}

INSTANTIATE_TEST_SUITE_P(Channels, PsServiceLinkWriterTopicQueryTest,
                         ::testing::Values(PsLinkTopicQueryCase{0, false, 1}, PsLinkTopicQueryCase{1, false, 1},
                                           PsLinkTopicQueryCase{2, false, 2}, PsLinkTopicQueryCase{2, true, 2}));

} // namespace

namespace {

/*
 * A channel with locators of its own sends there instead of to the reader's locators; the TopicQuery session, which
 * has no channel, sends to the reader's.
 */
TEST_F(PsServiceLinkWriterTest, EachChannelSessionSendsToItsChannelsLocators)
{
    for (const bool reliable : {false, true}) {
        SCOPED_TRACE(reliable);
        psMatchCalls().clear();
        const int32_t topic = reliable ? 1 : 0; /* one pair per topic */
        PRESPsWriter *w = writer(reliable ? 0x202 : 0x102, reliable, topic);
        setChannels(w, 2, true);
        channels[0].locators.count = 1;
        channels[0].locators.locator[0].port = 9000;
        channels[1].locators.count = 2;
        channels[1].locators.locator[0].port = 9001;
        channels[1].locators.locator[1].port = 9002;
        addRemoteReader(ownGuid(reliable ? 0x307 : 0x207), reliable, topic);
        ASSERT_TRUE(link());
        const std::vector<std::vector<uint32_t>> expected = {{9000}, {9001, 9002}, {}};
        ASSERT_EQ(expected.size(), psMatchCalls().size());
        for (const PsMatchServiceCall &call : psMatchCalls()) {
            SCOPED_TRACE(call.session);
            EXPECT_EQ(reliable ? "reliable writer" : "best effort writer", call.service);
            EXPECT_EQ(expected[(size_t)call.session], call.channelPorts);
        }
    }
}

} // namespace

namespace {

/* A reader's link event that runs while its record is not asserted (a later announcement of it failed) links nothing. */
TEST_F(PsServiceLinkWriterTest, TheLinkEventOfAnUnassertedReaderLinksNothingUntilItIsAssertedAgain)
{
    writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference readerRef = addRemoteReader(remote, true);
    const auto setAsserted = [&](int32_t asserted) {
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &readerRef));
        ((PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr))->asserted = asserted;
        REDACursor_finishReadWriteArea(readers);
        REDACursor_finish(readers);
    };
    setAsserted(0);
    EXPECT_TRUE(PRESPsService_linkToLocalWriter(service, &readerRef, worker));
    PRESPsServiceMatchRW rw;
    EXPECT_FALSE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(0, service->writerMatchCount);
    setAsserted(1);
    EXPECT_TRUE(PRESPsService_linkToLocalWriter(service, &readerRef, worker));
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    EXPECT_EQ(1, service->writerMatchCount);
}

} // namespace

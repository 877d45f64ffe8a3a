#include "mig/WriterInfo.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsWriterListenerFixture.h"

namespace {

/* An encapsulation id none of the writer's encapsulations carries. */
constexpr int32_t kUnknownEncapsulation = 0x7777;

DDS_Boolean psDataRequestAtLeast(void *, void *compiled, const void *sample, const void *);

class PsWriterSampleListenerDataTest : public PsWriterListenerFixture {
protected:
    COMMENDWriterSampleListener *sample() { return &service->writerSampleListener; }

    /*
     * Asks for sn as a repair of the session does: the writer's first SN, the next-SN output (sn at first), and the
     * SN asked for.
     */
    MIGGeneratorSample *request(PRESPsWriter *writer, int64_t sn, int64_t *next, uint32_t flags[2] = nullptr,
                                int32_t filterIndex = PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX, int32_t session = 0)
    {
        const COMMENDWriterPresentationKey key = referenceOf(writer, session);
        REDASequenceNumber firstSn = {0, 1};
        REDASequenceNumber nextSn = REDASequenceNumber_fromInt64(sn);
        REDASequenceNumber firstVirtual = {0, 1};
        REDASequenceNumber scratch = {0, 0};
        REDASequenceNumber requested = REDASequenceNumber_fromInt64(sn);
        MIGGeneratorSample *out = nullptr;
        QELBool found = QEL_FALSE;
        EXPECT_TRUE(sample()->onDataRequest(sample(), &out, &found, &firstSn, &nextSn, &firstVirtual, &scratch, nullptr,
                                            &key, &requested, filterIndex, flags, nullptr, nullptr, worker));
        EXPECT_EQ(found != 0, out != nullptr);
        *next = REDASequenceNumber_toInt64(&nextSn);
        return out;
    }
    void finishLoan(PRESPsWriter *writer, MIGGeneratorSample *loaned)
    {
        const COMMENDWriterPresentationKey key = referenceOf(writer);
        sample()->onDataLoanFinish(sample(), loaned, &key, worker);
    }
    static PRESPsServiceMatchKey readerMatchKey(const PRESPsWriter *writer)
    {
        return {{0x0A0B0C0Du, 1, 1, 0x107u}, writer->endpointEntity.guid.objectId};
    }
    /* A reader matched with the writer whose filter, the policy, passes values of at least 20; its filter index. */
    void filterReader(PRESPsWriter *writer, PRESContentFilterPolicy *policy, uint32_t *filterIndex)
    {
        memset(policy, 0, sizeof(*policy));
        policy->evaluate = psDataRequestAtLeast;
        policy->compiledFilter = (void *)(intptr_t)20;
        policy->doFilter = 1;
        REDACursor *matches = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        ASSERT_NE(nullptr, matches);
        ASSERT_TRUE(REDACursor_lockTable(matches, nullptr));
        const PRESPsServiceMatchKey key = readerMatchKey(writer);
        PRESPsServiceMatchRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.localEndpoint = writer->endpointEntity.self;
        REDAWeakReference matchRef = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            matches, nullptr, nullptr, &matchRef, &key, &ro, tableArea);
        ASSERT_NE(nullptr, match);
        match->filterRecord = policy;
        ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(writer, match, filterIndex));
        match->filterIndex = *filterIndex;
        REDACursor_finishReadWriteArea(matches);
        REDACursor_finish(matches);
        const uint32_t writerKey[2] = {0x100u, key.localObjectId};
        const REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
        const int32_t words[2] = {0, 0};
        ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerRef, &matchRef, *filterIndex,
                                                          tableArea, words, 1, worker));
    }
    void unfilterReader(PRESPsWriter *writer)
    {
        const PRESPsServiceMatchKey key = readerMatchKey(writer);
        const uint32_t writerKey[2] = {0x100u, key.localObjectId};
        PRESPsService_remoteAllFilteredwrrRecord(service, writerKey, worker);
        REDACursor *matches = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
        ASSERT_TRUE(REDACursor_lockTable(matches, nullptr));
        ASSERT_TRUE(REDACursor_gotoKeyEqual(matches, nullptr, &key));
        REDACursor_removeRecord(matches, nullptr, nullptr);
        REDACursor_finish(matches);
    }
};

TEST_F(PsWriterSampleListenerDataTest, ARequestLendsAViewOfTheStoredSampleAndNamesTheNextStoredSn)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    char immutable[8] = {0x05, 0, 4, 0, 'a', 'b', 'c', 0};
    writer->write.immutableInlineQos.length = (int32_t)sizeof(immutable);
    writer->write.immutableInlineQos.pointer = immutable;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(write(writer, 1 + i, 10 + i));
    }
    /* Samples 1 and 2 acknowledged and gone: 3 and 4 are stored. */
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    const REDASequenceNumber third = {0, 3};
    ASSERT_TRUE(sample()->onFirstUnackedSnChange(sample(), nullptr, &key, nullptr, 0, &third, worker));

    struct Case {
        int64_t asked;
        bool found;
        int64_t next;
    };
    /* A missing SN names the next stored one, so one GAP covers the hole; the last one names itself. */
    const Case cases[] = {{1, false, 3}, {3, true, 4}, {4, true, 4}, {9, false, 9}};
    for (const Case &c : cases) {
        uint32_t flags[2] = {0, 0};
        int64_t next = 0;
        MIGGeneratorSample *lent = request(writer, c.asked, &next, flags);
        EXPECT_EQ(c.found, lent != nullptr) << c.asked;
        EXPECT_EQ(c.next, next) << c.asked;
        EXPECT_EQ(1u, flags[1] & 1u) << "no filter index: the filter result is unknown";
        if (lent == nullptr) {
            continue;
        }
        EXPECT_EQ(c.asked, REDASequenceNumber_toInt64(&lent->writerSn));
        ASSERT_NE(nullptr, lent->extraInlineQos);
        EXPECT_EQ((void *)immutable, (void *)lent->extraInlineQos->pointer);
        EXPECT_NE(0, lent->flags & MIG_RTPS_DATA_FLAG_D);
        ASSERT_GE(lent->data.length, 12);
        PRESPsWriterSampleView *view = PRESPsWriterSampleView_of(lent);
        EXPECT_EQ(REDASequenceNumber_toInt64(&view->historySample->sn), c.asked);
        EXPECT_EQ(1, view->historySample->loanCount);
        finishLoan(writer, lent);
    }
    EXPECT_EQ(0u, writer->filterStatus.rejected);
    EXPECT_EQ(0u, writer->filterStatus.unevaluated);
}

/* A reader's filter as its match keeps it: samples whose value is at least the compiled threshold pass. */
DDS_Boolean psDataRequestAtLeast(void *, void *compiled, const void *sample, const void *)
{
    return ((const TestSample *)sample)->value >= (int32_t)(intptr_t)compiled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* What the history needs of the type to judge a stored sample: a sample to deserialize it into. */
void *psDataRequestCreate(PRESTypePluginEndpointData)
{
    return new TestSample();
}
QELBool psDataRequestDestroy(PRESTypePluginEndpointData, void *sample)
{
    delete (TestSample *)sample;
    return QEL_TRUE;
}
QELBool psDataRequestDeserialize(PRESTypePluginEndpointData, void **sample, QELBool *, QELCdrStream *stream,
                                 QELBool header, QELBool withSample, void *)
{
    if (header && !QELCdrStream_readEncapsulationHeader(stream)) {
        return QEL_FALSE;
    }
    TestSample *s = (TestSample *)*sample;
    return !withSample ||
                   (QELCdrStream_deserializeLong(stream, &s->key) && QELCdrStream_deserializeLong(stream, &s->value))
               ? QEL_TRUE
               : QEL_FALSE;
}

/*
 * A writer with unbounded reader filters keeps no verdicts in its history: a repair for a filtered reader judges the
 * sample then, by the filter the reader's match keeps, and tells the protocol writer the verdict.
 */
TEST_F(PsWriterSampleListenerDataTest, ARepairForAFilteredReaderIsJudgedByTheFilterOfItsMatch)
{
    type.create_sample = psDataRequestCreate;
    type.destroy_sample = psDataRequestDestroy;
    type.deserialize = psDataRequestDeserialize;
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->maxRemoteReaderFilters = -1;
    writer->qos.writer_resource_limits.reserved2 = 32;
    ASSERT_TRUE(PRESPsService_initializeWriterFilterState(writer));
    ASSERT_TRUE(write(writer, 1, 5));
    ASSERT_TRUE(write(writer, 2, 50));

    PRESContentFilterPolicy policy;
    uint32_t filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
    ASSERT_NO_FATAL_FAILURE(filterReader(writer, &policy, &filterIndex));

    const struct {
        int64_t sn;
        uint32_t rejected;
    } cases[] = {{1, 1u}, {2, 0u}};
    for (const auto &c : cases) {
        uint32_t flags[2] = {0, 0};
        int64_t next = 0;
        MIGGeneratorSample *lent = request(writer, c.sn, &next, flags, (int32_t)filterIndex);
        ASSERT_NE(nullptr, lent) << c.sn;
        EXPECT_EQ(0u, flags[1] & 1u) << c.sn << ": the verdict is known";
        EXPECT_EQ(c.rejected, flags[0] & 1u) << c.sn;
        finishLoan(writer, lent);
    }
    unfilterReader(writer);
}

/*
 * A writer with channels that answers TopicQueries: a repair on its TopicQuery session, the one after its channel
 * sessions, answers the query and leaves the verdict to the protocol writer; a repair on a channel is judged by the
 * reader's filter.
 */
TEST_F(PsWriterSampleListenerDataTest, OnlyARepairOnTheTopicQuerySessionIsNotJudgedByTheReadersFilter)
{
    type.create_sample = psDataRequestCreate;
    type.destroy_sample = psDataRequestDestroy;
    type.deserialize = psDataRequestDeserialize;
    const struct {
        int32_t channels;
        int32_t topicQuerySession;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}};
    uint32_t objectId = 0x102u;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channels);
        PRESPsWriter *writer = addWriter(objectId, true, 100, c.topicQuerySession + 1);
        objectId += 0x10000u;
        ASSERT_NE(nullptr, writer);
        writer->qos.channels.length = c.channels;
        writer->qos.topic_query_dispatch.enable = 1;
        writer->maxRemoteReaderFilters = -1;
        writer->qos.writer_resource_limits.reserved2 = 32;
        ASSERT_TRUE(PRESPsService_initializeWriterFilterState(writer));
        ASSERT_TRUE(write(writer, 1, 5));
        PRESContentFilterPolicy policy;
        uint32_t filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
        ASSERT_NO_FATAL_FAILURE(filterReader(writer, &policy, &filterIndex));
        for (int32_t session = 0; session < c.topicQuerySession; ++session) {
            SCOPED_TRACE(session);
            uint32_t flags[2] = {0, 0};
            int64_t next = 0;
            MIGGeneratorSample *lent = request(writer, 1, &next, flags, (int32_t)filterIndex, session);
            EXPECT_EQ(0u, flags[1] & 1u) << "the verdict is known";
            /* Without channel filters in the history the write reaches the first session. */
            EXPECT_EQ(session == 0, lent != nullptr);
            if (lent != nullptr) {
                EXPECT_EQ(1u, flags[0] & 1u) << "the reader's filter rejects the sample";
                finishLoan(writer, lent);
            }
        }
        uint32_t flags[2] = {0, 0};
        int64_t next = 0;
        EXPECT_EQ(nullptr, request(writer, 1, &next, flags, (int32_t)filterIndex, c.topicQuerySession));
        EXPECT_EQ(1u, flags[1] & 1u) << "the TopicQuery session leaves the verdict unknown";
        unfilterReader(writer);
    }
}

TEST_F(PsWriterSampleListenerDataTest, SerializationWithoutTheEncapsulationSerializesNothing)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    HUVA_WriterHistory_Sample *stored = nullptr;
    ASSERT_TRUE(write(writer, 1, 2, &stored));
    PRESPsWriterSampleView *view = PRESPsWriterSampleView_lend(service, writer, stored);
    ASSERT_NE(nullptr, view);
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    PsServiceLogCapture log;
    EXPECT_FALSE(sample()->onSerializeSample(sample(), &key, &view->sample, kUnknownEncapsulation, worker));
    EXPECT_TRUE(log.contains("!matching encapsulation id")) << log.output();
    EXPECT_FALSE(sample()->onReturnSerializationBuffer(sample(), &key, &view->sample, kUnknownEncapsulation, worker));
    PRESPsWriterSampleView_return(service, view);
    EXPECT_EQ(0, PRESWriterHistoryDriver_finish(writer->historyDriver, stored, nullptr, worker));
}

TEST_F(PsWriterSampleListenerDataTest, ACookieOnlySampleAsksTheApplicationAndGivesTheDataBack)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    Recorder recorder;
    makeRecorder(&recorder);
    writer->head.listener = &recorder.listener;
    HUVA_WriterHistory_Sample *stored = nullptr;
    ASSERT_TRUE(write(writer, 1, 2, &stored));
    char cookie[4] = {1, 2, 3, 4};
    const REDABuffer savedCookie = stored->cookie;
    PRESPsWriterSampleView *view = PRESPsWriterSampleView_lend(service, writer, stored);
    ASSERT_NE(nullptr, view);
    const COMMENDWriterPresentationKey key = referenceOf(writer);

    struct Case {
        int32_t cookieLength;
        bool supply;
        const char *logged;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, true, "zero length cookie", {}},
        {4, false, "data to serialize is NULL", {"data request 4"}},
        /* The application's sample goes back even though no encapsulation matched. */
        {4, true, "!matching encapsulation id", {"data request 4", "data return"}},
    };
    for (const Case &c : cases) {
        PsServiceLogCapture log;
        recorder.calls.clear();
        recorder.supply = c.supply;
        stored->cookie.length = c.cookieLength;
        stored->cookie.pointer = cookie;
        EXPECT_FALSE(sample()->onSerializeSample(sample(), &key, &view->sample, kUnknownEncapsulation, worker));
        EXPECT_TRUE(log.contains(c.logged)) << log.output();
        EXPECT_EQ(c.calls, recorder.calls);
        EXPECT_EQ(nullptr, stored->userData);
    }
    stored->cookie = savedCookie;
    PRESPsWriterSampleView_return(service, view);
    EXPECT_EQ(0, PRESWriterHistoryDriver_finish(writer->historyDriver, stored, nullptr, worker));
}

TEST_F(PsWriterSampleListenerDataTest, AnUnreachableDestinationReachesTheListenerThatAsksForIt)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    const uint8_t destination[16] = {0xA, 0xB, 0xC, 0xD, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 1, 0xC7};
    /* Nobody asks: still handled. */
    EXPECT_TRUE(sample()->onDestinationUnreachable(sample(), &key, destination, nullptr, worker));

    Recorder writerLevel, groupLevel;
    makeRecorder(&writerLevel);
    makeRecorder(&groupLevel);
    writer->head.groupListener = &groupLevel.listener;
    writer->head.groupListenerMask = PRES_PS_STATUS_DESTINATION_UNREACHABLE;
    EXPECT_TRUE(sample()->onDestinationUnreachable(sample(), &key, destination, nullptr, worker));
    EXPECT_EQ(std::vector<std::string>{"destination unreachable"}, groupLevel.calls);
    EXPECT_EQ(0, memcmp(destination, groupLevel.lastHandle.value, 16));
    EXPECT_EQ(16, groupLevel.lastHandle.length);
    EXPECT_EQ(1, groupLevel.lastHandle.isValid);

    /* The writer's own mask takes it first. */
    writer->head.listener = &writerLevel.listener;
    writer->head.listenerMask = PRES_PS_STATUS_DESTINATION_UNREACHABLE;
    EXPECT_TRUE(sample()->onDestinationUnreachable(sample(), &key, destination, nullptr, worker));
    EXPECT_EQ(1u, writerLevel.calls.size());
    EXPECT_EQ(1u, groupLevel.calls.size());
}

TEST_F(PsWriterSampleListenerDataTest, TheQueueIsPrunedOnlyForAWriterWithAFiniteExpiry)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    REDASequenceNumber first = {0, 1}, next = {0, 1};
    EXPECT_TRUE(sample()->onQueueUpdate(sample(), &first, &next, &key, worker));
    writer->qos.lifespan = {1, 0};
    EXPECT_TRUE(sample()->onQueueUpdate(sample(), &first, &next, &key, worker));
    writer->endpointEntity.state = 3;
    EXPECT_FALSE(sample()->onQueueUpdate(sample(), &first, &next, &key, worker));
}

} // namespace

namespace {

TEST_F(PsWriterSampleListenerDataTest, AVirtualHeartbeatOfAWriterWithoutGroupAccessListsItsOwnInfo)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    /* The group's list is for GROUP access only: a writer without it fills its own. */
    REDAInlineList infos;
    REDAInlineList_init(&infos);
    MIGRtpsWriterInfoList groupList;
    MIGRtpsWriterInfoList_initialize(&groupList, &infos);
    PRESPsGroupEntity group;
    memset((void *)&group, 0, sizeof(group));
    group.virtualWriterList = &groupList;
    writer->endpointEntity.group = &group;
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    /* Instance access; and GROUP access of a persistence-service writer, which always lists itself only. */
    const int32_t scopes[][2] = {{0, 0}, {2, 1}};
    for (const auto &scope : scopes) {
        writer->presentation.access_scope = scope[0];
        writer->qos.service.kind = scope[1];
        MIGRtpsWriterInfoList *out = nullptr;
        ASSERT_TRUE(sample()->onWriterInfoListRequest(sample(), &key, &out, 0, worker));
        EXPECT_EQ(&writer->enabled.writerInfoList, out);
        EXPECT_EQ(1, MIGRtpsWriterInfoList_getWriterInfoListSize(out));
        EXPECT_EQ(0, MIGRtpsWriterInfoList_getWriterInfoListSize(&groupList));
    }
    writer->endpointEntity.group = nullptr;
}

} // namespace

namespace {

TEST_F(PsWriterSampleListenerDataTest, AHandOverGivesTheInlineQosItWroteBackToTheHistorySample)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    HUVA_WriterHistory_Sample *stored = nullptr;
    ASSERT_TRUE(write(writer, 1, 2, &stored));
    stored->directedReaderGuid = {{1, 2, 3}, 0x107u};
    stored->trailingParameterEnd = -1;
    PRESPsWriterSampleView *view = PRESPsWriterSampleView_lend(service, writer, stored);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(stored, view->historySample);
    EXPECT_EQ(0x107u, view->sample.relatedGuid.objectId);
    EXPECT_EQ(-1, view->sample.trailingParameterEnd);
    EXPECT_EQ(nullptr, view->sample.extraInlineQos) << "no immutable inline QoS";
    /* The protocol writer appended a parameter to the sample's inline QoS. */
    char qos[24] = {};
    view->sample.inlineQos.pointer = qos;
    view->sample.inlineQos.length = 24;
    view->sample.flags |= MIG_RTPS_DATA_FLAG_Q;
    view->sample.trailingParameterEnd = 20;
    stored->inlineQos = qos;
    PRESPsWriterSampleView_finishHandOver(view);
    EXPECT_EQ(24, stored->inlineQosLength);
    EXPECT_NE(0, stored->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS);
    EXPECT_EQ(20, stored->trailingParameterEnd);
    stored->inlineQos = nullptr;
    stored->inlineQosLength = 0;
    stored->flags &= (uint8_t)~HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS;
    PRESPsWriterSampleView_return(service, view);
    EXPECT_EQ(0, PRESWriterHistoryDriver_finish(writer->historyDriver, stored, nullptr, worker));
}

} // namespace

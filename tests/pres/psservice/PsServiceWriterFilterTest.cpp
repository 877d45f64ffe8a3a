#include <limits.h>

#include "pres/psservice/PsServiceMatchFixture.h"
#include "reda/FastBufferPool.h"

namespace {

/* A filter class that only counts the writers it is attached to and detached from. */
struct PsFilterClassCalls {
    int attached = 0;
    int detached = 0;
};
PsFilterClassCalls g_psFilterClass;

DDS_Long psFilterAttach(void *, void **writerFilterData, const void *value)
{
    ++g_psFilterClass.attached;
    *writerFilterData =
        (void *)(intptr_t)(100 + ((const PRESContentFilterWriterAttachValue *)value)->maxRemoteReaderFilters);
    return 0;
}
DDS_Long psFilterDetach(void *, void *)
{
    ++g_psFilterClass.detached;
    return 0;
}

class PsServiceWriterFilterTest : public PsServiceMatchFixture {
protected:
    void TearDown() override
    {
        for (PRESPsWriter *w : writers) {
            releaseWriter(w);
        }
        PsServiceMatchFixture::TearDown();
    }
    PRESPsWriter *writer(uint32_t objectId, int32_t maximum)
    {
        PRESPsWriter *w = addWriter(objectId, true);
        w->maxRemoteReaderFilters = maximum;
        EXPECT_TRUE(PRESPsService_initializeWriterFilterState(w));
        writers.push_back(w);
        return w;
    }
    /*
     * A linked pair that the writer filters for with a filter of filterClass, as linking leaves it: an index, the
     * match holding it and the compiled filter, and the filtered record.
     */
    void filteredPair(PRESPsWriter *w, const MIGRtpsGuid &remote, const REDAWeakReference &readerRef,
                      const REDAWeakReference &filterClass)
    {
        const uint32_t objectId = w->endpointEntity.guid.objectId;
        uint32_t index = 0;
        ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
        PRESContentFilterPolicy *policy = (PRESContentFilterPolicy *)REDAFastBufferPool_getBuffer(
            service->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY], -1);
        ASSERT_NE(nullptr, policy);
        memset(policy, 0, sizeof(*policy));
        policy->filterType = filterClass;
        policy->doFilter = 1;
        REDAWeakReference matchRef;
        ASSERT_NO_FATAL_FAILURE(addFilteringMatch(w, remote, readerRef, index, policy, &matchRef));
        const uint32_t writerKey[2] = {0x08, objectId};
        const int32_t words[2] = {0, 0};
        ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerRef, &matchRef, index, recordArea,
                                                          words, 1, worker));
    }
    std::vector<PRESPsWriter *> writers;
};

TEST_F(PsServiceWriterFilterTest, AnUnlimitedWriterGrowsByItsStepAndReusesTheLowestIndex)
{
    PRESPsWriter *w = writer(0x102, -1);
    EXPECT_EQ(32u, w->filterCapacity);
    uint32_t index = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
        ASSERT_EQ(i, index);
    }
    ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
    EXPECT_EQ(32u, index);
    EXPECT_EQ(64u, w->filterCapacity);
    ASSERT_NE(nullptr, w->filterStatus.extension);
    EXPECT_EQ(3u, w->filterStatus.extension[0].rejected);
    EXPECT_EQ(1u, w->filterStatus.extension[0].unevaluated);
    EXPECT_EQ(33, w->filtersInUse);
    /* A new reader starts as not filtered out. */
    EXPECT_EQ(0u, w->filterStatus.extension[1].rejected & 1u);
    PRESPsService_releaseWriterFilterIndex(w, 5);
    PRESPsService_releaseWriterFilterIndex(w, 32);
    EXPECT_EQ(31, w->filtersInUse);
    ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
    EXPECT_EQ(5u, index);
    ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
    EXPECT_EQ(32u, index);
    EXPECT_EQ(64u, w->filterCapacity);
    PRESPsService_releaseWriterFilterIndex(w, (uint32_t)INT_MAX);
    EXPECT_EQ(33, w->filtersInUse);
}

TEST_F(PsServiceWriterFilterTest, ALimitedWriterRefusesTheFilterPastItsMaximum)
{
    PRESPsWriter *w = writer(0x102, 2);
    uint32_t index = 0;
    EXPECT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
    EXPECT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
    EXPECT_EQ(1u, index);
    EXPECT_FALSE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &index));
    EXPECT_EQ(2, w->filtersInUse);
    EXPECT_EQ(2u, w->filterCapacity);
}

TEST_F(PsServiceWriterFilterTest, FilteredRecordsAreKeyedByWriterFlagsAndIndex)
{
    const uint32_t writerKey[2] = {0x08, 0x102};
    const uint32_t otherKey[2] = {0x08, 0x202};
    REDAWeakReference readerA = addRemoteReader(ownGuid(0x207), true);
    REDAWeakReference readerB = addRemoteReader(ownGuid(0x307), false);
    REDAWeakReference matchRef = {nullptr, 3, 1};
    const int32_t keyOnly[2] = {1, 0};  /* flag B 0: carries its own reference */
    const int32_t compiled[2] = {0, 1}; /* flag A 0 */
    ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerA, &matchRef, 4, recordArea, keyOnly,
                                                      1, worker));
    ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerB, &matchRef, 2, recordArea, compiled,
                                                      0, worker));
    ASSERT_TRUE(PRESPsService_assertFilteredwrrRecord(service, otherKey, &readerA, &matchRef, 0, recordArea, keyOnly, 1,
                                                      worker));
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsService_assertFilteredwrrRecord(service, writerKey, &readerA, &matchRef, 4, recordArea,
                                                           keyOnly, 1, worker));
        EXPECT_TRUE(log.contains("pres filtered writer remote reader already created\n"));
    }
    REDACursor *cursor =
        PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, worker);
    PRESPsServiceFilteredWrrKey key = {};
    ASSERT_TRUE(PRESPsService_findFilteredWrrRecordKey(&key, cursor, writerKey, &readerA));
    EXPECT_EQ(4u, key.filterIndex);
    EXPECT_EQ(1, key.flagA);
    EXPECT_EQ(0, key.flagB);
    ASSERT_TRUE(PRESPsService_findFilteredWrrRecordKey(&key, cursor, writerKey, &readerB));
    EXPECT_EQ(0, key.flagA);
    EXPECT_EQ(1, key.flagB);
    /* The state a modification compares: the writer's own record of the reader, none for a reader it does not filter. */
    PRESPsServiceFilteredWrrKey state = {};
    ASSERT_TRUE(PRESPsService_getFilteredWrrRecordState(&state, cursor, otherKey, &readerA));
    EXPECT_EQ(0u, state.filterIndex);
    EXPECT_EQ(otherKey[1], state.writerKey[1]);
    EXPECT_EQ(1, state.flagA);
    EXPECT_EQ(0, state.flagB);
    EXPECT_FALSE(PRESPsService_getFilteredWrrRecordState(&state, cursor, otherKey, &readerB));
    const REDAWeakReference serviceReader = {nullptr, 55, 9};
    int32_t flagA = -1;
    const PRESPsServiceFilteredWrrKey start = {{writerKey[0], writerKey[1]}, 0, 0, 0};
    EXPECT_TRUE(PRESPsService_updateFilteredWrrRecord(&flagA, cursor, &readerA, &serviceReader, &start));
    EXPECT_EQ(1, flagA);
    EXPECT_TRUE(PRESPsService_updateFilteredWrrRecord(&flagA, cursor, &readerB, &serviceReader, &start));
    EXPECT_EQ(0, flagA);
    ASSERT_TRUE(PRESPsService_findFilteredWrrRecordKey(&key, cursor, writerKey, &readerA));
    PRESPsServiceFilteredWrrRW copy;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
    EXPECT_EQ(55, copy.writerServiceReader.slot);
    EXPECT_EQ(1, copy.readerReliability);
    EXPECT_NE(REDA_WEAK_REFERENCE_SLOT_NONE, copy.self.slot); /* flag B 0 keeps its own reference */
    REDACursor_finish(cursor);

    uint32_t removed = 0;
    ASSERT_TRUE(PRESPsService_remoteFilteredwrrRecord(service, writerKey, &readerB, &removed, worker));
    EXPECT_EQ(2u, removed);
    ASSERT_TRUE(PRESPsService_remoteFilteredwrrRecord(service, writerKey, &readerB, &removed, worker));
    EXPECT_EQ((uint32_t)INT_MAX, removed);
    EXPECT_EQ(2, records(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));
    ASSERT_TRUE(PRESPsService_remoteAllFilteredwrrRecord(service, writerKey, worker));
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));
}

TEST_F(PsServiceWriterFilterTest, ChannelFiltersAgainstAReaderFilter)
{
    PRESPsWriter *w = writer(0x102, -1);
    char expression[] = "x > 5";
    char other[] = "x < 3";
    PRESContentFilterProperty filter = {};
    filter.filterClassName = (char *)"DDSSQL";
    filter.filterExpression = expression;
    PRESPsServiceMatchSessionFilters results = {};
    EXPECT_EQ(1, PRESPsService_hasMatchingFilter(service, (const PRESChannelQosPolicy *)nullptr, &filter, &results));
    EXPECT_EQ(1, PRESPsService_hasMatchingFilter(service, &w->qos.channels, &filter, &results));
    setChannels(w, 2, false);
    EXPECT_EQ(2, PRESPsService_hasMatchingFilter(service, &w->qos.channels, nullptr, &results));
    /* Channels without expressions meet any filter. */
    EXPECT_EQ(3, PRESPsService_hasMatchingFilter(service, &w->qos.channels, &filter, &results));
    ASSERT_NE(nullptr, results.buffer);
    EXPECT_EQ(2, results.length);
    EXPECT_EQ(1u, results.buffer[0]);
    EXPECT_EQ(1u, results.buffer[PRES_PS_SERVICE_MATCH_FILTER_STRIDE]);
    channels[1].filterExpression.value = other;
    EXPECT_EQ(3, PRESPsService_hasMatchingFilter(service, &w->qos.channels, &filter, &results));
    EXPECT_EQ(0u, results.buffer[PRES_PS_SERVICE_MATCH_FILTER_STRIDE]);
    channels[0].filterExpression.value = other;
    {
        PsServiceLogCapture log;
        EXPECT_EQ(0, PRESPsService_hasMatchingFilter(service, &w->qos.channels, &filter, &results));
        EXPECT_TRUE(log.contains("no intersection of writer filter and reader filter\n"));
    }
    filter.filterClassName = (char *)"OTHER";
    EXPECT_EQ(4, PRESPsService_hasMatchingFilter(service, &w->qos.channels, &filter, &results));
    filter.filterExpression = nullptr;
    EXPECT_EQ(2, PRESPsService_hasMatchingFilter(service, &w->qos.channels, &filter, &results));
    EXPECT_EQ(nullptr, results.buffer); /* the buffer went back to its pool */
}

TEST_F(PsServiceWriterFilterTest, AFilterClassIsAttachedOncePerWriterAndDetachedWithIt)
{
    g_psFilterClass = PsFilterClassCalls();
    PRESContentFilterType type = {};
    type.operations7To10[1] = (void *)psFilterAttach;
    type.operations7To10[2] = (void *)psFilterDetach;
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "COUNTING", &type, 0, worker));
    PRESPsWriter *w = writer(0x102, 7);
    const uint32_t writerKey[2] = {0x08, 0x102};
    PRESPsServiceFilteredTypeWriterRO copy = {};
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(
            PRESPsService_assertFilteredTypeWriterRecord(service, &copy, &reference, w, writerKey, "MISSING", worker));
        EXPECT_TRUE(log.contains("content filter type MISSING is not registered\n"));
    }
    ASSERT_TRUE(
        PRESPsService_assertFilteredTypeWriterRecord(service, &copy, &reference, w, writerKey, "COUNTING", worker));
    EXPECT_EQ((void *)(intptr_t)107, copy.writerFilterData);
    ASSERT_TRUE(
        PRESPsService_assertFilteredTypeWriterRecord(service, &copy, nullptr, w, writerKey, "COUNTING", worker));
    EXPECT_EQ(1, g_psFilterClass.attached);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER));
    PRESPsService_removeWriterFilteredTypeRecords(service, writerKey, worker);
    EXPECT_EQ(1, g_psFilterClass.detached);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER));
}

TEST_F(PsServiceWriterFilterTest, UnregisteringAFilterClassFreesItsReadersButNotThoseOfWritersBeingDestroyed)
{
    const REDAWeakReference filterClass = {nullptr, 42, 3};
    PRESPsWriter *live = writer(0x102, -1);
    PRESPsWriter *dying = writer(0x202, -1);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference readerRef = addRemoteReader(remote, true);
    for (PRESPsWriter *w : {live, dying}) {
        ASSERT_NO_FATAL_FAILURE(filteredPair(w, remote, readerRef, filterClass));
    }
    dying->endpointEntity.state = 2;
    EXPECT_TRUE(PRESPsService_finalizeFilteredRemoteReader(&service->table, &filterClass, worker));
    EXPECT_EQ(0, live->filtersInUse);
    EXPECT_EQ(1, dying->filtersInUse);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(nullptr, rw.filterRecord);
    dying->endpointEntity.state = 1;
}

TEST_F(PsServiceWriterFilterTest, AReaderWhoseFilterClassWentGivesItsIndexBackOnlyOnce)
{
    const REDAWeakReference filterClass = {nullptr, 42, 3};
    PRESPsWriter *w = writer(0x102, -1);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference readerRef = addRemoteReader(remote, true);
    ASSERT_NO_FATAL_FAILURE(filteredPair(w, remote, readerRef, filterClass));
    ASSERT_EQ(1, w->filtersInUse);

    EXPECT_TRUE(PRESPsService_finalizeFilteredRemoteReader(&service->table, &filterClass, worker));
    EXPECT_EQ(0, w->filtersInUse);
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(this->match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_FILTER_INDEX_NONE, rw.filterIndex) << "the match no longer holds the index it gave back";
    /* Another reader takes the freed index; the first one leaving must not free it under it. */
    uint32_t other = INT_MAX;
    ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &other));
    EXPECT_EQ(0u, other);
    ASSERT_TRUE(PRESPsService_removeRemoteReaderInWrrTable(service, &remote, worker));
    EXPECT_FALSE(this->match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, 0x102, &rw));
    EXPECT_EQ(1, w->filtersInUse);
    uint32_t third = INT_MAX;
    ASSERT_TRUE(PRESPsService_allocateWriterFilterIndex(w, nullptr, &third));
    EXPECT_EQ(1u, third) << "index 0 is still the other reader's";
}

} // namespace

#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceMatchFixture.h"
#include "pres/psservice/PsServiceModifyMatch.h"
#include "reda/FastBufferPool.h"

namespace {

/* A filter class that compiles anything; the writer side compiles it as a full (not key-only) filter. */
DDS_Long psModCompile(void *, void *, const char *, const char *const *, DDS_Long, DDS_TypeCode *, const char *, void *,
                      DDS_Long *error, void **compiled)
{
    *error = 0;
    *compiled = (void *)(intptr_t)1;
    return 0;
}
DDS_Long psModWriterCompile(void *, void *, DDS_Long *words, const char *, const char *, DDS_Long, DDS_TypeCode *,
                            const char *, DDS_Octet *)
{
    words[0] = 0;
    words[1] = 0;
    return 0;
}
DDS_Long psModWriterAttach(void *, void **writerFilterData, const void *)
{
    *writerFilterData = nullptr;
    return 0;
}
DDS_Long psModWriterDetach(void *, void *)
{
    return 0;
}

/* What the protocol services were told besides assertions: removals and filter invalidations, in order. */
std::vector<std::string> &psModRemovals()
{
    static std::vector<std::string> calls;
    return calls;
}
QELBool psModRemoveRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId, const void *guid, REDAWorker *)
{
    char text[96];
    snprintf(text, sizeof(text), "remove %s %x/%x", ((const PsMatchFakeWriterService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, writerObjectId);
    psModRemovals().push_back(text);
    return QEL_TRUE;
}
QELBool psModInvalidate(COMMENDWriterService *service, uint32_t writerObjectId, const void *guid, REDAWorker *)
{
    char text[96];
    snprintf(text, sizeof(text), "invalidate %s %x/%x", ((const PsMatchFakeWriterService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, writerObjectId);
    psModRemovals().push_back(text);
    /* The invalidation comes before the assertion it prepares. */
    char mark[64];
    snprintf(mark, sizeof(mark), "asserted before: %zu", psMatchCalls().size());
    psModRemovals().push_back(mark);
    return QEL_TRUE;
}

using PsModLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

size_t psModCount(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class PsServiceModifyWriterMatchTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        for (PsMatchFakeWriterService *w : {&bew, &srw, &anonw}) {
            w->base.removeRemoteReader = psModRemoveRemoteReader;
            w->base.invalidateRemoteReaderFilter = psModInvalidate;
        }
        psModRemovals().clear();
    }
    void TearDown() override
    {
        for (PRESPsWriter *w : writers) {
            const uint32_t key[2] = {0x08u, w->endpointEntity.guid.objectId};
            PRESPsService_remoteAllFilteredwrrRecord(service, key, worker);
            PRESPsService_removeWriterFilteredTypeRecords(service, key, worker);
            releaseWriter(w);
        }
        PsServiceMatchFixture::TearDown();
    }
    PRESPsWriter *writer(uint32_t objectId, bool reliable)
    {
        PRESPsWriter *made = addWriter(objectId, reliable, 0, &writerRef);
        writers.push_back(made);
        return made;
    }
    REDAWeakReference reader(const MIGRtpsGuid &guid, bool reliable, int32_t durability = 0)
    {
        readerRef = addRemoteReader(guid, reliable, 0, durability);
        return readerRef;
    }
    QELBool link() { return PRESPsService_linkToRemoteReader(service, &writerRef, worker); }
    /* The modify-remote-endpoint event of the reader, through the installed handler. */
    void readerChanged(const REDAWeakReference &reference, uint32_t objectId)
    {
        PRESPsServiceLinkEventData data = {reference, objectId};
        const QELNtpTime now = {5, 0};
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const QELEventListener *listener =
            &service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_REMOTE_ENDPOINT].listener;
        ASSERT_EQ(PRESPsService_onModifyRemoteEndpointInMatchingTableEvent, listener->onEvent);
        EXPECT_EQ(0, listener->onEvent(listener, &newTime, &newSnooze, &now, &now, &now, &data, worker));
    }
    /* The modify-local-endpoint event of the writer as the QoS change posts it: its kind octet only. */
    void writerChanged(const REDAWeakReference &reference, uint32_t objectId)
    {
        PRESPsServiceLinkEventData data;
        memset(&data, 0, sizeof(data));
        data.remoteEndpoint = reference;
        *(uint8_t *)&data.objectId = (uint8_t)(objectId & 0xFFu);
        const QELNtpTime now = {5, 0};
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const QELEventListener *listener =
            &service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener;
        ASSERT_EQ(PRESPsService_onModifyLocalEndpointInMatchingTableEvent, listener->onEvent);
        EXPECT_EQ(0, listener->onEvent(listener, &newTime, &newSnooze, &now, &now, &now, &data, worker));
    }
    /* Runs f on the remote reader's areas, as a new assertion of it would change them. */
    template <typename F>
    void changeReader(const REDAWeakReference &reference, F f)
    {
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &reference));
        PRESPsServiceRemoteReaderRO *ro = (PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers);
        PRESPsServiceRemoteReaderRW *rw =
            (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr);
        ASSERT_NE(nullptr, rw);
        f(ro, rw);
        REDACursor_finishReadWriteArea(readers);
        REDACursor_finish(readers);
    }
    void setPartition(REDAWeakReference *reference, const char *name)
    {
        if (reference->manager != nullptr) {
            PRESPsQosTable_removePartition(service, reference, worker);
            *reference = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
        }
        if (name == nullptr) {
            return;
        }
        char text[16];
        snprintf(text, sizeof(text), "%s", name);
        const PRESPartitionQosPolicy partition = {2, 1, text};
        ASSERT_TRUE(PRESPsQosPolicy_addPartition(service, nullptr, reference, &partition, worker));
    }
    /* The partition table is locked before any record's area: the reference is made outside the reader's area. */
    void setReaderPartition(const REDAWeakReference &reference, const char *name)
    {
        REDAWeakReference partition = REDA_WEAK_REFERENCE_INITIALIZER;
        changeReader(reference, [&](PRESPsServiceRemoteReaderRO *, PRESPsServiceRemoteReaderRW *rw) {
            partition = rw->partition;
            rw->partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
        });
        setPartition(&partition, name);
        changeReader(reference, [&](PRESPsServiceRemoteReaderRO *, PRESPsServiceRemoteReaderRW *rw) {
            rw->partition = partition;
        });
    }
    void addMulticast(const REDAWeakReference &reference)
    {
        changeReader(reference, [&](PRESPsServiceRemoteReaderRO *, PRESPsServiceRemoteReaderRW *rw) {
            rw->multicastLocators.buffer = rw->multicastLocatorStorage;
            rw->multicastLocators.maximum = PRES_LOCATOR_LIST_MAX;
            rw->multicastLocators.length = 1;
            rw->multicastLocatorStorage[0].locator.kind = 1;
            rw->multicastLocatorStorage[0].locator.port = 7401;
            rw->multicastLocatorStorage[0].locator.address[12] = 239;
            rw->multicastLocatorStorage[0].lossProbability = 0.0f;
        });
    }
    void registerWriterSideFilter()
    {
        PRESContentFilterType type = {};
        type.compile = psModCompile;
        type.operation1 = (void *)psModWriterCompile;
        type.operations7To10[1] = (void *)psModWriterAttach;
        type.operations7To10[2] = (void *)psModWriterDetach;
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "WRITERSIDE", &type, 0, worker));
    }
    /* The reader's filter as discovery stores it; a null class name takes the filter away. */
    void setReaderFilter(const REDAWeakReference &reference, const char *className, const char *expression)
    {
        changeReader(reference, [&](PRESPsServiceRemoteReaderRO *, PRESPsServiceRemoteReaderRW *rw) {
            PRESContentFilterProperty &filter = rw->contentFilterProperty;
            REDAFastBufferPool *pool = service->pools[PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY];
            if (className == nullptr) {
                if (filter.buffer != nullptr) {
                    REDAFastBufferPool_returnBuffer(pool, filter.buffer);
                }
                memset(&filter, 0, sizeof(filter));
                return;
            }
            if (filter.buffer == nullptr) {
                filter.buffer = (char *)REDAFastBufferPool_getBuffer(pool, -1);
            }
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
        });
    }
    PRESPsServiceMatchRW record(const MIGRtpsGuid &remote, uint32_t writerId)
    {
        PRESPsServiceMatchRW rw;
        memset(&rw, 0, sizeof(rw));
        EXPECT_TRUE(match(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, remote, writerId, &rw));
        return rw;
    }

    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    std::vector<PRESPsWriter *> writers;
};

TEST_F(PsServiceModifyWriterMatchTest, ACompatibleMatchWhoseReaderAddsAMulticastLocatorIsAssertedAgainOnly)
{
    PRESPsWriter *w = writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true);
    ASSERT_TRUE(link());
    ASSERT_EQ(1, w->publicationMatched.currentCount);
    psMatchCalls().clear();
    addMulticast(ref);
    PsModLogCapture log;
    readerChanged(ref, remote.objectId);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(1, rw.matched);
    EXPECT_EQ(1, rw.counted);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_RELIABLE, rw.serviceFlags);
    EXPECT_FALSE(log.contains("NEW_ACTIVE")) << log.output();
    EXPECT_EQ(1, w->publicationMatched.totalCount);
    EXPECT_EQ(1, w->publicationMatched.currentCount);
    EXPECT_TRUE(psModRemovals().empty());
    /* The copy the walk used saw the new locator: the writer no longer lists the reader as unicast-only. */
    EXPECT_EQ(0, REDAInlineList_getSize(&w->unfilteredUnicastMatches));
}

TEST_F(PsServiceModifyWriterMatchTest, AnEndRaisesOfferedIncompatibleQosOnlyWhenQosWasTheCause)
{
    struct Case {
        const char *name;
        int32_t durability;    /* the reader's requested durability after the change */
        bool directOff;        /* the reader stops hearing writers directly */
        const char *partition; /* the reader's partition after the change */
        int32_t incompatible;  /* offered incompatible QoS raised */
    };
    const Case cases[] = {
        {"stronger durability", 1, false, nullptr, 1},
        {"partition", 0, false, "B", 0},
        {"direct communication", 2, true, nullptr, 0},
    };
    uint32_t objectId = 0x102;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PRESPsWriter *w = writer(objectId, true);
        const MIGRtpsGuid remote = ownGuid(objectId + 5);
        const REDAWeakReference ref = reader(remote, true);
        ASSERT_TRUE(link());
        changeReader(ref, [&](PRESPsServiceRemoteReaderRO *ro, PRESPsServiceRemoteReaderRW *) {
            ro->durability.kind = c.durability;
            ro->durability.direct_communication = c.directOff ? 0 : 1;
        });
        if (c.partition != nullptr) {
            setReaderPartition(ref, c.partition);
        }
        psModRemovals().clear();
        /* The readers of earlier rows meet this writer too: only what this change does is counted. */
        const int32_t incompatibleBefore = w->offeredIncompatibleQos.totalCount;
        const int32_t matchedBefore = w->publicationMatched.currentCount;
        PsModLogCapture log;
        readerChanged(ref, remote.objectId);
        const PRESPsServiceMatchRW rw = record(remote, objectId);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
        EXPECT_EQ(0, rw.matched);
        EXPECT_EQ(0u, rw.serviceFlags);
        char removal[64];
        snprintf(removal, sizeof(removal), "remove reliable writer %x/%x", remote.objectId, objectId);
        EXPECT_EQ((std::vector<std::string>{removal}), psModRemovals());
        EXPECT_EQ(1u, psModCount(log.output(), "writer liveliness change to ACTIVE_DELETED\n")) << log.output();
        char line[128];
        snprintf(line, sizeof(line), "remove remote %#X,%#X,%#X,%#X, local 0x%08X in reliable writer service\n",
                 remote.prefix.hostId, remote.prefix.appId, remote.prefix.instanceId, remote.objectId, objectId);
        EXPECT_TRUE(log.contains(line)) << log.output();
        EXPECT_EQ(incompatibleBefore + c.incompatible, w->offeredIncompatibleQos.totalCount);
        if (c.incompatible != 0) {
            EXPECT_EQ(2, w->offeredIncompatibleQos.lastPolicyId); /* durability */
        }
        EXPECT_EQ(matchedBefore - 1, w->publicationMatched.currentCount);
        /* Still incompatible: nothing more is raised or reported. */
        log.clear();
        readerChanged(ref, remote.objectId);
        EXPECT_EQ(incompatibleBefore + c.incompatible, w->offeredIncompatibleQos.totalCount);
        EXPECT_FALSE(log.contains("liveliness change")) << log.output();
        if (c.partition != nullptr) {
            setReaderPartition(ref, nullptr);
        }
        objectId += 0x100;
    }
}

TEST_F(PsServiceModifyWriterMatchTest, AnEndedMatchBegunAgainReportsNewActiveOnce)
{
    PRESPsWriter *w = writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true);
    setReaderPartition(ref, "B");
    ASSERT_TRUE(link());
    ASSERT_EQ(0, record(remote, 0x102).matched);
    setReaderPartition(ref, nullptr);
    PsModLogCapture log;
    readerChanged(ref, remote.objectId);
    readerChanged(ref, remote.objectId);
    EXPECT_EQ(1u, psModCount(log.output(), "writer liveliness change to NEW_ACTIVE\n")) << log.output();
    EXPECT_EQ(1, w->publicationMatched.currentCount);
    EXPECT_EQ(1, w->publicationMatched.totalCount);
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(1, rw.counted);
    /* The second, unchanged assertion re-asserts the pair in its service. */
    EXPECT_EQ((std::vector<std::string>{"207/0", "207/0"}), calls("reliable writer"));
}

TEST_F(PsServiceModifyWriterMatchTest, ADelegatingTransientWriterServesATransientReliableReaderBestEffort)
{
    PRESPsWriter *w = writer(0x102, true);
    w->delegateReliability = 1;
    w->durability.kind = 2;
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true, 2);
    setReaderPartition(ref, "B");
    ASSERT_TRUE(link());
    setReaderPartition(ref, nullptr);
    readerChanged(ref, remote.objectId);
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_BEST_EFFORT, rw.serviceFlags);
    EXPECT_EQ(0, rw.reliablePair);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("best effort writer"));
    EXPECT_TRUE(calls("reliable writer").empty());
}

TEST_F(PsServiceModifyWriterMatchTest, AReaderWithMulticastLocatorsNeverGetsAFilterIndex)
{
    registerWriterSideFilter();
    struct Case {
        bool multicast;
        uint32_t index;
    };
    const Case cases[] = {{true, PRES_PS_SERVICE_FILTER_INDEX_NONE}, {false, 0u}};
    uint32_t objectId = 0x102;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.multicast);
        PRESPsWriter *w = writer(objectId, false);
        w->writerSideFiltering = 1;
        const MIGRtpsGuid remote = ownGuid(objectId + 5);
        const REDAWeakReference ref = reader(remote, false);
        ASSERT_TRUE(link());
        ASSERT_EQ(PRES_PS_SERVICE_FILTER_INDEX_NONE, record(remote, objectId).filterIndex);
        setReaderFilter(ref, "WRITERSIDE", "x > 1");
        if (c.multicast) {
            addMulticast(ref);
        }
        readerChanged(ref, remote.objectId);
        const PRESPsServiceMatchRW rw = record(remote, objectId);
        EXPECT_NE(nullptr, rw.filterRecord); /* the policy is kept either way */
        EXPECT_EQ(c.index, rw.filterIndex);
        EXPECT_EQ(c.multicast ? 0 : 1, w->filtersInUse);
        setReaderFilter(ref, nullptr, nullptr);
        objectId += 0x100;
    }
}

TEST_F(PsServiceModifyWriterMatchTest, AnEndedMatchKeepsItsFilterAndBegunAgainRefiltersWithTheOldIndex)
{
    registerWriterSideFilter();
    PRESPsWriter *w = writer(0x102, false);
    w->writerSideFiltering = 1;
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, false);
    setReaderFilter(ref, "WRITERSIDE", "x > 1");
    ASSERT_TRUE(link());
    const PRESPsServiceMatchRW linked = record(remote, 0x102);
    ASSERT_EQ(0u, linked.filterIndex);
    ASSERT_EQ(1, w->filtersInUse);

    setReaderPartition(ref, "B");
    readerChanged(ref, remote.objectId);
    const PRESPsServiceMatchRW ended = record(remote, 0x102);
    EXPECT_EQ(0, ended.matched);
    EXPECT_EQ(0u, ended.filterIndex);
    EXPECT_EQ(linked.filterRecord, ended.filterRecord);
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));

    setReaderPartition(ref, nullptr);
    psMatchCalls().clear();
    readerChanged(ref, remote.objectId);
    const PRESPsServiceMatchRW again = record(remote, 0x102);
    EXPECT_EQ(1, again.matched);
    EXPECT_EQ(0u, again.filterIndex);
    EXPECT_EQ(1, w->filtersInUse); /* no second index */
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));
    ASSERT_EQ(1u, psMatchCalls().size());
    EXPECT_EQ(0, psMatchCalls()[0].filterIndex);
    setReaderFilter(ref, nullptr, nullptr);
}

TEST_F(PsServiceModifyWriterMatchTest, AReaderThatLosesItsFilterGivesItsIndexBackAndIsInvalidatedFirst)
{
    registerWriterSideFilter();
    PRESPsWriter *w = writer(0x102, false);
    w->writerSideFiltering = 1;
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, false);
    setReaderFilter(ref, "WRITERSIDE", "x > 1");
    ASSERT_TRUE(link());
    ASSERT_EQ(0u, record(remote, 0x102).filterIndex);
    REDAFastBufferPool *policies = service->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY];
    const int32_t freeBefore = policies->freeTop;

    setReaderFilter(ref, nullptr, nullptr);
    psMatchCalls().clear();
    readerChanged(ref, remote.objectId);
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(PRES_PS_SERVICE_FILTER_INDEX_NONE, rw.filterIndex);
    EXPECT_EQ(nullptr, rw.filterRecord);
    EXPECT_EQ(0, w->filtersInUse);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER));
    EXPECT_EQ(freeBefore + 1, policies->freeTop); /* the policy went back to its pool */
    EXPECT_EQ((std::vector<std::string>{"invalidate best effort writer 207/102", "asserted before: 0"}),
              psModRemovals());
    ASSERT_EQ(1u, psMatchCalls().size());
    EXPECT_EQ((int32_t)PRES_PS_SERVICE_FILTER_INDEX_NONE, psMatchCalls()[0].filterIndex);
    /* Without the index the reader is one of the writer's unfiltered unicast readers. */
    EXPECT_EQ(1, REDAInlineList_getSize(&w->unfilteredUnicastMatches));
}

TEST_F(PsServiceModifyWriterMatchTest, AChangeOfAGoneOrIncompleteReaderChangesNothing)
{
    writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true);
    ASSERT_TRUE(link());
    psMatchCalls().clear();
    REDAWeakReference stale = ref;
    stale.epoch += 3;
    PsModLogCapture log;
    readerChanged(stale, remote.objectId);
    EXPECT_TRUE(log.contains("!goto WR pres psRemoteReader\n")) << log.output();
    EXPECT_FALSE(log.contains("!modifyRemoteReaderInWrrTable\n")) << log.output();
    changeReader(ref, [](PRESPsServiceRemoteReaderRO *, PRESPsServiceRemoteReaderRW *rw) { rw->asserted = 0; });
    setReaderPartition(ref, "B");
    readerChanged(ref, remote.objectId);
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_TRUE(psModRemovals().empty());
    EXPECT_EQ(1, record(remote, 0x102).matched);
    setReaderPartition(ref, nullptr);
}

TEST_F(PsServiceModifyWriterMatchTest, AWriterPartitionChangeEndsOneMatchAndBeginsAnother)
{
    PRESPsWriter *w = writer(0x102, false);
    const MIGRtpsGuid plain = ownGuid(0x207);
    const MIGRtpsGuid inB = ownGuid(0x307);
    const MIGRtpsGuid inC = ownGuid(0x407);
    reader(plain, false);
    setReaderPartition(reader(inB, false), "B");
    setReaderPartition(reader(inC, false), "C");
    ASSERT_TRUE(link());
    ASSERT_EQ(1, w->publicationMatched.currentCount);
    psMatchCalls().clear();

    setPartition(&w->head.partition, "B");
    w->deadlineReschedule = 1;
    PsModLogCapture log;
    writerChanged(writerRef, 0x102);
    EXPECT_EQ(0, w->deadlineReschedule);
    EXPECT_EQ(0, record(plain, 0x102).matched);
    EXPECT_EQ(1, record(inB, 0x102).matched);
    EXPECT_EQ(0, record(inC, 0x102).matched);
    EXPECT_EQ((std::vector<std::string>{"307/0"}), calls("best effort writer"));
    EXPECT_EQ((std::vector<std::string>{"remove best effort writer 207/102"}), psModRemovals());
    EXPECT_EQ(1u, psModCount(log.output(), "ACTIVE_DELETED\n")) << log.output();
    EXPECT_EQ(1u, psModCount(log.output(), "NEW_ACTIVE\n")) << log.output();
    EXPECT_EQ(1, w->publicationMatched.currentCount);
    EXPECT_EQ(0, w->offeredIncompatibleQos.totalCount);

    /* Nothing changed: nothing is re-asserted. */
    psMatchCalls().clear();
    writerChanged(writerRef, 0x102);
    EXPECT_TRUE(psMatchCalls().empty());
    setPartition(&w->head.partition, nullptr);
}

TEST_F(PsServiceModifyWriterMatchTest, AWriterBeingDestroyedOrGoneEndsTheChangeQuietly)
{
    PRESPsWriter *w = writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    reader(remote, true);
    ASSERT_TRUE(link());
    setPartition(&w->head.partition, "B");
    w->endpointEntity.state = 2;
    PsModLogCapture log;
    const PRESPsServiceLinkEventData data = {writerRef, 0x102};
    EXPECT_TRUE(PRESPsService_modifyLocalWriterInWrrTable(service, &data, worker));
    EXPECT_TRUE(log.contains("pres psWriter already destroyed\n")) << log.output();
    EXPECT_EQ(1, record(remote, 0x102).matched);
    w->endpointEntity.state = 1;
    REDAWeakReference stale = writerRef;
    stale.epoch += 5;
    const PRESPsServiceLinkEventData gone = {stale, 0x102};
    EXPECT_TRUE(PRESPsService_modifyLocalWriterInWrrTable(service, &gone, worker));
    EXPECT_TRUE(log.contains("!goto WR pres psWriter\n")) << log.output();
    EXPECT_EQ(1, record(remote, 0x102).matched);
    setPartition(&w->head.partition, nullptr);
}

} // namespace

namespace {

TEST_F(PsServiceModifyWriterMatchTest, AChannelWhoseFilterNoLongerMeetsTheReaderIsTheOnlyOneRemoved)
{
    PRESPsWriter *w = writer(0x102, false);
    setChannels(w, 2, false);
    char low[] = "x < 5";
    char high[] = "x > 10";
    channels[0].filterExpression.value = low;
    channels[1].filterExpression.value = high;
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, false);
    setReaderFilter(ref, "DDSSQL", "x > 20");
    ASSERT_TRUE(link());
    ASSERT_EQ((std::vector<std::string>{"207/1"}), calls("best effort writer"));

    setReaderFilter(ref, "DDSSQL", "x < 3");
    psMatchCalls().clear();
    PsModLogCapture log;
    readerChanged(ref, remote.objectId);
    EXPECT_EQ((std::vector<std::string>{"remove best effort writer 207/202"}), psModRemovals());
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("best effort writer"));
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(1, rw.matched);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_BEST_EFFORT, rw.serviceFlags);
    EXPECT_FALSE(log.contains("liveliness change")) << log.output();

    /* The match ends: only the channel it holds now goes. */
    psModRemovals().clear();
    setReaderPartition(ref, "B");
    readerChanged(ref, remote.objectId);
    EXPECT_EQ((std::vector<std::string>{"remove best effort writer 207/102"}), psModRemovals());
    setReaderPartition(ref, nullptr);
    setReaderFilter(ref, nullptr, nullptr);
}

/* A writer with channels that answers TopicQueries; its TopicQuery session is the one after its channel sessions. */
struct PsModTopicQueryCase {
    int32_t channels;
    bool reliable;
    int32_t topicQuerySession;
};

class PsServiceModifyWriterMatchTopicQueryTest : public PsServiceModifyWriterMatchTest,
                                                 public ::testing::WithParamInterface<PsModTopicQueryCase> {};

/* A match begun by a change of the reader asserts its TopicQuery session as the link does. */
TEST_P(PsServiceModifyWriterMatchTopicQueryTest, OnlyTheSessionAfterTheChannelsIsBegunAsTheTopicQuerySession)
{
    const PsModTopicQueryCase c = GetParam();
    PRESPsWriter *w = writer(0x102, c.reliable);
    setChannels(w, c.channels, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, c.reliable);
    setReaderPartition(ref, "B");
    ASSERT_TRUE(link());
    ASSERT_TRUE(psMatchCalls().empty());
    setReaderPartition(ref, nullptr);
    readerChanged(ref, remote.objectId);
    ASSERT_EQ((size_t)c.topicQuerySession + 1, psMatchCalls().size());
    for (const PsMatchServiceCall &call : psMatchCalls()) {
        SCOPED_TRACE(call.session);
        EXPECT_EQ(c.reliable ? "reliable writer" : "best effort writer", call.service);
        EXPECT_EQ(call.session != c.topicQuerySession, call.firstArgument);
    }
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(1, rw.matched);
    EXPECT_EQ(700 + c.topicQuerySession - 1, rw.remoteReader.slot);
}

INSTANTIATE_TEST_SUITE_P(Channels, PsServiceModifyWriterMatchTopicQueryTest,
                         ::testing::Values(PsModTopicQueryCase{0, false, 1}, PsModTopicQueryCase{1, false, 1},
                                           PsModTopicQueryCase{2, false, 2}, PsModTopicQueryCase{0, true, 1},
                                           PsModTopicQueryCase{2, true, 2}));

} // namespace

namespace {

TEST_F(PsServiceModifyWriterMatchTest, TheStatelessMessageReaderGoesToTheStatelessServiceOnlyOnARemoteReaderChange)
{
    struct Case {
        bool byRemoteReader;
        const char *service;
    };
    const Case cases[] = {{true, "anon writer"}, {false, "best effort writer"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        PRESPsWriter *w = writer(0x000201C3u, false);
        const MIGRtpsGuid remote = ownGuid(0x000201C4u);
        const REDAWeakReference ref = reader(remote, false);
        setReaderPartition(ref, "B");
        ASSERT_TRUE(link());
        ASSERT_EQ(0, record(remote, 0x000201C3u).matched);
        psMatchCalls().clear();
        if (c.byRemoteReader) {
            setReaderPartition(ref, nullptr);
            readerChanged(ref, remote.objectId);
        } else {
            setPartition(&w->head.partition, "B");
            writerChanged(writerRef, 0x000201C3u);
        }
        EXPECT_EQ((std::vector<std::string>{"201c4/0"}), calls(c.service));
        EXPECT_EQ(1u, psMatchCalls().size());
        const PRESPsServiceMatchRW rw = record(remote, 0x000201C3u);
        EXPECT_EQ(1, rw.matched);
        /* Removed again: the pair leaves the service that holds it. */
        psModRemovals().clear();
        setReaderPartition(ref, "C");
        readerChanged(ref, remote.objectId);
        char removal[64];
        snprintf(removal, sizeof(removal), "remove %s 201c4/201c3", c.service);
        EXPECT_EQ((std::vector<std::string>{removal}), psModRemovals());
        setReaderPartition(ref, nullptr);
        setPartition(&w->head.partition, nullptr);
        /* The next row makes the same records again. */
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
        ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = 0x000201C3u;
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
        ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, nullptr));
        REDACursor_finish(cursor);
    }
}

} // namespace

namespace {

TEST_F(PsServiceModifyWriterMatchTest, AWriterThatIsNotEnabledIsPassedOverAndTheOthersAreEvaluated)
{
    PRESPsWriter *first = writer(0x102, true);
    PRESPsWriter *disabled = writer(0x202, true);
    PRESPsWriter *third = writer(0x302, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true);
    ASSERT_TRUE(PRESPsService_linkToLocalWriter(service, &ref, worker));
    disabled->endpointEntity.state = 2;
    setReaderPartition(ref, "B");
    PsModLogCapture log;
    readerChanged(ref, remote.objectId);
    EXPECT_EQ(2u, psModCount(log.output(), "ACTIVE_DELETED\n")) << log.output();
    EXPECT_EQ(0, record(remote, 0x102).matched);
    EXPECT_EQ(1, record(remote, 0x202).matched);
    EXPECT_EQ(0, record(remote, 0x302).matched);
    EXPECT_EQ(0, first->publicationMatched.currentCount);
    EXPECT_EQ(1, disabled->publicationMatched.currentCount);
    EXPECT_EQ(0, third->publicationMatched.currentCount);
    disabled->endpointEntity.state = 1;
    setReaderPartition(ref, nullptr);
}

TEST_F(PsServiceModifyWriterMatchTest, AProtectedMatchWaitingForItsTokensBeginsUnreported)
{
    PRESPsWriter *w = writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true);
    setReaderPartition(ref, "B");
    ASSERT_TRUE(link());
    /* The pair was registered with the crypto plug-in; its tokens are not in yet. */
    auto setCrypto = [&](void *handle) {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = 0x102;
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, rw);
        rw->security.remoteCryptoHandle = (PRESSecurityHandle)handle;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    };
    setCrypto((void *)&remote);
    changeReader(ref, [](PRESPsServiceRemoteReaderRO *ro, PRESPsServiceRemoteReaderRW *) {
        ro->securityInfo.endpointAttributes = 0x08u;
    });
    setReaderPartition(ref, nullptr);
    PsModLogCapture log;
    readerChanged(ref, remote.objectId);
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(0, rw.counted);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    EXPECT_FALSE(log.contains("NEW_ACTIVE")) << log.output();
    EXPECT_EQ(0, w->publicationMatched.currentCount);
    /* Ended before it was reported: nothing to report either. */
    setReaderPartition(ref, "B");
    readerChanged(ref, remote.objectId);
    EXPECT_FALSE(log.contains("liveliness change")) << log.output();
    setCrypto(nullptr);
    setReaderPartition(ref, nullptr);
}

} // namespace

namespace {

/* What the service posted to its generator: the record and the whole event storage. */
struct PsModPosted {
    const QELEventListener *listener;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
};
std::vector<PsModPosted> g_psModPosted;
QELBool psModRecordPost(QELEventGenerator *, const QELNtpTime *, const QELNtpTime *, const QELEventListener *listener,
                        const void *storage, int32_t)
{
    PsModPosted posted;
    posted.listener = listener;
    memcpy(posted.storage, storage, sizeof(posted.storage));
    g_psModPosted.push_back(posted);
    return QEL_TRUE;
}

TEST_F(PsServiceModifyWriterMatchTest, TheModifyEventAWriterChangePostsReachesTheWriterSide)
{
    PRESPsWriter *w = writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    reader(remote, true);
    ASSERT_TRUE(link());
    ASSERT_NE(nullptr, service->facade);
    QELEventGenerator recording = {};
    recording.postEvent = psModRecordPost;
    QELEventGenerator *original = service->facade->eventGenerator;
    service->facade->eventGenerator = &recording;
    g_psModPosted.clear();
    const QELNtpTime due = {5, 0};
    PRESPsService_postModifyLocalEndpointEventI(service, &writerRef, 0x102, &due);
    service->facade->eventGenerator = original;
    ASSERT_EQ(1u, g_psModPosted.size());
    const QELEventListener *listener = g_psModPosted[0].listener;
    ASSERT_EQ(&service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener, listener);
    for (size_t i = sizeof(REDAWeakReference) + 1; i < QEL_EVENT_LISTENER_STORAGE_SIZE; ++i) {
        EXPECT_EQ(0, g_psModPosted[0].storage[i]) << i; /* nothing of the poster's stack rides along */
    }
    setPartition(&w->head.partition, "B");
    PsModLogCapture log;
    const QELNtpTime now = {5, 0};
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    EXPECT_EQ(0, listener->onEvent(listener, &newTime, &newSnooze, &now, &now, &now, g_psModPosted[0].storage, worker));
    EXPECT_EQ(0, record(remote, 0x102).matched);
    EXPECT_EQ(1u, psModCount(log.output(), "ACTIVE_DELETED\n")) << log.output();
    setPartition(&w->head.partition, nullptr);
}

} // namespace

namespace {

/* The programs an SQL-like filter class compiled and not yet finalized. */
int g_psModLivePrograms = 0;

DDS_Long psModProgramCompile(void *, void *, const char *, const char *const *, DDS_Long, DDS_TypeCode *, const char *,
                             void *, DDS_Long *error, void **compiled)
{
    *error = 0;
    *compiled = new int(0);
    ++g_psModLivePrograms;
    return 0;
}

void psModProgramFinalize(void *, void *compiled)
{
    delete (int *)compiled;
    --g_psModLivePrograms;
}

/* The SQL filter is offered its previous program on each change of the reader's filter, yet builds a new one. */
TEST_F(PsServiceModifyWriterMatchTest, AReaderWhoseSqlFilterChangesKeepsOneCompiledProgram)
{
    PRESContentFilterType type = {};
    type.compile = psModProgramCompile;
    type.finalize = psModProgramFinalize;
    int32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "DDSSQL", &type, 0, worker));
    g_psModLivePrograms = 0;
    writer(0x102, false);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, false);
    setReaderFilter(ref, "DDSSQL", "x > 1");
    ASSERT_TRUE(link());
    EXPECT_EQ(1, g_psModLivePrograms);
    for (const char *expression : {"x > 2", "x > 3", "x > 4"}) {
        setReaderFilter(ref, "DDSSQL", expression);
        readerChanged(ref, remote.objectId);
        EXPECT_EQ(1, g_psModLivePrograms) << expression;
    }
    setReaderFilter(ref, nullptr, nullptr);
    readerChanged(ref, remote.objectId);
    EXPECT_EQ(0, g_psModLivePrograms);
}

} // namespace

namespace {

/*
 * A match whose security registration is refused, when it is first linked or when a change of its reader would begin
 * it, did not begin: the next change of the reader that finds the pair compatible begins it and reports it.
 */
class PsServiceModifyWriterMatchRefusedTest : public PsServiceModifyWriterMatchTest,
                                              public ::testing::WithParamInterface<bool> {};

TEST_P(PsServiceModifyWriterMatchRefusedTest, AMatchWhoseSecurityWasRefusedBeginsAtTheNextChange)
{
    const bool refusedAtLink = GetParam();
    PRESPsWriter *w = writer(0x102, true);
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true);
    /* A crypto plug-in while the participant's security is off: every registration is refused. */
    const PRESCryptoPlugin refusing = {};
    if (!refusedAtLink) {
        setReaderPartition(ref, "B");
    }
    participant->cryptoPlugin = refusedAtLink ? &refusing : nullptr;
    PsModLogCapture log;
    ASSERT_TRUE(link());
    if (!refusedAtLink) {
        setReaderPartition(ref, nullptr);
        participant->cryptoPlugin = &refusing;
        readerChanged(ref, remote.objectId);
    }
    participant->cryptoPlugin = nullptr;
    EXPECT_TRUE(log.contains("process match security")) << log.output();
    EXPECT_TRUE(calls("reliable writer").empty());
    EXPECT_EQ(0, w->publicationMatched.currentCount);

    readerChanged(ref, remote.objectId);
    const PRESPsServiceMatchRW rw = record(remote, 0x102);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(1, rw.counted);
    EXPECT_EQ((std::vector<std::string>{"207/0"}), calls("reliable writer"));
    EXPECT_EQ(1u, psModCount(log.output(), "writer liveliness change to NEW_ACTIVE\n")) << log.output();
    EXPECT_EQ(1, w->publicationMatched.currentCount);
}

INSTANTIATE_TEST_SUITE_P(RefusedWhen, PsServiceModifyWriterMatchRefusedTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "AtTheLink" : "AtAChange");
                         });

} // namespace

namespace {

/*
 * The writer's reliable-reader activity counts the readers its reliable service serves, whichever way their match
 * begins or ends: a reliable reader that a delegating writer serves best effort is never one of them.
 */
struct PsModDelegationCase {
    const char *name;
    int32_t delegate;
    int32_t activeWhileMatched;
};

const PsModDelegationCase kPsModDelegationCases[] = {{"ServedReliably", 0, 1}, {"Delegated", 1, 0}};

class PsServiceModifyWriterMatchDelegationTest : public PsServiceModifyWriterMatchTest,
                                                 public ::testing::WithParamInterface<PsModDelegationCase> {};

TEST_P(PsServiceModifyWriterMatchDelegationTest, ReliableReaderActivityCountsOnlyReadersServedReliably)
{
    const PsModDelegationCase &c = GetParam();
    PRESPsWriter *w = writer(0x102, true);
    w->delegateReliability = c.delegate;
    w->durability.kind = 2;
    const MIGRtpsGuid remote = ownGuid(0x207);
    const REDAWeakReference ref = reader(remote, true, 2);
    const auto expectCounts = [&](int32_t matched, int32_t active) {
        EXPECT_EQ(matched, w->publicationMatched.currentCount);
        EXPECT_EQ(active, w->reliableReaderActivity.activeCount);
    };
    ASSERT_TRUE(link());
    expectCounts(1, c.activeWhileMatched);
    setReaderPartition(ref, "B");
    readerChanged(ref, remote.objectId);
    expectCounts(0, 0);
    setReaderPartition(ref, nullptr);
    readerChanged(ref, remote.objectId);
    expectCounts(1, c.activeWhileMatched);
    ASSERT_TRUE(PRESPsService_removeRemoteReaderInWrrTable(service, &remote, worker));
    expectCounts(0, 0);
}

INSTANTIATE_TEST_SUITE_P(Delegation, PsServiceModifyWriterMatchDelegationTest,
                         ::testing::ValuesIn(kPsModDelegationCases),
                         [](const ::testing::TestParamInfo<PsModDelegationCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

#include <algorithm>
#include <tuple>

#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

std::vector<std::string> &psRmCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
QELBool psRmRemoveRemoteWriter(COMMENDReaderService *service, uint32_t readerId, const void *guid, REDAWorker *)
{
    char text[96];
    snprintf(text, sizeof(text), "%s %x/%x", ((const PsMatchFakeReaderService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, readerId);
    psRmCalls().push_back(text);
    return QEL_TRUE;
}
QELBool psRmRemoveRemoteReader(COMMENDWriterService *service, uint32_t writerId, const void *guid, REDAWorker *)
{
    char text[96];
    snprintf(text, sizeof(text), "%s %x/%x", ((const PsMatchFakeWriterService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, writerId);
    psRmCalls().push_back(text);
    return QEL_TRUE;
}

size_t psRmCount(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

using PsRmLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

/* Linked remote endpoints share the local participant's prefix (no remote participant record needed); records of
 * another participant are put in the match tables by hand. */
const MIGRtpsGuidPrefix kPsRmOther = {0x21u, 0x22u, 0x23u};

/* Local endpoints matched with remote endpoints of two participants; the removal events take matches apart. */
class PsServiceRemoveMatchingEndpointsTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.removeRemoteWriter = psRmRemoveRemoteWriter;
        }
        for (PsMatchFakeWriterService *w : {&bew, &srw, &anonw}) {
            w->base.removeRemoteReader = psRmRemoveRemoteReader;
        }
        psRmCalls().clear();
    }
    PRESPsReader *linkedReader(uint32_t objectId, REDAWeakReference *reference)
    {
        PRESPsReader *r = addReader(objectId, true, 0, reference);
        EXPECT_TRUE(PRESPsService_linkToRemoteWriter(service, reference, worker));
        return r;
    }
    /* The match-removal event as a participant's removal posts it, through the installed handler. */
    void removeMatching(const MIGRtpsGuid &guid, int32_t includeParticipantEndpoints)
    {
        PRESPsServiceRemoveMatchingEventData data = {};
        data.guid = guid;
        data.includeBuiltins = includeParticipantEndpoints;
        fire(PRES_PS_SERVICE_EVENT_REMOVE_MATCHING_REMOTE_ENDPOINTS,
             (void *)PRESPsService_onRemoveMatchingRemoteEndpointsListener, &data);
    }
    void fire(int32_t record, void *expected, void *data)
    {
        const QELNtpTime now = {5, 0};
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const QELEventListener *listener = &service->eventListeners[record].listener;
        ASSERT_EQ(expected, (void *)listener->onEvent);
        EXPECT_EQ(0, listener->onEvent(listener, &newTime, &newSnooze, &now, &now, &now, data, worker));
    }
    /* The remote object ids of the records left in a match table, in table order. */
    std::vector<uint32_t> remaining(int32_t table)
    {
        std::vector<uint32_t> out;
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 1, worker);
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            out.push_back(((const PRESPsServiceMatchKey *)REDACursor_getKey(cursor))->remoteGuid[3]);
        }
        REDACursor_finish(cursor);
        return out;
    }
    /* A record put in a match table by hand, as a pair that never became compatible leaves it. */
    void addUnlinkedMatch(int32_t table, const MIGRtpsGuid &remote, uint32_t localId, const REDAWeakReference &local)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, table, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = localId;
        PRESPsServiceMatchRO ro = {};
        ro.localEndpoint = local;
        QELBool existed = QEL_FALSE;
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, &reference, &key, &ro, recordArea);
        ASSERT_NE(nullptr, rw);
        rw->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
        rw->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
};

TEST_F(PsServiceRemoveMatchingEndpointsTest, AParticipantsMatchesGoEachWithItsRemoveLines)
{
    addRemoteWriter(ownGuid(0x102), true, 3);
    addRemoteWriter(ownGuid(0x1002), true, 3);
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *reader = linkedReader(0x107, &readerRef);
    addUnlinkedMatch(PRES_PS_SERVICE_TABLE_READER_MATCHING, {kPsRmOther, 0x102}, 0x107, readerRef);
    ++reader->rrwRecordCount;
    ASSERT_EQ(7, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    ASSERT_EQ(2, reader->subscriptionMatched.currentCount);
    ASSERT_EQ(2, service->readerMatchCount);
    PsRmLogCapture log;
    removeMatching({participant->guid.prefix, 0}, 1);
    EXPECT_EQ((std::vector<uint32_t>{0x102}), remaining(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ(
        (std::vector<std::string>{"reliable reader 102/107", "reliable reader 202/107", "reliable reader 302/107",
                                  "reliable reader 1002/107", "reliable reader 1102/107", "reliable reader 1202/107"}),
        psRmCalls());
    const std::string text = log.output();
    EXPECT_EQ(6u, psRmCount(text, "remove remote 0X1020304,0X5060708,0X90A0B0C,"));
    EXPECT_EQ(1u, psRmCount(text, "remove remote 0X1020304,0X5060708,0X90A0B0C,0X1202, local 0x00000107 in reliable "
                                  "reader service\n"));
    /* One report per pair: its counted record. */
    EXPECT_EQ(2u, psRmCount(text, "reader liveliness change to ACTIVE_DELETED\n"));
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->rrwRecordCount);
    EXPECT_EQ(0, service->readerMatchCount);
}

/*
 * A removal takes the records of a participant by prefix, or, with a zero prefix, of an object id, from match tables
 * of one hash bucket or of a participant's default 32 (the tables hash by the remote GUID, so the records of one
 * removal lie in several buckets).
 */
struct PsRmScopeCase {
    const char *name;
    bool byPrefix;
    uint32_t objectId;
    std::vector<uint32_t> matchesLeft; /* remote object ids, in any order */
    int32_t remoteWritersLeft;
};

void PrintTo(const PsRmScopeCase &c, std::ostream *out)
{
    *out << c.name;
}

class PsServiceRemoveMatchingScopeTest : public PsServiceRemoveMatchingEndpointsTest,
                                         public ::testing::WithParamInterface<std::tuple<PsRmScopeCase, int32_t>> {
protected:
    void customize() override
    {
        property.matchingReaderWriterPairs.hashBuckets = std::get<1>(GetParam());
        property.matchingWriterReaderPairs.hashBuckets = std::get<1>(GetParam());
    }
};

TEST_P(PsServiceRemoveMatchingScopeTest, TheRecordsOfTheRemovalGoAndNoOthers)
{
    const PsRmScopeCase &c = std::get<0>(GetParam());
    addRemoteWriter(ownGuid(0x102), true);
    addRemoteWriter(ownGuid(0x202), true);
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *reader = linkedReader(0x107, &readerRef);
    addUnlinkedMatch(PRES_PS_SERVICE_TABLE_READER_MATCHING, {kPsRmOther, 0x102}, 0x107, readerRef);
    ++reader->rrwRecordCount;
    ASSERT_EQ(3, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    const MIGRtpsGuidPrefix zero = {0, 0, 0};
    removeMatching({c.byPrefix ? participant->guid.prefix : zero, c.objectId}, 1);
    std::vector<uint32_t> left = remaining(PRES_PS_SERVICE_TABLE_READER_MATCHING);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(c.matchesLeft, left);
    EXPECT_EQ(c.remoteWritersLeft, records(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
    EXPECT_EQ((int32_t)c.matchesLeft.size(), reader->rrwRecordCount);
}

const PsRmScopeCase kPsRmScopeCases[] = {
    /* the participant's remote records were deleted by the caller already; only matches go here */
    {"ByPrefix", true, 0, {0x102}, 2},
    {"ByObjectIdOfEveryParticipant", false, 0x102, {0x202}, 1},
    {"ByAnotherObjectId", false, 0x202, {0x102, 0x102}, 1},
};

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoveMatchingScopeTest,
                         ::testing::Combine(::testing::ValuesIn(kPsRmScopeCases), ::testing::Values(1, 32)),
                         [](const ::testing::TestParamInfo<std::tuple<PsRmScopeCase, int32_t>> &info) {
                             return std::string(std::get<0>(info.param).name) + "In" +
                                    std::to_string(std::get<1>(info.param)) + "Buckets";
                         });

/* The remote participant's announcement and stateless message endpoints keep their matches unless asked. */
class PsServiceRemoveMatchingBuiltinTest : public PsServiceRemoveMatchingEndpointsTest,
                                           public ::testing::WithParamInterface<int32_t> {};

TEST_P(PsServiceRemoveMatchingBuiltinTest, DiscoveryEndpointsStayUnlessIncluded)
{
    const int32_t include = GetParam();
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsWriter *writer = addWriter(0x1C2, true, 0, &writerRef);
    PRESPsReader *reader = addReader(0x1C7, true, 0, &readerRef);
    for (uint32_t id : {0x000100C7u, 0x000201C4u, 0x00000307u}) {
        addUnlinkedMatch(PRES_PS_SERVICE_TABLE_WRITER_MATCHING, {kPsRmOther, id}, 0x1C2, writerRef);
    }
    for (uint32_t id : {0x000100C2u, 0x000201C3u, 0x00000302u}) {
        addUnlinkedMatch(PRES_PS_SERVICE_TABLE_READER_MATCHING, {kPsRmOther, id}, 0x1C7, readerRef);
    }
    reader->rrwRecordCount = 3;
    removeMatching({kPsRmOther, 0}, include);
    if (include != 0) {
        EXPECT_TRUE(remaining(PRES_PS_SERVICE_TABLE_WRITER_MATCHING).empty());
        EXPECT_TRUE(remaining(PRES_PS_SERVICE_TABLE_READER_MATCHING).empty());
        EXPECT_EQ(0, reader->rrwRecordCount);
    } else {
        EXPECT_EQ((std::vector<uint32_t>{0x000100C7u, 0x000201C4u}), remaining(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
        EXPECT_EQ((std::vector<uint32_t>{0x000100C2u, 0x000201C3u}), remaining(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        EXPECT_EQ(2, reader->rrwRecordCount);
    }
    EXPECT_TRUE(psRmCalls().empty()); /* never linked: no service knew the pairs */
    releaseWriter(writer);
}

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoveMatchingBuiltinTest, ::testing::Values(0, 1));

/* A local endpoint being deleted has the remote endpoint taken out of its services but keeps its records. */
struct PsRmDeletingCase {
    const char *name;
    bool writerSide;
    int32_t state;
};

class PsServiceRemoveMatchingDeletingTest : public PsServiceRemoveMatchingEndpointsTest,
                                            public ::testing::WithParamInterface<PsRmDeletingCase> {};

TEST_P(PsServiceRemoveMatchingDeletingTest, ALocalEndpointBeingDeletedKeepsItsRecord)
{
    const PsRmDeletingCase &c = GetParam();
    PRESPsWriter *writer = nullptr;
    int32_t table = PRES_PS_SERVICE_TABLE_READER_MATCHING;
    if (c.writerSide) {
        REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
        writer = addWriter(0x102, true, 0, &writerRef);
        addRemoteReader(ownGuid(0x307), true);
        ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &writerRef, worker));
        writer->endpointEntity.state = c.state;
        table = PRES_PS_SERVICE_TABLE_WRITER_MATCHING;
    } else {
        addRemoteWriter(ownGuid(0x302), true);
        REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
        linkedReader(0x107, &readerRef)->endpointEntity.state = c.state;
    }
    ASSERT_EQ(1, records(table));
    removeMatching({participant->guid.prefix, 0}, 1);
    EXPECT_EQ(1, records(table));
    EXPECT_EQ(c.writerSide ? std::vector<std::string>{"reliable writer 307/102"}
                           : std::vector<std::string>{"reliable reader 302/107"},
              psRmCalls());
    if (writer != nullptr) {
        const uint32_t key[2] = {0x08u, 0x102u};
        PRESPsService_remoteAllFilteredwrrRecord(service, key, worker);
        releaseWriter(writer);
    }
}

const PsRmDeletingCase kPsRmDeletingCases[] = {
    {"WriterDeleting", true, 2},
    {"WriterDestroyed", true, 3},
    {"ReaderDeleting", false, 2},
    {"ReaderDestroyed", false, 3},
};

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoveMatchingDeletingTest, ::testing::ValuesIn(kPsRmDeletingCases),
                         [](const ::testing::TestParamInfo<PsRmDeletingCase> &info) {
                             return std::string(info.param.name);
                         });

/* One removed endpoint's event: its kind decides which side's matches go; a disabled service does nothing. */
struct PsRmEndpointCase {
    const char *name;
    bool enabled;
    bool reader;
    int32_t writerMatchesLeft;
    int32_t readerMatchesLeft;
};

class PsServiceRemoveEndpointEventTest : public PsServiceRemoveMatchingEndpointsTest,
                                         public ::testing::WithParamInterface<PsRmEndpointCase> {};

TEST_P(PsServiceRemoveEndpointEventTest, TheEndpointsMatchesGo)
{
    const PsRmEndpointCase &c = GetParam();
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsWriter *writer = addWriter(0x102, true, 0, &writerRef);
    addRemoteReader(ownGuid(0x307), true);
    ASSERT_TRUE(PRESPsService_linkToRemoteReader(service, &writerRef, worker));
    addRemoteWriter(ownGuid(0x302), true, 2);
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    linkedReader(0x107, &readerRef);
    ASSERT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    ASSERT_EQ(2, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    PRESPsServiceRemoveEventData data = {};
    data.guid = ownGuid(c.reader ? 0x307 : 0x302);
    data.entityKind = data.guid.objectId & 0xFFu;
    data.sequenceNumberCount = c.reader ? 0 : 2;
    service->enabled = c.enabled ? 1 : 0;
    fire(PRES_PS_SERVICE_EVENT_REMOVE_REMOTE_ENDPOINT, (void *)PRESPsService_onRemoveRemoteEndpointInMatchingTableEvent,
         &data);
    service->enabled = 1;
    EXPECT_EQ(c.writerMatchesLeft, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ(c.readerMatchesLeft, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    const uint32_t key[2] = {0x08u, 0x102u};
    PRESPsService_remoteAllFilteredwrrRecord(service, key, worker);
    releaseWriter(writer);
}

const PsRmEndpointCase kPsRmEndpointCases[] = {
    {"RemoteReader", true, true, 0, 2},
    {"RemoteWriterEverySession", true, false, 1, 0},
    {"ServiceDisabled", false, false, 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoveEndpointEventTest, ::testing::ValuesIn(kPsRmEndpointCases),
                         [](const ::testing::TestParamInfo<PsRmEndpointCase> &info) {
                             return std::string(info.param.name);
                         });

/* The last writer a reader awaited historical data from goes with its participant: the wait ends. */
class PsServiceRemoveMatchingHistoricalTest : public PsServiceRemoveMatchingEndpointsTest,
                                              public ::testing::WithParamInterface<bool> {};

TEST_P(PsServiceRemoveMatchingHistoricalTest, TheWaitForHistoricalDataEndsWithTheParticipant)
{
    const bool completed = GetParam();
    addRemoteWriter(ownGuid(0x102), true);
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *reader = linkedReader(0x107, &readerRef);
    ASSERT_EQ(1, reader->pendingHistoricalCount);
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, semaphore);
    reader->historicalDataSemaphore = semaphore;
    if (completed) {
        /* What reception leaves once the writer's announced data is committed. */
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
        ASSERT_TRUE(REDACursor_gotoTop(cursor) && REDACursor_gotoNext(cursor));
        PRESPsServiceMatchRW *m = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, m);
        m->historicalSn = {0, 5};
        m->committedSn = {0, 6};
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        reader->pendingHistoricalCount = 0;
    }
    removeMatching({participant->guid.prefix, 0}, 1);
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(!completed, QELOsapiSemaphore_take(semaphore, &none) == QEL_OSAPI_SEMAPHORE_STATUS_OK);
    reader->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
}

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoveMatchingHistoricalTest, ::testing::Bool());

} // namespace

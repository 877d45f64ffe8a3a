#include "pres/psservice/PsServiceMatchFixture.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "reda/FastBufferPool.h"

namespace {

/* Every removal the protocol services were told, as "service remote/local". */
std::vector<std::string> &psRrRemovals()
{
    static std::vector<std::string> calls;
    return calls;
}
QELBool psRrRemoveRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId, const void *guid, REDAWorker *)
{
    char text[96];
    snprintf(text, sizeof(text), "%s %x/%x", ((const PsMatchFakeWriterService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, writerObjectId);
    psRrRemovals().push_back(text);
    return QEL_TRUE;
}

size_t psRrCount(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

using PsRrLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

/* Local writers linked with a remote reader by the link; the removal of the reader that went. */
class PsServiceRemoteReaderRemoveTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (PsMatchFakeWriterService *w : {&bew, &srw, &anonw}) {
            w->base.removeRemoteReader = psRrRemoveRemoteReader;
        }
        psRrRemovals().clear();
        remote = ownGuid(0x307);
        remoteRef = addRemoteReader(remote, true);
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
    PRESPsWriter *linked(uint32_t objectId, bool reliable, int32_t channels = 0)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsWriter *w = addWriter(objectId, reliable, 0, &reference);
        writers.push_back(w);
        if (channels > 0) {
            setChannels(w, channels, false);
        }
        EXPECT_TRUE(PRESPsService_linkToRemoteReader(service, &reference, worker));
        return w;
    }
    /* Applies f to the live record of the pair. */
    template <typename F>
    void withMatch(uint32_t writerId, F f)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = writerId;
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
        PRESPsServiceMatchRW *rw = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, rw);
        f(rw);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    QELBool remove() { return PRESPsService_removeRemoteReaderInWrrTable(service, &remote, worker); }

    MIGRtpsGuid remote = {};
    REDAWeakReference remoteRef = REDA_WEAK_REFERENCE_INITIALIZER;
    std::vector<PRESPsWriter *> writers;
};

TEST_F(PsServiceRemoteReaderRemoveTest, EveryWriterMatchIsUnlinkedReportedAndRemoved)
{
    PRESPsWriter *a = linked(0x102, true);
    PRESPsWriter *b = linked(0x202, true);
    ASSERT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    ASSERT_EQ(2, service->writerMatchCount);
    PsRrLogCapture log;
    ASSERT_TRUE(remove());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ((std::vector<std::string>{"reliable writer 307/102", "reliable writer 307/202"}), psRrRemovals());
    for (PRESPsWriter *w : {a, b}) {
        EXPECT_EQ(0, w->publicationMatched.currentCount);
        EXPECT_EQ(1, w->publicationMatched.totalCount);
    }
    EXPECT_EQ(0, service->writerMatchCount);
    EXPECT_EQ(2u, psRrCount(log.output(), "writer liveliness change to ACTIVE_DELETED\n"));
    EXPECT_TRUE(log.contains("remove remote 0X1020304,0X5060708,0X90A0B0C,0X307, local 0x00000102 in reliable "
                             "writer service\n"));
    /* A reader already gone is nothing to remove. */
    psRrRemovals().clear();
    EXPECT_TRUE(remove());
    EXPECT_TRUE(psRrRemovals().empty());
    EXPECT_EQ(0, service->writerMatchCount);
}

TEST_F(PsServiceRemoteReaderRemoveTest, AReaderFilteredOutOfAChannelIsRemovedOnlyFromTheOthers)
{
    linked(0x102, true, 2);
    withMatch(0x102, [&](PRESPsServiceMatchRW *m) {
        uint32_t *buffer = (uint32_t *)REDAFastBufferPool_getBuffer(
            service->pools[PRES_PS_SERVICE_POOL_LOCATOR_FILTER_MATCH_STATUS], 0);
        ASSERT_NE(nullptr, buffer);
        buffer[0] = 1;
        buffer[PRES_PS_SERVICE_MATCH_FILTER_STRIDE] = 0;
        m->sessionFilters.buffer = buffer;
        m->sessionFilters.length = 2;
        m->sessionFilters.maximum = 2;
    });
    ASSERT_TRUE(remove());
    EXPECT_EQ((std::vector<std::string>{"reliable writer 307/102"}), psRrRemovals());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
}

/* How a pair ended before the removal decides its report; a pair never reported is removed silently. */
struct PsRrReportCase {
    const char *name;
    int32_t state;
    bool counted;
    const char *line; /* expected transition line, or null */
    int32_t currentAfter;
};

class PsServiceRemoteReaderRemoveReportTest : public PsServiceRemoteReaderRemoveTest,
                                              public ::testing::WithParamInterface<PsRrReportCase> {};

TEST_P(PsServiceRemoteReaderRemoveReportTest, TheRemovalReportsByTheStateItEnds)
{
    const PsRrReportCase &c = GetParam();
    PRESPsWriter *w = linked(0x102, true);
    withMatch(0x102, [&](PRESPsServiceMatchRW *m) {
        m->state = c.state;
        m->counted = c.counted ? 1 : 0;
    });
    if (c.state != PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        /* What the inactivity left in the writer's status. */
        PRESPsService_updatePublicationMatchedStatus(service, w, &remote, QEL_TRUE,
                                                     PRES_PS_SERVICE_MATCH_BECAME_INACTIVE, worker);
    }
    PsRrLogCapture log;
    ASSERT_TRUE(remove());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    const std::string text = log.output();
    EXPECT_EQ(c.line != nullptr ? 1u : 0u, psRrCount(text, "writer liveliness change to "));
    if (c.line != nullptr) {
        EXPECT_EQ(1u, psRrCount(text, c.line));
    }
    EXPECT_EQ(c.currentAfter, w->publicationMatched.currentCount);
    EXPECT_EQ(0, service->writerMatchCount);
}

const PsRrReportCase kPsRrReportCases[] = {
    {"Active", PRES_PS_SERVICE_MATCH_STATE_ACTIVE, true, "ACTIVE_DELETED\n", 0},
    {"Inactive", PRES_PS_SERVICE_MATCH_STATE_INACTIVE, true, "INACTIVE_DROPPED\n", 0},
    {"NeverReported", PRES_PS_SERVICE_MATCH_STATE_ACTIVE, false, nullptr, 1},
};

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoteReaderRemoveReportTest, ::testing::ValuesIn(kPsRrReportCases),
                         [](const ::testing::TestParamInfo<PsRrReportCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PsServiceRemoteReaderRemoveTest, AMatchWhoseWriterIsGoneIsRemovedAndTheWalkGoesOn)
{
    PRESPsWriter *gone = linked(0x102, true);
    linked(0x202, true);
    ASSERT_EQ(2, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    {
        const uint32_t key[2] = {0x08u, 0x102u};
        PRESPsService_remoteAllFilteredwrrRecord(service, key, worker);
        PRESPsService_removeWriterFilteredTypeRecords(service, key, worker);
        releaseWriter(gone);
        writers.erase(writers.begin());
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, key));
        ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, nullptr));
        REDACursor_finish(cursor);
    }
    ASSERT_TRUE(remove());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ((std::vector<std::string>{"reliable writer 307/202"}), psRrRemovals());
    EXPECT_EQ(0, service->writerMatchCount);
}

/* A writer being deleted has the reader taken out of its services, but keeps the record for its own destruction. */
class PsServiceRemoteReaderRemoveDeletingTest : public PsServiceRemoteReaderRemoveTest,
                                                public ::testing::WithParamInterface<int32_t> {};

TEST_P(PsServiceRemoteReaderRemoveDeletingTest, AWriterBeingDeletedKeepsItsRecord)
{
    PRESPsWriter *w = linked(0x102, true);
    w->endpointEntity.state = GetParam();
    ASSERT_TRUE(remove());
    EXPECT_EQ((std::vector<std::string>{"reliable writer 307/102"}), psRrRemovals());
    EXPECT_EQ(1, records(PRES_PS_SERVICE_TABLE_WRITER_MATCHING));
    EXPECT_EQ(1, w->publicationMatched.currentCount);
    w->endpointEntity.state = 1;
}

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoteReaderRemoveDeletingTest, ::testing::Values(2, 3));

} // namespace

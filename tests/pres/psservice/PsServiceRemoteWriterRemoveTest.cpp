#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

std::vector<std::string> &psRemoveCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

QELBool psRemoveRemoteWriter(COMMENDReaderService *service, uint32_t readerId, const void *guid, REDAWorker *)
{
    char text[64];
    snprintf(text, sizeof(text), "%s %x/%x", ((const PsMatchFakeReaderService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, readerId);
    psRemoveCalls().push_back(text);
    return QEL_TRUE;
}

/* Readers linked with remote writers by the link; the removal of a writer that went. */
class PsServiceRemoteWriterRemoveTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.removeRemoteWriter = psRemoveRemoteWriter;
        }
        psRemoveCalls().clear();
        remote = ownGuid(0x202);
    }
    PRESPsReader *linked(uint32_t readerId, bool reliable)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsReader *r = addReader(readerId, reliable, 0, &reference);
        EXPECT_TRUE(PRESPsService_linkToRemoteWriter(service, &reference, worker));
        return r;
    }
    QELBool remove(int32_t sessions)
    {
        const QELNtpTime now = {10, 0};
        return PRESPsService_removeRemoteWriterInRrwTable(service, &remote, &now, sessions, worker);
    }
    PRESPsServiceMatchRW *liveMatch(uint32_t readerId)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = readerId;
        PRESPsServiceMatchRW *rw = nullptr;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
            rw = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            REDACursor_finishReadWriteArea(cursor);
        }
        REDACursor_finish(cursor);
        return rw;
    }

    MIGRtpsGuid remote = {};
};

TEST_F(PsServiceRemoteWriterRemoveTest, EverySessionOfEveryReaderIsRemovedAndThePairReportedOnce)
{
    addRemoteWriter(remote, true, 3);
    PRESPsReader *a = linked(0x107, true);
    PRESPsReader *b = linked(0x207, false);
    ASSERT_EQ(6, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    ASSERT_EQ(2, service->readerMatchCount);
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
    ASSERT_TRUE(remove(3));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202/107", "best effort reader 202/207",
                                        "reliable reader 302/107", "best effort reader 302/207",
                                        "reliable reader 402/107", "best effort reader 402/207"}),
              psRemoveCalls());
    for (PRESPsReader *r : {a, b}) {
        EXPECT_EQ(0, r->rrwRecordCount);
        EXPECT_EQ(0, r->subscriptionMatched.currentCount);
        EXPECT_EQ(1, r->subscriptionMatched.totalCount);
    }
    EXPECT_EQ(0, service->readerMatchCount);
    EXPECT_TRUE(log.contains("remove remote 0X1020304,0X5060708,0X90A0B0C,0X402, local 0x00000107 in reliable "
                             "reader service\n"));
    const std::string text = log.output();
    const std::string deleted = "reader liveliness change to ACTIVE_DELETED\n";
    const size_t first = text.find(deleted);
    ASSERT_NE(std::string::npos, first);
    const size_t second = text.find(deleted, first + 1);
    ASSERT_NE(std::string::npos, second); /* one per reader */
    EXPECT_EQ(std::string::npos, text.find(deleted, second + 1));
    /* A writer already gone is nothing to remove. */
    psRemoveCalls().clear();
    EXPECT_TRUE(remove(3));
    EXPECT_TRUE(psRemoveCalls().empty());
}

/* Removal of a writer that still owed historical data releases the wait; one that delivered it changes nothing. */
struct PsRemoveHistoricalCase {
    const char *name;
    bool completed;
    int32_t countAfter;
    bool given;
};

class PsServiceRemoteWriterRemoveHistoricalTest : public PsServiceRemoteWriterRemoveTest,
                                                  public ::testing::WithParamInterface<PsRemoveHistoricalCase> {};

TEST_P(PsServiceRemoteWriterRemoveHistoricalTest, TheWaitForHistoricalDataEndsWithTheWriter)
{
    const PsRemoveHistoricalCase &c = GetParam();
    addRemoteWriter(remote, true);
    PRESPsReader *r = linked(0x107, true);
    ASSERT_EQ(1, r->pendingHistoricalCount);
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, semaphore);
    r->historicalDataSemaphore = semaphore;
    if (c.completed) {
        /* What reception leaves once the writer's announced data is committed. */
        PRESPsServiceMatchRW *m = liveMatch(0x107);
        ASSERT_NE(nullptr, m);
        m->historicalSn = {0, 5};
        m->committedSn = {0, 6};
        r->pendingHistoricalCount = 0;
    }
    ASSERT_TRUE(remove(1));
    EXPECT_EQ(c.countAfter, r->pendingHistoricalCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(c.given, QELOsapiSemaphore_take(semaphore, &none) == QEL_OSAPI_SEMAPHORE_STATUS_OK);
    r->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
}

const PsRemoveHistoricalCase kPsRemoveHistoricalCases[] = {
    {"BeforeItsDataCompleted", false, 0, true},
    {"AfterItsDataCompleted", true, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Removal, PsServiceRemoteWriterRemoveHistoricalTest,
                         ::testing::ValuesIn(kPsRemoveHistoricalCases),
                         [](const ::testing::TestParamInfo<PsRemoveHistoricalCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

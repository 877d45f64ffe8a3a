#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceMatchFixture.h"
#include "pres/psservice/PsServiceModifyMatch.h"

namespace {

std::vector<std::string> &psLrmRemovals()
{
    static std::vector<std::string> removals;
    return removals;
}

QELBool psLrmRemoveRemoteWriter(COMMENDReaderService *service, uint32_t readerId, const void *guid, REDAWorker *)
{
    char text[64];
    snprintf(text, sizeof(text), "%s %x/%x", ((const PsMatchFakeReaderService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId, readerId);
    psLrmRemovals().push_back(text);
    return QEL_TRUE;
}

using PsLrmLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

size_t psLrmCount(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

/* A local reader linked with a remote writer by the link, then the reader's own QoS changed by hand. */
class PsServiceModifyLocalReaderTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.removeRemoteWriter = psLrmRemoveRemoteWriter;
        }
        psLrmRemovals().clear();
        remote = ownGuid(0x202);
    }
    void TearDown() override
    {
        if (reader != nullptr) {
            setPartition(nullptr);
        }
        PsServiceMatchFixture::TearDown();
    }
    void linkedReader(int32_t channels = 1)
    {
        reader = addReader(0x107, true, 0, &readerRef);
        writerRef = addRemoteWriter(remote, true, channels);
        ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
        ASSERT_EQ(1, reader->subscriptionMatched.currentCount);
        psMatchCalls().clear();
    }
    /* The modify-local-endpoint event of the reader as its QoS change posts it: its kind octet only. */
    void readerChanged()
    {
        PRESPsServiceLinkEventData data;
        memset(&data, 0, sizeof(data));
        data.remoteEndpoint = readerRef;
        *(uint8_t *)&data.objectId = 0x07;
        const QELNtpTime now = {5, 0};
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const QELEventListener *listener =
            &service->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT].listener;
        ASSERT_EQ(PRESPsService_onModifyLocalEndpointInMatchingTableEvent, listener->onEvent);
        EXPECT_EQ(0, listener->onEvent(listener, &newTime, &newSnooze, &now, &now, &now, &data, worker));
    }
    QELBool modify()
    {
        const PRESPsServiceLinkEventData data = {readerRef, 0x107};
        const QELNtpTime now = {5, 0};
        return PRESPsService_modifyLocalReaderInRrwTable(service, &data, &now, worker);
    }
    void setPartition(const char *name)
    {
        REDAWeakReference *reference = &reader->head.partition;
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
    int32_t linkedCount()
    {
        PRESPsServiceRemoteWriterRW rw = {};
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remote));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &rw, (int32_t)sizeof(rw), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return rw.matchedReaderCount;
    }
    MIGRtpsGuid channel(int32_t i) const
    {
        MIGRtpsGuid g = remote;
        g.objectId += 256u * (uint32_t)i;
        return g;
    }
    /* The live record of a channel, for what reception or liveliness would have left in it. */
    template <typename F>
    void changeMatch(int32_t i, F f)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
        ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
        PRESPsServiceMatchKey key = {};
        const MIGRtpsGuid g = channel(i);
        memcpy(key.remoteGuid, &g, sizeof(key.remoteGuid));
        key.localObjectId = 0x107;
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
        f(cursor);
        REDACursor_finish(cursor);
    }

    MIGRtpsGuid remote = {};
    PRESPsReader *reader = nullptr;
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
};

/* How a reader's change ends its two-channel match, and what it hears. */
struct PsLrmEndCase {
    const char *name;
    const char *partition;     /* the reader's partition after the change */
    int32_t durability;        /* the reader's requested durability after the change */
    int32_t stateBefore;       /* both channels' state before the change */
    int32_t incompatibleCount; /* requested incompatible QoS raised */
    int32_t lastPolicyId;
    const char *transition;
};

const PsLrmEndCase kPsLrmEndCases[] = {
    {"PartitionChanged", "B", 0, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 0, 0, "ACTIVE_DELETED"},
    {"StrongerDurabilityRequested", nullptr, 1, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 1, 2, "ACTIVE_DELETED"},
    {"InactiveWriterLeftThePartition", "B", 0, PRES_PS_SERVICE_MATCH_STATE_INACTIVE, 0, 0, "INACTIVE_DROPPED"},
};

class PsServiceModifyLocalReaderEndTest : public PsServiceModifyLocalReaderTest,
                                          public ::testing::WithParamInterface<PsLrmEndCase> {};

TEST_P(PsServiceModifyLocalReaderEndTest, EveryChannelEndsAndThePairIsReportedOnce)
{
    const PsLrmEndCase &c = GetParam();
    linkedReader(2);
    ASSERT_EQ(2, linkedCount());
    ASSERT_EQ(2, activeCount(remote));
    if (c.stateBefore != PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        for (int32_t i = 0; i < 2; ++i) {
            changeMatch(i, [&](REDACursor *cursor) {
                ((PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr))->state = c.stateBefore;
                REDACursor_finishReadWriteArea(cursor);
            });
        }
    }
    setPartition(c.partition);
    reader->qos.durability.kind = c.durability;
    PsLrmLogCapture log;
    readerChanged();
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202/107", "reliable reader 302/107"}), psLrmRemovals());
    EXPECT_TRUE(log.contains("remove remote 0X1020304,0X5060708,0X90A0B0C,0X302, local 0x00000107 in reliable "
                             "reader service\n"));
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(i), 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
        EXPECT_EQ(0, rw.matched);
        EXPECT_EQ(0u, rw.serviceFlags);
        EXPECT_EQ(0, rw.counted);
        EXPECT_EQ(0, REDAInlineList_getSize(&rw.remoteWriterQueues));
        EXPECT_EQ(nullptr, rw.collatorQueueState);
    }
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1u, psLrmCount(log.output(), "reader liveliness change to " + std::string(c.transition) + "\n"));
    EXPECT_EQ(0u, psLrmCount(log.output(), "NEW ACTIVE"));
    EXPECT_EQ(c.incompatibleCount, reader->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(c.lastPolicyId, reader->requestedIncompatibleQos.lastPolicyId);
    EXPECT_EQ(c.incompatibleCount != 0, (reader->endpointEntity.statusCondition.activeStatuses & 0x40u) != 0);
    if (c.incompatibleCount != 0) {
        /* The incompatibility is heard before the match is reported gone. */
        EXPECT_LT(log.output().find("durability"), log.output().find("liveliness change"));
    }
    /* Only linked channels counted the reader. */
    EXPECT_EQ(c.stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE ? 0 : 2, linkedCount());
    if (c.stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        EXPECT_EQ(0, activeCount(remote)) << "an ended pair still holds its writer alive";
    }
    /* A pair that stays incompatible is neither ended again nor raised again. */
    psLrmRemovals().clear();
    PsLrmLogCapture again;
    readerChanged();
    EXPECT_TRUE(psLrmRemovals().empty());
    EXPECT_EQ(c.incompatibleCount, reader->requestedIncompatibleQos.totalCount);
    EXPECT_FALSE(again.contains("liveliness change"));
}

INSTANTIATE_TEST_SUITE_P(Ends, PsServiceModifyLocalReaderEndTest, ::testing::ValuesIn(kPsLrmEndCases),
                         [](const ::testing::TestParamInfo<PsLrmEndCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PsServiceModifyLocalReaderTest, ARestoredReaderBeginsEveryChannelAgainAndReportsNewActiveOnce)
{
    linkedReader(2);
    setPartition("B");
    readerChanged();
    ASSERT_EQ(0, reader->subscriptionMatched.currentCount);
    ASSERT_EQ(0, linkedCount());
    setPartition(nullptr);
    PsLrmLogCapture log;
    readerChanged();
    EXPECT_EQ((std::vector<std::string>{"202/0", "302/0"}), calls("reliable reader"));
    EXPECT_EQ(1u, psLrmCount(log.output(), "reader liveliness change to NEW ACTIVE\n"));
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(2, reader->subscriptionMatched.totalCount);
    EXPECT_EQ(2, linkedCount());
    EXPECT_EQ(2, activeCount(remote));
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(i), 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_RELIABLE, rw.serviceFlags);
        /* One counted record per pair: the first channel begun. */
        EXPECT_EQ(i == 0 ? 1 : 0, rw.counted);
    }
    /* A change that keeps the pair compatible touches nothing. */
    psMatchCalls().clear();
    psLrmRemovals().clear();
    PsLrmLogCapture unchanged;
    readerChanged();
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_TRUE(psLrmRemovals().empty());
    EXPECT_FALSE(unchanged.contains("liveliness change"));
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(2, linkedCount());
}

/* A reader's filter change that moves which channels of a filtering writer it hears, and what the pair counts. */
struct PsLrmChannelMoveCase {
    const char *name;
    const char *before; /* the reader's filter at the link */
    const char *after;  /* and after its change */
    int32_t activeBefore[2];
    int32_t activeAfter[2];
};

const PsLrmChannelMoveCase kPsLrmChannelMoveCases[] = {
    {"AChannelJoins", "x > 5", "x > 0", {1, 0}, {1, 1}},
    {"TheFirstChannelLeaves", "x > 0", "x < 2", {1, 1}, {0, 1}},
    {"TheHeardChannelMoves", "x > 5", "x < 2", {1, 0}, {0, 1}},
};

class PsServiceModifyLocalReaderChannelMoveTest : public PsServiceModifyLocalReaderTest,
                                                  public ::testing::WithParamInterface<PsLrmChannelMoveCase> {};

TEST_P(PsServiceModifyLocalReaderChannelMoveTest, ThePairStaysCountedOnceUntilItsWriterGoes)
{
    const PsLrmChannelMoveCase &c = GetParam();
    PRESPsReaderContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    char className[] = "DDSSQL";
    char expression[16];
    snprintf(expression, sizeof(expression), "%s", c.before);
    filter.property.filterClassName = className;
    filter.property.filterExpression = expression;
    reader = addReader(0x107, true, 0, &readerRef);
    reader->contentFilterPolicy = &filter;
    writerRef = addRemoteWriter(remote, true, 2);
    setTwoFilteredChannels(remote, true, className);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    const auto expectChannels = [&](const int32_t(&active)[2]) {
        int32_t counted = 0;
        for (int32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            PRESPsServiceMatchRW rw;
            ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, channel(i), 0x107, &rw));
            EXPECT_EQ(active[i] != 0, rw.state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE);
            counted += rw.counted;
        }
        EXPECT_EQ(1, counted) << "one counted record per pair";
        EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    };
    expectChannels(c.activeBefore);
    snprintf(expression, sizeof(expression), "%s", c.after);
    PsLrmLogCapture log;
    readerChanged();
    expectChannels(c.activeAfter);
    EXPECT_FALSE(log.contains("liveliness change")) << "the pair itself did not change";
    const QELNtpTime now = {6, 0};
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &remote, &now, 2, worker));
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->subscriptionMatched.totalCount);
    EXPECT_EQ(0, reader->livelinessChanged.activeCount);
    setRemoteWriterLocatorFilters(remote, nullptr, 0, "");
    reader->contentFilterPolicy = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Moves, PsServiceModifyLocalReaderChannelMoveTest, ::testing::ValuesIn(kPsLrmChannelMoveCases),
                         [](const ::testing::TestParamInfo<PsLrmChannelMoveCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PsServiceModifyLocalReaderTest, APendingDeadlineIsRescheduledOnce)
{
    linkedReader();
    reader->head.deadlinePeriod = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    reader->deadlineReschedule = 1;
    const uint32_t epoch = reader->deadlineEpoch;
    readerChanged();
    EXPECT_EQ(0, reader->deadlineReschedule);
    EXPECT_EQ(epoch + 1, reader->deadlineEpoch);
    readerChanged();
    EXPECT_EQ(epoch + 1, reader->deadlineEpoch);
    /* The match itself did not change. */
    EXPECT_TRUE(psLrmRemovals().empty());
    EXPECT_TRUE(psMatchCalls().empty());
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
}

TEST_F(PsServiceModifyLocalReaderTest, ARemoteWriterWithoutARecordIsNotConsidered)
{
    linkedReader();
    /* Discovered after the link, on the reader's topic and compatible: only linking makes its records. */
    const MIGRtpsGuid later = ownGuid(0x1002);
    addRemoteWriter(later, true);
    const int32_t before = records(PRES_PS_SERVICE_TABLE_READER_MATCHING);
    setPartition("B");
    readerChanged();
    setPartition(nullptr);
    readerChanged();
    EXPECT_EQ(before, records(PRES_PS_SERVICE_TABLE_READER_MATCHING));
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202/107"}), psLrmRemovals());
    PRESPsServiceMatchRW rw;
    EXPECT_FALSE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, later, 0x107, &rw));
}

/* A reader the pass cannot reach, or that is no longer enabled: done, nothing changed. */
struct PsLrmUnreachableCase {
    const char *name;
    bool stale;
    const char *logged;
};

class PsServiceModifyLocalReaderUnreachableTest : public PsServiceModifyLocalReaderTest,
                                                  public ::testing::WithParamInterface<PsLrmUnreachableCase> {};

TEST_P(PsServiceModifyLocalReaderUnreachableTest, NothingChanges)
{
    const PsLrmUnreachableCase &c = GetParam();
    linkedReader();
    setPartition("B");
    const REDAWeakReference linked = readerRef;
    if (c.stale) {
        readerRef = REDAWeakReference{nullptr, 999, 7};
    } else {
        reader->endpointEntity.state = 2;
    }
    PsLrmLogCapture log;
    EXPECT_TRUE(modify());
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_TRUE(psLrmRemovals().empty());
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, linkedCount());
    reader->endpointEntity.state = 1;
    readerRef = linked;
}

const PsLrmUnreachableCase kPsLrmUnreachableCases[] = {
    {"StaleReference", true, "!goto WR pres psReader\n"},
    {"NotEnabled", false, "pres psReader already destroyed\n"},
};

INSTANTIATE_TEST_SUITE_P(Readers, PsServiceModifyLocalReaderUnreachableTest,
                         ::testing::ValuesIn(kPsLrmUnreachableCases),
                         [](const ::testing::TestParamInfo<PsLrmUnreachableCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PsServiceModifyLocalReaderTest, AMissingChannelRecordIsLoggedAndTheOtherChannelsHandled)
{
    linkedReader(3);
    ASSERT_EQ(3, linkedCount());
    changeMatch(1, [&](REDACursor *cursor) {
        QELBool already = QEL_FALSE;
        ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, &already));
    });
    setPartition("B");
    PsLrmLogCapture log;
    readerChanged();
    EXPECT_TRUE(log.contains("!goto key look up matched session writer\n"));
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202/107", "reliable reader 402/107"}), psLrmRemovals());
    EXPECT_EQ(1, linkedCount()); /* the record that went kept its count */
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
}

/* An ended writer that still owed its initial data releases the reader's wait; one that delivered it does not. */
struct PsLrmHistoricalCase {
    const char *name;
    bool completed;
    bool given;
    int32_t countAfterRestore;
};

class PsServiceModifyLocalReaderHistoricalTest : public PsServiceModifyLocalReaderTest,
                                                 public ::testing::WithParamInterface<PsLrmHistoricalCase> {};

TEST_P(PsServiceModifyLocalReaderHistoricalTest, TheWaitForHistoricalDataFollowsTheMatch)
{
    const PsLrmHistoricalCase &c = GetParam();
    linkedReader();
    ASSERT_EQ(1, reader->pendingHistoricalCount);
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    ASSERT_NE(nullptr, semaphore);
    reader->historicalDataSemaphore = semaphore;
    if (c.completed) {
        changeMatch(0, [&](REDACursor *cursor) {
            PRESPsServiceMatchRW *m = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            m->historicalSn = {0, 5};
            m->committedSn = {0, 6};
            REDACursor_finishReadWriteArea(cursor);
        });
        reader->pendingHistoricalCount = 0;
    }
    setPartition("B");
    readerChanged();
    EXPECT_EQ(0, reader->pendingHistoricalCount);
    const QELNtpTime none = {0, 0};
    EXPECT_EQ(c.given, QELOsapiSemaphore_take(semaphore, &none) == QEL_OSAPI_SEMAPHORE_STATUS_OK);
    /* Begun again, a writer whose data is still outstanding is waited for again. */
    setPartition(nullptr);
    readerChanged();
    EXPECT_EQ(c.countAfterRestore, reader->pendingHistoricalCount);
    reader->historicalDataSemaphore = nullptr;
    QELOsapiSemaphore_delete(semaphore);
}

const PsLrmHistoricalCase kPsLrmHistoricalCases[] = {
    {"BeforeItsDataCompleted", false, true, 1},
    {"AfterItsDataCompleted", true, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Ends, PsServiceModifyLocalReaderHistoricalTest, ::testing::ValuesIn(kPsLrmHistoricalCases),
                         [](const ::testing::TestParamInfo<PsLrmHistoricalCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PsServiceModifyLocalReaderTest, APairThatStaysIncompatibleReportsNothingUntilItBegins)
{
    /* Linked while the partitions differ: the record is made, the pair not linked. */
    reader = addReader(0x107, true, 0, &readerRef);
    writerRef = addRemoteWriter(remote, true);
    setPartition("B");
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    ASSERT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
    psMatchCalls().clear();
    /* Still incompatible, for the partition and then for QoS alone. */
    for (const char *partition : {"B", (const char *)nullptr}) {
        SCOPED_TRACE(partition != nullptr ? partition : "none");
        setPartition(partition);
        reader->qos.durability.kind = 1;
        PsLrmLogCapture log;
        readerChanged();
        EXPECT_TRUE(psMatchCalls().empty());
        EXPECT_TRUE(psLrmRemovals().empty());
        EXPECT_EQ(0, reader->requestedIncompatibleQos.totalCount);
        EXPECT_FALSE(log.contains("liveliness change"));
        EXPECT_EQ(0, linkedCount());
    }
    reader->qos.durability.kind = 0;
    PsLrmLogCapture log;
    readerChanged();
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    EXPECT_EQ(1u, psLrmCount(log.output(), "reader liveliness change to NEW ACTIVE\n"));
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->pendingHistoricalCount);
    EXPECT_EQ(1, linkedCount());
}

TEST_F(PsServiceModifyLocalReaderTest, AGoneRemoteWriterIsPassedOver)
{
    linkedReader();
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remote));
    QELBool already = QEL_FALSE;
    ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, &already));
    REDACursor_finish(cursor);
    setPartition("B");
    PsLrmLogCapture log;
    EXPECT_TRUE(modify());
    EXPECT_TRUE(log.contains("!goto WR pres psRemoteWriter\n"));
    EXPECT_TRUE(psLrmRemovals().empty());
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
}

} // namespace

namespace {

/*
 * A reader whose change would begin its pair while the security registration is refused leaves the pair unlinked:
 * its next change begins and reports it, and the pair's removal takes the count it gave back down.
 */
TEST_F(PsServiceModifyLocalReaderTest, APairWhoseSecurityWasRefusedBeginsAtTheNextChange)
{
    linkedReader();
    setPartition("B");
    readerChanged();
    ASSERT_EQ(0, reader->subscriptionMatched.currentCount);
    setPartition(nullptr);
    /* A crypto plug-in while the participant's security is off: every registration is refused. */
    const PRESCryptoPlugin refusing = {};
    participant->cryptoPlugin = &refusing;
    PsLrmLogCapture log;
    readerChanged();
    participant->cryptoPlugin = nullptr;
    EXPECT_TRUE(log.contains("process match security")) << log.output();
    EXPECT_TRUE(calls("reliable reader").empty());
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);

    readerChanged();
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    EXPECT_EQ(1u, psLrmCount(log.output(), "reader liveliness change to NEW ACTIVE\n")) << log.output();
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, linkedCount());
    const QELNtpTime now = {5, 0};
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &remote, &now, 1, worker));
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
}

} // namespace

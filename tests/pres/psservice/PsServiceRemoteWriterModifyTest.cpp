#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceMatchFixture.h"

namespace {

std::vector<std::string> &psModifyRemovals()
{
    static std::vector<std::string> removals;
    return removals;
}

QELBool psModifyRemoveRemoteWriter(COMMENDReaderService *service, uint32_t, const void *guid, REDAWorker *)
{
    char text[64];
    snprintf(text, sizeof(text), "%s %x", ((const PsMatchFakeReaderService *)service)->name,
             ((const MIGRtpsGuid *)guid)->objectId);
    psModifyRemovals().push_back(text);
    return QEL_TRUE;
}

/* A reader linked with a remote writer by the link, then the writer's or the reader's state changed by hand. */
class PsServiceRemoteWriterModifyTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.removeRemoteWriter = psModifyRemoveRemoteWriter;
        }
        psModifyRemovals().clear();
        remote = ownGuid(0x202);
    }
    PRESPsReader *linkedReader(int32_t sessions = 1)
    {
        PRESPsReader *r = addReader(0x107, true, 0, &readerRef);
        writerRef = addRemoteWriter(remote, true, sessions);
        EXPECT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
        return r;
    }
    QELBool modify() { return modifyRemoteWriter(writerRef); }
    PRESPsServiceRemoteWriterRO *writerRO() { return remoteWriterRO(remote); }
    int32_t linkedCount()
    {
        PRESPsServiceRemoteWriterRW rw = {};
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remote));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &rw, (int32_t)sizeof(rw), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return rw.matchedReaderCount;
    }
    void setMatchState(const MIGRtpsGuid &session, int32_t state, uint32_t readerId = 0x107)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &session, sizeof(key.remoteGuid));
        key.localObjectId = readerId;
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
        ((PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr))->state = state;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    MIGRtpsGuid session(int32_t e) const
    {
        MIGRtpsGuid g = remote;
        g.objectId += 256u * (uint32_t)e;
        return g;
    }

    MIGRtpsGuid remote = {};
    REDAWeakReference readerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
};

/* How a linked pair ends, and what the reader hears. */
struct PsModifyEndCase {
    const char *name;
    bool directRefused; /* the reader no longer hears the writer directly (no QoS test) */
    bool writerBestEffort;
    int32_t stateBefore;
    int32_t incompatibleCount;
    int32_t lastPolicyId;
    const char *transition;
};

const PsModifyEndCase kPsModifyEndCases[] = {
    {"DirectCommunicationRefused", true, false, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 0, 0, "ACTIVE_DELETED"},
    {"IncompatibleReliability", false, true, PRES_PS_SERVICE_MATCH_STATE_ACTIVE, 1, 11, "ACTIVE_DELETED"},
    {"InactiveWriter", true, false, PRES_PS_SERVICE_MATCH_STATE_INACTIVE, 0, 0, "INACTIVE_DROPPED"},
};

class PsServiceRemoteWriterModifyEndTest : public PsServiceRemoteWriterModifyTest,
                                           public ::testing::WithParamInterface<PsModifyEndCase> {};

TEST_P(PsServiceRemoteWriterModifyEndTest, AnEndedPairIsTakenOutOfItsServicesAndReportedOnce)
{
    const PsModifyEndCase &c = GetParam();
    {
        PRESPsReader *r = linkedReader();
        ASSERT_EQ(1, r->subscriptionMatched.currentCount);
        ASSERT_EQ(1, linkedCount());
        if (c.stateBefore != PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
            setMatchState(remote, c.stateBefore);
        }
        if (c.directRefused) {
            r->qos.durability = {2, 0};
            writerRO()->productVersion.major = 6;
        }
        if (c.writerBestEffort) {
            writerRO()->reliable = 0;
        }
        ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
        ASSERT_TRUE(modify());
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
        EXPECT_EQ(0u, rw.serviceFlags);
        EXPECT_EQ(0, rw.counted);
        EXPECT_EQ((std::vector<std::string>{"reliable reader 202"}), psModifyRemovals());
        EXPECT_EQ(0, r->subscriptionMatched.currentCount);
        EXPECT_EQ(c.incompatibleCount, r->requestedIncompatibleQos.totalCount);
        EXPECT_EQ(c.lastPolicyId, r->requestedIncompatibleQos.lastPolicyId);
        /* Only a linked record counted the writer. */
        EXPECT_EQ(c.stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE ? 0 : 1, linkedCount());
        if (c.stateBefore == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
            EXPECT_EQ(0, activeCount(remote)) << "an ended pair still holds its writer alive";
        }
        /* Ending again changes nothing. */
        psModifyRemovals().clear();
        ASSERT_TRUE(modify());
        EXPECT_TRUE(psModifyRemovals().empty());
        EXPECT_EQ(c.incompatibleCount, r->requestedIncompatibleQos.totalCount);
        EXPECT_EQ(0, r->subscriptionMatched.currentCount);
        EXPECT_TRUE(log.contains("reader liveliness change to " + std::string(c.transition) + "\n") ||
                    c.stateBefore != PRES_PS_SERVICE_MATCH_STATE_ACTIVE);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, PsServiceRemoteWriterModifyEndTest, ::testing::ValuesIn(kPsModifyEndCases),
                         [](const ::testing::TestParamInfo<PsModifyEndCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(PsServiceRemoteWriterModifyTest, ARestoredPairIsLinkedAgainAndReportedNewActiveOnce)
{
    PRESPsReader *r = linkedReader();
    r->qos.durability = {2, 0};
    writerRO()->productVersion.major = 6;
    ASSERT_TRUE(modify());
    ASSERT_EQ(0, r->subscriptionMatched.currentCount);
    psMatchCalls().clear();
    r->qos.durability = {0, 0};
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
    ASSERT_TRUE(modify());
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ(2, r->subscriptionMatched.totalCount);
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    EXPECT_TRUE(log.contains("reader liveliness change to NEW ACTIVE\n"));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_EQ(1, linkedCount());
    EXPECT_EQ(1, activeCount(remote));
    /* An unchanged pair is only re-asserted with the reliable reader service. */
    psMatchCalls().clear();
    ASSERT_TRUE(modify());
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    EXPECT_EQ(1, linkedCount());
}

/*
 * A best-effort reader's pair goes through the best-effort reader service: an unchanged one is left alone, an ended
 * one leaves it, and a restored one is asserted with it again, never with the reliable one.
 */
TEST_F(PsServiceRemoteWriterModifyTest, ABestEffortReadersPairLeavesAndRejoinsTheBestEffortService)
{
    PRESPsReader *r = addReader(0x107, false, 0, &readerRef);
    ASSERT_NE(nullptr, r);
    writerRef = addRemoteWriter(remote, true, 1);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    ASSERT_EQ(1, r->subscriptionMatched.currentCount);
    psMatchCalls().clear();
    ASSERT_TRUE(modify());
    EXPECT_TRUE(psMatchCalls().empty()) << "an unchanged best-effort pair is not asserted again";

    r->qos.durability = {2, 0};
    writerRO()->productVersion.major = 6;
    ASSERT_TRUE(modify());
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"best effort reader 202"}), psModifyRemovals());

    psMatchCalls().clear();
    r->qos.durability = {0, 0};
    ASSERT_TRUE(modify());
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("best effort reader"));
    EXPECT_TRUE(calls("reliable reader").empty());
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    EXPECT_NE(0u, rw.serviceFlags & PRES_PS_SERVICE_MATCH_BEST_EFFORT);
    EXPECT_EQ(0u, rw.serviceFlags & PRES_PS_SERVICE_MATCH_RELIABLE);
    EXPECT_EQ(1, linkedCount());
}

TEST_F(PsServiceRemoteWriterModifyTest, ATwoSessionWriterNewlyLinkedHasOnePrimaryCountedRecord)
{
    PRESPsReader *r = addReader(0x107, true, 0, &readerRef);
    r->qos.durability = {2, 0};
    writerRef = addRemoteWriter(remote, true, 2);
    writerRO()->productVersion.major = 6;
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    ASSERT_EQ(0, r->subscriptionMatched.currentCount);
    r->qos.durability = {0, 0};
    ASSERT_TRUE(modify());
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ(1, r->subscriptionMatched.totalCount);
    for (int32_t e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        PRESPsServiceMatchRW rw;
        ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, session(e), 0x107, &rw));
        EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
        EXPECT_EQ(e == 0 ? 1 : 0, rw.primarySession);
        EXPECT_EQ(e == 0 ? 1 : 0, rw.counted);
    }
    EXPECT_EQ(2, linkedCount());
    /* Ending it reports once, though two records go. */
    r->qos.durability = {2, 0};
    ASSERT_TRUE(modify());
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ(0, linkedCount());
}

/* A remote writer with locator filters that announces its TopicQuery channel after its own channels. */
struct PsModifyTopicQueryCase {
    int32_t filters;
    int32_t channels;
    int32_t topicQueryChannel;
};

class PsServiceRemoteWriterModifyTopicQueryTest : public PsServiceRemoteWriterModifyTest,
                                                  public ::testing::WithParamInterface<PsModifyTopicQueryCase> {
protected:
    void TearDown() override
    {
        /* The writer's record keeps nothing of the test's storage. */
        if (service != nullptr) {
            setRemoteWriterLocatorFilters(remote, nullptr, 0, "");
        }
        PsServiceRemoteWriterModifyTest::TearDown();
    }
    PRESLocatorFilterQosPolicyEntry entries[2] = {};
};

/* A pair begun by the writer's rediscovery starts only the channel after the filter channels as a TopicQuery one. */
TEST_P(PsServiceRemoteWriterModifyTopicQueryTest, OnlyTheChannelAfterTheFilterChannelsIsBegunAsTheTopicQueryChannel)
{
    const PsModifyTopicQueryCase c = GetParam();
    PRESPsReader *r = addReader(0x107, true, 0, &readerRef);
    r->qos.durability = {2, 0};
    writerRef = addRemoteWriter(remote, true, c.channels, true);
    setRemoteWriterLocatorFilters(remote, entries, c.filters, "DDSSQL");
    writerRO()->productVersion.major = 6;
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    ASSERT_TRUE(psMatchCalls().empty());
    r->qos.durability = {0, 0};
    ASSERT_TRUE(modify());
    EXPECT_EQ(c.channels, linkedCount());
    ASSERT_EQ((size_t)c.channels, psMatchCalls().size());
    for (const PsMatchServiceCall &call : psMatchCalls()) {
        const int32_t e = (int32_t)((call.remoteObjectId - remote.objectId) / 256u);
        SCOPED_TRACE(e);
        EXPECT_EQ("reliable reader", call.service);
        /* A TopicQuery session starts from nothing; a channel from where the reader's queue stands. */
        const REDASequenceNumber expected =
            e == c.topicQueryChannel ? REDASequenceNumber{-1, 0xFFFFFFFFu} : REDASequenceNumber{0, 0};
        EXPECT_EQ(expected.high, call.lastReceivedSn.high);
        EXPECT_EQ(expected.low, call.lastReceivedSn.low);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, PsServiceRemoteWriterModifyTopicQueryTest,
                         ::testing::Values(PsModifyTopicQueryCase{0, 2, 1}, PsModifyTopicQueryCase{1, 2, 1},
                                           PsModifyTopicQueryCase{2, 3, 2}));

TEST_F(PsServiceRemoteWriterModifyTest, AGoneOrIncompleteWriterChangesNothing)
{
    PRESPsReader *r = linkedReader();
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remote));
    ((PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr))->asserted = 0;
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    writerRO()->reliable = 0;
    EXPECT_TRUE(modify());
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_TRUE(psModifyRemovals().empty());
    const REDAWeakReference nowhere = {nullptr, 999, 7};
    writerRef = nowhere;
    EXPECT_TRUE(modify());
}

} // namespace

namespace {

TEST_F(PsServiceRemoteWriterModifyTest, AMissingSessionRecordIsLoggedAndTheOtherSessionsHandled)
{
    PRESPsReader *r = linkedReader(3);
    ASSERT_EQ(3, linkedCount());
    /* Session 1's record is gone. */
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    PRESPsServiceMatchKey key = {};
    const MIGRtpsGuid one = session(1);
    memcpy(key.remoteGuid, &one, sizeof(key.remoteGuid));
    key.localObjectId = 0x107;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
    QELBool already = QEL_FALSE;
    ASSERT_TRUE(REDACursor_removeRecord(cursor, nullptr, &already));
    REDACursor_finish(cursor);
    r->qos.durability = {2, 0};
    writerRO()->productVersion.major = 6;
    PsServiceLogCapture log;
    ASSERT_TRUE(modify());
    EXPECT_TRUE(log.contains("!goto key look up matched session writer\n"));
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202", "reliable reader 402"}), psModifyRemovals());
    EXPECT_EQ(1, linkedCount()); /* the record that went kept its count */
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
}

} // namespace

namespace {

/* A writer's own change that ends its match with the reader: only a QoS cause raises requested incompatible QoS. */
struct PsModifyWriterCauseCase {
    const char *name;
    const char *partition;    /* the writer's partition after the change */
    int32_t writerDurability; /* the writer's offered durability after the change (the reader requests 1) */
    int32_t incompatibleCount;
    int32_t lastPolicyId;
};

class PsServiceRemoteWriterModifyCauseTest : public PsServiceRemoteWriterModifyTest,
                                             public ::testing::WithParamInterface<PsModifyWriterCauseCase> {
protected:
    /* The partition table is locked before any record's area: the reference is made outside the writer's area. */
    void setWriterPartition(const char *name)
    {
        REDAWeakReference partition = REDA_WEAK_REFERENCE_INITIALIZER;
        if (name != nullptr) {
            char text[16];
            snprintf(text, sizeof(text), "%s", name);
            const PRESPartitionQosPolicy policy = {2, 1, text};
            ASSERT_TRUE(PRESPsQosPolicy_addPartition(service, nullptr, &partition, &policy, worker));
        }
        REDAWeakReference previous = REDA_WEAK_REFERENCE_INITIALIZER;
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remote));
        PRESPsServiceRemoteWriterRW *rw =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, rw);
        previous = rw->partition;
        rw->partition = partition;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        if (previous.manager != nullptr) {
            PRESPsQosTable_removePartition(service, &previous, worker);
        }
    }
};

TEST_P(PsServiceRemoteWriterModifyCauseTest, TheLinkedReaderIsUnlinkedAndOnlyAQosCauseIsRaised)
{
    const PsModifyWriterCauseCase &c = GetParam();
    PRESPsReader *r = linkedReader();
    r->qos.durability.kind = 1;
    writerRO()->durability.kind = 1;
    ASSERT_TRUE(modify());
    ASSERT_EQ(1, r->subscriptionMatched.currentCount);
    setWriterPartition(c.partition);
    writerRO()->durability.kind = c.writerDurability;
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
    ASSERT_TRUE(modify());
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202"}), psModifyRemovals());
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ(0, linkedCount());
    EXPECT_EQ(c.incompatibleCount, r->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(c.lastPolicyId, r->requestedIncompatibleQos.lastPolicyId);
    EXPECT_TRUE(log.contains("reader liveliness change to ACTIVE_DELETED\n"));
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(nullptr, rw.collatorQueueState);
    EXPECT_EQ(0, REDAInlineList_getSize(&rw.remoteWriterQueues));
    setWriterPartition(nullptr);
}

const PsModifyWriterCauseCase kPsModifyWriterCauseCases[] = {
    {"PartitionChanged", "B", 1, 0, 0},
    {"WeakerDurabilityOffered", nullptr, 0, 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Causes, PsServiceRemoteWriterModifyCauseTest, ::testing::ValuesIn(kPsModifyWriterCauseCases),
                         [](const ::testing::TestParamInfo<PsModifyWriterCauseCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

/*
 * A pair whose removal is under way is the removal's to end: the writer's change passes over it and still ends the
 * pair of the reader after it.
 */
TEST_F(PsServiceRemoteWriterModifyTest, APairBeingRemovedIsPassedOverAndTheNextReadersPairHandled)
{
    PRESPsReader *removing = linkedReader();
    REDAWeakReference otherRef = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *other = addReader(0x207, true, 0, &otherRef);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &otherRef, worker));
    ASSERT_EQ(1, other->subscriptionMatched.currentCount);
    ASSERT_EQ(2, linkedCount());
    setMatchState(remote, PRES_PS_SERVICE_MATCH_STATE_REMOVING, 0x107);
    writerRO()->reliable = 0;
    ASSERT_TRUE(modify());
    EXPECT_EQ((std::vector<std::string>{"reliable reader 202"}), psModifyRemovals()) << "once: the other reader's";
    EXPECT_EQ(0, other->subscriptionMatched.currentCount);
    EXPECT_EQ(1, other->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(1, removing->subscriptionMatched.currentCount);
    EXPECT_EQ(0, removing->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(1, linkedCount()) << "the pair being removed still counts until its removal";
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_REMOVING, rw.state);
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x207, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
    EXPECT_EQ(0u, rw.serviceFlags);
}

} // namespace

namespace {

/*
 * A pair whose security registration is refused, when it is first linked or when a change of its writer would link
 * it, is not linked: the next change that finds it compatible links and reports it, and its removal takes the count
 * it gave back down.
 */
class PsServiceRemoteWriterModifyRefusedTest : public PsServiceRemoteWriterModifyTest,
                                               public ::testing::WithParamInterface<bool> {};

TEST_P(PsServiceRemoteWriterModifyRefusedTest, APairWhoseSecurityWasRefusedIsLinkedAndReportedAtTheNextChange)
{
    const bool refusedAtLink = GetParam();
    /* A crypto plug-in while the participant's security is off: every registration is refused. */
    const PRESCryptoPlugin refusing = {};
    participant->cryptoPlugin = refusedAtLink ? &refusing : nullptr;
    PRESPsReader *r = addReader(0x107, true, 0, &readerRef);
    if (!refusedAtLink) {
        r->qos.durability = {2, 0};
    }
    writerRef = addRemoteWriter(remote, true, 1);
    writerRO()->productVersion.major = 6;
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu> log;
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &readerRef, worker));
    if (!refusedAtLink) {
        r->qos.durability = {0, 0};
        participant->cryptoPlugin = &refusing;
        ASSERT_TRUE(modify());
    }
    participant->cryptoPlugin = nullptr;
    EXPECT_TRUE(log.contains("process match security")) << log.output();
    EXPECT_TRUE(calls("reliable reader").empty());
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);

    ASSERT_TRUE(modify());
    EXPECT_EQ((std::vector<std::string>{"202/0"}), calls("reliable reader"));
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_TRUE(log.contains("reader liveliness change to NEW ACTIVE\n")) << log.output();
    EXPECT_EQ(1, linkedCount());

    const QELNtpTime now = {5, 0};
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &remote, &now, 1, worker));
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
}

INSTANTIATE_TEST_SUITE_P(RefusedWhen, PsServiceRemoteWriterModifyRefusedTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "AtTheLink" : "AtAChange");
                         });

} // namespace

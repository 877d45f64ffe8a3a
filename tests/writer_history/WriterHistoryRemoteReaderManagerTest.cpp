#include <gtest/gtest.h>

#include <memory>

#include "ManagerFixture.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

namespace writer_history_remote_reader_manager_test {

using namespace manager_test;

namespace {

const MIGRtpsGuid kWriter = guidOf(1, 0x102);
const MIGRtpsGuid kOriginal = guidOf(5, 0x202);

struct ManagerDeleter {
    void operator()(WriterHistoryRemoteReaderManager *m) const { WriterHistoryRemoteReaderManager_delete(m); }
};

class RemoteReaderManagerTest : public ::testing::Test {
protected:
    void SetUp() override { make(-1); }
    void make(int32_t maxRemoteReaders, WriterHistoryOdbcDatabaseConnection *database = nullptr)
    {
        manager_.reset();
        list_.reset(newVirtualWriterList(kWriter));
        ASSERT_NE(list_, nullptr);
        const WriterHistoryRemoteReaderManagerSizes sizes = {maxRemoteReaders, -1, -1, -1};
        manager_.reset(WriterHistoryRemoteReaderManager_new(&sizes, list_.get(), database ? "_t1" : nullptr, &kWriter,
                                                            database, &nextSn_));
    }
    WriterHistoryRemoteReader *assertReader(const MIGRtpsGuid &guid, bool needsAppAck, const char *name = nullptr,
                                            int32_t *reason = nullptr)
    {
        int32_t failReason = -1;
        QELBool existed = QEL_FALSE;
        WriterHistoryRemoteReader *r = WriterHistoryRemoteReaderManager_assertRemoteReader(
            manager_.get(), &failReason, &existed, nullptr, &guid, name, needsAppAck ? QEL_TRUE : QEL_FALSE);
        if (reason != nullptr) {
            *reason = failReason;
        }
        return r;
    }
    /* One APP_ACK for kOriginal, then the all-acknowledged update: the reader's newly acknowledged set. */
    Intervals appAck(const MIGRtpsGuid &reader, const Intervals &set)
    {
        AppAck ack(kOriginal, set);
        REDASequenceNumberIntervalList *newly = nullptr;
        EXPECT_TRUE(WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(manager_.get(), &newly, nullptr,
                                                                                   &reader, ack.get()));
        Intervals out = intervalsOf(newly);
        if (!out.empty()) {
            EXPECT_TRUE(WriterHistoryRemoteReaderManager_updateAppAckState(manager_.get(), nullptr));
        }
        return out;
    }
    WriterHistoryVirtualWriter *original()
    {
        return WriterHistoryVirtualWriterList_findVirtualWriter(list_.get(), &kOriginal);
    }
    Intervals allAcked()
    {
        return intervalsOf(&original()->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST]);
    }
    Intervals newlyAcked()
    {
        return intervalsOf(&original()->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_NEWLY_ACKED_INTERVAL_LIST]);
    }

    REDASequenceNumber nextSn_ = {0, 1};
    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list_;
    std::unique_ptr<WriterHistoryRemoteReaderManager, ManagerDeleter> manager_;
};

TEST_F(RemoteReaderManagerTest, AllAcknowledgedIsTheIntersectionOfEveryReadersWholeSet)
{
    const MIGRtpsGuid a = guidOf(20, 1), b = guidOf(21, 1), c = guidOf(22, 1);
    ASSERT_NE(assertReader(a, true), nullptr);
    ASSERT_NE(assertReader(b, true), nullptr);
    EXPECT_EQ(WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(manager_.get()), 2);

    EXPECT_EQ(appAck(a, {{1, 10}}), (Intervals{{1, 10}}));
    EXPECT_TRUE(allAcked().empty()) << "b acknowledged nothing yet";
    EXPECT_EQ(appAck(b, {{5, 20}}), (Intervals{{5, 20}}));
    EXPECT_EQ(allAcked(), (Intervals{{5, 10}}));
    EXPECT_EQ(newlyAcked(), (Intervals{{5, 10}}));

    /* A later change at the second reader restarts from the first reader's cumulative state. */
    EXPECT_EQ(appAck(a, {{1, 30}}), (Intervals{{11, 30}}));
    EXPECT_EQ(allAcked(), (Intervals{{5, 20}}));
    EXPECT_EQ(newlyAcked(), (Intervals{{11, 20}}));

    /* A smaller set acknowledges nothing new: nothing changes and nothing is recomputed. */
    EXPECT_TRUE(appAck(b, {{5, 8}}).empty());
    EXPECT_EQ(manager_->firstChangedAppAckReader, nullptr);
    EXPECT_EQ(allAcked(), (Intervals{{5, 20}}));

    /* A third reader that acknowledged nothing empties the intersection at the next update. */
    ASSERT_NE(assertReader(c, true), nullptr);
    EXPECT_TRUE(WriterHistoryRemoteReaderManager_updateAppAckState(manager_.get(), nullptr));
    EXPECT_TRUE(allAcked().empty());

    /* Once it goes, the other two count again. */
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &c, nullptr, QEL_FALSE);
    EXPECT_TRUE(WriterHistoryRemoteReaderManager_updateAppAckState(manager_.get(), nullptr));
    EXPECT_EQ(allAcked(), (Intervals{{5, 20}}));
}

TEST_F(RemoteReaderManagerTest, ReaderGoesAfterAsManyRemovalsAsAssertsOrOneForcedRemoval)
{
    const MIGRtpsGuid a = guidOf(20, 1);
    for (bool force : {false, true}) {
        WriterHistoryRemoteReader *first = assertReader(a, true, "sub");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(assertReader(a, false, nullptr), first) << "asserted again: same record";
        EXPECT_TRUE(first->needsAppAck) << "name and needsAppAck of an existing reader do not change";
        EXPECT_STREQ(first->durableSubscriptionName, "sub");
        WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &a, nullptr, force ? QEL_TRUE : QEL_FALSE);
        const bool present =
            WriterHistoryRemoteReaderManager_findRemoteReader(manager_.get(), &a, WRITERHISTORY_REMOTE_READER_LIST_ALL);
        EXPECT_EQ(present, !force);
        if (!force) {
            WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &a, nullptr, QEL_FALSE);
        }
        EXPECT_EQ(WriterHistoryRemoteReaderManager_findRemoteReader(manager_.get(), &a,
                                                                    WRITERHISTORY_REMOTE_READER_LIST_APP_ACK),
                  nullptr);
        EXPECT_EQ(WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(manager_.get()), 0);
    }
}

TEST_F(RemoteReaderManagerTest, NamedReadersWithoutAppAckAreCounted)
{
    ASSERT_NE(assertReader(guidOf(30, 1), false, "durable"), nullptr);
    ASSERT_NE(assertReader(guidOf(31, 1), false, nullptr), nullptr);
    EXPECT_EQ(manager_->namedReaderCount, 1);
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &manager_->writerGuid, nullptr, QEL_TRUE);
    const MIGRtpsGuid named = guidOf(30, 1);
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &named, nullptr, QEL_FALSE);
    EXPECT_EQ(manager_->namedReaderCount, 0);
}

TEST_F(RemoteReaderManagerTest, ReaderLimitAnswersOutOfResources)
{
    make(2);
    Capture capture;
    int32_t reason = -1;
    ASSERT_NE(assertReader(guidOf(40, 1), true, nullptr, &reason), nullptr);
    ASSERT_NE(assertReader(guidOf(41, 1), false, nullptr, &reason), nullptr);
    EXPECT_EQ(assertReader(guidOf(42, 1), true, nullptr, &reason), nullptr);
    EXPECT_EQ(reason, WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES);
    EXPECT_TRUE(capture.contains("exceeded max remote readers\n"));
}

TEST_F(RemoteReaderManagerTest, DurableSubscriptionNameMustFitItsField)
{
    Capture capture;
    const std::string longest(255, 'n');
    WriterHistoryRemoteReader *fits = assertReader(guidOf(50, 1), false, longest.c_str());
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(std::string(fits->durableSubscriptionName), longest);
    EXPECT_FALSE(capture.contains("durable subscription name too long"));

    for (size_t length : {256u, 300u, 4096u}) {
        const std::string name(length, 'x');
        int32_t reason = -1;
        EXPECT_EQ(assertReader(guidOf(51, (uint32_t)length), false, name.c_str(), &reason), nullptr) << length;
        EXPECT_EQ(reason, WRITERHISTORY_MANAGER_REASON_ERROR);
        EXPECT_TRUE(capture.contains("durable subscription name too long: at most 255 characters\n"));
    }
    EXPECT_EQ(manager_->namedReaderCount, 1);
}

TEST_F(RemoteReaderManagerTest, RemovingTheLastReaderRecomputesWhatTheOthersAcknowledged)
{
    const MIGRtpsGuid a = guidOf(20, 1), b = guidOf(21, 1);
    ASSERT_NE(assertReader(a, true), nullptr);
    ASSERT_NE(assertReader(b, true), nullptr);
    EXPECT_EQ(appAck(a, {{1, 10}}), (Intervals{{1, 10}}));
    ASSERT_TRUE(allAcked().empty()) << "b acknowledged nothing";
    ASSERT_EQ(manager_->firstChangedAppAckReader, nullptr);

    /* b holds the highest GUID and nothing is pending: its removal alone must reopen the computation. */
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &b, nullptr, QEL_TRUE);
    EXPECT_TRUE(WriterHistoryRemoteReaderManager_updateAppAckState(manager_.get(), nullptr));
    EXPECT_EQ(allAcked(), (Intervals{{1, 10}}));
    EXPECT_EQ(newlyAcked(), (Intervals{{1, 10}}));

    /* The only reader leaving leaves nobody to wait for and no marker. */
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &a, nullptr, QEL_TRUE);
    EXPECT_EQ(manager_->firstChangedAppAckReader, nullptr);
    EXPECT_EQ(WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(manager_.get()), 0);
}

/* Readers come and go for as long as the writer lives: each one leaving gives back every list node it took. */
TEST_F(RemoteReaderManagerTest, ReadersComingAndGoingTakeNoListNodesForGood)
{
    const struct {
        bool needsAppAck;
        const char *name;
        bool acknowledges;
    } cases[] = {{false, nullptr, false}, {false, "durable", false}, {true, nullptr, false}, {true, nullptr, true}};
    const MIGRtpsGuid staying = guidOf(19, 1);
    ASSERT_NE(assertReader(staying, true), nullptr);
    /* Its record of the original writer is made once, not per passing reader. */
    appAck(staying, {{1, 1}});
    for (const auto &c : cases) {
        const int32_t readers = nodesInUse(manager_->remoteReaderListDescription);
        const int32_t appAckReaders = nodesInUse(manager_->appAckRemoteReaderListDescription);
        const int32_t records = nodesInUse(manager_->remoteReaderVirtualWriterListDescription);
        for (uint32_t round = 0; round < 50; ++round) {
            const MIGRtpsGuid guid = guidOf(20 + round, 1);
            ASSERT_NE(assertReader(guid, c.needsAppAck, c.name), nullptr);
            if (c.acknowledges) {
                appAck(guid, {{1, round + 1}});
            }
            WriterHistoryRemoteReaderManager_removeRemoteReader(manager_.get(), &guid, nullptr, QEL_FALSE);
        }
        EXPECT_EQ(nodesInUse(manager_->remoteReaderListDescription), readers) << c.needsAppAck << c.acknowledges;
        EXPECT_EQ(nodesInUse(manager_->appAckRemoteReaderListDescription), appAckReaders) << c.needsAppAck;
        EXPECT_EQ(nodesInUse(manager_->remoteReaderVirtualWriterListDescription), records) << c.acknowledges;
    }
    EXPECT_NE(WriterHistoryRemoteReaderManager_findRemoteReader(manager_.get(), &staying,
                                                                WRITERHISTORY_REMOTE_READER_LIST_APP_ACK),
              nullptr);
}

TEST_F(RemoteReaderManagerTest, FirstNonAppAckSnFollowsTheSamplesOfEveryVirtualWriter)
{
    /* Original writer samples with virtual SNs 1..5 stored at history SNs 11..15. */
    for (int64_t k = 1; k <= 5; ++k) {
        const REDASequenceNumber sn = REDASequenceNumber_fromInt64(10 + k), vsn = REDASequenceNumber_fromInt64(k);
        ASSERT_TRUE(WriterHistoryVirtualWriterList_addVirtualSample(list_.get(), nullptr, &sn, &vsn, &kOriginal,
                                                                    QEL_FALSE, QEL_TRUE, nullptr));
    }
    nextSn_ = REDASequenceNumber_fromInt64(16);
    const MIGRtpsGuid a = guidOf(20, 1);
    WriterHistoryRemoteReader *reader = assertReader(a, true);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(REDASequenceNumber_toInt64(&reader->firstNonAppAckSn), 1) << "no record for the writer: unchanged";

    const struct {
        Intervals set;
        int64_t expected;
    } cases[] = {
        {{{1, 2}}, 13},         /* first unacknowledged virtual SN 3 is history SN 13 */
        {{{1, 5}}, 16},         /* all acknowledged: the next SN */
        {{{2, 5}}, 16},         /* nothing new: the set stays as it was */
        {{{2, 6}}, 16},         /* a set not starting at 1 keeps the cached value */
        {{{1, 3}, {5, 7}}, 14}, /* only the first interval counts */
    };
    for (const auto &c : cases) {
        AppAck ack(kOriginal, c.set);
        REDASequenceNumberIntervalList *newly = nullptr;
        ASSERT_TRUE(WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(manager_.get(), &newly, reader, &a,
                                                                                   ack.get()));
        ASSERT_TRUE(WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(manager_.get(), reader, nullptr));
        EXPECT_EQ(REDASequenceNumber_toInt64(&reader->firstNonAppAckSn), c.expected);
    }
}

TEST_F(RemoteReaderManagerTest, AdvanceFirstNonAckedSnReportsTheNewlyCoveredInterval)
{
    WriterHistoryRemoteReader *reader = assertReader(guidOf(20, 1), false, "d");
    const struct {
        int64_t to, first, last;
        bool changed;
    } steps[] = {{5, 1, 4, true}, {5, 5, 4, false}, {3, 5, 4, false}, {9, 5, 8, true}};
    for (const auto &s : steps) {
        QELBool changed = QEL_FALSE;
        REDASequenceNumberInterval interval;
        memset(&interval, 0, sizeof(interval));
        const REDASequenceNumber to = REDASequenceNumber_fromInt64(s.to);
        WriterHistoryRemoteReaderManager_advanceFirstNonAckedSn(manager_.get(), &changed, &interval, &to, reader);
        EXPECT_EQ(changed != 0, s.changed) << s.to;
        EXPECT_EQ(REDASequenceNumber_toInt64(&interval.first), s.first);
        EXPECT_EQ(REDASequenceNumber_toInt64(&interval.last), s.last);
    }
}

TEST_F(RemoteReaderManagerTest, DatabaseStatementTextPerDialectWithBoundValues)
{
    InstalledDatabase installed;
    const struct {
        int32_t dialect;
        const char *text;
    } cases[] = {
        {WRITERHISTORY_DATABASE_DIALECT_TIMESTEN,
         "SELECT FIRST 1 sn FROM WS_t1 WHERE virtual_guid=? AND virtual_sn > ?"},
        {0, "SELECT sn FROM WS_t1 WHERE virtual_guid=? AND virtual_sn > ? LIMIT 1"},
    };
    for (const auto &c : cases) {
        FakeDatabase db;
        db.dialect = c.dialect;
        db.lockedPrepares = 2;
        make(-1, db.handle());
        ASSERT_NE(manager_, nullptr);
        ASSERT_EQ(db.statements.size(), 1u);
        EXPECT_EQ(db.statements[0].text, c.text);
        EXPECT_TRUE(db.statements[0].autocommit);
        EXPECT_EQ(db.waits, 2) << "two lock conflicts retried";

        const REDASequenceNumber sn = REDASequenceNumber_fromInt64(40), vsn = REDASequenceNumber_fromInt64(1);
        ASSERT_TRUE(WriterHistoryVirtualWriterList_addVirtualSample(list_.get(), nullptr, &sn, &vsn, &kOriginal,
                                                                    QEL_FALSE, QEL_TRUE, nullptr));
        const MIGRtpsGuid a = guidOf(20, 1);
        WriterHistoryRemoteReader *reader = assertReader(a, true);
        AppAck ack(kOriginal, {{1, 7}});
        REDASequenceNumberIntervalList *newly = nullptr;
        ASSERT_TRUE(WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(manager_.get(), &newly, reader, &a,
                                                                                   ack.get()));
        db.rows.push_back({"77"});
        ASSERT_TRUE(WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(manager_.get(), reader, nullptr));
        ASSERT_EQ(db.executed.size(), 1u);
        EXPECT_EQ(db.executed[0], std::string(c.text) + "|0000000500000007000000090000020" + "2|7");
        EXPECT_EQ(REDASequenceNumber_toInt64(&reader->firstNonAppAckSn), 77);
        manager_.reset();
        EXPECT_EQ(db.dropped.size(), 1u);
    }
}

TEST_F(RemoteReaderManagerTest, DatabaseStatementFailuresFailCreation)
{
    InstalledDatabase installed;
    Capture capture;
    FakeDatabase failing;
    failing.failPrepare = true;
    make(-1, failing.handle());
    EXPECT_EQ(manager_, nullptr);
    EXPECT_TRUE(capture.contains("!create create database stmt\n"));
    EXPECT_EQ(failing.dropped.size(), 1u);

    FakeDatabase locked;
    locked.lockedPrepares = 100;
    make(-1, locked.handle());
    EXPECT_EQ(manager_, nullptr);
    EXPECT_EQ(locked.waits, 5);
    EXPECT_TRUE(capture.contains("maximum number of retries reached when encountering locking problem"));
}

} // namespace

} // namespace writer_history_remote_reader_manager_test

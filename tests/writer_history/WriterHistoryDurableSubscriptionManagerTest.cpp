#include <gtest/gtest.h>

#include <memory>

#include "ManagerFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"

using namespace manager_test;

namespace {

const MIGRtpsGuid kWriter = guidOf(1, 0x102);
const MIGRtpsGuid kOriginal = guidOf(5, 0x202);

struct ManagerDeleter {
    void operator()(WriterHistoryDurableSubscriptionManager *m) const
    {
        WriterHistoryDurableSubscriptionManager_delete(m);
    }
};

/* A list of intervals owned by the test, in the manager's interval pool. */
class OwnedIntervals {
public:
    OwnedIntervals(WriterHistoryDurableSubscriptionManager *m, const Intervals &intervals)
    {
        REDASequenceNumberIntervalList_initialize(&list_, &m->snIntervalListDescription, m->snIntervalPool, nullptr,
                                                  QEL_FALSE);
        for (const auto &i : intervals) {
            const REDASequenceNumber first = REDASequenceNumber_fromInt64(i.first);
            const REDASequenceNumber last = REDASequenceNumber_fromInt64(i.second);
            REDASequenceNumberIntervalList_assertInterval(&list_, nullptr, &first, &last, nullptr, nullptr);
        }
    }
    ~OwnedIntervals() { REDASequenceNumberIntervalList_finalize(&list_); }
    REDASequenceNumberIntervalList *get() { return &list_; }

private:
    REDASequenceNumberIntervalList list_;
};

class DurableSubscriptionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { make(0); }
    void make(int32_t maxIntervals, WriterHistoryOdbcDatabaseConnection *database = nullptr)
    {
        manager_.reset();
        list_.reset(newVirtualWriterList(kWriter));
        ASSERT_NE(list_, nullptr);
        const WriterHistoryDurableSubscriptionManagerSettings settings = {-1, -1, maxIntervals, kWriter};
        manager_.reset(
            WriterHistoryDurableSubscriptionManager_new(&settings, list_.get(), database ? "_t1" : nullptr, database));
    }
    WriterHistoryRemoteReader reader(const char *subscription)
    {
        WriterHistoryRemoteReader r;
        memset(&r, 0, sizeof(r));
        r.hasDurableSubscription = 1;
        strcpy(r.durableSubscriptionName, subscription);
        return r;
    }
    /* An application acknowledgement of kOriginal by one reader of the named subscription. */
    void appAck(const char *subscription, const Intervals &set)
    {
        WriterHistoryRemoteReader r = reader(subscription);
        OwnedIntervals intervals(manager_.get(), set);
        ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurSubAckState(manager_.get(), nullptr, &r,
                                                                                 &kOriginal, nullptr, intervals.get()));
    }
    void protoAck(const char *subscription, int64_t first, int64_t last)
    {
        WriterHistoryRemoteReader r = reader(subscription);
        REDASequenceNumberInterval interval;
        memset(&interval, 0, sizeof(interval));
        interval.first = REDASequenceNumber_fromInt64(first);
        interval.last = REDASequenceNumber_fromInt64(last);
        ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurSubAckState(manager_.get(), nullptr, &r, &kWriter,
                                                                                 &interval, nullptr));
    }
    Intervals durAcked(const char *subscription, const MIGRtpsGuid &guid = kOriginal)
    {
        WriterHistoryDurableSubscription *d =
            WriterHistoryDurableSubscriptionManager_findDurSub(manager_.get(), subscription);
        int32_t reason = -1;
        WriterHistoryDurableSubscriptionVirtualWriter *x =
            WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(manager_.get(), &reason, d, &guid);
        return intervalsOf(&x->durAckedIntervals);
    }
    WriterHistoryVirtualWriter *writerOf(const MIGRtpsGuid &guid)
    {
        return WriterHistoryVirtualWriterList_findVirtualWriter(list_.get(), &guid);
    }
    Intervals allDurAcked(const MIGRtpsGuid &guid = kOriginal)
    {
        return intervalsOf(&writerOf(guid)->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST]);
    }

    std::unique_ptr<WriterHistoryVirtualWriterList, ListDeleter> list_;
    std::unique_ptr<WriterHistoryDurableSubscriptionManager, ManagerDeleter> manager_;
};

TEST_F(DurableSubscriptionManagerTest, AnSnIsDurableOnceQuorumReadersAcknowledgedIt)
{
    const struct {
        int32_t quorum;
        Intervals afterFirst, afterSecond, afterThird;
    } cases[] = {
        {1, {{1, 10}}, {{1, 20}}, {{1, 20}}},
        {2, {}, {{5, 10}}, {{3, 12}}},
        {3, {}, {}, {{5, 10}}},
    };
    for (const auto &c : cases) {
        make(0);
        ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, "sub", c.quorum),
                  nullptr);
        appAck("sub", {{1, 10}});
        EXPECT_EQ(durAcked("sub"), c.afterFirst) << "quorum " << c.quorum;
        appAck("sub", {{5, 20}});
        EXPECT_EQ(durAcked("sub"), c.afterSecond) << "quorum " << c.quorum;
        appAck("sub", {{3, 12}});
        EXPECT_EQ(durAcked("sub"), c.afterThird) << "quorum " << c.quorum;
    }
}

TEST_F(DurableSubscriptionManagerTest, DurablyAcknowledgedByAllIsTheIntersectionOverSubscriptions)
{
    for (const char *name : {"alpha", "beta", "gamma"}) {
        ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, name, 1), nullptr);
    }
    EXPECT_EQ(WriterHistoryDurableSubscriptionManager_getDurSubCount(manager_.get()), 3);
    appAck("alpha", {{1, 10}});
    appAck("beta", {{4, 12}});
    ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurAckState(manager_.get(), nullptr));
    EXPECT_TRUE(allDurAcked().empty()) << "gamma acknowledged nothing";

    appAck("gamma", {{1, 8}});
    ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurAckState(manager_.get(), nullptr));
    EXPECT_EQ(allDurAcked(), (Intervals{{4, 8}}));
    EXPECT_EQ(
        intervalsOf(&writerOf(kOriginal)->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_NEWLY_ACKED_INTERVAL_LIST]),
        (Intervals{{4, 8}}));

    /* Protocol acknowledgement of the writer's own samples: the minimum over subscriptions. */
    protoAck("alpha", 1, 9);
    protoAck("beta", 1, 6);
    protoAck("gamma", 1, 7);
    ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurAckState(manager_.get(), &kWriter));
    EXPECT_EQ(REDASequenceNumber_toInt64(&writerOf(kWriter)->durAckSn), 6);
    EXPECT_EQ(REDASequenceNumber_toInt64(
                  &WriterHistoryDurableSubscriptionManager_findDurSub(manager_.get(), "alpha")->lastProtoAckSn),
              9);

    /* The last subscription leaving reopens the computation over the other two. */
    WriterHistoryDurableSubscriptionManager_removeDurSub(manager_.get(), "gamma", nullptr);
    ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_updateDurAckState(manager_.get(), nullptr));
    EXPECT_EQ(allDurAcked(), (Intervals{{4, 10}}));
}

TEST_F(DurableSubscriptionManagerTest, AssertingAgainTakesTheQuorumButKeepsExistingRecords)
{
    QELBool existed = QEL_TRUE;
    WriterHistoryDurableSubscription *d =
        WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), &existed, "sub", 2);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(existed);
    ASSERT_NE(d->ownVirtualWriter, nullptr) << "the writer's own virtual writer has a record at once";
    appAck("sub", {{1, 4}});
    EXPECT_EQ(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), &existed, "sub", 1), d);
    EXPECT_TRUE(existed);
    EXPECT_EQ(d->quorum, 1);
    appAck("sub", {{1, 4}});
    EXPECT_EQ(durAcked("sub"), (Intervals{{1, 4}})) << "the existing record still counts two levels";
    const MIGRtpsGuid other = guidOf(6, 0x302);
    int32_t reason = -1;
    WriterHistoryDurableSubscriptionVirtualWriter *fresh =
        WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(manager_.get(), &reason, d, &other);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(REDAInlineList_getSize(&fresh->quorumList), 1) << "a new record takes the new quorum";
}

/* Subscriptions and their records come and go: each one removed gives back every list node it took. */
TEST_F(DurableSubscriptionManagerTest, SubscriptionsComingAndGoingTakeNoListNodesForGood)
{
    ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, "staying", 1), nullptr);
    const int32_t subscriptions = nodesInUse(manager_->durableSubscriptionListDescription);
    const int32_t records = nodesInUse(manager_->durableSubscriptionVirtualWriterListDescription);
    for (int round = 0; round < 50; ++round) {
        const std::string name = "passing" + std::to_string(round);
        ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, name.c_str(), 2),
                  nullptr);
        appAck(name.c_str(), {{1, round + 1}});
        WriterHistoryDurableSubscriptionManager_removeDurSub(manager_.get(), name.c_str(), nullptr);
    }
    EXPECT_EQ(nodesInUse(manager_->durableSubscriptionListDescription), subscriptions);
    EXPECT_EQ(nodesInUse(manager_->durableSubscriptionVirtualWriterListDescription), records);
    EXPECT_NE(WriterHistoryDurableSubscriptionManager_findDurSub(manager_.get(), "staying"), nullptr);
}

TEST_F(DurableSubscriptionManagerTest, NameMustFitItsField)
{
    Capture capture;
    const std::string longest(255, 'n');
    EXPECT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, longest.c_str(), 1),
              nullptr);
    for (size_t length : {256u, 257u, 1000u}) {
        const std::string name(length, 'n');
        EXPECT_EQ(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, name.c_str(), 1),
                  nullptr)
            << length;
        EXPECT_EQ(WriterHistoryDurableSubscriptionManager_findDurSub(manager_.get(), name.c_str()), nullptr);
    }
    EXPECT_TRUE(capture.contains("durable subscription name too long: at most 255 characters\n"));
    EXPECT_EQ(WriterHistoryDurableSubscriptionManager_getDurSubCount(manager_.get()), 1);
}

TEST_F(DurableSubscriptionManagerTest, IterationSurvivesRemovingTheCurrentSubscription)
{
    for (const char *name : {"a", "b", "c", "d"}) {
        ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, name, 1), nullptr);
    }
    std::vector<std::string> seen;
    for (WriterHistoryDurableSubscription *d = WriterHistoryDurableSubscriptionManager_getFirstDurSub(manager_.get());
         d != nullptr;) {
        WriterHistoryDurableSubscription *next = WriterHistoryDurableSubscriptionManager_getNextDurSub(manager_.get());
        seen.push_back(d->name);
        if (d->name[0] != 'c') {
            WriterHistoryDurableSubscriptionManager_removeDurSub(manager_.get(), nullptr, d);
        }
        d = next;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(WriterHistoryDurableSubscriptionManager_getDurSubCount(manager_.get()), 1);
}

/* Removing the subscription the iteration stands on before stepping: the next step goes on with its successor. */
TEST_F(DurableSubscriptionManagerTest, IterationGoesOnAfterTheCurrentSubscriptionIsRemovedUnderIt)
{
    for (const char *name : {"a", "b", "c", "d"}) {
        ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, name, 1), nullptr);
    }
    std::vector<std::string> seen;
    for (WriterHistoryDurableSubscription *d = WriterHistoryDurableSubscriptionManager_getFirstDurSub(manager_.get());
         d != nullptr && seen.size() < 8; d = WriterHistoryDurableSubscriptionManager_getNextDurSub(manager_.get())) {
        seen.push_back(d->name);
        if (d->name[0] != 'c') {
            WriterHistoryDurableSubscriptionManager_removeDurSub(manager_.get(), nullptr, d);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(WriterHistoryDurableSubscriptionManager_getDurSubCount(manager_.get()), 1);
    EXPECT_NE(WriterHistoryDurableSubscriptionManager_findDurSub(manager_.get(), "c"), nullptr);
}

TEST_F(DurableSubscriptionManagerTest, DatabaseStatementsHaveTheTableTextsAndBindEveryValue)
{
    InstalledDatabase installed;
    FakeDatabase db;
    make(4, db.handle());
    ASSERT_NE(manager_, nullptr);
    const char *const texts[] = {
        "INSERT INTO DS_t1 (ds_name,dw_virtual_guid,last_proto_ack_sn,ack_sn_interval_list) VALUES (?,?,?,?)",
        "UPDATE DS_t1 SET last_proto_ack_sn = ?,ack_sn_interval_list = ? WHERE ds_name = ? AND dw_virtual_guid = ?",
        "SELECT last_proto_ack_sn, ack_sn_interval_list  FROM DS_t1 WHERE ds_name = ? AND dw_virtual_guid = ?",
        "SELECT last_proto_ack_sn, ack_sn_interval_list ,dw_virtual_guid FROM DS_t1 WHERE ds_name = ? ",
        "DELETE FROM DS_t1 WHERE ds_name = ?",
        "SELECT DISTINCT ds_name FROM DS_t1 ",
    };
    ASSERT_EQ(db.statements.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(db.statements[i].text, texts[i]);
        EXPECT_FALSE(db.statements[i].autocommit);
    }
    EXPECT_EQ(db.commits, 6);

    /* A name that would break a spliced statement is only ever a bound value. */
    const char *name = "x'; DROP TABLE DS_t1; --";
    db.rows.push_back({}); /* no stored rows for the subscription */
    db.rows.push_back({}); /* no stored row for its own virtual writer */
    ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, name, 1), nullptr);
    db.rows.push_back({}); /* no stored row for kOriginal */
    appAck(name, {{1, 3}, {5, 6}});
    appAck(name, {{4, 4}});
    ASSERT_GE(db.executed.size(), 2u);
    const std::string guidHex = "05000000070000000900000002020000";
    const std::string first = db.executed[db.executed.size() - 2];
    const std::string second = db.executed.back();
    EXPECT_EQ(first.substr(0, first.find('|')), texts[0]);
    EXPECT_NE(first.find(std::string("|") + name + "|" + guidHex + "|0|"), std::string::npos) << first;
    EXPECT_EQ(second.substr(0, second.find('|')), texts[1]);
    /* Joined into one interval {0,1,0,6} in host order. */
    EXPECT_NE(second.find("|0|00000000010000000000000006000000|" + std::string(name) + "|" + guidHex),
              std::string::npos)
        << second;
    for (const std::string &line : db.executed) {
        EXPECT_EQ(line.find("DROP"), line.rfind("DROP")) << "the name appears once, as a value: " << line;
    }
}

TEST_F(DurableSubscriptionManagerTest, RestoredRowsCountForEveryQuorumLevel)
{
    InstalledDatabase installed;
    FakeDatabase db;
    make(4, db.handle());
    ASSERT_NE(manager_, nullptr);
    std::string guidBytes((const char *)&kOriginal, sizeof(kOriginal));
    std::string intervals(16, '\0');
    const uint32_t words[4] = {0, 2, 0, 9};
    memcpy(&intervals[0], words, sizeof(words));
    db.rows.push_back({"0", intervals, guidBytes}); /* the subscription's one row: kOriginal */
    db.rows.push_back({});                          /* end of its rows */
    db.rows.push_back({"0", intervals});            /* kOriginal's own row, last_proto_ack_sn 0 */
    db.rows.push_back({});                          /* no row for the writer's own virtual writer */
    WriterHistoryDurableSubscription *d =
        WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, "sub", 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(durAcked("sub"), (Intervals{{2, 9}}));
    int32_t reason = -1;
    WriterHistoryDurableSubscriptionVirtualWriter *x =
        WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(manager_.get(), &reason, d, &kOriginal);
    EXPECT_TRUE(x->persisted);
    EXPECT_EQ(REDASequenceNumber_toInt64(&x->lastProtoAckSn), 0);
    for (REDAInlineListNode *n = REDAInlineList_getFirst(&x->quorumList); n != nullptr;
         n = REDAInlineListNode_getNext(n)) {
        WriterHistoryDurableSubscriptionQuorum *q = reinterpret_cast<WriterHistoryDurableSubscriptionQuorum *>(n);
        EXPECT_EQ(intervalsOf(q->target), (Intervals{{2, 9}})) << "level " << q->level;
        EXPECT_TRUE(intervalsOf(&q->protoAckedIntervals).empty()) << "level " << q->level;
    }
}

TEST_F(DurableSubscriptionManagerTest, RestoredIntervalsOfNumbersBelowOneAreRefused)
{
    /* The stored intervals as their words go: first high, first low, last high, last low. */
    struct Case {
        const char *name;
        uint32_t words[4];
        bool restored;
    };
    const Case cases[] = {
        {"2 to 9", {0, 2, 0, 9}, true},
        {"1 to the last number", {0, 1, 0x7FFFFFFFu, 0xFFFFFFFFu}, true},
        {"0 to 9", {0, 0, 0, 9}, false},
        {"negative to positive", {0xC0000000u, 0x00000001u, 0x61D00000u, 0}, false},
        {"negative both", {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 5}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstalledDatabase installed;
        FakeDatabase db;
        make(4, db.handle());
        ASSERT_NE(manager_, nullptr);
        std::string guidBytes((const char *)&kOriginal, sizeof(kOriginal));
        std::string intervals(16, '\0');
        memcpy(&intervals[0], c.words, sizeof(c.words));
        db.rows.push_back({"0", intervals, guidBytes}); /* the subscription's one row: kOriginal */
        db.rows.push_back({});                          /* end of its rows */
        db.rows.push_back({"0", intervals});            /* kOriginal's own row */
        db.rows.push_back({});                          /* no row for the writer's own virtual writer */
        WriterHistoryDurableSubscription *d =
            WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, "sub", 1);
        ASSERT_EQ(c.restored, d != nullptr);
        if (c.restored) {
            const REDASequenceNumber first = {(int32_t)c.words[0], c.words[1]};
            const REDASequenceNumber last = {(int32_t)c.words[2], c.words[3]};
            EXPECT_EQ(durAcked("sub"),
                      (Intervals{{REDASequenceNumber_toInt64(&first), REDASequenceNumber_toInt64(&last)}}));
        }
        manager_.reset();
    }
}

TEST_F(DurableSubscriptionManagerTest, SyncDeletesOnlyNamesNoLongerConfigured)
{
    InstalledDatabase installed;
    FakeDatabase db;
    make(4, db.handle());
    db.rows.push_back({});
    db.rows.push_back({});
    ASSERT_NE(WriterHistoryDurableSubscriptionManager_assertDurSub(manager_.get(), nullptr, "kept", 1), nullptr);
    const struct {
        std::vector<std::string> stored;
        std::vector<std::string> deleted;
    } cases[] = {{{"kept"}, {}}, {{"gone", "kept", "old"}, {"gone", "old"}}};
    for (const auto &c : cases) {
        db.executed.clear();
        for (const std::string &n : c.stored) {
            db.rows.push_back({n});
        }
        db.rows.push_back({});
        ASSERT_TRUE(WriterHistoryDurableSubscriptionManager_syncDurSubWithDb(manager_.get()));
        std::vector<std::string> deleted;
        for (const std::string &line : db.executed) {
            if (line.rfind("DELETE", 0) == 0) {
                deleted.push_back(line.substr(line.find('|') + 1));
            }
        }
        EXPECT_EQ(deleted, c.deleted);
    }
}

TEST_F(DurableSubscriptionManagerTest, AStatementThatCannotBePreparedFailsCreationAndDropsTheOthers)
{
    InstalledDatabase installed;
    Capture capture;
    FakeDatabase db;
    db.failPrepare = true;
    make(4, db.handle());
    EXPECT_EQ(manager_, nullptr);
    EXPECT_TRUE(capture.contains("!create database stmt\n"));
    EXPECT_EQ(db.rollbacks, 1);
    EXPECT_EQ(db.dropped.size(), db.statements.size());
}

} // namespace

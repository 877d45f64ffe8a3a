#include <gtest/gtest.h>
#include <limits.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mig/AppAck.h"
#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

namespace {

/*
 * Application acknowledgement and durable subscriptions on a database
 * history: the rows' is_appack and is_durack follow what the readers and
 * subscriptions acknowledged, a volatile history deletes the rows nobody
 * waits for any more, and the counts the writer's flow control reads stay
 * those of the table.
 */
class WriterHistoryOdbcAppAckTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.ackKind = 1;
        property_.maxRemoteReaders = 10;
        property_.maxAppAckRemoteReaders = 10;
        property_.initialVirtualWriters = 1;
        property_.maxVirtualWriters = 10;
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
    /*
     * A durable history with the durable subscription "audit" (quorum 2) whose readers are given, holding samples
     * writes of its own; reader A's protocol then acknowledged everything below firstUnacknowledged.
     */
    void startAuditSubscription(std::initializer_list<const MIGRtpsGuid *> readers, int samples,
                                uint32_t firstUnacknowledged)
    {
        property_.durable = 1;
        property_.durableSubscriptionsEnabled = 1;
        create();
        int32_t reclaimed = 0;
        const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 2}};
        ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1));
        for (const MIGRtpsGuid *reader : readers) {
            ASSERT_EQ(0, assertReader(*reader, 0, "audit"));
        }
        for (int i = 0; i < samples; ++i) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        }
        const REDASequenceNumber first = {0, firstUnacknowledged};
        QELNtpTime now = {100, 0};
        ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                     &readerA_, 1, &first, &now));
    }
    int32_t assertReader(const MIGRtpsGuid &reader, int32_t usesAppAck, const char *subscription = nullptr,
                         int32_t alive = 1)
    {
        int32_t reclaimed = 0;
        return plugin_->parent.assert_remote_reader(&plugin_->parent, &reclaimed, history_, nullptr, &reader,
                                                    subscription, usesAppAck, 0, alive);
    }
    /* The reader's application acknowledges the writer's own samples [first, last]. */
    int32_t appAck(const MIGRtpsGuid &reader, uint32_t first, uint32_t last, int32_t *reclaimed = nullptr)
    {
        return appAck(reader, REDASequenceNumber{0, first}, REDASequenceNumber{0, last}, reclaimed);
    }
    int32_t appAck(const MIGRtpsGuid &reader, const REDASequenceNumber &first, const REDASequenceNumber &last,
                   int32_t *reclaimed = nullptr)
    {
        MIGRtpsAppAckInterval interval;
        memset(&interval, 0, sizeof(interval));
        interval.firstSn = first;
        interval.lastSn = last;
        MIGRtpsAppAckPerVirtualWriter ack;
        memset(&ack, 0, sizeof(ack));
        MIGRtpsAppAckPerVirtualWriter_initialize(&ack, &guid_, nullptr, &interval, 1);
        int32_t ignored = 0;
        QELNtpTime now = {100, 0};
        return plugin_->parent.assert_app_ack(&plugin_->parent, reclaimed != nullptr ? reclaimed : &ignored, history_,
                                              &ack, nullptr, &reader, 0, &now, nullptr);
    }
    /* The reader's application acknowledges [first, last] of the given original writer. */
    int32_t appAckOf(const MIGRtpsGuid &reader, const MIGRtpsGuid &original, uint32_t first, uint32_t last,
                     int32_t *reclaimed)
    {
        MIGRtpsAppAckInterval interval;
        memset(&interval, 0, sizeof(interval));
        interval.firstSn = REDASequenceNumber{0, first};
        interval.lastSn = REDASequenceNumber{0, last};
        MIGRtpsAppAckPerVirtualWriter ack;
        memset(&ack, 0, sizeof(ack));
        MIGRtpsAppAckPerVirtualWriter_initialize(&ack, &original, nullptr, &interval, 1);
        QELNtpTime now = {100, 0};
        return plugin_->parent.assert_app_ack(&plugin_->parent, reclaimed, history_, &ack, nullptr, &reader, 0, &now,
                                              nullptr);
    }
    /* Adds a sample another writer wrote first, under that writer's GUID and number; the loan is given back. */
    int32_t addOriginalSample(const MIGRtpsGuid &original, uint32_t originalSn)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(1);
        const HUVA_WriterHistory_OriginalWriterInfo info = {original, REDASequenceNumber{0, originalSn}};
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = 0;
        QELNtpTime now = {100, 0};
        int32_t result =
            plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, nullptr, nullptr, history_,
                                       HUVA_WRITER_HISTORY_KIND_WRITE, &handle, nullptr, 0, &marker, nullptr, nullptr,
                                       nullptr, &info, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        }
        return result;
    }
    /* The history's count, and the table's own when counted afresh: they must agree. */
    int32_t nonReclaimable()
    {
        int32_t kept = history_->nonReclaimableCount;
        int32_t counted = -1;
        history_->nonReclaimableCount = -1;
        const int32_t writerSession = -1;
        EXPECT_EQ(0, plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &counted, history_, 1,
                                                                       &writerSession));
        EXPECT_EQ(counted, kept) << "the kept count left the table's";
        return kept;
    }
    std::string rows(const char *columns = "sn,is_appack,is_durack,sample_state")
    {
        return sql(std::string("SELECT ") + columns + " FROM WS" + history_->tableSuffix + " ORDER BY sn");
    }

    const MIGRtpsGuid readerA_ = {{0x0F, 0x0E, 0x0D}, 0x107};
    const MIGRtpsGuid readerB_ = {{0x0F, 0x0E, 0x0D}, 0x207};
};

TEST_P(WriterHistoryOdbcAppAckTest, AnApplicationAcknowledgementReleasesTheRowsItCovers)
{
    /* A durable history keeps the acknowledged rows as reclaimable (state 4); a volatile one deletes them. */
    struct Case {
        int32_t durable;
        const char *after;
        int32_t sampleCount;
    };
    for (const Case &c :
         {Case{0, "4|0|1|4\n5|0|1|4\n", 2}, Case{1, "1|1|1|4\n2|1|1|4\n3|1|1|4\n4|0|1|4\n5|0|1|4\n", 5}}) {
        SCOPED_TRACE(c.durable);
        property_.durable = c.durable;
        create();
        ASSERT_EQ(0, assertReader(readerA_, 1));
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        }
        acknowledge(6);
        /* The protocol acknowledged everything; the application nothing yet. */
        EXPECT_EQ("1|0|1|4\n2|0|1|4\n3|0|1|4\n4|0|1|4\n5|0|1|4\n", rows());
        EXPECT_EQ(5, nonReclaimable());
        int32_t reclaimed = 0;
        ASSERT_EQ(0, appAck(readerA_, 1, 3, &reclaimed));
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(c.after, rows());
        EXPECT_EQ(2, nonReclaimable());
        EXPECT_EQ(c.sampleCount, history_->sampleCount);
        /* The same acknowledgement again changes nothing. */
        ASSERT_EQ(0, appAck(readerA_, 1, 3, &reclaimed));
        EXPECT_EQ(0, reclaimed);
        EXPECT_EQ(2, nonReclaimable());
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/* The newest rows acknowledged before older ones leave those behind: a restart still goes on after them. */
TEST_P(WriterHistoryOdbcAppAckTest, ARestartAfterTheNewestRowsWereAcknowledgedGoesOnAfterThem)
{
    for (bool evicted : {false, true}) {
        SCOPED_TRACE(evicted ? "rows only" : "cached");
        create();
        ASSERT_EQ(0, assertReader(readerA_, 1));
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        }
        acknowledge(5);
        /* Read back from the table or held in the cache, the rows go by other paths. */
        if (evicted) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
            ASSERT_EQ(0, history_->sampleCache.count);
        }
        int32_t reclaimed = 0;
        ASSERT_EQ(0, appAck(readerA_, 3, 4, &reclaimed));
        EXPECT_EQ(1, reclaimed);
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("1\n2\n", rows("sn"));
        reopen();
        EXPECT_EQ(5u, history_->nextSn.low);
        EXPECT_FALSE(history_->error);
        attributes_.set("restore", "0");
        destroyAndResetDatabase();
    }
}

/*
 * An acknowledgement comes from the network as the reader sent it: its numbers may lie anywhere, below 1 too, and
 * an interval from the lowest number to the highest holds more numbers than a 64-bit count.
 */
TEST_P(WriterHistoryOdbcAppAckTest, AnAcknowledgementOfAnyNumbersReleasesWhatItCovers)
{
    const REDASequenceNumber lowest = {INT32_MIN, 0};
    const REDASequenceNumber highest = {INT32_MAX, 0xFFFFFFFFu};
    create();
    ASSERT_EQ(0, assertReader(readerA_, 1));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    acknowledge(4);
    ASSERT_EQ(0, appAck(readerA_, lowest, REDASequenceNumber{0, 0}));
    EXPECT_EQ(3, nonReclaimable());
    int32_t reclaimed = 0;
    ASSERT_EQ(0, appAck(readerA_, lowest, highest, &reclaimed));
    EXPECT_EQ(1, reclaimed);
    EXPECT_EQ(0, nonReclaimable());
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcAppAckTest, AReaderIsNotGivenWhatItAlreadyAcknowledged)
{
    /*
     * Reader A of a durable subscription acknowledged 1 to 9: its first unacknowledged number is 10. Reader B of
     * the same subscription acknowledged nothing.
     */
    startAuditSubscription({&readerA_, &readerB_}, 12, 10);
    if (HasFatalFailure())
        return;
    QELNtpTime now = {100, 0};
    struct Case {
        const MIGRtpsGuid *reader;
        uint32_t sn;
        int32_t result;
        uint32_t next;
    };
    const Case cases[] = {
        {&readerA_, 1, 7, 10},  {&readerA_, 5, 7, 10},  {&readerA_, 9, 7, 10},
        {&readerA_, 10, 0, 11}, {&readerA_, 12, 0, 13}, {&readerB_, 5, 0, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("reader " + std::to_string(c.reader->objectId) + ", sn " + std::to_string(c.sn));
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = {0, c.sn};
        EXPECT_EQ(c.result, plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr,
                                                        &requested, history_, 0, nullptr, c.reader, &now));
        EXPECT_EQ(c.next, requested.low) << "the next number the reader is given";
        if (sample != nullptr) {
            EXPECT_EQ(c.sn, sample->sn.low);
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        } else {
            EXPECT_NE(0, c.result);
        }
    }
    EXPECT_FALSE(history_->error);
}

/*
 * A reader of a durable subscription that acknowledged every sample stored is given none of them again: it is told
 * the number the next sample will take, and gets that sample once it is written.
 */
TEST_P(WriterHistoryOdbcAppAckTest, AReaderThatAcknowledgedEverythingIsGivenOnlyTheNextSample)
{
    startAuditSubscription({&readerA_}, 3, 4);
    if (HasFatalFailure())
        return;
    QELNtpTime now = {100, 0};
    for (uint32_t sn : {1u, 3u}) {
        SCOPED_TRACE("sn " + std::to_string(sn));
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = {0, sn};
        EXPECT_EQ(7, plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested,
                                                 history_, 0, nullptr, &readerA_, &now));
        EXPECT_EQ(nullptr, sample);
        EXPECT_EQ(0, requested.high);
        EXPECT_EQ(4u, requested.low);
    }
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    HUVA_WriterHistory_Sample *sample = nullptr;
    REDASequenceNumber requested = {0, 4};
    ASSERT_EQ(0, plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested, history_,
                                             0, nullptr, &readerA_, &now));
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(4u, sample->sn.low);
    int32_t removed = 0;
    EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcAppAckTest, EveryApplicationAcknowledgingReaderMustAcknowledge)
{
    create();
    ASSERT_EQ(0, assertReader(readerA_, 1));
    ASSERT_EQ(0, assertReader(readerB_, 1));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    acknowledge(5);
    ASSERT_EQ(0, appAck(readerA_, 1, 4));
    EXPECT_EQ("1|0\n2|0\n3|0\n4|0\n", rows("sn,is_appack"));
    ASSERT_EQ(0, appAck(readerB_, 1, 2));
    EXPECT_EQ("3|0\n4|0\n", rows("sn,is_appack"));
    EXPECT_EQ(2, nonReclaimable());
    /* Once the slower reader goes, nobody waits for the rest: the last stored sample goes too. */
    int32_t reclaimed = 0;
    ASSERT_EQ(0, plugin_->parent.remove_app_ack_reader(&plugin_->parent, &reclaimed, history_, nullptr, &readerB_));
    EXPECT_EQ(1, reclaimed);
    EXPECT_EQ("", rows("sn"));
    EXPECT_EQ(0, nonReclaimable());
    EXPECT_EQ(0, history_->sampleCount);
    EXPECT_EQ("4\n", sql(std::string("SELECT last_available_sn FROM WH WHERE id='") + history_->tableSuffix + "'"));
}

TEST_P(WriterHistoryOdbcAppAckTest, AnAcknowledgementFromAnUnknownReaderIsOnlyReported)
{
    create();
    ASSERT_EQ(0, assertReader(readerA_, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    acknowledge(2);
    OdbcHistoryLog log;
    int32_t reclaimed = 7;
    EXPECT_EQ(0, appAck(readerB_, 1, 1, &reclaimed));
    EXPECT_EQ(0, reclaimed);
    EXPECT_TRUE(log.contains("!get remote reader\n")) << log.text();
    EXPECT_EQ("1|0\n", rows("sn,is_appack"));
    EXPECT_FALSE(history_->error);
    /* A reader acknowledging by protocol only is not tracked: the writer's own samples stop waiting for it. */
    ASSERT_EQ(0, assertReader(readerB_, 0));
    EXPECT_EQ(nullptr, WriterHistoryRemoteReaderManager_findRemoteReader(history_->remoteReaderManager, &readerB_,
                                                                         WRITERHISTORY_REMOTE_READER_LIST_ALL));
}

TEST_P(WriterHistoryOdbcAppAckTest, ASampleWithoutARowIsCountedOutOnce)
{
    /*
     * A sample still on loan when its row goes stays in the cache without a
     * row; later walks over the cache must not count it out again.
     */
    create();
    ASSERT_EQ(0, assertReader(readerA_, 1));
    HUVA_WriterHistory_InstanceHandle handle = key(1);
    int32_t added = 0;
    HUVA_WriterHistory_Sample *loaned = nullptr;
    int marker = 0;
    QELNtpTime now = {100, 0};
    ASSERT_EQ(0, plugin_->parent.add_sample(&plugin_->parent, &added, &loaned, nullptr, nullptr, nullptr, history_,
                                            HUVA_WRITER_HISTORY_KIND_WRITE, &handle, nullptr, 0, &marker, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr));
    ASSERT_NE(nullptr, loaned);
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    acknowledge(4);
    EXPECT_EQ(3, nonReclaimable());
    for (uint32_t sn = 1; sn <= 3; ++sn) {
        ASSERT_EQ(0, appAck(readerA_, sn, sn));
        EXPECT_EQ(3 - (int32_t)sn, history_->nonReclaimableCount) << "after acknowledging " << sn;
    }
    EXPECT_EQ("", rows("sn"));
    int32_t removed = 0;
    ASSERT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, loaned, &now));
    EXPECT_EQ(0, nonReclaimable());
    EXPECT_EQ(0, history_->sampleCount);
}

TEST_P(WriterHistoryOdbcAppAckTest, WithAnAcknowledgementPeriodTheRowsFollowAtTheEvent)
{
    property_.maxSamples = -1;
    attributes_.set("ack_period", "50");
    create();
    EXPECT_EQ(0, history_->ackPeriod.sec);
    EXPECT_NE(0u, history_->ackPeriod.frac);
    EXPECT_EQ(WRITERHISTORY_ODBC_EVENT_POSTED, *history_->ackEventToken);
    int32_t failReason = 0;
    /* The writer's operations run under its exclusive area, which the event takes too. */
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
    ASSERT_EQ(0, assertReader(readerA_, 1));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    acknowledge(4);
    ASSERT_EQ(0, appAck(readerA_, 1, 3));
    /* Only the managers changed: the rows wait for the event. */
    EXPECT_EQ("1|0\n2|0\n3|0\n", rows("sn,is_appack"));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
    std::string now;
    for (int i = 0; i < 100 && (now = rows("sn")) != ""; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ("", now);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
    EXPECT_EQ(0, nonReclaimable());
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
    history_ = nullptr;
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
}

/*
 * A history destroyed while its acknowledgement event is pending leaves the token to that event, which gives it back
 * once: the tokens handed out afterwards, and the one another history holds meanwhile, are all different.
 */
TEST_P(WriterHistoryOdbcAppAckTest, ADestroyedHistorysPendingEventGivesItsTokenBackOnce)
{
    property_.maxSamples = -1;
    attributes_.set("ack_period", "50");
    void *otherHistorys = REDAFastBufferPool_getBuffer(plugin_->eventTokenPool, -1);
    ASSERT_NE(nullptr, otherHistorys);
    create();
    ASSERT_EQ(WRITERHISTORY_ODBC_EVENT_POSTED, *history_->ackEventToken);
    int32_t failReason = 0;
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
    history_ = nullptr;
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
    /* Several periods: any firing that would give the token back has come. */
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<void *> tokens = {otherHistorys};
    for (int i = 0; i < 3; ++i) {
        tokens.push_back(REDAFastBufferPool_getBuffer(plugin_->eventTokenPool, -1));
        ASSERT_NE(nullptr, tokens.back());
        for (size_t j = 0; j + 1 < tokens.size(); ++j)
            EXPECT_NE(tokens[j], tokens.back()) << "token " << tokens.size() - 1 << " is token " << j;
    }
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    for (void *token : tokens)
        REDAFastBufferPool_returnBuffer(plugin_->eventTokenPool, token);
}

/*
 * An acknowledgement event that ends because its history refuses every operation after an error leaves the token to
 * the history's destruction, which gives it back: the plug-in's tokens are all home once the history is gone.
 */
TEST_P(WriterHistoryOdbcAppAckTest, AnAcknowledgementEventEndedByARefusingHistoryLeavesItsTokenToBeGivenBack)
{
    property_.maxSamples = -1;
    attributes_.set("ack_period", "50");
    REDAFastBufferPool *pool = plugin_->eventTokenPool;
    /* The event thread returns tokens under the pool's mutex. */
    auto outstanding = [pool] {
        EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(pool->mutex, nullptr));
        const int32_t count = pool->bufferCount - (pool->freeTop + 1);
        EXPECT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_give(pool->mutex));
        return count;
    };
    for (const QELBool refusing : {QEL_FALSE, QEL_TRUE}) {
        SCOPED_TRACE(refusing ? "refusing" : "working");
        const int32_t before = outstanding();
        create();
        ASSERT_EQ(WRITERHISTORY_ODBC_EVENT_POSTED, *history_->ackEventToken);
        int32_t failReason = 0;
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
        history_->error = refusing;
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
        /* Several periods: the event has fired, and ended if the history refuses it. */
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker_, &failReason, area_));
        history_->error = QEL_FALSE;
        EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        history_ = nullptr;
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker_, &failReason, area_));
        /* A firing still pending gives the token back within a period; a loaded host may take longer. */
        for (int i = 0; i < 1000 && outstanding() != before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(before, outstanding());
    }
}

TEST_P(WriterHistoryOdbcAppAckTest, ABoundedHistoryAppliesAcknowledgementsAtOnce)
{
    /* With a maximum number of samples the period is ignored: nothing may wait for an event. */
    attributes_.set("ack_period", "50");
    create();
    EXPECT_EQ(0, history_->ackPeriod.sec);
    EXPECT_EQ(0u, history_->ackPeriod.frac);
    EXPECT_EQ(WRITERHISTORY_ODBC_EVENT_IDLE, *history_->ackEventToken);
}

TEST_P(WriterHistoryOdbcAppAckTest, DroppingTheLastDurableSubscriptionReleasesItsRows)
{
    struct Case {
        int32_t durable;
        const char *after;
    };
    for (const Case &c : {Case{0, ""}, Case{1, "1|1|4\n2|1|4\n3|1|4\n"}}) {
        SCOPED_TRACE(c.durable);
        property_.ackKind = 0;
        property_.durableSubscriptionsEnabled = 1;
        property_.durable = c.durable;
        create();
        int32_t reclaimed = 0;
        const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
        ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1));
        EXPECT_EQ(1, WriterHistoryDurableSubscriptionManager_getDurSubCount(history_->durSubManager));
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        }
        acknowledge(4);
        /* Nobody of the subscription acknowledged: the rows wait. */
        EXPECT_EQ("1|0|4\n2|0|4\n3|0|4\n", rows("sn,is_durack,sample_state"));
        EXPECT_EQ(3, nonReclaimable());
        ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, nullptr, 0));
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(c.after, rows("sn,is_durack,sample_state"));
        EXPECT_EQ(0, nonReclaimable());
        EXPECT_EQ(0, WriterHistoryDurableSubscriptionManager_getDurSubCount(history_->durSubManager));
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcAppAckTest, AProtocolAcknowledgementOfADurableReaderMovesItsSubscription)
{
    property_.ackKind = 0;
    property_.durableSubscriptionsEnabled = 1;
    create();
    int32_t reclaimed = 0;
    const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
    ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1));
    ASSERT_EQ(0, assertReader(readerA_, 0, "audit"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    EXPECT_EQ("1|0\n2|0\n3|0\n", rows("sn,is_durack"));
    /* The reader's own acknowledgement: the subscription's quorum of one has the samples. */
    REDASequenceNumber sn = {0, 3};
    QELNtpTime now = {100, 0};
    ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                 &readerA_, 1, &sn, &now));
    EXPECT_EQ("1|1\n2|1\n3|0\n", rows("sn,is_durack"));
    EXPECT_EQ(3, nonReclaimable());
    /* Then every reader's: the first two go. */
    ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                 nullptr, 0, &sn, &now));
    EXPECT_EQ("3|0\n", rows("sn,is_durack"));
    EXPECT_EQ(1, nonReclaimable());
    EXPECT_FALSE(history_->error);
}

/*
 * A durable subscription's state handed from one run of the writer (on the test's database) to another (on a second
 * file): what the subscription acknowledged there counts here, and the next acknowledgement releases it all.
 */
TEST_P(WriterHistoryOdbcAppAckTest, AHandedOverSubscriptionStateReleasesWhatItAcknowledged)
{
    property_.durableSubscriptionsEnabled = 1;
    const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
    const QELNtpTime now = {100, 0};
    int32_t reclaimed = 0;
    create();
    ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1));
    ASSERT_EQ(0, assertReader(readerA_, 1, "audit"));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    /* The subscription's reader received everything; its application acknowledged 1-3. */
    const REDASequenceNumber five = {0, 5};
    ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                 &readerA_, 1, &five, &now));
    ASSERT_EQ(0, appAck(readerA_, 1, 3));
    EXPECT_EQ("1|1\n2|1\n3|1\n4|0\n", rows("sn,is_durack"));
    void *info = nullptr;
    ASSERT_EQ(0, plugin_->parent.get_durable_subscription_info(&plugin_->parent, &info, history_, "audit"));
    ASSERT_NE(nullptr, info);

    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteOtherDsn);
    OdbcAttributes otherAttributes = attributes_;
    otherAttributes.set("dsn", OdbcTestDatabase::sqliteOtherDsn);
    HUVA_WriterHistory_Handle handle = nullptr;
    ASSERT_EQ(0, plugin_->parent.create_history(&plugin_->parent, &handle, &property_, &callbacks_, nullptr, &guid_,
                                                otherAttributes.seq(), clock_, nullptr, area_));
    WriterHistoryOdbc *other = static_cast<WriterHistoryOdbc *>(handle);
    std::swap(history_, other);
    ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, audit, 1));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    acknowledge(5);
    const std::string table = "WS" + std::string(history_->tableSuffix);
    const auto otherRows = [&]() {
        return OdbcTestDatabase::instance().sqlite(OdbcTestDatabase::sqliteOtherDsn,
                                                   "SELECT sn, is_durack FROM " + table + " ORDER BY sn");
    };
    EXPECT_EQ("1|0\n2|0\n3|0\n4|0\n", otherRows()) << "nobody of the subscription acknowledged here";

    OdbcHistoryLog log;
    ASSERT_EQ(0, plugin_->parent.set_durable_subscription_info(&plugin_->parent, history_, info)) << log.text();
    /* A new reader of the subscription acknowledges 1 only: 1-3 go, as the subscription had them. */
    const MIGRtpsGuid readerC = {{0x0F, 0x0E, 0x0D}, 0x307};
    ASSERT_EQ(0, assertReader(readerC, 0, "audit"));
    const REDASequenceNumber two = {0, 2};
    ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                 &readerC, 1, &two, &now));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("4|0\n", otherRows());
    EXPECT_EQ(1, nonReclaimable());
    EXPECT_FALSE(history_->error);

    /* A subscription this history does not have is refused. */
    const HUVA_WriterHistory_DurableSubscription beta[] = {{"beta", 1}};
    ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history_, beta, 1));
    EXPECT_EQ(2, plugin_->parent.set_durable_subscription_info(&plugin_->parent, history_, info));
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
    history_ = other;
}

TEST_P(WriterHistoryOdbcAppAckTest, TheWriterInfoIsTheVirtualWriterList)
{
    property_.ackKind = 0;
    create();
    void *info = &info;
    EXPECT_EQ(0, plugin_->parent.get_virtual_writer_info_list(&plugin_->parent, &info, history_, 0));
    EXPECT_EQ(nullptr, info);
    destroyAndResetDatabase();
    property_.ackKind = 1;
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    EXPECT_EQ(0, plugin_->parent.get_virtual_writer_info_list(&plugin_->parent, &info, history_, 0));
    EXPECT_EQ(static_cast<void *>(history_->virtualWriterList), info);
    WriterHistoryVirtualWriter *own =
        WriterHistoryVirtualWriterList_findVirtualWriter(history_->virtualWriterList, &guid_);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(1u, own->firstVirtualSn.low);
}

/*
 * A reader's acknowledgements of an original writer are kept per original writer. Once that writer's last sample
 * left the history, the next original writer takes the freed place: an acknowledgement of the first one must
 * still not release the samples of the second, nor may the reader's record be left pointing at a gone writer.
 */
TEST_P(WriterHistoryOdbcAppAckTest, AnAcknowledgementOfAGoneOriginalWriterReleasesNoOtherWritersSamples)
{
    const MIGRtpsGuid first = {{0x21u, 0x22u, 0x23u}, 0x24u};
    const MIGRtpsGuid second = {{0x31u, 0x32u, 0x33u}, 0x34u};
    create();
    ASSERT_EQ(0, assertReader(readerA_, 1));
    ASSERT_EQ(0, addOriginalSample(first, 1));
    acknowledge(2);
    int32_t reclaimed = 0;
    ASSERT_EQ(0, appAckOf(readerA_, first, 1, 1, &reclaimed));
    EXPECT_EQ(1, reclaimed);
    EXPECT_EQ("", rows());

    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        history_->remoteReaderManager, &readerA_, WRITERHISTORY_REMOTE_READER_LIST_APP_ACK);
    ASSERT_NE(nullptr, reader);
    WriterHistoryRemoteReaderVirtualWriter *record =
        WriterHistoryRemoteReaderManager_findRemoteReaderVirtualWriter(history_->remoteReaderManager, reader, &first);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(WriterHistoryVirtualWriterList_findVirtualWriter(history_->virtualWriterList, &first),
              record->virtualWriter);

    ASSERT_EQ(0, addOriginalSample(second, 1));
    acknowledge(3);
    ASSERT_EQ(0, appAckOf(readerA_, first, 1, 5, &reclaimed));
    EXPECT_EQ(0, reclaimed);
    EXPECT_EQ("2|0|1|4\n", rows());
    EXPECT_EQ(1, nonReclaimable());
    EXPECT_FALSE(history_->error);
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcAppAckTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

namespace {

/* The virtual sequence numbers and readers the writer's application-acknowledgement callback heard. */
std::vector<std::pair<uint32_t, const void *>> &odbcHeardAppAcks()
{
    static std::vector<std::pair<uint32_t, const void *>> heard;
    return heard;
}

int32_t recordOdbcAppAck(const HUVA_WriterHistory_Callbacks *, const MIGRtpsGuid *, const REDASequenceNumber *virtualSn,
                         const REDABuffer *, const REDABuffer *, int32_t, void *reader, int32_t,
                         HUVA_WriterHistory_Sample *sample, REDAWorker *)
{
    EXPECT_NE(nullptr, sample);
    odbcHeardAppAcks().emplace_back(virtualSn->low, reader);
    return 0;
}

/* The stored samples an acknowledgement covers reach the writer's callback, read back from the table. */
TEST_P(WriterHistoryOdbcAppAckTest, TheCallbackHearsTheSamplesOfTheAcknowledgedIntervals)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        callbacks_.onApplicationAcknowledgement = recordOdbcAppAck;
        odbcHeardAppAcks().clear();
        create();
        ASSERT_EQ(0, assertReader(readerA_, 1));
        ASSERT_EQ(0, assertReader(readerB_, 1));
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        }
        acknowledge(6);
        ASSERT_EQ(0, appAck(readerA_, 2, 4));
        const std::vector<std::pair<uint32_t, const void *>> expected = {
            {2, &readerA_}, {3, &readerA_}, {4, &readerA_}};
        EXPECT_EQ(expected, odbcHeardAppAcks());
        odbcHeardAppAcks().clear();
        ASSERT_EQ(0, appAck(readerB_, 4, 9));
        const std::vector<std::pair<uint32_t, const void *>> last = {{4, &readerB_}, {5, &readerB_}};
        EXPECT_EQ(last, odbcHeardAppAcks()) << "only stored samples are heard";
        EXPECT_EQ(4, nonReclaimable()) << "only sample 4 is acknowledged by both readers";
        EXPECT_FALSE(history_->error);
        callbacks_.onApplicationAcknowledgement = nullptr;
        destroyAndResetDatabase();
    }
}

class WriterHistoryOdbcReadAheadTest : public WriterHistoryOdbcAppAckTest {};

TEST_P(WriterHistoryOdbcReadAheadTest, AReaderFarBehindGetsEveryStoredSampleInOrder)
{
    /*
     * Acknowledgements update the older half of the rows, which a database
     * may then hand out after the newer ones; the reader's batches must still
     * come in number order, or it would skip stored samples.
     */
    const uint32_t count = 3100;
    property_.durable = 1;
    property_.maxSamples = -1;
    attributes_.set("checkpoint_period", "0");
    attributes_.set("read_batch", "700");
    create();
    ASSERT_EQ(0, assertReader(readerA_, 1));
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    ASSERT_EQ(0, appAck(readerA_, 1, count / 2));
    ASSERT_EQ(std::to_string(count / 2) + "\n",
              sql(std::string("SELECT count(*) FROM WS") + history_->tableSuffix + " WHERE is_appack=1"));
    ASSERT_EQ(0, assertReader(readerB_, 1));
    std::vector<uint32_t> received;
    REDASequenceNumber sn = {0, 1};
    QELNtpTime now = {100, 0};
    while (REDASequenceNumber_compare(&sn, &history_->nextSn) < 0 && received.size() <= count) {
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = sn;
        const int32_t result = plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr,
                                                           &requested, history_, 0, nullptr, &readerB_, &now);
        if (result == 0) {
            received.push_back(sample->sn.low);
            int32_t removed = 0;
            ASSERT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        } else {
            ASSERT_EQ(7, result) << "at " << sn.low;
        }
        if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
            REDASequenceNumber_plusplus(&requested);
        }
        sn = requested;
    }
    std::vector<uint32_t> expected;
    for (uint32_t i = 1; i <= count; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(expected, received);
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        history_->remoteReaderManager, &readerB_, WRITERHISTORY_REMOTE_READER_LIST_ALL);
    ASSERT_NE(nullptr, reader);
    ASSERT_NE(nullptr, reader->statement);
    EXPECT_GT(reader->readAheadSn.low, 2000u) << "the cursor was not used";
}

TEST_P(WriterHistoryOdbcReadAheadTest, AReaderSkippingAheadOverGapsIsToldTheNextStoredNumber)
{
    /* Keys 1..1200 at numbers 1..1200; every third key written again, keep last 1: its first number is a gap. */
    property_.durable = 1;
    property_.maxSamples = -1;
    property_.maxInstances = -1;
    property_.historyKind = 0;
    property_.historyDepth = 1;
    property_.sampleInfoSize = 16;
    attributes_.set("checkpoint_period", "0");
    attributes_.set("read_batch", "700");
    create();
    const uint32_t keys = 1200;
    for (uint32_t i = 1; i <= keys; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, numberedKey(i)));
    }
    for (uint32_t i = 3; i <= keys; i += 3) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, numberedKey(i)));
    }
    ASSERT_EQ(1601u, history_->nextSn.low);
    ASSERT_EQ(1200, history_->sampleCount);
    /* Nothing cached: every request goes to the rows. */
    while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
    }
    auto stored = [](uint32_t sn) { return sn > 1200 || sn % 3 != 0; };
    ASSERT_EQ(0, assertReader(readerB_, 1));
    /* In order, across gaps, a short skip the cursor reads through, a long one it starts again for. */
    const uint32_t requests[] = {1, 2, 3, 4, 5, 6, 7, 200, 201, 300, 303, 304, 1400, 1401, 1402};
    QELNtpTime now = {100, 0};
    for (uint32_t wanted : requests) {
        SCOPED_TRACE(wanted);
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = {0, wanted};
        const int32_t result = plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr,
                                                           &requested, history_, 0, nullptr, &readerB_, &now);
        if (stored(wanted)) {
            ASSERT_EQ(0, result);
            EXPECT_EQ(wanted, sample->sn.low);
            int32_t removed = 0;
            ASSERT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        } else {
            EXPECT_EQ(7, result);
            EXPECT_EQ(nullptr, sample);
            EXPECT_EQ(wanted + 1, requested.low);
        }
    }
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        history_->remoteReaderManager, &readerB_, WRITERHISTORY_REMOTE_READER_LIST_ALL);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(1402u, reader->readAheadSn.low) << "the cursor was not used";
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcReadAheadTest, NumbersDamagedIntoTextEndTheRead)
{
    if (GetParam() == OdbcDatabaseKind::postgres) {
        GTEST_SKIP() << "PostgreSQL's columns keep their declared types";
    }
    /*
     * Two stored samples, the newest found 5000 numbers on, so that a reader asking from the start takes its
     * read-ahead cursor; then every row's number is damaged into a word, which the database orders after every
     * number and reads back as 0, below the number the cursor asked for. The request finds nothing stored, at once,
     * instead of querying again for ever, and names no stored number after it.
     */
    property_.durable = 1;
    property_.maxSamples = -1;
    attributes_.set("checkpoint_period", "0");
    create();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    }
    const std::string table = std::string("WS") + history_->tableSuffix;
    EXPECT_EQ("", sql("UPDATE " + table + " SET sn=5000 WHERE sn=2"));
    reopen();
    ASSERT_EQ(5001u, history_->nextSn.low);
    EXPECT_EQ("", sql("UPDATE " + table + " SET sn='one' WHERE sn=1"));
    EXPECT_EQ("", sql("UPDATE " + table + " SET sn='five thousand' WHERE sn=5000"));
    ASSERT_EQ(0, assertReader(readerB_, 1));
    for (uint32_t wanted : {1u, 2u}) {
        SCOPED_TRACE(wanted);
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = {0, wanted};
        QELNtpTime now = {100, 0};
        EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION,
                  plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested,
                                              history_, 0, nullptr, &readerB_, &now));
        EXPECT_EQ(nullptr, sample);
        /* Nothing readable is stored above either: the reader is sent on to the next number, not back. */
        EXPECT_EQ(5001u, requested.low);
    }
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        history_->remoteReaderManager, &readerB_, WRITERHISTORY_REMOTE_READER_LIST_ALL);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(2u, reader->readAheadSn.low) << "the cursor was not used";
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcReadAheadTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/*
 * Samples kept for readers that send no positive acknowledgements: a sample
 * counts as acknowledged by them once it was kept for the keep duration (2 s).
 */
class WriterHistoryOdbcKeepDurationTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.minSampleKeepDuration = {2, 0};
        property_.maxSampleKeepDuration = {10, 0};
    }
    /* The slot takes the keep duration's switch first, then whether acknowledgements are expected beside it. */
    int32_t setMode(int32_t withAcknowledgement, int32_t enabled)
    {
        return plugin_->parent.set_sample_keep_duration_mode(&plugin_->parent, history_, 0, nullptr, enabled,
                                                             withAcknowledgement);
    }
    int32_t check(int32_t sec, int32_t *reclaimed, REDASequenceNumber *firstSn, QELNtpTime *nextCheck)
    {
        QELNtpTime now = {sec, 0};
        return plugin_->parent.check_sample_keep_duration(&plugin_->parent, reclaimed, firstSn, nextCheck, history_, 0,
                                                          nullptr, &now);
    }
    int32_t nonReclaimable()
    {
        int32_t count = -1;
        const int32_t writerItself = -1;
        EXPECT_EQ(
            0, plugin_->parent.get_non_reclaimable_samples_count(&plugin_->parent, &count, history_, 1, &writerItself));
        return count;
    }
    /* Writer times 100, 101 and 105. */
    void writeThree()
    {
        for (int32_t sec : {100, 101, 105}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, QELNtpTime{sec, 0}));
        }
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    }
    std::string rows() const
    {
        return sql("SELECT sn || ':' || sample_state FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn");
    }
};

struct WriterHistoryOdbcKeepDurationCase {
    const char *inMemoryState;
    int32_t durable;
    /* Without acknowledgements expected a sample waits in state 3; null: the state lives in memory. */
    const char *rowsAfterCheck;
};

TEST_P(WriterHistoryOdbcKeepDurationTest, SamplesKeptLongEnoughBecomeReclaimableAndSwitchingOffReleasesTheRest)
{
    const WriterHistoryOdbcKeepDurationCase cases[] = {
        {"0", 1, "1:4\n2:4\n3:3\n"},
        {"0", 0, "3:3\n"},
        {"1", 1, nullptr},
        {"1", 0, nullptr},
    };
    for (const WriterHistoryOdbcKeepDurationCase &entry : cases) {
        SCOPED_TRACE(std::string("in memory ") + entry.inMemoryState + ", durable " + std::to_string(entry.durable));
        attributes_.set("in_memory_state", entry.inMemoryState);
        property_.durable = entry.durable;
        create();
        ASSERT_EQ(0, setMode(0, 1));
        writeThree();
        EXPECT_EQ(3, nonReclaimable());

        /* At 103 the samples of 100 and 101 were kept their 2 s; the one of 105 waits until 107. */
        int32_t reclaimed = 0;
        REDASequenceNumber firstSn = {-1, 0};
        QELNtpTime nextCheck = {0, 0};
        ASSERT_EQ(0, check(103, &reclaimed, &firstSn, &nextCheck));
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(0, firstSn.high);
        EXPECT_EQ(3u, firstSn.low);
        EXPECT_EQ(107, nextCheck.sec);
        EXPECT_EQ(0u, nextCheck.frac);
        EXPECT_EQ(1, nonReclaimable());
        if (entry.rowsAfterCheck != nullptr) {
            EXPECT_EQ(entry.rowsAfterCheck, rows());
        }

        /* Off: the last one is released at once, whatever its time. */
        ASSERT_EQ(0, setMode(0, 0));
        EXPECT_EQ(0, nonReclaimable());

        /* Off, a check changes nothing and reports nothing reclaimed. */
        reclaimed = 1;
        firstSn = {7, 7};
        EXPECT_EQ(0, check(200, &reclaimed, &firstSn, &nextCheck));
        EXPECT_EQ(0, reclaimed);
        EXPECT_EQ(7, firstSn.high);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcKeepDurationTest, WithAcknowledgementsAnElapsedSampleStillWaitsForTheProtocol)
{
    property_.durable = 1;
    create();
    ASSERT_EQ(0, setMode(1, 1));
    writeThree();
    int32_t reclaimed = 0;
    REDASequenceNumber firstSn;
    QELNtpTime nextCheck;
    ASSERT_EQ(0, check(103, &reclaimed, &firstSn, &nextCheck));
    EXPECT_EQ(0, reclaimed);
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("1:2\n2:2\n3:1\n", rows());
    EXPECT_EQ(3, nonReclaimable());

    /* The protocol acknowledges the first two: elapsed and acknowledged, they may go. */
    REDASequenceNumber below = {0, 3};
    QELNtpTime now = {103, 0};
    ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                 nullptr, 0, &below, &now));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("1:4\n2:4\n3:1\n", rows());
    EXPECT_EQ(1, nonReclaimable());
    EXPECT_FALSE(history_->error);
}

/* Checks before any sample was kept its 2 s release nothing, however often they come. */
TEST_P(WriterHistoryOdbcKeepDurationTest, ChecksBeforeTheKeepDurationEndsReleaseNothing)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        create();
        ASSERT_EQ(0, setMode(0, 1));
        writeThree();
        for (int32_t sec : {100, 101, 101}) {
            int32_t reclaimed = 0;
            REDASequenceNumber firstSn = {-1, 0};
            QELNtpTime nextCheck = {0, 0};
            ASSERT_EQ(0, check(sec, &reclaimed, &firstSn, &nextCheck)) << sec;
            EXPECT_EQ(0, reclaimed) << sec;
            EXPECT_EQ(1u, firstSn.low) << sec << ": the first sample is still kept";
            EXPECT_EQ(102, nextCheck.sec) << sec;
            EXPECT_EQ(3, nonReclaimable()) << sec;
        }
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/* A new range raises the keep duration to its minimum; a scaled one applies as given, unclamped. */
TEST_P(WriterHistoryOdbcKeepDurationTest, ANewRangeAndAScaledDurationChangeHowLongSamplesAreKept)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        create();
        ASSERT_EQ(0, setMode(0, 1));
        const QELNtpTime minimum = {4, 0};
        const QELNtpTime maximum = {10, 0};
        ASSERT_EQ(0, plugin_->parent.set_sample_keep_duration(&plugin_->parent, history_, &minimum, &maximum));
        writeThree();
        int32_t reclaimed = 0;
        REDASequenceNumber firstSn = {-1, 0};
        QELNtpTime nextCheck = {0, 0};
        ASSERT_EQ(0, check(103, &reclaimed, &firstSn, &nextCheck));
        EXPECT_EQ(0, reclaimed) << "kept 4 s now, not 2";
        EXPECT_EQ(3, nonReclaimable());
        ASSERT_EQ(0, check(105, &reclaimed, &firstSn, &nextCheck));
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(3u, firstSn.low);
        EXPECT_EQ(109, nextCheck.sec);
        EXPECT_EQ(1, nonReclaimable());

        const QELNtpTime shorter = {1, 0};
        ASSERT_EQ(0, plugin_->parent.scale_sample_keep_duration(&plugin_->parent, history_, 0, &shorter));
        ASSERT_EQ(0, check(106, &reclaimed, &firstSn, &nextCheck));
        EXPECT_EQ(1, reclaimed) << "below the minimum, as the scale gave it";
        EXPECT_EQ(0, nonReclaimable());
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * Acknowledged before their keep duration ended, the samples still wait for it, cached or not: each goes when its own
 * keep duration ends, counted out once.
 */
TEST_P(WriterHistoryOdbcKeepDurationTest, SamplesAcknowledgedBeforeTheirKeepDurationEndsGoWhenItEnds)
{
    struct Case {
        const char *inMemoryState;
        int32_t durable;
        QELBool evicted;
        /* Null: the state lives in memory, the rows keep the states they were written with. */
        const char *rowsAfterAck;
        const char *rowsAfterFirstCheck;
    };
    const Case cases[] = {
        {"0", 1, QEL_FALSE, "1:3\n2:3\n3:3\n", "1:4\n2:4\n3:3\n"},
        {"0", 1, QEL_TRUE, "1:3\n2:3\n3:3\n", "1:4\n2:4\n3:3\n"},
        {"0", 0, QEL_FALSE, "1:3\n2:3\n3:3\n", "3:3\n"},
        {"0", 0, QEL_TRUE, "1:3\n2:3\n3:3\n", "3:3\n"},
        {"1", 1, QEL_FALSE, nullptr, nullptr},
        {"1", 0, QEL_FALSE, nullptr, "3:1\n"},
        {"1", 1, QEL_TRUE, nullptr, nullptr},
        {"1", 0, QEL_TRUE, nullptr, "3:1\n"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(std::string("in memory ") + entry.inMemoryState + ", durable " + std::to_string(entry.durable) +
                     (entry.evicted ? ", evicted" : ", cached"));
        attributes_.set("in_memory_state", entry.inMemoryState);
        property_.durable = entry.durable;
        create();
        ASSERT_EQ(0, setMode(1, 1));
        writeThree();
        if (entry.evicted) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
        }
        int32_t reclaimed = -1;
        const REDASequenceNumber below = {0, 4};
        QELNtpTime now = {101, 0};
        ASSERT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history_, 0,
                                                                     nullptr, 0, &below, &now));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(0, reclaimed) << "none was kept its 2 s yet";
        EXPECT_EQ(3, nonReclaimable());
        if (entry.rowsAfterAck != nullptr) {
            EXPECT_EQ(entry.rowsAfterAck, rows());
        }

        REDASequenceNumber firstSn = {-1, 0};
        QELNtpTime nextCheck = {0, 0};
        ASSERT_EQ(0, check(103, &reclaimed, &firstSn, &nextCheck));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(3u, firstSn.low);
        EXPECT_EQ(107, nextCheck.sec);
        EXPECT_EQ(1, nonReclaimable());
        if (entry.rowsAfterFirstCheck != nullptr) {
            EXPECT_EQ(entry.rowsAfterFirstCheck, rows());
        }

        ASSERT_EQ(0, check(108, &reclaimed, &firstSn, &nextCheck));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(1, reclaimed);
        EXPECT_EQ(0, nonReclaimable());
        if (!entry.durable) {
            EXPECT_EQ("", rows());
            EXPECT_EQ(0, history_->sampleCount);
        }
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * A full history asks the keep duration first (30 s here), as of the clock's time: the samples written 100 s before it
 * were kept long enough and make way. Without durability they are gone at once and the new one fits; a durable history
 * only marks them reclaimable, and the oldest of them makes way. The new sample waits its own keep duration.
 */
TEST_P(WriterHistoryOdbcKeepDurationTest, AFullHistoryReleasesTheSamplesKeptLongEnoughToMakeRoom)
{
    struct Case {
        const char *inMemoryState;
        int32_t durable;
        const char *storedAfter;
        int32_t sampleCount;
    };
    const Case cases[] = {
        {"0", 0, "4\n", 1},
        {"1", 0, "4\n", 1},
        {"0", 1, "2\n3\n4\n", 3},
        {"1", 1, "2\n3\n4\n", 3},
    };
    property_.maxSamples = 3;
    property_.minSampleKeepDuration = {30, 0};
    property_.maxSampleKeepDuration = {60, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("in memory ") + c.inMemoryState + ", durable " + std::to_string(c.durable));
        attributes_.set("in_memory_state", c.inMemoryState);
        property_.durable = c.durable;
        create();
        ASSERT_EQ(0, setMode(0, 1));
        QELNtpTime now = {};
        ASSERT_TRUE(clock_->getTime(clock_, &now));
        for (int32_t before : {102, 101, 100}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, QELNtpTime{now.sec - before, now.frac}));
        }
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(3, nonReclaimable());
        OdbcHistoryLog log;
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now)) << log.text();
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(c.storedAfter, sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn"));
        EXPECT_EQ(c.sampleCount, history_->sampleCount);
        EXPECT_EQ(1, nonReclaimable());
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * With a keep duration of zero the sample a full history makes room for is past its keep duration as soon as the
 * clock moves: it must still be stored and found, for no reader has had it yet.
 */
TEST_P(WriterHistoryOdbcKeepDurationTest, TheSampleAFullHistoryMakesRoomForIsStoredWhateverItsKeepDuration)
{
    struct Case {
        const char *inMemoryState;
        int32_t durable;
        const char *storedAfter;
    };
    const Case cases[] = {
        {"0", 0, "4\n"},
        {"1", 0, "4\n"},
        {"0", 1, "2\n3\n4\n"},
        {"1", 1, "2\n3\n4\n"},
    };
    property_.maxSamples = 3;
    property_.minSampleKeepDuration = {0, 0};
    property_.maxSampleKeepDuration = {0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("in memory ") + c.inMemoryState + ", durable " + std::to_string(c.durable));
        attributes_.set("in_memory_state", c.inMemoryState);
        property_.durable = c.durable;
        create();
        ASSERT_EQ(0, setMode(0, 1));
        QELNtpTime now = {};
        ASSERT_TRUE(clock_->getTime(clock_, &now));
        for (int32_t before : {102, 101, 100}) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, QELNtpTime{now.sec - before, now.frac}));
        }
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        OdbcHistoryLog log;
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now)) << log.text();
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(c.storedAfter, sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn"));
        EXPECT_EQ((int32_t)strlen(c.storedAfter) / 2, history_->sampleCount);
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber requested = {0, 4};
        ASSERT_EQ(0, plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr, &requested,
                                                 history_, 0, nullptr, nullptr, &now));
        ASSERT_NE(nullptr, sample);
        EXPECT_EQ(4u, sample->sn.low);
        int32_t removed = 0;
        EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * A full history whose keep duration (30 s) is over for every stored row makes room for a sample of an instance those
 * rows belong to, whatever state the earlier samples left it in. Without durability the rows go and the instance keeps
 * just the new sample; a durable history only marks them reclaimable, and the oldest makes way. Either way the
 * instance the new sample is for stays, with its row, and the other one keeps its own count.
 */
TEST_P(WriterHistoryOdbcKeepDurationTest, MakingRoomKeepsTheInstanceTheNewSampleIsFor)
{
    struct Case {
        int32_t lastKind; /* the last of instance 1's earlier samples */
        int32_t newKind;
        int32_t durable;
        const char *storedAfter;
        int32_t firstCount; /* the samples of instances 1 and 2 after */
        int32_t secondCount;
        const char *instancesAfter; /* key:registered:disposed */
    };
    const int32_t write = HUVA_WRITER_HISTORY_KIND_WRITE;
    const int32_t unregister = HUVA_WRITER_HISTORY_KIND_UNREGISTER;
    const int32_t dispose = HUVA_WRITER_HISTORY_KIND_DISPOSE;
    const Case cases[] = {
        {write, write, 0, "4\n", 1, 0, "1:1:0\n2:1:0\n"},
        {unregister, write, 0, "4\n", 1, 0, "1:1:0\n2:1:0\n"},
        {unregister, dispose, 0, "4\n", 1, 0, "1:1:1\n2:1:0\n"},
        {write, write, 1, "2\n3\n4\n", 2, 1, "1:1:0\n2:1:0\n"},
        {unregister, write, 1, "2\n3\n4\n", 2, 1, "1:1:0\n2:1:0\n"},
        {unregister, dispose, 1, "2\n3\n4\n", 2, 1, "1:1:1\n2:1:0\n"},
    };
    property_.maxSamples = 3;
    property_.minSampleKeepDuration = {30, 0};
    property_.maxSampleKeepDuration = {60, 0};
    for (const char *inMemoryState : {"0", "1"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string("in memory ") + inMemoryState + ", last kind " + std::to_string(c.lastKind) +
                         ", new kind " + std::to_string(c.newKind) + ", durable " + std::to_string(c.durable));
            attributes_.set("in_memory_state", inMemoryState);
            property_.durable = c.durable;
            create();
            ASSERT_EQ(0, setMode(0, 1));
            QELNtpTime now = {};
            ASSERT_TRUE(clock_->getTime(clock_, &now));
            ASSERT_EQ(0, addSample(write, 1, QELNtpTime{now.sec - 102, now.frac}));
            ASSERT_EQ(0, addSample(write, 2, QELNtpTime{now.sec - 101, now.frac}));
            ASSERT_EQ(0, addSample(c.lastKind, 1, QELNtpTime{now.sec - 100, now.frac}));
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            /* Only in their rows, as samples long written are. */
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
            OdbcHistoryLog log;
            ASSERT_EQ(0, addSample(c.newKind, 1, now)) << log.text();
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            EXPECT_EQ(c.storedAfter, sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn"));
            EXPECT_EQ(c.firstCount + c.secondCount, history_->sampleCount);
            EXPECT_EQ(2, history_->instanceCount);
            const std::string octet = GetParam() == OdbcDatabaseKind::postgres
                                          ? "get_byte(instance_key_hash,0)"
                                          : "unicode(substr(instance_key_hash,1,1))";
            EXPECT_EQ(c.instancesAfter, sql("SELECT " + octet + " || ':' || registered || ':' || disposed FROM WI" +
                                            std::string(history_->tableSuffix) + " ORDER BY instance_key_hash"));
            for (int k : {1, 2}) {
                const HUVA_WriterHistory_InstanceHandle handle = key(k);
                void *cached = nullptr;
                ASSERT_TRUE(WriterHistoryOdbcCache_findNode(&cached, &history_->instanceCache, &handle)) << k;
                const auto *instance = static_cast<const WriterHistoryOdbcInstance *>(cached);
                EXPECT_EQ(k == 1 ? c.firstCount : c.secondCount, instance->sampleCount) << k;
                EXPECT_EQ(1, instance->parent.registered) << k;
                EXPECT_EQ(k == 1 && c.newKind == dispose ? 1 : 0, instance->parent.disposed) << k;
            }
            EXPECT_FALSE(history_->error);
            destroyAndResetDatabase();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcKeepDurationTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

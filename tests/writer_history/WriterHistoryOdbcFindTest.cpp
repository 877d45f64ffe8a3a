#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* Samples read back by number or in order, from the cache or from their rows, and the loans that end them. */
class WriterHistoryOdbcFindTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
    /* The find slot as the driver calls it: the number in, the next stored number back in the same place. */
    int32_t find(uint32_t sn, HUVA_WriterHistory_Sample **sample, REDASequenceNumber *next,
                 REDASequenceNumber *first = nullptr, QELNtpTime now = {100, 0})
    {
        REDASequenceNumber requested = {0, sn};
        int32_t result = plugin_->parent.find_sample(&plugin_->parent, sample, first, nullptr, nullptr, &requested,
                                                     history_, 0, nullptr, nullptr, &now);
        *next = requested;
        return result;
    }
    int32_t giveBack(HUVA_WriterHistory_Sample *sample, int32_t *removed = nullptr, QELNtpTime now = {100, 0})
    {
        int32_t ignored = 0;
        return plugin_->parent.return_sample_loan(&plugin_->parent, removed != nullptr ? removed : &ignored, history_,
                                                  sample, &now);
    }
    std::vector<uint32_t> iterate(uint32_t from)
    {
        std::vector<uint32_t> seen;
        REDASequenceNumber first = {0, from};
        EXPECT_EQ(0, plugin_->parent.begin_sample_iteration(&plugin_->parent, history_, 0, &first, 1));
        HUVA_WriterHistory_Sample *sample = nullptr;
        while (plugin_->parent.next_sample(&plugin_->parent, &sample, history_, 0) == 0 && sample != nullptr) {
            EXPECT_EQ(1, sample->loanCount);
            seen.push_back(sample->sn.low);
        }
        EXPECT_EQ(0, plugin_->parent.end_sample_iteration(&plugin_->parent, history_, 0));
        return seen;
    }
    std::string storedSns() const
    {
        return sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn");
    }
};

TEST_P(WriterHistoryOdbcFindTest, SamplesComeBackFromTheCacheAndFromTheirRows)
{
    create();
    for (int octet : {1, 2, 1, 3}) {
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, octet));
    }
    for (bool restored : {false, true}) {
        SCOPED_TRACE(restored ? "from the rows" : "from the cache");
        if (restored) {
            reopen();
            ASSERT_EQ(0, history_->sampleCache.count);
        }
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber next = {};
        ASSERT_EQ(0, find(3, &sample, &next));
        ASSERT_NE(nullptr, sample);
        EXPECT_EQ(3u, sample->sn.low);
        EXPECT_EQ(1, sample->loanCount);
        EXPECT_EQ(1, sample->keyHash.value[0]);
        ASSERT_NE(nullptr, sample->instance);
        EXPECT_EQ(4u, next.low);
        const MIGRtpsGuid zero = {};
        EXPECT_EQ(0,
                  memcmp(&zero, &reinterpret_cast<WriterHistoryOdbcSample *>(sample)->registrationGuid, sizeof(zero)));
        EXPECT_EQ(0, giveBack(sample));
        /* A find does not fill the cache. */
        EXPECT_EQ(restored ? 0 : 4, history_->sampleCache.count);
        EXPECT_EQ(std::vector<uint32_t>({2, 3, 4}), iterate(2));
        EXPECT_EQ(restored ? 3 : 4, history_->sampleCache.count) << "an iteration fills the cache";
    }
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcFindTest, ANumberNotStoredGivesTheNextStoredOne)
{
    /* Keep last 1: the second sample of key 1 deletes the row of the first. */
    property_.historyKind = 0;
    property_.historyDepth = 1;
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    EXPECT_EQ("2\n3\n", storedSns());
    EXPECT_EQ(2, history_->sampleCount);
    reopen();
    struct Case {
        uint32_t sn;
        uint32_t next;
    };
    /* Below the table, inside a gap, past the newest: nextSn (4) when nothing follows. */
    for (const Case &c : {Case{1, 2}, Case{4, 4}, Case{9, 4}}) {
        SCOPED_TRACE(c.sn);
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber next = {};
        REDASequenceNumber first = {};
        EXPECT_EQ(7, find(c.sn, &sample, &next, &first));
        EXPECT_EQ(nullptr, sample);
        EXPECT_EQ(c.next, next.low);
        EXPECT_EQ(2u, first.low);
    }
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcFindTest, AnExpiredSampleGoesWhenItsLastLoanEnds)
{
    property_.lifespan = {10, 0};
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    HUVA_WriterHistory_Sample *sample = nullptr;
    REDASequenceNumber next = {};
    ASSERT_EQ(0, find(2, &sample, &next));
    ASSERT_NE(nullptr, sample);
    int32_t removed = -1;
    EXPECT_EQ(0, giveBack(sample, &removed, {200, 0}));
    EXPECT_EQ(1, removed);
    EXPECT_EQ("1\n", storedSns());
    EXPECT_EQ(1, history_->sampleCount);
    /* The last stored sample going leaves its number in the writer row. */
    ASSERT_EQ(7, find(1, &sample, &next, nullptr, {200, 0}));
    EXPECT_EQ("", storedSns());
    EXPECT_EQ(0, history_->sampleCount);
    EXPECT_EQ("2\n", sql("SELECT last_available_sn FROM WH WHERE id='" + std::string(history_->tableSuffix) + "'"));
    EXPECT_FALSE(history_->error);
}

/*
 * Samples read back from their rows after a restart belong to what they belonged to: an end of a coherent set to no
 * instance, a sample of a keyless topic to its one instance, a keyed one to the instance of its key.
 */
TEST_P(WriterHistoryOdbcFindTest, SamplesReadBackBelongToTheirInstances)
{
    for (int32_t keyless : {0, 1}) {
        SCOPED_TRACE(keyless ? "keyless" : "keyed");
        property_.keyless = keyless;
        property_.maxInstances = keyless ? 1 : 10;
        create();
        /* Two coherent sets, 1-3 and 4-5; only the end of the newest one stays in memory over a restart. */
        for (int set = 0; set < 2; ++set) {
            ASSERT_EQ(0, plugin_->parent.begin_coherent_changes(&plugin_->parent, history_));
            for (int i = set; i < 2; ++i) {
                ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, keyless ? 0 : i + 1));
            }
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0));
        }
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, keyless ? 0 : 2));
        reopen();
        ASSERT_EQ(1, history_->sampleCache.count);
        struct Case {
            uint32_t sn;
            int32_t kind;
            int keyOctet; /* -1: no instance */
        };
        const Case cases[] = {
            {1, HUVA_WRITER_HISTORY_KIND_WRITE, keyless ? 0 : 1},
            {3, HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, -1},
            {4, HUVA_WRITER_HISTORY_KIND_WRITE, keyless ? 0 : 2},
            {6, HUVA_WRITER_HISTORY_KIND_WRITE, keyless ? 0 : 2},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.sn);
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber next = {};
            ASSERT_EQ(0, find(c.sn, &sample, &next));
            ASSERT_NE(nullptr, sample);
            EXPECT_EQ(c.sn, sample->sn.low);
            EXPECT_EQ(c.kind, sample->kind);
            if (c.keyOctet < 0) {
                EXPECT_EQ(nullptr, sample->instance);
            } else {
                ASSERT_NE(nullptr, sample->instance);
                EXPECT_EQ(c.keyOctet, sample->instance->handle.keyHash[0]);
                if (keyless) {
                    EXPECT_EQ(&history_->odbcInstance->parent, sample->instance);
                }
            }
            EXPECT_EQ(0, giveBack(sample));
        }
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcFindTest, AChangedLoanIsWrittenBackAndAnUnchangedOneIsNot)
{
    create();
    ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    reopen();
    HUVA_WriterHistory_Sample *sample = nullptr;
    REDASequenceNumber next = {};
    ASSERT_EQ(0, find(1, &sample, &next));
    const std::string flags = "SELECT flags FROM WS" + std::string(history_->tableSuffix);
    const std::string before = sql(flags);
    sample->flags = (uint8_t)(sample->flags ^ 0x10);
    const std::string expected = std::to_string(sample->flags) + "\n";
    EXPECT_EQ(0, giveBack(sample));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ(expected, sql(flags));
    EXPECT_NE(before, expected);
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcFindTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

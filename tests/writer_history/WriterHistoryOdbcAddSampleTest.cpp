#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* Samples added through the plug-in's table to a history on a real database, read back with the database's tool. */
class WriterHistoryOdbcAddSampleTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
    /* Adds a sample of the key's instance at the writer time; the driver's loan is given straight back. */
    int32_t add(int32_t kind, int octet, const QELNtpTime *sourceTimestamp = nullptr, QELNtpTime now = {100, 0},
                int32_t registerIfAbsent = 1, const MIGRtpsGuid *registration = nullptr,
                REDASequenceNumber *coherentSet = nullptr)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        int32_t added = -1;
        HUVA_WriterHistory_Sample *sample = nullptr;
        REDASequenceNumber first = {};
        int marker = 0;
        int32_t result =
            plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, &first, nullptr, history_, kind,
                                       &handle, sourceTimestamp, 0, &marker, nullptr, nullptr, registration, nullptr,
                                       nullptr, &now, nullptr, registerIfAbsent, nullptr, nullptr);
        EXPECT_EQ(result == 0 ? 1 : 0, added);
        EXPECT_EQ(result == 0, sample != nullptr);
        if (sample != nullptr) {
            EXPECT_EQ(1, sample->loanCount) << "the new sample is the driver's loan";
            sample->loanCount = 0;
            firstAvailable_ = first;
            if (coherentSet != nullptr) {
                *coherentSet = sample->coherentSetSn;
            }
        }
        return result;
    }
    std::string table(const char *prefix) const { return prefix + std::string(history_->tableSuffix); }
    /* sn:kind:state of every stored sample in number order. */
    std::string samples() const
    {
        return sql("SELECT sn || ':' || kind || ':' || sample_state FROM " + table("WS") + " ORDER BY sn");
    }
    /* First key octet, registered and disposed of every stored instance. */
    std::string instances() const
    {
        const std::string octet = GetParam() == OdbcDatabaseKind::postgres ? "get_byte(instance_key_hash,0)"
                                                                           : "unicode(substr(instance_key_hash,1,1))";
        return sql("SELECT " + octet + " || ':' || registered || ':' || disposed FROM " + table("WI") +
                   " ORDER BY instance_key_hash");
    }

    REDASequenceNumber firstAvailable_ = {};
};

TEST_P(WriterHistoryOdbcAddSampleTest, AddedSamplesAreStoredWithTheirInstancesAndNumbers)
{
    create();
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 7));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
    EXPECT_EQ(1u, firstAvailable_.low);
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_DISPOSE, 7));
    const MIGRtpsGuid other = {{1, 2, 3}, 4};
    /* Unregistering on behalf of another registration keeps the instance registered. */
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER, 3, nullptr, {100, 0}, 1, &other));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_UNREGISTER, 7));

    /* Without keep duration every sample goes in as ELAPSED (2). */
    EXPECT_EQ("1:0:2\n2:0:2\n3:2:2\n4:3:2\n5:1:2\n", samples());
    EXPECT_EQ("3:1:1\n7:0:1\n", instances());
    EXPECT_EQ(5, history_->sampleCount);
    EXPECT_EQ(5u, history_->lastSn.low);
    EXPECT_EQ(6u, history_->nextSn.low);
    EXPECT_EQ(1, history_->registeredInstanceCount);
    EXPECT_EQ(5, history_->statistics.peakSampleCount);

    /* A write makes the disposed instance alive again. */
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
    EXPECT_EQ("3:1:0\n7:0:1\n", instances());

    REDASequenceNumber next[2] = {};
    EXPECT_EQ(0, plugin_->parent.get_next_sn(&plugin_->parent, next, history_, 2, nullptr));
    EXPECT_EQ(7u, next[0].low);
    EXPECT_EQ(7u, next[1].low);
    REDASequenceNumber untouched = {5, 5};
    EXPECT_EQ(0, plugin_->parent.get_next_sn(&plugin_->parent, &untouched, history_, 0, nullptr));
    EXPECT_EQ(5u, untouched.low);
}

TEST_P(WriterHistoryOdbcAddSampleTest, ACoherentSetCarriesItsFirstNumberUntilItsEnd)
{
    create();
    ASSERT_EQ(0, plugin_->parent.begin_coherent_changes(&plugin_->parent, history_));
    /* What the samples go out with: the set's first number inside it, no set after it. */
    REDASequenceNumber sent[3] = {};
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 7, nullptr, {100, 0}, 1, nullptr, &sent[0]));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 3, nullptr, {100, 0}, 1, nullptr, &sent[1]));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 3, nullptr, {100, 0}, 1, nullptr, &sent[2]));
    EXPECT_EQ("1:1\n2:1\n3:-1\n4:-1\n", sql("SELECT sn || ':' || set_first_sn FROM " + table("WS") + " ORDER BY sn"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0, sent[i].high);
        EXPECT_EQ(1u, sent[i].low);
    }
    EXPECT_EQ(-1, sent[2].high);
    EXPECT_EQ(0xFFFFFFFFu, sent[2].low);
    EXPECT_FALSE(history_->coherentChangesActive);
    ASSERT_NE(nullptr, history_->coherentSetEndSample);
    EXPECT_EQ(3u, history_->coherentSetEndSample->parent.sn.low);
    /* A second end without a sample in between closes nothing. */
    EXPECT_EQ(10, add(HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0));
    EXPECT_EQ(3u, history_->coherentSetEndSample->parent.sn.low);
}

/* Adds refused before anything is stored, and what each leaves behind. */
TEST_P(WriterHistoryOdbcAddSampleTest, RefusedAddsStoreNothing)
{
    struct Case {
        const char *name;
        int32_t kind;
        int32_t registerIfAbsent;
        bool zeroLifespan;
        int32_t expected;
        uint32_t nextSnAfter;
    };
    const Case cases[] = {
        {"zero lifespan", HUVA_WRITER_HISTORY_KIND_WRITE, 1, true, 9, 2},
        {"end of a set never begun", HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 1, false, 10, 1},
        {"unknown instance not to be created", HUVA_WRITER_HISTORY_KIND_WRITE, 0, false, 6, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        property_.lifespan =
            c.zeroLifespan ? QELNtpTime{0, 0} : QELNtpTime{QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        create();
        EXPECT_EQ(c.expected, add(c.kind, 7, nullptr, {100, 0}, c.registerIfAbsent));
        EXPECT_EQ("", samples());
        EXPECT_EQ(0, history_->sampleCount);
        EXPECT_EQ(c.nextSnAfter, history_->nextSn.low);
        EXPECT_EQ(0, history_->sampleCache.count) << "the refused sample is released";
        EXPECT_FALSE(history_->error);
        /* The history goes on. */
        property_.lifespan = QELNtpTime{QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        history_->property.lifespan = property_.lifespan;
        EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 7));
        EXPECT_EQ(std::to_string(c.nextSnAfter) + ":0:2\n", samples());
        EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
        history_ = nullptr;
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (GetParam() == OdbcDatabaseKind::postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
    }
}

TEST_P(WriterHistoryOdbcAddSampleTest, SourceTimestampsOlderThanTheToleranceAreOutOfOrder)
{
    property_.orderBySourceTimestamp = 1;
    property_.sourceTimestampTolerance = {1, 0};
    create();
    const QELNtpTime newest = {50, 0};
    const QELNtpTime halfSecondOlder = {49, 0x80000000u};
    const QELNtpTime twoSecondsOlder = {48, 0};
    ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 7, &newest));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 7, &halfSecondOlder));
    EXPECT_EQ(8, add(HUVA_WRITER_HISTORY_KIND_WRITE, 7, &twoSecondsOlder));
    /* The accepted older sample carries the instance's newer time; the refused one left nothing. */
    const std::string stamp = std::to_string(50LL << 32);
    EXPECT_EQ("1:" + stamp + "\n2:" + stamp + "\n",
              sql("SELECT sn || ':' || source_timestamp FROM " + table("WS") + " ORDER BY sn"));
    EXPECT_EQ(3u, history_->nextSn.low);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcAddSampleTest, WithInstanceScopeEachKeyKeepsItsNewestTimestampThroughEvictionAndRestart)
{
    property_.orderBySourceTimestamp = 1;
    property_.orderScopeTopic = 0;
    property_.sourceTimestampTolerance = {0, 0};
    property_.durable = 1;
    property_.maxInstances = 100;
    attributes_.set("instance_cache_max_size", "32");
    create();
    const QELNtpTime ten = {10, 0};
    const QELNtpTime fifty = {50, 0};
    const QELNtpTime forty = {40, 0};
    const QELNtpTime twenty = {20, 0};
    /* Every loan given back, so that instances may leave the cache. */
    auto write = [this](int32_t kind, int octet, const QELNtpTime *sourceTimestamp) {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = 0;
        QELNtpTime now = {100, 0};
        const int32_t result = plugin_->parent.add_sample(
            &plugin_->parent, &added, &sample, nullptr, nullptr, nullptr, history_, kind, &handle, sourceTimestamp, 0,
            &marker, nullptr, nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        }
        return result;
    };
    ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, &ten));
    ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, &fifty));
    /* Another key is not held back by key 1's time. */
    EXPECT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 2, &twenty));
    EXPECT_EQ(8, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, &forty));
    /* Enough other keys push key 1 out of the instance cache; read back, it still knows 50 s. */
    for (int octet = 3; octet <= 40; ++octet) {
        ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, octet, &twenty)) << octet;
    }
    HUVA_WriterHistory_InstanceHandle one = key(1);
    void *cached = nullptr;
    ASSERT_FALSE(WriterHistoryOdbcCache_findNode(&cached, &history_->instanceCache, &one));
    EXPECT_EQ(8, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, &forty));
    reopen();
    EXPECT_EQ(8, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, &forty));
    EXPECT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, &fifty));
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcAddSampleTest, AFullHistoryRefusesTheNextSample)
{
    property_.maxSamples = 2;
    create();
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    EXPECT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
    EXPECT_EQ(3, add(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
    EXPECT_EQ("1:0:2\n2:0:2\n", samples());
    EXPECT_EQ(2, history_->sampleCount);
    EXPECT_EQ(2, history_->sampleCache.count);
    EXPECT_EQ(3u, history_->nextSn.low);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcAddSampleTest, ASampleTooLargeForTheColumnStopsTheHistory)
{
    attributes_.set("database_sample_buffer_max_size", "8");
    create();
    /* The driver's buffers hold 64 octets: more than the column takes. */
    EXPECT_EQ(2, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    EXPECT_TRUE(history_->error);
    EXPECT_EQ(0, history_->sampleCount);
    EXPECT_EQ(2, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
    REDASequenceNumber next = {};
    EXPECT_EQ(2, plugin_->parent.get_next_sn(&plugin_->parent, &next, history_, 1, nullptr));
    EXPECT_EQ("", samples());
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcAddSampleTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

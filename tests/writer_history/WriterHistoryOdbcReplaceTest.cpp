#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* The first key octet of every instance the driver was told is replaced. */
std::vector<int> &WriterHistoryOdbcReplaceTest_told()
{
    static std::vector<int> told;
    return told;
}

int32_t WriterHistoryOdbcReplaceTest_onReplaceInstance(const HUVA_WriterHistory_Callbacks *,
                                                       HUVA_WriterHistory_Instance *instance)
{
    WriterHistoryOdbcReplaceTest_told().push_back(instance->handle.keyHash[0]);
    return 0;
}

/* A full durable history of three instances makes room for a new key the way the replacement kind says. */
class WriterHistoryOdbcReplaceTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.durable = 1;
        property_.maxInstances = 3;
        callbacks_.onReplaceInstance = WriterHistoryOdbcReplaceTest_onReplaceInstance;
        WriterHistoryOdbcReplaceTest_told().clear();
    }
    int32_t write(int32_t kind, int octet, int32_t sourceSec)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        QELNtpTime now = {100, 0};
        QELNtpTime source = {sourceSec, 0};
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = 0;
        int32_t result = plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, nullptr, nullptr,
                                                    history_, kind, &handle, &source, 0, &marker, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            int32_t removed = 0;
            EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history_, sample, &now));
        }
        return result;
    }
    int32_t registerKey(int octet)
    {
        HUVA_WriterHistory_InstanceHandle handle = key(octet);
        QELNtpTime now = {100, 0};
        return plugin_->parent.register_instance(&plugin_->parent, history_, &handle, nullptr, nullptr, &now);
    }
    /* The first octet of every stored instance, then of the instance of every stored sample, each in order. */
    std::string instanceRows() const { return keyOctets("WI", "instance_key_hash"); }
    std::string sampleRows() const { return keyOctets("WS", "sn"); }
};

struct WriterHistoryOdbcReplaceCase {
    int32_t kind;
    int32_t aliveSec;    /* key 1's write */
    int32_t disposedSec; /* key 2's dispose */
    uint32_t acknowledgedBelow;
    int32_t result;
    int gone; /* the replaced key, 0 for none */
};

TEST_P(WriterHistoryOdbcReplaceTest, TheKindPicksTheOldestFullyAcknowledgedAliveOrDisposedInstance)
{
    /* Numbers 1, 2: key 2 written and disposed; 3: key 1 written; 4: key 3 written, newest of all. */
    const WriterHistoryOdbcReplaceCase cases[] = {
        {1, 10, 20, 5, 0, 1},
        {2, 10, 20, 5, 0, 2},
        {3, 30, 20, 5, 0, 1},
        {4, 10, 20, 5, 0, 2},
        {5, 10, 20, 5, 0, 1},
        {5, 30, 20, 5, 0, 2},
        /* Equal times: the disposed one goes. */
        {5, 20, 20, 5, 0, 2},
        /* No alive instance fully acknowledged: the disposed one, only where a second search is allowed. */
        {3, 10, 20, 3, 0, 2},
        {1, 10, 20, 3, 3, 0},
        /* Nothing acknowledged at all. */
        {5, 10, 20, 1, 3, 0},
        {4, 10, 20, 1, 3, 0},
    };
    for (const char *inMemoryState : {"0", "1"}) {
        for (const WriterHistoryOdbcReplaceCase &entry : cases) {
            SCOPED_TRACE("in memory " + std::string(inMemoryState) + ", kind " + std::to_string(entry.kind) +
                         ", alive " + std::to_string(entry.aliveSec) + ", disposed " +
                         std::to_string(entry.disposedSec) + ", acknowledged below " +
                         std::to_string(entry.acknowledgedBelow));
            attributes_.set("in_memory_state", inMemoryState);
            property_.instanceReplacement = entry.kind;
            WriterHistoryOdbcReplaceTest_told().clear();
            create();
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 2, 1));
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_DISPOSE, 2, entry.disposedSec));
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, entry.aliveSec));
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 3, 40));
            acknowledge(entry.acknowledgedBelow);
            OdbcHistoryLog log;
            EXPECT_EQ(entry.result, write(HUVA_WRITER_HISTORY_KIND_WRITE, 4, 50)) << log.text();
            WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
            if (entry.gone == 0) {
                EXPECT_TRUE(log.contains("no fully acked instances for replacement\n")) << log.text();
                EXPECT_TRUE(log.contains("writer history full\n")) << log.text();
                EXPECT_EQ("1\n2\n3\n", instanceRows());
                EXPECT_EQ("2\n2\n1\n3\n", sampleRows());
                EXPECT_TRUE(WriterHistoryOdbcReplaceTest_told().empty());
                EXPECT_EQ(4, history_->sampleCount);
            } else {
                /* The driver hears of it before it goes, and it leaves with every row it had. */
                EXPECT_EQ(std::vector<int>{entry.gone}, WriterHistoryOdbcReplaceTest_told());
                std::string instances;
                std::string samples;
                for (int octet : {1, 2, 3, 4}) {
                    if (octet != entry.gone) {
                        instances += std::to_string(octet) + "\n";
                    }
                }
                for (int octet : {2, 2, 1, 3, 4}) {
                    if (octet != entry.gone) {
                        samples += std::to_string(octet) + "\n";
                    }
                }
                EXPECT_EQ(instances, instanceRows());
                EXPECT_EQ(samples, sampleRows());
                EXPECT_EQ(entry.gone == 2 ? 3 : 4, history_->sampleCount);
            }
            EXPECT_EQ(3, history_->instanceCount);
            EXPECT_FALSE(history_->error);
            destroyAndResetDatabase();
        }
    }
}

TEST_P(WriterHistoryOdbcReplaceTest, WithoutAnyCandidateOrWithKindZeroANewKeyIsOutOfResources)
{
    struct Case {
        int32_t kind;
        const char *warning;
    };
    /* No disposed instance for the disposed-only search, or no replacement allowed at all. */
    const Case cases[] = {{2, "no instances for replacement\n"}, {0, "no instances for replacement\n"}};
    for (const char *inMemoryState : {"0", "1"}) {
        for (const Case &entry : cases) {
            SCOPED_TRACE("in memory " + std::string(inMemoryState) + ", kind " + std::to_string(entry.kind));
            attributes_.set("in_memory_state", inMemoryState);
            property_.instanceReplacement = entry.kind;
            create();
            for (int octet : {1, 2, 3}) {
                ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, octet, 10));
            }
            acknowledge(4);
            OdbcHistoryLog log;
            EXPECT_EQ(5, write(HUVA_WRITER_HISTORY_KIND_WRITE, 4, 50));
            EXPECT_TRUE(log.contains(entry.warning)) << log.text();
            EXPECT_TRUE(WriterHistoryOdbcReplaceTest_told().empty());
            EXPECT_EQ("1\n2\n3\n", instanceRows());
            EXPECT_EQ(3, history_->instanceCount);
            EXPECT_FALSE(history_->error);
            destroyAndResetDatabase();
        }
    }
}

TEST_P(WriterHistoryOdbcReplaceTest, ARegistrationThatReplacesAnInstanceCommitsTheReplacementWithIt)
{
    /* What another process reads once the registration returned, without the test committing anything. */
    property_.instanceReplacement = 1;
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE("in memory " + std::string(inMemoryState));
        attributes_.set("in_memory_state", inMemoryState);
        create();
        for (int octet : {1, 2, 3}) {
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, octet, 10 * octet));
        }
        acknowledge(4);
        ASSERT_EQ(0, registerKey(4));
        EXPECT_EQ("2\n3\n4\n", instanceRows());
        EXPECT_EQ("2\n3\n", sampleRows());
        /* The regular transaction is not left holding the replacement: a later write stores its row. */
        ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 4, 50));
        EXPECT_EQ("2\n3\n4\n", sampleRows());
        EXPECT_EQ(3, history_->instanceCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcReplaceTest, InstancesWithoutSamplesMakeWayBeforeAnyIsReplaced)
{
    /* Registered only, never written: empty, so they may go when replace_empty_instances is set. */
    property_.replaceEmptyInstances = 1;
    create();
    for (int octet : {1, 2, 3}) {
        ASSERT_EQ(0, registerKey(octet));
    }
    ASSERT_EQ(0, registerKey(4));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    /* The walk over the table drops every empty instance it meets, not only the first. */
    EXPECT_EQ((std::vector<int>{1, 2, 3}), WriterHistoryOdbcReplaceTest_told());
    EXPECT_EQ("4\n", instanceRows());
    EXPECT_EQ(1, history_->instanceCount);
    EXPECT_FALSE(history_->error);
}

/* What another process reads of the instances when the driver initializes the new key 4, before its row is stored. */
std::string &WriterHistoryOdbcReplaceTest_rowsBeforeNewRow()
{
    static std::string rows;
    return rows;
}

std::function<std::string()> &WriterHistoryOdbcReplaceTest_readRows()
{
    static std::function<std::string()> read;
    return read;
}

int32_t WriterHistoryOdbcReplaceTest_initializeInstance(const HUVA_WriterHistory_Callbacks *,
                                                        HUVA_WriterHistory_Instance *instance, int32_t initialize,
                                                        const void *)
{
    if (initialize != 0 && instance->handle.keyHash[0] == 4 && WriterHistoryOdbcReplaceTest_readRows()) {
        WriterHistoryOdbcReplaceTest_rowsBeforeNewRow() = WriterHistoryOdbcReplaceTest_readRows()();
    }
    return 0;
}

TEST_P(WriterHistoryOdbcReplaceTest, EmptyInstancesMakingWayForARegistrationGoOnlyWithTheNewRow)
{
    /* A writer stopped before the new row is stored must still find the empty instances it was replacing. */
    struct Case {
        const char *inMemoryState;
        bool restored; /* not in memory before the restore, or cached */
    };
    const Case cases[] = {{"0", false}, {"0", true}, {"1", false}, {"1", true}};
    property_.replaceEmptyInstances = 1;
    callbacks_.initializeInstance = WriterHistoryOdbcReplaceTest_initializeInstance;
    WriterHistoryOdbcReplaceTest_readRows() = [this] { return instanceRows(); };
    for (const Case &c : cases) {
        SCOPED_TRACE("in memory " + std::string(c.inMemoryState) + ", restored " + std::to_string(c.restored));
        attributes_.set("in_memory_state", c.inMemoryState);
        attributes_.set("restore", "0");
        WriterHistoryOdbcReplaceTest_told().clear();
        WriterHistoryOdbcReplaceTest_rowsBeforeNewRow().clear();
        create();
        for (int octet : {1, 2, 3}) {
            ASSERT_EQ(0, registerKey(octet));
        }
        if (c.restored) {
            reopen();
        }
        ASSERT_EQ(0, registerKey(4));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ("1\n2\n3\n", WriterHistoryOdbcReplaceTest_rowsBeforeNewRow());
        ASSERT_FALSE(WriterHistoryOdbcReplaceTest_told().empty());
        std::string instances;
        for (int octet : {1, 2, 3, 4}) {
            if (std::find(WriterHistoryOdbcReplaceTest_told().begin(), WriterHistoryOdbcReplaceTest_told().end(),
                          octet) == WriterHistoryOdbcReplaceTest_told().end()) {
                instances += std::to_string(octet) + "\n";
            }
        }
        EXPECT_EQ(instances, instanceRows());
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
    WriterHistoryOdbcReplaceTest_readRows() = nullptr;
}

TEST_P(WriterHistoryOdbcReplaceTest, WithStateInMemoryAWrittenInstanceIsNoLongerEmpty)
{
    property_.replaceEmptyInstances = 1;
    attributes_.set("in_memory_state", "1");
    create();
    ASSERT_TRUE(history_->inMemoryState);
    for (int octet : {1, 2, 3}) {
        ASSERT_EQ(0, registerKey(octet));
    }
    /* Key 1 is the oldest empty instance until its write. */
    ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, 10));
    ASSERT_EQ(0, registerKey(4));
    EXPECT_EQ((std::vector<int>{2}), WriterHistoryOdbcReplaceTest_told());
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ("1\n3\n4\n", instanceRows());
    EXPECT_EQ("1\n", sampleRows());
    EXPECT_EQ(3, history_->instanceCount);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcReplaceTest, WithStateInMemoryRestoredInstancesWithoutSamplesStillMakeWay)
{
    struct Case {
        int32_t replaceEmpty;
        int32_t kind;
        bool writeKeyOne;
    };
    /* Empty instances go first; with a replacement kind alone, restored ones that were never written are alive. */
    const Case cases[] = {{1, 0, true}, {1, 0, false}, {0, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("replace empty " + std::to_string(c.replaceEmpty) + ", kind " + std::to_string(c.kind) +
                     ", key 1 written " + std::to_string(c.writeKeyOne));
        property_.replaceEmptyInstances = c.replaceEmpty;
        property_.instanceReplacement = c.kind;
        attributes_.set("in_memory_state", "1");
        attributes_.set("restore", "0");
        WriterHistoryOdbcReplaceTest_told().clear();
        create();
        for (int octet : {1, 2, 3}) {
            ASSERT_EQ(0, registerKey(octet));
        }
        if (c.writeKeyOne) {
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 1, 10));
        }
        reopen();
        ASSERT_TRUE(history_->inMemoryState);
        ASSERT_EQ(3, history_->instanceCount);
        ASSERT_EQ(0, registerKey(4));
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        ASSERT_EQ(1u, WriterHistoryOdbcReplaceTest_told().size());
        const int gone = WriterHistoryOdbcReplaceTest_told()[0];
        /* Any empty key may go; a written one stays with its sample. */
        if (c.writeKeyOne) {
            EXPECT_NE(1, gone);
            EXPECT_EQ("1\n", sampleRows());
        }
        std::string instances;
        for (int octet : {1, 2, 3, 4}) {
            if (octet != gone) {
                instances += std::to_string(octet) + "\n";
            }
        }
        EXPECT_EQ(instances, instanceRows());
        EXPECT_EQ(3, history_->instanceCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

TEST_P(WriterHistoryOdbcReplaceTest, AnUnregisteredRowWithoutSamplesLeftByAnEarlierRunGoesFirst)
{
    create();
    for (int octet : {1, 2, 3}) {
        ASSERT_EQ(0, registerKey(octet));
    }
    ASSERT_EQ("", sql("UPDATE WI" + std::string(history_->tableSuffix) + " SET registered=0 WHERE " +
                      (GetParam() == OdbcDatabaseKind::postgres ? "get_byte(instance_key_hash,0)=2"
                                                                : "unicode(substr(instance_key_hash,1,1))=2")));
    reopen();
    ASSERT_EQ(3, history_->instanceCount);
    /* Not in memory after the restore: the driver hears of its key alone. */
    ASSERT_EQ(0, registerKey(4));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    EXPECT_EQ(std::vector<int>{2}, WriterHistoryOdbcReplaceTest_told());
    EXPECT_EQ("1\n3\n4\n", instanceRows());
    EXPECT_EQ(3, history_->instanceCount);
    EXPECT_FALSE(history_->error);
}

TEST_P(WriterHistoryOdbcReplaceTest, AnAddThatReplacesAnInstanceStillMakesRoomForItsSampleAndPrunesExpiredOnes)
{
    /*
     * Key 1 registered only, keys 2 and 3 written twice each, all acknowledged; key 4's add replaces key 1 and then,
     * in the same add, finds the history full of samples, or expired ones, or unregisters its new instance.
     */
    struct Case {
        const char *name;
        int32_t maxSamples;
        int32_t lifespanSec; /* 0: infinite */
        int32_t kind;        /* of key 4's add */
        int32_t sampleCount; /* stored once the add returned */
    };
    const Case cases[] = {
        {"full of samples", 4, 0, HUVA_WRITER_HISTORY_KIND_WRITE, 4},
        {"expired samples", -1, 30, HUVA_WRITER_HISTORY_KIND_WRITE, 3},
        {"full and expired", 4, 30, HUVA_WRITER_HISTORY_KIND_WRITE, 3},
        {"unregistering", 4, 0, HUVA_WRITER_HISTORY_KIND_UNREGISTER, 4},
        {"disposing", -1, 0, HUVA_WRITER_HISTORY_KIND_DISPOSE, 5},
    };
    property_.instanceReplacement = 1;
    for (const char *inMemoryState : {"0", "1"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", in memory " + inMemoryState);
            attributes_.set("in_memory_state", inMemoryState);
            property_.maxSamples = c.maxSamples;
            property_.lifespan = c.lifespanSec == 0 ? QELNtpTime{QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX}
                                                    : QELNtpTime{c.lifespanSec, 0};
            WriterHistoryOdbcReplaceTest_told().clear();
            create();
            ASSERT_EQ(0, registerKey(1));
            /* Key 2's samples are old enough to have expired at key 4's add, key 3's are not. */
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {10, 0}));
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2, {11, 0}));
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3, {90, 0}));
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3, {91, 0}));
            acknowledge(5);
            OdbcHistoryLog log;
            EXPECT_EQ(0, addSample(c.kind, 4, {100, 0})) << log.text();
            EXPECT_FALSE(history_->error) << log.text();
            EXPECT_EQ(std::vector<int>{1}, WriterHistoryOdbcReplaceTest_told());
            /* What another process reads once the add returned, without the test committing anything. */
            EXPECT_EQ("2\n3\n4\n", instanceRows());
            EXPECT_EQ(c.sampleCount, history_->sampleCount);
            EXPECT_EQ(std::to_string(c.sampleCount) + "\n",
                      sql("SELECT COUNT(*) FROM WS" + std::string(history_->tableSuffix)));
            /* The regular transaction is not left holding anything: a later write stores its row. */
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3, {101, 0})) << log.text();
            EXPECT_EQ("3\n", keyOctets("WS", "sn DESC LIMIT 1"));
            EXPECT_EQ(3, history_->instanceCount);
            destroyAndResetDatabase();
        }
    }
}

TEST_P(WriterHistoryOdbcReplaceTest, AnAddThatReplacesAnInstanceCanStillRemoveAnUnregisteredOneItEmptied)
{
    /*
     * Key 1 registered only; key 2's one sample unregisters it, the oldest of all; key 3 written three times; all
     * acknowledged. Key 4's add replaces key 1, then makes room for its sample with key 2's: key 2 is left
     * unregistered and empty, and goes too.
     */
    property_.instanceReplacement = 1;
    property_.maxSamples = 4;
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        WriterHistoryOdbcReplaceTest_told().clear();
        create();
        ASSERT_EQ(0, registerKey(1));
        ASSERT_EQ(0, registerKey(2));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_UNREGISTER, 2));
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 3));
        }
        acknowledge(5);
        OdbcHistoryLog log;
        EXPECT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 4)) << log.text();
        EXPECT_FALSE(history_->error) << log.text();
        EXPECT_EQ(std::vector<int>{1}, WriterHistoryOdbcReplaceTest_told());
        /* What another process reads once the add returned, without the test committing anything. */
        EXPECT_EQ("3\n4\n", instanceRows());
        EXPECT_EQ("3\n3\n3\n4\n", sampleRows());
        EXPECT_EQ(2, history_->instanceCount);
        EXPECT_EQ(4, history_->sampleCount);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 4)) << log.text();
        EXPECT_EQ("3\n3\n4\n4\n", sampleRows());
        destroyAndResetDatabase();
    }
}

/*
 * Samples given up one by one, as a best-effort asynchronous writer sends them, leave their instance fully
 * acknowledged: the oldest such one is replaced, whether the samples were cached or only rows.
 */
TEST_P(WriterHistoryOdbcReplaceTest, AnInstanceWhoseSamplesWereGivenUpIsReplaced)
{
    struct Case {
        const char *inMemoryState;
        QELBool evicted;
    };
    const Case cases[] = {{"0", QEL_FALSE}, {"0", QEL_TRUE}, {"1", QEL_FALSE}, {"1", QEL_TRUE}};
    property_.instanceReplacement = 1;
    for (const Case &entry : cases) {
        SCOPED_TRACE(std::string("in memory ") + entry.inMemoryState + (entry.evicted ? ", evicted" : ", cached"));
        attributes_.set("in_memory_state", entry.inMemoryState);
        WriterHistoryOdbcReplaceTest_told().clear();
        create();
        for (int octet : {1, 2, 3}) {
            ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, octet, 10 * octet));
        }
        if (entry.evicted) {
            while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
            }
        }
        QELNtpTime now = {100, 0};
        /* Key 1's sample and key 2's: key 3 still waits for its reader. */
        for (uint32_t low : {1u, 2u}) {
            const REDASequenceNumber sn = {0, low};
            int32_t reclaimed = -1;
            ASSERT_EQ(0, plugin_->parent.make_sample_reclaimable(&plugin_->parent, &reclaimed, history_, nullptr, 0,
                                                                 &sn, &now));
        }
        OdbcHistoryLog log;
        ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 4, 50)) << log.text();
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ(std::vector<int>{1}, WriterHistoryOdbcReplaceTest_told());
        EXPECT_EQ("2\n3\n4\n", instanceRows());
        EXPECT_EQ("2\n3\n4\n", sampleRows());
        /* Key 2 is the next to go, key 3 never while its sample waits. */
        ASSERT_EQ(0, write(HUVA_WRITER_HISTORY_KIND_WRITE, 5, 60)) << log.text();
        WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
        EXPECT_EQ((std::vector<int>{1, 2}), WriterHistoryOdbcReplaceTest_told());
        EXPECT_EQ("3\n4\n5\n", instanceRows());
        EXPECT_EQ(3, history_->instanceCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

/*
 * An instance restored without samples and unregistered, then registered again, is an empty alive instance: a new
 * key replaces one of the other empty alive ones, not it as if it were still unregistered.
 */
TEST_P(WriterHistoryOdbcReplaceTest, AnEmptyInstanceRegisteredAgainMakesWayAsTheAliveOneItIs)
{
    property_.replaceEmptyInstances = 1;
    attributes_.set("in_memory_state", "1");
    create();
    for (int octet : {1, 2, 3}) {
        ASSERT_EQ(0, registerKey(octet));
    }
    ASSERT_EQ("", sql("UPDATE WI" + std::string(history_->tableSuffix) + " SET registered=0 WHERE " +
                      (GetParam() == OdbcDatabaseKind::postgres ? "get_byte(instance_key_hash,0)=1"
                                                                : "unicode(substr(instance_key_hash,1,1))=1")));
    reopen();
    ASSERT_TRUE(history_->inMemoryState);
    ASSERT_EQ(3, history_->instanceCount);
    ASSERT_EQ(0, registerKey(1));
    ASSERT_EQ(0, registerKey(4));
    WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction");
    ASSERT_EQ(1u, WriterHistoryOdbcReplaceTest_told().size());
    EXPECT_NE(1, WriterHistoryOdbcReplaceTest_told()[0]) << "the registered key stays";
    EXPECT_EQ(3, history_->instanceCount);
    EXPECT_FALSE(history_->error);
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcReplaceTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

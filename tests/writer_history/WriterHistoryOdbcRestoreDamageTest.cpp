#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/*
 * A writer's history made again over rows that something else changed behind
 * its back (a disk fault, another program, a user's hand): what the restore
 * cannot use it refuses, with its reason in the log; what is whole it restores.
 */
class WriterHistoryOdbcRestoreDamageTest : public OdbcDatabaseHistoryTest {
protected:
    void SetUp() override
    {
        OdbcDatabaseHistoryTest::SetUp();
        suffix_ = tableSuffix();
        attributes_.set("restore", "1");
        property_.keyless = 1;
        property_.maxInstances = 1;
    }
    /* The tokens the history hands out, given straight back. */
    std::vector<unsigned char> loanedTokens(WriterHistoryOdbc *history)
    {
        HUVA_WriterHistory_CryptoTokens *tokens = nullptr;
        EXPECT_EQ(0, plugin_->parent.get_crypto_tokens(&plugin_->parent, &tokens, history));
        std::vector<unsigned char> bytes;
        if (tokens != nullptr && tokens->data != nullptr) {
            bytes.assign(tokens->data, tokens->data + tokens->length);
        }
        EXPECT_EQ(0, plugin_->parent.return_crypto_tokens(&plugin_->parent, history));
        return bytes;
    }

    /* A stored sample row of the keyless topic: its number, coherent set (-1 none) and kind. */
    void addSample(long long sn, long long setFirstSn, int kind)
    {
        const std::string row = "INSERT INTO WS" + suffix_ +
                                " (sn,set_first_sn,virtual_sn,source_timestamp,writer_timestamp,deadline,flags,"
                                "signature_offset,bitmap,kind,sample_state,priority,status_info_flags,is_appack,"
                                "is_durack) VALUES (" +
                                std::to_string(sn) + "," + std::to_string(setFirstSn) + "," + std::to_string(sn) + "," +
                                std::to_string(sn * 100) + ",0,0,0,0,0," + std::to_string(kind) + ",4,0,0,1,1)";
        EXPECT_EQ("", sql(row)) << row;
    }

    std::string suffix_;
};

TEST_P(WriterHistoryOdbcRestoreDamageTest, CryptoTokensWhoseStoredLengthIsNotTheirsAreRefused)
{
    unsigned char stored[16];
    for (int i = 0; i < 16; ++i) {
        stored[i] = (unsigned char)(0xA0 + i);
    }
    property_.cryptoTokens = stored;
    property_.cryptoTokensLength = (int32_t)sizeof(stored);
    makeTables();
    const std::string storedBlob = blob("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    /* The writer coming back has tokens of its own; the stored ones win when they are whole. */
    unsigned char own[5] = {1, 2, 3, 4, 5};
    property_.cryptoTokens = own;
    property_.cryptoTokensLength = (int32_t)sizeof(own);
    const std::vector<unsigned char> storedTokens(stored, stored + sizeof(stored));
    const std::vector<unsigned char> ownTokens(own, own + sizeof(own));
    struct Case {
        const char *name;
        const char *length;
        std::string tokens;
        bool refused;
        const std::vector<unsigned char> *restored;
    };
    const Case cases[] = {
        {"as written", "16", storedBlob, false, &storedTokens},
        {"one octet more", "17", storedBlob, true, nullptr},
        {"one octet less", "15", storedBlob, true, nullptr},
        {"a million octets", "1000000", storedBlob, true, nullptr},
        {"the tokens lost", "16", "NULL", true, nullptr},
        {"no tokens stored", "NULL", "NULL", false, &ownTokens},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("", sql(std::string("UPDATE WH SET crypto_tokens_length=") + c.length + ",crypto_tokens=" + c.tokens +
                          " WHERE id='" + suffix_ + "'"));
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        const int32_t result = createHistory(&history);
        if (c.refused) {
            EXPECT_NE(0, result);
            EXPECT_NE(std::string::npos,
                      log.text().find("!crypto_tokens_length is not the length of the stored crypto tokens\n"))
                << log.text();
            continue;
        }
        ASSERT_EQ(0, result) << log.text();
        EXPECT_EQ(*c.restored, loanedTokens(history));
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

TEST_P(WriterHistoryOdbcRestoreDamageTest, ASampleNumberThatIsNoIntegerIsRefused)
{
    if (GetParam() == OdbcDatabaseKind::postgres) {
        GTEST_SKIP() << "PostgreSQL's columns keep their declared types";
    }
    makeTables();
    /*
     * Read as an integer, the damaged number names no row: the restore deletes what it read while pruning to the
     * limits and dropping an unfinished coherent change, and must not count a deletion that deleted nothing.
     */
    struct Case {
        const char *name;
        int32_t maxSamples;
        long long damagedSn;
        long long damagedSetFirstSn;
        const char *damage;
    };
    const Case cases[] = {
        /* The oldest of three, with two allowed. */
        {"a fraction, pruned to the limit", 2, 1, -1, "0.5"},
        /* The newest, of an unfinished coherent change. */
        {"an empty text, in an unfinished change", 100, 3, 3, "''"},
        {"a word, in an unfinished change", 100, 3, 3, "'three'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("", sql("DELETE FROM WS" + suffix_));
        addSample(1, -1, 0);
        addSample(2, -1, 0);
        addSample(3, c.damagedSetFirstSn, 0);
        EXPECT_EQ("", sql("UPDATE WS" + suffix_ + " SET sn=" + c.damage + " WHERE sn=" + std::to_string(c.damagedSn)));
        property_.maxSamples = c.maxSamples;
        OdbcHistoryLog log;
        WriterHistoryOdbc *history = nullptr;
        const int32_t result = createHistory(&history);
        if (result == 0) {
            /* Stops at the first case that goes wrong: a later one would not end. */
            ADD_FAILURE() << "restored as " << history->sampleCount << " samples";
            ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
            return;
        }
        EXPECT_NE(std::string::npos, log.text().find("!stored sample number names no stored sample\n")) << log.text();
    }
}

TEST_P(WriterHistoryOdbcRestoreDamageTest, ALastNumberAtTheTopOfTheNumbersLeavesTheAcknowledgementsEnding)
{
    property_.keyless = 0;
    property_.maxInstances = 10;
    property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    property_.durable = 1;
    property_.durableSubscriptionsEnabled = 1;
    property_.maxRemoteReaders = 10;
    property_.maxAppAckRemoteReaders = 10;
    property_.initialVirtualWriters = 1;
    property_.maxVirtualWriters = 10;
    makeTables();
    /* One below the largest number: the second write takes the largest, and the number after it wraps. */
    EXPECT_EQ("", sql("UPDATE WH SET last_available_sn=9223372036854775806 WHERE id='" + suffix_ + "'"));
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, createHistory(&history));
    EXPECT_EQ(REDA_SEQUENCE_NUMBER_HIGH_MAX, history->nextSn.high);
    int32_t reclaimed = 0;
    const HUVA_WriterHistory_DurableSubscription audit[] = {{"audit", 1}};
    const MIGRtpsGuid reader = {{0x0F, 0x0E, 0x0D}, 0x107};
    ASSERT_EQ(0, plugin_->parent.set_durable_subscriptions(&plugin_->parent, &reclaimed, history, audit, 1));
    ASSERT_EQ(0, plugin_->parent.assert_remote_reader(&plugin_->parent, &reclaimed, history, nullptr, &reader, "audit",
                                                      0, 0, 1));
    QELNtpTime now = {100, 0};
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    memset(handle.keyHash, 7, sizeof(handle.keyHash));
    handle.length = 16;
    for (int i = 0; i < 2; ++i) {
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        int marker = i;
        ASSERT_EQ(0,
                  plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, nullptr, nullptr, history,
                                             HUVA_WRITER_HISTORY_KIND_WRITE, &handle, nullptr, 0, &marker, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr));
        ASSERT_NE(nullptr, sample);
        EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &reclaimed, history, sample, &now));
    }
    /* The reader's acknowledgement walks the cached samples in number order, and ends. */
    const REDASequenceNumber every = history->nextSn;
    EXPECT_EQ(0, plugin_->parent.change_first_non_reclaimable_sn(&plugin_->parent, &reclaimed, nullptr, history, 0,
                                                                 &reader, 1, &every, &now));
    EXPECT_FALSE(history->error);
    ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcRestoreDamageTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

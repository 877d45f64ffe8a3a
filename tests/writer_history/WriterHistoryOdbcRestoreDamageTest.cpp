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
        char suffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1] = {};
        WriterHistoryOdbcPlugin_guidToTableSuffix(&guid_, suffix);
        suffix_ = suffix;
        attributes_.set("restore", "1");
        property_.keyless = 1;
        property_.maxInstances = 1;
    }
    /* Makes the tables and leaves them, as a writer that ran before. */
    void makeTables()
    {
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, createHistory(&history));
        ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
    /* A binary literal of the test's database. */
    std::string blob(const std::string &hex) const
    {
        return GetParam() == OdbcDatabaseKind::postgres ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'";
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

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcRestoreDamageTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

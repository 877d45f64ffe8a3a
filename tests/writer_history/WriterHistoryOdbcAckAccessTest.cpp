#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"

namespace {

/* The writer's crypto tokens on loan, and the acknowledgement question of a history without application acks. */
class WriterHistoryOdbcAckAccessTest : public OdbcOneHistoryTest {};

TEST_P(WriterHistoryOdbcAckAccessTest, CryptoTokensAreLoanedAndGoneAfterTheLastReturn)
{
    unsigned char tokens[5] = {1, 2, 3, 4, 5};
    property_.cryptoTokens = tokens;
    property_.cryptoTokensLength = (int32_t)sizeof(tokens);
    create();
    HUVA_WriterHistory_CryptoTokens *first = nullptr;
    HUVA_WriterHistory_CryptoTokens *second = nullptr;
    ASSERT_EQ(0, plugin_->parent.get_crypto_tokens(&plugin_->parent, &first, history_));
    ASSERT_EQ(0, plugin_->parent.get_crypto_tokens(&plugin_->parent, &second, history_));
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(5, first->length);
    EXPECT_NE(tokens, first->data) << "the history keeps its own copy";
    EXPECT_EQ(0, memcmp(tokens, first->data, sizeof(tokens)));
    EXPECT_EQ(0, plugin_->parent.return_crypto_tokens(&plugin_->parent, history_));
    EXPECT_NE(nullptr, history_->property.cryptoTokens) << "one loan is still out";
    /* One return too many keeps the count at zero. */
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0, plugin_->parent.return_crypto_tokens(&plugin_->parent, history_));
        EXPECT_EQ(0, history_->cryptoTokensLoanCount);
        EXPECT_EQ(nullptr, history_->property.cryptoTokens);
        EXPECT_EQ(0, history_->property.cryptoTokensLength);
    }
}

TEST_P(WriterHistoryOdbcAckAccessTest, WithoutApplicationAcknowledgementTheQuestionIsRefused)
{
    create();
    OdbcHistoryLog log;
    HUVA_WriterHistory_SampleIdentity identity = {};
    int32_t acknowledged = -1;
    EXPECT_EQ(1, plugin_->parent.is_sample_app_ack(&plugin_->parent, &acknowledged, history_, &identity));
    EXPECT_EQ(-1, acknowledged);
    EXPECT_NE(std::string::npos, log.output().find("!precondition\n"));
}

TEST_P(WriterHistoryOdbcAckAccessTest, OnlyNoAutopurgeOfUnregisteredInstancesIsTaken)
{
    create();
    const QELNtpTime infinite = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    const QELNtpTime fiveSeconds = {5, 0};
    struct Case {
        const QELNtpTime *delay;
        int32_t result;
    };
    for (const Case &c : {Case{nullptr, 0}, Case{&infinite, 0}, Case{&fiveSeconds, 11}}) {
        OdbcHistoryLog log;
        EXPECT_EQ(c.result, plugin_->parent.setAutoPurgeInstanceOnUnregister(&plugin_->parent, history_, c.delay));
        EXPECT_EQ(c.result != 0, log.output().find("autopurge_instance_on_unregister_delay not supported with ODBC "
                                                   "writer history") != std::string::npos);
    }
}

TEST_P(WriterHistoryOdbcAckAccessTest, ADurableSubscriptionIsFoundByItsName)
{
    /* Without durable subscriptions there is nothing to find, and nothing is said. */
    create();
    void *info = &info;
    EXPECT_EQ(0, plugin_->parent.get_durable_subscription_info(&plugin_->parent, &info, history_, "audit"));
    EXPECT_EQ(nullptr, info);
    ASSERT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history_));
    history_ = nullptr;

    property_.durableSubscriptionsEnabled = 1;
    create();
    ASSERT_NE(nullptr, history_->durSubManager);
    QELBool existed = QEL_FALSE;
    ASSERT_NE(nullptr,
              WriterHistoryDurableSubscriptionManager_assertDurSub(history_->durSubManager, &existed, "audit", 2));
    /* As setting the subscriptions would, the manager's row goes in with the next commit. */
    ASSERT_TRUE(WriterHistoryOdbcPlugin_commitTx(history_->connection, "commit transaction"));
    ASSERT_EQ(0, plugin_->parent.get_durable_subscription_info(&plugin_->parent, &info, history_, "audit"));
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("audit", static_cast<const char *>(info));

    OdbcHistoryLog log;
    info = &info;
    EXPECT_EQ(0, plugin_->parent.get_durable_subscription_info(&plugin_->parent, &info, history_, "billing"));
    EXPECT_EQ(nullptr, info);
    EXPECT_TRUE(log.contains("!found durable subscription\n")) << log.text();
    EXPECT_FALSE(history_->error);
}

TEST(WriterHistoryOdbcGuidOrderTest, GuidsOrderByTheirWordsUnsignedFirstToLast)
{
    const MIGRtpsGuid low = {{1, 0xFFFFFFFFu, 0}, 0};
    const MIGRtpsGuid high = {{2, 0, 0}, 0};
    const MIGRtpsGuid highObject = {{2, 0, 0}, 0x80000000u};
    EXPECT_LT(WriterHistoryOdbcPlugin_compareGuid(&low, &high), 0);
    EXPECT_GT(WriterHistoryOdbcPlugin_compareGuid(&highObject, &high), 0);
    EXPECT_EQ(0, WriterHistoryOdbcPlugin_compareGuid(&high, &high));
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcAckAccessTest, ::testing::Values(OdbcDatabaseKind::sqlite),
                         OdbcDatabaseKind_name);

} // namespace

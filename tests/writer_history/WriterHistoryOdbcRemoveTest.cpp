#include <gtest/gtest.h>

#include <string>

#include "writer_history/OdbcPluginFixture.h"

namespace {

/* Keep last on a real database: an instance's newest samples push out its oldest, cached or only stored. */
class WriterHistoryOdbcRemoveTest : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.historyKind = 0;
        property_.historyDepth = 1;
    }
    std::string storedSns() const
    {
        return sql("SELECT sn FROM WS" + std::string(history_->tableSuffix) + " ORDER BY sn");
    }
};

TEST_P(WriterHistoryOdbcRemoveTest, KeepLastPushesOutTheOldestSampleOfTheInstanceAlsoAfterARestore)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("in memory ") + inMemoryState);
        attributes_.set("in_memory_state", inMemoryState);
        attributes_.set("restore", "0");
        create();
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
        /* Restored samples are in no cache: the oldest of key 1 goes from its row alone. */
        reopen();
        ASSERT_EQ(0, history_->sampleCache.count);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        EXPECT_EQ("2\n3\n", storedSns());
        EXPECT_EQ(2, history_->sampleCount);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 1));
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
        EXPECT_EQ("4\n5\n", storedSns());
        EXPECT_EQ(2, history_->sampleCount);
        EXPECT_EQ(2, history_->instanceCount);
        EXPECT_FALSE(history_->error);
        reopen();
        EXPECT_EQ("4\n5\n", storedSns());
        EXPECT_EQ(2, history_->sampleCount);
        ASSERT_EQ(0, addSample(HUVA_WRITER_HISTORY_KIND_WRITE, 2));
        EXPECT_EQ("4\n6\n", storedSns());
        EXPECT_EQ(2, history_->sampleCount);
        EXPECT_FALSE(history_->error);
        destroyAndResetDatabase();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcRemoveTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

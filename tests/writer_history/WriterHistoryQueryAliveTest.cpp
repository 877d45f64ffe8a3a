/*
 * A topic query for alive instances only, over the real stores: the samples
 * of instances the writer disposed or unregistered are left out while the
 * instance stays so, and come back with it once it is written again; without
 * the restriction every stored sample is answered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryMemoryFixture.h"

namespace {

/* One stored change: its kind and the instance it is for. */
struct Change {
    int32_t kind;
    uint8_t instance;
};

/* What one instance went through, and whether it is alive at the end. */
struct InstanceStory {
    const char *name;
    std::vector<Change> changes;
    bool alive;
};

constexpr int32_t kWrite = HUVA_WRITER_HISTORY_KIND_WRITE;
constexpr int32_t kUnregister = HUVA_WRITER_HISTORY_KIND_UNREGISTER;
constexpr int32_t kDispose = HUVA_WRITER_HISTORY_KIND_DISPOSE;
constexpr int32_t kDisposeUnregister = HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER;

const std::vector<InstanceStory> &Stories()
{
    static const std::vector<InstanceStory> stories = {
        {"alive", {{kWrite, 1}, {kWrite, 1}}, true},
        {"disposed", {{kWrite, 2}, {kDispose, 2}}, false},
        {"unregistered", {{kWrite, 3}, {kUnregister, 3}}, false},
        {"disposed and unregistered", {{kWrite, 4}, {kDisposeUnregister, 4}}, false},
        {"written again after a dispose", {{kWrite, 5}, {kDispose, 5}, {kWrite, 5}}, true},
        {"written again after an unregister", {{kWrite, 6}, {kUnregister, 6}, {kWrite, 6}}, true},
        {"disposed after being written again", {{kWrite, 7}, {kDispose, 7}, {kWrite, 7}, {kDispose, 7}}, false},
    };
    return stories;
}

/*
 * Stores every story's changes, numbered from 1 in that order, through add; the numbers a query answers: all of
 * them, or only those of the alive stories.
 */
template <typename Add>
std::vector<uint32_t> StoreStories(Add add, bool aliveOnly)
{
    std::vector<uint32_t> expected;
    uint32_t sn = 0;
    for (const InstanceStory &story : Stories()) {
        for (const Change &change : story.changes) {
            EXPECT_EQ(0, add(change)) << story.name;
            ++sn;
            if (story.alive || !aliveOnly) {
                expected.push_back(sn);
            }
        }
    }
    return expected;
}

/* A topic query's walk over session 0 of the store, with a driver that carries no more than the store. */
std::vector<uint32_t> QueryAll(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle, bool aliveOnly)
{
    std::unique_ptr<PRESWriterHistoryDriver> driver(new PRESWriterHistoryDriver());
    driver->plugin = table;
    driver->_whHnd = handle;
    PRESWriterHistoryQueryIterator iterator;
    std::vector<uint32_t> sns;
    EXPECT_TRUE(PRESWriterHistoryDriver_createQueryIterator(driver.get(), &iterator, nullptr,
                                                            aliveOnly ? QEL_TRUE : QEL_FALSE, QEL_TRUE, 0));
    if (!PRESWriterHistoryQueryIterator_begin(&iterator)) {
        return sns;
    }
    for (;;) {
        HUVA_WriterHistory_Sample *sample = nullptr;
        EXPECT_TRUE(PRESWriterHistoryQueryIterator_next(&iterator, &sample));
        if (sample == nullptr) {
            break;
        }
        sns.push_back(sample->sn.low);
    }
    PRESWriterHistoryQueryIterator_end(&iterator);
    return sns;
}

std::string AliveOnlyName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "AliveOnly" : "EveryInstance";
}

class MemoryQueryAlive : public WriterHistoryMemoryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MemoryQueryAlive, AnswersTheSamplesOfTheInstancesItAsksFor)
{
    ASSERT_EQ(0, create());
    const std::vector<uint32_t> expected =
        StoreStories([this](const Change &change) { return add(change.instance, change.kind); }, GetParam());
    EXPECT_EQ(expected, QueryAll(table_, handle_, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Queries, MemoryQueryAlive, ::testing::Bool(), AliveOnlyName);

class OdbcQueryAlive : public OdbcOneHistoryTest {
protected:
    void SetUp() override
    {
        OdbcOneHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
    }
};

TEST_P(OdbcQueryAlive, AnswersTheSamplesOfTheInstancesItAsksFor)
{
    create();
    for (bool aliveOnly : {false, true}) {
        const std::vector<uint32_t> expected =
            StoreStories([this](const Change &change) { return addSample(change.kind, change.instance); }, aliveOnly);
        EXPECT_EQ(expected, QueryAll(&plugin_->parent, history_, aliveOnly)) << AliveOnlyName({aliveOnly, 0});
        destroyAndResetDatabase();
        create();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, OdbcQueryAlive,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

#include "writer_history/WriterHistoryOdbcModel.h"

/*
 * Instances without samples making way for new ones (replace empty instances) beside each replacement kind, against
 * the model across a killed writer: with the state in memory the instance left empty longest ago goes (a disposed one
 * before an alive one), with the state in the table every empty one goes at once; only when none is empty does the
 * replacement kind pick.
 */

namespace {

const OdbcKillModelConfig odbcReplaceEmptyConfigs[] = {
    {"3 instances, unregistered replaced, keep all, durable", 1, 0, -1, -1, 0, 1, false, "0", false, 3, 0, true},
    {"3 instances, unregistered replaced, keep all, durable, state in memory", 1, 0, -1, -1, 0, 1, false, "1", false, 3,
     0, true},
    {"3 instances, alive replaced, keep last 1, volatile, state in memory", 0, 1, -1, -1, 0, 0, false, "1", false, 3, 1,
     true},
    {"2 instances, disposed then alive replaced, keep last 2, durable", 0, 2, -1, -1, 0, 1, false, "0", false, 2, 4,
     true},
    {"3 instances, alive or disposed replaced, application acknowledged, volatile", 1, 0, -1, -1, 1, 0, false, "0",
     false, 3, 5, true},
};

class WriterHistoryOdbcModelReplaceEmptyTest : public OdbcModelFixture {};

TEST_P(WriterHistoryOdbcModelReplaceEmptyTest, EmptyInstancesMakeWayAcrossAKilledWriter)
{
    uint32_t seed = 11;
    for (const OdbcKillModelConfig &config : odbcReplaceEmptyConfigs) {
        runAcrossAKill(config, seed, 150);
        if (HasFatalFailure()) {
            return;
        }
        seed += 15;
    }
}

/*
 * An empty disposed instance, an empty alive one left empty before it and one after it: the state in memory gives up
 * the disposed one only, the table all three.
 */
TEST_P(WriterHistoryOdbcModelReplaceEmptyTest, AnEmptyDisposedInstanceGoesBeforeAnEmptyAliveOne)
{
    using Kind = OdbcKillModelOpKind;
    for (const char *inMemoryState : {"1", "0"}) {
        SCOPED_TRACE(std::string("state in memory ") + inMemoryState);
        OdbcKillModelConfig config = odbcReplaceEmptyConfigs[2];
        config.inMemoryState = inMemoryState;
        OdbcKillModel model;
        ASSERT_EQ("", start(config, model));
        const OdbcKillModelOp steps[] = {
            {Kind::registerInstance, 1, 0, 0, 0, 0},
            {Kind::write, 2, 0, 0, 0, 0},
            {Kind::dispose, 2, 0, 0, 0, 0},
            {Kind::write, 3, 0, 0, 0, 0},
            {Kind::ack, 0, 0, 4, 0, 0},
            {Kind::ack, 0, 1, 4, 0, 0},
            {Kind::write, 4, 0, 0, 0, 0},
        };
        for (OdbcKillModelOp op : steps) {
            model.fraction += 1u << 20;
            ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
        }
        EXPECT_EQ(strcmp(inMemoryState, "1") == 0 ? 3u : 1u, model.instances.size());
        destroy();
    }
}

/*
 * Restarted, the history holds its instances in the table only. Empty instances the table gives up for a new one may
 * be registered ones: each leaves the registered count as it leaves the table, so that an unregistered instance
 * makes way later (its acknowledged samples freed until it goes) and the refusals tell a full history.
 */
TEST_P(WriterHistoryOdbcModelReplaceEmptyTest, EmptyRegisteredRowsLeaveTheRegisteredCount)
{
    using Kind = OdbcKillModelOpKind;
    for (int config : {0, 3}) {
        SCOPED_TRACE(odbcReplaceEmptyConfigs[config].name);
        OdbcKillModel model;
        ASSERT_EQ("", start(odbcReplaceEmptyConfigs[config], model));
        const OdbcKillModelOp before[] = {
            {Kind::registerInstance, 1, 0, 0, 0, 0},
            {Kind::write, 2, 0, 0, 0, 0},
        };
        /* 4 makes 1 go, empty; then 1 comes back in the place of 3, unregistered and acknowledged. */
        const OdbcKillModelOp after[] = {
            {Kind::write, 3, 0, 0, 0, 0}, {Kind::write, 4, 0, 0, 0, 0}, {Kind::unregister, 3, 0, 0, 0, 0},
            {Kind::ack, 0, 0, 9, 0, 0},   {Kind::ack, 0, 1, 9, 0, 0},   {Kind::write, 1, 0, 0, 0, 0},
        };
        for (OdbcKillModelOp op : before) {
            model.fraction += 1u << 20;
            ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
        }
        /* Made again and left alone: no look-up brings an instance back into memory before the adds. */
        destroy();
        model.restored();
        ASSERT_EQ("", open(model, true));
        for (OdbcKillModelOp op : after) {
            model.fraction += 1u << 20;
            OdbcKillModel_apply(model, op);
            ASSERT_EQ("", run(op, model)) << OdbcKillModelOp_text(op);
        }
        EXPECT_EQ("", compare(model));
        destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelReplaceEmptyTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

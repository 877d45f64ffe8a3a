#include "writer_history/WriterHistoryOdbcModel.h"

namespace {

const OdbcKillModelConfig odbcKillModelConfigs[] = {
    {"keep last 1, durable, state in memory", 0, 1, -1, -1, 0, 1, false, "1"},
    {"keep last 3, volatile", 0, 3, -1, -1, 0, 0, false, "0"},
    {"keep last 3, application acknowledged, volatile", 0, 3, -1, -1, 1, 0, false, "0"},
    {"keep all of 8 and 3 per instance, application acknowledged, durable", 1, 0, 8, 3, 1, 1, false, "0"},
    {"keep all of 8, durable subscription", 1, 0, 8, -1, 0, 1, true, "0"},
    {"keep all of 6 and 3 per instance, volatile, state in memory", 1, 0, 6, 3, 0, 0, false, "1"},
};

class WriterHistoryOdbcModelKillTest : public OdbcModelFixture {};

TEST_P(WriterHistoryOdbcModelKillTest, AgreesWithTheModelAcrossAKilledWriter)
{
    for (const OdbcKillModelConfig &config : odbcKillModelConfigs)
        for (uint32_t seed : {11u, 26u}) {
            runAcrossAKill(config, seed, 150);
            if (HasFatalFailure()) {
                return;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelKillTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
namespace {

/*
 * A history made again over the tables counts every stored sample as acknowledged. Removing one of those rows, by
 * keep last or by lifespan, and acknowledgements below the restored numbers, must leave the count of samples the
 * writer still waits for as it was; the step tables are small runs of the model above.
 */
class WriterHistoryOdbcModelRestoredCountsTest : public WriterHistoryOdbcModelKillTest {};

TEST_P(WriterHistoryOdbcModelRestoredCountsTest, RemovingRestoredSamplesKeepsTheCountsOfTheNewOnes)
{
    using Kind = OdbcKillModelOpKind;
    const OdbcKillModelOp write1 = {Kind::write, 1, 0, 0, 0, 0};
    const OdbcKillModelOp write2 = {Kind::write, 2, 0, 0, 0, 0};
    const OdbcKillModelOp write3 = {Kind::write, 3, 0, 0, 0, 0};
    const OdbcKillModelOp tick = {Kind::tick, 0, 0, 0, 0, 0};
    const OdbcKillModelOp ackA2 = {Kind::ack, 0, 0, 2, 0, 0};
    const OdbcKillModelOp ackB2 = {Kind::ack, 0, 1, 2, 0, 0};
    struct Case {
        const char *name;
        int config;
        std::vector<OdbcKillModelOp> before;
        std::vector<OdbcKillModelOp> after;
    };
    const Case cases[] = {
        {"an acknowledgement below the restored numbers, then expiry (state in memory)",
         0,
         {write1, write2},
         {tick, tick, write3, ackA2, ackB2, tick}},
        {"keep last replaces a restored row (volatile)", 1, {write1, write1, write1}, {write1}},
        {"expiry of a restored row (volatile)", 1, {write1}, {tick, write2, tick, tick}},
        {"expiry of a restored row (volatile, state in memory)", 5, {write1}, {tick, write2, tick, tick}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OdbcKillModel model;
        ASSERT_EQ("", start(odbcKillModelConfigs[c.config], model));
        const auto apply = [&](const std::vector<OdbcKillModelOp> &ops) {
            for (OdbcKillModelOp op : ops) {
                ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
            }
        };
        apply(c.before);
        ASSERT_EQ("", restart(model));
        apply(c.after);
        destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelRestoredCountsTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

/* Keep last 3: an oldest sample only the table holds still counted, and is counted out as it makes way. */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AnUncachedSampleMakingWayIsCountedOut)
{
    for (int config : {1, 4}) {
        SCOPED_TRACE(odbcKillModelConfigs[config].name);
        OdbcKillModelConfig keepLast = odbcKillModelConfigs[config];
        keepLast.historyKind = 0;
        keepLast.depth = 3;
        OdbcKillModel model;
        ASSERT_EQ("", start(keepLast, model));
        const OdbcKillModelOp write = {OdbcKillModelOpKind::write, 1, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            if (i == 3) {
                /* Nothing cached: the oldest sample is a row only. */
                while (WriterHistoryOdbcCache_cleanupOneNode(&history_->sampleCache)) {
                }
            }
            model.add(HUVA_WRITER_HISTORY_KIND_WRITE, 1);
            ASSERT_EQ("", run(write, model));
            ASSERT_EQ("", compare(model));
        }
        destroy();
    }
}

/*
 * A volatile history deletes the rows both applications acknowledged. One that only the table held must leave its
 * instance's count too, or keep last later takes a sample too many.
 */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AnApplicationAcknowledgedRowOnlyLeavesItsInstanceCount)
{
    OdbcKillModel model;
    ASSERT_EQ("", start(odbcKillModelConfigs[2], model));
    using Kind = OdbcKillModelOpKind;
    const OdbcKillModelOp write = {Kind::write, 1, 0, 0, 0, 0};
    const OdbcKillModelOp steps[] = {write,
                                     write,
                                     {Kind::ack, 0, 0, 3, 0, 0},
                                     {Kind::ack, 0, 1, 3, 0, 0},
                                     {Kind::evict, 0, 0, 0, 0, 0},
                                     {Kind::appAck, 0, 0, 1, 1, 0},
                                     {Kind::appAck, 0, 1, 1, 1, 0},
                                     write,
                                     write};
    for (const OdbcKillModelOp &op : steps) {
        if (op.kind == Kind::write) {
            model.add(HUVA_WRITER_HISTORY_KIND_WRITE, op.key);
        } else if (op.kind == Kind::ack) {
            model.acknowledge(op.reader, op.first);
        } else if (op.kind == Kind::appAck) {
            model.appAcknowledge(op.reader, op.first, op.last);
        }
        ASSERT_EQ("", run(op, model)) << OdbcKillModelOp_text(op);
        ASSERT_EQ("", compare(model)) << OdbcKillModelOp_text(op);
    }
}

/*
 * Keep last 1: the instance's sample makes way for the new one. When the new row cannot be stored (here a row of
 * its number is in the table already), the add fails and the old sample must still be there, as after a kill.
 */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AFailedReplacementKeepsTheInstancesSample)
{
    OdbcKillModel model;
    ASSERT_EQ("", start(odbcKillModelConfigs[0], model));
    const QELNtpTime now = {100, 0};
    ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
    const std::string table = std::string("WS") + history_->tableSuffix;
    sql("CREATE TEMP TABLE taken AS SELECT * FROM " + table + "; UPDATE taken SET sn=2; INSERT INTO " + table +
        " SELECT * FROM taken;");
    ASSERT_EQ("1\n2\n", sql("SELECT sn FROM " + table + " ORDER BY sn"));
    OdbcHistoryLog log;
    EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_ERROR, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
    EXPECT_EQ("1\n2\n", sql("SELECT sn FROM " + table + " ORDER BY sn")) << "the replaced sample is lost";
}

} // namespace
namespace {

/*
 * One instance at most, the oldest alive one replaced once all its samples are acknowledged. When the new sample's
 * row cannot be stored, the add fails as a kill before its commit would; a history made again over the tables must
 * still hold the replaced instance with its sample: the purge, the new instance's row and its sample share the
 * add's transaction.
 */
TEST_P(WriterHistoryOdbcModelRestoredCountsTest, AFailedInstanceReplacementKeepsTheReplacedSample)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("state in memory ") + inMemoryState);
        OdbcKillModelConfig config = odbcKillModelConfigs[0];
        config.inMemoryState = inMemoryState;
        configure(config);
        property_.maxInstances = 1;
        property_.instanceReplacement = 1;
        resetDatabase();
        OdbcKillModel model;
        model.config = config;
        ASSERT_EQ("", open(model, false));
        const QELNtpTime now = {100, 0};
        ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
        for (int reader = 0; reader < 2; ++reader) {
            model.acknowledge(reader, 2);
            ASSERT_EQ("", run({OdbcKillModelOpKind::ack, 0, reader, 2, 0, 0}, model));
        }
        /* The number the add takes is in the table already, in a row of no instance the purge deletes. */
        const std::string table = std::string("WS") + history_->tableSuffix;
        const std::string otherKey =
            GetParam() == OdbcDatabaseKind::postgres ? "decode(repeat('00', 20), 'hex')" : "zeroblob(20)";
        sql("CREATE TEMP TABLE taken AS SELECT * FROM " + table + "; UPDATE taken SET sn=2, instance_key_hash=" +
            otherKey + "; INSERT INTO " + table + " SELECT * FROM taken; DROP TABLE taken;");
        {
            OdbcHistoryLog log;
            EXPECT_NE(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 2, now));
        }
        sql("DELETE FROM " + table + " WHERE sn=2;");
        destroy();
        ASSERT_EQ("", open(model, true));
        EXPECT_EQ("1\n", sql("SELECT sn FROM " + table + " ORDER BY sn")) << "the replaced instance's sample is lost";
        HUVA_WriterHistory_Instance *found = nullptr;
        HUVA_WriterHistory_InstanceHandle one = OdbcOneHistoryTest::key(1);
        EXPECT_EQ(0, plugin_->parent.find_instance(&plugin_->parent, &found, history_, &one, 1));
        EXPECT_NE(nullptr, found) << "the replaced instance is gone";
        EXPECT_EQ(1, history_->instanceCount);
        destroy();
    }
}

} // namespace

#include "writer_history/WriterHistoryOdbcModel.h"

/*
 * The model of a killed writer's history on the shapes its first table leaves out: a keyless topic (one instance,
 * keep last and keep all, lifespan, acknowledgements), and a keyed one at its instance limit, where the replacement
 * kind names the instance that makes way for a new one, together with keep all, the sample limits, registrations and
 * unregistrations; each run is killed in a random step and restored.
 */

namespace {

/* Name, history kind, depth, samples, per instance, acknowledgement, durable, subscription, state in memory, ... */
const OdbcKillModelConfig odbcLimitsModelConfigs[] = {
    {"keyless, keep last 2, volatile", 0, 2, -1, -1, 0, 0, false, "0", true},
    {"keyless, keep last 1, durable, state in memory", 0, 1, -1, -1, 0, 1, false, "1", true},
    {"keyless, keep all of 5, application acknowledged, durable", 1, 0, 5, -1, 1, 1, false, "0", true},
    {"keyless, keep all of 6 and 4 per instance, volatile, state in memory", 1, 0, 6, 4, 0, 0, false, "1", true},
    {"3 instances replacing unregistered ones, keep all of 8, durable", 1, 0, 8, -1, 0, 1, false, "0", false, 3, 0},
    {"2 instances replacing alive ones, keep all of 8 and 3 per instance, volatile, state in memory", 1, 0, 8, 3, 0, 0,
     false, "1", false, 2, 1},
    {"3 instances replacing disposed ones, keep last 1, durable", 0, 1, -1, -1, 0, 1, false, "0", false, 3, 2},
    {"3 instances replacing alive then disposed ones, keep all of 6, application acknowledged, durable, state in "
     "memory",
     1, 0, 6, -1, 1, 1, false, "1", false, 3, 3},
    {"2 instances replacing disposed then alive ones, keep all of 10, durable subscription", 1, 0, 10, -1, 0, 1, true,
     "0", false, 2, 4},
    {"3 instances replacing alive or disposed ones, keep last 2, durable", 0, 2, -1, -1, 0, 1, false, "0", false, 3, 5},
    {"3 instances replacing alive or disposed ones, keep all of 7, volatile, state in memory", 1, 0, 7, -1, 0, 0, false,
     "1", false, 3, 5},
};

class WriterHistoryOdbcModelLimitsTest : public OdbcModelFixture {
protected:
    /* The steps from an empty history of two instances at most; an acknowledgement covers all written before it. */
    void runTwoInstances(OdbcKillModelConfig config, const std::vector<OdbcKillModelOp> &steps)
    {
        config.maxInstances = 2;
        OdbcKillModel model;
        ASSERT_EQ("", start(config, model));
        for (OdbcKillModelOp op : steps) {
            model.fraction += 1u << 20;
            if (op.kind == OdbcKillModelOpKind::ack) {
                op.first = model.nextSn;
            }
            ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
        }
        destroy();
    }
};

TEST_P(WriterHistoryOdbcModelLimitsTest, AgreesWithTheModelAcrossAKilledWriter)
{
    uint32_t seed = 5;
    for (const OdbcKillModelConfig &config : odbcLimitsModelConfigs) {
        runAcrossAKill(config, seed, 120);
        if (HasFatalFailure()) {
            return;
        }
        seed += 17;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelLimitsTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace
namespace {

/*
 * A keyless topic's rows all belong to its one instance: restored from the table alone, the instance must count
 * them, or keep last keeps more than its depth and the limits per instance let the history grow past them.
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, ARestoredKeylessInstanceCountsItsRows)
{
    using Kind = OdbcKillModelOpKind;
    struct Case {
        OdbcKillModelConfig config;
        int before; /* writes before the restore */
        int after;
    };
    const Case cases[] = {
        {{"keep last 2, volatile", 0, 2, -1, -1, 0, 0, false, "0", true}, 2, 2},
        {{"keep last 3, durable", 0, 3, -1, -1, 0, 1, false, "0", true}, 3, 1},
        {{"keep all of 9 and 3 per instance, durable", 1, 0, 9, 3, 0, 1, false, "0", true}, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config.name);
        OdbcKillModel model;
        ASSERT_EQ("", start(c.config, model));
        const OdbcKillModelOp write = {Kind::write, 0, 0, 0, 0, 0};
        for (int i = 0; i < c.before + c.after; ++i) {
            if (i == c.before) {
                ASSERT_EQ("", restart(model));
            }
            OdbcKillModelOp op = write;
            ASSERT_EQ("", step(op, model)) << "write " << i;
        }
        destroy();
    }
}

} // namespace
namespace {

/*
 * At the instance limit with the unregistered replacement kind, a new instance makes way by freeing the oldest
 * reclaimable samples until an unregistered instance is left without any: refusing it while such an instance
 * waits with acknowledged samples only would keep the writer from its new instance for good. While every instance
 * is registered nothing can make way, and no sample is freed for nothing.
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, AnUnregisteredInstanceWithAcknowledgedSamplesMakesWay)
{
    using Kind = OdbcKillModelOpKind;
    const OdbcKillModelOp write1 = {Kind::write, 1, 0, 0, 0, 0};
    const OdbcKillModelOp write2 = {Kind::write, 2, 0, 0, 0, 0};
    const OdbcKillModelOp write3 = {Kind::write, 3, 0, 0, 0, 0};
    const OdbcKillModelOp register3 = {Kind::registerInstance, 3, 0, 0, 0, 0};
    const OdbcKillModelOp unregister2 = {Kind::unregister, 2, 0, 0, 0, 0};
    const OdbcKillModelOp ackA = {Kind::ack, 0, 0, 100, 0, 0};
    const OdbcKillModelOp ackB = {Kind::ack, 0, 1, 100, 0, 0};
    struct Case {
        const char *name;
        const char *inMemoryState;
        std::vector<OdbcKillModelOp> steps;
    };
    const Case cases[] = {
        {"a write, state in the table", "0", {write1, write2, unregister2, ackA, ackB, write3}},
        {"a registration, state in memory", "1", {write1, write2, unregister2, ackA, ackB, register3}},
        {"the unregistered instance's sample not yet acknowledged",
         "0",
         {write1, write2, ackA, ackB, unregister2, write3}},
        {"every instance registered", "1", {write1, write2, ackA, ackB, write3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runTwoInstances({"2 instances, keep all, durable", 1, 0, 20, -1, 0, 1, false, c.inMemoryState}, c.steps);
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
namespace {

/*
 * A full keep-all history restored with a gap behind its oldest sample: the oldest makes way and the first available
 * number moves on past the gap to the next stored sample.
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, AFullRestoredHistoryMovesItsFirstNumberPastAGap)
{
    using Kind = OdbcKillModelOpKind;
    for (const char *inMemoryState : {"1", "0"}) {
        SCOPED_TRACE(std::string("state in memory ") + inMemoryState);
        const OdbcKillModelConfig config = {
            "keep all of 3 and 2 per instance, durable", 1, 0, 3, 2, 0, 1, false, inMemoryState};
        OdbcKillModel model;
        ASSERT_EQ("", start(config, model));
        /* 1, 3 and 4 stay: 2 makes way for 4 in its instance. */
        const std::vector<OdbcKillModelOp> steps = {{Kind::write, 1, 0, 0, 0, 0}, {Kind::write, 2, 0, 0, 0, 0},
                                                    {Kind::write, 2, 0, 0, 0, 0}, {Kind::ack, 0, 0, 4, 0, 0},
                                                    {Kind::ack, 0, 1, 4, 0, 0},   {Kind::write, 2, 0, 0, 0, 0},
                                                    {Kind::evict, 0, 0, 0, 0, 0}, {Kind::write, 3, 0, 0, 0, 0}};
        for (size_t i = 0; i < steps.size(); ++i) {
            OdbcKillModelOp op = steps[i];
            if (op.kind == Kind::evict) {
                ASSERT_EQ("", restart(model));
                continue;
            }
            model.fraction += 1u << 20;
            ASSERT_EQ("", step(op, model)) << "step " << i;
        }
        destroy();
    }
}

} // namespace
namespace {

/*
 * The alive replacement kind replaces the instance written or registered longest ago. An instance that a
 * registration made is as old as that registration, an instance written since is as old as that write.
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, TheInstanceAliveLongestMakesWay)
{
    using Kind = OdbcKillModelOpKind;
    struct Case {
        const char *name;
        const char *inMemoryState;
        std::vector<OdbcKillModelOp> steps; /* acknowledgements cover everything written before them */
    };
    const OdbcKillModelOp ackA = {Kind::ack, 0, 0, 0, 0, 0};
    const OdbcKillModelOp ackB = {Kind::ack, 0, 1, 0, 0, 0};
    const Case cases[] = {
        {"written, then the other registered (table)",
         "0",
         {{Kind::write, 1, 0, 0, 0, 0},
          {Kind::registerInstance, 2, 0, 0, 0, 0},
          ackA,
          ackB,
          {Kind::registerInstance, 3, 0, 0, 0, 0}}},
        {"written, then the other registered (memory)",
         "1",
         {{Kind::write, 1, 0, 0, 0, 0},
          {Kind::registerInstance, 2, 0, 0, 0, 0},
          ackA,
          ackB,
          {Kind::registerInstance, 3, 0, 0, 0, 0}}},
        {"registered, then the other written (table)",
         "0",
         {{Kind::registerInstance, 2, 0, 0, 0, 0},
          {Kind::write, 1, 0, 0, 0, 0},
          ackA,
          ackB,
          {Kind::write, 3, 0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OdbcKillModelConfig config = {
            "2 instances, alive replaced, keep all, durable", 1, 0, 20, -1, 0, 1, false, c.inMemoryState};
        config.instanceReplacement = 1;
        runTwoInstances(config, c.steps);
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
namespace {

/*
 * A keyless topic's one instance, unregistered, is registered again by its next write or dispose; it has no row
 * to insert for that, and the write must not fail and leave the history in its error state.
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, AKeylessInstanceIsWrittenAgainAfterItsUnregistration)
{
    using Kind = OdbcKillModelOpKind;
    for (const char *inMemoryState : {"0", "1"}) {
        for (Kind again : {Kind::write, Kind::dispose}) {
            SCOPED_TRACE(std::string("state in memory ") + inMemoryState +
                         (again == Kind::write ? ", write" : ", dispose"));
            const OdbcKillModelConfig config = {
                "keyless, keep last 3, durable", 0, 3, -1, -1, 0, 1, false, inMemoryState, true};
            OdbcKillModel model;
            ASSERT_EQ("", start(config, model));
            for (Kind kind : {Kind::write, Kind::unregister, again, Kind::write}) {
                OdbcKillModelOp op = {kind, 0, 0, 0, 0, 0};
                model.fraction += 1u << 20;
                ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
            }
            destroy();
        }
    }
}

} // namespace
namespace {

/*
 * Lifespan takes the newest sample, one only the table holds, while an older one, a dispose, stays: a history made
 * again over the tables must
 * go on after the expired sample's number, not hand it out a second time (a reader may have the expired sample).
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, AnExpiredNewestSampleKeepsItsNumberUsedAcrossARestore)
{
    using Kind = OdbcKillModelOpKind;
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("state in memory ") + inMemoryState);
        const OdbcKillModelConfig config = {"keep all, durable", 1, 0, -1, -1, 0, 1, false, inMemoryState};
        OdbcKillModel model;
        ASSERT_EQ("", start(config, model));
        /* The cache lets the samples go: the expiry deletes rows only the table holds. */
        const OdbcKillModelOp steps[] = {{Kind::dispose, 1, 0, 0, 0, 0}, {Kind::write, 2, 0, 0, 0, 0},
                                         {Kind::evict, 0, 0, 0, 0, 0},   {Kind::tick, 0, 0, 0, 0, 0},
                                         {Kind::tick, 0, 0, 0, 0, 0},    {Kind::tick, 0, 0, 0, 0, 0}};
        for (OdbcKillModelOp op : steps) {
            model.fraction += 1u << 20;
            ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
        }
        ASSERT_EQ(1u, model.samples.size());
        destroy();
        model.restored();
        ASSERT_EQ("", open(model, true));
        EXPECT_EQ("", compare(model)) << "the expired sample's number is handed out again";
        destroy();
    }
}

} // namespace
namespace {

/*
 * A keyless topic's last sample, one only the table holds, expires or makes way: its one instance has no row to
 * update, and the removal must not fail over that and leave the history in its error state.
 */
TEST_P(WriterHistoryOdbcModelLimitsTest, AKeylessTopicsLastRowGoesWithoutAnInstanceRow)
{
    using Kind = OdbcKillModelOpKind;
    struct Case {
        OdbcKillModelConfig config;
        std::vector<Kind> steps;
    };
    const Case cases[] = {
        {{"expiry, keep last 1, durable, state in memory", 0, 1, -1, -1, 0, 1, false, "1", true},
         {Kind::write, Kind::evict, Kind::tick, Kind::tick, Kind::tick, Kind::write}},
        {{"expiry, keep all, durable", 1, 0, -1, -1, 0, 1, false, "0", true},
         {Kind::write, Kind::evict, Kind::tick, Kind::tick, Kind::tick, Kind::write}},
        {{"keep last 1, durable, state in memory", 0, 1, -1, -1, 0, 1, false, "1", true},
         {Kind::write, Kind::evict, Kind::write, Kind::evict, Kind::write}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config.name);
        OdbcKillModel model;
        ASSERT_EQ("", start(c.config, model));
        for (Kind kind : c.steps) {
            OdbcKillModelOp op = {kind, 0, 0, 0, 0, 0};
            model.fraction += 1u << 20;
            ASSERT_EQ("", step(op, model)) << OdbcKillModelOp_text(op);
        }
        destroy();
    }
}

} // namespace

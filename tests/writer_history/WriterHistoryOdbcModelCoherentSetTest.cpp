#include "writer_history/KilledWriter.h"
#include "writer_history/WriterHistoryOdbcModelSets.h"

/*
 * Coherent sets across a writer that stops or is killed: a history made again over the tables gives whole sets only. The samples
 * of a set the writer began and never ended are dropped, those of ended sets and those outside any set stay, and the
 * numbers of the dropped samples are not handed out again (a reader may have them already).
 */

namespace {

class WriterHistoryOdbcModelCoherentSetTest : public OdbcModelFixture {
protected:
    /* Opens the history and runs the steps: 'w' and a key a write, 'b' a set begins, 'e' it ends; false on a failure. */
    bool runSteps(const OdbcKillModel &model, const char *text)
    {
        if (!open(model, false).empty()) {
            return false;
        }
        const QELNtpTime now = {100, 0};
        std::istringstream steps(text);
        std::string step;
        while (steps >> step) {
            const int32_t result = step == "b"   ? plugin_->parent.begin_coherent_changes(&plugin_->parent, history_)
                                   : step == "e" ? add(HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0, now)
                                                 : add(HUVA_WRITER_HISTORY_KIND_WRITE, step[1] - '0', now);
            if (result != 0) {
                return false;
            }
        }
        return true;
    }
};

TEST_P(WriterHistoryOdbcModelCoherentSetTest, ARestoreGivesWholeSetsOnly)
{
    /* The steps, then the writer destroys its history or is killed; what a restore gives. */
    struct Case {
        const char *steps;
        std::set<uint32_t> held;
    };
    const Case cases[] = {
        {"b w1 w2", {}},
        {"w1 b w2 w3", {1}},
        {"w1 b w2 w3 e", {1, 2, 3, 4}},
        {"b w1 e w2", {1, 2, 3}},
        {"b w1 w2 e b w3 w1", {1, 2, 3}},
        {"b w1 e b w2 e b w3", {1, 2, 3, 4}},
    };
    for (const char *inMemoryState : {"0", "1"})
        for (bool killed : {false, true})
            for (const Case &c : cases) {
                if (!killed && strcmp(inMemoryState, "1") == 0) {
                    continue; /* a destroyed history's rows are those of the one kept in the table */
                }
                SCOPED_TRACE(std::string(c.steps) + ", state in memory " + inMemoryState +
                             (killed ? ", killed" : ", destroyed"));
                const OdbcKillModelConfig config = {"keep all, durable", 1, 0, -1, -1, 0, 1, false, inMemoryState};
                configure(config);
                resetDatabase();
                OdbcKillModel model;
                model.config = config;
                uint32_t next = 1;
                for (const char *at = c.steps; *at != '\0'; ++at) {
                    next += *at == 'w' || *at == 'e' ? 1 : 0;
                }
                if (killed) {
                    /* The writer process runs the steps, reports, and is killed with its history open. */
                    std::string problem;
                    ASSERT_TRUE(KilledWriter_run(
                        [&] { return runSteps(model, c.steps) ? std::string() : "the writer's steps failed"; },
                        &problem));
                    ASSERT_EQ("", problem);
                } else {
                    ASSERT_TRUE(runSteps(model, c.steps));
                    ASSERT_EQ(next, history_->nextSn.low);
                    destroy();
                }
                ASSERT_EQ("", open(model, true));
                EXPECT_EQ(c.held, heldNumbers());
                EXPECT_EQ(next, history_->nextSn.low) << "a dropped sample's number is handed out again";
                destroy();
            }
}

TEST_P(WriterHistoryOdbcModelCoherentSetTest, AnOlderEndGoneAfterARestoreLeavesItsSetWhole)
{
    /*
     * Two ended sets restored into a volatile history: the newer end is cached again, the older one only a row. The
     * durable subscription acknowledges the newer set, then the older end alone: the rows of that set nobody
     * acknowledged stay, also through the next restore.
     */
    const OdbcKillModelConfig config = {"volatile, durable subscription", 1, 0, -1, -1, 1, 0, true, "0"};
    configure(config);
    resetDatabase();
    OdbcKillModel model;
    model.config = config;
    ASSERT_TRUE(runSteps(model, "b w1 w1 e b w1 e"));
    destroy();
    ASSERT_EQ("", open(model, true));
    EXPECT_EQ((std::set<uint32_t>{1, 2, 3, 4, 5}), heldNumbers());
    struct Ack {
        uint32_t first;
        uint32_t last;
        std::set<uint32_t> held;
    };
    for (const Ack &ack : {Ack{4, 5, {1, 2, 3}}, Ack{3, 3, {1, 2}}}) {
        model.appAcknowledge(0, ack.first, ack.last);
        const OdbcKillModelOp op = {OdbcKillModelOpKind::appAck, 0, 0, ack.first, ack.last, 0};
        ASSERT_EQ("", run(op, model));
        EXPECT_EQ(ack.held, heldNumbers());
    }
    destroy();
    ASSERT_EQ("", open(model, true));
    EXPECT_EQ((std::set<uint32_t>{1, 2}), heldNumbers()) << "a restore dropped the rows of an ended set";
    destroy();
}

/*
 * A set whose only write is refused (the history is full of samples nobody acknowledged) is still empty: once the
 * readers made room, its end is refused as the end of an empty set, and the next set is whole.
 */
TEST_P(WriterHistoryOdbcModelCoherentSetTest, ASetWhoseOnlyWriteWasRefusedEndsEmpty)
{
    for (const char *inMemoryState : {"0", "1"}) {
        SCOPED_TRACE(std::string("state in memory ") + inMemoryState);
        const OdbcKillModelConfig config = {"keep all of 2, durable", 1, 0, 2, -1, 0, 1, false, inMemoryState};
        OdbcKillModel model;
        ASSERT_EQ("", start(config, model));
        const QELNtpTime now = {100, 0};
        ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
        ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 2, now));
        ASSERT_EQ(0, plugin_->parent.begin_coherent_changes(&plugin_->parent, history_));
        {
            OdbcHistoryLog log;
            ASSERT_EQ(HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
        }
        for (int reader = 0; reader < 2; ++reader) {
            model.acknowledge(reader, 3);
            ASSERT_EQ("", run({OdbcKillModelOpKind::ack, 0, reader, 3, 0, 0}, model));
        }
        {
            OdbcHistoryLog log;
            EXPECT_EQ(HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET,
                      add(HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0, now))
                << "the end of a set without samples was stored";
        }
        ASSERT_EQ(0, plugin_->parent.begin_coherent_changes(&plugin_->parent, history_));
        ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_WRITE, 1, now));
        ASSERT_EQ(0, add(HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET, 0, now));
        destroy();
        ASSERT_EQ("", open(model, true));
        EXPECT_EQ((std::set<uint32_t>{3, 4}), heldNumbers());
        destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelCoherentSetTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

TEST_P(WriterHistoryOdbcModelCoherentSetRunTest, ARestoreKeepsWholeSetsAndWhatNobodyAcknowledged)
{
    constexpr int stepCount = 60;
    for (const OdbcSetModelConfig &config : odbcSetModelConfigs)
        for (const auto &run : {std::make_pair(5u, true), std::make_pair(29u, false)}) {
            const uint32_t seed = run.first;
            const bool killed = run.second;
            SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed) +
                         (killed ? ", killed" : ", destroyed"));
            configureSets(config);
            resetDatabase();
            std::mt19937 random(seed);
            const int restartAt = 15 + (int)(random() % 40);
            OdbcSetModel model;
            model.config = config;
            OdbcSetModel committed = model;
            std::vector<OdbcSetModelOp> ops;
            std::vector<OdbcSetModel> models;
            for (int i = 0; i < restartAt; ++i) {
                ops.push_back(OdbcSetModel_step(model, committed, random));
                models.push_back(model);
            }
            std::string steps;
            const uint32_t handedOut = model.nextSn; /* the first number no add took before the restart */
            if (killed) {
                std::string problem;
                ASSERT_TRUE(KilledWriter_run(
                    [&] {
                        std::string found = open(shadow_, false);
                        if (found.empty()) {
                            found = runSteps(ops, models, 0, ops.size(), &steps);
                        }
                        return found.empty() ? "" : found + "\n" + steps;
                    },
                    &problem));
                ASSERT_EQ("", problem);
                /* The open transaction dies with the writer; the numbers it handed out may have been sent. */
                model = committed;
            } else {
                ASSERT_EQ("", open(shadow_, false));
                const std::string problem = runSteps(ops, models, 0, ops.size(), &steps);
                ASSERT_EQ("", problem) << steps;
                destroy();
            }
            steps += killed ? "  (killed; restored)\n" : "  (destroyed; restored)\n";
            model.restored();
            for (int reader = 0; reader < 2; ++reader) {
                shadow_.appAcked[reader].clear();
            }
            ASSERT_EQ("", open(shadow_, true));
            ASSERT_GE(history_->nextSn.low, handedOut) << "a number taken before the restart is given again\n" << steps;
            ASSERT_EQ("", compareSets(model, true)) << steps;
            for (int i = restartAt; i < stepCount; ++i) {
                OdbcSetModel ignored;
                ops.push_back(OdbcSetModel_step(model, ignored, random));
                models.push_back(model);
                const std::string problem = runSteps(ops, models, ops.size() - 1, ops.size(), &steps);
                ASSERT_EQ("", problem) << steps;
                model = models.back();
            }
            destroy();
        }
}

/*
 * Small runs of the model above that each showed a fault: the end of a set going before the samples of its set, an
 * end kept while the next one is added, and an end added when nothing else waits.
 */
TEST_P(WriterHistoryOdbcModelCoherentSetRunTest, EndsOfSetsGoWhenAcknowledgedAndKeepTheirSetsWhole)
{
    using Kind = OdbcSetModelOpKind;
    const OdbcSetModelOp begin = {Kind::begin, 0, 0, 0, 0};
    const OdbcSetModelOp end = {Kind::end, 0, 0, 0, 0};
    const OdbcSetModelOp write = {Kind::write, 1, 0, 0, 0};
    const auto ack = [](uint32_t below) { return OdbcSetModelOp{Kind::ack, 0, 0, below, 0}; };
    const auto appAck = [](int reader, uint32_t sn) { return OdbcSetModelOp{Kind::appAck, 0, reader, sn, 0}; };
    struct Case {
        const char *name;
        int config;
        std::vector<OdbcSetModelOp> ops;
        std::vector<OdbcSetModelOp> afterRestart;
    };
    const Case cases[] = {
        {"the applications acknowledge the end first (volatile), then a restart",
         0,
         {begin, write, write, end, ack(4), appAck(0, 3), appAck(1, 3)},
         {}},
        {"the same with a set begun after it",
         0,
         {begin, write, write, end, ack(4), appAck(0, 3), appAck(1, 3), begin, write},
         {}},
        {"an end still waiting when the next is added (state in memory)",
         1,
         {begin, write, end, begin, write, end, write, ack(6)},
         {}},
        {"an end added when nothing else waits (state in memory)", 1, {begin, write, ack(2), end, ack(3), write}, {}},
        {"two ends restored (state in memory)",
         5,
         {begin, write, end, begin, write, end},
         {write, write, write, write}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const OdbcSetModelConfig &config = odbcSetModelConfigs[c.config];
        configureSets(config);
        resetDatabase();
        OdbcSetModel model;
        model.config = config;
        OdbcSetModel committed = model;
        ASSERT_EQ("", open(shadow_, false));
        std::vector<OdbcSetModelOp> ops;
        std::vector<OdbcSetModel> models;
        std::string steps;
        const auto apply = [&](const std::vector<OdbcSetModelOp> &next) {
            for (OdbcSetModelOp op : next) {
                OdbcSetModel_apply(model, committed, op);
                ops.push_back(op);
                models.push_back(model);
                ASSERT_EQ("", runSteps(ops, models, ops.size() - 1, ops.size(), &steps)) << steps;
                model = models.back();
            }
        };
        apply(c.ops);
        destroy();
        model.restored();
        ASSERT_EQ("", open(shadow_, true));
        ASSERT_EQ("", compareSets(model, true)) << steps;
        apply(c.afterRestart);
        destroy();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelCoherentSetRunTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

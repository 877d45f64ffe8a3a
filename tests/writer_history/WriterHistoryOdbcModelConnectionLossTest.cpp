#include "writer_history/WriterHistoryOdbcModel.h"

/*
 * The database connection lost between two steps: a second connection ends the history's server sessions while the
 * model's random steps run. Whatever the history does afterwards, an add it reports done must be there when a
 * history is made again over the tables once the server takes connections again, nothing it never added may be, no
 * sequence number may be given twice, and nothing may crash or leak. Keep all without a sample limit and a durable
 * history remove nothing by themselves and the clock stands still after the loss, so the samples to find are exactly
 * those held before it and those of the adds reported done.
 */

namespace {

struct OdbcLossModelCase {
    OdbcKillModelConfig config;
    uint32_t seed;
};

const OdbcLossModelCase odbcLossModelCases[] = {
    {{"keep all, durable", 1, 0, -1, -1, 0, 1, false, "0"}, 3},
    {{"keep all, durable, state in memory", 1, 0, -1, -1, 0, 1, false, "1"}, 8},
    {{"keep all, application acknowledged, durable", 1, 0, -1, -1, 1, 1, false, "0"}, 21},
    {{"keyless, keep all, durable, state in memory", 1, 0, -1, -1, 0, 1, false, "1", true}, 34},
    {{"3 instances replacing alive ones, keep all, durable", 1, 0, -1, -1, 0, 1, false, "0", false, 3, 1}, 55},
};

/*
 * The server itself stopped and started again in the middle of a run: every connection is gone for good, what the
 * commits stored stays. A volatile history may have let acknowledged samples go; those nobody
 * acknowledged must stay.
 */
const OdbcLossModelCase odbcRestartModelCases[] = {
    {{"keep all, durable", 1, 0, -1, -1, 0, 1, false, "0"}, 5},
    {{"keep all, durable, state in memory", 1, 0, -1, -1, 0, 1, false, "1"}, 13},
    {{"keep all, application acknowledged, volatile", 1, 0, -1, -1, 1, 0, false, "0"}, 29},
    {{"keep last 2, volatile, state in memory", 0, 2, -1, -1, 0, 0, false, "1"}, 42},
    {{"3 instances replacing alive ones, keep all, durable", 1, 0, -1, -1, 0, 1, false, "0", false, 3, 1}, 57},
};

class WriterHistoryOdbcModelConnectionLossTest : public OdbcModelFixture {
protected:
    /* Ends every session of the server but the one asking. */
    void terminateSessions()
    {
        sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
            "backend_type = 'client backend'");
    }
    /*
     * Stops the test's server, its sessions cut off, and starts it again with its options. Not as a crash would: the
     * server does not wait for the disk at commits, and would lose commits a writer was told were done.
     */
    void restartServer()
    {
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        const std::string command = std::string(OdbcTestDatabase::postgresBin) + "/pg_ctl -D '" + database.folder() +
                                    "/pgdata' -l '" + database.folder() + "/postgres.log' -m fast -w -t 60 restart";
        const std::string asServer = geteuid() == 0 ? "runuser -u postgres -- " + command : command;
        ASSERT_EQ(0, system((asServer + " >/dev/null 2>&1").c_str())) << "the server did not start again";
    }
    void runAcrossALoss(const OdbcLossModelCase &c, bool restart);
};

void WriterHistoryOdbcModelConnectionLossTest::runAcrossALoss(const OdbcLossModelCase &c, bool restart)
{
    {
        SCOPED_TRACE(std::string(c.config.name) + ", seed " + std::to_string(c.seed));
        OdbcKillModel model;
        ASSERT_EQ("", start(c.config, model));
        std::mt19937 random(c.seed);
        std::vector<std::string> history;
        const int lossAt = 10 + (int)(random() % 40);
        for (int step = 0; step < lossAt; ++step) {
            const OdbcKillModelOp op = OdbcKillModel_step(model, random);
            history.push_back(OdbcKillModelOp_text(op));
            std::string problem = run(op, model);
            if (problem.empty()) {
                problem = compare(model);
            }
            ASSERT_EQ("", problem) << "step " << step << "\n" << OdbcKillModel_historyText(history);
        }

        if (restart) {
            restartServer();
            history.push_back("(server restarted)");
        } else {
            terminateSessions();
            history.push_back("(sessions ended)");
        }
        std::set<uint32_t> mustStay;
        std::set<uint32_t> mayStay;
        for (const auto &entry : model.samples) {
            mayStay.insert(entry.first);
            if (c.config.durable || !model.reclaimable(entry.second)) {
                mustStay.insert(entry.first);
            }
        }
        const uint32_t firstAfterLoss = model.nextSn;
        uint32_t lastTaken = model.nextSn - 1;
        {
            OdbcHistoryLog log;
            for (int step = 0; step < 12; ++step) {
                OdbcKillModelOp op = {};
                op.key = model.firstKey() + (int)(random() % (unsigned)(model.lastKey() - model.firstKey() + 1));
                const unsigned roll = random() % 4;
                const QELNtpTime now = {(int32_t)model.now, model.fraction};
                if (roll == 3 && c.config.durable) {
                    op.kind = OdbcKillModelOpKind::ack;
                    op.reader = (int)(random() % 2);
                    op.first = history_->nextSn.low;
                    const REDASequenceNumber all = {0, op.first};
                    int32_t reclaimed = 0;
                    const int32_t result = plugin_->parent.change_first_non_reclaimable_sn(
                        &plugin_->parent, &reclaimed, nullptr, history_, 0, nullptr, 0, &all, &now);
                    history.push_back(OdbcKillModelOp_text(op) + " gave " + std::to_string(result));
                    continue;
                }
                const int32_t kind = roll == 0   ? HUVA_WRITER_HISTORY_KIND_WRITE
                                     : roll == 1 ? HUVA_WRITER_HISTORY_KIND_DISPOSE
                                                 : HUVA_WRITER_HISTORY_KIND_WRITE;
                op.kind =
                    kind == HUVA_WRITER_HISTORY_KIND_WRITE ? OdbcKillModelOpKind::write : OdbcKillModelOpKind::dispose;
                const uint32_t sn = history_->nextSn.low;
                const int32_t result = add(kind, op.key, now);
                history.push_back(OdbcKillModelOp_text(op) + " as " + std::to_string(sn) + " gave " +
                                  std::to_string(result));
                if (result == 0) {
                    mustStay.insert(sn);
                    EXPECT_GT(sn, lastTaken) << "a number given twice\n" << OdbcKillModel_historyText(history);
                    lastTaken = std::max(lastTaken, sn);
                }
            }
            /* A history whose connection is gone is let go; what it says of that is its own matter. */
            plugin_->parent.destroy_history(&plugin_->parent, history_);
            history_ = nullptr;
        }

        /* The server takes connections again: a history made over the tables holds what it must. */
        model.restored();
        ASSERT_EQ("", open(model, true)) << OdbcKillModel_historyText(history);
        const std::set<uint32_t> held = heldNumbers();
        for (uint32_t sn : mustStay) {
            EXPECT_EQ(1u, held.count(sn)) << "sample " << sn << " reported done is lost\n"
                                          << OdbcKillModel_historyText(history);
        }
        for (uint32_t sn : held) {
            EXPECT_TRUE(mayStay.count(sn) != 0 || mustStay.count(sn) != 0 || sn >= firstAfterLoss)
                << "sample " << sn << " is back though it was gone before the loss\n"
                << OdbcKillModel_historyText(history);
        }
        EXPECT_GT(history_->nextSn.low, lastTaken) << "the next number was given already";
        EXPECT_FALSE(history_->error);
        destroy();
    }
}

TEST_P(WriterHistoryOdbcModelConnectionLossTest, NothingReportedDoneIsLostWithTheConnection)
{
    for (const OdbcLossModelCase &c : odbcLossModelCases) {
        runAcrossALoss(c, false);
        if (HasFailure()) {
            return;
        }
    }
}

TEST_P(WriterHistoryOdbcModelConnectionLossTest, NothingReportedDoneOrWaitedForIsLostWithARestartedServer)
{
    for (const OdbcLossModelCase &c : odbcRestartModelCases) {
        runAcrossALoss(c, true);
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelConnectionLossTest,
                         ::testing::Values(OdbcDatabaseKind::postgres), OdbcDatabaseKind_name);

} // namespace

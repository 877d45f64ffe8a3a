#include "writer_history/WriterHistoryOdbcModel.h"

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
                    int reports[2];
                    ASSERT_EQ(0, pipe(reports));
                    const pid_t child = fork();
                    ASSERT_NE(-1, child);
                    if (child == 0) {
                        close(reports[0]);
                        const char done = runSteps(model, c.steps) ? 1 : 0;
                        (void)!write(reports[1], &done, 1);
                        pause();
                        _exit(0);
                    }
                    close(reports[1]);
                    char done = 0;
                    ASSERT_EQ(1, read(reports[0], &done, 1));
                    kill(child, SIGKILL);
                    int status = 0;
                    ASSERT_EQ(child, waitpid(child, &status, 0));
                    close(reports[0]);
                    ASSERT_EQ(1, done) << "the writer's steps failed";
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

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelCoherentSetTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

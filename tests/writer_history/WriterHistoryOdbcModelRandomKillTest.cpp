#include "writer_history/WriterHistoryOdbcModel.h"

#include <time.h>

/*
 * The writer killed at random moments, again and again: a writer process runs the model's random steps as fast as it
 * can, telling each one on a pipe once the history has returned from it, and is killed with SIGKILL a random while
 * after a random number of them, wherever it is (inside an add, an acknowledgement, an expiry, a commit, or the
 * restore that opened its history). A history made again over the tables must hold what the model holds after every
 * step told done, the one in flight happened or not; numbers go on from the model's next one, and the restored
 * history takes a few more steps here, compared after each, before the next writer process restores it in turn.
 * QEL_ODBC_KILL_FULL set runs the long sweep (by hand): 200 kills on SQLite, 50 on PostgreSQL.
 */

namespace {

const OdbcKillModelConfig odbcRandomKillConfigs[] = {
    {"keep last 2, application acknowledged, volatile", 0, 2, -1, -1, 1, 0, false, "0"},
    {"keep last 1, durable, state in memory", 0, 1, -1, -1, 0, 1, false, "1"},
    {"keep all of 8 and 3 per instance, durable subscription", 1, 0, 8, 3, 0, 1, true, "0"},
    {"keyless, keep last 3, volatile", 0, 3, -1, -1, 0, 0, false, "0", true},
    {"3 instances replacing alive then disposed ones, keep all of 10, durable, state in memory", 1, 0, 10, -1, 0, 1,
     false, "1", false, 3, 3},
    {"keep all of 6 and 2 per instance, application acknowledged, volatile, state in memory", 1, 0, 6, 2, 1, 0, false,
     "1"},
    {"3 instances, empty ones replaced first, keep last 2, volatile", 0, 2, -1, -1, 0, 0, false, "0", false, 3, 1,
     true},
};

constexpr int odbcRandomKillsPerRun = 3;
constexpr int odbcRandomKillStepsAfterRestore = 4;

class WriterHistoryOdbcModelRandomKillTest : public OdbcModelFixture {
protected:
    /* The kills of a sweep on this database: a short one by default, the long one with QEL_ODBC_KILL_FULL. */
    int kills() const
    {
        const bool full = getenv("QEL_ODBC_KILL_FULL") != nullptr;
        if (GetParam() == OdbcDatabaseKind::postgres) {
            return full ? 50 : 6;
        }
        return full ? 200 : 18;
    }
    /*
     * A writer process over the model's state: opens the history (restoring it but for the first one) and runs the
     * generator's steps, each told on the pipe by its number once done, or ~0 and what went wrong, until killed.
     */
    [[noreturn]] void writerProcess(OdbcKillModel model, std::mt19937 random, bool restore, int reports)
    {
        const auto fail = [&](const std::string &text) {
            const uint32_t marker = ~0u;
            const uint32_t length = (uint32_t)text.size();
            (void)!write(reports, &marker, sizeof(marker));
            (void)!write(reports, &length, sizeof(length));
            (void)!write(reports, text.data(), text.size());
            _exit(1);
        };
        const std::string opened = open(model, restore);
        if (!opened.empty()) {
            fail("open: " + opened);
        }
        for (uint32_t step = 0;; ++step) {
            const OdbcKillModelOp op = OdbcKillModel_step(model, random);
            const std::string problem = run(op, model);
            if (!problem.empty()) {
                fail("step " + std::to_string(step) + " (" + OdbcKillModelOp_text(op) + "): " + problem);
            }
            if (write(reports, &step, sizeof(step)) != (ssize_t)sizeof(step)) {
                _exit(3);
            }
        }
    }
    /* Kills a writer process at a random moment; the steps it told done, and what went wrong in it ("" nothing). */
    uint32_t killWriter(const OdbcKillModel &model, const std::mt19937 &random, bool restore, std::mt19937 &killRandom,
                        std::string *problem)
    {
        /* Now and then before its first step: inside the restore. */
        const uint32_t told = restore && killRandom() % 6 == 0 ? 0 : 1 + (uint32_t)(killRandom() % 30);
        const long delay = (long)(killRandom() % 3000u) * 1000;
        int reports[2];
        if (pipe(reports) != 0) {
            *problem = "no pipe";
            return 0;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(reports[0]);
            writerProcess(model, random, restore, reports[1]);
        }
        close(reports[1]);
        uint32_t done = 0;
        uint32_t reported = 0;
        bool alive = child != -1;
        while (alive && done < told) {
            alive = read(reports[0], &reported, sizeof(reported)) == (ssize_t)sizeof(reported) && reported != ~0u;
            done += alive ? 1 : 0;
        }
        if (alive) {
            const struct timespec pause = {0, delay};
            nanosleep(&pause, nullptr);
        }
        if (child != -1) {
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
        }
        /* What it told before it died. */
        while (alive) {
            alive = read(reports[0], &reported, sizeof(reported)) == (ssize_t)sizeof(reported) && reported != ~0u;
            done += alive ? 1 : 0;
        }
        if (reported == ~0u) {
            uint32_t length = 0;
            (void)!read(reports[0], &length, sizeof(length));
            problem->assign(length, '\0');
            for (size_t got = 0; got < length;) {
                const ssize_t n = read(reports[0], &(*problem)[got], length - got);
                if (n <= 0) {
                    break;
                }
                got += (size_t)n;
            }
        } else if (child == -1) {
            *problem = "no writer process";
        }
        close(reports[0]);
        return done;
    }
    void runKills(const OdbcKillModelConfig &config, uint32_t seed, int kills)
    {
        SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed));
        configure(config);
        resetDatabase();
        OdbcKillModel model;
        model.config = config;
        std::mt19937 random(seed);
        std::mt19937 killRandom(seed * 7919u + 1);
        std::vector<std::string> history;
        for (int kill = 0; kill < kills; ++kill) {
            std::string problem;
            const uint32_t done = killWriter(model, random, kill > 0, killRandom, &problem);
            ASSERT_EQ("", problem) << "kill " << kill << "\n" << OdbcKillModel_historyText(history);
            for (uint32_t step = 0; step < done; ++step) {
                history.push_back(OdbcKillModelOp_text(OdbcKillModel_step(model, random)));
            }
            history.push_back("(killed)");
            problem = restoreAfterKill(model, random, history);
            ASSERT_EQ("", problem) << "kill " << kill << "\n" << OdbcKillModel_historyText(history);
            for (int step = 0; step < odbcRandomKillStepsAfterRestore; ++step) {
                const OdbcKillModelOp op = OdbcKillModel_step(model, random);
                history.push_back(OdbcKillModelOp_text(op));
                problem = run(op, model);
                if (problem.empty()) {
                    problem = compare(model);
                }
                ASSERT_EQ("", problem) << "after kill " << kill << "\n" << OdbcKillModel_historyText(history);
            }
            destroy();
            model.restored();
        }
    }
};

TEST_P(WriterHistoryOdbcModelRandomKillTest, EveryStepToldDoneSurvivesAWriterKilledAtRandom)
{
    const int runs = (kills() + odbcRandomKillsPerRun - 1) / odbcRandomKillsPerRun;
    const int configs = (int)(sizeof(odbcRandomKillConfigs) / sizeof(odbcRandomKillConfigs[0]));
    for (int run = 0; run < runs; ++run) {
        runKills(odbcRandomKillConfigs[run % configs], 1000u + (uint32_t)run, odbcRandomKillsPerRun);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelRandomKillTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

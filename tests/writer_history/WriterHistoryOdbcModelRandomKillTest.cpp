#include "writer_history/WriterHistoryOdbcModelSets.h"

#include <time.h>

#include <functional>

/*
 * The writer killed at random moments, again and again: a writer process runs the model's random steps as fast as it
 * can, telling each one on a pipe once the history has returned from it, and is killed with SIGKILL a random while
 * after a random number of them, wherever it is (inside an add, an acknowledgement, an expiry, a commit, or the
 * restore that opened its history). A history made again over the tables must hold what the model holds after every
 * step told done, the one in flight happened or not; numbers go on from the model's next one, and the restored
 * history takes a few more steps here, compared after each, before the next writer process restores it in turn.
 * QEL_ODBC_KILL_FULL set runs the long sweep (by hand): 200 kills on SQLite, 50 on PostgreSQL. The steps and the
 * moments are drawn from seeds; where exactly a moment falls is the machine's.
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

/*
 * A writer process: opens its history and runs one step after another, each told on the pipe by its number once
 * done, or ~0 and what went wrong, until it is killed.
 */
[[noreturn]] void OdbcRandomKill_writer(const std::function<std::string()> &open,
                                        const std::function<std::string()> &step, int reports)
{
    const auto fail = [&](const std::string &text) {
        const uint32_t marker = ~0u;
        const uint32_t length = (uint32_t)text.size();
        (void)!write(reports, &marker, sizeof(marker));
        (void)!write(reports, &length, sizeof(length));
        (void)!write(reports, text.data(), text.size());
        _exit(1);
    };
    const std::string opened = open();
    if (!opened.empty()) {
        fail("open: " + opened);
    }
    for (uint32_t done = 0;; ++done) {
        const std::string problem = step();
        if (!problem.empty()) {
            fail("step " + std::to_string(done) + " " + problem);
        }
        if (write(reports, &done, sizeof(done)) != (ssize_t)sizeof(done)) {
            _exit(3);
        }
    }
}

/*
 * Kills a writer process at a random moment; the steps it told done, and what went wrong in it ("" nothing).
 * inOpen: the moment may come before its first step. endSessions (if any) is called at that moment instead, and the
 * writer goes on until a step fails (failed then says so, and the step is the one in flight) before it is killed.
 */
uint32_t OdbcRandomKill_killWriter(const std::function<std::string()> &open, const std::function<std::string()> &step,
                                   bool inOpen, std::mt19937 &killRandom, const std::function<void()> &endSessions,
                                   bool *failed, std::string *problem)
{
    const uint32_t told = inOpen && killRandom() % 6 == 0 ? 0 : 1 + (uint32_t)(killRandom() % 30);
    const long delay = (long)(killRandom() % 3000u) * 1000;
    int reports[2];
    if (pipe(reports) != 0) {
        *problem = "no pipe";
        return 0;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(reports[0]);
        OdbcRandomKill_writer(open, step, reports[1]);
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
    if (alive && endSessions) {
        endSessions();
        /* Steps that need no statement may still be done; the first one that does fails. */
        for (const uint32_t last = done + 500; alive && done < last;) {
            alive = read(reports[0], &reported, sizeof(reported)) == (ssize_t)sizeof(reported) && reported != ~0u;
            done += alive ? 1 : 0;
        }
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
    *failed = reported == ~0u;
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

/* The kills of a sweep on the database: a short one by default, the long one with QEL_ODBC_KILL_FULL. */
int OdbcRandomKill_kills(OdbcDatabaseKind database)
{
    const bool full = getenv("QEL_ODBC_KILL_FULL") != nullptr;
    if (database == OdbcDatabaseKind::postgres) {
        return full ? 50 : 6;
    }
    return full ? 200 : 18;
}

/* The seed of a run: QEL_ODBC_KILL_SEED (a number) moves every run to other seeds, for longer hunts by hand. */
uint32_t OdbcRandomKill_seed(uint32_t base, int run)
{
    const char *moved = getenv("QEL_ODBC_KILL_SEED");
    return base + (uint32_t)run + (moved != nullptr ? (uint32_t)strtoul(moved, nullptr, 10) : 0u);
}

/* Ends every session of the test's server but the one asking. */
void OdbcRandomKill_endSessions()
{
    OdbcTestDatabase::instance().psql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE pid <> "
                                      "pg_backend_pid() AND backend_type = 'client backend'");
}

class WriterHistoryOdbcModelRandomKillTest : public OdbcModelFixture {
protected:
    void runKills(const OdbcKillModelConfig &config, uint32_t seed, int kills, bool endSessions = false)
    {
        SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed));
        /* The writer process compares nothing: uncached instances stay uncached there. */
        leftRowsAllowed_ = true;
        configure(config);
        resetDatabase();
        OdbcKillModel model;
        model.config = config;
        std::mt19937 random(seed);
        std::mt19937 killRandom(seed * 7919u + 1);
        std::vector<std::string> history;
        for (int kill = 0; kill < kills; ++kill) {
            std::string problem;
            bool failed = false;
            const uint32_t done = OdbcRandomKill_killWriter(
                [&] { return open(model, kill > 0); },
                [&] {
                    const OdbcKillModelOp op = OdbcKillModel_step(model, random);
                    const std::string found = run(op, model);
                    return found.empty() ? "" : "(" + OdbcKillModelOp_text(op) + "): " + found;
                },
                kill > 0, killRandom, endSessions ? OdbcRandomKill_endSessions : std::function<void()>(), &failed,
                &problem);
            for (uint32_t step = 0; step < done; ++step) {
                history.push_back(OdbcKillModelOp_text(OdbcKillModel_step(model, random)));
            }
            if (!endSessions || !failed) {
                ASSERT_EQ("", problem) << "kill " << kill << "\n" << OdbcKillModel_historyText(history);
            }
            history.push_back(failed ? "(sessions ended, failed: " + problem + ")" : "(killed)");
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
    const int runs = (OdbcRandomKill_kills(GetParam()) + odbcRandomKillsPerRun - 1) / odbcRandomKillsPerRun;
    const int configs = (int)(sizeof(odbcRandomKillConfigs) / sizeof(odbcRandomKillConfigs[0]));
    for (int run = 0; run < runs; ++run) {
        runKills(odbcRandomKillConfigs[run % configs], OdbcRandomKill_seed(1000u, run), odbcRandomKillsPerRun);
        if (HasFatalFailure()) {
            return;
        }
    }
}

/*
 * The server ends the writer's sessions at a random moment: every step told done before the first one that fails is
 * there when a history is made again over the tables, the failed one done or not.
 */
TEST_P(WriterHistoryOdbcModelRandomKillTest, EveryStepToldDoneSurvivesTheWritersSessionsEndedAtRandom)
{
    if (GetParam() != OdbcDatabaseKind::postgres) {
        GTEST_SKIP() << "SQLite has no sessions to end";
    }
    const int runs = (OdbcRandomKill_kills(GetParam()) + odbcRandomKillsPerRun - 1) / odbcRandomKillsPerRun;
    const int configs = (int)(sizeof(odbcRandomKillConfigs) / sizeof(odbcRandomKillConfigs[0]));
    for (int run = 0; run < runs; ++run) {
        runKills(odbcRandomKillConfigs[run % configs], OdbcRandomKill_seed(2000u, run), odbcRandomKillsPerRun, true);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelRandomKillTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

/*
 * Coherent sets, the writer killed at random moments again and again: every set ended, and every sample outside a
 * set, whose add was told done is there after a restore, the set begun and not ended is gone, and the numbers go on.
 * A volatile history may have let restored samples go since the restore before; those added since must be there. In
 * checkpoint mode what the last commit stored is there, and no number taken before the kill is given again.
 */
const OdbcSetModelConfig odbcRandomKillSetConfigs[] = {
    {"volatile, application acknowledged", 1, 0, "0", 1},
    {"durable, state in memory, 6 samples at most", 0, 1, "1", 1, 6},
    {"volatile, state in memory", 0, 0, "1", 1},
    {"durable, application acknowledged", 1, 1, "0", 1},
    {"volatile, application acknowledged, commit every 3 adds", 1, 0, "0", 3},
    {"durable, state in memory, commit every 4 adds", 0, 1, "1", 4},
};

class WriterHistoryOdbcModelSetRandomKillTest : public WriterHistoryOdbcModelCoherentSetRunTest {
protected:
    /* What a restored history holds of the model: held says which restored samples a volatile history still has. */
    static OdbcSetModel restoredModel(OdbcSetModel model, const std::set<uint32_t> &held)
    {
        for (auto it = model.samples.begin(); it != model.samples.end();) {
            const bool gone = !model.config.durable && it->second.restored && held.count(it->first) == 0;
            it = gone ? model.samples.erase(it) : std::next(it);
        }
        model.restored();
        return model;
    }
    /*
     * Opens the history again after the kill; the step in flight happened or not, its releases perhaps in part. In
     * checkpoint mode what the last commit stored (committed) is what a restore finds.
     */
    std::string restoreAfterKill(OdbcSetModel &model, OdbcSetModel &committed, std::mt19937 &random, std::string &steps)
    {
        const bool checkpoint = model.config.checkpointVolume > 1;
        const uint32_t handedOut = model.nextSn;
        OdbcSetModel before = checkpoint ? committed : model;
        const std::mt19937 randomBefore = random;
        const OdbcSetModelOp op = OdbcSetModel_step(model, committed, random);
        const OdbcSetModel after = checkpoint ? committed : model;
        const std::string inFlight = OdbcSetModelOp_text(op);
        for (int reader = 0; reader < 2; ++reader) {
            shadow_.appAcked[reader].clear();
        }
        const std::string opened = open(shadow_, true);
        if (!opened.empty()) {
            return "the restore failed: " + opened;
        }
        const std::set<uint32_t> held = heldNumbers();
        OdbcSetModel notDone = restoredModel(before, held);
        OdbcSetModel done = restoredModel(after, held);
        /*
         * Killed inside its restore, a writer may not have stored the numbers it passed over yet: the next restore
         * passes over them again, from as low as the numbers no add took.
         */
        const uint32_t next = history_->nextSn.low;
        if (checkpoint && next >= handedOut && next < notDone.nextSn) {
            notDone.nextSn = next;
            done.nextSn = next;
        }
        OdbcSetModel partlyDone = notDone;
        for (auto it = partlyDone.samples.begin(); it != partlyDone.samples.end();) {
            it = done.samples.count(it->first) == 0 && held.count(it->first) == 0 ? partlyDone.samples.erase(it)
                                                                                  : std::next(it);
        }
        if (compareSets(notDone, true).empty()) {
            model = notDone;
            random = randomBefore;
            steps += "  (killed in flight, not done: " + inFlight + ")\n";
        } else if (compareSets(partlyDone, true).empty()) {
            model = partlyDone;
            random = randomBefore;
            steps += "  (killed in flight, partly done: " + inFlight + ")\n";
        } else {
            const std::string problem = compareSets(done, true);
            if (!problem.empty()) {
                return "killed in " + inFlight + ", not done: " + compareSets(notDone, true) + "\ndone: " + problem;
            }
            model = done;
            steps += "  (killed in flight, done: " + inFlight + ")\n";
        }
        committed = model;
        return "";
    }
    void runKills(const OdbcSetModelConfig &config, uint32_t seed, int kills)
    {
        SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed));
        configureSets(config);
        resetDatabase();
        OdbcSetModel model;
        model.config = config;
        OdbcSetModel committed = model;
        std::mt19937 random(seed);
        std::mt19937 killRandom(seed * 7919u + 1);
        std::string steps;
        for (int kill = 0; kill < kills; ++kill) {
            std::string problem;
            bool failed = false;
            const uint32_t done =
                OdbcRandomKill_killWriter([&] { return open(shadow_, kill > 0); },
                                          [&] {
                                              OdbcSetModel ignored;
                                              const OdbcSetModelOp op = OdbcSetModel_step(model, ignored, random);
                                              const std::string found = runSet(op, model);
                                              return found.empty() ? "" : "(" + OdbcSetModelOp_text(op) + "): " + found;
                                          },
                                          kill > 0, killRandom, std::function<void()>(), &failed, &problem);
            for (uint32_t step = 0; step < done; ++step) {
                steps += "  " + OdbcSetModelOp_text(OdbcSetModel_step(model, committed, random)) + "\n";
            }
            ASSERT_EQ("", problem) << "kill " << kill << "\n" << steps;
            const uint32_t handedOut = model.nextSn;
            problem = restoreAfterKill(model, committed, random, steps);
            ASSERT_EQ("", problem) << "kill " << kill << "\n" << steps;
            ASSERT_GE(history_->nextSn.low, handedOut) << "a number taken before the kill is given again\n" << steps;
            for (int step = 0; step < odbcRandomKillStepsAfterRestore; ++step) {
                const OdbcSetModelOp op = OdbcSetModel_step(model, committed, random);
                steps += "  " + OdbcSetModelOp_text(op) + "\n";
                problem = runSet(op, model);
                if (problem.empty()) {
                    problem = compareSets(model);
                }
                ASSERT_EQ("", problem) << "after kill " << kill << "\n" << steps;
            }
            const std::set<uint32_t> held = heldNumbers();
            destroy();
            model = restoredModel(model, held);
            committed = model;
        }
    }
};

TEST_P(WriterHistoryOdbcModelSetRandomKillTest, EveryWholeSetToldDoneSurvivesAWriterKilledAtRandom)
{
    const int runs = (OdbcRandomKill_kills(GetParam()) + odbcRandomKillsPerRun - 1) / odbcRandomKillsPerRun;
    const int configs = (int)(sizeof(odbcRandomKillSetConfigs) / sizeof(odbcRandomKillSetConfigs[0]));
    for (int run = 0; run < runs; ++run) {
        runKills(odbcRandomKillSetConfigs[run % configs], OdbcRandomKill_seed(3000u, run), odbcRandomKillsPerRun);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcModelSetRandomKillTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

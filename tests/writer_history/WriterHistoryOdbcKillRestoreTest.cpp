#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "writer_history/KilledWriter.h"
#include "writer_history/OdbcPluginFixture.h"

namespace {

/*
 * A writer process committing every sample is killed mid-stream; a history
 * made again over the same tables with "restore" 1 must hold every sample
 * whose add returned, under its number and with its payload, hand each to a
 * reader joining late, and go on past every number an add returned.
 */
class WriterHistoryOdbcKillRestoreTest : public OdbcDatabaseHistoryTest {
protected:
    void SetUp() override
    {
        OdbcDatabaseHistoryTest::SetUp();
        property_.lifespan = {QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX};
        property_.maxSamples = -1;
        attributes_.set("checkpoint_period", "0");
        callbacks_.initializeSample = carryIndex;
    }
    /* A new sample's 64 octets carry the index it was written with; a sample read back keeps its row's. */
    static int32_t carryIndex(const HUVA_WriterHistory_Callbacks *, HUVA_WriterHistory_Sample *sample,
                              HUVA_WriterHistory_Instance *, int32_t isNew, int32_t,
                              const HUVA_WriterHistory_OriginalWriterInfo *,
                              const HUVA_WriterHistory_OriginalWriterInfo *, int32_t,
                              const HUVA_WriterHistory_RelatedIdentity *, const void *data)
    {
        HUVA_WriterHistory_SerializedData &payload = sample->serializedData[0];
        if (isNew && data != nullptr && payload.buffer != nullptr) {
            memset(payload.buffer, 0, 64);
            memcpy(payload.buffer, data, sizeof(uint32_t));
            payload.length = 64;
        }
        return 0;
    }
    /*
     * A reader joining late asks for every number from the first available one
     * on, following the next stored number each find reports: the indexes it
     * receives, in the order received.
     */
    std::vector<uint32_t> lateJoinerReceives(WriterHistoryOdbc *history)
    {
        std::vector<uint32_t> received;
        REDASequenceNumber sn = {};
        REDASequenceNumber ignored = {};
        EXPECT_EQ(0, plugin_->parent.get_first_available_sn(&plugin_->parent, &sn, &ignored, history, 1, nullptr));
        QELNtpTime now = {100, 0};
        while (REDASequenceNumber_compare(&sn, &history->nextSn) < 0) {
            HUVA_WriterHistory_Sample *sample = nullptr;
            REDASequenceNumber requested = sn;
            const int32_t result = plugin_->parent.find_sample(&plugin_->parent, &sample, nullptr, nullptr, nullptr,
                                                               &requested, history, 0, nullptr, nullptr, &now);
            if (result == 0 && sample != nullptr) {
                EXPECT_EQ(sn.low, sample->sn.low);
                uint32_t index = 0;
                EXPECT_EQ(64, sample->serializedData[0].length);
                memcpy(&index, sample->serializedData[0].buffer, sizeof(index));
                received.push_back(index);
                int32_t removed = 0;
                EXPECT_EQ(0, plugin_->parent.return_sample_loan(&plugin_->parent, &removed, history, sample, &now));
            } else if (result != 7) {
                ADD_FAILURE() << "find " << sn.low << " gave " << result;
                break;
            }
            if (REDASequenceNumber_compare(&requested, &sn) <= 0) {
                REDASequenceNumber_plusplus(&requested);
            }
            sn = requested;
        }
        return received;
    }
    int32_t add(WriterHistoryOdbc *history, uint32_t index = 0)
    {
        HUVA_WriterHistory_InstanceHandle handle;
        memset(&handle, 0, sizeof(handle));
        memset(handle.keyHash, 7, sizeof(handle.keyHash));
        handle.length = 16;
        int32_t added = 0;
        HUVA_WriterHistory_Sample *sample = nullptr;
        QELNtpTime now = {100, 0};
        int32_t result =
            plugin_->parent.add_sample(&plugin_->parent, &added, &sample, nullptr, nullptr, nullptr, history,
                                       HUVA_WRITER_HISTORY_KIND_WRITE, &handle, nullptr, 0, &index, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, &now, nullptr, 1, nullptr, nullptr);
        if (sample != nullptr) {
            sample->loanCount = 0;
        }
        return result;
    }
    /* The writer process: reports the number of every add that returned, until it is killed. */
    [[noreturn]] void writeUntilKilled(int reportFd)
    {
        WriterHistoryOdbc *history = nullptr;
        if (createHistory(&history) != 0) {
            _exit(3);
        }
        for (uint32_t n = 1;; ++n) {
            if (add(history, n) != 0) {
                _exit(4);
            }
            if (write(reportFd, &n, sizeof(n)) != (ssize_t)sizeof(n)) {
                _exit(5);
            }
        }
    }
};

TEST_P(WriterHistoryOdbcKillRestoreTest, ARestartedHistoryHoldsEverySampleWhoseAddReturned)
{
    /*
     * Committed one by one, nothing returned is lost, whether the history keeps its state in memory or not;
     * committed by ten, at most the nine of an open volume.
     */
    struct Volume {
        const char *volume;
        const char *inMemoryState;
        uint32_t mayLose;
    };
    for (const Volume &v : {Volume{"1", "0", 0}, Volume{"1", "1", 0}, Volume{"10", "0", 9}})
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE("volume " + std::string(v.volume) + ", in memory " + v.inMemoryState + ", seed " +
                         std::to_string(seed));
            attributes_.set("checkpoint_volume", v.volume);
            attributes_.set("in_memory_state", v.inMemoryState);
            OdbcTestDatabase &database = OdbcTestDatabase::instance();
            if (GetParam() == OdbcDatabaseKind::postgres) {
                database.resetPostgres();
            } else {
                database.resetSqlite(OdbcTestDatabase::sqliteDsn);
            }
            attributes_.set("restore", "0");
            std::mt19937 random(seed);
            const uint32_t killAfter = 20 + random() % 150;
            int pipeFds[2];
            ASSERT_EQ(0, pipe(pipeFds));
            pid_t child = fork();
            ASSERT_NE(-1, child);
            if (child == 0) {
                close(pipeFds[0]);
                writeUntilKilled(pipeFds[1]);
            }
            close(pipeFds[1]);
            uint32_t reported = 0;
            uint32_t n = 0;
            while (reported < killAfter && read(pipeFds[0], &n, sizeof(n)) == (ssize_t)sizeof(n)) {
                reported = n;
            }
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
            /* Reports already in the pipe are adds that returned before the kill. */
            while (read(pipeFds[0], &n, sizeof(n)) == (ssize_t)sizeof(n)) {
                reported = n;
            }
            close(pipeFds[0]);
            ASSERT_GE(reported, killAfter);

            attributes_.set("restore", "1");
            WriterHistoryOdbc *history = nullptr;
            ASSERT_EQ(0, createHistory(&history));
            const uint32_t last = history->lastSn.low;
            /* Every returned add is there but an open volume's; at most the one in flight besides. */
            EXPECT_GE(last + v.mayLose, reported);
            EXPECT_LE(last, reported + 1);
            std::string expected;
            for (uint32_t sn = 1; sn <= last; ++sn) {
                expected += std::to_string(sn) + "\n";
            }
            const std::string table = "WS" + std::string(history->tableSuffix);
            EXPECT_EQ(expected, sql("SELECT sn FROM " + table + " ORDER BY sn"));
            EXPECT_EQ((int32_t)last, history->sampleCount);
            EXPECT_EQ(1, history->instanceCount);
            EXPECT_EQ(1, history->registeredInstanceCount);
            /* Past every number an add returned, stored or lost with an open volume. */
            EXPECT_EQ(last + v.mayLose + 1, history->nextSn.low);
            EXPECT_GT(history->nextSn.low, reported) << "a number an add returned is handed out again";
            /* A reader joining now gets every stored sample once, in order, each with its own index. */
            std::vector<uint32_t> expectedIndexes;
            for (uint32_t sn = 1; sn <= last; ++sn) {
                expectedIndexes.push_back(sn);
            }
            EXPECT_EQ(expectedIndexes, lateJoinerReceives(history));
            /* The restarted writer goes on after the numbers it may have handed out. */
            EXPECT_EQ(0, add(history));
            WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction");
            EXPECT_EQ(std::to_string(last + v.mayLose + 1) + "\n", sql("SELECT max(sn) FROM " + table));
            EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
        }
}

TEST_P(WriterHistoryOdbcKillRestoreTest, NumbersOfAddsLostWithAnOpenVolumeAreNotHandedOutAgain)
{
    /*
     * Committed by four: six adds return, the last two die uncommitted with the writer, though it may have sent
     * them. Killed again after two more adds of the restarted writer, a third run goes on past those too.
     */
    attributes_.set("checkpoint_volume", "4");
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    if (GetParam() == OdbcDatabaseKind::postgres) {
        database.resetPostgres();
    } else {
        database.resetSqlite(OdbcTestDatabase::sqliteDsn);
    }
    struct Run {
        const char *restore;
        int adds;
        uint32_t firstHandedOut; /* the number the run's first add takes */
    };
    const Run runs[] = {{"0", 6, 1}, {"1", 2, 8}, {"1", 0, 11}};
    uint32_t handedOut = 0;
    for (const Run &run : runs) {
        SCOPED_TRACE("run from " + std::to_string(run.firstHandedOut));
        attributes_.set("restore", run.restore);
        std::string report;
        ASSERT_TRUE(KilledWriter_run(
            [&] {
                WriterHistoryOdbc *history = nullptr;
                uint32_t first = 0;
                if (createHistory(&history) == 0) {
                    first = history->nextSn.low;
                    for (int i = 0; i < run.adds && first != 0; ++i) {
                        first = add(history, (uint32_t)i) == 0 ? first : 0;
                    }
                }
                return std::to_string(first);
            },
            &report));
        const uint32_t first = (uint32_t)strtoul(report.c_str(), nullptr, 10);
        EXPECT_GT(first, handedOut) << "a number handed out before the kill is handed out again";
        EXPECT_EQ(run.firstHandedOut, first);
        handedOut = first + (uint32_t)run.adds - 1;
    }
    /* Only the first volume was ever committed. */
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, createHistory(&history));
    EXPECT_EQ("1\n2\n3\n4\n", sql("SELECT sn FROM WS" + std::string(history->tableSuffix) + " ORDER BY sn"));
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

TEST_P(WriterHistoryOdbcKillRestoreTest, NumbersOfAddsLostWithAnOpenPeriodAreNotHandedOutAgain)
{
    /*
     * Committed by the period alone (an hour: it never comes here), any number of adds may return uncommitted, and
     * the writer may have sent each of them. Killed after 6, after 300, after none and after 3 adds, each life goes
     * on past every number an earlier one handed out; what survives is samples of those numbers, each with its own
     * payload.
     */
    attributes_.set("checkpoint_volume", "1");
    attributes_.set("checkpoint_period", "3600000");
    struct Life {
        const char *restore;
        uint32_t adds;
    };
    const Life lives[] = {{"0", 6}, {"1", 300}, {"1", 0}, {"1", 3}};
    std::map<uint32_t, uint32_t> indexOf; /* every number handed out, with the index its add carried */
    uint32_t handedOut = 0;
    for (size_t life = 0; life < sizeof(lives) / sizeof(lives[0]); ++life) {
        SCOPED_TRACE("life " + std::to_string(life));
        attributes_.set("restore", lives[life].restore);
        std::string report;
        ASSERT_TRUE(KilledWriter_run(
            [&] {
                WriterHistoryOdbc *history = nullptr;
                if (createHistory(&history) != 0) {
                    return std::string("create failed");
                }
                std::string numbers;
                for (uint32_t i = 0; i < lives[life].adds; ++i) {
                    const uint32_t sn = history->nextSn.low;
                    if (add(history, (uint32_t)(life * 1000 + i)) != 0) {
                        return std::string("add failed");
                    }
                    numbers += std::to_string(sn) + " ";
                }
                return numbers + "next " + std::to_string(history->nextSn.low);
            },
            &report));
        ASSERT_EQ(std::string::npos, report.find("failed")) << report;
        std::istringstream in(report);
        std::string word;
        for (uint32_t i = 0; in >> word && word != "next"; ++i) {
            const uint32_t sn = (uint32_t)strtoul(word.c_str(), nullptr, 10);
            EXPECT_GT(sn, handedOut) << "a number handed out before a kill is handed out again";
            handedOut = std::max(handedOut, sn);
            indexOf[sn] = (uint32_t)(life * 1000 + i);
        }
        uint32_t next = 0;
        in >> next;
        EXPECT_GT(next, handedOut) << "the next number is one handed out before a kill";
    }
    attributes_.set("restore", "1");
    WriterHistoryOdbc *history = nullptr;
    ASSERT_EQ(0, createHistory(&history));
    EXPECT_GT(history->nextSn.low, handedOut);
    const std::string stored = sql("SELECT sn FROM WS" + std::string(history->tableSuffix) + " ORDER BY sn");
    std::istringstream rows(stored);
    std::vector<uint32_t> expectedIndexes;
    for (uint32_t sn = 0; rows >> sn;) {
        ASSERT_EQ(1u, indexOf.count(sn)) << "stored number " << sn << " was never handed out";
        expectedIndexes.push_back(indexOf[sn]);
    }
    EXPECT_EQ(expectedIndexes, lateJoinerReceives(history));
    EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
}

/*
 * Another client holds the sample table's lock while a writer process adds (a shell in a transaction of its own), or
 * the disk fills up under it (a file size limit of the process, SQLite only). Each add either returns done or fails;
 * adds go on after the first failure, and after the lock is given back. Killed then, a history made again over the
 * tables must hold every sample an add reported done (committed by four, but those of the volume whose commit failed),
 * each with its own payload, no sample of a number never handed out, and go on past every number handed out.
 */
TEST_P(WriterHistoryOdbcKillRestoreTest, AddsReportedDoneWhileTheDatabaseFailsAreRestored)
{
    OdbcTestDatabase &database = OdbcTestDatabase::instance();
    const bool postgres = GetParam() == OdbcDatabaseKind::postgres;
    const std::string table = "WS" + tableSuffix();
    const std::string marker = database.folder() + "/lock-held";
    /* A client that takes the table's lock, tells so through the marker file and keeps it until its input closes. */
    const std::string lockHolder =
        postgres ? std::string(OdbcTestDatabase::postgresBin) + "/psql -X -q -h 127.0.0.1 -U postgres -p " +
                       std::to_string(database.postgresPort()) + " -d postgres >/dev/null 2>&1"
                 : "sqlite3 '" + database.sqliteFile(OdbcTestDatabase::sqliteDsn) + "' >/dev/null 2>&1";
    const std::string lockText = postgres ? "\\set ON_ERROR_STOP on\nBEGIN;\nLOCK TABLE " + table +
                                                " IN ACCESS EXCLUSIVE MODE;\n\\! touch '" + marker + "'\n"
                                          : ".bail on\nBEGIN IMMEDIATE;\n.shell touch '" + marker + "'\n";
    struct Case {
        const char *name;
        bool diskFull;
        const char *volume;
    };
    const Case cases[] = {
        {"locked, committing every add", false, "1"},
        {"locked, committing every 4 adds", false, "4"},
        {"disk full, committing every add", true, "1"},
        {"disk full, committing every 4 adds", true, "4"},
    };
    for (const Case &c : cases) {
        if (postgres && c.diskFull) {
            continue;
        }
        SCOPED_TRACE(c.name);
        if (postgres) {
            database.resetPostgres();
        } else {
            database.resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
        unlink(marker.c_str());
        attributes_.set("checkpoint_volume", c.volume);
        attributes_.set("in_memory_state", "0");
        attributes_.set("restore", "0");
        std::string report;
        ASSERT_TRUE(KilledWriter_run(
            [&] {
                WriterHistoryOdbc *history = nullptr;
                if (createHistory(&history) != 0) {
                    return std::string("create failed");
                }
                std::string told;
                const auto tryAdd = [&](uint32_t index) {
                    const uint32_t sn = history->nextSn.low;
                    told += std::to_string(sn) + (add(history, index) == 0 ? " done " : " failed ");
                };
                /* Eight adds: no transaction of the writer's is open when the other client asks for the lock. */
                uint32_t index = 1;
                for (; index <= 8; ++index) {
                    tryAdd(index);
                }
                FILE *holder = nullptr;
                if (c.diskFull) {
                    /* Room for a few more rows in the file and its journal, then a write fails as on a full disk. */
                    struct stat file = {};
                    struct stat journal = {};
                    stat(database.sqliteFile(OdbcTestDatabase::sqliteDsn).c_str(), &file);
                    stat((database.sqliteFile(OdbcTestDatabase::sqliteDsn) + "-wal").c_str(), &journal);
                    signal(SIGXFSZ, SIG_IGN);
                    const rlim_t size = (rlim_t)std::max(file.st_size, journal.st_size) + 16384;
                    const struct rlimit limit = {size, size};
                    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                        return std::string("no file size limit");
                    }
                } else {
                    holder = popen(lockHolder.c_str(), "w");
                    if (holder == nullptr) {
                        return std::string("no lock holder");
                    }
                    fputs(lockText.c_str(), holder);
                    fflush(holder);
                    for (int i = 0; i < 3000 && access(marker.c_str(), F_OK) != 0; ++i) {
                        usleep(10000);
                    }
                    if (access(marker.c_str(), F_OK) != 0) {
                        return std::string("the lock was not taken");
                    }
                }
                const uint32_t failures = c.diskFull ? 3 : 2;
                uint32_t failed = 0;
                for (uint32_t tries = 0; failed < failures && tries < 2000; ++tries, ++index) {
                    tryAdd(index);
                    failed += told.compare(told.size() - 8, 8, " failed ") == 0 ? 1 : 0;
                }
                if (holder != nullptr) {
                    pclose(holder);
                }
                for (uint32_t after = 0; after < 3; ++after, ++index) {
                    tryAdd(index);
                }
                return told;
            },
            &report));
        const std::string tail = report.size() > 300 ? "..." + report.substr(report.size() - 300) : report;
        ASSERT_NE(std::string::npos, report.find(" done ")) << tail;
        ASSERT_NE(std::string::npos, report.find(" failed ")) << "the database never failed: " << tail;
        /* Each add's number with its index, counted from 1 in the order tried; those reported done. */
        std::istringstream in(report);
        std::map<uint32_t, uint32_t> indexOf;
        std::vector<uint32_t> done;
        /* Committed by a volume, the adds after the last commit die with the commit that fails, as with a kill. */
        std::vector<uint32_t> mayLose;
        const size_t openVolume = (size_t)atoi(c.volume) - 1;
        uint32_t handedOut = 0;
        std::string outcome;
        uint32_t sn = 0;
        for (uint32_t index = 1; in >> sn >> outcome; ++index) {
            indexOf[sn] = index;
            /* A failed add's number was never sent: only those reported done must not come again. */
            if (outcome == "done") {
                done.push_back(sn);
                handedOut = std::max(handedOut, sn);
            } else if (mayLose.empty() && openVolume > 0) {
                mayLose.assign(done.end() - (ptrdiff_t)std::min(openVolume, done.size()), done.end());
            }
        }
        attributes_.set("restore", "1");
        WriterHistoryOdbc *history = nullptr;
        ASSERT_EQ(0, createHistory(&history)) << tail;
        std::istringstream rows(sql("SELECT sn FROM " + table + " ORDER BY sn"));
        std::vector<uint32_t> stored;
        for (uint32_t row = 0; rows >> row;) {
            EXPECT_EQ(1u, indexOf.count(row)) << "stored number " << row << " was never handed out";
            stored.push_back(row);
        }
        for (uint32_t sn : done) {
            EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), sn) ||
                        std::find(mayLose.begin(), mayLose.end(), sn) != mayLose.end())
                << "the add of " << sn << " was reported done and is lost\n"
                << tail;
        }
        std::vector<uint32_t> expectedIndexes;
        for (uint32_t row : stored) {
            expectedIndexes.push_back(indexOf[row]);
        }
        EXPECT_EQ(expectedIndexes, lateJoinerReceives(history));
        EXPECT_GT(history->nextSn.low, handedOut) << "a number handed out before the kill is handed out again";
        EXPECT_EQ(0, plugin_->parent.destroy_history(&plugin_->parent, history));
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, WriterHistoryOdbcKillRestoreTest,
                         ::testing::Values(OdbcDatabaseKind::sqlite, OdbcDatabaseKind::postgres),
                         OdbcDatabaseKind_name);

} // namespace

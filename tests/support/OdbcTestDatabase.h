#ifndef QEL_TESTS_SUPPORT_ODBCTESTDATABASE_H
#define QEL_TESTS_SUPPORT_ODBCTESTDATABASE_H

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/CommandOutput.h"
#include "support/TestDomain.h"

/*
 * The databases the database writer history is tested against, private to one
 * test program: an ODBC configuration of its own (ODBCSYSINI an empty folder,
 * ODBCINI a file of this program's DSNs), SQLite files in a scratch folder and,
 * on first use, one PostgreSQL 15 server for the whole program. The server runs
 * as the unprivileged postgres user when started by root (initdb refuses root), on 127.0.0.1 and a
 * free port, its data in a scratch folder. A watchdog process stops it
 * ("-m immediate") and removes the folders when the program ends, however it
 * ends: normally, by a failed assertion's abort or by a signal, since the
 * watchdog waits only for the program's end of a pipe to close.
 *
 * DSNs: OdbcTestDatabase::sqliteDsn (a file in WAL journal mode: in the default
 * journal an open cursor of one connection makes another connection's commit
 * fail), OdbcTestDatabase::sqliteOtherDsn (a second file), and
 * OdbcTestDatabase::postgresDsn. Locks are waited for briefly (Timeout,
 * lock_timeout) so that a test that deadlocks fails fast. The tests end
 * processes, never the machine: a commit does not wait for the disk (SQLite's
 * synchronous off, the server's fsync and synchronous_commit off), which would
 * cost milliseconds per commit and change nothing a killed process leaves.
 */
class OdbcTestDatabase {
public:
    static constexpr const char *sqliteDsn = "QelOdbcSqlite";
    static constexpr const char *sqliteOtherDsn = "QelOdbcSqliteOther";
    static constexpr const char *postgresDsn = "QelOdbcPostgres";
    static constexpr const char *sqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    static constexpr const char *postgresDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so";
    static constexpr const char *postgresBin = "/usr/lib/postgresql/15/bin";

    static OdbcTestDatabase &instance()
    {
        static OdbcTestDatabase database;
        return database;
    }

    /* The SQLite file of a DSN. */
    std::string sqliteFile(const char *dsn) const { return folder_ + "/" + dsn + ".db"; }
    /* Removes a SQLite DSN's file and its journals: the next connection starts an empty database. */
    void resetSqlite(const char *dsn) const
    {
        for (const char *ending : {"", "-wal", "-shm", "-journal"}) {
            unlink((sqliteFile(dsn) + ending).c_str());
        }
    }
    /* What the sqlite3 shell prints for the SQL on a DSN's file (list mode, "|" between columns). */
    std::string sqlite(const char *dsn, const std::string &sql) const
    {
        return commandOutput("sqlite3 '" + sqliteFile(dsn) + "' \"" + sql + "\" 2>&1");
    }

    /*
     * Another client holding a SQLite DSN's write lock (a transaction begun immediately) until the returned pipe is
     * closed with pclose; null when it could not take the lock within 30 s.
     */
    FILE *holdSqliteWriteLock(const char *dsn) const
    {
        const std::string marker = folder_ + "/" + dsn + "-lock-held";
        unlink(marker.c_str());
        FILE *holder = popen(("sqlite3 '" + sqliteFile(dsn) + "' >/dev/null 2>&1").c_str(), "w");
        if (holder == nullptr) {
            return nullptr;
        }
        fputs((".bail on\nBEGIN IMMEDIATE;\n.shell touch '" + marker + "'\n").c_str(), holder);
        fflush(holder);
        for (int i = 0; i < 3000 && access(marker.c_str(), F_OK) != 0; ++i) {
            usleep(10000);
        }
        if (access(marker.c_str(), F_OK) != 0) {
            pclose(holder);
            return nullptr;
        }
        return holder;
    }

    /* Starts the program's PostgreSQL server on first use; false (with the reason) when it cannot run. */
    bool postgresAvailable()
    {
        if (!postgresTried_) {
            postgresTried_ = true;
            postgresRunning_ = startPostgres();
        }
        return postgresRunning_;
    }
    const std::string &postgresProblem() const { return postgresProblem_; }
    /* Empties the database of one of the DSNs above, the server started for PostgreSQL's; false when it cannot run. */
    bool reset(const char *dsn)
    {
        if (strcmp(dsn, postgresDsn) != 0) {
            resetSqlite(dsn);
            return true;
        }
        if (!postgresAvailable())
            return false;
        resetPostgres();
        return true;
    }
    /* The server's port on 127.0.0.1, for clients that connect without ODBC. */
    int postgresPort() const { return port_; }
    /* What psql prints for the SQL (unaligned, tuples only, "|" between columns). */
    std::string psql(const std::string &sql) const
    {
        /*
         * Over TCP with trust authentication: any local user may connect as postgres. The server's own client, not
         * the distribution's wrapper script, which starts an interpreter for every call.
         */
        return commandOutput(std::string(postgresBin) + "/psql -X -q -A -t -h 127.0.0.1 -U postgres -p " +
                             std::to_string(port_) + " -d postgres -c \"" + sql + "\" 2>&1");
    }
    /*
     * Runs pg_ctl on the program's server with the action and its options ("stop -m immediate", "restart"): a
     * restart, also of a stopped server, starts it with the options of its last start. False when it failed.
     */
    bool postgresControl(const std::string &action) const
    {
        const std::string command = std::string(postgresBin) + "/pg_ctl -D '" + folder_ + "/pgdata' -l '" + folder_ +
                                    "/postgres.log' -w -t 60 " + action;
        return system((asPostgres(command) + " >/dev/null 2>&1").c_str()) == 0;
    }
    /* Drops every table: the next test starts from an empty database. */
    void resetPostgres() const { psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"); }

    const std::string &folder() const { return folder_; }

    OdbcTestDatabase(const OdbcTestDatabase &) = delete;
    OdbcTestDatabase &operator=(const OdbcTestDatabase &) = delete;

private:
    OdbcTestDatabase()
    {
        char pattern[] = "/tmp/qel-odbc-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        folder_ = pattern;
        /* The server's own folders must be the postgres user's. */
        chmod(folder_.c_str(), 0755);
        std::string system = folder_ + "/odbcsys";
        mkdir(system.c_str(), 0755);
        /*
         * The server starts at the first test that needs it, maybe long after this: a port of a reserved test domain
         * stays ours meanwhile, where one the system handed out could go to any client's connection. (A server an
         * earlier run left behind may still hold it: then the old way.)
         */
        port_ = (int)TestDomain_port("OdbcTestDatabase", 100);
        if (port_ == 0 || !TestDomain_portFree(port_, SOCK_STREAM)) {
            port_ = freePort();
        }
        std::string ini;
        for (const char *dsn : {sqliteDsn, sqliteOtherDsn}) {
            ini += std::string("[") + dsn + "]\nDriver=" + sqliteDriver + "\nDatabase=" + sqliteFile(dsn) +
                   "\nJournalMode=WAL\nSyncPragma=OFF\nTimeout=2000\n\n";
        }
        ini += std::string("[") + postgresDsn + "]\nDriver=" + postgresDriver +
               "\nServername=127.0.0.1\nPort=" + std::to_string(port_) + "\nDatabase=postgres\nUsername=postgres\n\n";
        std::string iniPath = folder_ + "/odbc.ini";
        FILE *file = fopen(iniPath.c_str(), "w");
        if (file == nullptr) {
            abort();
        }
        fputs(ini.c_str(), file);
        fclose(file);
        /*
         * The driver manager and the drivers keep what they read of the configuration in their globals and
         * free it only at process end: kept loaded, those globals stay roots the leak checker sees.
         */
        for (const char *library : {"libodbc.so.2", "libodbcinst.so.2", sqliteDriver, postgresDriver}) {
            dlopen(library, RTLD_NOW | RTLD_GLOBAL);
        }
        setenv("ODBCSYSINI", system.c_str(), 1);
        setenv("ODBCINI", iniPath.c_str(), 1);
        startWatchdog();
    }

    ~OdbcTestDatabase()
    {
        /* The watchdog sees the pipe close, stops the server and removes the folder; wait for it. */
        close(watchdogPipe_);
        int status = 0;
        waitpid(watchdog_, &status, 0);
    }

    static int freePort()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            abort();
        }
        close(fd);
        return ntohs(address.sin_port);
    }

    /* The server's commands refuse root: as root they run as the postgres user, else as the caller. */
    static std::string asPostgres(const std::string &command)
    {
        return geteuid() == 0 ? "runuser -u postgres -- " + command : command;
    }

    /* Forked before any server starts; it holds only the read end of a pipe whose write end closes on exec. */
    void startWatchdog()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            abort();
        }
        std::string data = folder_ + "/pgdata";
        std::string cleanup =
            "[ -f '" + data + "/postmaster.pid' ] && " +
            asPostgres(std::string(postgresBin) + "/pg_ctl -D '" + data + "' -m immediate -w stop >/dev/null 2>&1") +
            "; rm -rf '" + folder_ + "'";
        pid_t child = fork();
        if (child < 0) {
            abort();
        }
        if (child == 0) {
            close(ends[1]);
            char byte;
            while (read(ends[0], &byte, 1) != 0) {
            }
            execl("/bin/sh", "sh", "-c", cleanup.c_str(), static_cast<char *>(nullptr));
            _exit(1);
        }
        close(ends[0]);
        watchdog_ = child;
        watchdogPipe_ = ends[1];
    }

    bool startPostgres()
    {
        std::string data = folder_ + "/pgdata";
        /* The server writes its own log: a file the root shell created would be closed to it. */
        std::string initdbLog = folder_ + "/initdb.log";
        std::string log = folder_ + "/postgres.log";
        if (access((std::string(postgresBin) + "/initdb").c_str(), X_OK) != 0) {
            postgresProblem_ = "PostgreSQL 15 is not installed";
            return false;
        }
        if (geteuid() == 0 && system(("chown postgres '" + folder_ + "'").c_str()) != 0) {
            postgresProblem_ = "cannot hand the scratch folder to the postgres user";
            return false;
        }
        std::string initdb =
            asPostgres(std::string(postgresBin) + "/initdb -D '" + data + "' -A trust -U postgres -E UTF8 --no-sync") +
            " >'" + initdbLog + "' 2>&1";
        if (system(initdb.c_str()) != 0) {
            postgresProblem_ = "initdb failed: " + commandOutput("cat '" + initdbLog + "'");
            return false;
        }
        std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k '" + folder_ +
                              "' -c fsync=off -c synchronous_commit=off -c lock_timeout=2000";
        std::string start = asPostgres(std::string(postgresBin) + "/pg_ctl -D '" + data + "' -o \"" + options +
                                       "\" -l '" + log + "' -w -t 60 start >/dev/null 2>&1");
        if (system(start.c_str()) != 0) {
            postgresProblem_ = "the server did not start: " + commandOutput("cat '" + log + "'");
            return false;
        }
        return true;
    }

    std::string folder_;
    int port_ = 0;
    pid_t watchdog_ = -1;
    int watchdogPipe_ = -1;
    bool postgresTried_ = false;
    bool postgresRunning_ = false;
    std::string postgresProblem_;
};

#endif

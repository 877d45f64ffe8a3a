/*
 * A keyed or keyless reader keeping its state in a database, killed at random moments again and again: a reader process
 * receives the samples of three writers (each delivering its whole history again first, as a durable writer does
 * on reconnecting), takes and reads them, gives the loans back and acknowledges some of them for the application,
 * telling each step on a pipe before and once done, and is killed with SIGKILL a random while after a random number
 * of them. A check process then restores the reader over the tables, has every writer deliver its history again
 * and takes everything, and is killed with its loan outstanding, so that it changes nothing:
 * - each writer's restored last committed number is at least what the finished loans (protocol acknowledgement) or
 *   the acknowledgements from 1 on (application acknowledgement) told done reach, at most what the step in flight
 *   could have added, and never below the one restored before;
 * - the samples taken again are exactly those the state does not hold: above that number with protocol
 *   acknowledgement; not acknowledged with application acknowledgement, whether taken before or not.
 * A reader process that takes a sample finished (protocol) or acknowledged (application) before its restore fails
 * too. With instance access each instance keeps its own mark; storing every third update only, the restored mark is
 * that of some update since the restore before, and the samples taken again are exactly those above it. Acknowledged samples past the first one not
 * acknowledged keep their acknowledgement, but may be taken again when their writer delivers them again: the
 * duplicate filter drops them only while everything up to the writer's last committed number is acknowledged.
 * QEL_ODBC_KILL_FULL set runs the long sweep (by hand): 200 kills on SQLite, 50 on PostgreSQL. The steps and
 * the moments are drawn from seeds; where exactly a moment falls is the machine's.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueTripleType.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "support/OdbcTestDatabase.h"
#include "writer_history/KilledWriter.h"

namespace {

constexpr int kKillWriters = 3;
/* Samples a writer makes at most in a run: the queue keeps them all. */
constexpr int64_t kKillSamplesPerWriter = 60;
constexpr int kKillsPerRun = 3;

struct KillReaderConfig {
    const char *name;
    int32_t acknowledgmentKind; /* 0 protocol, 1 automatic at finish, 3 explicit */
    int32_t accessScope;
    bool keyless;
    int32_t checkpointFrequency = 1;
};

const KillReaderConfig killReaderConfigs[] = {
    {"protocol acknowledgement", 0, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false},
    {"explicit application acknowledgement", 3, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false},
    {"keyless, protocol acknowledgement", 0, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, true},
    {"automatic application acknowledgement", 1, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false},
    {"protocol acknowledgement, instance access", 0, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, false},
    {"keyless, explicit application acknowledgement", 3, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, true},
    {"protocol acknowledgement, every third update stored", 0, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, false, 3},
};

MIGRtpsGuid KillReader_writerGuid(int w)
{
    return VirtualWriterFixture_guid(1 + (uint32_t)w, 0xEEu);
}

/* The writer (0..2) a sample came from, -1 for none of them. */
int KillReader_writerOf(const MIGRtpsGuid &guid)
{
    for (int w = 0; w < kKillWriters; ++w) {
        const MIGRtpsGuid known = KillReader_writerGuid(w);
        if (MIGRtpsGuid_equals(&known, &guid)) {
            return w;
        }
    }
    return -1;
}

/* The instance of writer w's sample sn: three of them, the samples of each writer going round them. */
int KillReader_key(int w, int64_t sn)
{
    return 1 + (int)((w + sn) % 3);
}

/*
 * A reader over the tables of dsn, keyed or keyless: its queue, its connection, and its writers with their restored
 * numbers.
 */
struct KillReader {
    PRESOdbcDatabaseConnectionGroup *group = nullptr;
    std::unique_ptr<CollatorReceiveBench> bench;
    PRESCstReaderCollatorRemoteWriterQueue *writers[kKillWriters] = {};
    PRESTypePlugin plugin;
    PRESPsReaderQueueProperty keylessProperty;
    PRESPsReaderQueue *queue = nullptr;
    PRESPsReaderQueueRemoteWriterQueue *keylessWriters[kKillWriters] = {};
    int readerToken = 0;
    /* Takes of a few samples each: a writer's later samples wait for the next. */
    int32_t keylessSamplesPerRead = 16;
    int32_t checkpointFrequency = 1;
    std::vector<unsigned char> payload;
    int64_t lastCommitted[kKillWriters] = {};
    std::set<int64_t> acknowledged[kKillWriters];

    ~KillReader()
    {
        if (bench != nullptr) {
            PRESCstReaderCollator_returnAllRemoteWriterQueues(bench->collator);
        }
        bench.reset();
        if (queue != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
            PRESPsReaderQueue_delete(queue);
        }
        PRESOdbcDatabaseConnectionGroup_delete(group);
    }

    /* "" when open. */
    std::string open(const char *dsn, int32_t ackKind, int32_t accessScope, bool keyless)
    {
        group = PRESOdbcDatabaseConnectionGroup_new();
        const char *user = strcmp(dsn, OdbcTestDatabase::postgresDsn) == 0 ? "postgres" : nullptr;
        PRESOdbcDatabaseConnection *connection =
            group != nullptr
                ? PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(group, dsn, user, nullptr, nullptr, nullptr)
                : nullptr;
        if (connection == nullptr) {
            return "no connection";
        }
        if (keyless) {
            return openKeyless(connection, ackKind);
        }
        PRESCstReaderCollatorProperty p = CollatorFixture_property();
        p.presentation.accessScope = accessScope;
        p.history.kind = 1; /* KEEP_ALL */
        p.virtualWriterMode = 1;
        p.restoreState = QEL_TRUE;
        p.checkpointFrequency = checkpointFrequency;
        p.reliability.acknowledgmentKind = ackKind;
        p.readerVirtualGuid = VirtualWriterFixture_guid(0x1C7u, 0x0102A0B0u);
        bench.reset(new CollatorReceiveBench(p));
        if (bench->collator == nullptr || !PRESCstReaderCollator_createVirtualState(bench->collator, connection)) {
            return "no durable reader";
        }
        const QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        const PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        for (int w = 0; w < kKillWriters; ++w) {
            const MIGRtpsGuid guid = KillReader_writerGuid(w);
            REDASequenceNumber last = {0, 0};
            int32_t reason = 0;
            writers[w] = PRESCstReaderCollator_getRemoteWriterQueue(
                bench->collator, &reason, &last, &guid, nullptr, nullptr, &lifespan, 0, 0, &name,
                PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
            if (writers[w] == nullptr) {
                return "no writer " + std::to_string(w);
            }
            /* With application acknowledgement the window starts anywhere: the virtual writer knows its own. */
            const PRESReaderQueueVirtualWriter *virtualWriter = PRESReaderQueueVirtualWriterList_findVirtualWriter(
                PRESCstReaderCollator_getVirtualWriterList(bench->collator), &guid);
            if (virtualWriter == nullptr) {
                return "no virtual writer " + std::to_string(w);
            }
            const std::string found =
                restored(w, virtualWriter, ackKind == 0 && accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, last);
            if (!found.empty()) {
                return found;
            }
        }
        return "";
    }

    /* What writer w's virtual writer holds after the restore; with check, its window must start after it. */
    std::string restored(int w, const PRESReaderQueueVirtualWriter *virtualWriter, bool check,
                         const REDASequenceNumber &windowStart)
    {
        if (virtualWriter == nullptr) {
            return "no virtual writer " + std::to_string(w);
        }
        lastCommitted[w] = REDASequenceNumber_toInt64(&virtualWriter->lastCommittedVirtualSn);
        for (int64_t sn = 1; sn <= kKillSamplesPerWriter + 1; ++sn) {
            const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
            if (PRESReaderQueueVirtualWriter_isAcknowledged(virtualWriter, &number)) {
                acknowledged[w].insert(sn);
            }
        }
        if (check && REDASequenceNumber_toInt64(&windowStart) != lastCommitted[w]) {
            return "writer " + std::to_string(w) + " starts its window at " +
                   std::to_string(REDASequenceNumber_toInt64(&windowStart));
        }
        return "";
    }

    std::string openKeyless(PRESOdbcDatabaseConnection *connection, int32_t ackKind)
    {
        PsTriple_install(&plugin);
        keylessProperty = PsReaderQueueFixture_property();
        keylessProperty.history.kind = 1; /* KEEP_ALL */
        keylessProperty.virtualWriterMode = 1;
        keylessProperty.restoreState = QEL_TRUE;
        keylessProperty.reliability.acknowledgmentKind = ackKind;
        keylessProperty.readerVirtualGuid = VirtualWriterFixture_guid(0x1C7u, 0x0102A0B0u);
        keylessProperty.sampleAllocation = {4, 4 * kKillWriters * (int32_t)kKillSamplesPerWriter, 0};
        keylessProperty.maxSamplesPerRead = keylessSamplesPerRead;
        queue = PRESPsReaderQueue_new(&keylessProperty, nullptr, nullptr, nullptr, &plugin, nullptr, nullptr, nullptr,
                                      nullptr, connection, nullptr, nullptr, &readerToken);
        if (queue == nullptr) {
            return "no durable keyless reader";
        }
        for (int w = 0; w < kKillWriters; ++w) {
            PRESPsReaderQueueRemoteWriterSettings settings;
            memset(&settings, 0, sizeof(settings));
            settings.remoteWriterGuid = KillReader_writerGuid(w);
            settings.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
            REDASequenceNumber last = {0, 0};
            int32_t reason = 0;
            keylessWriters[w] = PRESPsReaderQueue_getRemoteWriterQueue(queue, &reason, &last, &settings, QEL_FALSE);
            if (keylessWriters[w] == nullptr) {
                return "no writer " + std::to_string(w);
            }
            const std::string found =
                restored(w,
                         PRESReaderQueueVirtualWriterList_findVirtualWriter(
                             PRESPsReaderQueue_getVirtualWriterList(queue), &settings.remoteWriterGuid),
                         ackKind == 0, last);
            if (!found.empty()) {
                return found;
            }
        }
        return "";
    }

    /* Writer w's sample sn. */
    bool receive(int w, int64_t sn)
    {
        if (queue != nullptr) {
            /* A little-endian DATA of three words. */
            payload = {0, 1, 0, 0, (unsigned char)sn, 0, 0, 0, (unsigned char)w, 0, 0, 0, 3, 0, 0, 0};
            COMMENDReceivedSample r;
            memset(&r, 0, sizeof(r));
            r.sample.writerSn = REDASequenceNumber_fromInt64(sn);
            r.sample.flags = 0x1 | 0x4;
            r.sample.data.pointer = reinterpret_cast<char *>(payload.data());
            r.sample.data.length = (int32_t)payload.size();
            r.writerGuid = KillReader_writerGuid(w);
            const REDASequenceNumber first = REDASequenceNumber_fromInt64(sn);
            const REDASequenceNumber next = REDASequenceNumber_fromInt64(sn + 1);
            const QELNtpTime now = {10, 0};
            QELBool available = QEL_FALSE;
            int32_t lost = 0, lostReason = 0, rejected = 0, rejectedReason = 0;
            uint32_t qosMask = 0, mask = 0;
            return PRESPsReaderQueue_newData(queue, &available, &lost, &lostReason, &rejected, &rejectedReason,
                                             &qosMask, keylessWriters[w], &first, &next, QEL_TRUE, &r, nullptr, nullptr,
                                             0, 1, &now, &now, &mask, nullptr, nullptr) != QEL_FALSE;
        }
        COMMENDReceivedSample received = bench->data((uint8_t)KillReader_key(w, sn), sn);
        received.writerGuid = KillReader_writerGuid(w);
        received.sample.sourceTimestamp = {1, (uint32_t)sn};
        return bench->receive(writers[w], received, sn).result != QEL_FALSE;
    }

    /* Everything into loan, read or taken; the samples lent as writer and number. */
    std::vector<std::pair<int, int64_t>> lend(CollatorReceiveLoan &loan, bool take)
    {
        std::vector<std::pair<int, int64_t>> lent;
        uint32_t mask = 0;
        int32_t status = 0;
        const QELBool ok =
            queue != nullptr
                ? (take ? PRESPsReaderQueue_take : PRESPsReaderQueue_read)(queue, nullptr, &loan.data, &loan.dataCount,
                                                                           &loan.infos, &loan.infoCount, &status, -1,
                                                                           0xFFFF, 0xFFFF, 0xFFFF, -1, &mask, nullptr)
            : take ? PRESCstReaderCollator_take(bench->collator, nullptr, &loan.data, &loan.dataCount, &loan.infos,
                                                &loan.infoCount, nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1,
                                                nullptr, &mask, bench->changes)
                   : PRESCstReaderCollator_read(bench->collator, nullptr, &loan.data, &loan.dataCount, &loan.infos,
                                                &loan.infoCount, nullptr, -1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, -1,
                                                nullptr, &mask, bench->changes);
        if (!ok) {
            loan = CollatorReceiveLoan();
            return lent;
        }
        for (int32_t i = 0; i < loan.infoCount; ++i) {
            const PRESReaderQueueSampleInfo &info = *loan.infos[i];
            lent.emplace_back(KillReader_writerOf(info.originalVirtualWriterGuid),
                              REDASequenceNumber_toInt64(&info.originalVirtualSequenceNumber));
        }
        return lent;
    }

    /* Gives the loan back, once. */
    void finish(CollatorReceiveLoan &loan)
    {
        if (queue != nullptr && loan.infos != nullptr) {
            uint32_t mask = 0;
            PRESPsReaderQueue_finish(queue, loan.infos, loan.infoCount, &mask, nullptr);
            loan.infos = nullptr;
        }
        if (queue == nullptr) {
            bench->finish(loan);
        }
    }

    bool acknowledge(int w, int64_t sn)
    {
        const MIGRtpsGuid guid = KillReader_writerGuid(w);
        const REDASequenceNumber number = REDASequenceNumber_fromInt64(sn);
        QELBool newly = QEL_FALSE;
        if (queue != nullptr) {
            return PRESPsReaderQueue_acknowledgeVirtualSample(queue, &newly, nullptr, &guid, &number, nullptr,
                                                              QEL_TRUE) != QEL_FALSE;
        }
        return PRESCstReaderCollator_acknowledgeVirtualSample(bench->collator, &newly, nullptr, &guid, &number, nullptr,
                                                              0) != QEL_FALSE;
    }
};

std::string KillReader_samplesText(const std::vector<std::pair<int, int64_t>> &samples)
{
    std::string text;
    for (const auto &s : samples) {
        text += " " + std::to_string(s.first) + ":" + std::to_string(s.second);
    }
    return text;
}

/* One message on the pipe: its length, then its text. */
void KillReader_tell(int pipe, const std::string &text)
{
    const uint32_t length = (uint32_t)text.size();
    if (write(pipe, &length, sizeof(length)) != (ssize_t)sizeof(length) ||
        write(pipe, text.data(), text.size()) != (ssize_t)text.size()) {
        _exit(3);
    }
}

bool KillReader_hear(int pipe, std::string *text)
{
    uint32_t length = 0;
    if (read(pipe, &length, sizeof(length)) != (ssize_t)sizeof(length)) {
        return false;
    }
    text->assign(length, '\0');
    for (size_t got = 0; got < length;) {
        const ssize_t n = read(pipe, &(*text)[got], length - got);
        if (n <= 0) {
            return false;
        }
        got += (size_t)n;
    }
    return true;
}

/*
 * What the reader processes told, as the parent keeps it. A step is told "I <step>" before it starts and "D <step>"
 * once done; "X <problem>" ends the process.
 */
struct KillReaderModel {
    int32_t ackKind = 0;
    int32_t accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    bool keyless = false;
    int32_t checkpointFrequency = 1;
    int64_t sent[kKillWriters] = {};        /* the samples each writer has made, 1..sent */
    /* The highest number of a loan told finished, per writer and, with instance access, per instance (1..3). */
    int64_t finishedMax[kKillWriters][4] = {};
    std::set<int64_t> acked[kKillWriters];  /* told acknowledged */
    int64_t restored[kKillWriters] = {};    /* the last committed number of the last restore */
    /* The step in flight at the kill, and what it might have done. */
    std::string inFlight;
    std::set<int64_t> maybeAcked[kKillWriters];
    int64_t maybeFinishedMax[kKillWriters][4] = {};
    bool maybeSent[kKillWriters] = {};

    /* Where a sample's read mark is kept: its writer's, or with instance access its instance's. */
    int stream(const std::pair<int, int64_t> &s) const
    {
        return accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ? KillReader_key(s.first, s.second) : 0;
    }
};

int64_t KillReader_contiguousEnd(const std::set<int64_t> &numbers)
{
    int64_t end = 0;
    while (numbers.count(end + 1) != 0) {
        ++end;
    }
    return end;
}

/*
 * A reader process: opens the reader, has every writer deliver its history again, then runs random steps, telling
 * each, until it is killed.
 */
[[noreturn]] void KillReader_process(const char *dsn, const KillReaderModel &model, uint32_t seed, int pipe)
{
    KillReader reader;
    reader.checkpointFrequency = model.checkpointFrequency;
    const std::string opened = reader.open(dsn, model.ackKind, model.accessScope, model.keyless);
    if (!opened.empty()) {
        KillReader_tell(pipe, "X open: " + opened);
        _exit(1);
    }
    int64_t sent[kKillWriters];
    for (int w = 0; w < kKillWriters; ++w) {
        sent[w] = model.sent[w];
        for (int64_t sn = 1; sn <= sent[w]; ++sn) {
            reader.receive(w, sn);
        }
    }
    std::mt19937 random(seed);
    CollatorReceiveLoan loan;
    std::vector<std::pair<int, int64_t>> lent;
    std::vector<std::pair<int, int64_t>> toAcknowledge;
    for (;;) {
        const uint32_t draw = random() % 100;
        if (loan.infos != nullptr && draw < 40) {
            KillReader_tell(pipe, "I F" + KillReader_samplesText(lent));
            reader.finish(loan);
            loan = CollatorReceiveLoan();
            KillReader_tell(pipe, "D F" + KillReader_samplesText(lent));
            if (model.ackKind == 3) {
                toAcknowledge.insert(toAcknowledge.end(), lent.begin(), lent.end());
            }
            lent.clear();
        } else if (loan.infos == nullptr && draw < 55) {
            const bool take = draw < 50;
            KillReader_tell(pipe, take ? "I T" : "I V");
            lent = reader.lend(loan, take);
            KillReader_tell(pipe, std::string(take ? "D T" : "D V") + KillReader_samplesText(lent));
        } else if (!toAcknowledge.empty() && draw < 75) {
            const size_t which = random() % toAcknowledge.size();
            const std::pair<int, int64_t> s = toAcknowledge[which];
            toAcknowledge.erase(toAcknowledge.begin() + (long)which);
            const std::string text = " " + std::to_string(s.first) + ":" + std::to_string(s.second);
            KillReader_tell(pipe, "I A" + text);
            if (!reader.acknowledge(s.first, s.second)) {
                KillReader_tell(pipe, "X acknowledge" + text);
                _exit(1);
            }
            KillReader_tell(pipe, "D A" + text);
        } else {
            const int w = (int)(random() % kKillWriters);
            if (sent[w] >= kKillSamplesPerWriter) {
                continue;
            }
            KillReader_tell(pipe, "I R " + std::to_string(w));
            reader.receive(w, ++sent[w]);
            KillReader_tell(pipe, "D R " + std::to_string(w));
        }
    }
}

/* The samples of a step's text after its two leading words. */
std::vector<std::pair<int, int64_t>> KillReader_parseSamples(const std::string &text)
{
    std::vector<std::pair<int, int64_t>> samples;
    std::istringstream in(text.size() > 3 ? text.substr(3) : "");
    std::string word;
    while (in >> word) {
        const size_t colon = word.find(':');
        if (colon != std::string::npos) {
            samples.emplace_back(std::stoi(word.substr(0, colon)), std::stoll(word.substr(colon + 1)));
        }
    }
    return samples;
}

class CollatorDurableStateRandomKillTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        OdbcTestDatabase &database = OdbcTestDatabase::instance();
        if (postgres()) {
            ASSERT_TRUE(database.postgresAvailable()) << database.postgresProblem();
        }
    }
    bool postgres() const { return strcmp(GetParam(), OdbcTestDatabase::postgresDsn) == 0; }
    void reset() const
    {
        if (postgres()) {
            OdbcTestDatabase::instance().resetPostgres();
        } else {
            OdbcTestDatabase::instance().resetSqlite(GetParam());
        }
    }
    int kills() const
    {
        const bool full = getenv("QEL_ODBC_KILL_FULL") != nullptr;
        return postgres() ? (full ? 50 : 3) : (full ? 200 : 21);
    }

    /*
     * Runs a reader process and kills it at a random moment; what it told goes into the model, each take checked
     * against what was done before the process began. "" when nothing went wrong.
     */
    std::string killReader(KillReaderModel &model, uint32_t seed, std::mt19937 &killRandom, std::string &steps)
    {
        /* 0: the moment may come while the reader restores, or its writers deliver their histories again. */
        const uint32_t told = killRandom() % 6 == 0 ? 0 : 1 + (uint32_t)(killRandom() % 40);
        const long delay = (long)(killRandom() % 3000u) * 1000;
        int reports[2];
        if (pipe(reports) != 0) {
            return "no pipe";
        }
        const pid_t child = fork();
        if (child == 0) {
            close(reports[0]);
            KillReader_process(GetParam(), model, seed, reports[1]);
        }
        close(reports[1]);
        if (child == -1) {
            close(reports[0]);
            return "no reader process";
        }
        KillReaderModel before = model;
        std::string problem;
        uint32_t done = 0;
        bool killed = told == 0;
        if (killed) {
            const struct timespec pause = {0, delay};
            nanosleep(&pause, nullptr);
            kill(child, SIGKILL);
        }
        std::string text;
        model.inFlight.clear();
        while (problem.empty() && KillReader_hear(reports[0], &text)) {
            if (text[0] == 'X') {
                problem = text;
                break;
            }
            if (text[0] == 'I') {
                model.inFlight = text.substr(2);
                continue;
            }
            steps += "  " + text.substr(2) + "\n";
            model.inFlight.clear();
            const char op = text[2];
            const std::vector<std::pair<int, int64_t>> samples = KillReader_parseSamples(text);
            if (op == 'R') {
                ++model.sent[std::stoi(text.substr(4))];
            } else if (op == 'T' || op == 'V') {
                for (const auto &s : samples) {
                    if (s.first < 0) {
                        problem = "a sample of no writer was lent";
                    } else if (s.second <= (model.ackKind == 0 ? before.finishedMax[s.first][model.stream(s)]
                                                               : KillReader_contiguousEnd(before.acked[s.first]))) {
                        problem = "a sample done before the restore was lent again: " + std::to_string(s.first) + ":" +
                                  std::to_string(s.second);
                    }
                }
            } else if (op == 'F') {
                for (const auto &s : samples) {
                    int64_t &mark = model.finishedMax[s.first][model.stream(s)];
                    mark = std::max(mark, s.second);
                    if (model.ackKind == 1) {
                        model.acked[s.first].insert(s.second);
                    }
                }
            } else if (op == 'A') {
                model.acked[samples.at(0).first].insert(samples.at(0).second);
            }
            if (!killed && ++done >= told) {
                const struct timespec pause = {0, delay};
                nanosleep(&pause, nullptr);
                kill(child, SIGKILL);
                killed = true;
            }
        }
        if (!killed) {
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        close(reports[0]);
        for (int w = 0; w < kKillWriters; ++w) {
            model.maybeAcked[w] = model.acked[w];
            for (int g = 0; g < 4; ++g) {
                model.maybeFinishedMax[w][g] = model.finishedMax[w][g];
            }
            model.maybeSent[w] = false;
        }
        /* What the step in flight might have done. */
        const std::vector<std::pair<int, int64_t>> flying = KillReader_parseSamples("I " + model.inFlight);
        if (!model.inFlight.empty() && model.inFlight[0] == 'F') {
            for (const auto &s : flying) {
                int64_t &mark = model.maybeFinishedMax[s.first][model.stream(s)];
                mark = std::max(mark, s.second);
                if (model.ackKind == 1) {
                    model.maybeAcked[s.first].insert(s.second);
                }
            }
        } else if (!model.inFlight.empty() && model.inFlight[0] == 'A') {
            model.maybeAcked[flying.at(0).first].insert(flying.at(0).second);
        } else if (!model.inFlight.empty() && model.inFlight[0] == 'R') {
            model.maybeSent[std::stoi(model.inFlight.substr(2))] = true;
        }
        steps += "  (killed" + (model.inFlight.empty() ? std::string() : " in " + model.inFlight) + ")\n";
        return problem;
    }

    /* Restores the reader in a process of its own and checks what it holds against the model; "" when it agrees. */
    std::string check(KillReaderModel &model)
    {
        for (int w = 0; w < kKillWriters; ++w) {
            model.sent[w] += model.maybeSent[w] ? 1 : 0;
        }
        std::string report;
        const char *dsn = GetParam();
        const KillReaderModel &m = model;
        if (!KilledWriter_run(
                [&]() -> std::string {
                    /* Left as it is for the kill: nothing of it may end, nor give its loan back. */
                    KillReader &reader = *new KillReader;
                    reader.keylessSamplesPerRead = kKillWriters * (int32_t)kKillSamplesPerWriter;
                    reader.checkpointFrequency = m.checkpointFrequency;
                    const std::string opened = reader.open(dsn, m.ackKind, m.accessScope, m.keyless);
                    if (!opened.empty()) {
                        return "X " + opened;
                    }
                    std::string out;
                    for (int w = 0; w < kKillWriters; ++w) {
                        out += std::to_string(reader.lastCommitted[w]) + " ";
                    }
                    out += "|";
                    for (int w = 0; w < kKillWriters; ++w) {
                        for (const int64_t sn : reader.acknowledged[w]) {
                            out += " " + std::to_string(w) + ":" + std::to_string(sn);
                        }
                    }
                    for (int w = 0; w < kKillWriters; ++w) {
                        for (int64_t sn = 1; sn <= m.sent[w]; ++sn) {
                            reader.receive(w, sn);
                        }
                    }
                    CollatorReceiveLoan &loan = *new CollatorReceiveLoan;
                    return out + "|" + KillReader_samplesText(reader.lend(loan, true));
                },
                &report)) {
            return "the check process died";
        }
        if (report.rfind("X ", 0) == 0) {
            return "the restore failed: " + report;
        }
        const size_t first = report.find('|');
        const size_t second = report.find('|', first + 1);
        std::istringstream in(report.substr(0, first));
        int64_t start[kKillWriters];
        for (int64_t &s : start) {
            in >> s;
        }
        std::set<int64_t> restoredAcks[kKillWriters];
        for (const auto &s : KillReader_parseSamples("D A " + report.substr(first + 1, second - first - 1))) {
            restoredAcks[s.first].insert(s.second);
        }
        std::set<std::pair<int, int64_t>> taken;
        for (const auto &s : KillReader_parseSamples("D T " + report.substr(second + 1))) {
            taken.insert(s);
        }
        std::ostringstream problems;
        for (int w = 0; w < kKillWriters; ++w) {
            const bool app = model.ackKind > 0;
            /* With instance access the writer's number is the lowest of its instances', which the model leaves be. */
            const bool perInstance = model.accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE;
            /* Stored every few updates, the marks are those of some update since the last restore. */
            const bool checkpoint = model.checkpointFrequency > 1;
            const int64_t low = app          ? KillReader_contiguousEnd(model.acked[w])
                                : checkpoint ? model.restored[w]
                                             : model.finishedMax[w][0];
            const int64_t high = app ? KillReader_contiguousEnd(model.maybeAcked[w]) : model.maybeFinishedMax[w][0];
            if (!perInstance && (start[w] < low || start[w] > high)) {
                problems << "writer " << w << " restored at " << start[w] << ", not in [" << low << ", " << high
                         << "]\n";
            }
            if (!perInstance && start[w] < model.restored[w]) {
                problems << "writer " << w << " went back from " << model.restored[w] << " to " << start[w] << "\n";
            }
            for (const int64_t sn : model.acked[w]) {
                if (restoredAcks[w].count(sn) == 0) {
                    problems << "writer " << w << " sample " << sn
                             << " acknowledged before the kill was not restored so\n";
                }
            }
            for (const int64_t sn : restoredAcks[w]) {
                if (model.maybeAcked[w].count(sn) == 0) {
                    problems << "writer " << w << " sample " << sn << " restored as acknowledged, never acknowledged\n";
                }
            }
            for (int64_t sn = 1; sn <= model.sent[w]; ++sn) {
                const bool again = taken.count({w, sn}) != 0;
                /*
                 * Acknowledged samples past the first one not acknowledged may come again: the duplicate filter
                 * knows them only while everything before the writer's last committed one is acknowledged.
                 */
                const int g = model.stream({w, sn});
                const bool held = app ? sn <= low : sn <= (checkpoint ? start[w] : model.finishedMax[w][g]);
                const bool maybe = app ? model.maybeAcked[w].count(sn) != 0
                                       : sn <= (checkpoint ? start[w] : model.maybeFinishedMax[w][g]);
                if (again && held) {
                    problems << "writer " << w << " sample " << sn << " done before the kill was taken again\n";
                } else if (!again && !maybe) {
                    problems << "writer " << w << " sample " << sn << " not done before the kill was not taken again\n";
                }
            }
            model.restored[w] = start[w];
            /* What the step in flight did is what the restore found. */
            if (app) {
                model.acked[w] = restoredAcks[w];
            } else if (checkpoint) {
                model.finishedMax[w][0] = start[w];
            } else {
                /* The restored marks: below each stream's first sample taken again. */
                for (int64_t sn = 1; sn <= model.sent[w]; ++sn) {
                    int64_t &mark = model.finishedMax[w][model.stream({w, sn})];
                    if (taken.count({w, sn}) == 0 && sn > mark) {
                        mark = sn;
                    }
                }
            }
        }
        return problems.str();
    }

    void runKills(const KillReaderConfig &config, uint32_t seed, int kills)
    {
        SCOPED_TRACE(std::string(config.name) + ", seed " + std::to_string(seed));
        reset();
        KillReaderModel model;
        model.ackKind = config.acknowledgmentKind;
        model.accessScope = config.accessScope;
        model.keyless = config.keyless;
        model.checkpointFrequency = config.checkpointFrequency;
        std::mt19937 killRandom(seed * 7919u + 1);
        std::string steps;
        for (int kill = 0; kill < kills; ++kill) {
            std::string problem = killReader(model, seed * 31u + (uint32_t)kill, killRandom, steps);
            ASSERT_EQ("", problem) << "kill " << kill << "\n" << steps;
            problem = check(model);
            ASSERT_EQ("", problem) << "kill " << kill << "\n" << steps;
        }
    }
};

uint32_t KillReader_seed(uint32_t base, int run)
{
    const char *moved = getenv("QEL_ODBC_KILL_SEED");
    return base + (uint32_t)run + (moved != nullptr ? (uint32_t)strtoul(moved, nullptr, 10) : 0u);
}

TEST_P(CollatorDurableStateRandomKillTest, EveryStepToldDoneSurvivesAReaderKilledAtRandom)
{
    const int runs = (kills() + kKillsPerRun - 1) / kKillsPerRun;
    const int configs = (int)(sizeof(killReaderConfigs) / sizeof(killReaderConfigs[0]));
    for (int run = 0; run < runs; ++run) {
        runKills(killReaderConfigs[run % configs], KillReader_seed(4000u, run), kKillsPerRun);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, CollatorDurableStateRandomKillTest,
                         ::testing::Values(OdbcTestDatabase::sqliteDsn, OdbcTestDatabase::postgresDsn),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(strcmp(info.param, OdbcTestDatabase::postgresDsn) == 0 ? "postgres"
                                                                                                       : "sqlite");
                         });

} // namespace

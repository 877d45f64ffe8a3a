/*
 * A long-lived participant of ours while peers in other processes come and go, a round each: a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) killed with SIGKILL or ended cleanly, and a participant of ours in
 * a child process killed or ended cleanly. Each peer matches our writer and reader and writes samples on keys never
 * used before; the Cyclone peer then disposes and unregisters them. A killed peer says nothing on its way out: its
 * lease (1 s) runs out, checked every 200 ms here. After each round, once the peer is gone from our participant,
 * what our process holds (every table of our participant's database, and the live heap) is measured; after a warm-up
 * cycle of the four kinds, the least of the last cycles is no more than the least of the first measured ones.
 *
 * Our children are forked by a helper process forked before our participant exists: a process with our
 * participant's threads must not fork another participant.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "pres/participant/Participant.h"
#include "support/HeldMemory.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

/* Ours writes the first, the peers the second. */
const char *const kTopic = "InteropSteadyMemory";
const char *const kReturnTopic = "InteropSteadyMemoryBack";
const int kKeysPerRound = 3;
/* The kinds of rounds, cycled: a Cyclone peer killed, one ended, one of ours killed, one ended. */
const int kKinds = 4;
/* One warm-up cycle, then the measured ones: three, so that growth shows from each to the next. */
const int kCycles = 4;
/* Far below the records of a round: a peer's endpoints alone take kilobytes. */
const long kHeapSlack = 2048;

bool cycloneRound(int kind)
{
    return kind < 2;
}

bool killedRound(int kind)
{
    return kind % 2 == 0;
}

/* Seconds our participant waits at most for a peer to go: two leases and more. */
const double kGoneBound = 20;

/*
 * A participant of ours in a process of its own, until told "quit" on its standard input (or its input ends): a
 * writer of the return topic that writes one sample on each of its keys, and a reader of ours. The lease others
 * hold it to is 1 s.
 */
int runChildOfOurs(int domain, int round, int input)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities child;
    child.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [](DDS_DomainParticipantQos *qos) {
        qos->discovery_config.participant_liveliness_lease_duration = {1, 0u};
        qos->discovery_config.participant_liveliness_assert_period = {0, 250000000u};
    });
    if (child.participant == nullptr)
        return 2;
    DDS_DataWriter *writer = child.writer(kReturnTopic, Endpoint());
    DDS_DataReader *reader = child.reader(kTopic, Endpoint());
    if (writer == nullptr || reader == nullptr)
        return 3;
    const double until = now() + 30;
    while (child.writerEvents.matched != 1 && now() < until)
        usleep(10000);
    for (int k = 0; k < kKeysPerRound; ++k)
        write(writer, "ours-" + std::to_string(round * kKeysPerRound + k), (uint32_t)k, 64);
    char c = 0;
    std::string line;
    while (read(input, &c, 1) == 1 && c != '\n')
        line += c;
    return child.deleteAll() ? 0 : 4;
}

/*
 * The helper that forks our children, a command a line on `commands`, answered with "done" on `answers`:
 * "start <round>" forks one, "kill" kills it (SIGKILL), "quit" tells it to end and waits for it.
 */
void runSpawner(int domain, int commands, int answers)
{
    pid_t child = -1;
    int toChild = -1;
    for (;;) {
        const std::string command = interop::readLine(commands, 120);
        if (command.compare(0, 6, "start ") == 0) {
            int ends[2];
            if (pipe(ends) != 0)
                break;
            child = fork();
            if (child == 0) {
                close(ends[1]);
                close(commands);
                close(answers);
                const int status = runChildOfOurs(domain, atoi(command.c_str() + 6), ends[0]);
                fflush(nullptr);
                _exit(status);
            }
            close(ends[0]);
            toChild = ends[1];
        } else if (command == "kill" && child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            close(toChild);
            child = -1;
        } else if (command == "quit" && child > 0) {
            interop::writeLine(toChild, "quit");
            int status = -1;
            const double until = now() + 20;
            while (waitpid(child, &status, WNOHANG) == 0 && now() < until)
                usleep(10000);
            if (now() >= until) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
            close(toChild);
            child = -1;
        } else {
            break;
        }
        interop::writeLine(answers, "done");
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

/* The peer's configuration with a participant lease of one second. */
std::string shortLeaseConfiguration()
{
    std::string configuration = kCycloneConfiguration;
    configuration.insert(configuration.find("</Discovery>"), "<LeaseDuration>1s</LeaseDuration>");
    return configuration;
}

/* The records of one table of our participant's database. */
long tableCount(DDS_DomainParticipant *participant, const char *name)
{
    const HeldMemoryTableCounts tables =
        HeldMemory_tableCounts(DDS_DomainParticipant_get_presentation_participantI(participant)->database,
                               DDS_DomainParticipant_get_worker_per_threadI(participant));
    const auto found = tables.find(name);
    return found == tables.end() ? 0 : found->second;
}

int exchange(int domain, Report report)
{
    /* The helper first, while this process has no thread of a participant. */
    int commands[2], answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0)
        return 1;
    const pid_t spawner = fork();
    if (spawner == 0) {
        close(commands[1]);
        close(answers[0]);
        runSpawner(domain, commands[0], answers[1]);
        _exit(0);
    }
    close(commands[0]);
    close(answers[1]);
    const auto tell = [&](const std::string &command) {
        interop::writeLine(commands[1], command);
        return interop::readLine(answers[0], 30) == "done";
    };

    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [](DDS_DomainParticipantQos *qos) {
        /* Remote leases are checked this often, not every minute. */
        qos->discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
        /* What a round removed is finalized by the round's end, not a minute later. */
        qos->database.cleanup_period = {0, 10000000u};
    });
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, Endpoint()) : nullptr;
    Endpoint readerSetup;
    readerSetup.filterRedundant = false;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, readerSetup) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    REDADatabase *database = DDS_DomainParticipant_get_presentation_participantI(local.participant)->database;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(local.participant);

    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    const std::string configuration = shortLeaseConfiguration();
    std::vector<HeldMemoryRound> rounds;
    rounds.reserve(kKinds * kCycles);
    long ownBytes = 0;
    int failedRounds = 0;
    for (int round = 0; round < kKinds * kCycles; ++round) {
        const int kind = round % kKinds;
        const std::string name = "round " + std::to_string(round) + " kind " + std::to_string(kind);
        std::vector<Took> took;
        interop::PeerProcess peer;
        bool ok = true;
        if (cycloneRound(kind)) {
            ok = peer.start(arguments, configuration);
            if (ok)
                matchAndProbe(&local, writer, &peer, 1000000u * (uint32_t)(round + 1), now() + 30, report);
            ok = ok && local.matched(1);
            const int first = round * kKeysPerRound;
            peer.send("burst " + std::to_string(kKeysPerRound) + " 64 0 " + std::to_string(first) + " 1000000");
            for (int k = first; ok && k < first + kKeysPerRound; ++k) {
                peer.send("dispose " + std::to_string(k));
                peer.send("unregister " + std::to_string(k));
            }
            /* Each key's sample and its disposal (its unregistration leaves it disposed, without writers). */
            const double until = now() + 20;
            while (ok && took.size() < (size_t)(2 * kKeysPerRound) && now() < until && peer.poll(10))
                takeAll(reader, &took, true);
        } else {
            ok = tell("start " + std::to_string(round));
            const double until = now() + 30;
            while (ok && !(local.matched(1) && took.size() >= (size_t)kKeysPerRound) && now() < until) {
                takeAll(reader, &took, true);
                usleep(10000);
            }
            ok = ok && local.matched(1);
        }
        const size_t expected = cycloneRound(kind) ? 2 * kKeysPerRound : kKeysPerRound;
        if (!ok || took.size() != expected) {
            report.put("failed", name + ": matched " + std::to_string(local.matched(1)) + ", took " +
                                     std::to_string(took.size()));
            ++failedRounds;
        }
        if (cycloneRound(kind)) {
            if (killedRound(kind)) {
                kill(peer.pid, SIGKILL);
                waitpid(peer.pid, nullptr, 0);
                close(peer.input);
                close(peer.output);
            } else if (!peer.stop(10)) {
                report.put("failed", name + ": the peer did not end well");
            }
        } else if (!tell(killedRound(kind) ? "kill" : "quit")) {
            report.put("failed", name + ": our child did not end");
        }
        /* Gone from our participant: no match, no remote participant, its instances without writers taken. */
        const double until = now() + kGoneBound;
        while (!(local.matched(0) && tableCount(local.participant, "remoteParticipant") == 0) && now() < until) {
            takeAll(reader, &took, true);
            usleep(20000);
        }
        if (!local.matched(0) || tableCount(local.participant, "remoteParticipant") != 0) {
            report.put("failed", name + ": the peer did not go");
            ++failedRounds;
        }
        /* The clean-up has run many times over, and the last messages of the round were handled. */
        const double settled = now() + 0.3;
        while (now() < settled) {
            takeAll(reader, &took, true);
            usleep(20000);
        }
        if (round >= kKinds)
            HeldMemory_measure(&rounds, &ownBytes, database, worker);
        if (failedRounds > 2)
            break;
    }
    report.put("rounds_failed", std::to_string(failedRounds));
    if (rounds.size() == (size_t)(kKinds * (kCycles - 1))) {
        std::string grown;
        long heapGrowth = 0;
        HeldMemory_growth(rounds, kKinds, &grown, &heapGrowth);
        for (size_t at = 0; at < grown.size();) {
            const size_t end = grown.find('\n', at);
            report.put("grown_table", grown.substr(at, end - at));
            at = end + 1;
        }
        report.put("heap_steady", !kHeldMemoryHeapCounted || heapGrowth <= kHeapSlack);
        report.put("heap_trace", HeldMemory_heapTrace(rounds));
    }
    interop::writeLine(commands[1], "exit");
    close(commands[1]);
    waitpid(spawner, nullptr, 0);
    report.put("deleted", local.deleteAll());
    return 0;
}

TEST(SteadyMemoryChurn, PeersThatComeAndGoLeaveNothingBehindInALongLivedParticipant)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("SteadyMemoryChurn", exchange);
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    EXPECT_EQ(interop::reportValue(values, "made"), "1") << text;
    EXPECT_EQ(interop::reportValue(values, "rounds_failed"), "0") << text;
    EXPECT_EQ(values.count("failed"), 0u) << text;
    EXPECT_EQ(values.count("grown_table"), 0u) << text;
    EXPECT_EQ(interop::reportValue(values, "heap_steady"), "1") << text;
    EXPECT_EQ(interop::reportValue(values, "deleted"), "1") << text;
}

} // namespace

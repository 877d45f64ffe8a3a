/*
 * A Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) SIGKILLed in the middle of a reliable stream and
 * started again beside a participant of ours that survives, and a participant of ours killed and started again
 * beside a Cyclone reader that survives; over UDPv4 loopback, with small samples and with samples larger than a
 * datagram (fragments), participant leases of two seconds, checked every 200 ms on our side.
 *
 * Cyclone's writer killed: our reader's match and liveliness go and its instances are left without writers once the
 * dead participant's lease ran out; the restarted writer's transient-local history and its later samples reach our
 * reader, each once and whole, and bring the instances back to life, each counting the loss of its writers once.
 *
 * Cyclone's writer killed and restarted at once: the dead participant's lease runs out after its successor matched,
 * and the instances the successor writes stay alive.
 *
 * Cyclone's reader killed while our reliable keep-all writer is blocked on it: the blocked write returns once the
 * dead reader's lease ran out (a write with a short blocking time times out until then), and the restarted reader
 * is given our writer's transient-local history.
 *
 * Our writer killed (a process of our own, forked): Cyclone's reader loses it and its instances with the lease; the
 * restarted writer's history and later samples reach Cyclone's reader once each and whole.
 *
 * Each exchange ends with nothing of our processes left in /dev/shm and no memory of ours unreachable.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe, within an alarm: a hang fails the
 * test instead of holding the program. A host without the Cyclone peer skips the test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "support/OdbcTestDatabase.h"
#include "support/Sanitizers.h"
#include "support/SharedMemoryOfDomain.h"

#if QEL_TEST_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropCrashRestart";
const char *const kReturnTopic = "InteropCrashRestartBack";
const int kKeys = 3;
/* What a dead participant's lease of two seconds is given to run out and be noticed. */
const double kLeaseBound = 20;
/* A restarted writer's samples are numbered from here: its history, then as many later ones. */
const uint32_t kSecondLife = 1000000;
const int kHistory = 6;
const int kLater = 6;

const char *const kCycloneLease = "2s";
/* When a restarted writer is to match before its dead predecessor's lease ran out: room for a loaded host. */
const char *const kCycloneLongerLease = "3s";

struct Case {
    const char *name;
    int size;
    /* The writers' history: 0 keep all, else the last samples of each instance. The restarted writer's history of
       two samples an instance is kept whole either way (what keep-last replaces is tested elsewhere); in the first
       life a keep-last writer may replace samples the reader did not take yet. */
    int kept;
    /* How long our reliable writer's write may block. */
    int blockingMs = 60000;
    /* Our blocked writer's history in the database of this data source; null in memory. */
    const char *historyDsn = nullptr;
};

const Case kCases[] = {
    {"SmallKeepAll", 64, 0},
    {"SmallKeepLast", 64, 2},
    /* Larger than a datagram: every sample goes in fragments, so that the kill lands inside one. */
    {"FragmentsKeepAll", 150000, 0},
    {"FragmentsKeepLast", 150000, 2},
};

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

/* The peer's options of a durable writer keeping as the case says. */
std::string keptOption(const Case &c)
{
    return c.kept == 0 ? "writer.kept=all" : "writer.kept=" + std::to_string(c.kept);
}

/* The domain's shared-memory objects not among those found before, as text: what our processes left behind. */
std::string leftBehind(int domain, const std::vector<std::string> &before)
{
    std::string left;
    for (const std::string &each : SharedMemory_ofDomain(domain)) {
        if (std::find(before.begin(), before.end(), each) == before.end())
            left += " " + each;
    }
    return left.empty() ? "none" : left;
}

/*
 * The blocks of memory no longer reachable, now: what a life survived or ended leaked (a forked child ends with
 * _exit, which skips the sanitizer's own check at the end). 0 without the address sanitizer.
 */
int leaksFound()
{
#if QEL_TEST_ADDRESS_SANITIZER
    return __lsan_do_recoverable_leak_check();
#else
    return 0;
#endif
}

/* The peer ends without a word: no disposal of its participant, no unregistration. */
void killPeer(interop::PeerProcess *peer)
{
    kill(peer->pid, SIGKILL);
    int status = 0;
    waitpid(peer->pid, &status, 0);
    close(peer->input);
    close(peer->output);
}

/* One sample our reader read: its key and number (data), or its instance's key (no data); the states it came with. */
struct Read {
    std::string key;
    bool valid = false;
    uint32_t number = 0;
    bool whole = false;
    int instanceState = 0;
    int viewState = 0;
    int noWritersGenerations = 0;
};

/*
 * What our reader holds that it has not read yet, read and kept: a taken instance without writers would be
 * forgotten, and its generations with it. keys maps the instances met to the keys their samples carried.
 */
void readNew(DDS_DataReader *reader, std::vector<std::pair<DDS_InstanceHandle_t, std::string>> *keys,
             std::vector<Read> *read)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, false,
        [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            Read each;
            each.valid = sample != nullptr;
            each.instanceState = (int)info.instance_state;
            each.viewState = (int)info.view_state;
            each.noWritersGenerations = info.no_writers_generation_count;
            std::string *known = nullptr;
            for (auto &entry : *keys) {
                if (DDS_InstanceHandle_equalsI(&entry.first, &info.instance_handle))
                    known = &entry.second;
            }
            if (sample != nullptr) {
                each.key = sample->key != nullptr ? sample->key : "-";
                each.whole = followsPattern(sample->value, sample->length, &each.number);
                if (known == nullptr)
                    keys->emplace_back(info.instance_handle, each.key);
            } else {
                each.key = known != nullptr ? *known : "?";
            }
            read->push_back(each);
        },
        PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ);
}

/*
 * Whether the samples with data are the numbers from..to (to excluded; to 0: from on, as many as came) once each,
 * whole, on the key of their number and in order within their key; with contiguous, none missing below the highest.
 */
std::string checkNumbers(const std::vector<uint32_t> &numbers, const std::vector<std::string> &keysOf,
                         const std::vector<bool> &whole, const std::string &prefix, uint32_t from, uint32_t to,
                         bool contiguous)
{
    std::map<uint32_t, int> seen;
    std::map<std::string, uint32_t> last;
    uint32_t highest = from;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const uint32_t n = numbers[i];
        if (!whole[i])
            return "torn sample on " + keysOf[i];
        if (n < from || (to != 0 && n >= to))
            return "a number never written " + std::to_string(n);
        if (keysOf[i] != prefix + std::to_string(n % kKeys))
            return std::to_string(n) + " on " + keysOf[i];
        if (++seen[n] > 1)
            return std::to_string(n) + " taken twice";
        if (last.count(keysOf[i]) != 0 && last[keysOf[i]] > n)
            return std::to_string(n) + " after " + std::to_string(last[keysOf[i]]);
        last[keysOf[i]] = n;
        highest = std::max(highest, n);
    }
    const uint32_t end = to != 0 ? to : highest + 1;
    if (to != 0 || contiguous) {
        for (uint32_t n = from; n < end && !numbers.empty(); ++n) {
            if (seen.count(n) == 0) {
                std::string all;
                for (uint32_t each : numbers)
                    all += " " + std::to_string(each);
                return std::to_string(n) + " missing, took" + all;
            }
        }
    }
    return "ok";
}

std::string checkRead(const std::vector<Read> &read, uint32_t from, uint32_t to, bool contiguous)
{
    std::vector<uint32_t> numbers;
    std::vector<std::string> keys;
    std::vector<bool> whole;
    for (const Read &each : read) {
        if (!each.valid)
            continue;
        numbers.push_back(each.number);
        keys.push_back(each.key);
        whole.push_back(each.whole);
    }
    return checkNumbers(numbers, keys, whole, "cyclone-", from, to, contiguous);
}

std::string checkTook(const std::vector<Took> &took, uint32_t from, uint32_t to, bool contiguous)
{
    std::vector<uint32_t> numbers;
    std::vector<std::string> keys;
    std::vector<bool> whole;
    for (const Took &each : took) {
        numbers.push_back(each.number);
        keys.push_back(each.key);
        whole.push_back(each.whole);
    }
    return checkNumbers(numbers, keys, whole, "ours-", from, to, contiguous);
}

/* The samples with data among them. */
size_t withData(const std::vector<Read> &read)
{
    size_t count = 0;
    for (const Read &each : read)
        count += each.valid ? 1 : 0;
    return count;
}

/* Per key the last instance state and generations read, and the first view state: "key state generations view;". */
std::string instances(const std::vector<Read> &read)
{
    std::map<std::string, std::string> last;
    std::map<std::string, int> firstView;
    for (const Read &each : read) {
        if (firstView.count(each.key) == 0)
            firstView[each.key] = each.viewState;
        last[each.key] = std::string(each.instanceState == 1   ? "alive"
                                     : each.instanceState == 2 ? "disposed"
                                                               : "no_writers") +
                         " " + std::to_string(each.noWritersGenerations);
    }
    std::string text;
    for (const auto &each : last)
        text += (text.empty() ? "" : ";") + each.first + " " + each.second +
                (firstView[each.first] == 1 ? " new" : " not_new");
    return text;
}

/* Our participant: remote leases checked every 200 ms (a minute by default, longer than the test). */
DDS_DomainParticipant *makeOurs(int domain, UdpLoopbackProperty *udp, std::unique_ptr<LossyTransport> *lossy,
                                bool shortLease)
{
    return makeParticipant(domain, 0, udp, lossy, nullptr, [shortLease](DDS_DomainParticipantQos *qos) {
        qos->discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
        if (shortLease) {
            qos->discovery_config.participant_liveliness_lease_duration = {2, 0};
            qos->discovery_config.participant_liveliness_assert_period = {0, 500000000u};
        }
    });
}

std::string cycloneConfiguration(const char *lease = kCycloneLease)
{
    std::string configuration = kCycloneConfiguration;
    configuration.insert(configuration.find("</Discovery>"),
                         std::string("<LeaseDuration>") + lease + "</LeaseDuration>");
    return configuration;
}

/* Waits until the peer's writer and our reader match and our reader finds it alive. */
bool awaitOurReaderMatched(const Entities &local, interop::PeerProcess *peer, double seconds)
{
    const auto matched = [&] {
        return local.readerEvents.matched == 1 && local.readerEvents.alive == 1 &&
               peer->printed("matched publication 1");
    };
    const double until = now() + seconds;
    while (!matched() && now() < until && peer->poll(20)) {
    }
    return matched();
}

/* Our participant and its durable reader of the Cyclone writer's topic; null (reported) when either failed. */
DDS_DataReader *makeOurDurableReader(int domain, UdpLoopbackProperty *udpProperty,
                                     std::unique_ptr<LossyTransport> *lossy, Entities *local, Report report)
{
    local->participant = makeOurs(domain, udpProperty, lossy, false);
    Endpoint durable;
    durable.durable = true;
    durable.promptAcks = true;
    DDS_DataReader *reader = local->participant != nullptr ? local->reader(kReturnTopic, durable) : nullptr;
    report.put("made", reader != nullptr);
    return reader;
}

/*
 * The Cyclone writer's first life: matched, writing far more than it can before the kill, a few milliseconds
 * apart, and killed once our reader read 20 samples (or the bound passed). False when it did not start.
 */
bool runFirstLife(interop::PeerProcess *first, const std::vector<std::string> &arguments, const char *lease,
                  const Case &c, const Entities &local, DDS_DataReader *reader,
                  std::vector<std::pair<DDS_InstanceHandle_t, std::string>> *keys, std::vector<Read> *read,
                  Report report)
{
    if (!first->start(arguments, cycloneConfiguration(lease))) {
        report.put("peer", std::string("not started"));
        return false;
    }
    report.put("first_matched", awaitOurReaderMatched(local, first, 30));
    first->send("burst 100000 " + std::to_string(c.size) + " " + (c.size > 1000 ? "5" : "2") + " 0 3");
    const double until = now() + 30;
    while (withData(*read) < 20 && now() < until && first->poll(5))
        readNew(reader, keys, read);
    report.put("first_read_some", withData(*read) >= 20);
    killPeer(first);
    return true;
}

int cycloneWriterKilled(int domain, const Case &c, Report report)
{
    const std::vector<std::string> before = SharedMemory_ofDomain(domain);
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    DDS_DataReader *reader = makeOurDurableReader(domain, &udpProperty, &lossy, &local, report);
    if (reader == nullptr)
        return 1;
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic,
                                                kReturnTopic,    "writer.durable",       keptOption(c)};
    const std::string size = std::to_string(c.size);
    std::vector<std::pair<DDS_InstanceHandle_t, std::string>> keys;

    interop::PeerProcess first;
    std::vector<Read> firstLife;
    if (!runFirstLife(&first, arguments, kCycloneLease, c, local, reader, &keys, &firstLife, report))
        return 1;

    /* Gone with its lease: the match, the liveliness and every instance it wrote. */
    std::vector<Read> afterKill;
    const auto gone = [&] {
        if (local.readerEvents.matched != 0 || local.readerEvents.alive != 0)
            return false;
        std::set<std::string> noWriters;
        for (const Read &each : afterKill) {
            if (!each.valid && each.instanceState == 4)
                noWriters.insert(each.key);
        }
        return noWriters.size() == (size_t)kKeys;
    };
    double until = now() + kLeaseBound;
    while (!gone() && now() < until) {
        readNew(reader, &keys, &afterKill);
        for (const Read &each : afterKill) {
            if (each.valid)
                firstLife.push_back(each);
        }
        std::vector<Read> kept;
        for (const Read &each : afterKill) {
            if (!each.valid)
                kept.push_back(each);
        }
        afterKill.swap(kept);
        usleep(20000);
    }
    /* A writer removed with its participant is no longer counted at all, not counted as not alive. */
    report.put("after_kill", std::to_string(local.readerEvents.matched.load()) + " " +
                                 std::to_string(local.readerEvents.alive.load()) + " " +
                                 std::to_string(local.readerEvents.notAlive.load()) + " " + instances(afterKill));
    report.put("first_life", checkRead(firstLife, 0, 0, c.kept == 0));

    /*
     * The second life writes its history at once, maybe before it matched, and the rest once our reader took the
     * history: a keep-last writer replaces what it has not delivered yet.
     */
    interop::PeerProcess second;
    if (!second.start(arguments, cycloneConfiguration())) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    second.send("burst " + std::to_string(kHistory) + " " + size + " 0 " + std::to_string(kSecondLife) + " 3");
    report.put("second_matched", awaitOurReaderMatched(local, &second, 30));
    std::vector<Read> secondLife;
    until = now() + 30;
    while (secondLife.size() < (size_t)kHistory && now() < until && second.poll(5))
        readNew(reader, &keys, &secondLife);
    report.put("second_history", checkRead(secondLife, kSecondLife, kSecondLife + kHistory, true));
    second.send("burst " + std::to_string(kLater) + " " + size + " 0 " + std::to_string(kSecondLife + kHistory) + " 3");
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger) && second.poll(5)) {
        readNew(reader, &keys, &secondLife);
        if (linger == 0 && secondLife.size() >= (size_t)(kHistory + kLater))
            linger = now() + 0.5;
    }
    report.put("second_life", checkRead(secondLife, kSecondLife, kSecondLife + kHistory + kLater, true));
    report.put("second_instances", instances(secondLife));
    report.put("second_alive", std::to_string(local.readerEvents.matched.load()) + " " +
                                   std::to_string(local.readerEvents.alive.load()));
    finish(&second, &local, &lossy, report);
    report.put("left_behind", leftBehind(domain, before));
    report.put("leaks", std::to_string(leaksFound()));
    return 0;
}

class CycloneCrashRestart : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneCrashRestart, CycloneWriterKilledGoesWithItsLeaseAndItsRestartIsTakenOnce)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text = runExchange(
        "CycloneCrashRestart", [&c](int domain, Report report) { return cycloneWriterKilled(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"first_matched", "1"},
                       {"first_read_some", "1"},
                       {"after_kill", "0 0 0 cyclone-0 no_writers 0 not_new;cyclone-1 no_writers 0 not_new;"
                                      "cyclone-2 no_writers 0 not_new"},
                       {"first_life", "ok"},
                       {"second_matched", "1"},
                       {"second_history", "ok"},
                       {"second_life", "ok"},
                       {"second_instances", "cyclone-0 alive 1 new;cyclone-1 alive 1 new;cyclone-2 alive 1 new"},
                       {"second_alive", "1 1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                       {"left_behind", "none"},
                       {"leaks", "0"},
                   },
                   false);
}

/* The writer of the reader-killed case keeps four samples at most, and a write may block longer than the test. */
const int32_t kBlockingDepth = 4;

/* Our writer's samples: "ours-<n % 3>", numbered n. */
bool writeOurs(DDS_DataWriter *writer, uint32_t number, int size)
{
    return write(writer, "ours-" + std::to_string(number % kKeys), number, size);
}

int cycloneReaderKilled(int domain, const Case &c, Report report)
{
    const std::vector<std::string> before = SharedMemory_ofDomain(domain);
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeOurs(domain, &udpProperty, &lossy, false);
    Endpoint blocking;
    blocking.durable = true;
    blocking.asynchronous = c.size > 60000;
    blocking.maxSamples = kBlockingDepth;
    blocking.maxSamplesPerInstance = kBlockingDepth;
    blocking.maxBlockingMs = c.blockingMs;
    blocking.historyDsn = c.historyDsn;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, blocking) : nullptr;
    report.put("made", writer != nullptr);
    if (writer == nullptr)
        return 1;
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic,
                                                "reader.durable"};
    interop::PeerProcess first;
    if (!first.start(arguments, cycloneConfiguration())) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (!(local.writerEvents.matched == 1 && first.printed("matched subscription 1")) && now() < until &&
           first.poll(20)) {
    }
    report.put("first_matched", local.writerEvents.matched == 1);
    /* Taken, so acknowledged: the reader is one the writer waits for. */
    bool wrote = true;
    for (uint32_t n = 0; n < (uint32_t)kBlockingDepth; ++n)
        wrote = writeOurs(writer, n, c.size) && wrote;
    report.put("first_wrote", wrote);
    report.put("first_took", checkTook(awaitPeerTook(&first, 0, kBlockingDepth, 30), 0, kBlockingDepth, true));

    /*
     * Stopped, the reader acknowledges nothing: the writer fills its history and blocks, each write until its
     * blocking time ran out (a timeout, the sample not written) or the reader is dropped.
     */
    kill(first.pid, SIGSTOP);
    std::atomic<uint32_t> written{kBlockingDepth};
    std::atomic<int> timeouts{0}, failed{0};
    std::atomic<bool> stop{false};
    /* When the write under way began (0: none is): one that lasts is blocked. */
    std::atomic<double> writeBegan{0};
    std::thread writing([&] {
        for (uint32_t n = kBlockingDepth; !stop; ++n) {
            writeBegan = now();
            const DDS_ReturnCode_t result = writeReturning(writer, "ours-" + std::to_string(n % kKeys), n, c.size);
            writeBegan = 0;
            if (result == DDS_RETCODE_OK)
                written = n + 1;
            else if (result == DDS_RETCODE_TIMEOUT)
                ++timeouts;
            else
                ++failed;
        }
    });
    /*
     * Seen within the stopped peer's lease of two seconds, after which the writer is let go: a write that timed
     * out, or one under way for a quarter of a second (a 64-byte write takes microseconds when not blocked).
     */
    bool blocked = false;
    for (until = now() + 20; !blocked && now() < until;) {
        usleep(10000);
        const double began = writeBegan;
        blocked = timeouts > 0 || (began != 0 && now() - began >= 0.25);
    }
    report.put("blocked", blocked);
    const uint32_t beforeKill = written;
    killPeer(&first);
    until = now() + kLeaseBound;
    while (!(written > beforeKill && local.writerEvents.matched == 0) && now() < until)
        usleep(20000);
    report.put("unblocked", written > beforeKill && local.writerEvents.matched == 0);
    /* Nothing holds the samples now: the writer goes on. */
    const uint32_t afterExpiry = written;
    until = now() + 5;
    while (written < afterExpiry + 4 * kBlockingDepth && now() < until)
        usleep(20000);
    report.put("wrote_on", written >= afterExpiry + 4 * kBlockingDepth);
    stop = true;
    writing.join();
    report.put("timed_out", timeouts > 0);
    report.put("failed_writes", std::to_string(failed.load()));

    /* The restarted reader is given what the writer keeps: the last samples it wrote. */
    interop::PeerProcess second;
    if (!second.start(arguments, cycloneConfiguration())) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    awaitPeerTook(&second, 0, kBlockingDepth, 30);
    until = now() + 0.5;
    while (now() < until && second.poll(10)) {
    }
    report.put("second_matched", local.writerEvents.matched == 1 && second.printed("matched subscription 1"));
    report.put("second_history", checkTook(peerTook(second), written - kBlockingDepth, written, true));
    for (uint32_t n = written; n < written + kLater; ++n)
        wrote = writeOurs(writer, n, c.size) && wrote;
    report.put("second_wrote", wrote);
    awaitPeerTook(&second, written - kBlockingDepth, kBlockingDepth + kLater, 30);
    until = now() + 0.3;
    while (now() < until && second.poll(10)) {
    }
    report.put("second_took", checkTook(peerTook(second), written - kBlockingDepth, written + kLater, true));
    finish(&second, &local, &lossy, report);
    report.put("left_behind", leftBehind(domain, before));
    report.put("leaks", std::to_string(leaksFound()));
    return 0;
}

/* A line to the other process of ours. */
void tell(int fd, const std::string &line)
{
    interop::writeLine(fd, line);
}

/*
 * A life of our writer, in a process of its own: its participant's lease two seconds. The first writes on until
 * it is killed; the second writes its history, then, once told, its later samples, and ends once its go pipe closes.
 * It says "ready", "history" and "done" on its report pipe.
 */
int ourWriterLife(int domain, const Case &c, int life, int reports, int go)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeOurs(domain, &udpProperty, &lossy, true);
    Endpoint durable;
    durable.durable = true;
    durable.depth = c.kept;
    durable.asynchronous = c.size > 60000;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    if (writer == nullptr) {
        tell(reports, "failed");
        return 1;
    }
    tell(reports, "ready");
    if (life == 1) {
        for (uint32_t n = 0;; ++n) {
            if (!writeOurs(writer, n, c.size))
                tell(reports, "write failed");
            usleep(c.size > 1000 ? 5000 : 2000);
        }
    }
    bool wrote = true;
    for (uint32_t n = kSecondLife; n < kSecondLife + kHistory; ++n)
        wrote = writeOurs(writer, n, c.size) && wrote;
    tell(reports, "history");
    if (interop::readLine(go, 60) != "later")
        return 1;
    for (uint32_t n = kSecondLife + kHistory; n < kSecondLife + kHistory + kLater; ++n)
        wrote = writeOurs(writer, n, c.size) && wrote;
    tell(reports, wrote ? "done" : "write failed");
    /* The reader's acknowledgements come while the other process waits; it closes the go pipe once they did. */
    char byte = 0;
    while (read(go, &byte, 1) > 0) {
    }
    const bool deleted = local.deleteAll();
    if (leaksFound() != 0)
        return 3;
    return deleted ? 0 : 1;
}

/* The lines the peer printed that tell of the instance of key without writers. */
size_t peerNoWriters(const interop::PeerProcess &peer)
{
    std::set<std::string> keys;
    for (const std::string &line : peer.lines) {
        std::istringstream in(line);
        std::string word, key, state;
        if (in >> word >> key >> state && word == "instance" && state == "no_writers")
            keys.insert(key);
    }
    return keys.size();
}

int ourWriterKilled(int domain, const Case &c, Report report)
{
    const std::vector<std::string> before = SharedMemory_ofDomain(domain);
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "reader.durable"},
                    cycloneConfiguration())) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    OurLife first;
    if (!first.start([&](int reports, int go) { return ourWriterLife(domain, c, 1, reports, go); }))
        return 1;
    report.put("first_ready", interop::readLine(first.reports, 30) == "ready");
    const std::vector<Took> some = awaitPeerTook(&peer, 0, 20, 30);
    report.put("cyclone_took_some", some.size() >= 20);
    first.kill();

    /* Gone with its lease, for Cyclone's reader too: the match and every instance it wrote. */
    for (const double until = now() + kLeaseBound;
         !(peer.printed("matched subscription 0") && peerNoWriters(peer) == (size_t)kKeys) && now() < until &&
         peer.poll(20);) {
    }
    report.put("cyclone_lost_it", peer.printed("matched subscription 0"));
    report.put("cyclone_no_writers", std::to_string(peerNoWriters(peer)));
    std::vector<Took> firstLife;
    for (const Took &each : peerTook(peer)) {
        if (each.number < kSecondLife)
            firstLife.push_back(each);
    }
    report.put("first_life", checkTook(firstLife, 0, 0, c.kept == 0));

    OurLife second;
    if (!second.start([&](int reports, int go) { return ourWriterLife(domain, c, 2, reports, go); }))
        return 1;
    report.put("second_ready", interop::readLine(second.reports, 30) == "ready");
    report.put("second_wrote_history", interop::readLine(second.reports, 30) == "history");
    /* A keep-last writer replaces what it has not delivered yet: the later samples wait for the history. */
    report.put("second_history",
               checkTook(awaitPeerTook(&peer, kSecondLife, kHistory, 30), kSecondLife, kSecondLife + kHistory, true));
    tell(second.go, "later");
    report.put("second_done", interop::readLine(second.reports, 30));
    awaitPeerTook(&peer, kSecondLife, kHistory + kLater, 30);
    for (const double until = now() + 0.5; now() < until && peer.poll(10);) {
    }
    report.put("second_life",
               checkTook(awaitPeerTook(&peer, kSecondLife, 0, 0), kSecondLife, kSecondLife + kHistory + kLater, true));
    std::string lastMatched;
    for (const std::string &line : peer.lines) {
        if (line.compare(0, 21, "matched subscription ") == 0)
            lastMatched = line.substr(21);
    }
    report.put("cyclone_matched_again", lastMatched);
    report.put("second_ended", second.end(20));
    for (const std::string &line : peer.lines) {
        if (line == "write failed")
            report.put("peer", line);
    }
    report.put("cyclone_left", peer.stop(10));
    report.put("left_behind", leftBehind(domain, before));
    report.put("leaks", std::to_string(leaksFound()));
    return 0;
}

TEST_P(CycloneCrashRestart, OurWriterKilledGoesWithItsLeaseForCycloneAndItsRestartIsTakenOnce)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text = runExchange(
        "CycloneCrashRestart", [&c](int domain, Report report) { return ourWriterKilled(domain, c, report); });
    expectReported(text,
                   {
                       {"first_ready", "1"},
                       {"cyclone_took_some", "1"},
                       {"cyclone_lost_it", "1"},
                       {"cyclone_no_writers", std::to_string(kKeys)},
                       {"first_life", "ok"},
                       {"second_ready", "1"},
                       {"second_wrote_history", "1"},
                       {"second_history", "ok"},
                       {"second_done", "done"},
                       {"second_life", "ok"},
                       {"cyclone_matched_again", "1"},
                       {"second_ended", "1"},
                       {"cyclone_left", "1"},
                       {"left_behind", "none"},
                       {"leaks", "0"},
                   },
                   false);
}

/*
 * Cyclone's writer killed and restarted at once, as a supervisor does: the dead participant's lease runs out after
 * its successor matched and wrote every instance, which stay alive.
 */
int cycloneWriterRestartedAtOnce(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    DDS_DataReader *reader = makeOurDurableReader(domain, &udpProperty, &lossy, &local, report);
    if (reader == nullptr)
        return 1;
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic,
                                                kReturnTopic,    "writer.durable",       keptOption(c)};
    const std::string size = std::to_string(c.size);
    std::vector<std::pair<DDS_InstanceHandle_t, std::string>> keys;
    interop::PeerProcess first;
    std::vector<Read> read;
    if (!runFirstLife(&first, arguments, kCycloneLongerLease, c, local, reader, &keys, &read, report))
        return 1;

    interop::PeerProcess second;
    if (!second.start(arguments, cycloneConfiguration(kCycloneLongerLease))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    second.send("burst " + std::to_string(kHistory) + " " + size + " 0 " + std::to_string(kSecondLife) + " 3");
    /* Both matched for a moment: the dead one until its lease ran out. */
    int mostMatched = 0, mostAlive = 0;
    const auto secondLifeRead = [&] {
        size_t count = 0;
        for (const Read &each : read)
            count += each.valid && each.number >= kSecondLife ? 1 : 0;
        return count;
    };
    double until = now() + 30;
    while (!(secondLifeRead() >= (size_t)kHistory && second.printed("matched publication 1")) && now() < until &&
           second.poll(5)) {
        readNew(reader, &keys, &read);
        mostMatched = std::max(mostMatched, local.readerEvents.matched.load());
        mostAlive = std::max(mostAlive, local.readerEvents.alive.load());
    }
    /* The dead one goes with its lease; the successor stays, and so do the instances it wrote. */
    until = now() + kLeaseBound;
    while (!(local.readerEvents.matched == 1 && local.readerEvents.alive == 1) && now() < until && second.poll(5)) {
        readNew(reader, &keys, &read);
        mostMatched = std::max(mostMatched, local.readerEvents.matched.load());
        mostAlive = std::max(mostAlive, local.readerEvents.alive.load());
    }
    report.put("both_matched", std::to_string(mostMatched) + " " + std::to_string(mostAlive));
    /* Longer than a lease: the successor's is kept up, and nothing more comes of the dead one. */
    bool stayed = true;
    for (until = now() + 3.5; stayed && now() < until && second.poll(5);) {
        readNew(reader, &keys, &read);
        stayed = local.readerEvents.matched == 1 && local.readerEvents.alive == 1;
    }
    report.put("successor_stayed", stayed);
    second.send("burst " + std::to_string(kLater) + " " + size + " 0 " + std::to_string(kSecondLife + kHistory) + " 3");
    until = now() + 30;
    while (secondLifeRead() < (size_t)(kHistory + kLater) && now() < until && second.poll(5))
        readNew(reader, &keys, &read);
    for (until = now() + 0.3; now() < until && second.poll(5);)
        readNew(reader, &keys, &read);
    std::vector<Read> firstLife, secondLife, withoutData;
    for (const Read &each : read)
        (!each.valid ? withoutData : each.number < kSecondLife ? firstLife : secondLife).push_back(each);
    report.put("first_life", checkRead(firstLife, 0, 0, c.kept == 0));
    report.put("second_life", checkRead(secondLife, kSecondLife, kSecondLife + kHistory + kLater, true));
    report.put("without_data", std::to_string(withoutData.size()));
    report.put("instances", instances(read));
    finish(&second, &local, &lossy, report);
    report.put("leaks", std::to_string(leaksFound()));
    return 0;
}

/* Small samples of a writer keeping all, fragments of one keeping the last: the other two add little here. */
const Case kAtOnceCases[] = {
    {"SmallKeepAll", 64, 0},
    {"FragmentsKeepLast", 150000, 2},
};

class CycloneWriterRestartedAtOnce : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneWriterRestartedAtOnce, BeforeItsLeaseRanOutKeepsItsInstancesAlive)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text = runExchange("CycloneCrashRestart", [&c](int domain, Report report) {
        return cycloneWriterRestartedAtOnce(domain, c, report);
    });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"first_matched", "1"},
                       {"both_matched", "2 2"},
                       {"successor_stayed", "1"},
                       {"first_life", "ok"},
                       {"second_life", "ok"},
                       {"without_data", "0"},
                       {"instances", "cyclone-0 alive 0 new;cyclone-1 alive 0 new;cyclone-2 alive 0 new"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                       {"leaks", "0"},
                   },
                   false);
}

/*
 * A keep-last writer does not block: the reader-killed case's writer keeps all, of small or fragmented samples; a
 * write blocks longer than the test, or a moment, timing out while the stopped reader holds the history.
 */
const Case kKeepAllCases[] = {
    {"Small", 64, 0},
    {"Fragments", 150000, 0},
    {"SmallTimingOut", 64, 0, 300},
    /* The same writer with its history in a database: where it parts from the memory one shows. */
    {"SmallSqlite", 64, 0, 60000, OdbcTestDatabase::sqliteDsn},
    {"FragmentsPostgres", 150000, 0, 60000, OdbcTestDatabase::postgresDsn},
    {"SmallTimingOutSqlite", 64, 0, 300, OdbcTestDatabase::sqliteDsn},
};

class CycloneReaderCrashRestart : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneReaderCrashRestart, KilledUnblocksOurKeepAllWriterWithItsLeaseAndItsRestartGetsOurHistory)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    /* Emptied here, before the exchange's child is forked: the PostgreSQL server is the program's. */
    if (c.historyDsn != nullptr)
        ASSERT_TRUE(OdbcTestDatabase::instance().reset(c.historyDsn)) << OdbcTestDatabase::instance().postgresProblem();
    const std::string text = runExchange(
        "CycloneCrashRestart", [&c](int domain, Report report) { return cycloneReaderKilled(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"first_matched", "1"},
                       {"first_wrote", "1"},
                       {"first_took", "ok"},
                       {"blocked", "1"},
                       {"unblocked", "1"},
                       {"wrote_on", "1"},
                       {"timed_out", c.blockingMs < 1000 ? "1" : "0"},
                       {"failed_writes", "0"},
                       {"second_matched", "1"},
                       {"second_history", "ok"},
                       {"second_wrote", "1"},
                       {"second_took", "ok"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                       {"left_behind", "none"},
                       {"leaks", "0"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneCrashRestart, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, CycloneWriterRestartedAtOnce, ::testing::ValuesIn(kAtOnceCases), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, CycloneReaderCrashRestart, ::testing::ValuesIn(kKeepAllCases), caseName);

} // namespace

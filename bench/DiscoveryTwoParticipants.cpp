/*
 * Endpoint discovery at scale over UDPv4 loopback: two participants, each in
 * a process of its own, each with 100 writers and 100 readers; the time from
 * the start of both processes until each holds the other's 100 writers and
 * 100 readers (every writer and every reader matched once). Ours first, then
 * two Cyclone participants in the same run and configuration (unicast peers
 * on loopback, no multicast), the ratio printed beside.
 *
 * Side A writes topics A0..A99 and reads B0..B99, side B the other way round,
 * so that a participant's own endpoints never match each other.
 */
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "discovery/CycloneDiscoverySide.h"
#include "support/KeyedXmlType.h"

namespace {

const int kEndpoints = 100;
const double kBound = 60; /* seconds a side waits at most */
const char *const kType = "interop::Keyed";

double secondsNow()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* A domain of its own per process keeps concurrent runs from meeting each other. */
int benchDomain()
{
    return 40 + (int)(getpid() % 150);
}

std::string topicName(char side, int index)
{
    return std::string(1, side) + std::to_string(index);
}

/* ---- ours ---- */

std::atomic<int> g_matched{0};

void onPublicationMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    if (status->current_count_change > 0)
        g_matched += status->current_count_change;
}

void onSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    if (status->current_count_change > 0)
        g_matched += status->current_count_change;
}

/* One side of ours; the seconds until all of its endpoints matched, or a negative number. */
double oursSide(char side, int domain)
{
    const double started = secondsNow();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    KeyedXmlType type;
    const std::string path = "/tmp/qel-bench-keyed-" + std::to_string(getpid()) + ".xml";
    if (factory == nullptr || !type.load(path))
        return -1;
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    if (participant == nullptr || type.registerWith(participant, kType) != DDS_RETCODE_OK)
        return -1;
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    if (publisher == nullptr || subscriber == nullptr)
        return -1;
    const char other = side == 'A' ? 'B' : 'A';
    DDS_DataWriterListener writerListener = {};
    writerListener.on_publication_matched = onPublicationMatched;
    DDS_DataReaderListener readerListener = {};
    readerListener.on_subscription_matched = onSubscriptionMatched;
    for (int i = 0; i < kEndpoints; ++i) {
        DDS_Topic *written = DDS_DomainParticipant_create_topic(participant, topicName(side, i).c_str(), kType,
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *read = DDS_DomainParticipant_create_topic(participant, topicName(other, i).c_str(), kType,
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (written == nullptr || read == nullptr ||
            DDS_Publisher_create_datawriter(publisher, written, &DDS_DATAWRITER_QOS_DEFAULT, &writerListener,
                                            DDS_PUBLICATION_MATCHED_STATUS) == nullptr ||
            DDS_Subscriber_create_datareader(subscriber, &read->description, &DDS_DATAREADER_QOS_DEFAULT,
                                             &readerListener, DDS_SUBSCRIPTION_MATCHED_STATUS) == nullptr) {
            return -1;
        }
    }
    while (g_matched < 2 * kEndpoints && secondsNow() < started + kBound)
        usleep(1000);
    return g_matched >= 2 * kEndpoints ? secondsNow() - started : -1;
}

/* One Cyclone side, configured through CYCLONEDDS_URI as the parent set it. */
double cycloneSide(char side, int domain)
{
    return CycloneDiscoverySide_run(side, domain, kEndpoints, kBound);
}

/*
 * Both sides in child processes started together; the later side's seconds,
 * or a negative number when a side failed. The children end with _exit: our
 * participants are left to the process's end.
 */
double runPair(double (*side)(char, int))
{
    const int domain = benchDomain();
    int pipes[2][2];
    pid_t children[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        if (pipe(pipes[i]) != 0)
            return -1;
        children[i] = fork();
        if (children[i] == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(pipes[i][0]);
            const double seconds = side(i == 0 ? 'A' : 'B', domain);
            char text[64];
            const int length = snprintf(text, sizeof(text), "%.6f\n", seconds);
            if (write(pipes[i][1], text, (size_t)length) < 0) {
                /* the parent sees no figure */
            }
            _exit(0);
        }
        close(pipes[i][1]);
    }
    double slowest = 0;
    for (int i = 0; i < 2; ++i) {
        char text[64] = {};
        const ssize_t got = read(pipes[i][0], text, sizeof(text) - 1);
        close(pipes[i][0]);
        const double seconds = got > 0 ? atof(text) : -1;
        slowest = seconds < 0 || slowest < 0 ? -1 : (seconds > slowest ? seconds : slowest);
        int status = 0;
        waitpid(children[i], &status, 0);
    }
    return slowest;
}

void BM_DiscoverHundredWritersAndReaders(benchmark::State &state)
{
    setenv("CYCLONEDDS_URI",
           "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
           "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
           "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>",
           1);
    double ours = 0;
    double cyclone = 0;
    for (auto _ : state) {
        ours = runPair(oursSide);
        cyclone = runPair(cycloneSide);
        state.SetIterationTime(ours > 0 ? ours : 0);
    }
    if (ours <= 0) {
        state.SkipWithError("our participants did not discover each other's endpoints in time");
        return;
    }
    state.counters["ours_ms"] = ours * 1e3;
    if (cyclone > 0) {
        state.counters["cyclone_ms"] = cyclone * 1e3;
        state.counters["ratio_to_cyclone"] = ours / cyclone;
    } else {
        state.SetLabel("Cyclone figure unavailable");
    }
}

} // namespace

BENCHMARK(BM_DiscoverHundredWritersAndReaders)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

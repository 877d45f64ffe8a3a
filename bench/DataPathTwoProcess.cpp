/*
 * Our DDS writer to our DDS reader in two processes, as an application runs
 * them: a participant made by the factory with the default discovery, the
 * predefined octets type, a writer and a reader created on their publisher
 * and subscriber, samples written with write and taken in the reader's
 * data-available listener. Best effort and reliable; 12 B, 1 KiB and
 * 64 KiB; UDPv4 loopback and shared memory. For each case:
 *   - throughput: the writer writes as fast as it can for a few seconds; the
 *     reader counts what it took (samples/s between its first and last
 *     sample) and what the sequence numbers in the payload say it lost;
 *   - one-way latency: half a ping-pong's round trip, median and 99th
 *     percentile; both processes answer from their listeners, as ddsperf's
 *     ping and pong do; measured in turns with ddsperf's (--rounds, 3 by
 *     default), each side's figure its median round's;
 *   - the writer process's malloc calls per write over the steady loop.
 * For the small sizes, throughput also with batching writers (up to 32 KiB
 * of samples a message, as ddsperf packs many samples to a datagram) and
 * with asynchronous writers (write hands the sample to the publisher's
 * thread, which packs what is pending into its messages; keep-all, so that
 * no queued sample is replaced before it leaves). Both
 * processes ask for 4 MiB UDP receive buffers and 16 MiB shared-memory
 * queues of 256 messages.
 * The same run starts Cyclone DDS's ddsperf (pub/sub, ping/pong, two
 * processes over loopback) on the same sizes and prints each ratio.
 * With Cyclone DDS built beside, also ours to Cyclone and back: our pub role
 * to a Cyclone reader (CycloneDataPathPeer.c, sub) and our ping role to a
 * Cyclone process answering from its listener (pong), best effort and
 * reliable, 12 B and 1 KiB, UDPv4, unbatched (Cyclone does not take our
 * batches), our side's octets registered under the name of the IDL twin
 * Final::Octets. Their ratios are against the same ddsperf figures as the
 * ours-to-ours rows'.
 *
 * A plain program printing a table: `bench_DataPathTwoProcess [--seconds S]
 * [--roundtrips N] [--rounds N] [--smoke] [--only WORD[,WORD...]]
 * [--no-ddsperf] [--no-batch] [--no-async]`. --smoke runs a few hundred
 * samples of the 12-byte cases only. --only keeps the cases having every word it lists
 * (udp, shm, be, rel, 12, 1024, 65536, batch, async, single, cyclone):
 * `--only udp,12`, `--only cyclone`. The other process is this program again
 * with a role as its first argument, or the Cyclone peer program.
 */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MallocCallCounter.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "log/Log.h"

#ifdef QEL_PROFILE_GENERATE
/* The profiling runtime writes its profile at exit(), which _exit skips. */
extern "C" int __llvm_profile_write_file(void);
#endif

namespace {

/* Every process of the bench ends here: without its destructors (the participants go with the process). */
[[noreturn]] void endProcess(int status)
{
#ifdef QEL_PROFILE_GENERATE
    __llvm_profile_write_file();
#endif
    _exit(status);
}

const char *const kRole = "--role";
const char *const kDataTopic = "DataPathThroughput";
const char *const kPingTopic = "DataPathPing";
const char *const kPongTopic = "DataPathPong";
/* The payload's first eight octets carry the sample's number (and a ping's send time beside it). */
const int kHeader = 16;
/* Samples a reliable writer keeps until its reader acknowledges them. */
const int kReliableHistory = 1024;
/*
 * A batching reliable writer's history: a batch of 32 KiB holds some 900 samples of 12 B, so 1024 would leave about
 * one batch in flight and the writer waiting for each acknowledgement.
 */
const int kBatchedReliableHistory = 8192;
/* Cyclone's processes, ddsperf and the peer alike: UDPv4 over loopback, unicast to a peer there. */
const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>";

#ifdef QEL_CYCLONE_DATAPATH_PEER
const char *const kCyclonePeer = QEL_CYCLONE_DATAPATH_PEER;
#else
const char *const kCyclonePeer = nullptr;
#endif
/* Each process's UDP receive buffer: a burst of batches finds room, as ddsperf's larger default buffer gives it. */
const char *const kReceiveBufferSize = "4194304";
/*
 * The shared-memory queue of each port: the default 1 MiB holds 16 fragments of a 64 KiB sample, so a reliable writer
 * overflows it and waits for repairs. 16 MiB and 256 messages hold what the UDP socket's buffer holds.
 */
const char *const kSharedMemoryQueueSize = "16777216";
const char *const kSharedMemoryQueueMessages = "256";
/*
 * The shared-memory transport's largest message: the default 64 KiB splits a 64 KiB sample in two, and a best-effort
 * writer that overruns its reader then fills the queue with halves (every slot the reader frees takes the writer's
 * next message, so both halves of one sample seldom get in). Shared memory has no datagram limit to keep to.
 */
const char *const kSharedMemoryMessageSize = "131072";

/* Log lines go to standard error: standard output carries the table and the roles' reports. */
void logToStandardError()
{
    QELLog_setPrintFunction([](const char *line) -> int {
        if (line != nullptr && write(2, line, strlen(line)) < 0) {
            return -1;
        }
        return 0;
    });
}

double now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

struct Case {
    bool sharedMemory;
    bool reliable;
    int size;
    bool batched; /* several samples to a message: throughput only */
    bool cyclone; /* the listening process (sub, pong) is Cyclone's */
    bool asynchronous; /* write hands the sample to the publisher's thread: throughput only */
};

std::string transportName(bool sharedMemory)
{
    return sharedMemory ? "SHMEM" : "UDPv4";
}

/* ---- one process's participant, writer and reader ---- */

std::atomic<int> g_writerMatched{0};
std::atomic<int> g_readerMatched{0};

void onPublicationMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    g_writerMatched = status->current_count;
}

void onSubscriptionMatched(void *, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    g_readerMatched = status->current_count;
}

struct Node {
    bool sharedMemoryOnly = false;
    const char *typeName = "DDS::Octets";
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    std::vector<DDS_Topic *> topics;
    /* The default write parameters, set up at the first write: a write that fills in no identity leaves them be. */
    DDS_WriteParams_t writeParams;
    bool writeParamsReady = false;

    /* size: the largest sample the case writes; the octets type is bounded to it (2048 at least, the default). */
    bool start(int domain, bool sharedMemory, int size, const char *octetsTypeName)
    {
        sharedMemoryOnly = sharedMemory;
        typeName = octetsTypeName;
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        /* Discovery over UDPv4 loopback in both cases; with shared memory the user data goes through it. */
        qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4 | (sharedMemory ? DDS_TRANSPORTBUILTIN_SHMEM : 0u);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "lo", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.ignore_loopback_interface",
                                                 "0", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.recv_socket_buffer_size",
                                                 kReceiveBufferSize, DDS_BOOLEAN_FALSE);
        if (sharedMemory) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.shmem.builtin.receive_buffer_size",
                                                     kSharedMemoryQueueSize, DDS_BOOLEAN_FALSE);
            DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                     "dds.transport.shmem.builtin.received_message_count_max",
                                                     kSharedMemoryQueueMessages, DDS_BOOLEAN_FALSE);
            DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                     "dds.transport.shmem.builtin.parent.message_size_max",
                                                     kSharedMemoryMessageSize, DDS_BOOLEAN_FALSE);
        }
        const std::string bound = std::to_string(std::max(2048, size));
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.octets.max_size", bound.c_str(),
                                                 DDS_BOOLEAN_FALSE);
        DDS_StringSeq_from_delimited_string(
            &qos.discovery.initial_peers,
            sharedMemory ? "builtin.udpv4://127.0.0.1,builtin.shmem://" : "builtin.udpv4://127.0.0.1", ',');
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        if (participant == nullptr || DDS_OctetsTypeSupport_register_type(participant, typeName) != DDS_RETCODE_OK)
            return false;
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        return publisher != nullptr && subscriber != nullptr;
    }

    DDS_Topic *topic(const char *name)
    {
        DDS_Topic *made =
            DDS_DomainParticipant_create_topic(participant, name, typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (made != nullptr)
            topics.push_back(made);
        return made;
    }

    /*
     * Keep-all and blocking when reliable (no sample dropped by the writer); keep-last 1 when best effort alone. An
     * asynchronous writer keeps all, bounded as a reliable one: keep-last would replace samples queued for its thread.
     * Ping and pong keep their last sample only, reliable or not, as ddsperf's do: a sample is written only once the
     * one before it came back, so none is replaced unsent, and the latency rows compare the same QoS.
     */
    bool createWriter(const char *topicName, bool reliable, int size, bool batched = false, bool asynchronous = false,
                      bool lastOnly = false)
    {
        DDS_Topic *t = topic(topicName);
        if (t == nullptr)
            return false;
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        /* A batching writer keeps all it batched: keep-last would replace samples waiting in the open batch. */
        qos.history.kind =
            !lastOnly && (reliable || batched || asynchronous) ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        if (asynchronous) {
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
            qos.resource_limits.max_samples = kReliableHistory;
            qos.resource_limits.max_samples_per_instance = kReliableHistory;
            qos.resource_limits.initial_samples = kReliableHistory;
        }
        if (reliable) {
            /* A bounded history, as an application sizes it: a full one blocks the writer until readers acknowledge. */
            const int history = batched ? kBatchedReliableHistory : kReliableHistory;
            qos.resource_limits.max_samples = history;
            qos.resource_limits.max_samples_per_instance = history;
            qos.resource_limits.initial_samples = history;
            /* Heartbeats at a pace that keeps a blocked writer moving: the defaults (3 s) suit a quiet system. */
            qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 10000000u};
            qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 1000000u};
            qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 1000000u};
            /*
             * At that pace the default ten unanswered heartbeats are 10 ms: a reader process kept off the processors
             * that long on a loaded machine would be declared inactive, and the writer would go on without it (the
             * reader then sees gaps). A reader is never given up here.
             */
            qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
            /*
             * Ping and pong keep the watermarks of the built-in reliable profiles (25 and 10), as a latency
             * application does. At the defaults (1 and 0) each sample, acknowledged before the next is written,
             * switches the writer to its fast heartbeat and back, and each switch sends a heartbeat at once: a
             * round trip of 64 KiB samples then carries two more heartbeats and acknowledgements each way. A
             * throughput writer keeps the defaults: those heartbeats are what free a batching writer's history.
             */
            if (lastOnly) {
                qos.protocol.rtps_reliable_writer.high_watermark = 25;
                qos.protocol.rtps_reliable_writer.low_watermark = 10;
            }
            /* A sample larger than a datagram goes in fragments, which a reliable writer sends from its own thread. */
            if (size > 60000)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        }
        if (batched) {
            /* Samples gathered up to 32 KiB a message; a lone last batch leaves within a millisecond. */
            qos.batch.enable = DDS_BOOLEAN_TRUE;
            qos.batch.max_data_bytes = 32768;
            qos.batch.max_samples = DDS_LENGTH_UNLIMITED;
            qos.batch.max_flush_delay = {0, 1000000u};
        }
        /* Offered on shared memory alone, the samples travel there and not over UDPv4 as well. */
        if (sharedMemoryOnly)
            DDS_StringSeq_from_delimited_string(&qos.transport_selection.enabled_transports, "builtin.shmem", ',');
        DDS_DataWriterListener listener = {};
        listener.on_publication_matched = onPublicationMatched;
        writer = DDS_Publisher_create_datawriter(publisher, t, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return writer != nullptr;
    }

    bool createReader(const char *topicName, bool reliable, void (*onData)(void *, DDS_DataReader *),
                      bool lastOnly = false)
    {
        DDS_Topic *t = topic(topicName);
        if (t == nullptr)
            return false;
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        qos.history.kind = lastOnly ? DDS_KEEP_LAST_HISTORY_QOS : DDS_KEEP_ALL_HISTORY_QOS;
        qos.history.depth = 1;
        qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
        /* Every heartbeat answered at once: the defaults wait up to 0.5 s and ignore heartbeats for 62.5 ms after. */
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.heartbeat_suppression_duration = {0, 0u};
        if (sharedMemoryOnly)
            DDS_StringSeq_from_delimited_string(&qos.transport_selection.enabled_transports, "builtin.shmem", ',');
        DDS_DataReaderListener listener = {};
        listener.on_subscription_matched = onSubscriptionMatched;
        listener.on_data_available = onData;
        reader = DDS_Subscriber_create_datareader(subscriber, &t->description, &qos, &listener,
                                                  DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_DATA_AVAILABLE_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return reader != nullptr;
    }

    void tidy()
    {
        if (participant == nullptr)
            return;
        if (publisher != nullptr) {
            DDS_Publisher_delete_contained_entities(publisher);
            DDS_DomainParticipant_delete_publisher(participant, publisher);
        }
        if (subscriber != nullptr) {
            DDS_Subscriber_delete_contained_entities(subscriber);
            DDS_DomainParticipant_delete_subscriber(participant, subscriber);
        }
        for (DDS_Topic *each : topics)
            DDS_DomainParticipant_delete_topic(participant, each);
        DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        participant = nullptr;
        if (writeParamsReady) {
            DDS_WriteParams_t_finalize(&writeParams);
            writeParamsReady = false;
        }
    }

    bool write(const unsigned char *payload, int size)
    {
        /* The write only reads the octets. */
        DDS_Octets sample = {size, const_cast<unsigned char *>(payload)};
        if (!writeParamsReady) {
            DDS_WriteParams_t_initialize(&writeParams);
            writeParamsReady = true;
        }
        return DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &writeParams) == DDS_RETCODE_OK;
    }

    /*
     * The samples the reader holds, taken by loan; each octet sequence handed to visit. Until the reader is empty,
     * or (once) one take of what a take gives: the ping's listener takes once, as ddsperf's does, since a second
     * take finds nothing after its one pong and would only delay the next ping (a later pong calls the listener
     * again). A take gives at most the reader's samples-per-read, so a reader of batches takes until empty.
     */
    template <typename Visit>
    void take(Visit visit, bool once = false)
    {
        for (;;) {
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **received = nullptr;
            DDS_Long count = 0;
            if (DDS_DataReader_read_or_take_untypedI(
                    reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_Octets), -1,
                    DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
                return;
            }
            for (DDS_Long i = 0; i < count; ++i) {
                const DDS_Octets *sample = static_cast<const DDS_Octets *>(received[i]);
                if (DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data && sample != nullptr)
                    visit(sample);
            }
            DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
            if (once || count == 0)
                return;
        }
    }
};

uint64_t payloadNumber(const DDS_Octets *sample)
{
    uint64_t number = 0;
    if (sample->length >= 8)
        memcpy(&number, sample->value, 8);
    return number;
}

/* ---- the roles, each a process of its own: sub, pub, pong, ping ---- */

Node g_node;
std::mutex g_lock;
uint64_t g_received = 0;
uint64_t g_first = UINT64_MAX;
uint64_t g_last = 0;
double g_firstAt = 0;
double g_lastAt = 0;

/* The counts' lock is taken inside the take, after the reader's own: the listener runs with that one held. */
void countSamples(void *, DDS_DataReader *)
{
    g_node.take([](const DDS_Octets *sample) {
        std::lock_guard<std::mutex> hold(g_lock);
        const uint64_t number = payloadNumber(sample);
        const double at = now();
        if (g_received == 0)
            g_firstAt = at;
        g_lastAt = at;
        ++g_received;
        g_first = std::min(g_first, number);
        g_last = std::max(g_last, number);
    });
}

/* Each ping goes back as it was taken, straight from the reader's loan (the write serializes it), as ddsperf's pong does. */
void answerPings(void *, DDS_DataReader *)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_node.take([](const DDS_Octets *sample) { g_node.write(sample->value, sample->length); });
}

/*
 * The ping side runs from its pong listener, as the answering side does: a pong's arrival is timed there and the
 * next ping written at once, so a round trip wakes one thread in each process, as ddsperf's does.
 */
struct PingRun {
    std::vector<unsigned char> payload;
    std::vector<double> halves;
    uint64_t total = 0; /* pings to send, warm-up included */
    uint64_t warmUp = 0;
    uint64_t sent = 0; /* the last ping's number */
    double sentAt = 0;
    double progressAt = 0;
    int size = 0;
};
PingRun g_ping;
std::condition_variable g_pingDone;

/* With g_lock held. */
void sendNextPing()
{
    const uint64_t number = ++g_ping.sent;
    memcpy(g_ping.payload.data(), &number, 8);
    g_ping.sentAt = now();
    g_ping.progressAt = g_ping.sentAt;
    g_node.write(g_ping.payload.data(), g_ping.size);
}

void takePongs(void *, DDS_DataReader *)
{
    uint64_t latest = 0;
    g_node.take([&latest](const DDS_Octets *sample) { latest = std::max(latest, payloadNumber(sample)); }, true);
    const double back = now();
    std::lock_guard<std::mutex> hold(g_lock);
    /* A pong of an earlier ping (answered after its time-out) is no round trip of the current one. */
    if (latest == 0 || latest != g_ping.sent || g_ping.sent > g_ping.total)
        return;
    if (g_ping.sent > g_ping.warmUp)
        g_ping.halves.push_back((back - g_ping.sentAt) / 2 * 1e6);
    if (g_ping.sent < g_ping.total)
        sendNextPing();
    else {
        g_ping.sent = g_ping.total + 1; /* done: later pongs are ignored */
        g_pingDone.notify_one();
    }
}

/* Reads one command line from the orchestrator; false at the end of its input. */
bool readCommand(std::string *line)
{
    line->clear();
    char c = 0;
    for (;;) {
        const ssize_t got = read(0, &c, 1);
        if (got <= 0)
            return false;
        if (c == '\n')
            return true;
        line->push_back(c);
    }
}

/* Writes as fast as it can for milliseconds (or count samples, when not 0); prints what it wrote. */
void publish(int size, long milliseconds, long count)
{
    std::vector<unsigned char> payload((size_t)std::max(size, kHeader), 0x5a);
    uint64_t number = 0;
    /* A warm-up: pools and queues reach their steady size before the counted loop. */
    for (int i = 0; i < 2000 && (count == 0 || i < count / 4); ++i) {
        ++number;
        memcpy(payload.data(), &number, 8);
        g_node.write(payload.data(), size);
    }
    const unsigned long mallocsBefore = g_mallocCalls;
    const double end = now() + (double)milliseconds / 1e3;
    long written = 0;
    long failed = 0;
    for (;;) {
        for (int i = 0; i < 256; ++i) {
            ++number;
            memcpy(payload.data(), &number, 8);
            const bool wrote = g_node.write(payload.data(), size);
            failed += wrote ? 0 : 1;
            ++written;
            if (count != 0 && written >= count)
                break;
            /* A write that timed out has used up max_blocking_time: the deadline may be past already. */
            if (!wrote && now() >= end)
                break;
        }
        if ((count != 0 && written >= count) || (count == 0 && now() >= end))
            break;
    }
    const unsigned long mallocs = g_mallocCalls - mallocsBefore;
    printf("wrote %ld mallocs %lu failed %ld\n", written, mallocs, failed);
}

/* Round trips driven from the pong listener; a ping lost (best effort) is sent again after a second, five times at most. */
void ping(int size, int roundtrips)
{
    std::unique_lock<std::mutex> hold(g_lock);
    g_ping.payload.assign((size_t)std::max(size, kHeader), 0x5a);
    g_ping.size = size;
    g_ping.halves.clear();
    g_ping.halves.reserve((size_t)roundtrips);
    g_ping.warmUp = (uint64_t)std::max(10, roundtrips / 10);
    g_ping.total = (uint64_t)roundtrips + g_ping.warmUp;
    g_ping.sent = 0;
    sendNextPing();
    int timeouts = 0;
    while (g_ping.sent <= g_ping.total && timeouts < 5) {
        if (g_pingDone.wait_for(hold, std::chrono::milliseconds(200), [] { return g_ping.sent > g_ping.total; }))
            break;
        if (now() - g_ping.progressAt >= 1.0) {
            ++timeouts;
            sendNextPing();
        }
    }
    const size_t count = g_ping.halves.size();
    if (count < (size_t)roundtrips / 2) {
        printf("latency failed after %zu\n", count);
        return;
    }
    std::vector<double> halves = g_ping.halves;
    std::sort(halves.begin(), halves.end());
    printf("latency median %.3f p99 %.3f count %zu\n", halves[count / 2], halves[std::min(count - 1, count * 99 / 100)],
           count);
}

/*
 * argv: role (sub, pub, pong, ping), transport ("udp"/"shm"), reliable (bits: 1 reliable, 2 batched, 4 the peer is
 * Cyclone's, 8 asynchronous), domain, size, and for pub the milliseconds and the sample count (0: none), for ping the
 * round trips.
 * Each prints "matched" once its endpoints matched, waits for "go" (pub, ping) and then "stop", and reports on
 * standard output.
 */
int runRole(int argc, char **argv)
{
    const std::string role = argv[0];
    const bool sharedMemory = strcmp(argv[1], "shm") == 0;
    const bool reliable = (atoi(argv[2]) & 1) != 0;
    const bool batched = (atoi(argv[2]) & 2) != 0;
    /* Cyclone's peer has the octets as its final IDL twin: the same bytes under XCDR1, under that type's name. */
    const bool cyclonePeer = (atoi(argv[2]) & 4) != 0;
    const bool asynchronous = (atoi(argv[2]) & 8) != 0;
    const int domain = atoi(argv[3]);
    const int size = argc > 4 ? atoi(argv[4]) : 12;
    const long amount = argc > 5 ? atol(argv[5]) : 0;
    const long count = argc > 6 ? atol(argv[6]) : 0;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    DDS_DomainParticipantFactory_get_instance();
    logToStandardError();
    if (!g_node.start(domain, sharedMemory, size, cyclonePeer ? "Final::Octets" : "DDS::Octets")) {
        printf("failed participant\n");
        return 1;
    }
    /* The participant's logger, started with it, prints to standard output again. */
    logToStandardError();
    bool made = false;
    bool needsWriter = true, needsReader = true;
    if (role == "sub") {
        made = g_node.createReader(kDataTopic, reliable, countSamples);
        needsWriter = false;
    } else if (role == "pub") {
        made = g_node.createWriter(kDataTopic, reliable, size, batched, asynchronous);
        needsReader = false;
    } else if (role == "pong") {
        made = g_node.createWriter(kPongTopic, reliable, size, /*batched*/ false, /*asynchronous*/ false,
                                   /*lastOnly*/ true) &&
               g_node.createReader(kPingTopic, reliable, answerPings, /*lastOnly*/ true);
    } else if (role == "ping") {
        made = g_node.createWriter(kPingTopic, reliable, size, /*batched*/ false, /*asynchronous*/ false,
                                   /*lastOnly*/ true) &&
               g_node.createReader(kPongTopic, reliable, takePongs, /*lastOnly*/ true);
    }
    if (!made) {
        printf("failed endpoints\n");
        return 1;
    }
    const double until = now() + 20;
    while ((needsReader && g_readerMatched < 1) || (needsWriter && g_writerMatched < 1)) {
        if (now() > until) {
            printf("failed matching\n");
            return 1;
        }
        usleep(1000);
    }
    printf("matched\n");
    std::string command;
    while (readCommand(&command) && command != "stop") {
        if (command == "go" && role == "pub")
            publish(size, amount, count);
        else if (command == "go" && role == "ping")
            ping(size, (int)amount);
    }
    if (role == "sub") {
        std::lock_guard<std::mutex> hold(g_lock);
        printf("received %llu first %llu last %llu seconds %.6f\n", (unsigned long long)g_received,
               (unsigned long long)(g_received ? g_first : 0), (unsigned long long)g_last, g_lastAt - g_firstAt);
    }
    fflush(stdout);
    /* Deleted, not left to the process's end: a shared-memory port's segment outlives a process that does not. */
    g_node.tidy();
    endProcess(0);
}

/* ---- the orchestrating process ---- */

struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;

    /* This program with a role, or (program not null) Cyclone's peer program with its configuration. */
    bool start(const std::vector<std::string> &arguments, const char *program = nullptr)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char *> argv;
            static char self[] = "/proc/self/exe";
            argv.push_back(program != nullptr ? const_cast<char *>(program) : self);
            if (program == nullptr)
                argv.push_back(const_cast<char *>(kRole));
            else
                setenv("CYCLONEDDS_URI", kCycloneConfiguration, 1);
            for (const std::string &each : arguments)
                argv.push_back(const_cast<char *>(each.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
        return pid > 0;
    }
    /* The next line within seconds; empty when none came. */
    std::string line(double seconds)
    {
        const double until = now() + seconds;
        for (;;) {
            const size_t newline = pending.find('\n');
            if (newline != std::string::npos) {
                std::string out = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                return out;
            }
            const double left = until - now();
            if (left <= 0)
                return "";
            pollfd p = {output, POLLIN, 0};
            if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = read(output, buffer, sizeof(buffer));
            if (got <= 0)
                return "";
            pending.append(buffer, (size_t)got);
        }
    }
    void send(const char *text) const
    {
        if (write(input, text, strlen(text)) < 0) {
            /* gone: its output says so */
        }
    }
    void stop()
    {
        if (pid <= 0)
            return;
        close(input);
        const double until = now() + 5;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(10000);
        }
        close(output);
        pid = -1;
    }
};

/* Each case gets a domain of its own: a run never matches a previous case's late leftovers. */
int g_domain = 0;
int nextDomain()
{
    g_domain = g_domain >= 200 ? 10 : g_domain + 1;
    return g_domain;
}

struct Throughput {
    bool ok = false;
    double samplesPerSecond = 0;
    uint64_t received = 0;
    uint64_t lost = 0;
    double allocationsPerWrite = -1;
    long timedOut = 0;
    uint64_t malformed = 0; /* samples whose octets were not those written (Cyclone's reader checks them) */
};

struct Latency {
    bool ok = false;
    double medianUs = 0;
    double p99Us = 0;
};

/*
 * Starts the two roles of a case (the first Cyclone's peer program when the case says so) and waits until both say
 * their endpoints matched.
 */
bool startPair(Child *first, Child *second, const char *firstRole, const char *secondRole, const Case &c,
               const std::string &size, const std::string &amount, const std::string &count)
{
    const std::string domain = std::to_string(nextDomain());
    const std::string transport = c.sharedMemory ? "shm" : "udp";
    const std::string reliable =
        std::to_string((c.reliable ? 1 : 0) | (c.batched ? 2 : 0) | (c.cyclone ? 4 : 0) | (c.asynchronous ? 8 : 0));
    const bool firstStarted = c.cyclone ? first->start({firstRole, c.reliable ? "1" : "0", domain, size}, kCyclonePeer)
                                        : first->start({firstRole, transport, reliable, domain, size, amount, count});
    if (!firstStarted || !second->start({secondRole, transport, reliable, domain, size, amount, count}))
        return false;
    const std::string a = first->line(30);
    const std::string b = second->line(30);
    if (a != "matched" || b != "matched") {
        fprintf(stderr, "%s/%s %s: no match (%s | %s)\n", firstRole, secondRole, transport.c_str(), a.c_str(),
                b.c_str());
        return false;
    }
    return true;
}

/* A publisher process to a subscriber process; the publisher writes for seconds (or count samples). */
Throughput ourThroughput(const Case &c, double seconds, long count)
{
    Throughput result;
    Child sub, pub;
    const long milliseconds = (long)(seconds * 1000);
    if (!startPair(&sub, &pub, "sub", "pub", c, std::to_string(c.size), std::to_string(milliseconds),
                   std::to_string(count))) {
        pub.stop();
        sub.stop();
        return result;
    }
    pub.send("go\n");
    const std::string wrote = pub.line(seconds + 60);
    /* The reader's last samples land, and a reliable writer repairs what was lost. */
    usleep(c.reliable ? 500000 : 200000);
    sub.send("stop\n");
    const std::string report = sub.line(10);
    pub.send("stop\n");
    pub.stop();
    sub.stop();
    long written = 0, failed = 0;
    unsigned long mallocs = 0;
    unsigned long long received = 0, first = 0, last = 0;
    double span = 0;
    if (sscanf(wrote.c_str(), "wrote %ld mallocs %lu failed %ld", &written, &mallocs, &failed) != 3 ||
        sscanf(report.c_str(), "received %llu first %llu last %llu seconds %lf", &received, &first, &last, &span) !=
            4) {
        fprintf(stderr, "throughput: no report (%s | %s)\n", wrote.c_str(), report.c_str());
        return result;
    }
    /* A write that timed out blocked for max_blocking_time: the rate is still what the reader received. */
    result.ok = received > 0;
    result.timedOut = failed;
    result.received = received;
    const uint64_t expected = last >= first ? last - first + 1 : 0;
    result.lost = expected > received ? expected - received : 0;
    unsigned long long malformed = 0;
    const char *malformedAt = strstr(report.c_str(), " malformed ");
    if (malformedAt != nullptr && sscanf(malformedAt, " malformed %llu", &malformed) == 1)
        result.malformed = malformed;
    result.samplesPerSecond = span > 0 ? (double)received / span : 0;
    result.allocationsPerWrite = written > 0 ? (double)mallocs / (double)written : -1;
    return result;
}

Latency ourLatency(const Case &c, int roundtrips)
{
    Latency result;
    Child pong, pinger;
    if (!startPair(&pong, &pinger, "pong", "ping", c, std::to_string(c.size), std::to_string(roundtrips), "0")) {
        pinger.stop();
        pong.stop();
        return result;
    }
    pinger.send("go\n");
    const std::string report = pinger.line(roundtrips + 60.0);
    pinger.send("stop\n");
    pong.send("stop\n");
    pinger.stop();
    pong.stop();
    size_t count = 0;
    if (sscanf(report.c_str(), "latency median %lf p99 %lf count %zu", &result.medianUs, &result.p99Us, &count) != 3) {
        fprintf(stderr, "latency: no report (%s)\n", report.c_str());
        return result;
    }
    result.ok = true;
    return result;
}

/* ---- ddsperf, two processes over loopback ---- */

bool g_haveDdsperf = false;

/* Starts "ddsperf ARGS" with its output to a pipe. */
FILE *startDdsperf(const std::string &arguments, pid_t *pid)
{
    int fromChild[2];
    if (pipe(fromChild) != 0)
        return nullptr;
    *pid = fork();
    if (*pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fromChild[1], 1);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2);
        close(fromChild[0]);
        setenv("CYCLONEDDS_URI", kCycloneConfiguration, 1);
        execl("/bin/sh", "sh", "-c", ("exec ddsperf " + arguments).c_str(), (char *)nullptr);
        _exit(127);
    }
    close(fromChild[1]);
    return fdopen(fromChild[0], "r");
}

void waitDdsperf(pid_t pid, FILE *output)
{
    if (output != nullptr)
        fclose(output);
    /* No process was started: waiting on or killing -1 would reach every process of ours. */
    if (pid <= 0)
        return;
    int status = 0;
    const double until = now() + 5;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        usleep(10000);
    }
}

/* The listening ddsperf (sub, pong) and, a moment later, the sending one (pub, ping) on a domain of their own. */
struct DdsperfPair {
    FILE *listener = nullptr;
    pid_t listenerPid = -1;
    FILE *sender = nullptr;
    pid_t senderPid = -1;
};

DdsperfPair startDdsperfPair(const Case &c, int seconds, const char *listenerMode, const char *senderMode)
{
    DdsperfPair pair;
    const std::string common = "-i " + std::to_string(nextDomain()) + (c.reliable ? "" : " -u") + " -D ";
    const int duration = seconds + 2;
    pair.listener = startDdsperf(common + std::to_string(duration + 1) + " " + listenerMode, &pair.listenerPid);
    if (pair.listener == nullptr)
        return pair;
    usleep(300000);
    pair.sender = startDdsperf(common + std::to_string(duration) + " " + senderMode + " size " + std::to_string(c.size),
                               &pair.senderPid);
    return pair;
}

/* The subscriber's per-second "rate X kS/s" reports after the first, averaged; lost from its last total. */
Throughput ddsperfThroughput(const Case &c, int seconds)
{
    Throughput result;
    const DdsperfPair pair = startDdsperfPair(c, seconds, "sub", "pub");
    FILE *sub = pair.listener;
    if (sub == nullptr)
        return result;
    char line[1024];
    std::vector<double> rates;
    unsigned long long total = 0, lost = 0;
    while (sub != nullptr && fgets(line, sizeof(line), sub) != nullptr) {
        const char *rate = strstr(line, " rate ");
        const char *totalAt = strstr(line, " total ");
        if (rate == nullptr || totalAt == nullptr)
            continue;
        double value = 0;
        if (sscanf(rate, " rate %lf kS/s", &value) == 1 && value > 0)
            rates.push_back(value * 1e3);
        sscanf(totalAt, " total %llu lost %llu", &total, &lost);
    }
    waitDdsperf(pair.senderPid, pair.sender);
    waitDdsperf(pair.listenerPid, nullptr);
    if (sub != nullptr)
        fclose(sub);
    /* The first second holds discovery, the last may be cut short. */
    if (rates.size() >= 3) {
        rates.erase(rates.begin());
        rates.pop_back();
    }
    if (rates.empty())
        return result;
    double sum = 0;
    for (double each : rates)
        sum += each;
    result.ok = true;
    result.samplesPerSecond = sum / (double)rates.size();
    result.received = total;
    result.lost = lost;
    return result;
}

/*
 * ping's per-second "50% Xus ... 99% Yus" reports are already one-way figures, half of each round trip (measured
 * here on the wire: a median ping-to-ping period of 29 us beside a reported median of 14 us), as ours are. The median
 * of the per-second medians and the largest 99th percentile after the first second.
 */
Latency ddsperfLatency(const Case &c, int seconds)
{
    Latency result;
    const DdsperfPair pair = startDdsperfPair(c, seconds, "pong", "ping");
    if (pair.listener == nullptr)
        return result;
    FILE *ping = pair.sender;
    char line[1024];
    std::vector<double> medians, p99s;
    while (ping != nullptr && fgets(line, sizeof(line), ping) != nullptr) {
        const char *median = strstr(line, " 50% ");
        const char *p99 = strstr(line, " 99% ");
        double m = 0, p = 0;
        if (median != nullptr && p99 != nullptr && sscanf(median, " 50%% %lfus", &m) == 1 &&
            sscanf(p99, " 99%% %lfus", &p) == 1) {
            medians.push_back(m);
            p99s.push_back(p);
        }
    }
    waitDdsperf(pair.senderPid, nullptr);
    if (ping != nullptr)
        fclose(ping);
    waitDdsperf(pair.listenerPid, pair.listener);
    if (medians.size() >= 2) {
        medians.erase(medians.begin());
        p99s.erase(p99s.begin());
    }
    if (medians.empty())
        return result;
    std::sort(medians.begin(), medians.end());
    result.ok = true;
    result.medianUs = medians[medians.size() / 2];
    result.p99Us = *std::max_element(p99s.begin(), p99s.end());
    return result;
}

/* The median round's median and 99th percentile; failed when any round failed. */
Latency medianOfRounds(std::vector<Latency> rounds)
{
    Latency result;
    if (rounds.empty() || std::any_of(rounds.begin(), rounds.end(), [](const Latency &each) { return !each.ok; }))
        return result;
    std::vector<double> medians, p99s;
    for (const Latency &each : rounds) {
        medians.push_back(each.medianUs);
        p99s.push_back(each.p99Us);
    }
    std::sort(medians.begin(), medians.end());
    std::sort(p99s.begin(), p99s.end());
    result.ok = true;
    result.medianUs = medians[medians.size() / 2];
    result.p99Us = p99s[p99s.size() / 2];
    return result;
}

/* ---- the table ---- */

std::string sizeName(int size)
{
    return size >= 1024 ? std::to_string(size / 1024) + " KiB" : std::to_string(size) + " B";
}

/* The issues whose benchmark items a row answers. */
std::string issuesOf(const Case &c, bool latency)
{
    std::string issues;
    if (!c.sharedMemory && c.size == 12 && !c.batched && !c.cyclone && !c.asynchronous) {
        if (!c.reliable && !latency)
            issues = "59 61 ";
        if (c.reliable || latency)
            issues = "61 68 ";
    }
    return issues + "72";
}

void printRow(const std::string &name, const std::string &issues, const std::string &ours, const std::string &theirs,
              const std::string &ratio, const std::string &extra)
{
    printf("%-53s %-12s %14s %14s %8s  %s\n", name.c_str(), issues.c_str(), ours.c_str(), theirs.c_str(), ratio.c_str(),
           extra.c_str());
}

std::string format(const char *pattern, double value)
{
    char text[64];
    snprintf(text, sizeof(text), pattern, value);
    return text;
}

int orchestrate(int argc, char **argv)
{
    double seconds = 3;
    int roundtrips = 20000;
    int rounds = 3;
    bool smoke = false;
    bool withDdsperf = true;
    bool withBatches = true;
    bool withAsynchronous = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds" && i + 1 < argc)
            seconds = atof(argv[++i]);
        else if (option == "--roundtrips" && i + 1 < argc)
            roundtrips = atoi(argv[++i]);
        else if (option == "--rounds" && i + 1 < argc)
            rounds = std::max(1, atoi(argv[++i]));
        else if (option == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (option == "--smoke")
            smoke = true;
        else if (option == "--no-ddsperf")
            withDdsperf = false;
        else if (option == "--no-batch")
            withBatches = false;
        else if (option == "--no-async")
            withAsynchronous = false;
        else {
            fprintf(stderr,
                    "usage: %s [--seconds S] [--roundtrips N] [--rounds N] [--smoke] [--only WORD[,WORD...]] "
                    "[--no-ddsperf] [--no-batch] [--no-async]\n",
                    argv[0]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    g_domain = 10 + (int)(getpid() % 150);
    g_haveDdsperf = withDdsperf && !smoke && system("command -v ddsperf >/dev/null 2>&1") == 0;
    std::vector<Case> cases;
    for (bool sharedMemory : {false, true}) {
        for (bool reliable : {false, true}) {
            for (int size : {12, 1024, 65536}) {
                if (smoke && size != 12)
                    continue;
                for (int kind = 0; kind < 4; ++kind) {
                    /*
                     * kind 0: ours to ours; 1: the same batched; 2: ours to Cyclone, unbatched over UDPv4; 3: ours
                     * to ours with an asynchronous writer (a reliable 64 KiB one is asynchronous in kind 0 already).
                     */
                    const bool batched = kind == 1;
                    const bool cyclone = kind == 2;
                    const bool asynchronous = kind == 3;
                    if (batched && (size > 1024 || !withBatches))
                        continue;
                    if (asynchronous && (size > 1024 || !withAsynchronous))
                        continue;
                    if (cyclone && (kCyclonePeer == nullptr || sharedMemory || size > 1024))
                        continue;
                    const Case c = {sharedMemory, reliable, size, batched, cyclone, asynchronous};
                    const char *const kindWord = batched ? "batch" : asynchronous ? "async" : "single";
                    /* Every comma-separated word of --only names a property the case must have. */
                    bool wanted = true;
                    for (size_t at = 0; wanted && at <= only.size() && !only.empty();) {
                        size_t comma = only.find(',', at);
                        if (comma == std::string::npos)
                            comma = only.size();
                        const std::string word = only.substr(at, comma - at);
                        wanted = word == (sharedMemory ? "shm" : "udp") || word == (reliable ? "rel" : "be") ||
                                 word == std::to_string(size) || word == kindWord || (cyclone && word == "cyclone");
                        at = comma + 1;
                    }
                    if (!wanted)
                        continue;
                    cases.push_back(c);
                }
            }
        }
    }
    FILE *load = fopen("/proc/loadavg", "r");
    char loadText[128] = "?";
    if (load != nullptr) {
        if (fgets(loadText, sizeof(loadText), load) == nullptr)
            loadText[0] = 0;
        fclose(load);
    }
    printf("build: %s\n", QEL_BENCH_BUILD);
    printf("load at start: %s", loadText);
    printf("ddsperf: %s\n", g_haveDdsperf ? "two processes over loopback, same sizes" : "not run");
    printf("ours to Cyclone: %s\n", kCyclonePeer != nullptr ? "our pub/ping to a Cyclone sub/pong" : "peer not built");
    printRow("case", "issues", "ours", "ddsperf", "ratio", "");
    int failures = 0;
    std::map<std::pair<bool, int>, Throughput> ddsperfThroughputs;
    std::map<std::pair<bool, int>, std::vector<Latency>> ddsperfLatencies;
    for (const Case &c : cases) {
        const std::string lead = std::string(c.reliable ? "reliable" : "best effort") + " " + sizeName(c.size) + " " +
                                 transportName(c.sharedMemory) + (c.batched ? " batched" : "") +
                                 (c.asynchronous ? " async" : "") + (c.cyclone ? " to Cyclone" : "");
        const Throughput ours = ourThroughput(c, seconds, smoke ? 300 : 0);
        /* ddsperf's figures for a reliability and size, measured once: the batched and Cyclone rows share them. */
        const std::pair<bool, int> anchor(c.reliable, c.size);
        Throughput theirs;
        if (g_haveDdsperf && !c.sharedMemory) {
            if (ddsperfThroughputs.count(anchor) == 0)
                ddsperfThroughputs[anchor] = ddsperfThroughput(c, (int)(seconds + 0.5) + 1);
            theirs = ddsperfThroughputs[anchor];
        }
        /* A reliable reader that missed a sample, or any that took octets other than those written, is a fault. */
        failures += ours.ok && !(c.reliable && ours.lost != 0) && ours.malformed == 0 ? 0 : 1;
        printRow(lead + " samples/s", issuesOf(c, false), ours.ok ? format("%.0f", ours.samplesPerSecond) : "failed",
                 theirs.ok ? format("%.0f", theirs.samplesPerSecond) : "-",
                 ours.ok && theirs.ok ? format("%.2f", ours.samplesPerSecond / theirs.samplesPerSecond) : "-",
                 ours.ok ? "received " + std::to_string(ours.received) + " lost " + std::to_string(ours.lost) +
                               format(" allocs/write %.2f", ours.allocationsPerWrite) +
                               (ours.timedOut != 0 ? " writes timed out " + std::to_string(ours.timedOut) : "") +
                               (ours.malformed != 0 ? " malformed " + std::to_string(ours.malformed) : "") +
                               (theirs.ok ? " | ddsperf lost " + std::to_string(theirs.lost) : "")
                         : "");
        if (c.batched || c.asynchronous)
            continue; /* a batch waits for company; an asynchronous writer's thread is measured for throughput */
        /*
         * The host's speed drifts by a fifth within minutes: ours and ddsperf's are measured in turns, and each side's
         * figure is the median of its rounds. The rows sharing an anchor add its rounds to those already taken.
         */
        std::vector<Latency> ourRounds;
        const bool anchored = g_haveDdsperf && !c.sharedMemory;
        for (int round = 0; round < (smoke ? 1 : rounds); ++round) {
            ourRounds.push_back(ourLatency(c, smoke ? 200 : roundtrips));
            if (anchored)
                ddsperfLatencies[anchor].push_back(ddsperfLatency(c, (int)(seconds + 0.5) + 1));
        }
        const Latency ourLat = medianOfRounds(ourRounds);
        const Latency theirLat = anchored ? medianOfRounds(ddsperfLatencies[anchor]) : Latency();
        failures += ourLat.ok ? 0 : 1;
        /* Latency ratio: theirs over ours, so that >= 1.0 means at the peer's speed or better, as for throughput. */
        printRow(lead + " one-way latency us", issuesOf(c, true),
                 ourLat.ok ? format("%.1f", ourLat.medianUs) : "failed",
                 theirLat.ok ? format("%.1f", theirLat.medianUs) : "-",
                 ourLat.ok && theirLat.ok ? format("%.2f", theirLat.medianUs / ourLat.medianUs) : "-",
                 ourLat.ok ? format("p99 %.1f", ourLat.p99Us) +
                                 (theirLat.ok ? format(" | ddsperf p99 %.1f", theirLat.p99Us) : "")
                           : "");
    }
    load = fopen("/proc/loadavg", "r");
    if (load != nullptr) {
        if (fgets(loadText, sizeof(loadText), load) == nullptr)
            loadText[0] = 0;
        fclose(load);
    }
    printf("load at end: %s", loadText);
    printf("ratio: ours / ddsperf for samples/s, ddsperf / ours for latency: 1.00 or more is at the peer's speed\n");
    fflush(stdout);
    endProcess(failures == 0 ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 6 && strcmp(argv[1], kRole) == 0)
        return runRole(argc - 2, argv + 2);
    return orchestrate(argc, argv);
}

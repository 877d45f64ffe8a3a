/*
 * Cyclone DDS's side of the data-path benchmark's "ours to Cyclone" rows, a
 * program of its own (its names and ours share the DDS_ prefix): a participant
 * of the given domain, configured through CYCLONEDDS_URI, with endpoints of
 * Final::Octets on the benchmark's topics, answering our processes as our own
 * roles do.
 *
 *   CycloneDataPathPeer sub|pong RELIABLE DOMAIN SIZE
 *
 * sub: a reader of the throughput topic counting the samples it takes in its
 * data-available listener (the payload's first eight octets carry the sample's
 * number, the others are 0x5a) and those that are not SIZE such octets; pong: a
 * reader of the ping topic whose listener writes each sample back on the pong
 * topic. RELIABLE 1: reliable (writes block up to 10 s), 0: best effort; the
 * reader keeps all, the writer its last sample. All volatile. Standard output:
 * "matched" once the endpoints matched; on "stop" or the end of standard input,
 * sub prints "received N first F last L seconds S malformed M" (S from the
 * first sample taken to the last) and the program ends.
 */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "dds/dds.h"

#include "BuiltinTypes.h"

#define TAKE_AT_ONCE 64

static const char *const kDataTopic = "DataPathThroughput";
static const char *const kPingTopic = "DataPathPing";
static const char *const kPongTopic = "DataPathPong";

static double secondsNow(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static uint64_t numberOf(const Final_Octets *sample)
{
    uint64_t number = 0;
    if (sample->value._length >= 8)
        memcpy(&number, sample->value._buffer, 8);
    return number;
}

/* The listener runs on a receive thread of Cyclone's; the report is printed from the main thread. */
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static uint64_t g_received = 0;
static uint64_t g_first = UINT64_MAX;
static uint64_t g_last = 0;
static double g_firstAt = 0;
static double g_lastAt = 0;
static uint64_t g_malformed = 0;
static uint32_t g_size = 0;
static dds_entity_t g_pongWriter = 0;

/* The octets our writer sends: SIZE of them, 0x5a after the number. */
static int wellFormed(const Final_Octets *sample)
{
    if (sample->value._length != g_size)
        return 0;
    for (uint32_t i = 8; i < sample->value._length; ++i) {
        if (sample->value._buffer[i] != 0x5a)
            return 0;
    }
    return 1;
}

/* Takes what the reader holds, a batch at a time, handing each batch to its handler before the loan goes back. */
static void takeAll(dds_entity_t reader, void (*handle)(void **samples, const dds_sample_info_t *infos, int32_t count))
{
    void *samples[TAKE_AT_ONCE];
    dds_sample_info_t infos[TAKE_AT_ONCE];
    for (;;) {
        memset(samples, 0, sizeof(samples));
        const int32_t count = dds_take(reader, samples, infos, TAKE_AT_ONCE, TAKE_AT_ONCE);
        if (count <= 0)
            return;
        handle(samples, infos, count);
        dds_return_loan(reader, samples, count);
    }
}

static void countBatch(void **samples, const dds_sample_info_t *infos, int32_t count)
{
    const double at = secondsNow();
    pthread_mutex_lock(&g_lock);
    for (int32_t i = 0; i < count; ++i) {
        if (!infos[i].valid_data)
            continue;
        const uint64_t number = numberOf(samples[i]);
        if (g_received == 0)
            g_firstAt = at;
        g_lastAt = at;
        ++g_received;
        g_first = number < g_first ? number : g_first;
        g_last = number > g_last ? number : g_last;
        g_malformed += wellFormed(samples[i]) ? 0 : 1;
    }
    pthread_mutex_unlock(&g_lock);
}

static void answerBatch(void **samples, const dds_sample_info_t *infos, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (infos[i].valid_data && dds_write(g_pongWriter, samples[i]) != DDS_RETCODE_OK)
            fprintf(stderr, "pong: write failed\n");
    }
}

static void countSamples(dds_entity_t reader, void *unused)
{
    (void)unused;
    takeAll(reader, countBatch);
}

static void answerPings(dds_entity_t reader, void *unused)
{
    (void)unused;
    takeAll(reader, answerBatch);
}

static int matched(dds_entity_t reader, dds_entity_t writer)
{
    dds_subscription_matched_status_t requested;
    if (dds_get_subscription_matched_status(reader, &requested) != DDS_RETCODE_OK || requested.current_count < 1)
        return 0;
    dds_publication_matched_status_t offered;
    return writer == 0 ||
           (dds_get_publication_matched_status(writer, &offered) == DDS_RETCODE_OK && offered.current_count >= 1);
}

int main(int argc, char **argv)
{
    if (argc != 5 || (strcmp(argv[1], "sub") != 0 && strcmp(argv[1], "pong") != 0) || atoi(argv[4]) < 8) {
        fprintf(stderr, "usage: %s sub|pong RELIABLE DOMAIN SIZE (8 at least)\n", argv[0]);
        return 2;
    }
    g_size = (uint32_t)atoi(argv[4]);
    const int sub = strcmp(argv[1], "sub") == 0;
    const int reliable = atoi(argv[2]) != 0;
    setvbuf(stdout, NULL, _IOLBF, 0);
    const dds_entity_t participant = dds_create_participant((dds_domainid_t)atoi(argv[3]), NULL, NULL);
    if (participant < 0) {
        printf("failed participant %s\n", dds_strretcode(participant));
        return 1;
    }
    dds_qos_t *readerQos = dds_create_qos();
    dds_qos_t *writerQos = dds_create_qos();
    dds_qset_reliability(readerQos, reliable ? DDS_RELIABILITY_RELIABLE : DDS_RELIABILITY_BEST_EFFORT, DDS_SECS(10));
    dds_qset_reliability(writerQos, reliable ? DDS_RELIABILITY_RELIABLE : DDS_RELIABILITY_BEST_EFFORT, DDS_SECS(10));
    dds_qset_history(readerQos, DDS_HISTORY_KEEP_ALL, 0);
    /*
     * The pong writer keeps its last sample only, reliable too. A keep-all one holds each 1 KiB pong until a
     * heartbeat asks for the acknowledgement (our reader answers then, not before), and once some 50 are held its
     * write blocks in the listener, on the receive thread that would take the acknowledgement freeing it: the round
     * trips stop for max_blocking_time. Between two ddsperf processes no acknowledgement passes at all. Nothing is
     * lost by it: the next ping, hence the next pong, comes only after this pong arrived.
     */
    dds_qset_history(writerQos, DDS_HISTORY_KEEP_LAST, 1);
    dds_qset_durability(readerQos, DDS_DURABILITY_VOLATILE);
    dds_qset_durability(writerQos, DDS_DURABILITY_VOLATILE);
    dds_listener_t *listener = dds_create_listener(NULL);
    dds_lset_data_available(listener, sub ? countSamples : answerPings);
    dds_entity_t reader = -1;
    dds_entity_t writer = 0;
    if (sub) {
        const dds_entity_t topic = dds_create_topic(participant, &Final_Octets_desc, kDataTopic, NULL, NULL);
        reader = dds_create_reader(participant, topic, readerQos, listener);
    } else {
        const dds_entity_t pingTopic = dds_create_topic(participant, &Final_Octets_desc, kPingTopic, NULL, NULL);
        const dds_entity_t pongTopic = dds_create_topic(participant, &Final_Octets_desc, kPongTopic, NULL, NULL);
        /* The writer first: the listener may run as soon as the reader exists. */
        g_pongWriter = writer = dds_create_writer(participant, pongTopic, writerQos, NULL);
        reader = writer < 0 ? writer : dds_create_reader(participant, pingTopic, readerQos, listener);
    }
    dds_delete_listener(listener);
    dds_delete_qos(readerQos);
    dds_delete_qos(writerQos);
    if (reader < 0 || writer < 0) {
        printf("failed endpoints %s\n", dds_strretcode(reader < 0 ? reader : writer));
        return 1;
    }
    const double until = secondsNow() + 20;
    while (!matched(reader, writer)) {
        if (secondsNow() > until) {
            printf("failed matching\n");
            return 1;
        }
        usleep(1000);
    }
    printf("matched\n");
    char line[64];
    while (fgets(line, sizeof(line), stdin) != NULL && strcmp(line, "stop\n") != 0) {
    }
    if (sub) {
        pthread_mutex_lock(&g_lock);
        printf("received %llu first %llu last %llu seconds %.6f malformed %llu\n", (unsigned long long)g_received,
               (unsigned long long)(g_received ? g_first : 0), (unsigned long long)g_last, g_lastAt - g_firstAt,
               (unsigned long long)g_malformed);
        pthread_mutex_unlock(&g_lock);
    }
    /* The participant is left to the process's end, as our roles leave theirs: a run measures, it does not tidy. */
    fflush(stdout);
    _exit(0);
}

/*
 * The Cyclone side of the instance model runs, a program of its own: a
 * participant of domain argv[1] (configured through CYCLONEDDS_URI) with a
 * reader of Final::KeyedOctets on topic argv[2] and two writers on topic
 * argv[3], all reliable and volatile, ignoring their own participant. Writer 0
 * is made at the start, writer 1 when asked. The reader keeps all samples, or
 * the last n of each instance with "depth=<n>"; "keep-instances" makes writers
 * that do not dispose the instances they unregister.
 *
 * Instances are named by their keys "key-<k>"; the keys "mark-<w>" are writer
 * w's markers, which the program uses to know that what a writer sent before
 * has arrived and leaves out of what it prints.
 *
 * Standard input, a command a line:
 *   write <w> <k> <n>      writer w writes the number n (8 octets of the tests' pattern) under key-<k>
 *   dispose <w> <k>        writer w disposes key-<k>
 *   unregister <w> <k>     writer w unregisters key-<k>
 *   create <w> | delete <w>
 *   acked <w>              waits up to 10 s for every reader to acknowledge writer w: "acked <w> 1|0"
 *   await <w> <n>          waits up to 10 s for marker n of the other side's writer w: "arrived <w> 1|0"
 *   read|take <sample mask> <view mask> <instance mask>
 *                          (the masks as the DDS states: read 1, not read 2; new 1, not new 2; alive 1, disposed 2,
 *                          no writers 4): a line "sample <key> <number>|- <sample> <view> <instance> <disposed
 *                          generations> <no-writers generations> <sample rank> <generation rank> <absolute
 *                          generation rank>" for each sample, then "done"
 *   read-instance|take-instance <k> <sample mask> <view mask> <instance mask>
 *                          the same of the instance of key-<k> only (just "done" when the reader holds none)
 *   quit
 * Standard output besides: "writer <w> matched <count>" and "reader matched <count>" whenever one changes,
 * "failed <command> <return code>" for a command Cyclone refused, and "bye" at the end. It ends after 300 s on its
 * own.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "dds/dds.h"

#include "BuiltinTypes.h"
#include "CyclonePeerSupport.h"

enum { Peer_writers = 2, Peer_most = 1024 };

struct Peer {
    dds_entity_t participant;
    dds_entity_t writerTopic;
    dds_qos_t *writerQos;
    dds_entity_t writers[Peer_writers];
    dds_entity_t reader;
    uint32_t lastMarker[Peer_writers];    /* the highest marker number seen of the other side's writer, + 1 */
    int32_t writersMatched[Peer_writers]; /* as last printed */
    int32_t readerMatched;
};

static uint8_t patternOctet(uint32_t number, uint32_t at)
{
    if (at < 4)
        return (uint8_t)(number >> (8 * at));
    return (uint8_t)(number * 31u + at * 7u);
}

/* The number a valid sample carries; -1 when its octets are off the pattern. */
static long numberOf(const Final_KeyedOctets *sample)
{
    const uint32_t length = sample->value._length;
    const uint8_t *octets = sample->value._buffer;
    if (length < 4)
        return -1;
    uint32_t number = 0;
    for (uint32_t at = 0; at < 4; ++at)
        number |= (uint32_t)octets[at] << (8 * at);
    for (uint32_t at = 0; at < length; ++at) {
        if (octets[at] != patternOctet(number, at))
            return -1;
    }
    return (long)number;
}

/* A marker seen: "mark-<w>" with data. */
static void noteMarker(struct Peer *self, const Final_KeyedOctets *sample, int valid)
{
    int w = -1;
    if (!valid || sample->key == NULL || sscanf(sample->key, "mark-%d", &w) != 1 || w < 0 || w >= Peer_writers)
        return;
    const long number = numberOf(sample);
    if (number >= 0 && (uint32_t)number + 1u > self->lastMarker[w])
        self->lastMarker[w] = (uint32_t)number + 1u;
}

static uint32_t cycloneMask(unsigned sample, unsigned view, unsigned instance)
{
    uint32_t mask = 0;
    mask |= (sample & 1u) ? DDS_READ_SAMPLE_STATE : 0;
    mask |= (sample & 2u) ? DDS_NOT_READ_SAMPLE_STATE : 0;
    mask |= (view & 1u) ? DDS_NEW_VIEW_STATE : 0;
    mask |= (view & 2u) ? DDS_NOT_NEW_VIEW_STATE : 0;
    mask |= (instance & 1u) ? DDS_ALIVE_INSTANCE_STATE : 0;
    mask |= (instance & 2u) ? DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE : 0;
    mask |= (instance & 4u) ? DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE : 0;
    return mask;
}

/* Of every instance, or of the one of key-<k> when k is not negative (nothing when the reader holds none). */
static void readOrTake(struct Peer *self, int take, int k, unsigned sample, unsigned view, unsigned instance)
{
    static void *samples[Peer_most];
    static dds_sample_info_t infos[Peer_most];
    /* An empty category would mean any state to Cyclone: none is asked for then, and none is given. */
    if ((sample & 3u) == 0 || (view & 3u) == 0 || (instance & 7u) == 0) {
        printf("done\n");
        return;
    }
    memset(samples, 0, sizeof(samples));
    const uint32_t mask = cycloneMask(sample, view, instance);
    dds_instance_handle_t handle = DDS_HANDLE_NIL;
    if (k >= 0) {
        char key[16];
        snprintf(key, sizeof(key), "key-%d", k);
        Final_KeyedOctets holder;
        memset(&holder, 0, sizeof(holder));
        holder.key = key;
        handle = dds_lookup_instance(self->reader, &holder);
        if (handle == DDS_HANDLE_NIL) {
            printf("done\n");
            return;
        }
    }
    int32_t count;
    if (k >= 0)
        count = take ? dds_take_instance_mask(self->reader, samples, infos, Peer_most, Peer_most, handle, mask)
                     : dds_read_instance_mask(self->reader, samples, infos, Peer_most, Peer_most, handle, mask);
    else
        count = take ? dds_take_mask(self->reader, samples, infos, Peer_most, Peer_most, mask)
                     : dds_read_mask(self->reader, samples, infos, Peer_most, Peer_most, mask);
    if (count < 0) {
        printf("failed %s %d\n", take ? "take" : "read", (int)count);
        printf("done\n");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Final_KeyedOctets *one = samples[i];
        const dds_sample_info_t *info = &infos[i];
        noteMarker(self, one, info->valid_data);
        if (one->key != NULL && strncmp(one->key, "mark-", 5) == 0)
            continue;
        char number[16] = "-";
        if (info->valid_data)
            snprintf(number, sizeof(number), "%ld", numberOf(one));
        printf("sample %s %s %d %d %d %u %u %u %u %u\n", one->key != NULL ? one->key : "?", number,
               info->sample_state == DDS_SST_READ ? 1 : 2, info->view_state == DDS_VST_NEW ? 1 : 2,
               info->instance_state == DDS_IST_ALIVE                ? 1
               : info->instance_state == DDS_IST_NOT_ALIVE_DISPOSED ? 2
                                                                    : 4,
               (unsigned)info->disposed_generation_count, (unsigned)info->no_writers_generation_count,
               (unsigned)info->sample_rank, (unsigned)info->generation_rank, (unsigned)info->absolute_generation_rank);
    }
    if (count > 0)
        dds_return_loan(self->reader, samples, count);
    printf("done\n");
}

/* Takes what the reader holds of the marker instance of writer w, noting its numbers. */
static void takeMarkers(struct Peer *self, int w)
{
    char key[16];
    snprintf(key, sizeof(key), "mark-%d", w);
    Final_KeyedOctets holder;
    memset(&holder, 0, sizeof(holder));
    holder.key = key;
    const dds_instance_handle_t instance = dds_lookup_instance(self->reader, &holder);
    if (instance == DDS_HANDLE_NIL)
        return;
    static void *samples[Peer_most];
    static dds_sample_info_t infos[Peer_most];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take_instance(self->reader, samples, infos, Peer_most, Peer_most, instance)) > 0) {
        for (int32_t i = 0; i < count; ++i)
            noteMarker(self, samples[i], infos[i].valid_data);
        dds_return_loan(self->reader, samples, count);
        memset(samples, 0, sizeof(samples));
    }
}

static void awaitMarker(struct Peer *self, int w, uint32_t number)
{
    const dds_time_t until = dds_time() + DDS_SECS(10);
    while (self->lastMarker[w] <= number && dds_time() < until) {
        takeMarkers(self, w);
        if (self->lastMarker[w] <= number)
            dds_sleepfor(DDS_MSECS(1));
    }
    printf("arrived %d %d\n", w, self->lastMarker[w] > number);
}

static int writeOne(dds_entity_t writer, int k, uint32_t number, int kind)
{
    char key[16];
    uint8_t octets[8];
    snprintf(key, sizeof(key), "key-%d", k);
    for (uint32_t at = 0; at < sizeof(octets); ++at)
        octets[at] = patternOctet(number, at);
    Final_KeyedOctets sample;
    memset(&sample, 0, sizeof(sample));
    sample.key = key;
    if (kind == 0) {
        sample.value._length = (uint32_t)sizeof(octets);
        sample.value._maximum = (uint32_t)sizeof(octets);
        sample.value._buffer = octets;
        return dds_write(writer, &sample);
    }
    return kind == 1 ? dds_dispose(writer, &sample) : dds_unregister_instance(writer, &sample);
}

static int handleCommand(const char *line, const void *context)
{
    struct Peer *self = (struct Peer *)context;
    int w = 0, k = 0;
    unsigned n = 0, sample = 0, view = 0, instance = 0;
    int rc = 0;
    if (strcmp(line, "quit") == 0)
        return 0;
    if (sscanf(line, "write %d %d %u", &w, &k, &n) == 3 && w >= 0 && w < Peer_writers)
        rc = writeOne(self->writers[w], k, n, 0);
    else if (sscanf(line, "dispose %d %d", &w, &k) == 2 && w >= 0 && w < Peer_writers)
        rc = writeOne(self->writers[w], k, 0, 1);
    else if (sscanf(line, "unregister %d %d", &w, &k) == 2 && w >= 0 && w < Peer_writers)
        rc = writeOne(self->writers[w], k, 0, 2);
    else if (sscanf(line, "create %d", &w) == 1 && w >= 0 && w < Peer_writers && self->writers[w] <= 0) {
        self->writers[w] = dds_create_writer(self->participant, self->writerTopic, self->writerQos, NULL);
        rc = self->writers[w] < 0 ? (int)self->writers[w] : 0;
    } else if (sscanf(line, "delete %d", &w) == 1 && w >= 0 && w < Peer_writers && self->writers[w] > 0) {
        rc = dds_delete(self->writers[w]);
        self->writers[w] = 0;
        /* Said at once: a writer made again before the next report would otherwise show the old count unchanged. */
        if (self->writersMatched[w] != 0)
            printf("writer %d matched 0\n", w);
        self->writersMatched[w] = 0;
    } else if (sscanf(line, "acked %d", &w) == 1 && w >= 0 && w < Peer_writers)
        printf("acked %d %d\n", w, dds_wait_for_acks(self->writers[w], DDS_SECS(10)) == DDS_RETCODE_OK);
    else if (sscanf(line, "await %d %u", &w, &n) == 2 && w >= 0 && w < Peer_writers)
        awaitMarker(self, w, n);
    else if (sscanf(line, "read %u %u %u", &sample, &view, &instance) == 3)
        readOrTake(self, 0, -1, sample, view, instance);
    else if (sscanf(line, "take %u %u %u", &sample, &view, &instance) == 3)
        readOrTake(self, 1, -1, sample, view, instance);
    else if (sscanf(line, "read-instance %d %u %u %u", &k, &sample, &view, &instance) == 4 && k >= 0)
        readOrTake(self, 0, k, sample, view, instance);
    else if (sscanf(line, "take-instance %d %u %u %u", &k, &sample, &view, &instance) == 4 && k >= 0)
        readOrTake(self, 1, k, sample, view, instance);
    else
        rc = -1;
    if (rc < 0)
        printf("failed %s %d\n", line, rc);
    return 1;
}

/* Per writer, not the one writer and reader of PeerSupport_reportMatched: writers come and go here. */
static void reportMatches(struct Peer *self)
{
    int32_t *writersMatched = self->writersMatched;
    int32_t *readerMatched = &self->readerMatched;
    for (int w = 0; w < Peer_writers; ++w) {
        dds_publication_matched_status_t offered;
        const int32_t count =
            self->writers[w] > 0 && dds_get_publication_matched_status(self->writers[w], &offered) == DDS_RETCODE_OK
                ? (int32_t)offered.current_count
                : 0;
        if (count != writersMatched[w]) {
            writersMatched[w] = count;
            printf("writer %d matched %d\n", w, (int)count);
        }
    }
    dds_subscription_matched_status_t requested;
    if (dds_get_subscription_matched_status(self->reader, &requested) == DDS_RETCODE_OK &&
        (int32_t)requested.current_count != *readerMatched) {
        *readerMatched = (int32_t)requested.current_count;
        printf("reader matched %d\n", (int)*readerMatched);
    }
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <domain> <reader topic> <writer topic> [depth=<n>] [keep-instances]\n", argv[0]);
        return 2;
    }
    int depth = 0, keepInstances = 0;
    for (int i = 4; i < argc; ++i) {
        if (strncmp(argv[i], "depth=", 6) == 0 && atoi(argv[i] + 6) > 0)
            depth = atoi(argv[i] + 6);
        else if (strcmp(argv[i], "keep-instances") == 0)
            keepInstances = 1;
        else {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    struct Peer self;
    memset(&self, 0, sizeof(self));
    self.participant = PeerSupport_createParticipant(argv[1]);
    if (self.participant < 0)
        return 1;
    const dds_entity_t topic = dds_create_topic(self.participant, &Final_KeyedOctets_desc, argv[2], NULL, NULL);
    self.writerTopic = dds_create_topic(self.participant, &Final_KeyedOctets_desc, argv[3], NULL, NULL);
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    if (depth > 0)
        dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, depth);
    else
        dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    self.reader = dds_create_reader(self.participant, topic, qos, NULL);
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    if (keepInstances)
        dds_qset_writer_data_lifecycle(qos, false);
    self.writerQos = qos;
    self.writers[0] = dds_create_writer(self.participant, self.writerTopic, qos, NULL);
    if (topic < 0 || self.writerTopic < 0 || self.writers[0] < 0 || self.reader < 0) {
        fprintf(stderr, "could not create the entities\n");
        dds_delete(self.participant);
        return 1;
    }
    (void)PeerSupport_reportMatched;
    struct PeerSupportCommands commands = {{0}, 0};
    const time_t end = time(NULL) + 300;
    do {
        reportMatches(&self);
    } while (time(NULL) < end && PeerSupport_readCommands(&commands, 5, handleCommand, &self));
    dds_delete(self.participant);
    dds_delete_qos(qos);
    printf("bye\n");
    return 0;
}

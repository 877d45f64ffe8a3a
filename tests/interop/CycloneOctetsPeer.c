/*
 * The Cyclone side of the keyed-octets exchanges (fragmented samples, and
 * history for late joiners), a program of its own: a participant of domain
 * argv[1] (configured through CYCLONEDDS_URI) with a reader of
 * Final::KeyedOctets on topic argv[2] and a writer on topic argv[3], both
 * reliable, keep all and volatile, ignoring their own participant. Options
 * after them: "best-effort"; "durable", transient local, with a writer that
 * keeps the last two samples of each instance.
 *
 * A sample's value carries its number in its first four octets (little
 * endian) and then octet j = number * 31 + j * 7, as the test's samples do.
 *
 * Standard output, one line each, flushed at once:
 *   matched publication|subscription <current count>     (whenever it changes)
 *   took <key> <number> <length> ok|bad                    (bad: an octet off the pattern)
 *   wrote <number after the burst's last>
 *   bye
 * Standard input: "burst <count> <size> [<pause> [<first> [<keys>]]]" writes
 * count samples of size octets, numbered from first (0), number n under the
 * key "cyclone-<n % keys>" (3 keys), pause milliseconds apart; "quit" or the
 * end of input deletes the participant and ends the program. It also ends
 * after 300 s on its own.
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

static uint8_t patternOctet(uint32_t number, uint32_t at)
{
    if (at < 4)
        return (uint8_t)(number >> (8 * at));
    return (uint8_t)(number * 31u + at * 7u);
}

static void reportSamples(dds_entity_t reader)
{
    void *samples[8];
    dds_sample_info_t infos[8];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(reader, samples, infos, 8, 8)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            const Final_KeyedOctets *sample = samples[i];
            if (!infos[i].valid_data)
                continue;
            const uint32_t length = sample->value._length;
            const uint8_t *octets = sample->value._buffer;
            uint32_t number = 0;
            for (uint32_t at = 0; at < 4 && at < length; ++at)
                number |= (uint32_t)octets[at] << (8 * at);
            int whole = length >= 4;
            for (uint32_t at = 0; whole && at < length; ++at)
                whole = octets[at] == patternOctet(number, at);
            printf("took %s %u %u %s\n", sample->key != NULL ? sample->key : "-", number, length, whole ? "ok" : "bad");
        }
        dds_return_loan(reader, samples, count);
    }
}

static void writeBurst(dds_entity_t writer, int count, int size, int pause, int first, int keys)
{
    uint8_t *octets = malloc(size > 0 ? (size_t)size : 1u);
    if (octets == NULL) {
        printf("write failed\n");
        return;
    }
    for (int i = first; i < first + count; ++i) {
        char key[32];
        snprintf(key, sizeof(key), "cyclone-%d", i % keys);
        for (int at = 0; at < size; ++at)
            octets[at] = patternOctet((uint32_t)i, (uint32_t)at);
        Final_KeyedOctets sample;
        memset(&sample, 0, sizeof(sample));
        sample.key = key;
        sample.value._length = (uint32_t)size;
        sample.value._maximum = (uint32_t)size;
        sample.value._buffer = octets;
        if (dds_write(writer, &sample) != DDS_RETCODE_OK)
            printf("write failed\n");
        if (pause > 0)
            usleep((useconds_t)pause * 1000u);
    }
    free(octets);
    printf("wrote %d\n", first + count);
}

/* One line of standard input; 0 on "quit". */
static int handleCommand(const char *line, const void *context)
{
    const dds_entity_t writer = *(const dds_entity_t *)context;
    int count = 0, size = 0, pause = 0, first = 0, keys = 3;
    if (strcmp(line, "quit") == 0)
        return 0;
    if (sscanf(line, "burst %d %d %d %d %d", &count, &size, &pause, &first, &keys) >= 2 && size >= 4 && keys > 0)
        writeBurst(writer, count, size, pause, first, keys);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <domain> <reader topic> <writer topic> [best-effort] [durable]\n", argv[0]);
        return 2;
    }
    int bestEffort = 0, durable = 0;
    for (int i = 4; i < argc; ++i) {
        bestEffort = bestEffort || strcmp(argv[i], "best-effort") == 0;
        durable = durable || strcmp(argv[i], "durable") == 0;
    }
    const dds_entity_t participant = PeerSupport_createParticipant(argv[1]);
    if (participant < 0)
        return 1;
    const dds_entity_t topic = dds_create_topic(participant, &Final_KeyedOctets_desc, argv[2], NULL, NULL);
    const dds_entity_t writerTopic = dds_create_topic(participant, &Final_KeyedOctets_desc, argv[3], NULL, NULL);
    dds_qos_t *qos = dds_create_qos();
    if (bestEffort)
        dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
    else
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_durability(qos, durable ? DDS_DURABILITY_TRANSIENT_LOCAL : DDS_DURABILITY_VOLATILE);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, NULL);
    /*
     * A durable writer's history is what a late reader is given: the last two samples of each instance. Cyclone
     * gives a late reader what its durability service's history keeps (the last one by default), so that keeps two
     * as well.
     */
    if (durable) {
        dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, 2);
        dds_qset_durability_service(qos, 0, DDS_HISTORY_KEEP_LAST, 2, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED,
                                    DDS_LENGTH_UNLIMITED);
    }
    const dds_entity_t writer = dds_create_writer(participant, writerTopic, qos, NULL);
    dds_delete_qos(qos);
    if (topic < 0 || writerTopic < 0 || writer < 0 || reader < 0) {
        fprintf(stderr, "could not create the entities\n");
        dds_delete(participant);
        return 1;
    }

    struct PeerSupportCommands commands = {{0}, 0};
    const time_t end = time(NULL) + 300;
    int32_t publicationsMatched = 0, subscriptionsMatched = 0;
    do {
        reportSamples(reader);
        PeerSupport_reportMatched(writer, reader, &publicationsMatched, &subscriptionsMatched);
    } while (time(NULL) < end && PeerSupport_readCommands(&commands, 20, handleCommand, &writer));
    dds_delete(participant);
    printf("bye\n");
    return 0;
}

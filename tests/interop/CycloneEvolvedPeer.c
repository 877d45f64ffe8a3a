/*
 * Cyclone's side of the type-evolution exchanges, a program of its own: a
 * participant of domain argv[1] (configured through CYCLONEDDS_URI) with, for
 * each type of Evolved.idl (Grown, Shrunk, Shuffled, Sparse, Nest), a reader on
 * the topic "Evo<type>" and a writer on "Evo<type>Back". Every writer and
 * reader is reliable, keeps all, is transient local and uses the XCDR2 data
 * representation only; every endpoint ignores its own participant. With argv[2] "force" the readers force type
 * validation (their type consistency otherwise at Cyclone's defaults).
 *
 * Standard output, one line each, flushed at once:
 *   sample <type> <id> <members...> <instance handle>   a sample, the members as "write" gives them
 *   matched <type> <publication|subscription> <count>    whenever a count changes
 *   bye
 * Standard input: "write <type> <id> <values...>" writes a sample, the values of the members after the key in
 * this order: Grown a b, Shrunk a, Shuffled a b c, Sparse a c ("-" for an absent c), Nest inner.x inner.y t; "quit" or the end of input
 * deletes the participant and ends the program. It also ends after 300 s on its own.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "dds/dds.h"

#include "CyclonePeerSupport.h"
#include "Evolved.h"

enum { kTypes = 5 };

static const char *const kNames[kTypes] = {"Grown", "Shrunk", "Shuffled", "Sparse", "Nest"};

struct Peer {
    dds_entity_t participant;
    dds_entity_t readers[kTypes];
    dds_entity_t writers[kTypes];
    int32_t matched[kTypes][2];
};

static const dds_topic_descriptor_t *descriptorOf(int type)
{
    switch (type) {
    case 0:
        return &xevo_Grown_desc;
    case 1:
        return &xevo_Shrunk_desc;
    case 2:
        return &xevo_Shuffled_desc;
    case 4:
        return &xevo_Nest_desc;
    default:
        return &xevo_Sparse_desc;
    }
}

static void printSample(int type, const void *sample, dds_instance_handle_t handle)
{
    switch (type) {
    case 0: {
        const xevo_Grown *s = sample;
        printf("sample Grown %d %d %d", (int)s->id, (int)s->a, (int)s->b);
        break;
    }
    case 1: {
        const xevo_Shrunk *s = sample;
        printf("sample Shrunk %d %d", (int)s->id, (int)s->a);
        break;
    }
    case 2: {
        const xevo_Shuffled *s = sample;
        printf("sample Shuffled %d %d %d %d", (int)s->id, (int)s->a, (int)s->b, (int)s->c);
        break;
    }
    case 4: {
        const xevo_Nest *s = sample;
        printf("sample Nest %d %d %d %d", (int)s->id, (int)s->inner.x, (int)s->inner.y, (int)s->t);
        break;
    }
    default: {
        const xevo_Sparse *s = sample;
        printf("sample Sparse %d %d ", (int)s->id, (int)s->a);
        if (s->c != NULL)
            printf("%d", (int)*s->c);
        else
            printf("-");
        break;
    }
    }
    printf(" %llx\n", (unsigned long long)handle);
}

static void reportSamples(const struct Peer *peer)
{
    void *samples[16];
    dds_sample_info_t infos[16];
    for (int type = 0; type < kTypes; ++type) {
        int32_t count;
        memset(samples, 0, sizeof(samples));
        while ((count = dds_take(peer->readers[type], samples, infos, 16, 16)) > 0) {
            for (int32_t i = 0; i < count; ++i) {
                if (infos[i].valid_data)
                    printSample(type, samples[i], infos[i].instance_handle);
            }
            dds_return_loan(peer->readers[type], samples, count);
        }
    }
}

static void reportMatched(struct Peer *peer)
{
    for (int type = 0; type < kTypes; ++type) {
        dds_publication_matched_status_t offered;
        if (dds_get_publication_matched_status(peer->writers[type], &offered) == DDS_RETCODE_OK &&
            (int32_t)offered.current_count != peer->matched[type][0]) {
            peer->matched[type][0] = (int32_t)offered.current_count;
            printf("matched %s publication %d\n", kNames[type], (int)peer->matched[type][0]);
        }
        dds_subscription_matched_status_t requested;
        if (dds_get_subscription_matched_status(peer->readers[type], &requested) == DDS_RETCODE_OK &&
            (int32_t)requested.current_count != peer->matched[type][1]) {
            peer->matched[type][1] = (int32_t)requested.current_count;
            printf("matched %s subscription %d\n", kNames[type], (int)peer->matched[type][1]);
        }
    }
}

/* One line of standard input; 0 on "quit". */
static int handleCommand(const char *line, const void *context)
{
    const struct Peer *peer = (const struct Peer *)context;
    char name[32], third[32] = "0";
    int id = 0, first = 0, second = 0;
    if (strcmp(line, "quit") == 0)
        return 0;
    const int words = sscanf(line, "write %31s %d %d %d %31s", name, &id, &first, &second, third);
    if (words < 3)
        return 1;
    dds_return_t written = DDS_RETCODE_BAD_PARAMETER;
    if (strcmp(name, "Grown") == 0) {
        xevo_Grown sample = {id, first, second};
        written = dds_write(peer->writers[0], &sample);
    } else if (strcmp(name, "Shrunk") == 0) {
        xevo_Shrunk sample = {id, first};
        written = dds_write(peer->writers[1], &sample);
    } else if (strcmp(name, "Shuffled") == 0) {
        xevo_Shuffled sample;
        memset(&sample, 0, sizeof(sample));
        sample.id = id;
        sample.a = first;
        sample.b = second;
        sample.c = atoi(third);
        written = dds_write(peer->writers[2], &sample);
    } else if (strcmp(name, "Nest") == 0) {
        xevo_Nest sample = {id, {first, second}, atoi(third)};
        written = dds_write(peer->writers[4], &sample);
    } else if (strcmp(name, "Sparse") == 0) {
        /* "write Sparse <id> <a> <c|->": the fourth word is c. */
        char cText[32] = "-";
        int32_t c = 0;
        if (sscanf(line, "write %31s %d %d %31s", name, &id, &first, cText) == 4 && strcmp(cText, "-") != 0)
            c = atoi(cText);
        xevo_Sparse sample = {first, strcmp(cText, "-") == 0 ? NULL : &c, id};
        written = dds_write(peer->writers[3], &sample);
    }
    if (written != DDS_RETCODE_OK)
        printf("write failed\n");
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <domain> [force]\n", argv[0]);
        return 2;
    }
    struct Peer peer;
    memset(&peer, 0, sizeof(peer));
    peer.participant = PeerSupport_createParticipant(argv[1]);
    if (peer.participant < 0)
        return 1;
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    const dds_data_representation_id_t xcdr2[1] = {DDS_DATA_REPRESENTATION_XCDR2};
    dds_qset_data_representation(qos, 1, xcdr2);
    dds_qos_t *readerQos = dds_create_qos();
    dds_copy_qos(readerQos, qos);
    if (argc > 2 && strcmp(argv[2], "force") == 0)
        dds_qset_type_consistency(readerQos, DDS_TYPE_CONSISTENCY_ALLOW_TYPE_COERCION, true, true, false, false, true);
    int made = 1;
    for (int type = 0; type < kTypes; ++type) {
        char in[64], out[64];
        snprintf(in, sizeof(in), "Evo%s", kNames[type]);
        snprintf(out, sizeof(out), "Evo%sBack", kNames[type]);
        const dds_entity_t inTopic = dds_create_topic(peer.participant, descriptorOf(type), in, NULL, NULL);
        const dds_entity_t outTopic = dds_create_topic(peer.participant, descriptorOf(type), out, NULL, NULL);
        peer.readers[type] = inTopic > 0 ? dds_create_reader(peer.participant, inTopic, readerQos, NULL) : inTopic;
        peer.writers[type] = outTopic > 0 ? dds_create_writer(peer.participant, outTopic, qos, NULL) : outTopic;
        made = made && peer.readers[type] > 0 && peer.writers[type] > 0;
    }
    dds_delete_qos(readerQos);
    dds_delete_qos(qos);
    if (!made) {
        fprintf(stderr, "could not create the entities\n");
        dds_delete(peer.participant);
        return 1;
    }
    printf("ready\n");
    (void)PeerSupport_reportMatched;

    struct PeerSupportCommands commands = {{0}, 0};
    const time_t end = time(NULL) + 300;
    do {
        reportSamples(&peer);
        reportMatched(&peer);
    } while (time(NULL) < end && PeerSupport_readCommands(&commands, 20, handleCommand, &peer));
    dds_delete(peer.participant);
    printf("bye\n");
    return 0;
}

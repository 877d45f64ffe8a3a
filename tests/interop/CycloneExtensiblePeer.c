/*
 * Cyclone's side of the extensible-type exchanges, a program of its own: a
 * participant of domain argv[1] (configured through CYCLONEDDS_URI) with, for
 * each of xinterop::AppendableKeyed, xinterop::MutableKeyed and xinterop::Composite, a
 * writer on a topic of its own (argv[4], argv[5], argv[7]) and, once told, a
 * reader on our topic (argv[2], argv[3], argv[6]). Every writer and reader is reliable, keeps all, is
 * transient local and uses the XCDR2 data representation only; the writers
 * leave an instance they unregister alive for its other writers (no
 * autodisposal), and every endpoint ignores its own participant.
 *
 * Standard output, one line each, flushed at once:
 *   appendable <id> <seq> <text>        a sample
 *   mutable <name> <count|-> <ratio> <note>
 *   composite <id> <values> <sum of values> <inner x> <inner label> <tail>
 *   instance-appendable <id> <state>    a sample without data (2 disposed, 4 no writers)
 *   instance-mutable <name> <state>
 *   matched <appendable|mutable> <publication|subscription> <count>     whenever a count changes
 *   readers                             once the readers exist
 *   bye
 * A text longer than 40 characters is printed as "long:<length>:<ok|bad>", bad when it does not follow the
 * pattern of textOf.
 * Standard input: "readers" makes the readers; "appendable <id> <seq> <text>" and "mutable <name> <count|-> <ratio>
 * <note>" write a sample, a text or note "long:<length>" one of that length; "composite <id> <count> <x> <label>
 * <tail>" one whose values are id * 10 + 0 .. count - 1; "dispose-appendable <id>",
 * "unregister-appendable <id>", "dispose-mutable <name>" and "unregister-mutable <name>" end an instance; "quit"
 * or the end of input deletes the participant and ends the program. It also ends after 300 s on its own.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "dds/dds.h"

#include "CyclonePeerSupport.h"
#include "Extensible.h"

struct Peer {
    dds_entity_t participant;
    dds_entity_t appendableTopic, mutableTopic;
    dds_entity_t appendableWriter, mutableWriter;
    dds_entity_t appendableReader, mutableReader;
    dds_entity_t compositeTopic, compositeWriter, compositeReader;
    dds_qos_t *qos;
};

/* The pattern of a long text: character i is 'a' + (i * 7) % 26. */
static char *textOf(size_t length)
{
    char *text = dds_alloc(length + 1);
    for (size_t i = 0; i < length; ++i)
        text[i] = (char)('a' + (i * 7) % 26);
    text[length] = '\0';
    return text;
}

/* A word of a command as a text: "long:<length>" makes one of the pattern. */
static char *textFrom(const char *word)
{
    unsigned long length = 0;
    if (sscanf(word, "long:%lu", &length) == 1)
        return textOf((size_t)length);
    return dds_string_dup(word);
}

static void printText(const char *text)
{
    const size_t length = text != NULL ? strlen(text) : 0;
    if (length <= 40) {
        printf("%s", text != NULL && length > 0 ? text : "-");
        return;
    }
    int ok = 1;
    for (size_t i = 0; i < length && ok; ++i)
        ok = text[i] == (char)('a' + (i * 7) % 26);
    printf("long:%zu:%s", length, ok ? "ok" : "bad");
}

/* The instance state as the standard numbers it: 1 alive, 2 disposed, 4 no writers. */
static int standardState(const dds_sample_info_t *info)
{
    switch (info->instance_state) {
    case DDS_IST_NOT_ALIVE_DISPOSED:
        return 2;
    case DDS_IST_NOT_ALIVE_NO_WRITERS:
        return 4;
    default:
        return 1;
    }
}

static void reportSamples(const struct Peer *peer)
{
    void *samples[16];
    dds_sample_info_t infos[16];
    int32_t count;
    if (peer->appendableReader > 0) {
        memset(samples, 0, sizeof(samples));
        while ((count = dds_take(peer->appendableReader, samples, infos, 16, 16)) > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const xinterop_AppendableKeyed *sample = samples[i];
                if (infos[i].valid_data) {
                    printf("appendable %d %d ", (int)sample->id, (int)sample->seq);
                    printText(sample->text);
                    printf("\n");
                } else {
                    printf("instance-appendable %d %d\n", (int)sample->id, standardState(&infos[i]));
                }
            }
            dds_return_loan(peer->appendableReader, samples, count);
        }
    }
    if (peer->mutableReader > 0) {
        memset(samples, 0, sizeof(samples));
        while ((count = dds_take(peer->mutableReader, samples, infos, 16, 16)) > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const xinterop_MutableKeyed *sample = samples[i];
                if (infos[i].valid_data) {
                    printf("mutable %s ", sample->name);
                    if (sample->count != NULL)
                        printf("%d", (int)*sample->count);
                    else
                        printf("-");
                    printf(" %g ", sample->ratio);
                    printText(sample->note);
                    printf("\n");
                } else {
                    printf("instance-mutable %s %d\n", sample->name != NULL ? sample->name : "?",
                           standardState(&infos[i]));
                }
            }
            dds_return_loan(peer->mutableReader, samples, count);
        }
    }
    if (peer->compositeReader > 0) {
        memset(samples, 0, sizeof(samples));
        while ((count = dds_take(peer->compositeReader, samples, infos, 16, 16)) > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const xinterop_Composite *sample = samples[i];
                if (!infos[i].valid_data)
                    continue;
                long sum = 0;
                for (uint32_t v = 0; v < sample->values._length; ++v)
                    sum += sample->values._buffer[v];
                printf("composite %d %u %ld %d ", (int)sample->id, (unsigned)sample->values._length, sum,
                       (int)sample->inner.x);
                printText(sample->inner.label);
                printf(" ");
                printText(sample->tail);
                printf("\n");
            }
            dds_return_loan(peer->compositeReader, samples, count);
        }
    }
}

static void reportMatched(dds_entity_t writer, dds_entity_t reader, const char *which, int32_t *publications,
                          int32_t *subscriptions)
{
    dds_publication_matched_status_t offered;
    if (dds_get_publication_matched_status(writer, &offered) == DDS_RETCODE_OK &&
        (int32_t)offered.current_count != *publications) {
        *publications = (int32_t)offered.current_count;
        printf("matched %s publication %d\n", which, (int)*publications);
    }
    dds_subscription_matched_status_t requested;
    if (reader > 0 && dds_get_subscription_matched_status(reader, &requested) == DDS_RETCODE_OK &&
        (int32_t)requested.current_count != *subscriptions) {
        *subscriptions = (int32_t)requested.current_count;
        printf("matched %s subscription %d\n", which, (int)*subscriptions);
    }
}

static void check(dds_return_t result, const char *what)
{
    if (result != DDS_RETCODE_OK)
        printf("%s failed\n", what);
}

/* One line of standard input; 0 on "quit". */
static int handleCommand(const char *line, const void *context)
{
    struct Peer *peer = (struct Peer *)context;
    char name[128], countText[32], text[128];
    int id = 0, seq = 0, length = 0, x = 0;
    double ratio = 0;
    if (strcmp(line, "quit") == 0)
        return 0;
    if (strcmp(line, "readers") == 0) {
        if (peer->appendableReader <= 0) {
            peer->appendableReader = dds_create_reader(peer->participant, peer->appendableTopic, peer->qos, NULL);
            peer->mutableReader = dds_create_reader(peer->participant, peer->mutableTopic, peer->qos, NULL);
            peer->compositeReader = dds_create_reader(peer->participant, peer->compositeTopic, peer->qos, NULL);
        }
        printf(peer->appendableReader > 0 && peer->mutableReader > 0 && peer->compositeReader > 0 ? "readers\n"
                                                                                                  : "readers failed\n");
    } else if (sscanf(line, "appendable %d %d %127s", &id, &seq, text) == 3) {
        xinterop_AppendableKeyed sample = {id, seq, textFrom(text)};
        check(dds_write(peer->appendableWriter, &sample), "write");
        dds_free(sample.text);
    } else if (sscanf(line, "mutable %127s %31s %lf %127s", name, countText, &ratio, text) == 4) {
        int32_t count = atoi(countText);
        xinterop_MutableKeyed sample = {name, strcmp(countText, "-") == 0 ? NULL : &count, ratio, textFrom(text)};
        check(dds_write(peer->mutableWriter, &sample), "write");
        dds_free(sample.note);
    } else if (sscanf(line, "composite %d %d %d %127s %127s", &id, &length, &x, name, text) == 5 && length >= 0) {
        int32_t values[64];
        xinterop_Composite sample;
        memset(&sample, 0, sizeof(sample));
        sample.id = id;
        sample.values._length = sample.values._maximum = (uint32_t)(length < 64 ? length : 64);
        sample.values._buffer = values;
        for (uint32_t v = 0; v < sample.values._length; ++v)
            values[v] = id * 10 + (int32_t)v;
        sample.inner.x = x;
        sample.inner.label = name;
        sample.tail = text;
        check(dds_write(peer->compositeWriter, &sample), "write");
    } else if (sscanf(line, "dispose-appendable %d", &id) == 1) {
        xinterop_AppendableKeyed sample = {id, 0, ""};
        check(dds_dispose(peer->appendableWriter, &sample), "dispose");
    } else if (sscanf(line, "unregister-appendable %d", &id) == 1) {
        xinterop_AppendableKeyed sample = {id, 0, ""};
        check(dds_unregister_instance(peer->appendableWriter, &sample), "unregister");
    } else if (sscanf(line, "dispose-mutable %127s", name) == 1) {
        xinterop_MutableKeyed sample = {name, NULL, 0, ""};
        check(dds_dispose(peer->mutableWriter, &sample), "dispose");
    } else if (sscanf(line, "unregister-mutable %127s", name) == 1) {
        xinterop_MutableKeyed sample = {name, NULL, 0, ""};
        check(dds_unregister_instance(peer->mutableWriter, &sample), "unregister");
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr,
                "usage: %s <domain> <appendable topic> <mutable topic> <our appendable topic> "
                "<our mutable topic>\n",
                argv[0]);
        return 2;
    }
    struct Peer peer;
    memset(&peer, 0, sizeof(peer));
    peer.participant = PeerSupport_createParticipant(argv[1]);
    if (peer.participant < 0)
        return 1;
    peer.appendableTopic = dds_create_topic(peer.participant, &xinterop_AppendableKeyed_desc, argv[2], NULL, NULL);
    peer.mutableTopic = dds_create_topic(peer.participant, &xinterop_MutableKeyed_desc, argv[3], NULL, NULL);
    const dds_entity_t appendableOut =
        dds_create_topic(peer.participant, &xinterop_AppendableKeyed_desc, argv[4], NULL, NULL);
    const dds_entity_t mutableOut =
        dds_create_topic(peer.participant, &xinterop_MutableKeyed_desc, argv[5], NULL, NULL);
    peer.compositeTopic = dds_create_topic(peer.participant, &xinterop_Composite_desc, argv[6], NULL, NULL);
    const dds_entity_t compositeOut = dds_create_topic(peer.participant, &xinterop_Composite_desc, argv[7], NULL, NULL);
    peer.qos = dds_create_qos();
    dds_qset_reliability(peer.qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(peer.qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_durability(peer.qos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_ignorelocal(peer.qos, DDS_IGNORELOCAL_PARTICIPANT);
    dds_qset_writer_data_lifecycle(peer.qos, false);
    const dds_data_representation_id_t xcdr2[1] = {DDS_DATA_REPRESENTATION_XCDR2};
    dds_qset_data_representation(peer.qos, 1, xcdr2);
    peer.appendableWriter = dds_create_writer(peer.participant, appendableOut, peer.qos, NULL);
    peer.mutableWriter = dds_create_writer(peer.participant, mutableOut, peer.qos, NULL);
    peer.compositeWriter = dds_create_writer(peer.participant, compositeOut, peer.qos, NULL);
    if (peer.appendableTopic < 0 || peer.mutableTopic < 0 || appendableOut < 0 || mutableOut < 0 ||
        peer.appendableWriter < 0 || peer.mutableWriter < 0 || peer.compositeTopic < 0 || compositeOut < 0 ||
        peer.compositeWriter < 0) {
        fprintf(stderr, "could not create the entities\n");
        dds_delete(peer.participant);
        return 1;
    }
    printf("writers\n");
    /* Two endpoints of each type here: their counts are printed by type, not by the shared helper. */
    (void)PeerSupport_reportMatched;

    struct PeerSupportCommands commands = {{0}, 0};
    const time_t end = time(NULL) + 300;
    int32_t matched[6] = {0, 0, 0, 0, 0, 0};
    do {
        reportSamples(&peer);
        reportMatched(peer.appendableWriter, peer.appendableReader, "appendable", &matched[0], &matched[1]);
        reportMatched(peer.mutableWriter, peer.mutableReader, "mutable", &matched[2], &matched[3]);
        reportMatched(peer.compositeWriter, peer.compositeReader, "composite", &matched[4], &matched[5]);
    } while (time(NULL) < end && PeerSupport_readCommands(&commands, 20, handleCommand, &peer));
    dds_delete_qos(peer.qos);
    dds_delete(peer.participant);
    printf("bye\n");
    return 0;
}

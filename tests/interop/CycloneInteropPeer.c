/*
 * The Cyclone side of the interoperability tests, a program of its own: a
 * participant of domain argv[1] (configured through CYCLONEDDS_URI) with a
 * reader of interop::Keyed on topic argv[2], a writer on topic argv[3] (argv[2]
 * when absent), and readers of the three discovery topics. The writer and the reader are reliable, keep all
 * and volatile, and ignore the endpoints of their own participant.
 *
 * Standard output, one line each, flushed at once:
 *   self participant|writer|reader <guid>
 *   participant|publication|subscription alive|gone <guid> [<topic> <type>]
 *   sample <id> <seq> <text>
 *   instance <id> <instance state>     (a sample without data: 2 disposed, 4 no writers)
 *   matched publication|subscription <current count>     (whenever it changes)
 *   bye
 * Standard input: "write <id> <seq> <text>" writes a sample; "burst <count>
 * <ids>" writes count samples, the i-th with id i % ids, seq i / ids and text
 * "cyclone-<seq>"; "dispose <id>" disposes an instance; "quit" or the end of input
 * deletes the participant (its endpoints and itself are disposed for the
 * others) and ends the program. It also ends after 300 s on its own.
 * GUIDs are 32 hexadecimal digits in network order.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "dds/dds.h"

#include "CyclonePeerSupport.h"
#include "Keyed.h"

static void printGuid(const unsigned char *octets)
{
    for (int i = 0; i < 16; ++i)
        printf("%02x", octets[i]);
}

static void printSelf(const char *kind, dds_entity_t entity)
{
    dds_guid_t guid;
    if (dds_get_guid(entity, &guid) != DDS_RETCODE_OK)
        return;
    printf("self %s ", kind);
    printGuid(guid.v);
    printf("\n");
}

static const char *stateOf(const dds_sample_info_t *info)
{
    return info->instance_state == DDS_ALIVE_INSTANCE_STATE ? "alive" : "gone";
}

/* Everything new on the three discovery readers. */
static void reportDiscovered(dds_entity_t participants, dds_entity_t publications, dds_entity_t subscriptions)
{
    void *samples[16];
    dds_sample_info_t infos[16];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(participants, samples, infos, 16, 16)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            const dds_builtintopic_participant_t *entry = samples[i];
            printf("participant %s ", stateOf(&infos[i]));
            printGuid(entry->key.v);
            printf("\n");
        }
        dds_return_loan(participants, samples, count);
    }
    dds_entity_t endpointReaders[2] = {publications, subscriptions};
    const char *names[2] = {"publication", "subscription"};
    for (int which = 0; which < 2; ++which) {
        memset(samples, 0, sizeof(samples));
        while ((count = dds_take(endpointReaders[which], samples, infos, 16, 16)) > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const dds_builtintopic_endpoint_t *entry = samples[i];
                printf("%s %s ", names[which], stateOf(&infos[i]));
                printGuid(entry->key.v);
                if (infos[i].valid_data)
                    printf(" %s %s", entry->topic_name ? entry->topic_name : "-",
                           entry->type_name ? entry->type_name : "-");
                printf("\n");
            }
            dds_return_loan(endpointReaders[which], samples, count);
        }
    }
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

static void reportSamples(dds_entity_t reader)
{
    void *samples[16];
    dds_sample_info_t infos[16];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(reader, samples, infos, 16, 16)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            const interop_Keyed *sample = samples[i];
            if (infos[i].valid_data)
                printf("sample %d %d %s\n", (int)sample->id, (int)sample->seq, sample->text);
            else
                printf("instance %d %d\n", (int)sample->id, standardState(&infos[i]));
        }
        dds_return_loan(reader, samples, count);
    }
}

/* Count samples over ids 0 .. ids-1, the seq of each its rank within its id. */
static void writeBurst(dds_entity_t writer, int count, int ids)
{
    for (int i = 0; i < count; ++i) {
        interop_Keyed sample;
        memset(&sample, 0, sizeof(sample));
        sample.id = i % ids;
        sample.seq = i / ids;
        snprintf(sample.text, sizeof(sample.text), "cyclone-%d", i / ids);
        if (dds_write(writer, &sample) != DDS_RETCODE_OK)
            printf("write failed\n");
    }
}

/* One line of standard input; 0 on "quit". */
static int handleCommand(const char *line, const void *context)
{
    const dds_entity_t writer = *(const dds_entity_t *)context;
    char text[256];
    int count = 0, ids = 0, id = 0, seq = 0;
    if (strcmp(line, "quit") == 0) {
        return 0;
    } else if (sscanf(line, "burst %d %d", &count, &ids) == 2 && ids > 0) {
        writeBurst(writer, count, ids);
    } else if (sscanf(line, "dispose %d", &id) == 1) {
        interop_Keyed sample;
        memset(&sample, 0, sizeof(sample));
        sample.id = id;
        if (dds_dispose(writer, &sample) != DDS_RETCODE_OK)
            printf("dispose failed\n");
    } else if (sscanf(line, "write %d %d %255s", &id, &seq, text) == 3) {
        interop_Keyed sample;
        memset(&sample, 0, sizeof(sample));
        sample.id = id;
        sample.seq = seq;
        snprintf(sample.text, sizeof(sample.text), "%.32s", text); /* string<32> */
        if (dds_write(writer, &sample) != DDS_RETCODE_OK)
            printf("write failed\n");
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <domain> <topic> [<writer topic>]\n", argv[0]);
        return 2;
    }
    const dds_entity_t participant = PeerSupport_createParticipant(argv[1]);
    if (participant < 0)
        return 1;
    const dds_entity_t participants = dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL);
    const dds_entity_t publications = dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    const dds_entity_t subscriptions = dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSSUBSCRIPTION, NULL, NULL);
    /* The reader's topic, and the writer's when a second is named. */
    const dds_entity_t topic = dds_create_topic(participant, &interop_Keyed_desc, argv[2], NULL, NULL);
    const dds_entity_t writerTopic =
        argc > 3 ? dds_create_topic(participant, &interop_Keyed_desc, argv[3], NULL, NULL) : topic;
    /* Writes wait for the acknowledgements of a slow reader rather than fail. */
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    const dds_entity_t writer = dds_create_writer(participant, writerTopic, qos, NULL);
    const dds_entity_t reader = dds_create_reader(participant, topic, qos, NULL);
    dds_delete_qos(qos);
    if (participants < 0 || publications < 0 || subscriptions < 0 || topic < 0 || writerTopic < 0 || writer < 0 ||
        reader < 0) {
        fprintf(stderr, "could not create the entities\n");
        dds_delete(participant);
        return 1;
    }
    printSelf("participant", participant);
    printSelf("writer", writer);
    printSelf("reader", reader);

    struct PeerSupportCommands commands = {{0}, 0};
    const time_t end = time(NULL) + 300;
    int32_t publicationsMatched = 0, subscriptionsMatched = 0;
    do {
        reportDiscovered(participants, publications, subscriptions);
        reportSamples(reader);
        PeerSupport_reportMatched(writer, reader, &publicationsMatched, &subscriptionsMatched);
    } while (time(NULL) < end && PeerSupport_readCommands(&commands, 50, handleCommand, &writer));
    dds_delete(participant);
    printf("bye\n");
    return 0;
}

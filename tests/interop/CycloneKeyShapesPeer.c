/*
 * The Cyclone side of the key-shape exchange, a program of its own: a
 * participant of domain argv[1] (configured through CYCLONEDDS_URI) with, for
 * each key shape of tests/dds/dynamicdata/cyclone/KeyShapes.idl named below,
 * a writer and a reader on topic "KeyShape<Name>". Writers and readers are
 * reliable, keep all and volatile, ignore the endpoints of their own
 * participant and leave the instances they unregister alive; the readers
 * of the final types accept XCDR and XCDR2 and their writers offer
 * Cyclone's default (XCDR); the appendable type's reader and writer, XCDR2
 * alone (Cyclone has no other for it).
 *
 * Each shape has one key value (the one its sample below holds); the tail
 * member tells the samples apart.
 *
 * Standard output, one line each, flushed at once:
 *   matched <shape> <publications> <subscriptions>   (whenever a count changes)
 *   sample <shape> <instance handle> <tail> key=ok|bad
 *   instance <shape> <instance handle> <instance state>   (a sample without data: 2 disposed, 4 no writers)
 *   bye
 * Standard input: "write <shape> <tail>", "dispose <shape>", "quit" (or the end of input). It ends after 300 s on
 * its own.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "dds/dds.h"

#include "CyclonePeerSupport.h"
#include "KeyShapes.h"

static ks_Mixed mixed = {0x11, 0x2122232425262728ll, 0x3132, true, 0};
static ks_Nested nested = {{0x01020304, 77, 0x0506}, 'c', 0};
static ks_Seventeen seventeen = {0x0102030405060708ll, 0x1112131415161718ll, 0x21};
static ks_Bounded8 bounded8 = {"abcdefgh", 0};
static ks_Unbounded unbounded = {"a"};
static ks_AppKey appKey = {0x01020304, "wxyz", 0};

struct Shape {
    const char *name;
    const dds_topic_descriptor_t *descriptor;
    int xcdr2; /* its writer offers XCDR2 */
    void *sample;
    int32_t *tail; /* null: the shape has no member but its key */
    dds_entity_t writer;
    dds_entity_t reader;
    int32_t publications;
    int32_t subscriptions;
};

static struct Shape shapes[] = {
    {"Mixed", &ks_Mixed_desc, 0, &mixed, &mixed.tail, 0, 0, -1, -1},
    {"Nested", &ks_Nested_desc, 0, &nested, &nested.v, 0, 0, -1, -1},
    {"Seventeen", &ks_Seventeen_desc, 0, &seventeen, NULL, 0, 0, -1, -1},
    {"Bounded8", &ks_Bounded8_desc, 0, &bounded8, &bounded8.v, 0, 0, -1, -1},
    {"Unbounded", &ks_Unbounded_desc, 0, &unbounded, NULL, 0, 0, -1, -1},
    {"AppKey", &ks_AppKey_desc, 1, &appKey, &appKey.v, 0, 0, -1, -1},
};
#define SHAPE_COUNT ((int)(sizeof(shapes) / sizeof(shapes[0])))

/* Whether a received sample holds the shape's key. */
static int sameKey(int shape, const void *received)
{
    switch (shape) {
    case 0: {
        const ks_Mixed *r = received;
        return r->o == mixed.o && r->ll == mixed.ll && r->s == mixed.s && r->b == mixed.b;
    }
    case 1: {
        const ks_Nested *r = received;
        return r->in.x == nested.in.x && r->in.z == nested.in.z && r->c == nested.c;
    }
    case 2: {
        const ks_Seventeen *r = received;
        return r->a == seventeen.a && r->b == seventeen.b && r->c == seventeen.c;
    }
    case 3:
        return strcmp(((const ks_Bounded8 *)received)->s, bounded8.s) == 0;
    case 4:
        return strcmp(((const ks_Unbounded *)received)->s, unbounded.s) == 0;
    default: {
        const ks_AppKey *r = received;
        return r->id == appKey.id && strcmp(r->s, appKey.s) == 0;
    }
    }
}

static int32_t tailOf(int shape, const void *received)
{
    switch (shape) {
    case 0:
        return ((const ks_Mixed *)received)->tail;
    case 1:
        return ((const ks_Nested *)received)->v;
    case 3:
        return ((const ks_Bounded8 *)received)->v;
    case 5:
        return ((const ks_AppKey *)received)->v;
    default:
        return 0;
    }
}

static void reportTaken(int shape)
{
    void *samples[8];
    dds_sample_info_t infos[8];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(shapes[shape].reader, samples, infos, 8, 8)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (infos[i].valid_data) {
                printf("sample %s %llx %d key=%s\n", shapes[shape].name, (unsigned long long)infos[i].instance_handle,
                       (int)tailOf(shape, samples[i]), sameKey(shape, samples[i]) ? "ok" : "bad");
            } else {
                printf("instance %s %llx %d\n", shapes[shape].name, (unsigned long long)infos[i].instance_handle,
                       (int)infos[i].instance_state);
            }
        }
        dds_return_loan(shapes[shape].reader, samples, count);
    }
}

static int shapeNamed(const char *name)
{
    for (int i = 0; i < SHAPE_COUNT; ++i) {
        if (strcmp(shapes[i].name, name) == 0)
            return i;
    }
    return -1;
}

static int handleCommand(const char *line, const void *context)
{
    (void)context;
    char name[64];
    int tail = 0;
    if (strcmp(line, "quit") == 0)
        return 0;
    if (sscanf(line, "write %63s %d", name, &tail) == 2 && shapeNamed(name) >= 0) {
        struct Shape *shape = &shapes[shapeNamed(name)];
        if (shape->tail != NULL)
            *shape->tail = tail;
        if (dds_write(shape->writer, shape->sample) != DDS_RETCODE_OK)
            printf("write failed\n");
    } else if (sscanf(line, "dispose %63s", name) == 1 && shapeNamed(name) >= 0) {
        struct Shape *shape = &shapes[shapeNamed(name)];
        if (dds_dispose(shape->writer, shape->sample) != DDS_RETCODE_OK)
            printf("write failed\n");
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const dds_entity_t participant = PeerSupport_createParticipant(argv[1]);
    if (participant < 0)
        return 1;
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_ignorelocal(qos, DDS_IGNORELOCAL_PARTICIPANT);
    dds_qset_writer_data_lifecycle(qos, false);
    dds_qos_t *readerQos = dds_create_qos();
    dds_copy_qos(readerQos, qos);
    const dds_data_representation_id_t both[2] = {DDS_DATA_REPRESENTATION_XCDR1, DDS_DATA_REPRESENTATION_XCDR2};
    dds_qset_data_representation(readerQos, 2, both);
    dds_qos_t *xcdr2Qos = dds_create_qos();
    dds_copy_qos(xcdr2Qos, qos);
    dds_qset_data_representation(xcdr2Qos, 1, &both[1]);
    for (int i = 0; i < SHAPE_COUNT; ++i) {
        char topicName[64];
        snprintf(topicName, sizeof(topicName), "KeyShape%s", shapes[i].name);
        const dds_entity_t topic = dds_create_topic(participant, shapes[i].descriptor, topicName, NULL, NULL);
        shapes[i].writer =
            topic > 0 ? dds_create_writer(participant, topic, shapes[i].xcdr2 ? xcdr2Qos : qos, NULL) : topic;
        shapes[i].reader =
            topic > 0 ? dds_create_reader(participant, topic, shapes[i].xcdr2 ? xcdr2Qos : readerQos, NULL) : topic;
        if (shapes[i].writer < 0 || shapes[i].reader < 0) {
            fprintf(stderr, "%s: %s\n", shapes[i].name,
                    dds_strretcode(shapes[i].writer < 0 ? shapes[i].writer : shapes[i].reader));
            return 1;
        }
    }
    dds_delete_qos(qos);
    dds_delete_qos(readerQos);
    dds_delete_qos(xcdr2Qos);
    struct PeerSupportCommands commands = {{0}, 0};
    const time_t started = time(NULL);
    while (time(NULL) - started < 300) {
        for (int i = 0; i < SHAPE_COUNT; ++i) {
            int32_t publications = shapes[i].publications, subscriptions = shapes[i].subscriptions;
            PeerSupport_reportMatched(shapes[i].writer, shapes[i].reader, &publications, &subscriptions);
            if (publications != shapes[i].publications || subscriptions != shapes[i].subscriptions) {
                shapes[i].publications = publications;
                shapes[i].subscriptions = subscriptions;
                printf("matched %s %d %d\n", shapes[i].name, (int)publications, (int)subscriptions);
            }
            reportTaken(i);
        }
        if (!PeerSupport_readCommands(&commands, 10, handleCommand, NULL))
            break;
    }
    dds_delete(participant);
    printf("bye\n");
    return 0;
}

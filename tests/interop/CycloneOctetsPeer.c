/*
 * The Cyclone side of the keyed-octets exchanges (fragmented samples, history
 * for late joiners, QoS matching), a program of its own: a participant of
 * domain argv[1] (configured through CYCLONEDDS_URI) with a reader of
 * Final::KeyedOctets on topic argv[2] and a writer on topic argv[3], both
 * reliable, keep all and volatile, ignoring their own participant.
 *
 * Options after them, for both endpoints or, after "writer." or "reader.", for
 * one: "best-effort"; "durable", transient local, with a writer that keeps the
 * last two samples of each instance; "depth=<n>", keep the last n samples of
 * each instance (a writer's, when not durable); "deadline=<ms>"; "exclusive" ownership;
 * "strength=<n>", a writer's ownership strength; "lifespan=<ms>", a writer's
 * samples' lifespan; "keep-instances", a writer
 * whose deletion leaves its instances undisposed; "partition=<name>", the
 * endpoint's publisher or subscriber in that partition; "max-samples=<n>",
 * "max-instances=<n>" and "max-per-instance=<n>", the endpoint's resource
 * limits; "kept=<n>|all", what a durable writer keeps of each instance (two
 * unless told); "liveliness=automatic|participant|topic" and "lease=<ms>",
 * the endpoint's liveliness kind and lease (automatic and infinite unless told); "by-source", the
 * endpoint's destination order by source timestamp; "scope=instance|topic|group", "coherent" and "ordered", the
 * presentation of the endpoint's publisher or subscriber. "hold": the reader takes only when told to. "probes" adds a plain
 * reader and writer made after the others, on the topics of argv[2] and
 * argv[3] with "Probe" after the name; "local" lets the reader hear the writer
 * of its own participant; "publications" reads the participant, publication and
 * subscription discovery topics; "states" prints the instance state of each sample taken,
 * "stamps" its source time, "generations" its disposed and no-writers generation counts.
 *
 * A sample's value carries its number in its first four octets (little
 * endian) and then octet j = number * 31 + j * 7, as the test's samples do.
 *
 * Standard output, one line each, flushed at once:
 *   matched publication|subscription <current count>     (whenever it changes)
 *   incompatible offered|requested <total> <last policy id> (whenever it changes)
 *   probes matched                                         (once both probes match)
 *   took <key> <number> <length> ok|bad [<state>] [at <s> <ns>] [gen <disposed> <no writers>]
 *                                                          (bad: an octet off the pattern; "states": the
 *                                                          instance's state, disposed|no_writers|alive)
 *   instance <key> disposed|no_writers|alive               (a sample without data)
 *   deadline offered|requested <total> <key>               (whenever a total changes: the last instance missed)
 *   liveliness changed <alive> <not alive>                 (whenever the reader's counts change)
 *   liveliness lost <total>                                (whenever the writer's total changes)
 *   asserted writer|participant 1|0
 *   strength <n> 1|0
 *   user-data participant|writer|reader 1|0
 *   publication <topic> user_data <text>|- group_data <text>|-    ("publications": each publication's)
 *   publication-qos <topic> key <32 hex digits> type <type> reliability <kind> durability <kind>
 *     deadline <ms>|inf lifespan <ms>|inf latency <ms>|inf liveliness <kind> <ms>|inf ownership <kind>
 *     strength <n> order <kind> partition <a,b>|- topic_data <text>|- name <text>|-
 *     separation <ms>                                       (the same, after it)
 *   subscription <topic> user_data <text>|- group_data <text>|-
 *   subscription-qos ...                                    (the same of each subscription)
 *   participant user_data <text>|-                          ("publications": each other participant's)
 *   rejected <total> <last reason>                         (whenever the reader's total changes)
 *   writer deleted 1|0
 *   disposed|unregistered <k> 1|0
 *   stamped <n> 1|0
 *   wrote <number after the burst's last>
 *   bye
 * Standard input: "burst <count> <size> [<pause> [<first> [<keys>]]]" writes
 * count samples of size octets, numbered from first (0), number n under the
 * key "cyclone-<n % keys>" (3 keys), pause milliseconds apart;
 * "dispose <k>" and "unregister <k>" dispose or unregister the instance of
 * the key "cyclone-<k>", answered by "disposed|unregistered <k> 1|0"
 * ("dispose <k> <age>": with a source time age milliseconds before now);
 * "stamped <n> <age>" writes the sample numbered n (64 octets, under the key
 * "cyclone-<n % 3>") with a source time age milliseconds before now,
 * answered by "stamped <n> 1|0"; "stamped-at <n> <s> <ns>" the same with the
 * source time given;
 * "assert writer" and "assert participant" assert the liveliness of the writer
 * or of the participant, answered by "asserted writer|participant 1|0";
 * "strength <n>" sets the writer's ownership strength, answered by
 * "strength <n> 1|0"; "user-data participant|writer|reader [<text>]" sets
 * the participant's, the writer's or the reader's user data to the text (none
 * without one), answered by "user-data participant|writer|reader 1|0";
 * "delete-writer" deletes the writer; "take" (with "hold") takes what the
 * reader holds now, once, answered by "taken" after its samples; "quit" or the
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

/* "states": each sample taken with data tells its instance's state too. */
static int printStates;
/* "stamps": each sample taken with data tells its source time too. */
static int printStamps;
/* "generations": each sample taken with data tells its disposed and no-writers generation counts too. */
static int printGenerations;

static const char *stateName(dds_instance_state_t state)
{
    return state == DDS_IST_NOT_ALIVE_DISPOSED     ? "disposed"
           : state == DDS_IST_NOT_ALIVE_NO_WRITERS ? "no_writers"
                                                   : "alive";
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
            if (!infos[i].valid_data) {
                /* Of a sample without data only the key is set. */
                printf("instance %s %s\n", sample->key != NULL ? sample->key : "-", stateName(infos[i].instance_state));
                continue;
            }
            const uint32_t length = sample->value._length;
            const uint8_t *octets = sample->value._buffer;
            uint32_t number = 0;
            for (uint32_t at = 0; at < 4 && at < length; ++at)
                number |= (uint32_t)octets[at] << (8 * at);
            int whole = length >= 4;
            for (uint32_t at = 0; whole && at < length; ++at)
                whole = octets[at] == patternOctet(number, at);
            printf("took %s %u %u %s%s%s", sample->key != NULL ? sample->key : "-", number, length,
                   whole ? "ok" : "bad", printStates ? " " : "", printStates ? stateName(infos[i].instance_state) : "");
            if (printStamps)
                printf(" at %lld %lld", (long long)(infos[i].source_timestamp / DDS_NSECS_IN_SEC),
                       (long long)(infos[i].source_timestamp % DDS_NSECS_IN_SEC));
            if (printGenerations)
                printf(" gen %u %u", (unsigned)infos[i].disposed_generation_count,
                       (unsigned)infos[i].no_writers_generation_count);
            printf("\n");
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

/* With "hold", the takes asked for and not yet made. */
static int takesAsked;
/* The reader of argv[2], for the commands that change it. */
static dds_entity_t theReader;

/* One line of standard input; 0 on "quit". */
static int handleCommand(const char *line, const void *context)
{
    dds_entity_t *writer = (dds_entity_t *)context;
    int count = 0, size = 0, pause = 0, first = 0, keys = 3;
    if (strcmp(line, "quit") == 0)
        return 0;
    if (strcmp(line, "take") == 0) {
        ++takesAsked;
        return 1;
    }
    if (strcmp(line, "assert writer") == 0 || strcmp(line, "assert participant") == 0) {
        const int wholeParticipant = line[7] == 'p';
        const dds_entity_t target = wholeParticipant ? dds_get_participant(*writer) : *writer;
        printf("asserted %s %d\n", wholeParticipant ? "participant" : "writer",
               dds_assert_liveliness(target) == DDS_RETCODE_OK);
        return 1;
    }
    int strength = 0;
    if (sscanf(line, "strength %d", &strength) == 1) {
        dds_qos_t *qos = dds_create_qos();
        dds_qset_ownership_strength(qos, strength);
        printf("strength %d %d\n", strength, dds_set_qos(*writer, qos) == DDS_RETCODE_OK);
        dds_delete_qos(qos);
        return 1;
    }
    /* The text after the entity's word, none for nothing, set as its user data at run time. */
    static const char *const ofWhom[] = {"participant", "writer", "reader"};
    for (int whom = 0; whom < 3; ++whom) {
        char command[32];
        snprintf(command, sizeof(command), "user-data %s", ofWhom[whom]);
        const size_t length = strlen(command);
        if (strncmp(line, command, length) != 0 || (line[length] != '\0' && line[length] != ' '))
            continue;
        const char *text = line + length + (line[length] == ' ' ? 1 : 0);
        dds_qos_t *qos = dds_create_qos();
        dds_qset_userdata(qos, text, strlen(text));
        const dds_entity_t target = whom == 0 ? dds_get_participant(*writer) : whom == 1 ? *writer : theReader;
        printf("user-data %s %d\n", ofWhom[whom], dds_set_qos(target, qos) == DDS_RETCODE_OK);
        dds_delete_qos(qos);
        return 1;
    }
    if (strcmp(line, "delete-writer") == 0) {
        printf("writer deleted %d\n", dds_delete(*writer) == DDS_RETCODE_OK);
        *writer = 0;
        return 1;
    }
    if (sscanf(line, "burst %d %d %d %d %d", &count, &size, &pause, &first, &keys) >= 2 && size >= 4 && keys > 0)
        writeBurst(*writer, count, size, pause, first, keys);
    int number = 0, age = 0;
    long long stampSec = 0, stampNsec = 0;
    const int exact = sscanf(line, "stamped-at %d %lld %lld", &number, &stampSec, &stampNsec) == 3;
    if ((exact || sscanf(line, "stamped %d %d", &number, &age) == 2) && number >= 0) {
        uint8_t octets[64];
        char key[32];
        snprintf(key, sizeof(key), "cyclone-%d", number % 3);
        for (uint32_t at = 0; at < sizeof(octets); ++at)
            octets[at] = patternOctet((uint32_t)number, at);
        Final_KeyedOctets sample;
        memset(&sample, 0, sizeof(sample));
        sample.key = key;
        sample.value._length = (uint32_t)sizeof(octets);
        sample.value._maximum = (uint32_t)sizeof(octets);
        sample.value._buffer = octets;
        printf("stamped %d %d\n", number,
               dds_write_ts(*writer, &sample,
                            exact ? stampSec * DDS_NSECS_IN_SEC + stampNsec : dds_time() - DDS_MSECS(age)) ==
                   DDS_RETCODE_OK);
        return 1;
    }
    int instance = 0;
    int disposalAge = 0;
    const int disposalFields = sscanf(line, "dispose %d %d", &instance, &disposalAge);
    const int disposing = disposalFields >= 1;
    if (disposing || sscanf(line, "unregister %d", &instance) == 1) {
        /* Only the key counts: the value stays empty. */
        char key[32];
        snprintf(key, sizeof(key), "cyclone-%d", instance);
        Final_KeyedOctets sample;
        memset(&sample, 0, sizeof(sample));
        sample.key = key;
        const dds_return_t done = !disposing ? dds_unregister_instance(*writer, &sample)
                                  : disposalFields == 2
                                      ? dds_dispose_ts(*writer, &sample, dds_time() - DDS_MSECS(disposalAge))
                                      : dds_dispose(*writer, &sample);
        printf("%s %d %d\n", disposing ? "disposed" : "unregistered", instance, done == DDS_RETCODE_OK);
    }
    return 1;
}

/* What one endpoint is asked for, by the options that name it or both. */
struct EndpointOptions {
    int bestEffort;
    int durable;
    int deadlineMs; /* 0: infinite */
    int depth;      /* keep last, 0: keep all */
    int exclusive;
    int strength;          /* ownership strength, of a writer */
    int lifespanMs;        /* a writer's, 0: infinite */
    int keepInstances;     /* a writer's instances are not disposed when it is deleted */
    const char *partition; /* null: the default partition */
    int maxSamples;        /* resource limits, 0: unlimited */
    int maxInstances;
    int maxPerInstance;
    /* A durable writer's last samples of each instance, 0: two, -1: all. */
    int kept;
    dds_liveliness_kind_t liveliness;
    int leaseMs;  /* 0: infinite */
    int bySource; /* destination order by source timestamp, else by reception */
    /* The presentation of its publisher or subscriber: an access scope + 1 (0: the default), coherent, ordered. */
    int scope;
    int coherent;
    int ordered;
};

/*
 * "best-effort", "durable", "depth=<n>", "deadline=<ms>", "exclusive", "strength=<n>", "lifespan=<ms>",
 * "partition=<name>", "max-samples=<n>", "max-instances=<n>", "max-per-instance=<n>", for both or after
 * "writer." or "reader."; "probes", "local", "publications" and "hold" for the program.
 */
static int parseOption(const char *option, struct EndpointOptions *writer, struct EndpointOptions *reader, int *probes,
                       int *local, int *publications, int *hold)
{
    struct EndpointOptions *targets[2] = {writer, reader};
    int count = 2;
    if (strncmp(option, "writer.", 7) == 0) {
        option += 7;
        count = 1;
    } else if (strncmp(option, "reader.", 7) == 0) {
        option += 7;
        targets[0] = reader;
        count = 1;
    } else if (strcmp(option, "probes") == 0) {
        *probes = 1;
        return 1;
    } else if (strcmp(option, "local") == 0) {
        *local = 1;
        return 1;
    } else if (strcmp(option, "publications") == 0) {
        *publications = 1;
        return 1;
    } else if (strcmp(option, "hold") == 0) {
        *hold = 1;
        return 1;
    } else if (strcmp(option, "stamps") == 0) {
        printStamps = 1;
        return 1;
    } else if (strcmp(option, "states") == 0) {
        printStates = 1;
        return 1;
    } else if (strcmp(option, "generations") == 0) {
        printGenerations = 1;
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        struct EndpointOptions *target = targets[i];
        if (strcmp(option, "best-effort") == 0)
            target->bestEffort = 1;
        else if (strcmp(option, "durable") == 0)
            target->durable = 1;
        else if (strcmp(option, "exclusive") == 0)
            target->exclusive = 1;
        else if (strncmp(option, "deadline=", 9) == 0 && atoi(option + 9) > 0)
            target->deadlineMs = atoi(option + 9);
        else if (strncmp(option, "depth=", 6) == 0 && atoi(option + 6) > 0)
            target->depth = atoi(option + 6);
        else if (strcmp(option, "keep-instances") == 0)
            target->keepInstances = 1;
        else if (strncmp(option, "lifespan=", 9) == 0 && atoi(option + 9) > 0)
            target->lifespanMs = atoi(option + 9);
        else if (strncmp(option, "strength=", 9) == 0)
            target->strength = atoi(option + 9);
        else if (strncmp(option, "partition=", 10) == 0 && option[10] != '\0')
            target->partition = option + 10;
        else if (strncmp(option, "max-samples=", 12) == 0 && atoi(option + 12) > 0)
            target->maxSamples = atoi(option + 12);
        else if (strncmp(option, "max-instances=", 14) == 0 && atoi(option + 14) > 0)
            target->maxInstances = atoi(option + 14);
        else if (strncmp(option, "max-per-instance=", 17) == 0 && atoi(option + 17) > 0)
            target->maxPerInstance = atoi(option + 17);
        else if (strcmp(option, "kept=all") == 0)
            target->kept = -1;
        else if (strncmp(option, "kept=", 5) == 0 && atoi(option + 5) > 0)
            target->kept = atoi(option + 5);
        else if (strcmp(option, "liveliness=automatic") == 0)
            target->liveliness = DDS_LIVELINESS_AUTOMATIC;
        else if (strcmp(option, "liveliness=participant") == 0)
            target->liveliness = DDS_LIVELINESS_MANUAL_BY_PARTICIPANT;
        else if (strcmp(option, "liveliness=topic") == 0)
            target->liveliness = DDS_LIVELINESS_MANUAL_BY_TOPIC;
        else if (strncmp(option, "lease=", 6) == 0 && atoi(option + 6) > 0)
            target->leaseMs = atoi(option + 6);
        else if (strcmp(option, "by-source") == 0)
            target->bySource = 1;
        else if (strcmp(option, "scope=instance") == 0)
            target->scope = 1 + DDS_PRESENTATION_INSTANCE;
        else if (strcmp(option, "scope=topic") == 0)
            target->scope = 1 + DDS_PRESENTATION_TOPIC;
        else if (strcmp(option, "scope=group") == 0)
            target->scope = 1 + DDS_PRESENTATION_GROUP;
        else if (strcmp(option, "coherent") == 0)
            target->coherent = 1;
        else if (strcmp(option, "ordered") == 0)
            target->ordered = 1;
        else
            return 0;
    }
    return 1;
}

static dds_qos_t *endpointQos(const struct EndpointOptions *options, int local)
{
    dds_qos_t *qos = dds_create_qos();
    if (options->bestEffort)
        dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
    else
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    if (options->depth > 0)
        dds_qset_history(qos, DDS_HISTORY_KEEP_LAST, options->depth);
    else
        dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_durability(qos, options->durable ? DDS_DURABILITY_TRANSIENT_LOCAL : DDS_DURABILITY_VOLATILE);
    dds_qset_ignorelocal(qos, local ? DDS_IGNORELOCAL_NONE : DDS_IGNORELOCAL_PARTICIPANT);
    if (options->deadlineMs > 0)
        dds_qset_deadline(qos, DDS_MSECS(options->deadlineMs));
    if (options->exclusive)
        dds_qset_ownership(qos, DDS_OWNERSHIP_EXCLUSIVE);
    if (options->strength != 0)
        dds_qset_ownership_strength(qos, options->strength);
    if (options->keepInstances)
        dds_qset_writer_data_lifecycle(qos, false);
    if (options->lifespanMs > 0)
        dds_qset_lifespan(qos, DDS_MSECS(options->lifespanMs));
    if (options->liveliness != DDS_LIVELINESS_AUTOMATIC || options->leaseMs > 0)
        dds_qset_liveliness(qos, options->liveliness,
                            options->leaseMs > 0 ? DDS_MSECS(options->leaseMs) : DDS_INFINITY);
    if (options->bySource)
        dds_qset_destination_order(qos, DDS_DESTINATIONORDER_BY_SOURCE_TIMESTAMP);
    if (options->maxSamples > 0 || options->maxInstances > 0 || options->maxPerInstance > 0)
        dds_qset_resource_limits(qos, options->maxSamples > 0 ? options->maxSamples : DDS_LENGTH_UNLIMITED,
                                 options->maxInstances > 0 ? options->maxInstances : DDS_LENGTH_UNLIMITED,
                                 options->maxPerInstance > 0 ? options->maxPerInstance : DDS_LENGTH_UNLIMITED);
    return qos;
}

/* The publisher or subscriber of the endpoint: the participant itself unless a partition or presentation is asked for. */
static dds_entity_t groupOf(dds_entity_t participant, const struct EndpointOptions *options, int publisher)
{
    const int presented = options->scope != 0 || options->coherent || options->ordered;
    if (options->partition == NULL && !presented)
        return participant;
    dds_qos_t *qos = dds_create_qos();
    if (options->partition != NULL)
        dds_qset_partition1(qos, options->partition);
    if (presented)
        dds_qset_presentation(qos,
                              options->scope != 0 ? (dds_presentation_access_scope_kind_t)(options->scope - 1)
                                                  : DDS_PRESENTATION_INSTANCE,
                              options->coherent != 0, options->ordered != 0);
    const dds_entity_t group =
        publisher ? dds_create_publisher(participant, qos, NULL) : dds_create_subscriber(participant, qos, NULL);
    dds_delete_qos(qos);
    return group;
}

/* "incompatible offered|requested <total> <last policy id>", whenever a total changed since the last call. */
static void reportIncompatible(dds_entity_t writer, dds_entity_t reader, uint32_t *offered, uint32_t *requested)
{
    dds_offered_incompatible_qos_status_t offeredStatus;
    if (dds_get_offered_incompatible_qos_status(writer, &offeredStatus) == DDS_RETCODE_OK &&
        offeredStatus.total_count != *offered) {
        *offered = offeredStatus.total_count;
        printf("incompatible offered %u %u\n", (unsigned)*offered, (unsigned)offeredStatus.last_policy_id);
    }
    dds_requested_incompatible_qos_status_t requestedStatus;
    if (dds_get_requested_incompatible_qos_status(reader, &requestedStatus) == DDS_RETCODE_OK &&
        requestedStatus.total_count != *requested) {
        *requested = requestedStatus.total_count;
        printf("incompatible requested %u %u\n", (unsigned)*requested, (unsigned)requestedStatus.last_policy_id);
    }
}

/* The key of one of the endpoint's instances, into key (a "-" when it is not known). */
static void instanceKey(dds_entity_t endpoint, dds_instance_handle_t instance, char *key, size_t size)
{
    Final_KeyedOctets sample;
    memset(&sample, 0, sizeof(sample));
    snprintf(key, size, "-");
    if (instance != 0 && dds_instance_get_key(endpoint, instance, &sample) == DDS_RETCODE_OK && sample.key != NULL)
        snprintf(key, size, "%s", sample.key);
    dds_sample_free(&sample, &Final_KeyedOctets_desc, DDS_FREE_CONTENTS);
}

/* "deadline offered|requested <total> <key>", whenever a total changed since the last call. */
static void reportDeadlines(dds_entity_t writer, dds_entity_t reader, uint32_t *offered, uint32_t *requested)
{
    char key[64];
    dds_offered_deadline_missed_status_t offeredStatus;
    if (dds_get_offered_deadline_missed_status(writer, &offeredStatus) == DDS_RETCODE_OK &&
        offeredStatus.total_count != *offered) {
        *offered = offeredStatus.total_count;
        instanceKey(writer, offeredStatus.last_instance_handle, key, sizeof(key));
        printf("deadline offered %u %s\n", (unsigned)*offered, key);
    }
    dds_requested_deadline_missed_status_t requestedStatus;
    if (dds_get_requested_deadline_missed_status(reader, &requestedStatus) == DDS_RETCODE_OK &&
        requestedStatus.total_count != *requested) {
        *requested = requestedStatus.total_count;
        instanceKey(reader, requestedStatus.last_instance_handle, key, sizeof(key));
        printf("deadline requested %u %s\n", (unsigned)*requested, key);
    }
}

/* "liveliness changed <alive> <not alive>" and "liveliness lost <total>", whenever they changed since the last call. */
static void reportLiveliness(dds_entity_t writer, dds_entity_t reader, int32_t *alive, int32_t *notAlive,
                             uint32_t *lost)
{
    dds_liveliness_changed_status_t changed;
    if (dds_get_liveliness_changed_status(reader, &changed) == DDS_RETCODE_OK &&
        ((int32_t)changed.alive_count != *alive || (int32_t)changed.not_alive_count != *notAlive)) {
        *alive = (int32_t)changed.alive_count;
        *notAlive = (int32_t)changed.not_alive_count;
        printf("liveliness changed %d %d\n", (int)*alive, (int)*notAlive);
    }
    dds_liveliness_lost_status_t lostStatus;
    if (writer != 0 && dds_get_liveliness_lost_status(writer, &lostStatus) == DDS_RETCODE_OK &&
        lostStatus.total_count != *lost) {
        *lost = lostStatus.total_count;
        printf("liveliness lost %u\n", (unsigned)*lost);
    }
}

/* A duration in milliseconds into text; "inf" for an infinite one. */
static const char *millisecondsText(dds_duration_t duration, char *text, size_t size)
{
    if (duration == DDS_INFINITY)
        snprintf(text, size, "inf");
    else
        snprintf(text, size, "%lld", (long long)(duration / DDS_MSECS(1)));
    return text;
}

/* The "<kind>-qos" line of a publication or subscription: its key and the policies our endpoints set. */
static void reportEndpointQos(const char *kind, const dds_builtintopic_endpoint_t *entry)
{
    const dds_qos_t *qos = entry->qos;
    dds_reliability_kind_t reliability = DDS_RELIABILITY_BEST_EFFORT;
    dds_durability_kind_t durability = DDS_DURABILITY_VOLATILE;
    dds_ownership_kind_t ownership = DDS_OWNERSHIP_SHARED;
    dds_liveliness_kind_t liveliness = DDS_LIVELINESS_AUTOMATIC;
    dds_destination_order_kind_t order = DDS_DESTINATIONORDER_BY_RECEPTION_TIMESTAMP;
    dds_duration_t blocking = 0, deadline = DDS_INFINITY, lifespan = DDS_INFINITY, latency = 0, lease = DDS_INFINITY,
                   separation = 0;
    int32_t strength = 0;
    uint32_t partitions = 0;
    char **names = NULL;
    void *topicData = NULL;
    size_t topicDataSize = 0;
    char *name = NULL;
    if (qos != NULL) {
        dds_qget_reliability(qos, &reliability, &blocking);
        dds_qget_durability(qos, &durability);
        dds_qget_deadline(qos, &deadline);
        dds_qget_lifespan(qos, &lifespan);
        dds_qget_latency_budget(qos, &latency);
        dds_qget_liveliness(qos, &liveliness, &lease);
        dds_qget_ownership(qos, &ownership);
        dds_qget_ownership_strength(qos, &strength);
        dds_qget_destination_order(qos, &order);
        dds_qget_partition(qos, &partitions, &names);
        dds_qget_topicdata(qos, &topicData, &topicDataSize);
        dds_qget_entity_name(qos, &name);
        dds_qget_time_based_filter(qos, &separation);
    }
    char key[33];
    for (int i = 0; i < 16; ++i)
        snprintf(key + 2 * i, 3, "%02x", entry->key.v[i]);
    char joined[256] = "";
    for (uint32_t i = 0; i < partitions; ++i) {
        strncat(joined, i > 0 ? "," : "", sizeof(joined) - strlen(joined) - 1);
        strncat(joined, names[i], sizeof(joined) - strlen(joined) - 1);
        dds_free(names[i]);
    }
    dds_free(names);
    char deadlineText[24], lifespanText[24], latencyText[24], leaseText[24], separationText[24];
    printf("%s-qos %s key %s type %s reliability %d durability %d deadline %s lifespan %s latency %s "
           "liveliness %d %s ownership %d strength %d order %d partition %s topic_data %.*s name %s separation %s\n",
           kind, entry->topic_name != NULL ? entry->topic_name : "-", key,
           entry->type_name != NULL ? entry->type_name : "-", (int)reliability, (int)durability,
           millisecondsText(deadline, deadlineText, sizeof(deadlineText)),
           millisecondsText(lifespan, lifespanText, sizeof(lifespanText)),
           millisecondsText(latency, latencyText, sizeof(latencyText)), (int)liveliness,
           millisecondsText(lease, leaseText, sizeof(leaseText)), (int)ownership, (int)strength, (int)order,
           partitions > 0 ? joined : "-", topicDataSize > 0 ? (int)topicDataSize : 1,
           topicDataSize > 0 ? (const char *)topicData : "-", name != NULL ? name : "-",
           millisecondsText(separation, separationText, sizeof(separationText)));
    dds_free(topicData);
    dds_free(name);
}

/* "<kind> <topic> user_data <text>|- group_data <text>|-" of the endpoint's sample. */
static void reportEndpointData(const char *kind, const dds_builtintopic_endpoint_t *entry)
{
    void *user = NULL, *group = NULL;
    size_t userSize = 0, groupSize = 0;
    const int hasUser = entry->qos != NULL && dds_qget_userdata(entry->qos, &user, &userSize) && userSize > 0;
    const int hasGroup = entry->qos != NULL && dds_qget_groupdata(entry->qos, &group, &groupSize) && groupSize > 0;
    printf("%s %s user_data %.*s group_data %.*s\n", kind, entry->topic_name != NULL ? entry->topic_name : "-",
           hasUser ? (int)userSize : 1, hasUser ? (const char *)user : "-", hasGroup ? (int)groupSize : 1,
           hasGroup ? (const char *)group : "-");
    dds_free(user);
    dds_free(group);
}

/* The data line and the "subscription-qos" line of every subscription announced or changed since the last call. */
static void reportSubscriptions(dds_entity_t subscriptions)
{
    void *samples[8];
    dds_sample_info_t infos[8];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(subscriptions, samples, infos, 8, 8)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (!infos[i].valid_data)
                continue;
            reportEndpointData("subscription", samples[i]);
            reportEndpointQos("subscription", samples[i]);
        }
        dds_return_loan(subscriptions, samples, count);
    }
}

/* Every publication announced or changed since the last call, with its user and group data as text. */
static void reportPublications(dds_entity_t publications)
{
    void *samples[8];
    dds_sample_info_t infos[8];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(publications, samples, infos, 8, 8)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            const dds_builtintopic_endpoint_t *entry = samples[i];
            if (!infos[i].valid_data)
                continue;
            reportEndpointData("publication", entry);
            reportEndpointQos("publication", entry);
        }
        dds_return_loan(publications, samples, count);
    }
}

/* "participant user_data <text>|-" of every other participant announced or changed since the last call. */
static void reportParticipants(dds_entity_t participants, const dds_guid_t *own)
{
    void *samples[8];
    dds_sample_info_t infos[8];
    int32_t count;
    memset(samples, 0, sizeof(samples));
    while ((count = dds_take(participants, samples, infos, 8, 8)) > 0) {
        for (int32_t i = 0; i < count; ++i) {
            const dds_builtintopic_participant_t *entry = samples[i];
            if (!infos[i].valid_data || memcmp(&entry->key, own, sizeof(*own)) == 0)
                continue;
            void *user = NULL;
            size_t userSize = 0;
            const int hasUser = entry->qos != NULL && dds_qget_userdata(entry->qos, &user, &userSize) && userSize > 0;
            printf("participant user_data %.*s\n", hasUser ? (int)userSize : 1, hasUser ? (const char *)user : "-");
            dds_free(user);
        }
        dds_return_loan(participants, samples, count);
    }
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s <domain> <reader topic> <writer topic> [option...]\n", argv[0]);
        return 2;
    }
    struct EndpointOptions writerOptions = {0, 0, 0, 0, 0, 0, 0, 0, NULL, 0, 0, 0, 0, DDS_LIVELINESS_AUTOMATIC,
                                            0, 0, 0, 0, 0};
    struct EndpointOptions readerOptions = writerOptions;
    int probes = 0, local = 0, publications = 0, hold = 0;
    for (int i = 4; i < argc; ++i) {
        if (!parseOption(argv[i], &writerOptions, &readerOptions, &probes, &local, &publications, &hold)) {
            fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const dds_entity_t participant = PeerSupport_createParticipant(argv[1]);
    if (participant < 0)
        return 1;
    const dds_entity_t topic = dds_create_topic(participant, &Final_KeyedOctets_desc, argv[2], NULL, NULL);
    const dds_entity_t writerTopic = dds_create_topic(participant, &Final_KeyedOctets_desc, argv[3], NULL, NULL);
    dds_qos_t *qos = endpointQos(&readerOptions, local);
    const dds_entity_t reader = dds_create_reader(groupOf(participant, &readerOptions, 0), topic, qos, NULL);
    theReader = reader;
    dds_delete_qos(qos);
    qos = endpointQos(&writerOptions, local);
    /*
     * A durable writer's history is what a late reader is given: the last two samples of each instance unless
     * told otherwise. Cyclone gives a late reader what its durability service's history keeps (the last one by
     * default), so that keeps as many.
     */
    if (writerOptions.durable) {
        const dds_history_kind_t kind = writerOptions.kept < 0 ? DDS_HISTORY_KEEP_ALL : DDS_HISTORY_KEEP_LAST;
        const int32_t depth = writerOptions.kept > 0 ? writerOptions.kept : 2;
        dds_qset_history(qos, kind, depth);
        dds_qset_durability_service(qos, 0, kind, depth, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED,
                                    DDS_LENGTH_UNLIMITED);
    }
    dds_entity_t writer = dds_create_writer(groupOf(participant, &writerOptions, 1), writerTopic, qos, NULL);
    dds_delete_qos(qos);
    if (topic < 0 || writerTopic < 0 || writer < 0 || reader < 0) {
        fprintf(stderr, "could not create the entities\n");
        dds_delete(participant);
        return 1;
    }
    /*
     * Probes, made after the endpoints above and announced after them: once they match, what the other side
     * thinks of those is known. Their topics are the others' with "Probe" after the name.
     */
    dds_entity_t probeWriter = 0, probeReader = 0;
    if (probes) {
        char name[256];
        const struct EndpointOptions plain = {0, 0, 0, 0, 0, 0, 0, 0, NULL, 0, 0, 0, 0, DDS_LIVELINESS_AUTOMATIC,
                                              0, 0, 0, 0, 0};
        qos = endpointQos(&plain, 0);
        snprintf(name, sizeof(name), "%sProbe", argv[2]);
        probeReader = dds_create_reader(
            participant, dds_create_topic(participant, &Final_KeyedOctets_desc, name, NULL, NULL), qos, NULL);
        snprintf(name, sizeof(name), "%sProbe", argv[3]);
        probeWriter = dds_create_writer(
            participant, dds_create_topic(participant, &Final_KeyedOctets_desc, name, NULL, NULL), qos, NULL);
        dds_delete_qos(qos);
        if (probeReader < 0 || probeWriter < 0) {
            fprintf(stderr, "could not create the probes\n");
            dds_delete(participant);
            return 1;
        }
    }

    const dds_entity_t publicationReader =
        publications ? dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL) : 0;
    const dds_entity_t subscriptionReader =
        publications ? dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSSUBSCRIPTION, NULL, NULL) : 0;
    const dds_entity_t participantReader =
        publications ? dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL) : 0;
    dds_guid_t ownGuid;
    memset(&ownGuid, 0, sizeof(ownGuid));
    if (publicationReader < 0 || subscriptionReader < 0 || participantReader < 0 ||
        dds_get_guid(participant, &ownGuid) != DDS_RETCODE_OK) {
        fprintf(stderr, "could not create the participants', publications' or subscriptions' reader\n");
        dds_delete(participant);
        return 1;
    }

    struct PeerSupportCommands commands = {{0}, 0};
    const time_t end = time(NULL) + 300;
    int32_t publicationsMatched = 0, subscriptionsMatched = 0;
    int probesMatched = 0;
    uint32_t offered = 0, requested = 0, offeredDeadlines = 0, requestedDeadlines = 0, rejected = 0, lost = 0;
    int32_t alive = 0, notAlive = 0;
    do {
        if (!hold) {
            reportSamples(reader);
        } else {
            for (; takesAsked > 0; --takesAsked) {
                reportSamples(reader);
                printf("taken\n");
            }
        }
        dds_sample_rejected_status_t rejectedStatus;
        if (dds_get_sample_rejected_status(reader, &rejectedStatus) == DDS_RETCODE_OK &&
            rejectedStatus.total_count != rejected) {
            rejected = rejectedStatus.total_count;
            printf("rejected %u %d\n", (unsigned)rejected, (int)rejectedStatus.last_reason);
        }
        PeerSupport_reportMatched(writer, reader, &publicationsMatched, &subscriptionsMatched);
        reportIncompatible(writer, reader, &offered, &requested);
        reportDeadlines(writer, reader, &offeredDeadlines, &requestedDeadlines);
        reportLiveliness(writer, reader, &alive, &notAlive, &lost);
        if (publications) {
            reportPublications(publicationReader);
            reportSubscriptions(subscriptionReader);
            reportParticipants(participantReader, &ownGuid);
        }
        dds_publication_matched_status_t probeOffered;
        dds_subscription_matched_status_t probeRequested;
        if (probes && !probesMatched && dds_get_publication_matched_status(probeWriter, &probeOffered) == 0 &&
            dds_get_subscription_matched_status(probeReader, &probeRequested) == 0 && probeOffered.current_count == 1 &&
            probeRequested.current_count == 1) {
            probesMatched = 1;
            printf("probes matched\n");
        }
    } while (time(NULL) < end && PeerSupport_readCommands(&commands, 20, handleCommand, &writer));
    dds_delete(participant);
    printf("bye\n");
    return 0;
}

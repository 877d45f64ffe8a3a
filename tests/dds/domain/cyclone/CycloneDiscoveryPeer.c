#include "CycloneDiscoveryPeer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BuiltinTypes.h"
#include "dds/dds.h"

#define PEER_ENDPOINTS_MAX 1024
#define PEER_SEEN_MAX 4096

static dds_entity_t g_domain;
static dds_entity_t g_participant;
static dds_entity_t g_readers[3]; /* participants, publications, subscriptions */
static dds_entity_t g_writers[PEER_ENDPOINTS_MAX];
static dds_entity_t g_endpointReaders[PEER_ENDPOINTS_MAX];
static int g_count;

/* What the builtin readers saw: one entry per alive sample whose user data follow the pattern. */
struct Seen {
    unsigned char prefix[12];
    int kind; /* 0 participant, 1 publication, 2 subscription */
    uint32_t seed;
    int length;
};
static struct Seen g_seen[PEER_SEEN_MAX];
static int g_seenCount;
/* Per kind and prefix, samples whose user data break the pattern. */
struct Broken {
    unsigned char prefix[12];
    int kind;
};
static struct Broken g_broken[PEER_SEEN_MAX];
static int g_brokenCount;

static void fillPattern(unsigned char *octets, uint32_t seed, int length)
{
    for (int j = 0; j < length; ++j) {
        octets[j] = j < 4 ? (unsigned char)(seed >> (8 * j))
                          : (unsigned char)(seed * 31u + (uint32_t)j * 7u + (uint32_t)j / 251u);
    }
}

/* The seed when the octets follow the pattern. */
static int followsPattern(const unsigned char *octets, size_t length, uint32_t *seed)
{
    if (length < 4) {
        return 0;
    }
    *seed = (uint32_t)octets[0] | (uint32_t)octets[1] << 8 | (uint32_t)octets[2] << 16 | (uint32_t)octets[3] << 24;
    for (size_t j = 4; j < length; ++j) {
        if (octets[j] != (unsigned char)(*seed * 31u + (uint32_t)j * 7u + (uint32_t)j / 251u)) {
            return 0;
        }
    }
    return 1;
}

static dds_qos_t *qosWithUserData(uint32_t seed, int length)
{
    dds_qos_t *qos = dds_create_qos();
    unsigned char *octets = malloc(length > 0 ? (size_t)length : 1u);
    fillPattern(octets, seed, length);
    dds_qset_userdata(qos, octets, (size_t)length);
    free(octets);
    return qos;
}

int cycloneDiscoveryPeer_start(int domain, const char *config, uint32_t participantSeed, int participantLength,
                               const char *prefix, int count, int endpointLength, uint32_t writerSeed,
                               uint32_t readerSeed)
{
    if (count > PEER_ENDPOINTS_MAX) {
        return 0;
    }
    g_seenCount = 0;
    g_brokenCount = 0;
    g_count = 0;
    g_domain = dds_create_domain((dds_domainid_t)domain, config);
    if (g_domain < 0) {
        return 0;
    }
    dds_qos_t *qos = qosWithUserData(participantSeed, participantLength);
    g_participant = dds_create_participant((dds_domainid_t)domain, qos, NULL);
    dds_delete_qos(qos);
    if (g_participant < 0) {
        return 0;
    }
    g_readers[0] = dds_create_reader(g_participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL);
    g_readers[1] = dds_create_reader(g_participant, DDS_BUILTIN_TOPIC_DCPSPUBLICATION, NULL, NULL);
    g_readers[2] = dds_create_reader(g_participant, DDS_BUILTIN_TOPIC_DCPSSUBSCRIPTION, NULL, NULL);
    if (g_readers[0] < 0 || g_readers[1] < 0 || g_readers[2] < 0) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        char name[128];
        snprintf(name, sizeof(name), "%s%d", prefix, i);
        const dds_entity_t topic = dds_create_topic(g_participant, &Final_KeyedOctets_desc, name, NULL, NULL);
        if (topic < 0) {
            return 0;
        }
        qos = qosWithUserData(writerSeed + (uint32_t)i, endpointLength);
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        g_writers[i] = dds_create_writer(g_participant, topic, qos, NULL);
        dds_delete_qos(qos);
        qos = qosWithUserData(readerSeed + (uint32_t)i, endpointLength);
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        g_endpointReaders[i] = dds_create_reader(g_participant, topic, qos, NULL);
        dds_delete_qos(qos);
        if (g_writers[i] < 0 || g_endpointReaders[i] < 0) {
            return 0;
        }
        g_count = i + 1;
    }
    return 1;
}

void cycloneDiscoveryPeer_guidPrefix(unsigned char prefix[12])
{
    dds_guid_t guid;
    memset(&guid, 0, sizeof(guid));
    dds_get_guid(g_participant, &guid);
    memcpy(prefix, guid.v, 12);
}

static void note(const unsigned char *key, int kind, const dds_qos_t *qos)
{
    void *value = NULL;
    size_t length = 0;
    uint32_t seed = 0;
    const int has = qos != NULL && dds_qget_userdata(qos, &value, &length);
    if (has && followsPattern(value, length, &seed)) {
        if (g_seenCount < PEER_SEEN_MAX) {
            memcpy(g_seen[g_seenCount].prefix, key, 12);
            g_seen[g_seenCount].kind = kind;
            g_seen[g_seenCount].seed = seed;
            g_seen[g_seenCount].length = (int)length;
            ++g_seenCount;
        }
    } else if (g_brokenCount < PEER_SEEN_MAX) {
        memcpy(g_broken[g_brokenCount].prefix, key, 12);
        g_broken[g_brokenCount].kind = kind;
        ++g_brokenCount;
    }
    dds_free(value);
}

void cycloneDiscoveryPeer_poll(void)
{
    for (int kind = 0; kind < 3; ++kind) {
        for (;;) {
            void *samples[32];
            dds_sample_info_t infos[32];
            memset(samples, 0, sizeof(samples));
            const int32_t taken = dds_take(g_readers[kind], samples, infos, 32, 32);
            if (taken <= 0) {
                break;
            }
            for (int32_t k = 0; k < taken; ++k) {
                if (!infos[k].valid_data || infos[k].instance_state != DDS_ALIVE_INSTANCE_STATE) {
                    continue;
                }
                if (kind == 0) {
                    const dds_builtintopic_participant_t *p = samples[k];
                    note(p->key.v, kind, p->qos);
                } else {
                    const dds_builtintopic_endpoint_t *e = samples[k];
                    note(e->key.v, kind, e->qos);
                }
            }
            dds_return_loan(g_readers[kind], samples, taken);
        }
    }
}

int cycloneDiscoveryPeer_participantSeen(const unsigned char prefix[12], uint32_t seed, int length)
{
    for (int k = 0; k < g_seenCount; ++k) {
        if (g_seen[k].kind == 0 && memcmp(g_seen[k].prefix, prefix, 12) == 0 && g_seen[k].seed == seed &&
            g_seen[k].length == length) {
            return 1;
        }
    }
    return 0;
}

int cycloneDiscoveryPeer_endpointsSeen(const unsigned char prefix[12], int publications, uint32_t seed, int count,
                                       int length, int *others)
{
    const int kind = publications ? 1 : 2;
    int distinct = 0;
    *others = 0;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < g_seenCount; ++k) {
            if (g_seen[k].kind == kind && memcmp(g_seen[k].prefix, prefix, 12) == 0 &&
                g_seen[k].seed == seed + (uint32_t)i && g_seen[k].length == length) {
                ++distinct;
                break;
            }
        }
    }
    for (int k = 0; k < g_seenCount; ++k) {
        if (g_seen[k].kind == kind && memcmp(g_seen[k].prefix, prefix, 12) == 0 &&
            (g_seen[k].seed - seed >= (uint32_t)count || g_seen[k].length != length)) {
            ++*others;
        }
    }
    for (int k = 0; k < g_brokenCount; ++k) {
        if (g_broken[k].kind == kind && memcmp(g_broken[k].prefix, prefix, 12) == 0) {
            ++*others;
        }
    }
    return distinct;
}

void cycloneDiscoveryPeer_matched(int i, int *writer, int *reader)
{
    dds_publication_matched_status_t published;
    dds_subscription_matched_status_t subscribed;
    *writer = i < g_count && dds_get_publication_matched_status(g_writers[i], &published) == 0
                  ? (int)published.current_count
                  : -1;
    *reader = i < g_count && dds_get_subscription_matched_status(g_endpointReaders[i], &subscribed) == 0
                  ? (int)subscribed.current_count
                  : -1;
}

int cycloneDiscoveryPeer_remake(int i, int rounds, int endpointLength, uint32_t writerSeed, uint32_t readerSeed)
{
    if (i >= g_count) {
        return 0;
    }
    const dds_entity_t topic = dds_get_topic(g_writers[i]);
    for (int round = 0; round < rounds; ++round) {
        if (dds_delete(g_writers[i]) < 0 || dds_delete(g_endpointReaders[i]) < 0) {
            return 0;
        }
        dds_qos_t *qos = qosWithUserData(writerSeed + (uint32_t)i, endpointLength);
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        g_writers[i] = dds_create_writer(g_participant, topic, qos, NULL);
        dds_delete_qos(qos);
        qos = qosWithUserData(readerSeed + (uint32_t)i, endpointLength);
        dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        g_endpointReaders[i] = dds_create_reader(g_participant, topic, qos, NULL);
        dds_delete_qos(qos);
        if (g_writers[i] < 0 || g_endpointReaders[i] < 0) {
            return 0;
        }
    }
    return 1;
}

int cycloneDiscoveryPeer_addWriter(const char *topicName)
{
    if (g_participant <= 0 || g_count >= PEER_ENDPOINTS_MAX) {
        return -1;
    }
    const dds_entity_t topic = dds_create_topic(g_participant, &Final_KeyedOctets_desc, topicName, NULL, NULL);
    if (topic < 0) {
        return -1;
    }
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(10));
    dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
    const dds_entity_t writer = dds_create_writer(g_participant, topic, qos, NULL);
    dds_delete_qos(qos);
    if (writer < 0) {
        return -1;
    }
    g_writers[g_count] = writer;
    g_endpointReaders[g_count] = 0;
    return g_count++;
}

int cycloneDiscoveryPeer_write(int i, const char *key, const unsigned char *octets, int length)
{
    Final_KeyedOctets sample;
    memset(&sample, 0, sizeof(sample));
    sample.key = (char *)key;
    sample.value._maximum = (uint32_t)length;
    sample.value._length = (uint32_t)length;
    sample.value._buffer = (unsigned char *)octets;
    sample.value._release = false;
    return i >= 0 && i < g_count && dds_write(g_writers[i], &sample) == DDS_RETCODE_OK;
}

int cycloneDiscoveryPeer_deleteWriter(int i)
{
    if (i < 0 || i >= g_count || g_writers[i] <= 0 || dds_delete(g_writers[i]) != DDS_RETCODE_OK) {
        return 0;
    }
    g_writers[i] = 0;
    return 1;
}

void cycloneDiscoveryPeer_stop(void)
{
    if (g_participant > 0) {
        dds_delete(g_participant);
    }
    if (g_domain > 0) {
        dds_delete(g_domain);
    }
    g_participant = 0;
    g_domain = 0;
    g_count = 0;
}

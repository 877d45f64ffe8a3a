#include "disc/cyclone/CyclonePeer.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>

#include "dds/dds.h"

#include "Zoo.h"

namespace {

dds_entity_t g_participant = 0;
dds_entity_t g_participants = 0;
dds_entity_t g_topic = 0;

void guidWords(dds_entity_t entity, uint32_t guid[4], bool *ok)
{
    dds_guid_t id;
    *ok = entity > 0 && dds_get_guid(entity, &id) == DDS_RETCODE_OK;
    for (int i = 0; *ok && i < 4; ++i) {
        uint32_t word = 0;
        memcpy(&word, id.v + 4 * i, 4);
        guid[i] = ntohl(word);
    }
}

bool startParticipant(int32_t domain, const char *configuration, const dds_qos_t *qos)
{
    setenv("CYCLONEDDS_URI", configuration, 1);
    g_participant = dds_create_participant((dds_domainid_t)domain, qos, nullptr);
    if (g_participant <= 0)
        return false;
    g_participants = dds_create_reader(g_participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, nullptr, nullptr);
    return g_participants > 0;
}

/* The partitions and group data of the peer's publisher and subscriber. */
dds_qos_t *groupQos()
{
    dds_qos_t *group = dds_create_qos();
    const char *partitions[] = {"Left", "Right"};
    dds_qset_partition(group, 2, partitions);
    dds_qset_groupdata(group, CYCLONE_PEER_GROUP_DATA, strlen(CYCLONE_PEER_GROUP_DATA));
    return group;
}

/* The policies writer and reader share. */
dds_qos_t *endpointQos()
{
    dds_qos_t *qos = dds_create_qos();
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(CYCLONE_PEER_BLOCKING_MS));
    dds_qset_durability(qos, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_deadline(qos, DDS_MSECS(CYCLONE_PEER_DEADLINE_MS));
    dds_qset_latency_budget(qos, DDS_MSECS(CYCLONE_PEER_LATENCY_BUDGET_MS));
    dds_qset_liveliness(qos, DDS_LIVELINESS_MANUAL_BY_TOPIC, DDS_MSECS(CYCLONE_PEER_LEASE_MS));
    dds_qset_ownership(qos, DDS_OWNERSHIP_EXCLUSIVE);
    dds_qset_destination_order(qos, DDS_DESTINATIONORDER_BY_SOURCE_TIMESTAMP);
    dds_qset_userdata(qos, CYCLONE_PEER_USER_DATA, strlen(CYCLONE_PEER_USER_DATA));
    return qos;
}

} // namespace

bool CyclonePeer_start(int32_t domain, const char *configuration)
{
    return startParticipant(domain, configuration, nullptr);
}

bool CyclonePeer_startWithQos(int32_t domain, const char *configuration)
{
    dds_qos_t *qos = dds_create_qos();
    dds_qset_userdata(qos, CYCLONE_PEER_USER_DATA, strlen(CYCLONE_PEER_USER_DATA));
    dds_qset_entity_name(qos, CYCLONE_PEER_PARTICIPANT_NAME);
    const bool started = startParticipant(domain, configuration, qos);
    dds_delete_qos(qos);
    return started;
}

bool CyclonePeer_startNamed(int32_t domain, const char *configuration, const char *name)
{
    dds_qos_t *qos = dds_create_qos();
    dds_qset_entity_name(qos, name);
    const bool started = startParticipant(domain, configuration, qos);
    dds_delete_qos(qos);
    return started;
}

bool CyclonePeer_createNamedWriter(const char *topicName, const char *name, uint32_t guid[4])
{
    g_topic = dds_create_topic(g_participant, &Zoo_Point_desc, topicName, nullptr, nullptr);
    if (g_topic <= 0)
        return false;
    dds_qos_t *qos = dds_create_qos();
    dds_qset_entity_name(qos, name);
    bool ok = false;
    guidWords(dds_create_writer(g_participant, g_topic, qos, nullptr), guid, &ok);
    dds_delete_qos(qos);
    return ok;
}

bool CyclonePeer_listsParticipant(uint32_t hostId)
{
    void *samples[8] = {};
    dds_sample_info_t infos[8];
    const int32_t count = dds_read(g_participants, samples, infos, 8, 8);
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) {
        const dds_builtintopic_participant_t *entry = (const dds_builtintopic_participant_t *)samples[i];
        uint32_t first = 0;
        memcpy(&first, entry->key.v, 4);
        if (infos[i].valid_data && ntohl(first) == hostId)
            listed = true;
    }
    if (count > 0)
        dds_return_loan(g_participants, samples, count);
    return listed;
}

bool CyclonePeer_createWriter(const char *topicName, uint32_t guid[4])
{
    g_topic = dds_create_topic(g_participant, &Zoo_Point_desc, topicName, nullptr, nullptr);
    if (g_topic <= 0)
        return false;
    bool ok = false;
    guidWords(dds_create_writer(g_participant, g_topic, nullptr, nullptr), guid, &ok);
    return ok;
}

bool CyclonePeer_createReader(uint32_t guid[4])
{
    bool ok = false;
    guidWords(dds_create_reader(g_participant, g_topic, nullptr, nullptr), guid, &ok);
    return ok;
}

bool CyclonePeer_createWriterWithQos(const char *topicName, uint32_t guid[4])
{
    dds_qos_t *topicQos = dds_create_qos();
    dds_qset_topicdata(topicQos, CYCLONE_PEER_TOPIC_DATA, strlen(CYCLONE_PEER_TOPIC_DATA));
    g_topic = dds_create_topic(g_participant, &Zoo_Point_desc, topicName, topicQos, nullptr);
    dds_delete_qos(topicQos);
    if (g_topic <= 0)
        return false;
    dds_qos_t *group = groupQos();
    const dds_entity_t publisher = dds_create_publisher(g_participant, group, nullptr);
    dds_delete_qos(group);
    dds_qos_t *qos = endpointQos();
    dds_qset_ownership_strength(qos, CYCLONE_PEER_STRENGTH);
    dds_qset_lifespan(qos, DDS_MSECS(CYCLONE_PEER_LIFESPAN_MS));
    dds_qset_entity_name(qos, CYCLONE_PEER_WRITER_NAME);
    bool ok = false;
    guidWords(publisher > 0 ? dds_create_writer(publisher, g_topic, qos, nullptr) : publisher, guid, &ok);
    dds_delete_qos(qos);
    return ok;
}

bool CyclonePeer_createReaderWithQos(uint32_t guid[4])
{
    dds_qos_t *group = groupQos();
    const dds_entity_t subscriber = dds_create_subscriber(g_participant, group, nullptr);
    dds_delete_qos(group);
    dds_qos_t *qos = endpointQos();
    dds_qset_time_based_filter(qos, DDS_MSECS(CYCLONE_PEER_SEPARATION_MS));
    bool ok = false;
    guidWords(subscriber > 0 ? dds_create_reader(subscriber, g_topic, qos, nullptr) : subscriber, guid, &ok);
    dds_delete_qos(qos);
    return ok;
}

void CyclonePeer_stop(void)
{
    if (g_participant > 0)
        dds_delete(g_participant);
    g_participant = 0;
}

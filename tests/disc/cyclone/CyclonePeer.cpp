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

} // namespace

bool CyclonePeer_start(int32_t domain, const char *configuration)
{
    setenv("CYCLONEDDS_URI", configuration, 1);
    g_participant = dds_create_participant((dds_domainid_t)domain, nullptr, nullptr);
    if (g_participant <= 0)
        return false;
    g_participants = dds_create_reader(g_participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, nullptr, nullptr);
    return g_participants > 0;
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

void CyclonePeer_stop(void)
{
    if (g_participant > 0)
        dds_delete(g_participant);
    g_participant = 0;
}

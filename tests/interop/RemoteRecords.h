#ifndef QEL_TESTS_INTEROP_REMOTERECORDS_H
#define QEL_TESTS_INTEROP_REMOTERECORDS_H

/*
 * What a participant of ours holds of the others: its remote participant and remote endpoint records, by GUID, and
 * GUIDs as the report lines and the peers' printouts give them (32 hexadecimal digits).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/infrastructure/Guid.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "pres/common/Common.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/readerqueue/Collator.h"
#include "reda/Cursor.h"
#include "support/HeldMemory.h"

namespace interop {

/* 32 hexadecimal digits, network order. */
inline std::string guidText(const MIGRtpsGuid &guid)
{
    char text[33];
    snprintf(text, sizeof(text), "%08x%08x%08x%08x", guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId,
             guid.objectId);
    return text;
}

inline MIGRtpsGuid guidFromText(const std::string &text)
{
    MIGRtpsGuid guid = {};
    if (text.size() == 32) {
        guid.prefix.hostId = (uint32_t)strtoul(text.substr(0, 8).c_str(), nullptr, 16);
        guid.prefix.appId = (uint32_t)strtoul(text.substr(8, 8).c_str(), nullptr, 16);
        guid.prefix.instanceId = (uint32_t)strtoul(text.substr(16, 8).c_str(), nullptr, 16);
        guid.objectId = (uint32_t)strtoul(text.substr(24, 8).c_str(), nullptr, 16);
    }
    return guid;
}

/* The announcements of remote writers (else readers) the participant refused for want of room and keeps for later. */
inline int refusedEndpoints(DDS_DomainParticipant *participant, bool writers)
{
    DISCSimpleEndpointDiscoveryPlugin *plugin = participant->discovery.sedpPlugin;
    return plugin == nullptr
               ? -1
               : DISCSimpleEndpointDiscoveryPlugin_refusalCount(plugin, writers ? DISC_REMOTE_ENDPOINT_KIND_WRITER
                                                                                : DISC_REMOTE_ENDPOINT_KIND_READER);
}

/* Whether our service holds a remote endpoint of that GUID. */
inline bool holdsRemoteEndpoint(DDS_DomainParticipant *participant, const MIGRtpsGuid &guid, bool writer)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(
        service, writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr)
        return false;
    const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &guid) != 0;
    REDACursor_finish(cursor);
    return found;
}

inline bool holdsRemoteParticipant(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    return PRESParticipant_getRemoteParticipantProperty(
               DDS_DomainParticipant_get_presentation_participantI(participant), &property, &prefix,
               DDS_DomainParticipant_get_worker_per_threadI(participant)) != 0;
}

/* The remote participant's user data as the participant holds it (up to limit octets); false when it holds none such. */
inline bool remoteParticipantUserData(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix, int limit,
                                      std::vector<DDS_Octet> *octets)
{
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    /* The copy goes into the caller's room. */
    std::vector<DDS_Octet> room((size_t)limit);
    property.userData.buffer = room.data();
    property.userData.maximum = limit;
    property.userData.length = 0;
    if (!PRESParticipant_getRemoteParticipantProperty(DDS_DomainParticipant_get_presentation_participantI(participant),
                                                      &property, &prefix,
                                                      DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        return false;
    }
    octets->assign(room.begin(), room.begin() + property.userData.length);
    return true;
}

inline std::string locatorText(const QELNetioLocator &locator)
{
    const unsigned char *a = locator.address + 12;
    return std::to_string(locator.kind) + ":" + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
           std::to_string(a[2]) + "." + std::to_string(a[3]) + ":" + std::to_string(locator.port);
}

/*
 * Where our service reaches the prefix's user readers: for each, its object id and its unicast and multicast
 * locators ("kind:a.b.c.d:port", the address's last four octets), one reader after the other; "" for none.
 */
inline std::string remoteReaderLocators(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr) {
        return "unreadable";
    }
    std::string text;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const uint32_t *words = (const uint32_t *)REDACursor_getKey(cursor);
        if (words[0] != prefix.hostId || words[1] != prefix.appId || words[2] != prefix.instanceId ||
            (words[3] & 0xC0u) != 0) {
            continue;
        }
        const PRESPsServiceRemoteReaderRW *rw =
            (const PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw == nullptr) {
            text += "unreadable;";
            continue;
        }
        text += std::to_string(words[3]) + ":";
        for (int32_t i = 0; i < rw->unicastLocators.length; ++i) {
            text += " " + locatorText(rw->unicastLocators.buffer[i].locator);
        }
        for (int32_t i = 0; i < rw->multicastLocators.length; ++i) {
            text += " group " + locatorText(rw->multicastLocators.buffer[i].locator);
        }
        REDACursor_finishReadWriteArea(cursor);
        text += ";";
    }
    REDACursor_finish(cursor);
    return text;
}

/* Which of a prefix's records to count: its user endpoints', its builtin endpoints', or both. */
enum class RecordKinds { User, Builtin, All };

/* The records of one of our service's tables whose key begins with a GUID of the prefix; -1 when none can be read. */
inline int prefixRecords(DDS_DomainParticipant *participant, int32_t table, const MIGRtpsGuidPrefix &prefix,
                         RecordKinds kinds = RecordKinds::User)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, table, 0, worker);
    if (cursor == nullptr) {
        return -1;
    }
    int count = 0;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const uint32_t *words = (const uint32_t *)REDACursor_getKey(cursor);
        if (words[0] != prefix.hostId || words[1] != prefix.appId || words[2] != prefix.instanceId) {
            continue;
        }
        const bool builtin = (words[3] & 0xC0u) != 0;
        if (kinds == RecordKinds::All || builtin == (kinds == RecordKinds::Builtin)) {
            ++count;
        }
    }
    REDACursor_finish(cursor);
    return count;
}

/* The records of a table of the participant's database (discovery's own tables among them). */
inline long databaseTableRecords(DDS_DomainParticipant *participant, const char *name)
{
    const HeldMemoryTableCounts tables =
        HeldMemory_tableCounts(DDS_DomainParticipant_get_presentation_participantI(participant)->database,
                               DDS_DomainParticipant_get_worker_per_threadI(participant));
    const auto found = tables.find(name);
    return found == tables.end() ? 0 : found->second;
}

/*
 * What the participant detector's reader holds: its instances (-1 when it cannot be read), whether one of them is the
 * participant's own (its announcements come back to it), and the changes it admitted.
 */
struct DetectorCounts {
    int64_t instances = -1;
    bool own = false;
    uint64_t changes = 0;
    /* The instances of other participants. */
    int64_t others() const { return instances < 0 ? instances : instances - (own ? 1 : 0); }
};

inline DetectorCounts detectorCounts(DDS_DomainParticipant *participant)
{
    DetectorCounts counts;
    DISCSimpleParticipantDiscoveryPlugin *plugin = participant->discovery.spdpPlugin;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = nullptr;
    PRESPsReader *reader =
        plugin == nullptr ? nullptr : PRESPsReader_enterEnabledI(plugin->detector.reader, &cursor, worker);
    if (reader == nullptr) {
        return counts;
    }
    if (reader->enabled.collator != nullptr) {
        counts.instances = reader->enabled.collator->instanceCount;
        counts.changes = reader->enabled.collator->changeEpoch;
        /* A participant's key hash is its GUID in network order. */
        const MIGRtpsGuid &self = plugin->participantGuid;
        const uint32_t words[4] = {self.prefix.hostId, self.prefix.appId, self.prefix.instanceId, self.objectId};
        unsigned char key[16];
        PRESCommon_guidToNetworkOrder(key, words);
        for (const PRESCstReaderCollatorInstanceEntry *instance = reader->enabled.collator->registeredHead;
             instance != nullptr && !counts.own; instance = instance->nextRegistered) {
            counts.own = memcmp(instance->keyedEntry->keyHash.value, key, sizeof(key)) == 0;
        }
    }
    REDACursor_finish(cursor);
    return counts;
}

inline MIGRtpsGuid entityGuid(DDS_Entity *entity)
{
    DDS_GUID_t guid;
    memset(&guid, 0, sizeof(guid));
    DDS_Entity_get_guidI(entity, &guid);
    MIGRtpsGuid out = {};
    DDS_GUID_to_presentation_guidI(&guid, &out);
    return out;
}

/* The locator-ping records the participant holds of a remote prefix. */
struct PingRecord {
    uint32_t port;
    QELNtpTime lastPing;
    int32_t state;
    QELNtpTime lease;
};

inline std::vector<PingRecord> pingRecords(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &remote)
{
    std::vector<PingRecord> found;
    PRESParticipant *presentation = participant->presentation.presentationParticipant;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    PRESLocatorParticipantIterator iterator;
    memset(&iterator, 0, sizeof(iterator));
    if (!PRESLocatorParticipantTable_getIterator(presentation, &iterator, worker))
        return found;
    while (PRESLocatorParticipantTable_getNextLocatorPing(presentation, &iterator)) {
        if (memcmp(&iterator.key->prefix, &remote, sizeof(remote)) == 0)
            found.push_back({iterator.key->locator.port, iterator.rw->lastPingTime, iterator.rw->state,
                             iterator.ro->leaseDuration});
    }
    PRESLocatorParticipantTable_finishIterator(presentation, &iterator);
    return found;
}

/* Puts the TopicQuery on the list of a reader of the participant not yet enabled; whether the reader's record took it. */
inline bool attachTopicQuery(DDS_DomainParticipant *participant, DDS_DataReader *reader, PRESTopicQuery *topicQuery)
{
    PRESPsService *service = participant->service.service;
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER, 0,
                                                    DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (cursor == nullptr)
        return false;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)reader->presentation_reader;
    PRESPsReader *record = nullptr;
    if (REDACursor_gotoWeakReference(cursor, nullptr, &entity->self) &&
        (record = (PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr)) != nullptr) {
        REDAInlineList_addNodeToBackEA(&record->topicQueries, &topicQuery->node);
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return record != nullptr;
}

} // namespace interop

#endif

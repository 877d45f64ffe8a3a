#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Cursor handles of their own: a topic's change may come while a property change holds the usual ones. */
constexpr int32_t kPsTopicDataEndpointCursor = 5;
constexpr int32_t kPsTopicDataGroupCursor = 2;

/* An endpoint is the topic's when its topic-type reference names the same slot of the same table. */
bool psTopicDataNamesTopic(const REDAWeakReference &endpoint, const REDAWeakReference &topic)
{
    return endpoint.manager == topic.manager && endpoint.slot == topic.slot;
}

struct PsTopicDataChange {
    PRESPsService *service;
    const REDAWeakReference *topicType;
    const PRESSequenceOctet *topicData;
    const char *topicName;
    const char *typeName;
    PRESPsServiceEndpointAnnouncement *announcement;
    REDAWorker *worker;
};

/* The group's data into the announcement; false (logged) when the group's record cannot be had. */
bool psTopicDataGroup(REDACursor *groups, bool writer, const PRESPsEndpointHead *head,
                      PRESPsServiceEndpointAnnouncement *announcement)
{
    const char *name =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP];
    if (head->entity->group == nullptr || !REDACursor_gotoWeakReference(groups, nullptr, &head->entity->group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
        return false;
    }
    const void *area = REDACursor_modifyReadWriteArea(groups, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
        return false;
    }
    announcement->groupData = writer ? ((const PRESPsWriterGroup *)area)->property.groupData
                                     : ((const PRESPsReaderGroup *)area)->property.groupData;
    REDACursor_finishReadWriteArea(groups);
    return true;
}

/*
 * One endpoint of the table; false only when its partition could not be copied, which ends the walk. An endpoint
 * that is not the topic's, not enabled, or whose record cannot be read is passed over.
 */
bool psTopicDataEndpoint(const PsTopicDataChange &c, REDACursor *cursor, REDACursor *groups, bool writer)
{
    PRESPsService *self = c.service;
    PRESPsServiceEndpointAnnouncement *announcement = c.announcement;
    const char *table =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER];
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (head == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return true;
    }
    const PRESPsServiceEndpointRO *ro = (const PRESPsServiceEndpointRO *)REDACursor_getReadOnlyArea(cursor);
    const uint32_t *key = nullptr;
    bool keep = false;
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, table);
    } else if (head->entity == nullptr || head->entity->state != 1) {
        /* not announced */
    } else if ((key = (const uint32_t *)REDACursor_getKey(cursor)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, table);
    } else if (psTopicDataNamesTopic(head->entity->topicType, *c.topicType)) {
        keep = true;
    }
    if (!keep) {
        REDACursor_finishReadWriteArea(cursor);
        return true;
    }
    memset(announcement, 0, sizeof(*announcement));
    const char *direction = writer ? "writer" : "reader";
    bool filled = false;
    if (!(writer ? PRESPsServiceWriterRO_copyToProperty(ro, &announcement->writer, QEL_TRUE)
                 : PRESPsServiceReaderRO_copyToProperty(ro, &announcement->reader, QEL_TRUE))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_RO_TO_PROPERTY_s, direction);
    } else if (!(writer ? PRESPsServiceWriterRW_copyToProperty((const PRESPsWriter *)head, self, &announcement->writer,
                                                               QEL_TRUE, c.worker)
                        : PRESPsServiceReaderRW_copyToProperty((const PRESPsReader *)head, self, &announcement->reader,
                                                               QEL_TRUE, c.worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_RW_TO_PROPERTY_s, direction);
    } else {
        filled = psTopicDataGroup(groups, writer, head, announcement);
    }
    if (!filled) {
        REDACursor_finishReadWriteArea(cursor);
        return true;
    }
    announcement->topicData = *c.topicData;
    strncpy(announcement->topicName, c.topicName != nullptr ? c.topicName : "",
            PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE - 1);
    strncpy(announcement->typeName, c.typeName != nullptr ? c.typeName : "", PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE - 1);
    announcement->groupObjectId = key[0];
    announcement->presentation =
        writer ? ((const PRESPsWriter *)head)->presentation : ((const PRESPsReader *)head)->presentation;
    announcement->partition.maximum = PRES_PS_SERVICE_ANNOUNCED_PARTITION_SIZE;
    announcement->partition.buffer = announcement->partitionBuffer;
    if (PRESPsQosTable_holdsPartition(&head->partition) &&
        !PRESPsQosTable_copyPartitionString(self, &announcement->partition, &head->partition, c.worker)) {
        if (writer) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "partition");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy partition");
        }
        REDACursor_finishReadWriteArea(cursor);
        return false;
    }
    if (!writer) {
        announcement->propertyChangeEpoch = ((const PRESPsReader *)head)->propertyChangeEpoch;
    }
    const MIGRtpsGuid guid = head->entity->guid;
    const bool isolated = !writer && ((const PRESPsReader *)head)->enabled.isolated != 0;
    const bool localAssert = !isolated && PRESPsService_isLocallyAssertedI(head);
    const REDAWeakReference typeObject = head->typeObject;
    REDACursor_finishReadWriteArea(cursor);
    const PRESPsServiceLocalEndpointConfigListener *config =
        (const PRESPsServiceLocalEndpointConfigListener *)self->localEndpointConfigListener;
    const bool told = !isolated && config != nullptr && config->onAfterLocalEndpointPropertyChanged != nullptr;
    if (told || localAssert) {
        /*
         * Discovery sends this announcement to participants that join later: without the type description, one that
         * must validate the type never matches the endpoint. Looked up once the endpoint's area is let go.
         */
        PRESPsService_fillAnnouncedTypeObjectI(self, &typeObject, announcement, c.worker);
        PRESPsService_describeAnnouncedEndpointI(writer, announcement);
    }
    if (told) {
        config->onAfterLocalEndpointPropertyChanged(config, &guid, announcement, c.worker);
    }
    if (localAssert) {
        PRESPsService_assertLocalEndpointAsRemoteI(self, nullptr, &guid, announcement, QEL_TRUE, c.worker);
    }
    return true;
}

/* Every record of one endpoint table in table order; false when a partition could not be copied. */
bool psTopicDataWalk(const PsTopicDataChange &c, REDACursor *cursor, REDACursor *groups, bool writer)
{
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        if (!psTopicDataEndpoint(c, cursor, groups, writer)) {
            return false;
        }
    }
    return true;
}

} // namespace

QELBool PRESPsService_notifyOfTopicDataChangeWithStrings(PRESPsService *self, const REDAWeakReference *topicType,
                                                         const PRESSequenceOctet *topicData, const char *topicName,
                                                         const char *typeName, REDAWorker *worker)
{
    const int32_t tables[4] = {PRES_PS_SERVICE_TABLE_WRITER, PRES_PS_SERVICE_TABLE_READER,
                               PRES_PS_SERVICE_TABLE_WRITER_GROUP, PRES_PS_SERVICE_TABLE_READER_GROUP};
    const int32_t which[4] = {kPsTopicDataEndpointCursor, kPsTopicDataEndpointCursor, kPsTopicDataGroupCursor,
                              kPsTopicDataGroupCursor};
    REDACursor *cursors[4] = {};
    int32_t started = 0;
    while (started < 4 &&
           (cursors[started] = PRESPsService_startCursorI(self, tables[started], which[started], worker)) != nullptr) {
        ++started;
    }
    bool ok = started == 4 && topicType != nullptr;
    PRESPsServiceEndpointAnnouncement *announcement = nullptr;
    if (ok && QELOsapiHeap_allocateStructure(&announcement, PRESPsServiceEndpointAnnouncement) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d,
                (int)sizeof(PRESPsServiceEndpointAnnouncement));
        ok = false;
    }
    if (ok) {
        const PRESSequenceOctet empty = {};
        const PsTopicDataChange change = {
            self, topicType, topicData != nullptr ? topicData : &empty, topicName, typeName, announcement, worker};
        ok = psTopicDataWalk(change, cursors[0], cursors[2], true) &&
             psTopicDataWalk(change, cursors[1], cursors[3], false);
    }
    if (announcement != nullptr) {
        QELOsapiHeap_freeStructure(announcement);
    }
    while (started > 0) {
        REDACursor_finish(cursors[--started]);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

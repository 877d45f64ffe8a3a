#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

constexpr int32_t kPsPartitionChangeCursor = 6;

/* One endpoint of the group: its new partition, then, when enabled, its announcement and matching. */
void psPartitionChangeEndpoint(PRESPsService *self, REDACursor *cursor, bool writer, const char *table,
                               const PRESSequenceOctet *groupData, const PRESPartitionQosPolicy *partition,
                               bool partitionChanged, PRESPsServiceEndpointAnnouncement *announcement,
                               REDAWorker *worker)
{
    const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
    if (key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
        return;
    }
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (head == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return;
    }
    const PRESPsServiceEndpointRO *ro = (const PRESPsServiceEndpointRO *)REDACursor_getReadOnlyArea(cursor);
    if (ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, table);
        REDACursor_finishReadWriteArea(cursor);
        return;
    }
    if (partitionChanged && !PRESPsService_copyPartitionFromProperty(self, &head->partition, partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyPartitionFromProperty");
        REDACursor_finishReadWriteArea(cursor);
        return;
    }
    const PRESPsEndpointEntity *entity = head->entity;
    if (entity == nullptr || entity->state != 1) {
        REDACursor_finishReadWriteArea(cursor);
        return;
    }
    memset(announcement, 0, sizeof(*announcement));
    const bool filled = PRESPsService_fillAnnouncedEndpointI(self, writer, ro, head, key[0], announcement, worker);
    if (filled) {
        /* The caller's headers: the buffers stay the caller's for the call. */
        announcement->groupData = *groupData;
        if (partition != nullptr) {
            announcement->partition = *partition;
        }
        if (!writer) {
            announcement->propertyChangeEpoch = ((const PRESPsReader *)head)->propertyChangeEpoch;
        }
    }
    const MIGRtpsGuid guid = entity->guid;
    const REDAWeakReference own = entity->self;
    const bool matching = (head->protocolFlags & 0x1u) != 0;
    const bool localAssert = PRESPsService_isLocallyAssertedI(head);
    const bool isolated = !writer && ((const PRESPsReader *)head)->enabled.isolated != 0;
    REDACursor_finishReadWriteArea(cursor);
    if (!filled) {
        return;
    }
    if (matching && partitionChanged) {
        /* A reader's event waits for the facade's clock to say now; a writer's is due at once. */
        QELNtpTime due = QEL_NTP_TIME_ZERO_INITIALIZER;
        QELClock *clock = self->facade != nullptr ? self->facade->clock : nullptr;
        if (!writer && clock != nullptr) {
            clock->getTime(clock, &due);
        }
        PRESPsService_postModifyLocalEndpointEventI(self, &own, guid.objectId, &due);
    }
    if (isolated) {
        return;
    }
    const PRESPsServiceLocalEndpointConfigListener *config =
        (const PRESPsServiceLocalEndpointConfigListener *)self->localEndpointConfigListener;
    const bool told = config != nullptr && config->onAfterLocalEndpointPropertyChanged != nullptr;
    if (told || localAssert) {
        PRESPsService_describeAnnouncedEndpointI(writer, announcement);
    }
    if (told) {
        config->onAfterLocalEndpointPropertyChanged(config, &guid, announcement, worker);
    }
    if (localAssert) {
        PRESPsService_assertLocalEndpointAsRemoteI(self, nullptr, &guid, announcement, QEL_TRUE, worker);
    }
}

} // namespace

QELBool PRESPsService_notifyOfGroupDataOrPartitionChange(PRESPsService *self, PRESPsGroupEntity *group,
                                                         const PRESSequenceOctet *groupData,
                                                         const PRESPartitionQosPolicy *partition,
                                                         QELBool partitionChanged, REDAWorker *worker)
{
    REDACursor *writers =
        PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, kPsPartitionChangeCursor, worker);
    REDACursor *readers = writers != nullptr ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER,
                                                                          kPsPartitionChangeCursor, worker)
                                             : nullptr;
    if (readers == nullptr) {
        if (writers != nullptr) {
            REDACursor_finish(writers);
        }
        return QEL_FALSE;
    }
    const int32_t groupKind = group != nullptr ? PRESPsService_getGroupKindI(group->objectId) : 0;
    PRESPsServiceEndpointAnnouncement *announcement = nullptr;
    if (groupKind != 0 && QELOsapiHeap_allocateStructure(&announcement, PRESPsServiceEndpointAnnouncement) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d,
                (int)sizeof(PRESPsServiceEndpointAnnouncement));
    }
    if (announcement != nullptr) {
        const bool writer = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        REDACursor *cursor = writer ? writers : readers;
        const char *table =
            PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER];
        const PRESSequenceOctet empty = {};
        const uint32_t first[2] = {group->objectId, 0};
        if (REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first)) {
            do {
                const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
                if (key != nullptr && key[0] != group->objectId) {
                    break;
                }
                psPartitionChangeEndpoint(self, cursor, writer, table, groupData != nullptr ? groupData : &empty,
                                          partition, partitionChanged != QEL_FALSE, announcement, worker);
            } while (REDACursor_gotoNext(cursor));
        }
        QELOsapiHeap_freeStructure(announcement);
    }
    REDACursor_finish(readers);
    REDACursor_finish(writers);
    return QEL_TRUE;
}

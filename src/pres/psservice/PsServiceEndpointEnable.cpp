#include <string.h>

#include "osapi/Heap.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsServiceUpperLayer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* What the entry copies out of the group's area before both areas are let go. */
struct PsEnableGroupCopy {
    PRESSequenceOctet groupData;
    REDAWeakReference partition;
    PRESPresentationQosPolicy presentation;
    PRESAsynchronousPublisherQosPolicy asynchronousPublisher;
};

/* What an endpoint takes of its group; refused unless the group is enabled. */
template <typename Group>
bool psEnableCopyGroup(const Group &group, PsEnableGroupCopy *copy)
{
    if (group.entity == nullptr || group.entity->state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "group enabled");
        return false;
    }
    copy->groupData = group.property.groupData;
    copy->partition = group.partition;
    copy->presentation = group.property.presentation;
    return true;
}

bool psEnableIsInfinite(const QELNtpTime &time)
{
    return time.sec == QEL_NTP_TIME_SEC_MAX;
}

/* The link event's due time: at once, or a writer's test delay after the enable time. */
QELNtpTime psEnableLinkTime(const QELNtpTime &now, int32_t delaySec)
{
    QELNtpTime due = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (delaySec > 0) {
        if (psEnableIsInfinite(now) || (int64_t)now.sec + delaySec >= QEL_NTP_TIME_SEC_MAX) {
            due = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        } else {
            due.sec = now.sec + delaySec;
            due.frac = now.frac;
        }
    }
    return due;
}

/*
 * The property-dependent overrides of the type matching: the endpoint's own property first, then the
 * participant's; a value that is not a boolean counts as absent. Writers keep 2 for true and 1 for false.
 */
bool psEnableTypeConsistencyOverride(const PRESPsService *self, const PRESPropertyQosPolicy *own, const char *name,
                                     QELBool *value)
{
    if (own != nullptr && PRESPropertyQosPolicy_getBooleanValue(own, value, name)) {
        return true;
    }
    return self->participant != nullptr &&
           PRESPropertyQosPolicy_getBooleanValue(&self->participant->property.qos.property, value, name);
}

void psEnableWriterTypeConsistency(const PRESPsService *self, PRESPsWriter *writer)
{
    const struct {
        const char *name;
        int32_t *slot;
    } rows[] = {
        {"dds.type_consistency.ignore_member_names", &writer->ignoreMemberNamesOverride},
        {"dds.type_consistency.ignore_sequence_bounds", &writer->ignoreSequenceBoundsOverride},
    };
    for (const auto &row : rows) {
        QELBool value = QEL_FALSE;
        *row.slot = psEnableTypeConsistencyOverride(self, &writer->property, row.name, &value) ? (value ? 2 : 1) : 0;
    }
}

void psEnableReaderTypeConsistency(const PRESPsService *self, PRESPsReader *reader)
{
    PRESTypeConsistencyEnforcementQosPolicy &qos = reader->qos.type_consistency;
    const struct {
        const char *name;
        DDS_Boolean *first;
        DDS_Boolean *second;
    } rows[] = {
        {"dds.type_consistency.ignore_member_names", &qos.ignore_member_names, &qos.ignore_enum_literal_names},
        {"dds.type_consistency.ignore_sequence_bounds", &qos.ignore_sequence_bounds, &qos.ignore_string_bounds},
    };
    for (const auto &row : rows) {
        QELBool value = QEL_FALSE;
        if (psEnableTypeConsistencyOverride(self, &reader->qos.property, row.name, &value)) {
            *row.first = value ? 1 : 0;
            *row.second = value ? 1 : 0;
        }
    }
}

/* Linking, announcement and the local assertion after a successful build; failures are only logged. */
void psEnableComplete(PRESPsService *self, bool writer, const PRESPsEndpointHead *head,
                      const PRESPsEndpointEntity &entity, int32_t linkDelaySec, const QELNtpTime &now,
                      const PRESPsServiceEndpointAnnouncement *announcement, REDAWorker *worker)
{
    const PRESPsServiceMatchingLayer *matching = PRESPsServiceMatchingLayer_get();
    const uint32_t objectId = entity.guid.objectId;
    const bool direct =
        objectId == PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID || objectId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID;
    if ((head->protocolFlags & 0x1u) != 0) {
        if (direct) {
            QELBool (*link)(PRESPsService *, const MIGRtpsGuid *, REDAWorker *) = matching == nullptr ? nullptr
                                                                                  : writer
                                                                                      ? matching->linkToRemoteReader
                                                                                      : matching->linkToRemoteWriter;
            if (link != nullptr && !link(self, &entity.guid, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s,
                        writer ? "linkToRemoteReader" : "linkToRemoteWriter");
            }
        } else {
            const PRESPsServiceEventListener &record =
                self->eventListeners[PRES_PS_SERVICE_EVENT_LINK_TO_REMOTE_ENDPOINT];
            QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
            if (record.listener.onEvent != nullptr && generator != nullptr) {
                /* The endpoint's GUID; a reader's is followed by four zero words. */
                uint32_t data[8] = {};
                memcpy(data, &entity.guid, sizeof(entity.guid));
                const QELNtpTime due = psEnableLinkTime(now, writer ? linkDelaySec : 0);
                const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
                if (!generator->postEvent(generator, &due, &snooze, &record.listener, data, 0)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
                }
            }
        }
    }
    const PRESPsServiceLocalEndpointConfigListener *config =
        (const PRESPsServiceLocalEndpointConfigListener *)self->localEndpointConfigListener;
    /* Discovery announces the endpoint from its announcement: without one there is nothing to tell. */
    if (config != nullptr && config->onAfterLocalEndpointEnabled != nullptr && announcement != nullptr) {
        config->onAfterLocalEndpointEnabled(config, &entity.guid, announcement, worker);
    }
    if (PRESPsService_isLocallyAssertedI(head) && announcement != nullptr) {
        PRESPsService_assertLocalEndpointAsRemoteI(self, nullptr, &entity.guid, announcement,
                                                   direct ? QEL_FALSE : QEL_TRUE, worker);
    }
}

} // namespace

QELBool PRESPsService_enableLocalEndpointWithCursor(
    PRESPsService *self, int32_t kind, const PRESSequenceOctet *groupData, const REDAWeakReference *partition,
    const PRESPresentationQosPolicy *presentation, const PRESAsynchronousPublisherQosPolicy *asynchronousPublisher,
    REDACursor *groupCursor, REDACursor *endpointCursor, REDAWorker *worker)
{
    (void)groupData;
    (void)partition;
    if (kind != PRES_PS_SERVICE_GROUP_KIND_READER && kind != PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const char *tableName =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER];
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    QELClock *clock = self->facade != nullptr ? self->facade->clock : self->internalClock;
    if (clock != nullptr) {
        clock->getTime(clock, &now);
    }

    PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(endpointCursor, nullptr);
    if (head == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName);
        return QEL_FALSE;
    }
    void *groupArea = nullptr;
    bool ok = false;
    bool built = false;
    int32_t linkDelaySec = 0;
    PRESPsEndpointEntity *entity = head->entity;
    REDAExclusiveArea *recordEA = REDACursor_getRecordExclusiveArea(endpointCursor);
    /*
     * Large and lent to the configuration listener: one per enabling, on the heap. Made before the endpoint is
     * built: an endpoint enabled without it would never be announced nor matched by its own participant's others.
     */
    PRESPsServiceEndpointAnnouncement *announcement = nullptr;
    const bool announced = self->localEndpointConfigListener != nullptr || PRESPsService_isLocallyAssertedI(head);
    if (!writer && (groupArea = REDACursor_modifyReadWriteArea(groupCursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, "pres psReaderGroup");
    } else if (REDACursor_getReadOnlyArea(endpointCursor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getReadOnlyArea");
    } else if (REDACursor_getKey(endpointCursor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, tableName);
    } else if (entity == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else if (entity->state == 1) {
        ok = true;
    } else if (!PRESParticipant_getTopicTypeWR(self->participant, &entity->topicType, &entity->topic, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "topic enabled");
    } else if (announced &&
               QELOsapiHeap_allocateStructure(&announcement, PRESPsServiceEndpointAnnouncement) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d,
                (int)sizeof(PRESPsServiceEndpointAnnouncement));
    } else if (writer) {
        PRESPsWriter *w = (PRESPsWriter *)head;
        psEnableWriterTypeConsistency(self, w);
        w->presentation = *presentation;
        PRESPsWriterGroup *group = nullptr;
        if (entity->group != nullptr) {
            group = (PRESPsWriterGroup *)((char *)entity->group - offsetof(PRESPsWriterGroup, groupEntity));
        }
        built = ok = PRESPsService_enableLocalWriterI(self, w, group, asynchronousPublisher, recordEA, &now, worker);
        linkDelaySec = w->enabled.linkEventDelaySec;
    } else {
        PRESPsReader *r = (PRESPsReader *)head;
        psEnableReaderTypeConsistency(self, r);
        r->presentation = *presentation;
        built = ok = PRESPsService_enableLocalReaderI(self, r, (PRESPsReaderGroup *)groupArea, endpointCursor, recordEA,
                                                      &now, worker);
    }
    /* What the completion needs, taken before the areas are let go: the layers it calls take the record again. */
    PRESLivelinessQosPolicy liveliness = {};
    QELNtpTime assertPeriod = QEL_NTP_TIME_INFINITE_INITIALIZER;
    uint32_t entityFlags = 0;
    bool isolated = false;
    PRESPsEndpointEntity completed = {};
    PRESPsEndpointHead completedHead = {};
    if (built) {
        liveliness = writer ? ((PRESPsWriter *)head)->qos.liveliness : ((PRESPsReader *)head)->qos.liveliness;
        if (writer) {
            assertPeriod = ((PRESPsWriter *)head)->assertPeriod;
        }
        entityFlags =
            writer ? ((PRESPsWriter *)head)->qos.endpointKindFlags : ((PRESPsReader *)head)->qos.endpointKindFlags;
        isolated = !writer && ((PRESPsReader *)head)->enabled.isolated != 0;
        completed = *entity;
        completedHead = *head;
    }
    /* Filled while the areas are held. */
    if (!built || isolated) {
        QELOsapiHeap_freeStructure(announcement);
        announcement = nullptr;
    } else if (announcement != nullptr) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(endpointCursor);
        const PRESSequenceOctet *groupData = nullptr;
        if (writer && entity->group != nullptr) {
            groupData = &((const PRESPsWriterGroup *)((char *)entity->group - offsetof(PRESPsWriterGroup, groupEntity)))
                             ->property.groupData;
        } else if (!writer) {
            groupData = &((const PRESPsReaderGroup *)groupArea)->property.groupData;
        }
        memset(announcement, 0, sizeof(*announcement));
        if (!PRESPsService_fillEnabledEndpointAnnouncementI(
                self, writer, (const PRESPsServiceEndpointRO *)REDACursor_getReadOnlyArea(endpointCursor), head, key[0],
                groupData, announcement, worker)) {
            QELOsapiHeap_freeStructure(announcement);
            announcement = nullptr;
        }
    }
    if (groupArea != nullptr) {
        REDACursor_finishReadWriteArea(groupCursor);
    }
    REDACursor_finishReadWriteArea(endpointCursor);
    if (!built || isolated) {
        return ok ? QEL_TRUE : QEL_FALSE;
    }
    /* A new endpoint: nothing of it counted in the minima before. */
    const QELNtpTime none = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const QELBool protectedLiveliness = PRESPsService_isLivelinessProtectedI(entityFlags);
    if (writer && !PRESPsService_updateWriterMinAssertPeriodOrLeaseDuration(self, &none, &assertPeriod, &none,
                                                                            &liveliness.lease_duration, liveliness.kind,
                                                                            protectedLiveliness, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateWriterMinAssertPeriodOrLeaseDuration");
    }
    if (!writer && !PRESPsService_updateReaderMinLeaseDuration(self, &none, &liveliness.lease_duration, liveliness.kind,
                                                               protectedLiveliness, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateReaderMinLeaseDuration");
    }
    const PRESPsServiceMatchingLayer *matching = PRESPsServiceMatchingLayer_get();
    if (matching != nullptr) {
        if (writer && matching->updateWriterMinAssertPeriodOrLeaseDuration != nullptr &&
            !matching->updateWriterMinAssertPeriodOrLeaseDuration(self, &liveliness, entityFlags & 0x40u, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateWriterMinAssertPeriodOrLeaseDuration");
        }
        if (!writer && matching->updateReaderMinLeaseDuration != nullptr &&
            !matching->updateReaderMinLeaseDuration(self, &liveliness, entityFlags & 0x40u, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateReaderMinLeaseDuration");
        }
    }
    psEnableComplete(self, writer, &completedHead, completed, linkDelaySec, now, announcement, worker);
    if (announcement != nullptr) {
        QELOsapiHeap_freeStructure(announcement);
    }
    return QEL_TRUE;
}

QELBool PRESPsService_enableLocalEndpointOnCursorsI(PRESPsService *self, int32_t kind, REDACursor *groups,
                                                    REDACursor *endpoints, REDAWorker *worker)
{
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const char *endpointName =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER];
    const char *groupName =
        PRESPsService_g_tableNames[writer ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP];
    PRESPsEndpointHead *head = nullptr;
    void *groupArea = nullptr;
    PsEnableGroupCopy copy;
    memset(&copy, 0, sizeof(copy));
    bool ready = false;
    if ((head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(endpoints, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, endpointName);
    } else if (head->entity == nullptr || head->entity->state == 2 || head->entity->state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, endpointName);
    } else if (head->entity->group == nullptr ||
               !REDACursor_gotoWeakReference(groups, nullptr, &head->entity->group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, groupName);
    } else if ((groupArea = REDACursor_modifyReadWriteArea(groups, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, groupName);
    } else if (writer) {
        const PRESPsWriterGroup *group = (const PRESPsWriterGroup *)groupArea;
        ready = psEnableCopyGroup(*group, &copy);
        copy.asynchronousPublisher = group->property.asynchronousPublisher;
    } else {
        ready = psEnableCopyGroup(*(const PRESPsReaderGroup *)groupArea, &copy);
    }
    if (groupArea != nullptr) {
        REDACursor_finishReadWriteArea(groups);
    }
    if (head != nullptr) {
        REDACursor_finishReadWriteArea(endpoints);
    }
    if (!ready) {
        return QEL_FALSE;
    }
    if (!PRESPsService_enableLocalEndpointWithCursor(self, kind, &copy.groupData, &copy.partition, &copy.presentation,
                                                     writer ? &copy.asynchronousPublisher : nullptr, groups, endpoints,
                                                     worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "enable local endpoint");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_enableLocalEndpoint(PRESService *service, int32_t *status, PRESLocalEndpoint *endpoint,
                                          REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const int32_t kind = entity != nullptr ? PRESPsService_getEndpointKindI(entity->guid.objectId) : 0;
    QELBool ok = QEL_FALSE;
    if (kind == 0 || entity->group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else {
        const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        const int32_t endpointTable = writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
        const int32_t groupTable = writer ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP;
        REDACursor *endpoints =
            PRESPsService_startLockedCursorI(self, endpointTable, PRES_PS_SERVICE_ENABLE_ENDPOINT_CURSOR, worker);
        REDACursor *groups =
            endpoints != nullptr
                ? PRESPsService_startLockedCursorI(self, groupTable, PRES_PS_SERVICE_ENABLE_GROUP_CURSOR, worker)
                : nullptr;
        if (groups == nullptr) {
            /* logged where the cursor could not be had */
        } else if (!REDACursor_gotoWeakReference(endpoints, nullptr, &entity->self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[endpointTable]);
        } else {
            ok = PRESPsService_enableLocalEndpointOnCursorsI(self, kind, groups, endpoints, worker);
        }
        if (groups != nullptr) {
            REDACursor_finish(groups);
        }
        if (endpoints != nullptr) {
            REDACursor_finish(endpoints);
        }
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

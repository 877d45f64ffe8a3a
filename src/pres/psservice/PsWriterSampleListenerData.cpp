#include <string.h>

#include "mig/WriterInfo.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"
#include "pres/psservice/PsWriterI.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterSampleView.h"
#include "writer_history/WriterHistoryDriverFilter.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The pass and pending words of a filter index in the writer's bitmap; false past the extension. */
bool psFilterWords(PRESFilterStatus *status, int32_t index, uint32_t **pass, uint32_t **pending)
{
    if (index < 0) {
        return false;
    }
    if (index < 32) {
        *pass = &status->rejected;
        *pending = &status->unevaluated;
        return true;
    }
    const int32_t pair = index / 32;
    if (status->extension == nullptr || pair >= (int32_t)status->extension[0].rejected) {
        return false;
    }
    *pass = &status->extension[pair].rejected;
    *pending = &status->extension[pair].unevaluated;
    return true;
}

bool psPendingClear(PRESFilterStatus *status, int32_t index)
{
    uint32_t *pass = nullptr;
    uint32_t *pending = nullptr;
    return psFilterWords(status, index, &pass, &pending) && (*pending & (1u << (index % 32))) == 0;
}

/*
 * The filter of the requesting reader's match: the filter record keyed by {writer key, index, w4, w5}, then the
 * match it names, whose content-filter policy fills *filter for the history. Null without one; *failed when the
 * match cannot be read.
 */
const PRESWriterReaderFilter *psFindReaderFilter(PRESPsService *self, REDACursor *writerCursor, int32_t filterIndex,
                                                 bool *failed, REDACursor **filteredOut, REDACursor **matchOut,
                                                 PRESWriterReaderFilter *filter, REDAWorker *worker)
{
    *failed = false;
    const uint32_t *writerKey = (const uint32_t *)REDACursor_getKey(writerCursor);
    REDACursor *filtered =
        PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 0, worker);
    if (filtered == nullptr || writerKey == nullptr) {
        *filteredOut = filtered;
        return nullptr;
    }
    *filteredOut = filtered;
    static const uint32_t kTail[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    bool found = false;
    for (const auto &tail : kTail) {
        const uint32_t key[5] = {writerKey[0], writerKey[1], (uint32_t)filterIndex, tail[0], tail[1]};
        if (REDACursor_gotoKeyEqual(filtered, nullptr, key)) {
            found = true;
            break;
        }
    }
    if (!found) {
        return nullptr;
    }
    const char *matchTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    const REDAWeakReference *references = (const REDAWeakReference *)REDACursor_getReadOnlyArea(filtered);
    REDACursor *match = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
    *matchOut = match;
    if (match == nullptr || references == nullptr || !REDACursor_gotoWeakReference(match, nullptr, &references[1])) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, matchTable);
        *failed = true;
        return nullptr;
    }
    const PRESPsServiceMatchRW *area = (const PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(match, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, matchTable);
        *failed = true;
        return nullptr;
    }
    const PRESContentFilterPolicy *policy = (const PRESContentFilterPolicy *)area->filterRecord;
    if (policy == nullptr) {
        return nullptr;
    }
    /* The match keeps the policy itself; the history evaluates through the writer-side view of it. */
    PRESPsService_writerReaderFilterFromPolicyI(filter, policy);
    return filter;
}

/* The {pass word, flag word} the protocol writers read: flag bit 0 set means the result is unknown. */
void psMarkUnknown(void *filterStatus)
{
    if (filterStatus != nullptr) {
        ((uint32_t *)filterStatus)[1] |= 1u;
    }
}

void psReportCounts(PRESPsService *self, PRESPsWriter *writer, const int32_t before[2], REDAWorker *worker)
{
    int32_t after[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, after);
    if (writer->head.reliable) {
        PRESPsService_checkReliableQueueStatus(self, writer, before[0], after[0], before[1], after[1], worker);
    }
}

/* The serialized-buffer entry of an encapsulation, made the one in use; -1 when none carries it. */
int32_t psSelectEncapsulation(const PRESPsWriter *writer, HUVA_WriterHistory_Sample *sample, int32_t encapsulationId)
{
    if (sample->serializedData == nullptr) {
        return -1;
    }
    const int32_t current = sample->serializedDataIndex;
    if (current >= 0 && sample->serializedData[current].encapsulationId == (uint16_t)encapsulationId) {
        return current;
    }
    for (int32_t i = 0; i < writer->enabled.encapsulationCount; ++i) {
        if (sample->serializedData[i].encapsulationId == (uint16_t)encapsulationId) {
            sample->serializedDataIndex = i;
            return i;
        }
    }
    return -1;
}

PRESLocalEndpoint *psEndpointOf(PRESPsWriter *writer)
{
    return &writer->endpointEntity.head;
}

} // namespace

QELBool PRESPsService_writerSampleListenerOnDataRequest(
    COMMENDWriterSampleListener *listener, MIGGeneratorSample **sampleOut, QELBool *foundOut,
    REDASequenceNumber *firstSn, REDASequenceNumber *nextSn, REDASequenceNumber *firstVirtualSn,
    REDASequenceNumber *lastVirtualSn, const QELNtpTime *keepDurationFactor, const void *writerReference,
    REDASequenceNumber *requestedSn, int32_t filterIndex, void *filterStatus, const QELNtpTime *now,
    const void *readerVirtualGuid, REDAWorker *worker)
{
    (void)firstVirtualSn;
    (void)lastVirtualSn;
    *sampleOut = nullptr;
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    PRESWriterHistoryDriver *driver = writer->historyDriver;
    /* A TopicQuery session answers the query, not the reader's filter. */
    if (PRESPsWriter_isTopicQuerySessionI(writer, reference.session)) {
        filterIndex = PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX;
    }
    REDACursor *filtered = nullptr;
    REDACursor *match = nullptr;
    const PRESWriterReaderFilter *filter = nullptr;
    PRESWriterReaderFilter matchFilter;
    memset(&matchFilter, 0, sizeof(matchFilter));
    if (filterIndex != PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX &&
        (driver->property.refilterKind == 2 || PRESPsWriter_getMaxRemoteReaderFilters(writer, driver->plugin) == -1)) {
        bool failed = false;
        filter = psFindReaderFilter(self, cursor, filterIndex, &failed, &filtered, &match, &matchFilter, worker);
        if (failed) {
            psMarkUnknown(filterStatus);
            if (match != nullptr) {
                REDACursor_finish(match);
            }
            if (filtered != nullptr) {
                REDACursor_finish(filtered);
            }
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
    }
    if (keepDurationFactor != nullptr) {
        PRESWriterHistoryDriver_scaleSampleKeepDuration(driver, keepDurationFactor);
    }
    int32_t before[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, before);
    PRESFilterStatus *bitmap = &writer->filterStatus;
    const bool valid = filterIndex >= 0 && filterIndex <= 0x7FFFFFFE;
    const bool settledBefore = valid && psPendingClear(bitmap, filterIndex);
    /* The history answers the SN asked for and writes the next stored one in its place. */
    REDASequenceNumber wanted = *requestedSn;
    HUVA_WriterHistory_Sample *stored = nullptr;
    REDACursor_clearReadWriteAreaOwner(cursor);
    const QELBool result = PRESWriterHistoryDriver_requestData(
        driver, &stored, foundOut, firstSn, firstSn, requestedSn, &wanted, nullptr, now, filterIndex, bitmap, filter,
        reference.session, static_cast<const MIGRtpsGuid *>(readerVirtualGuid));
    if (result && REDASequenceNumber_compare(&wanted, requestedSn) > 0) {
        *nextSn = wanted;
    }
    if (filterStatus != nullptr) {
        uint32_t *words = (uint32_t *)filterStatus;
        uint32_t *pass = nullptr;
        uint32_t *pending = nullptr;
        if (valid && psFilterWords(bitmap, filterIndex, &pass, &pending) &&
            (*pending & (1u << (filterIndex % 32))) == 0) {
            words[1] &= ~1u;
            words[0] = (words[0] & ~1u) | ((*pass >> (filterIndex % 32)) & 1u);
        } else {
            words[1] |= 1u;
        }
    }
    if (settledBefore) {
        if (bitmap->extension != nullptr && bitmap->extension[0].unevaluated < (uint32_t)(filterIndex / 32)) {
            bitmap->extension[0].unevaluated = (uint32_t)(filterIndex / 32);
        }
        uint32_t *pass = nullptr;
        uint32_t *pending = nullptr;
        if (psFilterWords(bitmap, filterIndex, &pass, &pending)) {
            *pending &= ~(1u << (filterIndex % 32));
        }
    }
    if (match != nullptr) {
        REDACursor_finish(match);
    }
    if (filtered != nullptr) {
        REDACursor_finish(filtered);
    }
    psReportCounts(self, writer, before, worker);
    QELBool ok = result;
    if (result && *foundOut && stored != nullptr) {
        PRESPsWriterSampleView *view = PRESPsWriterSampleView_lend(self, writer, stored);
        if (view == nullptr) {
            PRESWriterHistoryDriver_finish(driver, stored, now, worker);
            *foundOut = QEL_FALSE;
            ok = QEL_FALSE;
        } else {
            *sampleOut = &view->sample;
        }
    } else {
        *foundOut = QEL_FALSE;
    }
    REDACursor_finish(cursor);
    return ok;
}

void PRESPsService_writerSampleListenerOnDataLoanFinish(COMMENDWriterSampleListener *listener,
                                                        MIGGeneratorSample *sample, const void *writerReference,
                                                        REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    PRESPsWriterSampleView *view = PRESPsWriterSampleView_of(sample);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return;
    }
    int32_t before[2] = {0, 0};
    PRESPsWriter_getNonReclaimableCountsI(writer, before);
    REDACursor_clearReadWriteAreaOwner(cursor);
    PRESWriterHistoryDriver_finish(writer->historyDriver, view->historySample, nullptr, worker);
    PRESPsWriterSampleView_return(self, view);
    psReportCounts(self, writer, before, worker);
    REDACursor_finish(cursor);
}

QELBool PRESPsService_writerSampleListenerOnSerializeSample(COMMENDWriterSampleListener *listener,
                                                            const void *writerReference, MIGGeneratorSample *generated,
                                                            int32_t encapsulationId, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    PRESPsWriterSampleView *view = PRESPsWriterSampleView_of(generated);
    HUVA_WriterHistory_Sample *sample = view->historySample;
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    PRESPsWriterListener *own = (PRESPsWriterListener *)writer->head.listener;
    PRESPsWriterCookie cookie = {sample->cookie.length, sample->cookie.length, sample->cookie.pointer};
    bool obtained = false;
    /*
     * A sample the history keeps only as a cookie (no application sample, a cookie buffer): its payload comes from
     * the application. The history's flag bit 2 is its write flag here, so the cookie itself tells.
     */
    if (sample->userData == nullptr && sample->cookie.pointer != nullptr) {
        if (sample->cookie.length == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ZERO_LENGTH_COOKIE);
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        void *requested = nullptr;
        if (own != nullptr && own->onDataRequest != nullptr) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            requested = own->onDataRequest(own, psEndpointOf(writer), &cookie, worker);
        }
        if (requested == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_DATA_TO_SERIALIZE_NULL);
            REDACursor_finish(cursor);
            return QEL_FALSE;
        }
        sample->userData = requested;
        obtained = true;
    }
    QELBool ok = QEL_FALSE;
    const int32_t index = psSelectEncapsulation(writer, sample, encapsulationId);
    if (index < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "matching encapsulation id");
    } else if (PRESWriterHistoryDriver_serializeSample(writer->historyDriver, &sample->serializedData[index], sample,
                                                       encapsulationId)) {
        ok = QEL_TRUE;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "serialize sample");
    }
    if (obtained) {
        if (own->onDataReturn != nullptr) {
            own->onDataReturn(own, psEndpointOf(writer), (void *)sample->userData, &cookie, worker);
        }
        sample->userData = nullptr;
    }
    PRESPsWriterSampleView_refresh(view);
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_writerSampleListenerOnReturnSerializationBuffer(COMMENDWriterSampleListener *listener,
                                                                      const void *writerReference,
                                                                      MIGGeneratorSample *generated,
                                                                      int32_t encapsulationId, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    PRESPsWriterSampleView *view = PRESPsWriterSampleView_of(generated);
    HUVA_WriterHistory_Sample *sample = view->historySample;
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        sample->userData = nullptr;
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const int32_t index = psSelectEncapsulation(writer, sample, encapsulationId);
    if (index < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "matching encapsulation id");
    } else if (index < view->encapsulationCount && (view->storedPayloads & (1u << index)) != 0) {
        /* Stored at write time: the sample keeps it for its next send or repair. */
        ok = QEL_TRUE;
    } else if (PRESWriterHistoryDriver_returnSerializationBuffer(writer->historyDriver, &sample->serializedData[index],
                                                                 encapsulationId)) {
        sample->serializedData[index].length = 0;
        sample->serializedData[index].buffer = nullptr;
        ok = QEL_TRUE;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return serialization buffer");
    }
    sample->userData = nullptr;
    PRESPsWriterSampleView_refresh(view);
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_writerSampleListenerOnWriterInfoListRequest(COMMENDWriterSampleListener *listener,
                                                                  const void *writerReference,
                                                                  MIGRtpsWriterInfoList **listOut, int32_t session,
                                                                  REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    PRESPsGroupEntity *group = writer->endpointEntity.group;
    const bool groupAccess = writer->presentation.access_scope == 2 && writer->qos.service.kind != 1;
    MIGRtpsWriterInfoList *list = !groupAccess       ? &writer->enabled.writerInfoList
                                  : group != nullptr ? (MIGRtpsWriterInfoList *)group->virtualWriterList
                                                     : nullptr;
    if (list == nullptr || !MIGRtpsWriterInfoList_removeAllWriterInfo(list)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removeAllWriterInfo");
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    /*
     * Each session lists the entry its channel keeps, named by the session's protocol writer; the history's answer
     * gives that entry its virtual writers when it is the in-memory history's, or a group-access writer's database
     * history's (below).
     */
    auto addInfo = [list, groupAccess](PRESPsWriter *member, int32_t which) -> bool {
        PRESWriterHistoryDriver *driver = member->historyDriver;
        void *history = nullptr;
        if (driver->plugin->get_virtual_writer_info_list == nullptr ||
            !PRESWriterHistoryDriver_getWriterInfo(driver, &history, which) || which < 0 ||
            which >= member->enabled.channelEntryCount) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getWriterInfo");
            return false;
        }
        MIGRtpsWriterInfo *info = &member->enabled.channelEntries[which].writerInfo;
        if (info->node.list != nullptr && info->node.list != list->list) {
            REDAInlineList_removeNodeEA(&info->node);
        }
        info->writerGuid = member->endpointEntity.guid;
        info->writerGuid.objectId += (uint32_t)which * 0x100u;
        /*
         * The in-memory history's answer, and the database history's for a group-access writer, is the session's
         * list of virtual writer summaries, laid out as the entries of a writer info: the numbers of the publisher's
         * sequence each writer holds. Without them a reader never learns that the numbers between what one writer
         * delivered and another's next sample went to topics it does not read, and waits for them for ever.
         */
        const int32_t classId = PRESWriterHistoryDriver_getPluginClassId(driver);
        REDAInlineList *held = classId == HUVA_WRITER_HISTORY_CLASS_ID_MEMORY ||
                                       (groupAccess && classId == HUVA_WRITER_HISTORY_CLASS_ID_ODBC)
                                   ? (REDAInlineList *)history
                                   : nullptr;
        info->virtualWriterList = held;
        PRESPsGroupEntity *group = member->endpointEntity.group;
        if (groupAccess && group != nullptr && held != nullptr && REDAInlineList_getFirst(held) == nullptr) {
            /*
             * A session whose samples all left (acknowledged, or never sent for want of readers) holds none of the
             * publisher's numbers; announcing nothing, it would leave readers waiting for its share. It announces
             * the empty range up to the publisher's last number: it will deliver none of them.
             */
            PRESPsWriterChannelEntry &entry = member->enabled.channelEntries[which];
            REDAInlineList_init(&entry.emptyGroupRangeList);
            MIGRtpsVirtualWriterInfo &range = entry.emptyGroupRange;
            memset(&range, 0, sizeof(range));
            range.virtualGuid.prefix.hostId = group->guidPrefix[0];
            range.virtualGuid.prefix.appId = group->guidPrefix[1];
            range.virtualGuid.prefix.instanceId = group->guidPrefix[2];
            range.virtualGuid.objectId = group->objectId;
            range.lastAvailableVirtualSn = group->groupSn;
            range.lastReceivedVirtualSn = group->groupSn;
            REDASequenceNumber_plusplus(&range.lastReceivedVirtualSn);
            range.lastReceivedRtpsSn = {-1, 0xFFFFFFFFu};
            range.lastAvailableRtpsSn = {-1, 0xFFFFFFFFu};
            REDAInlineList_addNodeToBackEA(&entry.emptyGroupRangeList, &range.node);
            info->virtualWriterList = &entry.emptyGroupRangeList;
        }
        if (!MIGRtpsWriterInfoList_addWriterInfo(list, info)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "addWriterInfo");
            return false;
        }
        return true;
    };
    if (!groupAccess) {
        const bool added = addInfo(writer, session);
        REDACursor_finish(cursor);
        if (!added) {
            return QEL_FALSE;
        }
        *listOut = list;
        return QEL_TRUE;
    }
    /*
     * Group access: every session of every enabled writer of the group. The protocol asks for the list in the middle
     * of a write, which may come from an application's listener: the history's callback that called it stands on its
     * writer with a writer cursor from the second on, a walk over the groups stands on the first group cursor. The
     * list takes cursors no one on this worker has started, or it would take the caller's hold on its record.
     */
    REDACursor_clearReadWriteAreaOwner(cursor);
    const char *groupTableName = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_GROUP];
    const char *writerTableName = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    REDACursor *groups = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_GROUP, 0, worker);
    if (groups == nullptr) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(groups, nullptr, &group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, groupTableName);
        REDACursor_finish(groups);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const PRESPsWriterGroup *groupArea = (const PRESPsWriterGroup *)REDACursor_modifyReadWriteArea(groups, nullptr);
    const uint32_t groupId = groupArea != nullptr ? groupArea->groupEntity.objectId : group->objectId;
    REDACursor *walk = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER,
                                                      PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, worker);
    bool ok = walk != nullptr;
    const uint32_t first[2] = {groupId, 0};
    if (ok && REDACursor_gotoKeyLargerOrEqual(walk, nullptr, first)) {
        do {
            const uint32_t *key = (const uint32_t *)REDACursor_getKey(walk);
            if (key == nullptr || key[0] != groupId) {
                break;
            }
            PRESPsWriter *member = (PRESPsWriter *)REDACursor_modifyReadWriteArea(walk, nullptr);
            if (member == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, writerTableName);
                ok = false;
                break;
            }
            if (member->endpointEntity.state == 1 && member->historyDriver != nullptr) {
                const int32_t count = PRESWriterHistoryDriver_getSessionCount(member->historyDriver);
                const int32_t *sessions = PRESWriterHistoryDriver_getSessionIndexes(member->historyDriver);
                if (count == 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getSessionCount");
                    ok = false;
                } else if (sessions == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getSessions");
                    ok = false;
                }
                for (int32_t i = 0; ok && i < count; ++i) {
                    ok = addInfo(member, sessions[i]);
                }
            }
            REDACursor_finishReadWriteArea(walk);
        } while (ok && REDACursor_gotoNext(walk));
    }
    if (walk != nullptr) {
        REDACursor_finish(walk);
    }
    REDACursor_finish(groups);
    REDACursor_finish(cursor);
    if (!ok) {
        return QEL_FALSE;
    }
    *listOut = list;
    return QEL_TRUE;
}

QELBool PRESPsService_writerSampleListenerOnQueueUpdate(COMMENDWriterSampleListener *listener,
                                                        REDASequenceNumber *firstSn, REDASequenceNumber *nextSn,
                                                        const void *writerReference, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    QELNtpTime now = {0, 0};
    if (self->internalClock != nullptr) {
        self->internalClock->getTime(self->internalClock, &now);
    }
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    const PRESWriterDataLifecycleQosPolicy &lifecycle = writer->qos.writer_data_lifecycle;
    if (writer->qos.lifespan.sec != QEL_NTP_TIME_SEC_MAX ||
        lifecycle.autopurge_unregistered_instances_delay.sec != QEL_NTP_TIME_SEC_MAX ||
        lifecycle.autopurge_disposed_instances_delay.sec != QEL_NTP_TIME_SEC_MAX) {
        PRESWriterHistoryDriver_pruneExpiredEntries(writer->historyDriver, firstSn, nextSn, reference.session, &now,
                                                    worker);
    }
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

namespace {

struct PsUnreachable {
    PRESLocalEndpoint *endpoint;
    const PRESPsInstanceHandle *handle;
    const QELNetioLocator *locator;
    REDAWorker *worker;
};

void psCallUnreachable(PRESPsWriterListener *listener, void *argument)
{
    const PsUnreachable *a = static_cast<const PsUnreachable *>(argument);
    if (listener->onDestinationUnreachable != nullptr) {
        listener->onDestinationUnreachable(listener, a->endpoint, a->handle, a->locator, a->worker);
    }
}

} // namespace

QELBool PRESPsService_writerSampleListenerOnDestinationUnreachable(COMMENDWriterSampleListener *listener,
                                                                   const void *writerReference, const void *destination,
                                                                   const QELNetioLocator *locator, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    /* The destination's 16 octets as four big-endian words: the handle holds them in that order. */
    PRESPsInstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    memcpy(handle.value, destination, sizeof(handle.value));
    handle.length = 16;
    handle.isValid = 1;
    REDACursor_clearReadWriteAreaOwner(cursor);
    PsUnreachable argument = {psEndpointOf(writer), &handle, locator, worker};
    PRESPsService_deliverWriterEventI(self, writer, PRES_PS_STATUS_DESTINATION_UNREACHABLE, psCallUnreachable,
                                      &argument);
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

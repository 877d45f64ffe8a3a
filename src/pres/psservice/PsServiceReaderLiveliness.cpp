#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "pres/participant/Participant.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The walk's cursors; the reader's is the one the read path keeps for event threads. */
const int32_t kLivenessMatchCursor = 0;
const int32_t kLivenessRemoteWriterCursor = 0;
const int32_t kLivenessReaderCursor = 7;

const char *tableName(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/* The words of a match record the walk filters on. */
struct MatchWords {
    int32_t state;
    int32_t matched;
    uint32_t serviceFlags;
};
/* And of a remote writer. */
struct RemoteWriterWords {
    QELNtpTime lastLiveliness;
    int32_t asserted;
    int32_t activeCount;
    int32_t channelCount;
};

bool copyArea(REDACursor *cursor, void *destination, size_t length, size_t offset, int32_t table)
{
    if (!REDACursor_copyReadWriteArea(cursor, nullptr, destination, (int32_t)length, (int32_t)offset, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, tableName(table));
        return false;
    }
    return true;
}

bool copyRemoteWriterWords(REDACursor *cursor, RemoteWriterWords &words)
{
    memset(&words, 0, sizeof(words));
    const int32_t table = PRES_PS_SERVICE_TABLE_REMOTE_WRITER;
    return copyArea(cursor, &words.lastLiveliness, sizeof(words.lastLiveliness),
                    offsetof(PRESPsServiceRemoteWriterRW, firstAssertionTime), table) &&
           copyArea(cursor, &words.asserted, sizeof(words.asserted), offsetof(PRESPsServiceRemoteWriterRW, asserted),
                    table) &&
           copyArea(cursor, &words.activeCount, sizeof(words.activeCount),
                    offsetof(PRESPsServiceRemoteWriterRW, activeCount), table) &&
           copyArea(cursor, &words.channelCount, sizeof(words.channelCount),
                    offsetof(PRESPsServiceRemoteWriterRW, sequenceNumberCount), table);
}

/* The participant's liveliness stamps, asked again only when the participant or the protection changes. */
struct ParticipantStamps {
    bool known;
    uint32_t prefix[3];
    bool protectedLiveliness;
    QELNtpTime manual;
    QELNtpTime automatic;
};

bool refreshStamps(PRESPsService *self, ParticipantStamps &stamps, const uint32_t prefix[3], bool protectedLiveliness,
                   REDAWorker *worker)
{
    if (stamps.known && memcmp(stamps.prefix, prefix, sizeof(stamps.prefix)) == 0 &&
        stamps.protectedLiveliness == protectedLiveliness) {
        return true;
    }
    MIGRtpsGuidPrefix guidPrefix;
    memcpy(&guidPrefix, prefix, sizeof(guidPrefix));
    if (!PRESParticipant_getLocalOrRemoteParticipantLivelinessTs(self->participant, &stamps.manual, &stamps.automatic,
                                                                 &guidPrefix,
                                                                 protectedLiveliness ? QEL_TRUE : QEL_FALSE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getLocalOrRemoteParticipantLivelinessTs");
        stamps.known = false;
        return false;
    }
    stamps.known = true;
    memcpy(stamps.prefix, prefix, sizeof(stamps.prefix));
    stamps.protectedLiveliness = protectedLiveliness;
    return true;
}

/* Alive (1) while no more than a lease passed since the latest assertion the writer's kind counts; else 2. */
int32_t livelinessState(int32_t kind, const QELNtpTime &lease, const ParticipantStamps &stamps,
                        const QELNtpTime &writerTime, const QELNtpTime &now)
{
    QELNtpTime reference = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (kind == PRES_PS_LIVELINESS_AUTOMATIC) {
        reference = stamps.automatic;
    } else if (kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
        reference = PRESPsService_isBeforeI(writerTime, stamps.manual) ? stamps.manual : writerTime;
    } else if (kind == PRES_PS_LIVELINESS_MANUAL_BY_TOPIC) {
        reference = writerTime;
    }
    QELNtpTime elapsed = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (!PRESPsService_isInfiniteTimeI(reference)) {
        elapsed = PRESPsService_subtractTimeI(now, reference);
    }
    return PRESPsService_isBeforeI(lease, elapsed) ? PRES_PS_SERVICE_MATCH_STATE_INACTIVE
                                                   : PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
}

bool waitsForHistory(const PRESPsServiceMatchRO *ro, const PRESPsServiceMatchRW *match)
{
    return !ro->topicQuerySession && match->waitsForHistoricalData && PRESPsService_isHistoricalDataIncompleteI(match);
}

/*
 * Every queue of the match stops counting the writer: instances it alone kept alive lose their writers. Whether an
 * instance state changed.
 */
bool inactivateQueues(PRESPsService *self, PRESPsReader *reader, const PRESPsServiceMatchRO *ro,
                      PRESPsServiceMatchRW *match, const QELNtpTime &changeTime, const QELNtpTime &now,
                      REDAWorker *worker)
{
    (void)self;
    const bool keyless = PRESPsService_isKeylessReaderI(reader);
    const bool storeCommitted = !ro->topicQuerySession && reader->historicalDataSemaphore != nullptr &&
                                !PRESPsService_isUnknownSnI(&match->historicalSn);
    bool instancesChanged = false;
    /* Both queue kinds take the samples' timestamp (the change time) before now. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&match->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        void *writerQueue = PRESPsService_remoteWriterQueueOfNodeI(reader, node);
        uint32_t mask = 0;
        uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        if (keyless) {
            PRESPsReaderQueueRemoteWriterQueue *writer = (PRESPsReaderQueueRemoteWriterQueue *)writerQueue;
            PRESPsReaderQueue *queue = PRESPsReaderQueue_getRemoteWriterQueueOwner(writer);
            if (queue == nullptr) {
                continue;
            }
            instancesChanged |=
                PRESPsReaderQueue_inactivateRemoteWriterQueue(
                    queue, writer, &mask, (PRESReaderQueueQueryConditionChanges *)changes, &changeTime, &now) != 0;
            if (storeCommitted) {
                PRESPsReaderQueue_getRemoteWriterQueueFirstRelevantSn(queue, &match->committedSn, writer);
            }
            PRESPsReader_applyQueueStateChangesI(reader, mask, changes, QEL_TRUE, worker);
        } else {
            PRESCstReaderCollatorRemoteWriterQueue *writer = (PRESCstReaderCollatorRemoteWriterQueue *)writerQueue;
            PRESCstReaderCollator *collator = PRESCstReaderCollator_getRemoteWriterQueueOwner(writer);
            if (collator == nullptr) {
                continue;
            }
            instancesChanged |= PRESCstReaderCollator_inactivateRemoteWriterQueue(collator, writer, &mask, changes,
                                                                                  &changeTime, &now) != 0;
            if (storeCommitted) {
                PRESCstReaderCollator_getRemoteWriterQueueFirstRelevantSn(collator, &match->committedSn, writer);
            }
            PRESPsReader_applyQueueStateChangesI(reader, mask, changes, QEL_TRUE, worker);
        }
    }
    return instancesChanged;
}

/* The state of one walk: its cursors and the participant stamps it carries from record to record. */
struct LivenessWalk {
    PRESPsService *self;
    REDAWorker *worker;
    REDACursor *matches;
    REDACursor *writers;
    REDACursor *readers;
    QELNtpTime now;
    QELNtpTime changeTime;
    ParticipantStamps stamps;
    REDAInlineList markedReaders;
};

/* The rest of the record once its new state is known; false ends the walk. */
bool applyState(LivenessWalk &walk, const PRESPsServiceMatchKey *key, const PRESPsServiceMatchRO *ro, int32_t newState,
                int32_t channelCount)
{
    PRESPsService *self = walk.self;
    REDAWorker *worker = walk.worker;
    PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(walk.matches, nullptr);
    if (match == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return false;
    }
    if (!match->matched || (match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 || match->state == newState) {
        REDACursor_finishReadWriteArea(walk.matches);
        return true;
    }
    match->state = newState;
    /*
     * The reader's liveliness of the writer changes when its first match of the writer comes alive or its last one
     * goes: the writer's active count is shared with other readers' matches, so it cannot tell.
     */
    PRESPsServiceReaderPairActivity pair;
    (void)PRESPsService_getReaderPairActivityI(self, key, match, channelCount, &pair, worker);
    const bool crossed = pair.othersActive == 0;
    PRESPsServiceRemoteWriterRW *writer =
        (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(walk.writers, nullptr);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        REDACursor_finishReadWriteArea(walk.matches);
        return false;
    }
    PRESPsReader *reader = nullptr;
    if (!REDACursor_gotoWeakReference(walk.readers, nullptr, &ro->localEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GOTO_WR_s, tableName(PRES_PS_SERVICE_TABLE_READER));
    } else if ((reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(walk.readers, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName(PRES_PS_SERVICE_TABLE_READER));
    }
    if (reader == nullptr) {
        REDACursor_finishReadWriteArea(walk.writers);
        REDACursor_finishReadWriteArea(walk.matches);
        return false;
    }
    if (reader->endpointEntity.state != 1) {
        REDACursor_finishReadWriteArea(walk.readers);
        REDACursor_finishReadWriteArea(walk.writers);
        REDACursor_finishReadWriteArea(walk.matches);
        return true;
    }
    bool ok = true;
    bool instancesChanged = false;
    int32_t transition = PRES_PS_SERVICE_MATCH_BECAME_INACTIVE;
    if (newState == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        ++writer->activeCount;
        PRESPsService_activateRemoteWriterQueues(self, reader->endpointEntity.guid.objectId & 0xFFu, match);
        if (crossed) {
            if (waitsForHistory(ro, match)) {
                ++reader->pendingHistoricalCount;
            }
            if (match->newlyMatched == 0) {
                transition = PRES_PS_SERVICE_MATCH_NEW_ACTIVE;
                if (match->counted) {
                    match->newlyMatched = 1;
                }
            } else {
                transition = PRES_PS_SERVICE_MATCH_BECAME_ACTIVE;
            }
        }
    } else {
        PRESPsService_uncountActiveWriterI(writer);
        if (crossed) {
            /* A failed give (logged) ends the walk after this record: its queues still follow its new state. */
            if (waitsForHistory(ro, match)) {
                ok = PRESPsService_completeHistoricalDataI(reader);
            }
        }
        instancesChanged = inactivateQueues(self, reader, ro, match, walk.changeTime, walk.now, worker);
        if (reader->changedReaderNode.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&walk.markedReaders, &reader->changedReaderNode);
        }
    }
    REDACursor_finishReadWriteArea(walk.writers);
    REDACursor_finishReadWriteArea(walk.matches);
    REDACursor_clearReadWriteAreaOwner(walk.readers);
    if (instancesChanged) {
        reader->endpointEntity.dataAvailable = 1;
        PRESPsService_onNotifyPsReader(worker, reader, self, PRES_PS_STATUS_DATA_AVAILABLE);
    }
    if (crossed && pair.counted) {
        MIGRtpsGuid guid;
        memcpy(&guid, key->remoteGuid, sizeof(guid));
        PRESPsService_updateSubscriptionMatchedStatus(self, reader, &guid, transition, worker);
        const char *name = PRESPsService_getMatchStateName(transition);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader",
                name != nullptr ? name : "");
    }
    REDACursor_finishReadWriteArea(walk.readers);
    return ok;
}

/* One match record: false ends the walk. */
bool visitMatch(LivenessWalk &walk)
{
    const int32_t matchTable = PRES_PS_SERVICE_TABLE_READER_MATCHING;
    const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(walk.matches);
    const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(walk.matches);
    if (key == nullptr || ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, tableName(matchTable));
        return false;
    }
    MatchWords words;
    memset(&words, 0, sizeof(words));
    if (!copyArea(walk.matches, &words, sizeof(words), offsetof(PRESPsServiceMatchRW, state), matchTable)) {
        return false;
    }
    if (!words.matched || words.serviceFlags == 0 || (words.state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0) {
        return true;
    }
    if (!REDACursor_gotoWeakReference(walk.writers, nullptr, &ro->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s, tableName(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return true;
    }
    RemoteWriterWords writer;
    if (!copyRemoteWriterWords(walk.writers, writer)) {
        return false;
    }
    const PRESPsServiceRemoteWriterRO *writerRO =
        (const PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(walk.writers);
    if (writerRO == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, tableName(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return false;
    }
    const QELNtpTime lease = writerRO->liveliness.lease_duration;
    if (!writer.asserted ||
        (PRESPsService_isInfiniteTimeI(lease) && words.state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE)) {
        return true;
    }
    const bool protectedLiveliness = (writerRO->securityInfo.endpointAttributes & 0x40u) != 0;
    if (!refreshStamps(walk.self, walk.stamps, key->remoteGuid, protectedLiveliness, walk.worker)) {
        return false;
    }
    const int32_t state =
        livelinessState(writerRO->liveliness.kind, lease, walk.stamps, writer.lastLiveliness, walk.now);
    if (state == words.state) {
        return true;
    }
    return applyState(walk, key, ro, state, writer.channelCount);
}

/* Readers whose conditions the walk marked are triggered once every area is let go. */
void triggerMarked(LivenessWalk &walk)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&walk.markedReaders);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESPsReader *reader = (PRESPsReader *)((char *)node - offsetof(PRESPsReader, changedReaderNode));
        const REDAWeakReference reference = reader->endpointEntity.self;
        PRESPsReader *area = nullptr;
        if (REDACursor_gotoWeakReference(walk.readers, nullptr, &reference)) {
            area = (PRESPsReader *)REDACursor_modifyReadWriteArea(walk.readers, nullptr);
        }
        if (area != nullptr) {
            REDAInlineList_removeNodeEA(node);
            REDACursor_clearReadWriteAreaOwner(walk.readers);
            PRESPsReader_triggerPendingReadConditions(area, walk.worker);
            PRESPsReader_triggerPendingIndexConditions(area, walk.worker);
            REDACursor_finishReadWriteArea(walk.readers);
        } else {
            REDAInlineList_removeNodeEA(node);
        }
        node = next;
    }
}

} // namespace

int32_t PRESPsService_onReaderLivelinessEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                              QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                              const QELNtpTime *snooze, void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    PRESPsServiceReaderLivelinessEventData data;
    memcpy(&data, storage, sizeof(data));
    QEL_LOG(QEL_LOG_LEVEL_PERIODIC, PRES_PS_SERVICE_LOG_CHECK_LIVELINESS_EVENT_s, "readers");
    LivenessWalk walk;
    memset(&walk, 0, sizeof(walk));
    walk.self = self;
    walk.worker = worker;
    walk.now = *now;
    PRESPsService_getSampleTimestampI(self, &walk.changeTime, now);
    REDAInlineList_init(&walk.markedReaders);
    /* Locked: remote writers and readers may be going on other threads while the walk visits them. */
    walk.matches =
        PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, kLivenessMatchCursor, worker);
    walk.writers = walk.matches != nullptr ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                                                        kLivenessRemoteWriterCursor, worker)
                                           : nullptr;
    walk.readers = walk.writers != nullptr
                       ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, kLivenessReaderCursor, worker)
                       : nullptr;
    if (walk.readers != nullptr) {
        REDACursor_gotoTop(walk.matches);
        while (REDACursor_gotoNext(walk.matches) && visitMatch(walk)) {
        }
        triggerMarked(walk);
    }
    for (REDACursor *cursor : {walk.readers, walk.writers, walk.matches}) {
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
    }
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return 0;
    }
    const uint32_t epoch = self->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
    const QELNtpTime period =
        PRESPsService_getReaderCheckPeriodI(self, self->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE]);
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        return 0;
    }
    if (data.epoch != epoch) {
        return 0;
    }
    *newTime = PRESPsService_addTimeI(*now, period);
    *newSnooze = *snooze;
    return 1;
}

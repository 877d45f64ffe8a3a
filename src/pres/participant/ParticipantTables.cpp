#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "reda/Database.h"
#include "reda/OrderedDataType.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

const char *const PRESParticipant_g_cursorTableNames[PRES_PARTICIPANT_CURSOR_COUNT] = {"string",
                                                                                       "typeObject",
                                                                                       "localType",
                                                                                       "localTopic",
                                                                                       "localTopic",
                                                                                       "contentFilteredTopic",
                                                                                       "contentFilterType",
                                                                                       "contentFilteredGroup",
                                                                                       "topicType",
                                                                                       "topicType",
                                                                                       "flowController",
                                                                                       "remoteParticipant",
                                                                                       "remoteParticipant",
                                                                                       "ignoredEntity",
                                                                                       "ignoredLocator",
                                                                                       "topicSemaphore",
                                                                                       "locatorRemoteParticipant"};

namespace {

/* Sum of the key's first n signed words, wrapping; signed remainder, then its absolute value. */
template <int N>
int32_t hashParticipantWords(const void *key, int32_t bucketCount)
{
    int32_t words[N];
    memcpy(words, key, sizeof(words));
    uint32_t sum = 0;
    for (int i = 0; i < N; ++i) {
        sum += (uint32_t)words[i];
    }
    const int32_t remainder = (int32_t)sum % bucketCount;
    return remainder < 0 ? -remainder : remainder;
}

int32_t hashParticipantString(const void *key, int32_t bucketCount)
{
    return (int32_t)strlen((const char *)key) % bucketCount;
}

int compareParticipantStringKey(const void *left, const void *right)
{
    return REDAString_compare((const char *)left, (const char *)right);
}

int compareParticipantTwoReferences(const void *left, const void *right)
{
    const int first = REDAWeakReference_compare(left, right);
    return first != 0
               ? first
               : REDAWeakReference_compare((const REDAWeakReference *)left + 1, (const REDAWeakReference *)right + 1);
}

int compareParticipantFilteredGroup(const void *left, const void *right)
{
    const int references = compareParticipantTwoReferences(left, right);
    if (references != 0) {
        return references;
    }
    const void *const *a = (const void *const *)((const REDAWeakReference *)left + 2);
    const void *const *b = (const void *const *)((const REDAWeakReference *)right + 2);
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int compareParticipantLocator(const void *left, const void *right)
{
    return memcmp(left, right, sizeof(QELNetioLocator)) < 0 ? -1 : (memcmp(left, right, sizeof(QELNetioLocator)) > 0);
}

int compareParticipantNothing(const void *, const void *)
{
    return 0;
}

struct ParticipantReferenceCount {
    int32_t count;
};

struct ParticipantTableRow {
    int32_t slot;
    int32_t secondSlot; /* -1: one slot */
    REDAOrderedDataType key;
    int32_t roSize;
    int32_t rwSize;
    int32_t rwAlignment;
    REDAHashFunction hash;
    int32_t userObjectKind; /* 0 none, 1 topic, 2 flow controller, 3 content-filtered topic */
    QELBool recordArea;     /* the table lock is the record area */
    QELBool oneBucket;
    REDAOrderedDataTypeCompareFunction roCompare; /* null: all read-only areas equal */
    REDATableRecordFinalizeCallback finalize;
};

const int32_t kWR = (int32_t)sizeof(REDAWeakReference);

} // namespace

void *PRESParticipant_userObjectAfterI(void *area, int32_t recordSize, const PRESUserObjectSettings *settings)
{
    if (settings->size <= 0) {
        return nullptr;
    }
    return (char *)area + PRESParticipant_userObjectOffsetI(recordSize, settings->alignment);
}

REDACursor *PRESParticipant_startAndLockCursorI(PRESParticipant *self, int32_t slot, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, slot, worker);
    if (cursor != nullptr && !REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, PRESParticipant_g_cursorTableNames[slot]);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

int32_t PRESParticipant_userObjectOffsetI(int32_t recordSize, int32_t alignment)
{
    if (alignment <= 1) {
        return recordSize;
    }
    return (recordSize + alignment - 1) / alignment * alignment;
}

void *PRESEntity_getUserObject(const PRESParticipant *entity)
{
    return entity == nullptr ? nullptr : entity->userObject;
}

void PRESParticipantProperty_getTableSettings(const PRESParticipantProperty *property, int32_t table,
                                              PRESParticipantTableSettings *settings)
{
    static const PRESParticipantTableSettings kTypeObjectDefault = {8, -1, -1, 1};
    const PRESParticipantResourceLimits &limits = property->resourceLimits;
    const PRESTableSettings *chosen = nullptr;
    switch (table) {
    case PRES_PARTICIPANT_CURSOR_STRING:
        chosen = &limits.remoteEndpoints;
        break;
    case PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER:
        chosen = &limits.flowControllers;
        break;
    case PRES_PARTICIPANT_CURSOR_LOCAL_TYPE:
        chosen = &limits.localTopics;
        break;
    case PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC:
    case PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE:
        chosen = &limits.localTopicTypes;
        break;
    case PRES_PARTICIPANT_CURSOR_TOPIC_TYPE:
        chosen = &limits.remoteEndpointTypes;
        break;
    case PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC:
    case PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP:
        chosen = &limits.contentFilteredTopics;
        break;
    case PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE:
        chosen = &limits.contentFilters;
        break;
    case PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT:
        chosen = &limits.remoteParticipants;
        break;
    case PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY:
    case PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT:
        chosen = &limits.ignoredEntities;
        break;
    case PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR:
        chosen = &limits.ignoredEntityNames;
        break;
    default:
        *settings = kTypeObjectDefault;
        return;
    }
    settings->initialCount = chosen->allocation.initial_count;
    settings->maximalCount = chosen->allocation.max_count;
    settings->incrementCount = chosen->allocation.incremental_count;
    settings->hashBucketCount = chosen->hashBuckets;
}

QELBool PRESParticipant_createTables(PRESParticipant *self, REDAWorker *worker)
{
    const PRESParticipantQos &qos = self->property.qos;
    const ParticipantTableRow rows[] = {
        {PRES_PARTICIPANT_CURSOR_STRING,
         -1,
         {(int32_t)sizeof(PRESParticipantStringKey), 1, compareParticipantStringKey, nullptr},
         0,
         (int32_t)sizeof(ParticipantReferenceCount),
         4,
         hashParticipantString,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_TYPE_OBJECT,
         -1,
         {16, 4, REDAOrderedDataType_compareQuadUInt, nullptr},
         (int32_t)sizeof(void *),
         (int32_t)sizeof(PRESParticipantTypeObjectCounts),
         4,
         hashParticipantWords<4>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         PRESParticipant_finalizeTypeObjectRecordI},
        {PRES_PARTICIPANT_CURSOR_LOCAL_TYPE,
         -1,
         {kWR, 8, REDAWeakReference_compare, nullptr},
         (int32_t)sizeof(PRESParticipantLocalTypeRO),
         (int32_t)sizeof(PRESParticipantLocalTypeRW),
         8,
         hashParticipantWords<3>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         PRESParticipant_compareLocalTypeReadOnlyI,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC,
         PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC_2,
         {2 * kWR, 8, compareParticipantTwoReferences, nullptr},
         kWR,
         (int32_t)sizeof(PRESParticipantLocalTopicRW),
         8,
         hashParticipantWords<3>,
         1,
         QEL_FALSE,
         QEL_FALSE,
         REDAWeakReference_compare,
         PRESParticipant_finalizeLocalTopicRecordI},
        {PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER,
         -1,
         {kWR, 8, REDAWeakReference_compare, nullptr},
         0,
         (int32_t)sizeof(PRESFlowController),
         8,
         hashParticipantWords<3>,
         2,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC,
         -1,
         {kWR, 8, REDAWeakReference_compare, nullptr},
         (int32_t)sizeof(PRESParticipantContentFilteredTopicRO),
         (int32_t)sizeof(PRESParticipantContentFilteredTopicRW),
         8,
         hashParticipantWords<3>,
         3,
         QEL_FALSE,
         QEL_FALSE,
         PRESParticipant_compareContentFilteredTopicReadOnlyI,
         PRESParticipant_finalizeContentFilteredTopicRecordI},
        {PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE,
         -1,
         {kWR, 8, REDAWeakReference_compare, nullptr},
         (int32_t)sizeof(PRESParticipantContentFilterTypeRO),
         (int32_t)sizeof(PRESParticipantContentFilterTypeRW),
         8,
         hashParticipantWords<3>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP,
         -1,
         {2 * kWR + (int32_t)sizeof(void *), 8, compareParticipantFilteredGroup, nullptr},
         (int32_t)sizeof(void *),
         0,
         8,
         hashParticipantWords<3>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_TOPIC_TYPE,
         PRES_PARTICIPANT_CURSOR_TOPIC_TYPE_2,
         {2 * kWR, 8, compareParticipantTwoReferences, nullptr},
         0,
         (int32_t)sizeof(PRESParticipantTopicTypeRW),
         8,
         hashParticipantWords<3>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
         PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT_2,
         {(int32_t)sizeof(MIGRtpsGuidPrefix), 4, REDAOrderedDataType_compareTripleUInt,
          PRESParticipant_printRemoteParticipantKey},
         (int32_t)sizeof(PRESRemoteParticipantRO),
         (int32_t)sizeof(PRESRemoteParticipantRW),
         8,
         hashParticipantWords<1>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         PRESParticipant_compareRemoteParticipantRO,
         PRESParticipant_finalizeRemoteParticipantRecord},
        {PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY,
         -1,
         {(int32_t)sizeof(MIGRtpsGuid), 4, REDAOrderedDataType_compareQuadUInt, nullptr},
         0,
         (int32_t)sizeof(PRESParticipantIgnoredEntityRW),
         8,
         hashParticipantWords<1>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         PRESParticipant_finalizeIgnoredEntityRecordI},
        {PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR,
         -1,
         {(int32_t)sizeof(QELNetioLocator), 4, compareParticipantLocator, nullptr},
         0,
         0,
         4,
         hashParticipantWords<1>,
         0,
         QEL_FALSE,
         QEL_FALSE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE,
         -1,
         {(int32_t)sizeof(PRESParticipantTopicSemaphoreKey), 8, REDAWeakReference_compare, nullptr},
         0,
         0,
         8,
         nullptr,
         0,
         QEL_TRUE,
         QEL_TRUE,
         nullptr,
         nullptr},
        {PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT,
         -1,
         {(int32_t)sizeof(PRESLocatorParticipantKey), 4, PRESLocatorParticipantTable_compareKey, nullptr},
         (int32_t)sizeof(PRESLocatorParticipantRO),
         (int32_t)sizeof(PRESLocatorParticipantRW),
         8,
         nullptr,
         0,
         QEL_FALSE,
         QEL_TRUE,
         PRESLocatorParticipantTable_compareRO,
         nullptr},
    };
    for (const ParticipantTableRow &row : rows) {
        const char *name = PRESParticipant_g_cursorTableNames[row.slot];
        PRESParticipantTableSettings settings;
        PRESParticipantProperty_getTableSettings(&self->property, row.slot, &settings);
        const bool filterTypes = row.slot == PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE;
        REDAOrderedDataTypeCompareFunction roCompare = filterTypes ? PRESParticipant_compareContentFilterTypeReadOnlyI
                                                       : row.roCompare != nullptr ? row.roCompare
                                                                                  : compareParticipantNothing;
        REDAOrderedDataType ro = {row.roSize, 8, roCompare, nullptr};
        int32_t rwSize = row.rwSize;
        int32_t rwAlignment = row.rwAlignment;
        const PRESUserObjectSettings *user = row.userObjectKind == 1   ? &qos.topicUserObject
                                             : row.userObjectKind == 2 ? &qos.flowControllerUserObject
                                             : row.userObjectKind == 3 ? &qos.contentFilteredTopicUserObject
                                                                       : nullptr;
        if (user != nullptr && user->size > 0) {
            rwSize = PRESParticipant_userObjectOffsetI(rwSize, user->alignment) + user->size;
            rwAlignment = user->alignment > rwAlignment ? user->alignment : rwAlignment;
        }
        REDAOrderedDataType rw = {
            rwSize, rwAlignment,
            filterTypes ? PRESParticipant_compareContentFilterTypeReadWriteI : compareParticipantNothing, nullptr};
        if (row.slot == PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT) {
            rw.compare = PRESParticipant_compareRemoteParticipantRW;
            rw.print = PRESParticipant_printRemoteParticipantRW;
        } else if (row.slot == PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT) {
            ro.print = PRESLocatorParticipantTable_printRO;
            rw.compare = PRESLocatorParticipantTable_compareRW;
            rw.print = PRESLocatorParticipantTable_printRW;
        }
        const REDAHashDefinition hash = {row.hash, row.oneBucket ? 1 : settings.hashBucketCount};
        /* Builtin topics escape the local topic limit, which topic creation applies itself. */
        const int32_t maximalCount = row.slot == PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC ? -1 : settings.maximalCount;
        const REDAFastBufferPoolGrowthProperty growth = {settings.initialCount, maximalCount, settings.incrementCount};
        REDAWeakReference table = REDA_WEAK_REFERENCE_INITIALIZER;
        if (!REDADatabase_createTable(self->database, &table, name, &row.key, row.roSize > 0 ? &ro : nullptr,
                                      rwSize > 0 ? &rw : nullptr, hash.bucketCount > 1 ? &hash : nullptr,
                                      row.recordArea ? self->recordEA : self->tableEA, nullptr, nullptr,
                                      filterTypes ? PRESParticipant_finalizeContentFilterTypeRecordI : row.finalize,
                                      self, &growth, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_TABLE_s, name);
            return QEL_FALSE;
        }
        for (int32_t slot : {row.slot, row.secondSlot}) {
            if (slot < 0) {
                continue;
            }
            self->cursors[slot] = REDADatabase_createCursorPerWorkerFor(self->database, &table, worker);
            if (self->cursors[slot] == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_WORKER_OBJECT);
                /*
                 * Removal goes through the table's first cursor: a table made without one would stay in the
                 * database, whose deletion then fails and leaves its clean-up over the freed participant.
                 */
                if (slot == row.slot && !REDADatabase_removeTableByReference(self->database, &table, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, name);
                }
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

void PRESParticipant_destroyCursorSlots(PRESParticipant *self, REDAWorker *worker)
{
    if (self->database == nullptr) {
        return;
    }
    static const int32_t kOrder[] = {PRES_PARTICIPANT_CURSOR_STRING,
                                     PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC,
                                     PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC_2,
                                     PRES_PARTICIPANT_CURSOR_TYPE_OBJECT,
                                     PRES_PARTICIPANT_CURSOR_LOCAL_TYPE,
                                     PRES_PARTICIPANT_CURSOR_TOPIC_TYPE,
                                     PRES_PARTICIPANT_CURSOR_TOPIC_TYPE_2,
                                     PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER,
                                     PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT_2,
                                     PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                     PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC,
                                     PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE,
                                     PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP,
                                     PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY,
                                     PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR,
                                     PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE,
                                     PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT};
    for (int32_t slot : kOrder) {
        if (self->cursors[slot] != nullptr) {
            REDADatabase_destroyCursorPerWorker(self->database, self->cursors[slot], worker);
            self->cursors[slot] = nullptr;
        }
    }
}

REDACursor *PRESParticipant_startCursorI(PRESParticipant *self, int32_t slot, REDAWorker *worker)
{
    const char *name = PRESParticipant_g_cursorTableNames[slot];
    REDACursor *cursor =
        self->cursors[slot] == nullptr ? nullptr : REDACursorPerWorker_assertCursor(self->cursors[slot], worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_START_s, name);
        return nullptr;
    }
    return cursor;
}

QELBool PRESParticipant_enterTableEAI(PRESParticipant *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_leaveTableEAI(PRESParticipant *self, REDAWorker *worker)
{
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESParticipant_removeTables(PRESParticipant *self, REDAWorker *worker)
{
    for (int32_t slot = 0; slot < PRES_PARTICIPANT_CURSOR_COUNT; ++slot) {
        if (self->cursors[slot] == nullptr) {
            continue;
        }
        /* A table with two cursor slots goes once, through the first. */
        bool removed = false;
        for (int32_t earlier = 0; earlier < slot && !removed; ++earlier) {
            removed = self->cursors[earlier] != nullptr &&
                      REDAWeakReference_compare(&self->cursors[earlier]->tableReference,
                                                &self->cursors[slot]->tableReference) == 0;
        }
        if (!removed && !REDACursorPerWorker_removeTable(self->cursors[slot], worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s,
                    PRESParticipant_g_cursorTableNames[slot]);
        }
    }
}

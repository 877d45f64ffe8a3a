#include <limits.h>
#include <string.h>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "reda/FastBufferPool.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The records of remote readers whose filters a writer evaluates, and of the
 * filter classes attached to a writer for that. Their tables are locked by
 * each walk; new filtered records share the writer record's area.
 */

namespace {

const char *const kFilteredWrr = "pres filtered writer remote reader";
const char *const kFilteredTypeWriter = "pres filtered type writer";

bool psSameWriter(const void *key, const uint32_t writerKey[2])
{
    return key != nullptr && memcmp(key, writerKey, 2 * sizeof(uint32_t)) == 0;
}

bool psSameReference(const REDAWeakReference &left, const REDAWeakReference &right)
{
    return REDAWeakReference_compare(&left, &right) == 0;
}

/* Started and table-locked; null after logging. */
REDACursor *psStartLocked(PRESPsService *self, int32_t table, int32_t which, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startCursorI(self, table, which, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

/* Visits the writer's filtered records in key order until visit stops or fails. */
template <typename Visit>
QELBool psWalkWriterRecords(REDACursor *cursor, const uint32_t writerKey[2], Visit visit)
{
    PRESPsServiceFilteredWrrKey start = {{writerKey[0], writerKey[1]}, 0u, INT_MIN, INT_MIN};
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &start);
    while (positioned) {
        const void *key = REDACursor_getKey(cursor);
        if (!psSameWriter(key, writerKey)) {
            break;
        }
        bool stop = false;
        if (!visit(cursor, &stop)) {
            return QEL_FALSE;
        }
        if (stop) {
            break;
        }
        positioned = REDACursor_gotoNext(cursor);
    }
    return QEL_TRUE;
}

} // namespace

int PRESPsServiceFilteredWrrKey_compare(const void *left, const void *right)
{
    const PRESPsServiceFilteredWrrKey *l = (const PRESPsServiceFilteredWrrKey *)left;
    const PRESPsServiceFilteredWrrKey *r = (const PRESPsServiceFilteredWrrKey *)right;
    const int writer = REDAOrderedDataType_compareDoubleUInt(l->writerKey, r->writerKey);
    if (writer != 0) {
        return writer;
    }
    if (l->flagA != r->flagA) {
        return l->flagA < r->flagA ? -1 : 1;
    }
    if (l->flagB != r->flagB) {
        return l->flagB < r->flagB ? -1 : 1;
    }
    if (l->filterIndex != r->filterIndex) {
        return l->filterIndex < r->filterIndex ? -1 : 1;
    }
    return 0;
}

int PRESPsServiceFilteredTypeWriterKey_compare(const void *left, const void *right)
{
    const PRESPsServiceFilteredTypeWriterKey *l = (const PRESPsServiceFilteredTypeWriterKey *)left;
    const PRESPsServiceFilteredTypeWriterKey *r = (const PRESPsServiceFilteredTypeWriterKey *)right;
    const int writer = REDAOrderedDataType_compareDoubleUInt(l->writerKey, r->writerKey);
    return writer != 0 ? writer : REDAWeakReference_compare(&l->filterClass, &r->filterClass);
}

QELBool PRESPsService_assertFilteredwrrRecord(PRESPsService *self, const uint32_t writerKey[2],
                                              const REDAWeakReference *remoteReader, const REDAWeakReference *match,
                                              uint32_t filterIndex, REDAExclusiveArea *recordArea,
                                              const int32_t stateWords[2], int32_t readerReliability,
                                              REDAWorker *worker)
{
    REDACursor *cursor = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 1, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const PRESPsServiceFilteredWrrKey key = {
        {writerKey[0], writerKey[1]}, filterIndex, stateWords[1] == 0 ? 1 : 0, stateWords[0] == 0 ? 1 : 0};
    PRESPsServiceFilteredWrrRO ro = {*remoteReader, *match};
    QELBool existed = QEL_FALSE;
    PRESPsServiceFilteredWrrRW *rw = (PRESPsServiceFilteredWrrRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, &existed, nullptr, &key, &ro, recordArea);
    QELBool ok = QEL_FALSE;
    if (rw == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, kFilteredWrr);
    } else if (existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_CREATED_s, kFilteredWrr);
        REDACursor_finishReadWriteArea(cursor);
    } else {
        memset(&rw->passedNode, 0, sizeof(rw->passedNode));
        rw->writerServiceReader = REDA_WEAK_REFERENCE_INITIALIZER;
        rw->readerReliability = readerReliability;
        rw->self = REDA_WEAK_REFERENCE_INITIALIZER;
        ok = QEL_TRUE;
        if (stateWords[0] != 0 && !REDACursor_getWeakReference(cursor, nullptr, &rw->self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, kFilteredWrr);
            rw->self = REDA_WEAK_REFERENCE_INITIALIZER;
            ok = QEL_FALSE;
        }
        REDACursor_finishReadWriteArea(cursor);
        if (!ok) {
            REDACursor_removeRecord(cursor, nullptr, nullptr);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_updateFilteredWrrRecord(int32_t *flagA, REDACursor *cursor, const REDAWeakReference *remoteReader,
                                              const REDAWeakReference *writerServiceReader,
                                              const PRESPsServiceFilteredWrrKey *key)
{
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, key);
    while (positioned) {
        const PRESPsServiceFilteredWrrKey *current = (const PRESPsServiceFilteredWrrKey *)REDACursor_getKey(cursor);
        if (current == nullptr || !psSameWriter(current, key->writerKey)) {
            return QEL_FALSE;
        }
        const PRESPsServiceFilteredWrrRO *ro = (const PRESPsServiceFilteredWrrRO *)REDACursor_getReadOnlyArea(cursor);
        if (ro != nullptr && psSameReference(ro->remoteReader, *remoteReader)) {
            if (flagA != nullptr) {
                *flagA = current->flagA;
            }
            if (current->flagA == 0) {
                return QEL_TRUE;
            }
            PRESPsServiceFilteredWrrRW *rw =
                (PRESPsServiceFilteredWrrRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (rw == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                        "modify rw area pres filtered writer remote reader table");
                return QEL_FALSE;
            }
            rw->writerServiceReader = *writerServiceReader;
            REDACursor_finishReadWriteArea(cursor);
            return QEL_TRUE;
        }
        positioned = REDACursor_gotoNext(cursor);
    }
    return QEL_FALSE;
}

QELBool PRESPsService_findFilteredWrrRecordKey(PRESPsServiceFilteredWrrKey *key, REDACursor *cursor,
                                               const uint32_t writerKey[2], const REDAWeakReference *remoteReader)
{
    QELBool found = QEL_FALSE;
    psWalkWriterRecords(cursor, writerKey, [&](REDACursor *c, bool *stop) {
        const PRESPsServiceFilteredWrrRO *ro = (const PRESPsServiceFilteredWrrRO *)REDACursor_getReadOnlyArea(c);
        if (ro != nullptr && psSameReference(ro->remoteReader, *remoteReader)) {
            memcpy(key, REDACursor_getKey(c), sizeof(*key));
            found = QEL_TRUE;
            *stop = true;
        }
        return QEL_TRUE;
    });
    return found;
}

QELBool PRESPsService_getFilteredWrrRecordState(PRESPsServiceFilteredWrrKey *state, REDACursor *cursor,
                                                const uint32_t writerKey[2], const REDAWeakReference *remoteReader)
{
    return PRESPsService_findFilteredWrrRecordKey(state, cursor, writerKey, remoteReader);
}

QELBool PRESPsService_remoteFilteredwrrRecord(PRESPsService *self, const uint32_t writerKey[2],
                                              const REDAWeakReference *remoteReader, uint32_t *filterIndex,
                                              REDAWorker *worker)
{
    if (filterIndex != nullptr) {
        *filterIndex = (uint32_t)INT_MAX;
    }
    REDACursor *cursor = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 1, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const QELBool ok = psWalkWriterRecords(cursor, writerKey, [&](REDACursor *c, bool *stop) {
        const PRESPsServiceFilteredWrrRO *ro = (const PRESPsServiceFilteredWrrRO *)REDACursor_getReadOnlyArea(c);
        if (ro == nullptr || !psSameReference(ro->remoteReader, *remoteReader)) {
            return QEL_TRUE;
        }
        const uint32_t index = ((const PRESPsServiceFilteredWrrKey *)REDACursor_getKey(c))->filterIndex;
        *stop = true;
        if (!REDACursor_removeRecord(c, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, kFilteredWrr);
            return QEL_FALSE;
        }
        if (filterIndex != nullptr) {
            *filterIndex = index;
        }
        return QEL_TRUE;
    });
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_remoteAllFilteredwrrRecord(PRESPsService *self, const uint32_t writerKey[2], REDAWorker *worker)
{
    REDACursor *cursor = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 1, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    PRESPsServiceFilteredWrrKey start = {{writerKey[0], writerKey[1]}, 0u, INT_MIN, INT_MIN};
    /* A removal leaves the cursor between records: search again from the writer's first. */
    while (ok && REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &start) &&
           psSameWriter(REDACursor_getKey(cursor), writerKey)) {
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, kFilteredWrr);
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_assertFilteredTypeWriterRecord(PRESPsService *self, PRESPsServiceFilteredTypeWriterRO *copy,
                                                     REDAWeakReference *reference, PRESPsWriter *writer,
                                                     const uint32_t writerKey[2], const char *filterClassName,
                                                     REDAWorker *worker)
{
    PRESPsServiceFilteredTypeWriterKey key = {{writerKey[0], writerKey[1]}, REDA_WEAK_REFERENCE_INITIALIZER};
    if (filterClassName == nullptr ||
        !PRESParticipant_lookupStringWeakReference(self->participant, &key.filterClass, filterClassName, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_NO_FILTER_TYPE_s,
                filterClassName != nullptr ? filterClassName : "");
        return QEL_FALSE;
    }
    REDACursor *cursor = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        const void *ro = REDACursor_getReadOnlyArea(cursor);
        if (ro != nullptr) {
            memcpy(copy, ro, sizeof(*copy));
            ok = reference == nullptr || REDACursor_getWeakReference(cursor, nullptr, reference);
        }
        REDACursor_finish(cursor);
        return ok;
    }
    PRESPsServiceFilteredTypeWriterRO ro = {};
    if (!PRESParticipant_lookupContentFilterType(self->participant, filterClassName, &ro.type, nullptr, 0, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_NO_FILTER_TYPE_s, filterClassName);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    PRESContentFilterWriterAttachFunction attach = (PRESContentFilterWriterAttachFunction)ro.type.operations7To10[1];
    if (attach == nullptr) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    PRESContentFilterWriterAttachValue value = {};
    value.guidPrefix[0] = self->participant->guid.prefix.hostId;
    value.guidPrefix[1] = self->participant->guid.prefix.appId;
    value.guidPrefix[2] = self->participant->guid.prefix.instanceId;
    value.maxRemoteReaderFilters = writer->maxRemoteReaderFilters;
    if (attach(ro.type.filterData, &ro.writerFilterData, &value) != 0) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    QELBool existed = QEL_FALSE;
    REDAWeakReference made = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!REDACursor_assertRecord(cursor, nullptr, &existed, &made, &key, &ro) || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, kFilteredTypeWriter);
    } else {
        memcpy(copy, &ro, sizeof(*copy));
        if (reference != nullptr) {
            *reference = made;
        }
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

namespace {

void psDetachTypeWriter(const PRESPsServiceFilteredTypeWriterRO *ro)
{
    PRESContentFilterWriterDetachFunction detach = (PRESContentFilterWriterDetachFunction)ro->type.operations7To10[2];
    if (detach != nullptr) {
        detach(ro->type.filterData, ro->writerFilterData);
    }
}

} // namespace

void PRESPsService_removeWriterFilteredTypeRecords(PRESPsService *self, const uint32_t writerKey[2], REDAWorker *worker)
{
    REDACursor *cursor = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return;
    }
    PRESPsServiceFilteredTypeWriterKey start = {{writerKey[0], writerKey[1]}, REDA_WEAK_REFERENCE_INITIALIZER};
    QELBool positioned = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &start);
    while (positioned && psSameWriter(REDACursor_getKey(cursor), writerKey)) {
        const PRESPsServiceFilteredTypeWriterRO *ro =
            (const PRESPsServiceFilteredTypeWriterRO *)REDACursor_getReadOnlyArea(cursor);
        if (ro != nullptr) {
            psDetachTypeWriter(ro);
        }
        PRESPsServiceFilteredTypeWriterKey next = {};
        memcpy(&next, REDACursor_getKey(cursor), sizeof(next));
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, kFilteredTypeWriter);
            positioned = REDACursor_gotoNext(cursor);
            continue;
        }
        positioned = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &next);
    }
    REDACursor_finish(cursor);
}

QELBool PRESPsService_removeFilteredTypeWriterRecord(PRESService *service, const REDAWeakReference *filterName,
                                                     REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    REDACursor *cursor = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    QELBool positioned = REDACursor_gotoNext(cursor);
    while (positioned) {
        const PRESPsServiceFilteredTypeWriterKey *key =
            (const PRESPsServiceFilteredTypeWriterKey *)REDACursor_getKey(cursor);
        if (key == nullptr || !psSameReference(key->filterClass, *filterName)) {
            positioned = REDACursor_gotoNext(cursor);
            continue;
        }
        const PRESPsServiceFilteredTypeWriterRO *ro =
            (const PRESPsServiceFilteredTypeWriterRO *)REDACursor_getReadOnlyArea(cursor);
        if (ro != nullptr) {
            psDetachTypeWriter(ro);
        }
        PRESPsServiceFilteredTypeWriterKey next = *key;
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, kFilteredTypeWriter);
            ok = QEL_FALSE;
            break;
        }
        positioned = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &next);
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_finalizeFilteredRemoteReader(PRESService *service, const REDAWeakReference *filterType,
                                                   REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    REDACursor *filtered = psStartLocked(self, PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER, 1, worker);
    if (filtered == nullptr) {
        return QEL_TRUE;
    }
    REDACursor *readers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
    REDACursor *writers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 6, worker);
    REDACursor *matches = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
    if (readers == nullptr || writers == nullptr || matches == nullptr) {
        REDACursor *const started[4] = {matches, writers, readers, filtered};
        for (REDACursor *c : started) {
            if (c != nullptr) {
                REDACursor_finish(c);
            }
        }
        return QEL_TRUE;
    }
    REDACursor_gotoTop(filtered);
    QELBool positioned = REDACursor_gotoNext(filtered);
    while (positioned) {
        const PRESPsServiceFilteredWrrKey key = *(const PRESPsServiceFilteredWrrKey *)REDACursor_getKey(filtered);
        const PRESPsServiceFilteredWrrRO ro = *(const PRESPsServiceFilteredWrrRO *)REDACursor_getReadOnlyArea(filtered);
        /*
         * A local reader's deletion removes its remote reader record at once and the writer's match only later, on
         * the event thread: the match still holds the filter's compiled data, which must be finalized now, while the
         * filter is still there to do it.
         */
        const bool readerKnown = REDACursor_gotoWeakReference(readers, nullptr, &ro.remoteReader) != QEL_FALSE;
        if (!REDACursor_gotoWeakReference(matches, nullptr, &ro.match)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, kFilteredWrr);
            positioned = REDACursor_gotoNext(filtered);
            continue;
        }
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matches, nullptr);
        if (match == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING]);
            break;
        }
        PRESContentFilterPolicy *policy = (PRESContentFilterPolicy *)match->filterRecord;
        if (policy == nullptr || !psSameReference(policy->filterType, *filterType)) {
            REDACursor_finishReadWriteArea(matches);
            positioned = REDACursor_gotoNext(filtered);
            continue;
        }
        PRESContentFilter_callFinalize(policy);
        REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_READER_CONTENT_FILTER_POLICY], policy);
        match->filterRecord = nullptr;
        REDACursor_finishReadWriteArea(matches);
        if (!REDACursor_gotoKeyEqual(writers, nullptr, key.writerKey)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_KEY_s,
                    PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
            break;
        }
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(writers, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
            break;
        }
        const int32_t state = writer->head.entity != nullptr ? writer->head.entity->state : 3;
        if (state == 2 || state == 3) {
            /* The writer's destruction removes its records. */
            REDACursor_finishReadWriteArea(writers);
            positioned = REDACursor_gotoNext(filtered);
            continue;
        }
        PRESPsService_releaseWriterFilterIndex(writer, key.filterIndex);
        /*
         * The match gives the index up with it: left there, the reader's later removal or modification would
         * release it again, freeing it under the reader that takes it next, and two readers would share one bit.
         */
        match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matches, nullptr);
        if (match != nullptr) {
            if (match->filterIndex == key.filterIndex) {
                match->filterIndex = PRES_PS_SERVICE_FILTER_INDEX_NONE;
            }
            REDACursor_finishReadWriteArea(matches);
        }
        const bool writerReliable = writer->head.reliable != 0;
        REDACursor_finishReadWriteArea(writers);
        const PRESPsServiceRemoteReaderRO *reader =
            readerKnown ? (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers) : nullptr;
        const void *readerGuid = readerKnown ? REDACursor_getKey(readers) : nullptr;
        COMMENDWriterService *writerService = nullptr;
        if (reader != nullptr && reader->reliable == 0) {
            writerService = self->bew;
        } else if (reader != nullptr && writerReliable) {
            writerService = self->srw;
        }
        if (writerService != nullptr && writerService->invalidateRemoteReaderFilter != nullptr) {
            writerService->invalidateRemoteReaderFilter(writerService, key.writerKey[1], readerGuid, worker);
        }
        if (!REDACursor_removeRecord(filtered, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, kFilteredWrr);
            break;
        }
        positioned = REDACursor_gotoKeyLargerOrEqual(filtered, nullptr, &key);
    }
    REDACursor_finish(matches);
    REDACursor_finish(writers);
    REDACursor_finish(readers);
    REDACursor_finish(filtered);
    return QEL_TRUE;
}

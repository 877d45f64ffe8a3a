#include <string.h>

#include "pres/common/Sequence.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Started with the bound and started flags only: positioned on nothing. */
REDACursor *psIteratorStart(PRESPsService *self, PRESPsServiceWriterMatchingRemoteReaderIterator *iterator,
                            int32_t table, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 0, worker);
    if (cursor != nullptr) {
        iterator->startedCursors[iterator->startedCount++] = cursor;
    }
    return cursor;
}

/* Matched, linked, and not a secured pair still waiting for its tokens. */
bool psIteratorCarriesData(const PRESPsServiceMatchRW &match)
{
    const bool waitingForTokens = match.security.remoteCryptoHandle != nullptr && match.tokensComplete == 0;
    return match.matched != 0 && match.state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE && !waitingForTokens;
}

} // namespace

QELBool PRESPsService_getWriterMatchingRemoteReaderIterator(PRESPsService *self,
                                                            PRESPsServiceWriterMatchingRemoteReaderIterator *iterator,
                                                            const MIGRtpsGuid *remoteReaderGuid, REDAWorker *worker)
{
    iterator->startedCount = 0;
    iterator->matchCursor = psIteratorStart(self, iterator, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, worker);
    if (iterator->matchCursor == nullptr) {
        return QEL_FALSE;
    }
    REDACursor_gotoTop(iterator->matchCursor);
    iterator->writerCursor = psIteratorStart(self, iterator, PRES_PS_SERVICE_TABLE_WRITER, worker);
    if (iterator->writerCursor == nullptr) {
        PRESPsService_finishIteratorCursors(iterator);
        return QEL_FALSE;
    }
    iterator->remoteReaderGuid = *remoteReaderGuid;
    return QEL_TRUE;
}

QELBool
PRESPsServiceWriterMatchingRemoteReaderIterator_findNext(PRESPsServiceWriterMatchingRemoteReaderIterator *iterator,
                                                         REDAWorker *)
{
    REDACursor *match = iterator->matchCursor;
    const char *matchTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    if ((match->flags & REDA_CURSOR_FLAG_POSITIONED) == 0) {
        REDACursor_gotoTop(match);
    }
    const MIGRtpsGuid &guid = iterator->remoteReaderGuid;
    const uint32_t wanted[4] = {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId};
    while (REDACursor_gotoNext(match)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(match);
        if (key == nullptr || memcmp(key->remoteGuid, wanted, sizeof(wanted)) != 0) {
            continue;
        }
        const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(match);
        if (ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, matchTable);
            return QEL_FALSE;
        }
        if (!REDACursor_gotoWeakReference(iterator->writerCursor, nullptr, &ro->localEndpoint)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s,
                    PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
            return QEL_FALSE;
        }
        const PRESPsServiceMatchRW *rw = (const PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(match, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "current RW");
            return QEL_FALSE;
        }
        const bool qualifies = psIteratorCarriesData(*rw);
        REDACursor_finishReadWriteArea(match);
        if (qualifies) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

void PRESPsService_finishIteratorCursors(PRESPsServiceWriterMatchingRemoteReaderIterator *iterator)
{
    while (iterator->startedCount > 0) {
        REDACursor_finish(iterator->startedCursors[--iterator->startedCount]);
    }
}

QELBool PRESPsService_initializePoolSequence(PRESSequence *sequence, REDAFastBufferPool *pool, int32_t maximum)
{
    void *buffer = pool != nullptr ? REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
    if (buffer == nullptr) {
        return QEL_FALSE;
    }
    sequence->buffer = buffer;
    sequence->maximum = maximum;
    sequence->length = 0;
    return QEL_TRUE;
}

#include <string.h>

#include "osapi/Heap.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/* What the trace of a received TopicQuery is logged under. */
#define PRES_PS_SERVICE_LOG_LEVEL_TOPIC_QUERY 0x40u

namespace {

const char *psTqTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

void psTqReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

bool psTqSamePrefix(const MIGRtpsGuid &a, const MIGRtpsGuid &b)
{
    return a.prefix.hostId == b.prefix.hostId && a.prefix.appId == b.prefix.appId &&
           a.prefix.instanceId == b.prefix.instanceId;
}

char *psTqCopyString(const char *source, bool *ok)
{
    if (source == nullptr) {
        return nullptr;
    }
    const size_t length = strlen(source);
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, length);
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRING_d, (int)length);
        *ok = false;
        return nullptr;
    }
    memcpy(copy, source, length + 1);
    return copy;
}

void psTqFreeParameters(PRESSequence *parameters)
{
    char **strings = (char **)parameters->buffer;
    for (int32_t i = 0; strings != nullptr && i < parameters->length; ++i) {
        if (strings[i] != nullptr) {
            QELOsapiHeap_freeString(strings[i]);
        }
    }
    if (strings != nullptr) {
        QELOsapiHeap_freeArray(strings);
    }
    parameters->buffer = nullptr;
    parameters->length = 0;
    parameters->maximum = 0;
}

/* The words of a handle whose bytes are a GUID in network order. */
MIGRtpsGuid psTqGuidFromHandle(const PRESReaderQueueSampleInfoHandle &handle)
{
    uint32_t words[4];
    for (int32_t i = 0; i < 4; ++i) {
        const unsigned char *b = handle.value + 4 * i;
        words[i] = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
    }
    MIGRtpsGuid guid = {};
    memcpy(&guid, words, sizeof(guid));
    return guid;
}

void psTqLogForged(const char *what, const MIGRtpsGuid &reader, const MIGRtpsGuid &sender)
{
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FORGED_TOPIC_QUERY_sxxxxxx, what, reader.prefix.hostId,
            reader.prefix.appId, reader.prefix.instanceId, sender.prefix.hostId, sender.prefix.appId,
            sender.prefix.instanceId);
}

/* Removes the TopicQuery; with a sender, only when its reader is of the sender's participant. */
QELBool psTqRemove(PRESPsService *self, QELBool *existed, const MIGRtpsGuid *topicQueryGuid, const MIGRtpsGuid *sender,
                   REDAWorker *worker)
{
    const char *table = psTqTable(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY);
    *existed = QEL_FALSE;
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, topicQueryGuid)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "topic query does not exist");
    } else {
        const PRESPsServiceRemoteTopicQueryRO *ro =
            (const PRESPsServiceRemoteTopicQueryRO *)REDACursor_getReadOnlyArea(cursor);
        if (sender != nullptr && (ro == nullptr || !psTqSamePrefix(ro->readerGuid, *sender))) {
            psTqLogForged("TopicQuery cancellation", ro != nullptr ? ro->readerGuid : MIGRtpsGuid{}, *sender);
        } else if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, table);
            ok = QEL_FALSE;
        } else {
            *existed = QEL_TRUE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool PRESTopicQuerySelection_copy(PRESTopicQuerySelection *destination, const PRESTopicQuerySelection *source)
{
    PRESTopicQuerySelection_finalize(destination);
    bool ok = true;
    destination->filterClassName = psTqCopyString(source->filterClassName, &ok);
    destination->filterExpression = ok ? psTqCopyString(source->filterExpression, &ok) : nullptr;
    const char *const *parameters = (const char *const *)source->filterParameters.buffer;
    const int32_t count =
        parameters != nullptr && source->filterParameters.length > 0 ? source->filterParameters.length : 0;
    if (ok && count > 0) {
        char **strings = nullptr;
        QELOsapiHeap_allocateArray(&strings, count, char *);
        if (strings == nullptr) {
            ok = false;
        } else {
            memset(strings, 0, sizeof(char *) * (size_t)count);
            destination->filterParameters.buffer = strings;
            destination->filterParameters.maximum = count;
            destination->filterParameters.length = count;
            for (int32_t i = 0; ok && i < count; ++i) {
                strings[i] = psTqCopyString(parameters[i] != nullptr ? parameters[i] : "", &ok);
            }
        }
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy StringSeq");
        }
    }
    destination->kind = source->kind;
    if (!ok) {
        PRESTopicQuerySelection_finalize(destination);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESTopicQuerySelection_finalize(PRESTopicQuerySelection *self)
{
    if (self->filterClassName != nullptr) {
        QELOsapiHeap_freeString(self->filterClassName);
        self->filterClassName = nullptr;
    }
    if (self->filterExpression != nullptr) {
        QELOsapiHeap_freeString(self->filterExpression);
        self->filterExpression = nullptr;
    }
    psTqFreeParameters(&self->filterParameters);
}

QELBool PRESPsService_advanceRemoteTopicQueryState(int32_t *state, int32_t event, int64_t knownEpoch,
                                                   int64_t queryEpoch)
{
    if (knownEpoch != 0 && knownEpoch < queryEpoch) {
        *state = 0;
        return QEL_FALSE;
    }
    /* {next state, dispatch} by state (row) and event (column). */
    static const struct {
        int32_t next;
        QELBool dispatch;
    } kSteps[2][3] = {{{1, QEL_TRUE}, {1, QEL_TRUE}, {1, QEL_TRUE}}, {{1, QEL_TRUE}, {1, QEL_TRUE}, {1, QEL_FALSE}}};
    const int32_t row = *state == 0 ? 0 : 1;
    const int32_t column = event < 0 || event > 2 ? 0 : event;
    *state = kSteps[row][column].next;
    return kSteps[row][column].dispatch;
}

void PRESPsService_getTopicQueryDestination(PRESPsInstanceHandle *destination, const MIGRtpsGuid *readerGuid)
{
    memset(destination, 0, sizeof(*destination));
    uint32_t words[4];
    memcpy(words, readerGuid, sizeof(words));
    for (int32_t i = 0; i < 4; ++i) {
        destination->value[4 * i] = (unsigned char)(words[i] >> 24);
        destination->value[4 * i + 1] = (unsigned char)(words[i] >> 16);
        destination->value[4 * i + 2] = (unsigned char)(words[i] >> 8);
        destination->value[4 * i + 3] = (unsigned char)words[i];
    }
    destination->length = 16;
    destination->isValid = 1;
}

namespace {

/* The assert; existed tells whether the GUID was stored already (the stored record is then left as it is). */
QELBool psTqAssert(PRESPsService *self, int32_t *failReason, REDAWeakReference *reference,
                   const PRESTopicQuerySelection *selection, const MIGRtpsGuid *topicQueryGuid,
                   const MIGRtpsGuid *readerGuid, const PRESPsInstanceHandle *requestHandle, uint32_t epochLow,
                   uint32_t epochHigh, bool *existedOut, REDAWorker *worker)
{
    *existedOut = false;
    const char *table = psTqTable(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY);
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    do {
        const int32_t maximum = self->remoteTopicQueries.maximal;
        if (maximum >= 0 && REDACursor_getTableRecordCount(cursor) >= maximum &&
            !REDACursor_gotoKeyEqual(cursor, nullptr, topicQueryGuid)) {
            psTqReason(failReason, 0x20d1003);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd, table, (int)maximum);
            break;
        }
        PRESPsServiceRemoteTopicQueryRO ro = {};
        ro.readerGuid = *readerGuid;
        memcpy(ro.requestHandle, requestHandle->value, sizeof(ro.requestHandle));
        ro.requestHandleLength = requestHandle->length;
        ro.requestHandleValid = requestHandle->isValid;
        QELBool existed = QEL_FALSE;
        PRESPsServiceRemoteTopicQuery *rw = (PRESPsServiceRemoteTopicQuery *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, &existed, reference, topicQueryGuid, &ro, self->remoteEndpointEA);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, table);
            break;
        }
        if (existed) {
            *existedOut = true;
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_TEXT_s,
                    "unexpected TopicQuery with already existing GUID received");
            REDACursor_finishReadWriteArea(cursor);
            ok = QEL_TRUE;
            break;
        }
        memset(rw, 0, sizeof(*rw));
        if (!PRESTopicQuerySelection_copy(&rw->selection, selection)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy query selection");
            REDACursor_finishReadWriteArea(cursor);
            /* A record without its selection would answer nothing sensible. */
            REDACursor_removeRecord(cursor, nullptr, nullptr);
            break;
        }
        rw->dispatchState = 0;
        rw->readerPropertyChangeEpoch = (int64_t)(((uint64_t)epochHigh << 32) | epochLow);
        REDACursor_finishReadWriteArea(cursor);
        ok = QEL_TRUE;
    } while (false);
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool PRESPsService_assertRemoteTopicQuery(PRESPsService *self, int32_t *failReason, REDAWeakReference *reference,
                                             const PRESTopicQuerySelection *selection,
                                             const MIGRtpsGuid *topicQueryGuid, const MIGRtpsGuid *readerGuid,
                                             const PRESPsInstanceHandle *requestHandle, uint32_t epochLow,
                                             uint32_t epochHigh, REDAWorker *worker)
{
    bool existed = false;
    return psTqAssert(self, failReason, reference, selection, topicQueryGuid, readerGuid, requestHandle, epochLow,
                      epochHigh, &existed, worker);
}

QELBool PRESPsService_removeRemoteTopicQuery(PRESPsService *self, QELBool *existed, const MIGRtpsGuid *topicQueryGuid,
                                             REDAWorker *worker)
{
    return psTqRemove(self, existed, topicQueryGuid, nullptr, worker);
}

QELBool PRESPsService_dispatchTopicQueryI(PRESPsService *self, int32_t *failReason, int32_t spare,
                                          const PRESPsServiceRemoteTopicQuery *topicQuery,
                                          const MIGRtpsGuid *topicQueryGuid, const MIGRtpsGuid *readerGuid,
                                          const PRESPsInstanceHandle *requestHandle, REDAWorker *worker)
{
    PRESPsServiceWriterMatchingRemoteReaderIterator iterator = {};
    if (!PRESPsService_getWriterMatchingRemoteReaderIterator(self, &iterator, readerGuid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "writer match iterator");
        return QEL_FALSE;
    }
    PRESPsInstanceHandle destination;
    PRESPsService_getTopicQueryDestination(&destination, readerGuid);
    QELBool ok = QEL_TRUE;
    while (PRESPsServiceWriterMatchingRemoteReaderIterator_findNext(&iterator, worker)) {
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        if (!PRESPsWriter_beginTopicQueryPublication(iterator.writerCursor, nullptr, &reason, spare, topicQuery,
                                                     topicQueryGuid, &destination, requestHandle, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "dispatch topic query to writer");
            psTqReason(failReason, reason);
            ok = QEL_FALSE;
            break;
        }
    }
    PRESPsService_finishIteratorCursors(&iterator);
    if (ok) {
        psTqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    }
    return ok;
}

QELBool PRESPsService_dispatchTopicQueryOnReception(PRESPsService *self, int32_t *failReason,
                                                    const PRESTopicQueryServiceRequest *request, REDAWorker *worker)
{
    psTqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    const uint64_t epoch = (uint64_t)request->readerEpoch;
    bool existed = false;
    if (!psTqAssert(self, failReason, &reference, &request->selection, &request->topicQueryGuid, &request->readerGuid,
                    &request->requestHandle, (uint32_t)epoch, (uint32_t)(epoch >> 32), &existed, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "remote topic query");
        return QEL_FALSE;
    }
    if (existed) {
        /* A request repeated (a resend, or a peer's retry) changes nothing: the stored one was dispatched. */
        psTqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
        return QEL_TRUE;
    }
    const char *readers = psTqTable(PRES_PS_SERVICE_TABLE_REMOTE_READER);
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, &request->readerGuid)) {
        /* Stored: the first match of its reader dispatches it. */
        REDACursor_finish(cursor);
        psTqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
        return QEL_TRUE;
    }
    const PRESPsServiceRemoteReaderRW *reader =
        (const PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, readers);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const int64_t known =
        (int64_t)(((uint64_t)reader->topicQueryDispatchWords[1] << 32) | reader->topicQueryDispatchWords[0]);
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);

    const char *table = psTqTable(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY);
    cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    do {
        if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
            break;
        }
        PRESPsServiceRemoteTopicQuery *query =
            (PRESPsServiceRemoteTopicQuery *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (query == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
            break;
        }
        const QELBool dispatch = PRESPsService_advanceRemoteTopicQueryState(
            &query->dispatchState, PRES_TOPIC_QUERY_EVENT_RECEIVED, known, query->readerPropertyChangeEpoch);
        if (!dispatch) {
            REDACursor_finishReadWriteArea(cursor);
            psTqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
            ok = QEL_TRUE;
            break;
        }
        /* The area closes before the writers' open, which lie below it; the record stays while its reception goes on. */
        const PRESPsServiceRemoteTopicQueryRO *ro =
            (const PRESPsServiceRemoteTopicQueryRO *)REDACursor_getReadOnlyArea(cursor);
        PRESPsInstanceHandle handle = {};
        memcpy(handle.value, ro->requestHandle, sizeof(handle.value));
        handle.length = ro->requestHandleLength;
        handle.isValid = ro->requestHandleValid;
        const MIGRtpsGuid readerGuid = ro->readerGuid;
        const PRESPsServiceRemoteTopicQuery stored = *query;
        REDACursor_finishReadWriteArea(cursor);
        ok = PRESPsService_dispatchTopicQueryI(self, failReason, -1, &stored, &request->topicQueryGuid, &readerGuid,
                                               &handle, worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "dispatch topic query");
        }
    } while (false);
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_cancelTopicQuery(PRESPsService *self, int32_t *failReason,
                                       const PRESTopicQueryServiceRequest *request, REDAWorker *worker)
{
    psTqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    QELBool existed = QEL_FALSE;
    if (!psTqRemove(self, &existed, &request->topicQueryGuid, &request->readerGuid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_s, "remote topic query");
        return QEL_FALSE;
    }
    if (!existed) {
        return QEL_TRUE;
    }
    /* Locked: the application may be adding or removing writers meanwhile. */
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (ok && REDACursor_gotoNext(cursor)) {
        PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "current writer");
            ok = QEL_FALSE;
            break;
        }
        PRESPsWriterMatchedTopicQuery *matched = nullptr;
        if (PRESPsService_writerTakesTopicQueriesI(writer) && writer->endpointEntity.state == 1 &&
            (matched = PRESPsWriter_findMatchedTopicQuery(writer, &request->topicQueryGuid)) != nullptr) {
            PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
            PRESPsServiceRequestAcceptedStatus *copy = PRESPsWriter_getServiceRequestAcceptedStatusBuffer(writer);
            if (copy == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "instance handle buffer");
                psTqReason(failReason, 0x20d1003);
                ok = QEL_FALSE;
            } else {
                --status.currentCount;
                ++status.currentCountChange;
                status.lastInstanceHandle = request->requestHandle;
                writer->changes.serviceRequestAccepted[1] = status.currentCountChange;
                if (!PRESPsWriter_postServiceRequestAcceptedStatusI(writer, copy, worker)) {
                    ok = QEL_FALSE;
                } else {
                    PRESPsWriter_cancelActiveTopicQuery(writer, &request->topicQueryGuid);
                    REDAInlineList_removeNodeEA(&matched->node);
                    REDAFastBufferPool_returnBuffer(writer->enabled.matchedTopicQueryPool, matched);
                }
            }
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    if (ok) {
        psTqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    }
    return ok;
}

QELBool PRESPsService_dispatchReceivedTopicQuerySample(PRESPsService *self, int32_t *failReason, const char *topicName,
                                                       int32_t kind, int32_t, const void *sample,
                                                       const void *sampleInfo, REDAWorker *worker)
{
    psTqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    PRESPsServiceBuiltinChannelForwarder *forwarder = PRESPsService_getBuiltinChannelForwarder(&self->table, worker);
    if (forwarder == nullptr || !PRESPsServiceBuiltinChannelForwarder_isValid(forwarder)) {
        return QEL_FALSE;
    }
    PRESTopicQueryServiceRequest request;
    memset(&request, 0, sizeof(request));
    request.requestHandle.length = 16;
    if (!forwarder->transformSampleToPres(forwarder, topicName, kind, sampleInfo, &request, sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TRANSFORM_SAMPLE_s, topicName);
        /* A transform that failed midway keeps what it copied so far in the form: only the loan frees it. */
        if (!forwarder->returnPresSampleLoan(forwarder, topicName, kind, nullptr, &request)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_RETURN_SAMPLE_LOAN_s, topicName);
        }
        return QEL_FALSE;
    }
    const PRESReaderQueueSampleInfo *info = (const PRESReaderQueueSampleInfo *)sampleInfo;
    const bool alive = (info->instanceState & 0x1) != 0;
    /* The sender is the participant of the sample's writer. */
    const MIGRtpsGuid sender = psTqGuidFromHandle(info->publicationHandle);
    QELBool ok = QEL_TRUE;
    if (alive && info->validData) {
        if (!psTqSamePrefix(request.readerGuid, sender)) {
            psTqLogForged("TopicQuery", request.readerGuid, sender);
        } else {
            QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_TOPIC_QUERY, PRES_PS_SERVICE_LOG_TEXT_ss,
                    "participant received a Topic Query with filter expression ",
                    request.selection.filterExpression != nullptr ? request.selection.filterExpression : "");
            ok = PRESPsService_dispatchTopicQueryOnReception(self, failReason, &request, worker);
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "dispatch");
            }
        }
    } else if (!alive) {
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_TOPIC_QUERY, PRES_PS_SERVICE_LOG_TEXT_s,
                "participant received a Topic Query cancellation");
        /* A dispose names no reader: the cancellation reaches only TopicQueries of its sender's readers. */
        request.readerGuid = sender;
        ok = PRESPsService_cancelTopicQuery(self, failReason, &request, worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "cancel TopicQuery");
        }
    }
    if (!forwarder->returnPresSampleLoan(forwarder, topicName, kind, nullptr, &request)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_RETURN_SAMPLE_LOAN_s, topicName);
        return QEL_FALSE;
    }
    return ok;
}

REDACursor *PRESPsService_getRemoteTopicQueryIterator(PRESPsService *self, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY, 0, worker);
    if (cursor != nullptr) {
        REDACursor_gotoTop(cursor);
    }
    return cursor;
}

QELBool PRESPsServiceRemoteTopicQueryIterator_next(REDACursor *iterator, const MIGRtpsGuid **key,
                                                   const PRESPsServiceRemoteTopicQueryRO **readOnlyArea, REDAWorker *)
{
    const char *table = psTqTable(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY);
    /*
     * Only a record whose area getQuery opened is finished: the callers skip other readers' records unopened, and
     * finishing one of those would leave the area once more than it was entered, releasing it under a caller that
     * holds it (the writer's own, where the participant's records share one area).
     */
    if ((iterator->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) != 0 && iterator->current != nullptr) {
        REDACursor_finishReadWriteArea(iterator);
    }
    while (REDACursor_gotoNext(iterator)) {
        *key = (const MIGRtpsGuid *)REDACursor_getKey(iterator);
        if (*key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, table);
            continue;
        }
        *readOnlyArea = (const PRESPsServiceRemoteTopicQueryRO *)REDACursor_getReadOnlyArea(iterator);
        if (*readOnlyArea == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, table);
            continue;
        }
        return QEL_TRUE;
    }
    return QEL_FALSE;
}

QELBool PRESPsServiceRemoteTopicQueryIterator_getQuery(REDACursor *iterator,
                                                       PRESPsServiceRemoteTopicQuery **readWriteArea)
{
    *readWriteArea = (PRESPsServiceRemoteTopicQuery *)REDACursor_modifyReadWriteArea(iterator, nullptr);
    if (*readWriteArea == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psTqTable(PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_dispatchMatchingTopicQueries(PRESPsService *self, const MIGRtpsGuid *readerGuid,
                                                   REDACursor *writerCursor, PRESPsWriter *writer, int32_t spare,
                                                   uint32_t knownEpochLow, uint32_t knownEpochHigh, int32_t event,
                                                   REDAWorker *worker)
{
    if (!PRESPsService_writerTakesTopicQueriesI(writer)) {
        return QEL_FALSE;
    }
    REDACursor *iterator = PRESPsService_getRemoteTopicQueryIterator(self, worker);
    if (iterator == nullptr) {
        return QEL_FALSE;
    }
    const int64_t known = (int64_t)(((uint64_t)knownEpochHigh << 32) | knownEpochLow);
    PRESPsInstanceHandle destination;
    PRESPsService_getTopicQueryDestination(&destination, readerGuid);
    const MIGRtpsGuid *key = nullptr;
    const PRESPsServiceRemoteTopicQueryRO *ro = nullptr;
    while (PRESPsServiceRemoteTopicQueryIterator_next(iterator, &key, &ro, worker)) {
        if (memcmp(&ro->readerGuid, readerGuid, sizeof(MIGRtpsGuid)) != 0) {
            continue;
        }
        PRESPsServiceRemoteTopicQuery *query = nullptr;
        if (!PRESPsServiceRemoteTopicQueryIterator_getQuery(iterator, &query)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get query from table");
            continue;
        }
        if (!PRESPsService_advanceRemoteTopicQueryState(&query->dispatchState, event, known,
                                                        query->readerPropertyChangeEpoch)) {
            continue;
        }
        PRESPsInstanceHandle handle = {};
        memcpy(handle.value, ro->requestHandle, sizeof(handle.value));
        handle.length = ro->requestHandleLength;
        handle.isValid = ro->requestHandleValid;
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        if (!PRESPsWriter_beginTopicQueryPublication(writerCursor, writer, &reason, spare, query, key, &destination,
                                                     &handle, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "begin publication");
        }
    }
    REDACursor_finish(iterator);
    return QEL_TRUE;
}

QELBool PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(PRESPsService *self, const MIGRtpsGuid *readerGuid,
                                                             REDACursor *writerCursor, PRESPsWriter *writer,
                                                             int32_t spare, uint32_t knownEpochLow,
                                                             uint32_t knownEpochHigh, REDAWorker *worker)
{
    return PRESPsService_dispatchMatchingTopicQueries(self, readerGuid, writerCursor, writer, spare, knownEpochLow,
                                                      knownEpochHigh, PRES_TOPIC_QUERY_EVENT_NEW_MATCH, worker);
}

QELBool PRESPsService_dispatchMatchingTopicQueriesOnModifiedMatch(PRESPsService *self, const MIGRtpsGuid *readerGuid,
                                                                  REDACursor *writerCursor, PRESPsWriter *writer,
                                                                  int32_t spare, uint32_t knownEpochLow,
                                                                  uint32_t knownEpochHigh, REDAWorker *worker)
{
    return PRESPsService_dispatchMatchingTopicQueries(self, readerGuid, writerCursor, writer, spare, knownEpochLow,
                                                      knownEpochHigh, PRES_TOPIC_QUERY_EVENT_MODIFIED_MATCH, worker);
}

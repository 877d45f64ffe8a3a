#include <ctype.h>
#include <string.h>

#include "dds/qos/ContentFilterProperty.h"
#include "event/ActiveGenerator.h"
#include "osapi/Heap.h"
#include "pres/common/Condition.h"
#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsServiceWriterMatchChangeI.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterHistorical.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "reda/FastBufferPool.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryPlugin.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

static_assert(sizeof(PRESPsWriterActiveTopicQuery) <= (size_t)PRES_PS_WRITER_ACTIVE_TOPIC_QUERY_SIZE,
              "the writer's record pool holds an active TopicQuery");
static_assert(sizeof(PRESPsWriterTopicQueryEventData) <= QEL_EVENT_LISTENER_STORAGE_SIZE, "event storage");
static_assert(sizeof(PRESPsWriterServiceRequestEventData) <= QEL_EVENT_LISTENER_STORAGE_SIZE, "event storage");

namespace {

const char *psTqWriterTable()
{
    return PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
}

PRESPsService *psTqService(const PRESPsWriter *writer)
{
    return (PRESPsService *)writer->endpointEntity.head.service;
}

void psTqSetReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

/* Case-insensitive prefix after optional white space; the position after it, or null. */
const char *psTqSkipWord(const char *text, const char *word)
{
    while (isspace((unsigned char)*text)) {
        ++text;
    }
    const size_t length = strlen(word);
    return strncasecmp(text, word, length) == 0 ? text + length : nullptr;
}

/* The expression that passes every sample: nothing to compile. */
bool psTqSelectsAll(const char *expression)
{
    if (expression == nullptr) {
        return true;
    }
    while (isspace((unsigned char)*expression)) {
        ++expression;
    }
    return *expression == '\0' || strcmp(expression, "1 = 1") == 0;
}

/* base + period, infinite when either is, and past the last representable second, where it would wrap into the past. */
QELNtpTime psTqAddPeriod(const QELNtpTime &base, const QELNtpTime &period)
{
    return QELEvent_addTimeSaturated(&base, &period);
}

/* The group's TopicQuery thread takes the cycles; a group whose thread is not running yet leaves them to the
 * service's event thread. */
QELEventGenerator *psTqGenerator(PRESPsWriter *writer)
{
    PRESPsGroupEntity *group = writer->endpointEntity.group;
    if (group != nullptr && group->topicQueryThread.generator != nullptr) {
        return &group->topicQueryThread.generator->parent;
    }
    PRESPsService *service = psTqService(writer);
    return service != nullptr && service->facade != nullptr ? service->facade->eventGenerator : nullptr;
}

/* A compiled filter no record took. */
void psTqFinalizePolicy(PRESContentFilterPolicy *policy)
{
    if (policy->doFilter) {
        PRESContentFilter_callFinalize(policy);
        policy->doFilter = 0;
    }
}

void psTqFinalizeFilter(PRESPsWriterActiveTopicQuery *record)
{
    if (record->filter.doFilter) {
        PRESContentFilter_callFinalize(&record->filter);
        record->filter.doFilter = 0;
    }
}

} // namespace

const char *PRESPsWriter_skipAliveInstanceStateClause(const char *expression)
{
    if (expression == nullptr) {
        return nullptr;
    }
    const char *at = psTqSkipWord(expression, "@instance_state");
    at = at != nullptr ? psTqSkipWord(at, "=") : nullptr;
    at = at != nullptr ? psTqSkipWord(at, "alive") : nullptr;
    if (at == nullptr) {
        return nullptr;
    }
    while (isspace((unsigned char)*at)) {
        ++at;
    }
    if (*at == '\0') {
        return at;
    }
    return strncasecmp(at, "and", 3) == 0 ? at + 3 : nullptr;
}

QELBool PRESPsWriter_createTopicQueryFilterPolicy(PRESPsWriter *writer, PRESContentFilterPolicy *policy,
                                                  QELBool *aliveOnly, const PRESPsServiceRemoteTopicQuery *topicQuery,
                                                  REDAWorker *worker)
{
    memset(policy, 0, sizeof(*policy));
    const PRESTopicQuerySelection &selection = topicQuery->selection;
    const char *expression = selection.filterExpression != nullptr ? selection.filterExpression : "";
    const char *rest = PRESPsWriter_skipAliveInstanceStateClause(expression);
    *aliveOnly = rest != nullptr ? QEL_TRUE : QEL_FALSE;
    if (rest != nullptr) {
        expression = *rest == '\0' ? "1 = 1" : rest;
    }
    /* The history iteration evaluates no filter that passes every sample. */
    if (psTqSelectsAll(expression)) {
        return QEL_TRUE;
    }
    PRESPsService *service = psTqService(writer);
    PRESTypePlugin *plugin = writer->head.typePlugin;
    DDS_TypeCode *typeCode = nullptr;
    if (plugin != nullptr) {
        typeCode =
            plugin->kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ? (DDS_TypeCode *)plugin->dynamicType : plugin->typeCode;
    }
    char topicName[256] = {};
    char typeName[256] = {};
    REDAWeakReference localTopic = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESParticipant_copyStringsFromTopicType(service->participant, topicName, (int32_t)sizeof(topicName), typeName,
                                             (int32_t)sizeof(typeName), &localTopic, &writer->head.entity->topicType,
                                             nullptr, worker);
    const char *className = selection.filterClassName != nullptr && selection.filterClassName[0] != '\0'
                                ? selection.filterClassName
                                : "DDSSQL";
    /* The property keeps its strings in one buffer: name, related topic, class, expression, parameters. */
    const char *strings[4] = {"", topicName, className, expression};
    size_t total = 0;
    for (const char *s : strings) {
        total += strlen(s) + 1;
    }
    const char *const *parameters = (const char *const *)selection.filterParameters.buffer;
    const int32_t parameterCount = parameters != nullptr ? selection.filterParameters.length : 0;
    for (int32_t i = 0; i < parameterCount; ++i) {
        total += strlen(parameters[i] != nullptr ? parameters[i] : "") + 1;
    }
    char *buffer = nullptr;
    QELOsapiHeap_allocateArray(&buffer, (int32_t)total, char);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRING_d, (int)total);
        return QEL_FALSE;
    }
    PRESContentFilterProperty property = {};
    char *at = buffer;
    char **fields[4] = {&property.contentFilterTopicName, &property.relatedTopicName, &property.filterClassName,
                        &property.filterExpression};
    for (int32_t i = 0; i < 4; ++i) {
        *fields[i] = at;
        const size_t length = strlen(strings[i]) + 1;
        memcpy(at, strings[i], length);
        at += length;
    }
    property.parameters = at;
    for (int32_t i = 0; i < parameterCount; ++i) {
        const char *parameter = parameters[i] != nullptr ? parameters[i] : "";
        const size_t length = strlen(parameter) + 1;
        memcpy(at, parameter, length);
        at += length;
    }
    property.buffer = buffer;
    property.capacity = (int32_t)total;
    property.totalLength = (int32_t)total;
    property.parameterCount = parameterCount;
    int32_t status = 0;
    const QELBool ok = PRESParticipant_createContentFilteredTopicPolicy(
        service->participant, &status, writer, &property, policy, nullptr, typeCode, typeName, worker);
    QELOsapiHeap_freeArray(buffer);
    return ok;
}

QELBool PRESPsWriter_addTopicQuery(PRESPsWriter *writer, const MIGRtpsGuid *topicQueryGuid,
                                   const PRESContentFilterPolicy *policy, QELBool aliveOnly, int32_t selectionKind,
                                   int32_t spare, const PRESPsInstanceHandle *destination, REDAWorker *)
{
    PRESPsWriterActiveTopicQuery *record =
        writer->activeTopicQueryPool != nullptr
            ? (PRESPsWriterActiveTopicQuery *)REDAFastBufferPool_getBuffer(writer->activeTopicQueryPool, -1)
            : nullptr;
    if (record == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "allocate topic query information");
        return QEL_FALSE;
    }
    memset(record, 0, sizeof(*record));
    record->guid = *topicQueryGuid;
    record->selectionKind = selectionKind;
    record->spare = spare;
    record->destination = *destination;
    record->filter = *policy;
    if (record->filter.doFilter) {
        PRESPsService_writerReaderFilterFromPolicyI(&record->historyFilter, &record->filter);
    }
    const bool continuous = selectionKind == PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    if (continuous) {
        ++writer->write.continuousTopicQueries;
    }
    if (writer->historyDriver == nullptr ||
        !PRESWriterHistoryDriver_createQueryIterator(
            writer->historyDriver, &record->iteration, record->filter.doFilter ? &record->historyFilter : nullptr,
            aliveOnly, selectionKind == PRES_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT ? QEL_TRUE : QEL_FALSE, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "query iterator");
        if (continuous) {
            --writer->write.continuousTopicQueries;
        }
        /* The caller still owns the policy it passed. */
        REDAFastBufferPool_returnBuffer(writer->activeTopicQueryPool, record);
        return QEL_FALSE;
    }
    /* New records wait behind the ones already active: cycles serve the list from its front. */
    REDAInlineList_addNodeToBackEA(&writer->activeTopicQueries, &record->node);
    return QEL_TRUE;
}

REDAInlineListNode *PRESPsWriter_removeActiveTopicQuery(PRESPsWriter *writer, PRESPsWriterActiveTopicQuery *record)
{
    if (record->selectionKind == PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) {
        --writer->write.continuousTopicQueries;
    }
    psTqFinalizeFilter(record);
    REDAInlineListNode *next = record->node.next;
    REDAInlineList_removeNodeEA(&record->node);
    REDAFastBufferPool_returnBuffer(writer->activeTopicQueryPool, record);
    return next;
}

QELBool PRESPsWriter_cancelActiveTopicQuery(PRESPsWriter *writer, const MIGRtpsGuid *topicQueryGuid)
{
    for (REDAInlineListNode *node = REDAInlineList_getLast(&writer->activeTopicQueries);
         node != nullptr && node != &writer->activeTopicQueries.sentinel; node = node->prev) {
        PRESPsWriterActiveTopicQuery *record = (PRESPsWriterActiveTopicQuery *)node;
        if (memcmp(&record->guid, topicQueryGuid, sizeof(MIGRtpsGuid)) == 0) {
            PRESPsWriter_removeActiveTopicQuery(writer, record);
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_TEXT_s, "an active topic query has been cancelled");
            break;
        }
    }
    return QEL_TRUE;
}

QELBool PRESPsWriter_removeAllTopicQueries(PRESPsWriter *writer)
{
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getFirst(&writer->activeTopicQueries)) != nullptr) {
        PRESPsWriter_removeActiveTopicQuery(writer, (PRESPsWriterActiveTopicQuery *)node);
    }
    return QEL_TRUE;
}

PRESPsServiceRequestAcceptedStatus *PRESPsWriter_getServiceRequestAcceptedStatusBuffer(PRESPsWriter *writer)
{
    REDAFastBufferPool *pool = writer->enabled.acceptedHandlePool;
    return pool != nullptr ? (PRESPsServiceRequestAcceptedStatus *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
}

QELBool PRESPsWriter_postServiceRequestAcceptedStatusI(PRESPsWriter *writer, PRESPsServiceRequestAcceptedStatus *copy,
                                                       REDAWorker *)
{
    if (copy == nullptr) {
        copy = PRESPsWriter_getServiceRequestAcceptedStatusBuffer(writer);
    }
    if (copy == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "status buffer");
        return QEL_FALSE;
    }
    *copy = writer->statuses.serviceRequestAccepted;
    PRESPsWriterServiceRequestEventData data = {writer->endpointEntity.self, copy};
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (!PRESPsService_postWriterEventI(psTqService(writer), PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED, &zero,
                                        &zero, &data, (int32_t)sizeof(data), 0)) {
        REDAFastBufferPool_returnBuffer(writer->enabled.acceptedHandlePool, copy);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

PRESPsWriterMatchedTopicQuery *PRESPsWriter_findMatchedTopicQuery(PRESPsWriter *writer, const MIGRtpsGuid *guid)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&writer->enabled.matchedTopicQueries); node != nullptr;
         node = node->next) {
        PRESPsWriterMatchedTopicQuery *entry = (PRESPsWriterMatchedTopicQuery *)node;
        if (memcmp(&entry->guid, guid, sizeof(*guid)) == 0) {
            return entry;
        }
    }
    return nullptr;
}

QELBool PRESPsService_initializeWriterMatchedTopicQueryList(PRESPsService *self, PRESPsWriter *writer, REDAWorker *)
{
    PRESPsWriterEnableState &state = writer->enabled;
    REDAInlineList_init(&state.matchedTopicQueries);
    if (state.matchedTopicQueryPool == nullptr) {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.initial = self->remoteTopicQueries.initial;
        property.growth.maximal = self->remoteTopicQueries.maximal;
        property.growth.increment = self->remoteTopicQueries.increment;
        state.matchedTopicQueryPool = REDAFastBufferPool_new(
            (int32_t)sizeof(PRESPsWriterMatchedTopicQuery), (int32_t)alignof(PRESPsWriterMatchedTopicQuery), &property);
        if (state.matchedTopicQueryPool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "matched TopicQuery GUID buffer pool");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESPsWriter_beginTopicQueryPublication(REDACursor *writerCursor, PRESPsWriter *writer, int32_t *failReason,
                                                int32_t spare, const PRESPsServiceRemoteTopicQuery *topicQuery,
                                                const MIGRtpsGuid *topicQueryGuid,
                                                const PRESPsInstanceHandle *destination,
                                                const PRESPsInstanceHandle *requestHandle, REDAWorker *worker)
{
    psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    const bool opened = writer == nullptr;
    if (opened) {
        writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(writerCursor, nullptr);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "current writer");
            return QEL_FALSE;
        }
    }
    QELBool ok = QEL_FALSE;
    do {
        if (writer->endpointEntity.state != 1) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psTqWriterTable());
            psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
            ok = QEL_TRUE;
            break;
        }
        if (!PRESPsService_writerTakesTopicQueriesI(writer)) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_TEXT_s,
                    "ignoring TopicQuery for this DataWriter because it doesn't enable them");
            psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
            ok = QEL_TRUE;
            break;
        }
        /* A volatile writer keeps no history to answer with: the status is the whole answer. */
        const bool volatileWriter = writer->qos.durability.kind == 0;
        /*
         * The database history cannot offer a stored sample again, so it has no answer to send either: an active
         * query would fail each cycle, for ever, on its first sample.
         */
        const bool databaseHistory =
            writer->historyDriver != nullptr &&
            PRESWriterHistoryDriver_getPluginClassId(writer->historyDriver) == HUVA_WRITER_HISTORY_CLASS_ID_ODBC;
        const bool answers = !volatileWriter && !databaseHistory;
        /* A query whose filter does not compile for this writer is refused before anything counts it accepted. */
        PRESContentFilterPolicy policy = {};
        QELBool aliveOnly = QEL_FALSE;
        if (answers && !PRESPsWriter_createTopicQueryFilterPolicy(writer, &policy, &aliveOnly, topicQuery, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "content filter policy from topic query");
            break;
        }
        PRESPsWriterEnableState &state = writer->enabled;
        /*
         * A TopicQuery dispatched again (a new match of its reader) is on the list already: it is still one accepted
         * request, which one cancellation ends, and its answer starts over in place of the one under way.
         */
        const bool again = PRESPsWriter_findMatchedTopicQuery(writer, topicQueryGuid) != nullptr;
        if (!again) {
            PRESPsWriterMatchedTopicQuery *matched =
                state.matchedTopicQueryPool != nullptr
                    ? (PRESPsWriterMatchedTopicQuery *)REDAFastBufferPool_getBuffer(state.matchedTopicQueryPool, -1)
                    : nullptr;
            if (matched == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GET_s, "guid from buffer pool");
                psTqFinalizePolicy(&policy);
                break;
            }
            memset(matched, 0, sizeof(*matched));
            matched->guid = *topicQueryGuid;
            REDAInlineList_addNodeToBackEA(&state.matchedTopicQueries, &matched->node);
        }

        PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
        status.word = PRES_PS_SERVICE_REQUEST_ID_TOPIC_QUERY;
        status.lastInstanceHandle = *requestHandle;
        ++status.totalCount;
        ++status.totalCountChange;
        if (!again) {
            ++status.currentCount;
            ++status.currentCountChange;
        }
        writer->changes.serviceRequestAccepted[0] = status.totalCountChange;
        writer->changes.serviceRequestAccepted[1] = status.currentCountChange;
        if (!PRESPsWriter_postServiceRequestAcceptedStatusI(writer, nullptr, worker)) {
            psTqSetReason(failReason, 0x20d1003);
            psTqFinalizePolicy(&policy);
            break;
        }
        if (!answers) {
            if (databaseHistory) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s,
                        "TopicQuery accepted without an answer: a durable writer history does not publish its "
                        "samples again");
            }
            psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
            ok = QEL_TRUE;
            break;
        }
        if (again) {
            PRESPsWriter_cancelActiveTopicQuery(writer, topicQueryGuid);
        }
        if (!PRESPsWriter_addTopicQuery(writer, topicQueryGuid, &policy, aliveOnly, topicQuery->selection.kind, spare,
                                        destination, worker)) {
            psTqFinalizePolicy(&policy);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "topic query iterator");
            break;
        }
        if (!PRESPsWriter_postTopicQueryPublicationEventI(writer, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
            break;
        }
        psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
        ok = QEL_TRUE;
    } while (false);
    if (opened) {
        REDACursor_finishReadWriteArea(writerCursor);
    }
    return ok;
}

QELBool PRESPsWriter_postTopicQueryPublicationEventI(PRESPsWriter *writer, const QELNtpTime *baseTime)
{
    PRESPsService *service = psTqService(writer);
    QELNtpTime time = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (baseTime != nullptr) {
        time = psTqAddPeriod(*baseTime, writer->qos.topic_query_dispatch.publication_period);
    }
    /*
     * Posting again moves a pending cycle to the new time, later as well: a writer writing more often than its
     * period would put the cycle off at each write, and no TopicQuery would be answered while it writes. A cycle
     * already due no later is kept.
     */
    PRESPsWriterWriteState &write = writer->write;
    if (write.topicQueryCyclePosted && QELEvent_compareTime(&write.topicQueryCycleTime, &time) <= 0) {
        return QEL_TRUE;
    }
    const QELNtpTime zero = QEL_NTP_TIME_ZERO_INITIALIZER;
    PRESPsWriterTopicQueryEventData data = {writer->endpointEntity.self, service};
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &data, sizeof(data));
    QELEventGenerator *generator = psTqGenerator(writer);
    const PRESPsServiceEventListener &record =
        service->eventListeners[PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES];
    /* A pending cycle of the same writer is moved rather than doubled. */
    if (generator == nullptr || record.listener.onEvent == nullptr ||
        !generator->postEvent(generator, &time, &zero, &record.listener, storage, (int32_t)sizeof(REDAWeakReference))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return QEL_FALSE;
    }
    write.topicQueryCyclePosted = QEL_TRUE;
    write.topicQueryCycleTime = time;
    return QEL_TRUE;
}

QELBool PRESPsWriter_postTopicQueryPublicationEvent(PRESPsWriter *writer, const QELNtpTime *baseTime)
{
    return PRESPsWriter_postTopicQueryPublicationEventI(writer, baseTime);
}

QELBool PRESPsWriter_publishActiveTopicQuery(PRESPsWriterActiveTopicQuery *record, int32_t *published,
                                             PRESPsWriter *writer, REDACursor *writerCursor, int32_t *failReason,
                                             QELBool *more, int32_t limit, REDAWorker *worker)
{
    psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    *more = QEL_FALSE;
    PRESWriterHistoryQueryIterator *iteration = &record->iteration;
    if (!PRESWriterHistoryQueryIterator_begin(iteration)) {
        /* Nothing stored past the iteration's position yet. */
        PRESTopicQueryIterator_stepBack(iteration);
        psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
        return QEL_TRUE;
    }
    HUVA_WriterHistory_Sample *sample = nullptr;
    if (!PRESWriterHistoryQueryIterator_next(iteration, &sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "next sample");
        sample = nullptr;
    }
    QELBool ok = QEL_TRUE;
    const bool continuous = record->selectionKind == PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    while (sample != nullptr && (limit == -1 || *published < limit)) {
        QELBool hasNext = QEL_FALSE;
        if (!PRESWriterHistoryQueryIterator_hasNext(iteration, &hasNext)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "check for next sample");
            ok = QEL_FALSE;
            break;
        }
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        if (!PRESPsWriter_writeHistoricalWithCursor(&writer->endpointEntity.head, &reason, writer, writerCursor, 0,
                                                    &record->guid, record->destination.value,
                                                    !hasNext && !continuous ? QEL_TRUE : QEL_FALSE, sample, worker)) {
            if (reason == PRES_PS_SERVICE_RETCODE_ERROR) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "write historical sample");
            }
            /* The sample stays taken and not sent: the next cycle takes it again. */
            break;
        }
        ++*published;
        sample = nullptr;
        if (hasNext && !PRESWriterHistoryQueryIterator_next(iteration, &sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "next sample");
            sample = nullptr;
            ok = QEL_FALSE;
            break;
        }
    }
    PRESWriterHistoryQueryIterator_end(iteration);
    if (!ok) {
        return QEL_FALSE;
    }
    if (sample != nullptr) {
        *more = QEL_TRUE;
        PRESTopicQueryIterator_stepBack(iteration);
    }
    psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    return QEL_TRUE;
}

QELBool PRESPsWriter_publishActiveTopicQueries(REDACursor *writerCursor, PRESPsWriter *writer, int32_t *failReason,
                                               QELBool *more, REDAWorker *worker)
{
    psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    *more = QEL_FALSE;
    REDAInlineList &active = writer->activeTopicQueries;
    int32_t n = REDAInlineList_getSize(&active);
    const int32_t maximum = writer->qos.writer_resource_limits.max_active_topic_queries;
    if (maximum > 0 && n > maximum) {
        n = maximum;
    }
    if (n == 0) {
        psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
        return QEL_TRUE;
    }
    REDAInlineList working, done, waiting;
    REDAInlineList_init(&working);
    REDAInlineList_init(&done);
    REDAInlineList_init(&waiting);
    /* The front of the active list holds the records that waited longest. */
    PRESTopicQueryList_moveFirstNodesToBack(&working, &active, n);
    const int32_t budget = writer->qos.topic_query_dispatch.samples_per_period;
    int32_t published = 0;
    QELBool ok = QEL_TRUE;
    while (ok && REDAInlineList_getSize(&working) > 0 && (budget < 0 || published < budget)) {
        int32_t limit = -1;
        if (budget >= 0) {
            limit = (budget - published) / REDAInlineList_getSize(&working);
            limit = limit < 1 ? 1 : limit;
        }
        REDAInlineListNode *node = REDAInlineList_getFirst(&working);
        while (node != nullptr) {
            PRESPsWriterActiveTopicQuery *record = (PRESPsWriterActiveTopicQuery *)node;
            int32_t count = 0;
            QELBool pending = QEL_FALSE;
            int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
            if (!PRESPsWriter_publishActiveTopicQuery(record, &count, writer, writerCursor, &reason, &pending, limit,
                                                      worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "publish active topic queries");
                ok = QEL_FALSE;
                break;
            }
            published += count;
            if (pending) {
                node = limit == -1 || count < limit ? PRESTopicQueryList_moveNodeToBack(&done, &working, node)
                                                    : node->next;
            } else if (record->selectionKind == PRES_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS) {
                node = PRESTopicQueryList_moveNodeToBack(&waiting, &working, node);
            } else {
                /* The snapshot is complete. */
                node = PRESPsWriter_removeActiveTopicQuery(writer, record);
            }
        }
    }
    *more =
        REDAInlineList_getSize(&working) > 0 || REDAInlineList_getSize(&done) > 0 || REDAInlineList_getSize(&active) > 0
            ? QEL_TRUE
            : QEL_FALSE;
    /* Served records queue up behind the ones this cycle did not reach, so every TopicQuery gets its turn. */
    REDAInlineList *served[3] = {&done, &waiting, &working};
    for (REDAInlineList *list : served) {
        while (REDAInlineList_getFirst(list) != nullptr) {
            PRESTopicQueryList_moveNodeToBack(&active, list, REDAInlineList_getFirst(list));
        }
    }
    if (ok) {
        psTqSetReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    }
    return ok;
}

int32_t PRESPsService_onWriterServiceDispatchActiveTopicQueriesEvent(const QELEventListener *listener,
                                                                     QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                     const QELNtpTime *, const QELNtpTime *time,
                                                                     const QELNtpTime *, void *storage,
                                                                     REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsWriterTopicQueryEventData data;
    memcpy(&data, storage, sizeof(data));
    if (!self->enabled) {
        return 0;
    }
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsWriter_openByWeakReferenceI(self, 0, &data.writer, QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    /* This cycle runs: a write from now on posts the next one. */
    writer->write.topicQueryCyclePosted = QEL_FALSE;
    QELBool more = QEL_FALSE;
    if (writer->endpointEntity.state == 1) {
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        if (!PRESPsWriter_publishActiveTopicQueries(cursor, writer, &reason, &more, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "dispatch active topic queries");
        }
    }
    const QELNtpTime period = writer->qos.topic_query_dispatch.publication_period;
    if (more) {
        *newTime = psTqAddPeriod(*time, period);
        *newSnooze = QELNtpTime QEL_NTP_TIME_ZERO_INITIALIZER;
        /* A cycle a write posted meanwhile stands in for this one, which the generator does not re-arm. */
        if (!writer->write.topicQueryCyclePosted) {
            writer->write.topicQueryCyclePosted = QEL_TRUE;
            writer->write.topicQueryCycleTime = *newTime;
        }
    }
    REDACursor_finish(cursor);
    return more ? 1 : 0;
}

int32_t PRESPsService_onWriterServiceRequestAcceptedEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                                          const QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                                                          void *storage, REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsWriterServiceRequestEventData data;
    memcpy(&data, storage, sizeof(data));
    if (!self->enabled) {
        /* The buffer went with its writer's pool, or goes with it. */
        return 0;
    }
    REDACursor *cursor = nullptr;
    /* Not cursor 0: the listener called below may write, which restarts that one. */
    PRESPsWriter *writer = PRESPsWriter_openByWeakReferenceI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &data.writer,
                                                             QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    if (writer->endpointEntity.state == 1) {
        PRESPsServiceRequestAcceptedStatus &status = writer->statuses.serviceRequestAccepted;
        status.totalCountChange = 0;
        status.currentCountChange = 0;
        writer->changes.serviceRequestAccepted[0] = 0;
        writer->changes.serviceRequestAccepted[1] = 0;
        REDACursor_clearReadWriteAreaOwner(cursor);
        const QELBool taken = PRESPsService_deliverWriterNotificationI(
            self, writer, PRES_PS_STATUS_SERVICE_REQUEST_ACCEPTED, 12, data.status, worker);
        PRESStatusCondition_raise_statuses(&writer->endpointEntity.statusCondition,
                                           PRES_PS_STATUS_SERVICE_REQUEST_ACCEPTED, taken, worker);
        if (!taken) {
            status.totalCountChange = data.status->totalCountChange;
            status.currentCountChange = data.status->currentCountChange;
            writer->changes.serviceRequestAccepted[0] = status.totalCountChange;
            writer->changes.serviceRequestAccepted[1] = status.currentCountChange;
        }
    }
    if (writer->enabled.acceptedHandlePool != nullptr) {
        REDAFastBufferPool_returnBuffer(writer->enabled.acceptedHandlePool, data.status);
    }
    REDACursor_finish(cursor);
    return 0;
}

void PRESPsService_installTopicQueryListeners(PRESPsService *self)
{
    self->eventListeners[PRES_PS_SERVICE_EVENT_DISPATCH_ACTIVE_TOPIC_QUERIES].listener.onEvent =
        PRESPsService_onWriterServiceDispatchActiveTopicQueriesEvent;
    self->eventListeners[PRES_PS_SERVICE_EVENT_SERVICE_REQUEST_ACCEPTED].listener.onEvent =
        PRESPsService_onWriterServiceRequestAcceptedEvent;
}

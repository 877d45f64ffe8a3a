#include <string.h>

#include "netio/Locator.h"
#include "osapi/Utility.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/psservice/PsWriterListedLocatorsI.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterResend.h"
#include "pres/psservice/PsWriterSampleView.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverFilter.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

static_assert(sizeof(PRESPsWriterResendEvent) <= QEL_EVENT_LISTENER_STORAGE_SIZE, "resend event data");
static_assert(sizeof(PRESPsWriterSampleRemovedEvent) <= QEL_EVENT_LISTENER_STORAGE_SIZE, "sample-removed event data");

namespace {

const char *psResendTable()
{
    return PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
}

PRESPsWriter *psResendWriterOf(PRESLocalEndpoint *endpoint)
{
    return (PRESPsWriter *)((char *)endpoint - offsetof(PRESPsWriter, endpointEntity));
}

/* Every node back to the locator pools, then the head to the list pool. */
void psResendReturnList(PRESPsService *self, REDAInlineList *list)
{
    if (list == nullptr) {
        return;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        PRESPsWriterResendLocatorNode *entry = (PRESPsWriterResendLocatorNode *)node;
        if (entry->locator != nullptr) {
            REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR], entry->locator);
        }
        REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], entry);
        node = next;
    }
    REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], list);
}

int32_t psResendRemaining(const REDAInlineList *list)
{
    return (int32_t)(intptr_t)list->userData;
}

void psResendSetRemaining(REDAInlineList *list, int32_t remaining)
{
    list->userData = (void *)(intptr_t)remaining;
}

/* One node per locator at the list's end; false (logged) when a pool is empty. */
bool psResendAppend(PRESPsService *self, REDAInlineList *list, const PRESPsWriterLocatorArray *locators)
{
    for (int32_t i = 0; locators != nullptr && i < locators->count; ++i) {
        /* A node and its locator: the list pool's buffers are large enough for a node. */
        PRESPsWriterResendLocatorNode *entry = (PRESPsWriterResendLocatorNode *)REDAFastBufferPool_getBuffer(
            self->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], -1);
        QELNetioLocator *locator =
            entry == nullptr
                ? nullptr
                : (QELNetioLocator *)REDAFastBufferPool_getBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR], -1);
        if (locator == nullptr) {
            if (entry != nullptr) {
                REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], entry);
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "locator list");
            return false;
        }
        memset(entry, 0, sizeof(*entry));
        *locator = locators->locators[i];
        entry->locator = locator;
        REDAInlineList_addNodeToBackEA(list, &entry->node);
    }
    return true;
}

/* The delay of the next send: the minimum plus a random part of the span to the maximum; infinite stays infinite. */
void psResendDelays(const PRESPsWriterResendState &resend, QELNtpTime *minimum, QELNtpTime *random)
{
    *minimum = resend.minimumDelay;
    *random = QELNtpTime QEL_NTP_TIME_ZERO_INITIALIZER;
    if (resend.minimumDelay.sec == QEL_NTP_TIME_SEC_MAX) {
        return;
    }
    const QELNtpTime span = PRESPsService_subtractTimeI(resend.maximumDelay, resend.minimumDelay);
    QELOsapiUtility_getRandomDuration(random, &span);
}

/*
 * The latest sample to the writer's session-0 protocol writers, to the list's locators only when a list is given;
 * false (logged) when a send fails.
 */
bool psResendSend(PRESPsService *self, PRESPsWriter *writer, HUVA_WriterHistory_Sample *sample,
                  const REDASequenceNumber &sn, const REDAInlineList *locators, REDAWorker *worker)
{
    /* The protocol writers take a sample's destinations from its view, which names them only when told to. */
    PRESPsWriterListedLocators listed;
    if (locators != nullptr && !listed.copy(locators, [](const REDAInlineListNode *node) {
            return (const QELNetioLocator *)((const PRESPsWriterResendLocatorNode *)node)->locator;
        })) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "locator list");
        return false;
    }
    PRESPsWriterSampleView *lent = PRESPsWriterSampleView_lend(self, writer, sample);
    MIGGeneratorSample *view = lent != nullptr ? &lent->sample : nullptr;
    if (view == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "sample");
        return false;
    }
    if (locators != nullptr) {
        lent->destinationLocators = listed.array;
        lent->destinationLocatorCount = listed.count;
        view->flagWord |= COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS;
    }
    bool ok = true;
    const PRESPsWriterEnableState &state = writer->enabled;
    REDASequenceNumber out = {0, 0};
    if ((writer->head.protocolFlags & 0x2u) == 0) {
        COMMENDWriterService *bew = self->bew;
        if (bew == nullptr || state.channelEntries == nullptr ||
            !bew->write(bew, &out, &state.channelEntries[0].bew, &sn, &sn, view, 0, nullptr, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "bew->write");
            ok = false;
        }
        COMMENDWriterService *srw = self->srw;
        if (ok && writer->head.reliable &&
            (srw == nullptr ||
             !srw->write(srw, &out, &state.channelEntries[0].srw, &sn, &sn, view, 0, nullptr, nullptr, worker))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw->write");
            ok = false;
        }
    } else {
        COMMENDWriterService *anonw = self->anonw;
        if (anonw == nullptr || !anonw->write(anonw, &out, &state.anonw, &sn, &sn, view, 0, nullptr, nullptr, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonw->write");
            ok = false;
        }
    }
    PRESPsWriterSampleView_finishHandOver(lent);
    PRESPsWriterSampleView_return(self, lent);
    return ok;
}

} // namespace

QELBool PRESPsWriter_resend(PRESLocalEndpoint *endpoint, int32_t *failReason, const QELNtpTime *minimumDelay,
                            const QELNtpTime *maximumDelay, int32_t sends, const PRESPsWriterLocatorArray *unicast,
                            const PRESPsWriterLocatorArray *multicast, REDAWorker *worker)
{
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    if (sends == 0 || (maximumDelay->sec == 0 && maximumDelay->frac == 0)) {
        return QEL_FALSE;
    }
    PRESPsService *self = (PRESPsService *)endpoint->service;
    PRESPsWriter *target = psResendWriterOf(endpoint);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsWriter_openByWeakReferenceI(self, 0, &target->endpointEntity.self, QEL_LOG_LEVEL_ERROR, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    REDAInlineList *list = nullptr;
    PRESPsWriterResendState &resend = writer->resend;
    const bool directed = (unicast != nullptr && unicast->count > 0) || (multicast != nullptr && multicast->count > 0);
    do {
        if (writer->endpointEntity.state != 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psResendTable());
            break;
        }
        const QELNtpTime now = PRESPsService_nowI(self);
        writer->write.lastWriteTime = now;
        if ((writer->endpointEntity.guid.objectId & 0x80u) == 0 && self->participant != nullptr) {
            PRESParticipant_updateLiveliness(self->participant, &now, worker);
        }
        if (!directed) {
            const bool covered = resend.pendingCount != 0 &&
                                 QELEvent_compareTime(maximumDelay, &resend.maximumDelay) >= 0 &&
                                 QELEvent_compareTime(minimumDelay, &resend.minimumDelay) <= 0;
            resend.pendingCount = resend.pendingCount > sends ? resend.pendingCount : sends;
            if (covered) {
                ok = QEL_TRUE;
                break;
            }
        } else {
            list = (REDAInlineList *)REDAFastBufferPool_getBuffer(self->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], -1);
            if (list == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "locator list");
                break;
            }
            REDAInlineList_init(list);
            psResendSetRemaining(list, sends);
            /*
             * The new counter leaves a pending resend for every destination stale: it sends no more, so nothing is
             * pending for every destination, and the next request for them must post an event of its own rather than
             * count as already covered.
             */
            ++resend.counter;
            resend.pendingCount = 0;
        }
        resend.minimumDelay = *minimumDelay;
        resend.maximumDelay = *maximumDelay;
        QELNtpTime minimum;
        QELNtpTime random;
        psResendDelays(resend, &minimum, &random);
        const QELNtpTime delay = PRESPsService_addTimeI(minimum, random);
        if (directed && (!psResendAppend(self, list, unicast) || !psResendAppend(self, list, multicast))) {
            break;
        }
        PRESPsWriterResendEvent data;
        memset(&data, 0, sizeof(data));
        data.writer = writer->endpointEntity.self;
        data.counter = resend.counter;
        data.locators = list;
        if (!PRESPsService_postWriterEventI(self, PRES_PS_SERVICE_EVENT_WRITER_RESEND, &now, &delay, &data,
                                            (int32_t)sizeof(data), PRES_PS_WRITER_RESEND_EVENT_IDENTITY_LENGTH)) {
            break;
        }
        list = nullptr;
        ok = QEL_TRUE;
    } while (false);
    psResendReturnList(self, list);
    REDACursor_finish(cursor);
    return ok;
}

int32_t PRESPsService_onWriterResendEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                          const QELNtpTime *now, const QELNtpTime *, const QELNtpTime *, void *storage,
                                          REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsWriterResendEvent data;
    memcpy(&data, storage, sizeof(data));
    if (!self->enabled) {
        psResendReturnList(self, data.locators);
        return 0;
    }
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsWriter_openByWeakReferenceI(self, 0, &data.writer, QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        psResendReturnList(self, data.locators);
        return 0;
    }
    bool again = false;
    PRESPsWriterResendState &resend = writer->resend;
    do {
        if (writer->endpointEntity.state != 1) {
            break;
        }
        const MIGRtpsGuid &guid = writer->endpointEntity.guid;
        QEL_LOG(QEL_LOG_LEVEL_PERIODIC, PRES_PS_SERVICE_LOG_WRITER_RESEND_EVENT_xxxx, guid.prefix.hostId,
                guid.prefix.appId, guid.prefix.instanceId, guid.objectId);
        const bool active = data.locators == nullptr ? data.counter == resend.counter && resend.pendingCount >= 1
                                                     : psResendRemaining(data.locators) >= 1;
        if (!active) {
            break;
        }
        PRESWriterHistoryDriver *driver = writer->historyDriver;
        HUVA_WriterHistory_Sample *sample = nullptr;
        QELBool found = QEL_FALSE;
        REDASequenceNumber lastSn = {0, 0};
        REDASequenceNumber requested = {0, 0};
        const int32_t session = 0;
        bool sent = false;
        /*
         * The writer's own last number of the session: the history's acknowledged and sent numbers stay at their
         * start for a writer that publishes synchronously, and no sample has that number.
         */
        if (writer->write.sessionCount > 0 && writer->write.lastSns != nullptr) {
            lastSn = writer->write.lastSns[session];
        } else if (driver != nullptr) {
            PRESWriterHistoryDriver_getSessionLastSn(driver, &lastSn, 1, &session);
        }
        /* The history looks up the number asked for (and may move it to the next one it holds). */
        requested = lastSn;
        if (driver == nullptr || !PRESWriterHistoryDriver_requestData(
                                     driver, &sample, &found, nullptr, &lastSn, &lastSn, &requested, nullptr, now,
                                     PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX, nullptr, nullptr, session, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "requestData");
            break;
        }
        if (!found || sample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_GET_s, "last sample");
        } else {
            /* The re-sent sample names its destinations for the hand-over only. */
            memset(sample->sendInfo, 0, sizeof(sample->sendInfo));
            if (data.locators == nullptr) {
                --resend.pendingCount;
            } else {
                memcpy(sample->sendInfo, &data.locators, sizeof(data.locators));
                psResendSetRemaining(data.locators, psResendRemaining(data.locators) - 1);
            }
            REDACursor_clearReadWriteAreaOwner(cursor);
            sent = psResendSend(self, writer, sample, sample->sn, data.locators, worker);
            memset(sample->sendInfo, 0, sizeof(sample->sendInfo));
            PRESWriterHistoryDriver_finish(driver, sample, now, worker);
            if (!sent) {
                break;
            }
        }
        if (data.locators != nullptr && psResendRemaining(data.locators) <= 0) {
            break;
        }
        QELNtpTime minimum;
        psResendDelays(resend, &minimum, newSnooze);
        *newTime = PRESPsService_addTimeI(*now, minimum);
        again = true;
    } while (false);
    /*
     * The writer's own resend for every destination that stops here with sends still owed leaves none pending: the
     * next request for every destination must post an event again rather than count as already covered.
     */
    if (!again && data.locators == nullptr && data.counter == resend.counter) {
        resend.pendingCount = 0;
    }
    REDACursor_finish(cursor);
    if (!again) {
        psResendReturnList(self, data.locators);
        return 0;
    }
    return 1;
}

int32_t PRESPsService_onSampleRemovedListener(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                              const QELNtpTime *, const QELNtpTime *, const QELNtpTime *, void *storage,
                                              REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    PRESPsWriterSampleRemovedEvent data;
    memcpy(&data, storage, sizeof(data));
    REDACursor *cursor = nullptr;
    /* Not cursor 0: the listener called below may write, which restarts that one. */
    PRESPsWriter *writer = PRESPsWriter_openByWeakReferenceI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &data.writer,
                                                             QEL_LOG_LEVEL_LOCAL, &cursor, worker);
    if (writer == nullptr) {
        return 0;
    }
    if (writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psResendTable());
    } else {
        PRESPsWriterCookie cookie = {data.cookieLength, data.cookieLength, data.cookie};
        const PRESPsEndpointHead &head = writer->head;
        const PRESPsWriterListener *target = nullptr;
        if ((head.listenerMask & 0x20000u) != 0) {
            target = (const PRESPsWriterListener *)head.listener;
        } else if ((head.groupListenerMask & 0x20000u) != 0) {
            target = (const PRESPsWriterListener *)head.groupListener;
        } else if ((self->serviceListenerMask & 0x20000u) != 0) {
            target = PRESPsService_getServiceWriterListenerI(self);
        }
        if (target != nullptr && target->onSampleRemoved != nullptr) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            target->onSampleRemoved(target, &writer->endpointEntity.head, &cookie, worker);
        }
    }
    if (data.cookie != nullptr && writer->cookiePool != nullptr) {
        REDAFastBufferPool_returnBuffer(writer->cookiePool, data.cookie);
    }
    REDACursor_finish(cursor);
    return 0;
}

QELBool PRESPsWriter_createTopicQueryPool(PRESPsWriter *writer)
{
    REDAInlineList_init(&writer->activeTopicQueries);
    if (!PRESPsService_writerTakesTopicQueriesI(writer)) {
        return QEL_TRUE;
    }
    const PRESPsService *service = (const PRESPsService *)writer->endpointEntity.head.service;
    const PRESWriterResourceLimits &limits = writer->qos.writer_resource_limits;
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    /* A pool starts with one record at least. */
    property.growth.initial = limits.initial_active_topic_queries > 0 ? limits.initial_active_topic_queries : 1;
    property.growth.maximal = service != nullptr ? service->remoteTopicQueries.maximal : -1;
    /* The growth word the DDS layer leaves unset (0) grows the pool by doubling up to its maximum. */
    property.growth.increment = limits.reserved3 != 0 ? limits.reserved3 : -1;
    if (writer->activeTopicQueryPool == nullptr) {
        writer->activeTopicQueryPool =
            REDAFastBufferPool_new(PRES_PS_WRITER_ACTIVE_TOPIC_QUERY_SIZE, (int32_t)alignof(void *), &property);
    }
    return writer->activeTopicQueryPool != nullptr ? QEL_TRUE : QEL_FALSE;
}

void PRESPsWriter_deleteTopicQueryPool(PRESPsWriter *writer)
{
    if (writer->activeTopicQueryPool != nullptr) {
        REDAFastBufferPool_delete(writer->activeTopicQueryPool);
        writer->activeTopicQueryPool = nullptr;
    }
}

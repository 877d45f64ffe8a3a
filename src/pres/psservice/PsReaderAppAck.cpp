#include <stddef.h>
#include <string.h>

#include "mig/AppAck.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The event's data and identity: the reader's whole reference (three words of 32-bit builds). */
const int32_t kAppAckEventIdentity = (int32_t)sizeof(REDAWeakReference);

void psAppAckMakeEmpty(MIGRtpsAppAck *appAck)
{
    memset(appAck, 0, sizeof(*appAck));
}

} // namespace

QELBool PRESPsService_postReaderImmediateAppAckSendEvent(PRESPsService *self, const REDAWeakReference *reader)
{
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    const PRESPsServiceEventListener &record = self->eventListeners[PRES_PS_SERVICE_EVENT_READER_APP_ACK_SEND];
    const QELNtpTime zero = {0, 0};
    /* The generator copies a whole storage block. */
    alignas(8) unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, reader, sizeof(*reader));
    if (generator == nullptr ||
        !generator->postEvent(generator, &zero, &zero, &record.listener, storage, kAppAckEventIdentity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int PRESPsService_readerQueueListenerOnSendAppAck(PRESReaderQueueAvailabilityListener *, void **context, void *)
{
    PRESReaderQueueListenerData data;
    memcpy(&data, context, sizeof(data));
    if (data.service == nullptr || data.readerReference == nullptr ||
        !PRESPsService_postReaderImmediateAppAckSendEvent(data.service, data.readerReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "post app ack event");
        return 0;
    }
    return 1;
}

int32_t PRESPsService_onReaderAppAckSendEvent(const QELEventListener *listener, QELNtpTime *, QELNtpTime *,
                                              const QELNtpTime *, const QELNtpTime *, const QELNtpTime *, void *data,
                                              REDAWorker *worker)
{
    PRESPsService *self = ((const PRESPsServiceEventListener *)listener)->service;
    if (!self->enabled) {
        return 0;
    }
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER,
                                                    PRES_PS_SERVICE_READ_PATH_EVENT_READER_CURSOR, worker);
    if (cursor == nullptr) {
        return 0;
    }
    REDAWeakReference reference;
    memcpy(&reference, data, sizeof(reference));
    PRESPsReader *reader = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &reference)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
    } else if ((reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
    } else if (reader->endpointEntity.state == 1) {
        if (reader->qos.reliability.acknowledgment_mode == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "acknowledgment mode is protocol");
        } else {
            const bool keyless = PRESPsService_isKeylessReaderI(reader);
            REDAInlineList *pending = nullptr;
            if (keyless && reader->enabled.queue != nullptr) {
                pending = &reader->enabled.queue->appAckQueues;
            } else if (!keyless && reader->enabled.collator != nullptr) {
                pending = PRESCstReaderCollator_getRemoteWriterQueueList(reader->enabled.collator);
            }
            REDAInlineListNode *node = nullptr;
            while (pending != nullptr && (node = REDAInlineList_getFirst(pending)) != nullptr) {
                const MIGRtpsGuid *guid = nullptr;
                MIGRtpsAppAck *appAck = nullptr;
                if (keyless) {
                    PRESPsReaderQueueRemoteWriterQueue *writer =
                        (PRESPsReaderQueueRemoteWriterQueue *)((char *)node -
                                                               offsetof(PRESPsReaderQueueRemoteWriterQueue,
                                                                        appAckNode));
                    guid = &writer->remoteWriterGuid;
                    appAck = &writer->appAck;
                } else {
                    PRESCstReaderCollatorRemoteWriterQueue *writer =
                        (PRESCstReaderCollatorRemoteWriterQueue *)((char *)node -
                                                                   offsetof(PRESCstReaderCollatorRemoteWriterQueue,
                                                                            appAckNode));
                    guid = &writer->writerGuid;
                    appAck = &writer->appAckState;
                }
                COMMENDReaderService *srr = self->srr;
                /* The service reports whether it found the writer; a writer gone meanwhile is no failure here. */
                int32_t code = 0;
                if (srr == nullptr || srr->sendAppAck == nullptr ||
                    !srr->sendAppAck(srr, &code, &reader->enabled.srr, guid, appAck, worker)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "send acknowledgment");
                }
                REDAInlineList_removeNodeEA(node);
            }
        }
    }
    if (reader != nullptr) {
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return 0;
}

QELBool PRESPsService_readerSampleListenerOnGetAppAck(COMMENDReaderSampleListener *listener, void *appAckOut,
                                                      const void *remoteRO, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    MIGRtpsAppAck *appAck = (MIGRtpsAppAck *)appAckOut;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    QELBool result = QEL_FALSE;
    if (!PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return QEL_FALSE;
    }
    const int32_t state = access.match->state;
    if ((state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0 || state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE) {
        psAppAckMakeEmpty(appAck);
        result = QEL_TRUE;
    } else if (PRESPsServiceReaderMatchAccess_openReader(&access)) {
        if (PRESPsService_isKeylessReaderI(access.reader)) {
            void *state = PRESPsService_getOwnRemoteWriterQueueI(access.match, QEL_FALSE);
            result = state != nullptr &&
                     PRESPsReaderQueue_getAppAckToSend((PRESPsReaderQueueRemoteWriterQueue *)state, appAck);
            if (!result) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get acknowledgement state (no key)");
            }
        } else {
            void *state = PRESPsService_getOwnRemoteWriterQueueI(access.match, QEL_TRUE);
            result = state != nullptr &&
                     PRESCstReaderCollator_getAppAckToSend((PRESCstReaderCollatorRemoteWriterQueue *)state, appAck);
            if (!result) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get acknowledgement state (key)");
            }
        }
    }
    PRESPsServiceReaderMatchAccess_close(&access);
    return result ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_readerSampleListenerOnAppAckConf(COMMENDReaderSampleListener *listener, const void *appAckConf,
                                                       const void *remoteRO, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)listener->parameter;
    PRESPsServiceReaderMatchAccess access;
    PRESPsServiceReaderMatchAccess_init(&access, self, worker);
    QELBool result = QEL_FALSE;
    if (!PRESPsServiceReaderMatchAccess_openMatch(&access, remoteRO)) {
        PRESPsServiceReaderMatchAccess_close(&access);
        return QEL_FALSE;
    }
    if ((access.match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) != 0) {
        result = QEL_TRUE;
    } else if (PRESPsServiceReaderMatchAccess_openReader(&access)) {
        MIGRtpsGuid guid;
        memcpy(&guid, access.key->remoteGuid, sizeof(guid));
        /* The queue reads the confirmation's words and leaves them as they are. */
        MIGRtpsAppAck *confirmation = (MIGRtpsAppAck *)appAckConf;
        PRESPsReader *reader = access.reader;
        if (PRESPsService_isKeylessReaderI(reader)) {
            result = reader->enabled.queue != nullptr &&
                     PRESPsReaderQueue_confirmAppAck(reader->enabled.queue, &guid, confirmation, nullptr);
            if (!result) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "confirm acknowledgement (no key)");
            }
        } else {
            result = reader->enabled.collator != nullptr &&
                     PRESCstReaderCollator_confirmAppAck(reader->enabled.collator, &guid, confirmation, nullptr);
            if (!result) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "confirm acknowledgement (key)");
            }
        }
    }
    PRESPsServiceReaderMatchAccess_close(&access);
    return result ? QEL_TRUE : QEL_FALSE;
}

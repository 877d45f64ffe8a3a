#include <string.h>

#include "pres/common/TypePlugin.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *const kPsRegisterWriterTable = "pres psWriter";

/* The writer's record opened for modification through the endpoint's reference; null (logged) when it cannot be. */
PRESPsWriter *psRegisterOpen(REDACursor *cursor, const PRESPsEndpointEntity *entity)
{
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, kPsRegisterWriterTable);
        return nullptr;
    }
    PRESPsWriter *writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, kPsRegisterWriterTable);
    }
    return writer;
}

/* As psRegisterOpen, for a writer still enabled with its history; null (logged) for one being destroyed. */
PRESPsWriter *psRegisterOpenLive(REDACursor *cursor, const PRESPsEndpointEntity *entity)
{
    PRESPsWriter *writer = psRegisterOpen(cursor, entity);
    if (writer != nullptr && (entity->state != 1 || writer->historyDriver == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, kPsRegisterWriterTable);
        return nullptr;
    }
    return writer;
}

void psRegisterNilHandle(HUVA_WriterHistory_InstanceHandle *handle)
{
    memset(handle, 0, sizeof(*handle));
    handle->length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
}

} // namespace

QELBool PRESPsWriter_registerInstance(PRESLocalEndpoint *endpoint, HUVA_WriterHistory_InstanceHandle *handle,
                                      const void *keySample, const QELNtpTime *sourceTimestamp, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)endpoint->service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESPsWriter *writer = psRegisterOpenLive(cursor, entity);
    if (writer != nullptr && PRESPsWriter_refuseInsideHistoryCallbackI(writer, worker, nullptr)) {
        writer = nullptr;
    }
    if (writer != nullptr) {
        QELNtpTime now = {0, 0};
        self->internalClock->getTime(self->internalClock, &now);
        QELNtpTime timestamp = now;
        if (sourceTimestamp != nullptr) {
            timestamp = *sourceTimestamp;
        } else {
            PRESPsService_getSampleTimestampI(self, &timestamp, &now);
        }
        const uint32_t kind = entity->guid.objectId & 0x3Fu;
        const PRESTypePlugin *type = writer->head.typePlugin;
        const int32_t keyKind =
            type != nullptr && type->get_key_kind != nullptr ? type->get_key_kind() : PRES_TYPEPLUGIN_NO_KEY;
        if (kind == 0x03u || kind == 0x04u || kind == 0x3Cu) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_TEXT_s, "no registerInstance");
            psRegisterNilHandle(handle);
            ok = QEL_TRUE;
        } else if (keyKind == PRES_TYPEPLUGIN_NO_KEY) {
            psRegisterNilHandle(handle);
            ok = QEL_TRUE;
        } else if (keyKind == PRES_TYPEPLUGIN_USER_KEY) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            ok = PRESWriterHistoryDriver_registerInstanceX(writer->historyDriver, nullptr, handle,
                                                           (const uint32_t *)keySample, &timestamp, worker);
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "registerInstanceX");
            }
        } else if (keyKind == PRES_TYPEPLUGIN_GET_KEY) {
            REDACursor_clearReadWriteAreaOwner(cursor);
            HUVA_WriterHistory_InstanceHandle nil;
            psRegisterNilHandle(&nil);
            ok = PRESWriterHistoryDriver_registerInstance(writer->historyDriver, nullptr, handle, keySample, &nil,
                                                          &timestamp, worker);
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "registerInstance");
            }
        } else {
            ok = QEL_TRUE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

int32_t PRESPsWriter_instanceHandleKindI(const PRESPsWriter *writer)
{
    /* The encoding of the key hashes as the history makes them (1 XCDR, 3 XCDR2), one more for MD5 digests. */
    HUVA_WriterHistory_InstanceHandle handle;
    memset(&handle, 0, sizeof(handle));
    if (writer->historyDriver != nullptr) {
        HUVA_WriterHistory_InstanceHandle keyHash;
        psRegisterNilHandle(&keyHash);
        PRESWriterHistoryDriver_getInstanceHandle(writer->historyDriver, &handle, &keyHash);
    }
    const int32_t encoding = handle.kind == 3u || handle.kind == 4u ? 3 : 1;
    return encoding + (PRESPsWriter_forcesMd5KeyHashI(writer) ? 1 : 0);
}

QELBool PRESPsWriter_isHandleOfSample(PRESLocalEndpoint *endpoint, QELBool *matches,
                                      const HUVA_WriterHistory_InstanceHandle *handle, const void *sample,
                                      REDAWorker *worker)
{
    *matches = QEL_TRUE;
    PRESPsService *self = (PRESPsService *)endpoint->service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESPsWriter *writer = psRegisterOpenLive(cursor, entity);
    if (writer != nullptr) {
        /* The history's own callbacks may be using the type plug-in's endpoint data: leave the refusal to the write. */
        ok = worker != nullptr && __atomic_load_n(&writer->historyCallbackWorker, __ATOMIC_RELAXED) == worker
                 ? QEL_TRUE
                 : PRESWriterHistoryDriver_isHandleOfSample(writer->historyDriver, matches, sample, handle);
    }
    REDACursor_finish(cursor);
    return ok;
}

uint32_t PRESPsWriter_getStatusChange(PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)endpoint->service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    REDACursor *cursor = PRESPsService_startFreeCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
    if (cursor == nullptr) {
        return 0;
    }
    uint32_t mask = 0;
    const PRESPsWriter *writer = psRegisterOpen(cursor, entity);
    if (writer != nullptr && entity->state == 1) {
        mask = PRESPsService_getWriterPendingStatusesI(writer);
        /*
         * The match, reader-activity and incompatible-QoS counts live in the service's own match records, not in
         * the delivered statuses: their pending changes are mirrored in the writer's change words, as a reader's are.
         */
        const PRESPsWriterStatusChanges &c = writer->changes;
        if (c.offeredIncompatibleQos != 0) {
            mask |= PRES_PS_STATUS_OFFERED_INCOMPATIBLE_QOS;
        }
        if (c.publicationMatched[0] != 0 || c.publicationMatched[1] != 0) {
            mask |= PRES_PS_STATUS_PUBLICATION_MATCHED;
        }
        if (c.reliableReaderActivity[2] != 0 || c.reliableReaderActivity[3] != 0) {
            mask |= PRES_PS_STATUS_RELIABLE_READER_ACTIVITY_CHANGED;
        }
    }
    REDACursor_finish(cursor);
    return mask;
}

#include "pres/psservice/PsReaderI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

PRESPsReader *PRESPsReader_enterI(PRESLocalEndpoint *reader, REDACursor **cursor, REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)reader->service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)reader;
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    *cursor = PRESPsService_startUnusedCursorI(service, PRES_PS_SERVICE_TABLE_READER, PRES_PS_READER_CURSOR_ACCESS,
                                               PRES_PS_READER_CURSOR_ACCESS_COUNT, worker);
    if (*cursor == nullptr) {
        return nullptr;
    }
    PRESPsReader *area = nullptr;
    if (!REDACursor_gotoWeakReference(*cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
    } else if ((area = (PRESPsReader *)REDACursor_modifyReadWriteArea(*cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
    }
    if (area == nullptr) {
        REDACursor_finish(*cursor);
        *cursor = nullptr;
    }
    return area;
}

PRESPsReader *PRESPsReader_enterEnabledI(PRESLocalEndpoint *reader, REDACursor **cursor, REDAWorker *worker)
{
    PRESPsReader *area = PRESPsReader_enterI(reader, cursor, worker);
    if (area != nullptr && area->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s,
                PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER]);
        REDACursor_finish(*cursor);
        *cursor = nullptr;
        return nullptr;
    }
    return area;
}

void PRESPsReader_mergeQueryChangesI(uint32_t *into, const uint32_t *changes)
{
    into[0] |= changes[0];
    for (uint32_t pending = changes[0]; pending != 0; pending &= pending - 1) {
        const int32_t i = __builtin_ctz(pending);
        into[1 + i] = changes[1 + i];
    }
}

void PRESPsReader_afterReadI(PRESPsReader *reader, uint32_t readStateMask, const uint32_t *changes, REDAWorker *worker)
{
    PRESPsReader_applyQueueStateChangesI(reader, readStateMask, changes, QEL_FALSE, worker);
    PRESPsEndpointEntity *entity = &reader->endpointEntity;
    entity->dataAvailable = 0;
    PRESStatusCondition_reset_statuses(&entity->statusCondition, 0x80u, worker);
    if (entity->group != nullptr) {
        __atomic_store_n(&entity->group->dataOnReaders, 0, __ATOMIC_RELAXED);
        PRESStatusCondition_reset_statuses(&entity->group->statusCondition, 0x4u, worker);
    }
}

QELBool PRESPsReader_getSampleArraysI(PRESPsReader *reader, void ***samples, PRESReaderQueueSampleInfo ***infos)
{
    void **infoArray = nullptr;
    void **dataArray = nullptr;
    QELBool ok = QEL_FALSE;
    if (reader->enabled.collator != nullptr) {
        ok = PRESCstReaderCollator_getSampleArrays(reader->enabled.collator, &infoArray, &dataArray);
    } else if (reader->enabled.queue != nullptr) {
        ok = PRESPsReaderQueue_getSampleArray(reader->enabled.queue, &infoArray, &dataArray);
    }
    if (!ok) {
        return QEL_FALSE;
    }
    *samples = dataArray;
    *infos = (PRESReaderQueueSampleInfo **)infoArray;
    return QEL_TRUE;
}

void PRESPsReader_returnSampleArraysI(PRESPsReader *reader, void ***samples, PRESReaderQueueSampleInfo ***infos)
{
    if (*samples == nullptr && *infos == nullptr) {
        return;
    }
    void **infoArray = (void **)*infos;
    if (reader->enabled.collator != nullptr) {
        PRESCstReaderCollator_returnSampleArrays(reader->enabled.collator, &infoArray, samples);
    } else if (reader->enabled.queue != nullptr) {
        PRESPsReaderQueue_returnSampleArray(reader->enabled.queue, &infoArray, samples);
    }
    *samples = nullptr;
    *infos = nullptr;
}

#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_getLocalEndpointPropertyChangeEpoch(PRESPsService *self, int32_t *failReason, int64_t *epoch,
                                                          PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const uint32_t kind = entity->guid.objectId & 0x3Fu;
    if (kind == 0x02 || kind == 0x03) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s,
                "property change epoch not available for writer endpoints");
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_UNSUPPORTED;
        }
        return QEL_TRUE;
    }
    if (kind != 0x04 && kind != 0x07 && kind != 0x3C && kind != 0x3D) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TEXT_s, "unexpected endpoint kind");
        if (failReason != nullptr) {
            *failReason = PRES_PS_SERVICE_RETCODE_UNSUPPORTED;
        }
        return QEL_FALSE;
    }
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER];
    REDACursor *cursor = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, 2, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const PRESPsReader *reader = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
    } else if ((reader = (const PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
    } else {
        if (reader->head.entity == nullptr || reader->head.entity->state == 2 || reader->head.entity->state == 3) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
            if (failReason != nullptr) {
                *failReason = PRES_PS_SERVICE_RETCODE_ALREADY_DELETED;
            }
        } else {
            *epoch = reader->propertyChangeEpoch;
            ok = QEL_TRUE;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

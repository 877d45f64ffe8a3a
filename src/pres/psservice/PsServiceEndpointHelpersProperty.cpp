#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

QELBool PRESPsService_getLocalEndpointProperty(PRESService *service, void *property, PRESLocalEndpoint *endpoint,
                                               REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const int32_t kind = entity != nullptr ? PRESPsService_getEndpointKindI(entity->guid.objectId) : 0;
    if (kind == 0 || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const int32_t table = writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
    const char *tableName = PRESPsService_g_tableNames[table];
    const char *what = writer ? "writer" : "reader";
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 3, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const PRESPsServiceEndpointRO *readOnly = nullptr;
    const PRESPsEndpointHead *head = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, tableName);
    } else if ((readOnly = (const PRESPsServiceEndpointRO *)REDACursor_getReadOnlyArea(cursor)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, tableName);
    } else if ((head = (const PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName);
    } else if (head->entity == nullptr || head->entity->state == 2 || head->entity->state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, tableName);
    } else if (REDACursor_getKey(cursor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, tableName);
    } else if (!(writer
                     ? PRESPsServiceWriterRO_copyToProperty(readOnly, (PRESPsWriterProperty *)property, QEL_FALSE)
                     : PRESPsServiceReaderRO_copyToProperty(readOnly, (PRESPsReaderProperty *)property, QEL_FALSE))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_RO_TO_PROPERTY_s, what);
    } else if (!(writer ? PRESPsServiceWriterRW_copyToProperty((const PRESPsWriter *)head, self,
                                                               (PRESPsWriterProperty *)property, QEL_FALSE, worker)
                        : PRESPsServiceReaderRW_copyToProperty((const PRESPsReader *)head, self,
                                                               (PRESPsReaderProperty *)property, QEL_FALSE, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_RW_TO_PROPERTY_s, what);
    } else {
        ok = QEL_TRUE;
    }
    if (head != nullptr) {
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

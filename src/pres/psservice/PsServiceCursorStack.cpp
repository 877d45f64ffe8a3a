#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

PRESPsServiceCursorStack::~PRESPsServiceCursorStack()
{
    while (count > 0) {
        REDACursor_finish(cursors[--count]);
    }
}

REDACursor *PRESPsServiceCursorStack::start(PRESPsService *self, int32_t table, int32_t which, bool lock,
                                            REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startCursorI(self, table, which, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    cursors[count++] = cursor;
    if (lock && !REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
        return nullptr;
    }
    return cursor;
}

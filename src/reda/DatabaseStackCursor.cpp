#include <string.h>

#include "reda/Cursor.h"
#include "reda/Database.h"

QELBool REDADatabase_startStackCursor(REDADatabase *self, REDACursor *cursor, const REDAWeakReference *tableReference,
                                      REDAWorker *worker)
{
    memset(cursor, 0, sizeof(*cursor));
    if (!REDADatabase_bindCursor(self, cursor, tableReference, worker)) {
        return QEL_FALSE;
    }
    if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
        REDACursor_unbind(cursor, worker);
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        REDACursor_finish(cursor);
        REDACursor_unbind(cursor, worker);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool REDADatabase_removeTableByReference(REDADatabase *self, const REDAWeakReference *tableReference,
                                            REDAWorker *worker)
{
    REDACursor cursor;
    if (!REDADatabase_startStackCursor(self, &cursor, tableReference, worker)) {
        return QEL_FALSE;
    }
    const QELBool removed = REDACursor_removeTable(&cursor, nullptr, nullptr);
    REDACursor_finish(&cursor);
    REDACursor_unbind(&cursor, worker);
    return removed;
}

QELBool REDACursorPerWorker_removeTable(const REDACursorPerWorker *self, REDAWorker *worker)
{
    REDACursor *cursor = REDACursorPerWorker_assertCursor(self, worker);
    if (cursor == nullptr) {
        return REDADatabase_removeTableByReference(self->database, &self->tableReference, worker);
    }
    if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
        return QEL_FALSE;
    }
    const QELBool removed =
        REDACursor_lockTable(cursor, nullptr) ? REDACursor_removeTable(cursor, nullptr, nullptr) : QEL_FALSE;
    REDACursor_finish(cursor);
    return removed;
}

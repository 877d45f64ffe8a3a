#include <string.h>

#include "netio/TableI.h"
#include "reda/Cursor.h"

QELBool QELNetioTable_removeUnfinished(REDADatabase *database, const REDAWeakReference *table, REDAWorker *worker)
{
    REDACursor cursor;
    memset(&cursor, 0, sizeof(cursor));
    if (!REDADatabase_bindCursor(database, &cursor, table, worker)) {
        return QEL_FALSE;
    }
    bool started = REDACursor_startAndResetFlags(&cursor, nullptr) != QEL_FALSE;
    bool removed =
        started && REDACursor_lockTable(&cursor, nullptr) && REDACursor_removeTable(&cursor, nullptr, nullptr);
    if (started)
        REDACursor_finish(&cursor);
    REDACursor_unbind(&cursor, worker);
    return removed ? QEL_TRUE : QEL_FALSE;
}

#include <string.h>

#include "netio/ConfiguratorLog.h"
#include "netio/TableI.h"
#include "reda/Cursor.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR);

QELBool QELNetioTable_removeUnfinished(REDADatabase *database, const REDAWeakReference *table, const char *name,
                                       REDAWorker *worker)
{
    REDACursor cursor;
    memset(&cursor, 0, sizeof(cursor));
    if (!REDADatabase_bindCursor(database, &cursor, table, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, name);
        return QEL_FALSE;
    }
    bool started = REDACursor_startAndResetFlags(&cursor, nullptr) != QEL_FALSE;
    bool removed =
        started && REDACursor_lockTable(&cursor, nullptr) && REDACursor_removeTable(&cursor, nullptr, nullptr);
    if (started)
        REDACursor_finish(&cursor);
    REDACursor_unbind(&cursor, worker);
    if (!removed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_TABLE_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

#ifndef QEL_REDA_DATABASELOG_H
#define QEL_REDA_DATABASELOG_H

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

#define REDA_DATABASE_LOG(LEVEL, RECORD, ...) \
    QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_DATABASE, LEVEL, RECORD, ##__VA_ARGS__)
#define REDA_DATABASE_LOG_ERROR(RECORD, ...) REDA_DATABASE_LOG(QEL_LOG_LEVEL_ERROR, RECORD, ##__VA_ARGS__)

struct REDADatabase;
struct REDACursor;
struct REDAWorker;

/* The worker's cursor on the table of tables; NULL (logged) when it cannot be had. */
REDACursor *REDADatabase_tableOfTablesCursor(REDADatabase *self, REDAWorker *worker);
/* The same cursor, started; NULL (logged) when it cannot be had or started. */
REDACursor *REDADatabase_startTableOfTablesCursor(REDADatabase *self, REDAWorker *worker);

#endif

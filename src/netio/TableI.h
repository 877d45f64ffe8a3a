#ifndef QEL_NETIO_TABLEI_H
#define QEL_NETIO_TABLEI_H

#include "reda/Database.h"

/*
 * Removes a table of the sender, the receiver or the configurator whose
 * making could not be finished, so that the database's clean-up finalizes
 * it before its owner is freed. It binds a cursor of its own stack: the
 * owner's per-worker cursor may be what could not be had, and no heap is
 * needed once the table exists. False (logged "!remove table %s" with the
 * name) when the table could not be removed.
 */
QELBool QELNetioTable_removeUnfinished(REDADatabase *database, const REDAWeakReference *table, const char *name,
                                       REDAWorker *worker);

#endif

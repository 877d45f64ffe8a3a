#ifndef QEL_NETIO_TABLEI_H
#define QEL_NETIO_TABLEI_H

#include "reda/Database.h"

/*
 * Removes a table whose owner (a sender, receiver, configurator or message
 * interpreter) could not be made whole, so that the database's clean-up
 * finalizes it before the owner is freed. It binds a cursor of its own
 * stack: the owner's per-worker cursor may be what could not be had, and no
 * heap is needed once the table exists. False when the table could not be
 * removed; the caller logs that as its own "!remove table".
 */
QELBool QELNetioTable_removeUnfinished(REDADatabase *database, const REDAWeakReference *table, REDAWorker *worker);

#endif

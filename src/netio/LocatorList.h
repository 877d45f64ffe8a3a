#ifndef QEL_NETIO_LOCATORLIST_H
#define QEL_NETIO_LOCATORLIST_H

#include <stdint.h>

#include "netio/Locator.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"

struct REDAExclusiveArea;
struct REDAFastBufferPool;
struct REDAWorker;

/* A locator on an inline list, counted by its users. Nodes come from the list owner's pool. */
struct QELNetioLocatorInlineListNode {
    REDAInlineListNode node;
    QELNetioLocator locator;
    int32_t useCount;
};

/* Newest node first. */
struct QELNetioLocatorInlineList {
    REDAInlineList list;
};

/* The EA operations run inside the list owner's exclusive area. */
QELNetioLocatorInlineListNode *QELNetioLocatorInlineList_addEA(QELNetioLocatorInlineList *self,
                                                               REDAFastBufferPool *pool,
                                                               const QELNetioLocator *locator);
/* The first node from the front whose locator equals by kind, address and port. */
QELNetioLocatorInlineListNode *QELNetioLocatorInlineList_find(const QELNetioLocatorInlineList *self,
                                                              const QELNetioLocator *locator);
void QELNetioLocatorInlineList_removeEA(QELNetioLocatorInlineList *self, REDAFastBufferPool *pool,
                                        const QELNetioLocator *locator);
void QELNetioLocatorInlineList_removeAllEA(QELNetioLocatorInlineList *self, REDAFastBufferPool *pool);

/* Peer locators shared by several users, each counted, guarded by the area given at init. */
struct QELNetioDestinationList {
    QELNetioLocatorInlineList list;
    REDAFastBufferPool *pool;
    REDAExclusiveArea *ea;
};

QELBool QELNetioDestinationList_init(QELNetioDestinationList *self, REDAExclusiveArea *ea);
void QELNetioDestinationList_finalize(QELNetioDestinationList *self);
/* Counts a use of every locator, adding the new ones (*added set then); false when a node could not be had. */
QELBool QELNetioDestinationList_assert(QELNetioDestinationList *self, const QELNetioLocator *locators,
                                       int32_t count, QELBool *added, REDAWorker *worker);
/* Drops a use of every listed locator; a node goes at count 0 or with force (*removed set then). */
QELBool QELNetioDestinationList_remove(QELNetioDestinationList *self, const QELNetioLocator *locators,
                                       int32_t count, QELBool force, QELBool *removed, REDAWorker *worker);
/* Enters the area and gives the front node; endIteration leaves it. */
QELBool QELNetioDestinationList_startIteration(QELNetioDestinationList *self,
                                               QELNetioLocatorInlineListNode **first, REDAWorker *worker);
QELBool QELNetioDestinationList_endIteration(QELNetioDestinationList *self, REDAWorker *worker);

#endif
